// The HTTP request object on Windows, over WinHTTP (what ServerXMLHTTP
// itself uses): a GET with the request object's proxy, credentials and
// time-outs, the body streamed to a file or kept as text.
#include <algorithm>
#include <string>

#include "platform/os.h"
#include "platform/win32/winhttp_request.h"

namespace os {

namespace {

// A WinHTTP failure; Wine's WinHTTP reports a wait that timed out as the
// socket's WSAETIMEDOUT (10060), Windows as ERROR_WINHTTP_TIMEOUT (12002).
long Fail(std::string* error) {
  const long code = winhttp::Fail(error);
  if (code != 10060) return code;
  ::SetLastError(kInternetTimeout);
  *error = winhttp::Describe(kInternetTimeout);
  return kInternetTimeout;
}

class LocalFile {
 public:
  explicit LocalFile(HANDLE h) : h_(h) {}
  ~LocalFile() {
    if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
  }
  LocalFile(const LocalFile&) = delete;
  LocalFile& operator=(const LocalFile&) = delete;
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

}  // namespace

long HttpRequestGet(const std::string& url, const HttpRequestOptions& options, const std::string& toFile,
                    size_t maxText, int* status, std::string* text, std::string* error) {
  const ULONGLONG start = ::GetTickCount64();
  const TransferLimits limits = GetTransferLimits();
  const uint32_t deadlineMs = toFile.empty() ? limits.pageDeadlineMs : limits.fileDeadlineMs;
  // The object's own time-outs are far longer than the floor's window, and a
  // wait that long with nothing arriving is below any floor.
  const auto wait = [&limits](uint32_t ms) { return static_cast<int>(std::min(ms, limits.floorWindowMs)); };
  winhttp::Setup setup;
  setup.proxy = options.proxy;
  setup.bypass = options.proxyBypass;
  setup.credentials = options.proxyCredentials;
  setup.user = options.proxyUser;
  setup.password = options.proxyPassword;
  setup.resolveMs = wait(options.resolveTimeoutMs);
  setup.connectMs = wait(options.connectTimeoutMs);
  setup.sendMs = wait(options.sendTimeoutMs);
  setup.receiveMs = wait(options.receiveTimeoutMs);
  winhttp::Request request;
  if (!request.Open(url, L"GET", setup)) return Fail(error);
  if (!::WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !::WinHttpReceiveResponse(request.get(), nullptr)) {
    return Fail(error);
  }
  DWORD code = 0;
  DWORD size = sizeof code;
  if (!::WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &code, &size, WINHTTP_NO_HEADER_INDEX)) {
    return Fail(error);
  }
  DWORD announced = 0;
  size = sizeof announced;
  const bool hasLength = ::WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                                               WINHTTP_HEADER_NAME_BY_INDEX, &announced, &size,
                                               WINHTTP_NO_HEADER_INDEX) != FALSE;

  LocalFile file(toFile.empty() ? INVALID_HANDLE_VALUE
                                : ::CreateFileA(toFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!toFile.empty() && file.get() == INVALID_HANDLE_VALUE) {
    const DWORD local = ::GetLastError();
    *error = "the local file cannot be written";
    return static_cast<long>(local);
  }
  std::string received;
  uint64_t total = 0;
  std::string chunk(256 * 1024, '\0');
  SpeedFloor speed(limits);
  // The text is read up to maxText and no further: an endless page ends there.
  bool full = toFile.empty() && maxText == 0;
  while (!full) {
    // What has arrived, then a read of no more: a read of a whole chunk could
    // wait for a trickle to fill it.
    DWORD available = 0;
    if (!::WinHttpQueryDataAvailable(request.get(), &available)) return Fail(error);
    if (available == 0) break;
    DWORD want = std::min<DWORD>(available, static_cast<DWORD>(chunk.size()));
    if (toFile.empty()) want = static_cast<DWORD>(std::min<size_t>(want, maxText - received.size()));
    DWORD read = 0;
    if (!::WinHttpReadData(request.get(), chunk.data(), want, &read)) return Fail(error);
    if (read == 0) break;
    total += read;
    if (!toFile.empty()) {
      DWORD written = 0;
      if (!::WriteFile(file.get(), chunk.data(), read, &written, nullptr) || written != read) {
        const DWORD local = ::GetLastError();
        *error = "the local file cannot be written";
        return static_cast<long>(local);
      }
    } else {
      received.append(chunk.data(), read);
      full = received.size() >= maxText;
    }
    const ULONGLONG now = ::GetTickCount64() - start;
    if (!full && (now > deadlineMs || speed.TooSlow(now, total))) {
      *error = "the transfer passed its deadline or fell below its speed floor";
      ::SetLastError(kInternetTimeout);
      return kInternetTimeout;
    }
  }
  if (!full && hasLength && total < announced) {
    *error = "the connection ended before the whole body arrived";
    ::SetLastError(kInternetConnectionAborted);
    return kInternetConnectionAborted;
  }
  *status = static_cast<int>(code);
  if (toFile.empty()) *text = std::move(received);
  return 0;
}

}  // namespace os
