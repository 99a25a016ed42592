// Network transfers on the simulated machine: real transfers through libcurl
// (http, https, ftp; certificates checked), files into the machine's C:
// through its change machinery, so faults and full disks meet downloads too.
// A transfer waits in real time; the virtual clock then moves on by the whole
// seconds it took, so the log shows how long a slow server held the run.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/sim/state.h"

namespace sim {

// What a kInternet handle refers to.
struct InternetObject {
  enum Kind { kSession, kFtp, kUrl } kind = kSession;
  // kFtp
  std::string host;
  uint16_t port = 21;
  std::vector<std::string> cwd;  // path below the login folder
  // kUrl: the transfer goes on while the handle is open, as WinINet's does;
  // the reads take the body from it as it arrives.
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  std::string pending;  // arrived, not read yet
  bool paused = false;  // pending is full: the transfer waits for the reads
  bool headersDone = false;
  bool done = false;
  CURLcode result = CURLE_OK;

  InternetObject() = default;
  InternetObject(const InternetObject&) = delete;
  InternetObject& operator=(const InternetObject&) = delete;
  ~InternetObject() {
    if (multi != nullptr && easy != nullptr) curl_multi_remove_handle(multi, easy);
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
  }
};

}  // namespace sim

namespace os {

namespace {

// Plenty for the one 50,000-byte read a page open serves; past it the
// transfer waits for the reads.
constexpr size_t kPageKeepBytes = 1 << 20;
constexpr long kBufferBytes = 512 * 1024;
// A download reaches the disk in blocks of this size, each one change to C:
// (a deterministic count, whatever sizes the network delivers).
constexpr size_t kDiskBlockBytes = 256 * 1024;

// Moves the virtual clock on by the whole seconds a transfer took in real
// time when it ends (whole seconds: a quick loopback transfer leaves the
// clock, and every time stamp after it, where it was).
class RealTimeOnClock {
 public:
  RealTimeOnClock() : start_(std::chrono::steady_clock::now()) {}
  ~RealTimeOnClock() {
    const auto took = std::chrono::steady_clock::now() - start_;
    sim::Advance(std::chrono::duration_cast<std::chrono::seconds>(took).count() * 1000);
  }
  RealTimeOnClock(const RealTimeOnClock&) = delete;
  RealTimeOnClock& operator=(const RealTimeOnClock&) = delete;

 private:
  std::chrono::steady_clock::time_point start_;
};

// The deadline and the speed floor of one transfer; libcurl reports either
// as CURLE_OPERATION_TIMEDOUT.
void ApplyLimits(CURL* c, uint32_t deadlineMs) {
  const os::TransferLimits& limits = sim::M().transferLimits;
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(deadlineMs));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min(limits.floorWindowMs, deadlineMs)));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(limits.floorBytesPerSecond));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max<uint32_t>(1, (limits.floorWindowMs + 999) / 1000)));
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using Curl = std::unique_ptr<CURL, CurlDeleter>;

Curl NewCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  Curl c(curl_easy_init());
  if (c) {
    curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
    // The agent's own settings are the only proxy; never the host's.
    curl_easy_setopt(c.get(), CURLOPT_PROXY, "");
    curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    curl_easy_setopt(c.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https,ftp");
    curl_easy_setopt(c.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c.get(), CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c.get(), CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c.get(), CURLOPT_SSL_VERIFYHOST, 2L);
    ApplyLimits(c.get(), sim::M().transferLimits.pageDeadlineMs);
    curl_easy_setopt(c.get(), CURLOPT_BUFFERSIZE, kBufferBytes);
    curl_easy_setopt(c.get(), CURLOPT_FTP_USE_EPSV, 1L);
  }
  return c;
}

// The WinINet code a Windows caller would have seen.
long WinInetCode(CURLcode code) {
  switch (code) {
    case CURLE_OK: return 0;
    case CURLE_UNSUPPORTED_PROTOCOL: return kInternetUnrecognizedScheme;
    case CURLE_URL_MALFORMAT: return kInternetInvalidUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return kInternetNameNotResolved;
    case CURLE_COULDNT_CONNECT: return kInternetCannotConnect;
    case CURLE_OPERATION_TIMEDOUT: return kInternetTimeout;
    case CURLE_LOGIN_DENIED: return kInternetLoginFailure;
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE: return kInternetExtendedError;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE: return kInternetSecureFailure;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING: return kInternetConnectionAborted;
    default: return 12004;  // ERROR_INTERNET_INTERNAL_ERROR
  }
}

long Fail(long code) {
  sim::M().lastError = static_cast<uint32_t>(code);
  return code;
}

// A download into a file of C:, block by block through the machine's change
// machinery: each block is one change, so the fault hooks, the free space
// and [Denied] meet a download as they meet any other write.
struct FileSink {
  std::string windowsPath;
  std::string host;
  std::string block;
  long error = 0;  // the Win32 error of a failed write

  bool Flush() {
    if (block.empty() || error != 0) return error == 0;
    error = sim::WriteChange(windowsPath, host, block, true);
    block.clear();
    return error == 0;
  }
};
size_t ToFile(char* data, size_t size, size_t count, void* out) {
  FileSink* sink = static_cast<FileSink*>(out);
  const size_t n = size * count;
  size_t done = 0;
  while (done < n) {
    const size_t take = std::min(n - done, kDiskBlockBytes - sink->block.size());
    sink->block.append(data + done, take);
    done += take;
    if (sink->block.size() == kDiskBlockBytes && !sink->Flush()) return 0;  // CURLE_WRITE_ERROR
  }
  return n;
}

struct Capped {
  std::string* text;
  size_t max;
  bool full = false;
};
size_t ToCapped(char* data, size_t size, size_t count, void* out) {
  Capped* c = static_cast<Capped*>(out);
  const size_t n = size * count;
  if (c->text->size() < c->max) c->text->append(data, std::min(n, c->max - c->text->size()));
  return n;  // the rest is read and dropped
}
// The same, ending the transfer once the text is full.
size_t ToCappedStop(char* data, size_t size, size_t count, void* out) {
  Capped* c = static_cast<Capped*>(out);
  const size_t n = size * count;
  const size_t take = std::min(n, c->max - c->text->size());
  c->text->append(data, take);
  if (c->text->size() < c->max) return n;
  c->full = true;
  return take == n ? n : take;  // short of n: libcurl stops with CURLE_WRITE_ERROR
}

// Runs a transfer into a file of C: (created or truncated: one change); a
// failed write is a failed transfer with the write's error (112 for a full
// disk, 5 for a refused change).
long PerformToFile(CURL* c, const std::string& windowsPath, uint32_t deadlineMs, CURLcode* code) {
  const sim::Resolved r = sim::Resolve(windowsPath);
  if (!r.valid || !r.parentExists) return kErrorPathNotFound;
  if (r.isDir) return kErrorAccessDenied;
  FileSink sink;
  sink.windowsPath = windowsPath;
  sink.host = r.host;
  if (const long created = sim::WriteChange(windowsPath, r.host, "", false); created != 0) return created;
  ApplyLimits(c, deadlineMs);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, ToFile);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  *code = curl_easy_perform(c);
  if (*code == CURLE_OK) sink.Flush();
  return sink.error;
}

sim::InternetObject* Object(const InternetHandle& h, sim::InternetObject::Kind kind) {
  sim::HandleData* data = sim::FindHandle(HandleKind::kInternet, h.get());
  if (data == nullptr || !data->internet || data->internet->kind != kind) return nullptr;
  return data->internet.get();
}

void* NewInternetHandle(std::shared_ptr<sim::InternetObject> object) {
  sim::HandleData data;
  data.kind = HandleKind::kInternet;
  data.internet = std::move(object);
  return sim::NewHandle(data);
}

std::string Escape(CURL* c, const std::string& part) {
  char* escaped = curl_easy_escape(c, part.c_str(), static_cast<int>(part.size()));
  std::string out = escaped != nullptr ? escaped : "";
  curl_free(escaped);
  return out;
}

// ftp://host:port/<cwd>/ plus an optional file name.
std::string FtpUrl(CURL* c, const sim::InternetObject& ftp, const std::vector<std::string>& dir,
                   const std::string& file) {
  std::string url = "ftp://" + ftp.host + ":" + std::to_string(ftp.port) + "/";
  for (const std::string& part : dir) url += Escape(c, part) + "/";
  return url + Escape(c, file);
}

// Windows-style wildcard match ("*", "?"), case-insensitive.
bool WildcardMatch(const std::string& pattern, const std::string& name) {
  size_t p = 0, n = 0, star = std::string::npos, mark = 0;
  auto same = [](char a, char b) { return UpperChar(a) == UpperChar(b); };
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// "file:///C:/dir/f" or "file://C:\dir\f" as a Windows path.
bool FileUrlPath(const std::string& url, std::string* path) {
  if (url.size() < 7 || sim::Upper(url.substr(0, 7)) != "FILE://") return false;
  std::string rest = url.substr(7);
  if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  for (char& ch : rest) {
    if (ch == '/') ch = '\\';
  }
  *path = rest;
  return true;
}

}  // namespace

TransferLimits GetTransferLimits() { return sim::M().transferLimits; }
void SetTransferLimits(const TransferLimits& limits) { sim::M().transferLimits = limits; }

long URLDownloadToFile(const std::string& url, const std::string& path, int* status) {
  *status = 0;
  std::string source;
  if (FileUrlPath(url, &source)) {
    const long copied = CopyFile(source, path, false);
    return copied == 0 ? 0 : Fail(copied);
  }
  RealTimeOnClock clock;
  Curl curl = NewCurl();
  if (!curl) return Fail(12004);
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  CURLcode code = CURLE_OK;
  const long local = PerformToFile(c, path, sim::M().transferLimits.fileDeadlineMs, &code);
  if (local != 0) return Fail(local);
  long httpStatus = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &httpStatus);
  if (url.compare(0, 4, "http") == 0 || url.compare(0, 4, "HTTP") == 0) *status = static_cast<int>(httpStatus);
  if (code != CURLE_OK) return Fail(WinInetCode(code));
  if (*status != 0 && (*status < 200 || *status > 299)) return Fail(kHttpStatusNotSuccess);
  return 0;
}

long InternetOpen(InternetHandle* session) {
  auto object = std::make_shared<sim::InternetObject>();
  object->kind = sim::InternetObject::kSession;
  *session = InternetHandle(NewInternetHandle(std::move(object)));
  return 0;
}

namespace {

size_t ToPending(char* data, size_t size, size_t count, void* out) {
  sim::InternetObject* url = static_cast<sim::InternetObject*>(out);
  if (url->pending.size() >= kPageKeepBytes) {
    url->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  url->headersDone = true;
  url->pending.append(data, size * count);
  return size * count;
}

// The end of a header block: the answer is there unless curl goes on to an
// interim answer's successor or a redirect's target.
size_t OnHeader(char* data, size_t size, size_t count, void* out) {
  sim::InternetObject* url = static_cast<sim::InternetObject*>(out);
  const size_t n = size * count;
  if ((n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n')) {
    long status = 0;
    char* redirect = nullptr;
    curl_easy_getinfo(url->easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(url->easy, CURLINFO_REDIRECT_URL, &redirect);
    if (status >= 200 && !(status / 100 == 3 && redirect != nullptr)) url->headersDone = true;
  }
  return n;
}

// Lets the transfer run until enough() or its end (which its deadline and
// floor bound).
void Pump(sim::InternetObject* url, const std::function<bool()>& enough) {
  while (!url->done && !enough()) {
    int running = 0;
    if (curl_multi_perform(url->multi, &running) != CURLM_OK) {
      url->done = true;
      url->result = CURLE_RECV_ERROR;
      break;
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(url->multi, &left)) {
      if (msg->msg == CURLMSG_DONE) {
        url->done = true;
        url->result = msg->data.result;
      }
    }
    if (url->done || enough()) break;
    (void)curl_multi_poll(url->multi, nullptr, 0, 100, nullptr);
  }
}

}  // namespace

long InternetOpenUrl(const InternetHandle& session, const std::string& url, InternetHandle* file) {
  if (Object(session, sim::InternetObject::kSession) == nullptr) return Fail(kErrorInvalidHandle);
  RealTimeOnClock clock;
  Curl curl = NewCurl();
  if (!curl) return Fail(12004);
  auto object = std::make_shared<sim::InternetObject>();
  object->kind = sim::InternetObject::kUrl;
  object->multi = curl_multi_init();
  if (object->multi == nullptr) return Fail(12004);
  object->easy = curl.release();
  CURL* c = object->easy;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, ToPending);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, object.get());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, object.get());
  if (curl_multi_add_handle(object->multi, c) != CURLM_OK) return Fail(12004);
  // The open ends with the headers, as on Windows; the body is the reads'.
  sim::InternetObject* u = object.get();
  Pump(u, [u] { return u->headersDone; });
  // A body cut short still opens: what arrived (perhaps nothing) is what the
  // reads get.
  if (u->done && u->result != CURLE_OK && u->result != CURLE_PARTIAL_FILE && !u->headersDone) {
    return Fail(WinInetCode(u->result));
  }
  *file = InternetHandle(NewInternetHandle(std::move(object)));
  return 0;
}

long InternetReadFile(const InternetHandle& file, uint32_t bytesToRead, std::string* data) {
  sim::InternetObject* url = Object(file, sim::InternetObject::kUrl);
  if (url == nullptr) return Fail(kErrorInvalidHandle);
  RealTimeOnClock clock;
  // A synchronous read fills the buffer or reaches the end of the body.
  Pump(url, [url, bytesToRead] { return url->pending.size() >= bytesToRead; });
  if (url->pending.size() < bytesToRead && url->result != CURLE_OK && url->result != CURLE_PARTIAL_FILE) {
    return Fail(WinInetCode(url->result));
  }
  const size_t n = std::min<size_t>(bytesToRead, url->pending.size());
  *data = url->pending.substr(0, n);
  url->pending.erase(0, n);
  if (url->paused && url->pending.size() < kPageKeepBytes) {
    url->paused = false;
    curl_easy_pause(url->easy, CURLPAUSE_CONT);
  }
  return 0;
}

long InternetConnectFtp(const InternetHandle& session, const std::string& host, uint16_t port,
                        InternetHandle* connection) {
  if (Object(session, sim::InternetObject::kSession) == nullptr) return Fail(kErrorInvalidHandle);
  RealTimeOnClock clock;
  auto object = std::make_shared<sim::InternetObject>();
  object->kind = sim::InternetObject::kFtp;
  object->host = host;
  object->port = port;
  Curl curl = NewCurl();
  if (!curl) return Fail(12004);
  CURL* c = curl.get();
  // Connect and log in only (anonymous, passive).
  curl_easy_setopt(c, CURLOPT_URL, FtpUrl(c, *object, {}, "").c_str());
  curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  const CURLcode code = curl_easy_perform(c);
  if (code != CURLE_OK) return Fail(WinInetCode(code));
  *connection = InternetHandle(NewInternetHandle(std::move(object)));
  return 0;
}

long FtpSetCurrentDirectory(const InternetHandle& connection, const std::string& directory) {
  sim::InternetObject* ftp = Object(connection, sim::InternetObject::kFtp);
  if (ftp == nullptr) return Fail(kErrorInvalidHandle);
  RealTimeOnClock clock;
  std::vector<std::string> dir = !directory.empty() && directory[0] == '/' ? std::vector<std::string>{} : ftp->cwd;
  size_t start = 0;
  while (start <= directory.size()) {
    const size_t slash = directory.find('/', start);
    const std::string part = directory.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part == "..") {
      if (!dir.empty()) dir.pop_back();
    } else if (!part.empty() && part != ".") {
      dir.push_back(part);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  Curl curl = NewCurl();
  if (!curl) return Fail(12004);
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, FtpUrl(c, *ftp, dir, "").c_str());
  curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  const CURLcode code = curl_easy_perform(c);
  if (code != CURLE_OK) return Fail(WinInetCode(code));
  ftp->cwd = dir;
  return 0;
}

long FtpFindFirstFile(const InternetHandle& connection, const std::string& pattern, std::string* name) {
  sim::InternetObject* ftp = Object(connection, sim::InternetObject::kFtp);
  if (ftp == nullptr) return Fail(kErrorInvalidHandle);
  RealTimeOnClock clock;
  Curl curl = NewCurl();
  if (!curl) return Fail(12004);
  CURL* c = curl.get();
  std::string listing;
  Capped sink{&listing, 16u << 20};
  curl_easy_setopt(c, CURLOPT_URL, FtpUrl(c, *ftp, ftp->cwd, "").c_str());
  curl_easy_setopt(c, CURLOPT_DIRLISTONLY, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, ToCapped);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  const CURLcode code = curl_easy_perform(c);
  if (code != CURLE_OK) return Fail(WinInetCode(code));
  for (std::string line : SplitLines(listing)) {
    line = line.substr(0, line.find('\0'));
    // NLST may name files with their folder.
    const size_t slash = line.find_last_of('/');
    if (slash != std::string::npos) line.erase(0, slash + 1);
    if (line.empty() || line == "." || line == "..") continue;
    if (WildcardMatch(pattern, line)) {
      *name = line.substr(0, 259);
      return 0;
    }
  }
  return Fail(kErrorNoMoreFiles);
}

long FtpGetFile(const InternetHandle& connection, const std::string& remote, const std::string& local) {
  sim::InternetObject* ftp = Object(connection, sim::InternetObject::kFtp);
  if (ftp == nullptr) return Fail(kErrorInvalidHandle);
  RealTimeOnClock clock;
  Curl curl = NewCurl();
  if (!curl) return Fail(12004);
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, FtpUrl(c, *ftp, ftp->cwd, remote).c_str());
  CURLcode code = CURLE_OK;
  const long opened = PerformToFile(c, local, sim::M().transferLimits.fileDeadlineMs, &code);
  if (opened != 0) return Fail(opened);
  if (code != CURLE_OK) return Fail(WinInetCode(code));
  return 0;
}

long HttpRequestGet(const std::string& url, const HttpRequestOptions& options, const std::string& toFile,
                    size_t maxText, int* status, std::string* text, std::string* error) {
  RealTimeOnClock clock;
  Curl curl = NewCurl();
  if (!curl) {
    *error = "curl_easy_init failed";
    return Fail(12004);
  }
  CURL* c = curl.get();
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
  // The object's own time-outs are far longer than the transfer limits, which
  // bound every wait here; the connect time-out is the one that can be shorter.
  const os::TransferLimits& limits = sim::M().transferLimits;
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::min<uint64_t>(uint64_t{options.resolveTimeoutMs} + options.connectTimeoutMs,
                                                        limits.floorWindowMs)));
  if (!options.proxy.empty()) {
    curl_easy_setopt(c, CURLOPT_PROXY, options.proxy.c_str());
    std::string bypass = options.proxyBypass;
    if (bypass.rfind("*.", 0) == 0) bypass.erase(0, 1);
    curl_easy_setopt(c, CURLOPT_NOPROXY, bypass.c_str());
    if (options.proxyCredentials) {
      curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, options.proxyUser.c_str());
      curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, options.proxyPassword.c_str());
    }
  }
  CURLcode code = CURLE_OK;
  std::string received;
  if (!toFile.empty()) {
    const long opened = PerformToFile(c, toFile, limits.fileDeadlineMs, &code);
    if (opened != 0) {
      *error = "the local file cannot be written";
      return Fail(opened);
    }
  } else {
    // The text is read up to maxText and no further: an endless page ends there.
    Capped sink{&received, maxText};
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, ToCappedStop);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    code = curl_easy_perform(c);
    if (code == CURLE_WRITE_ERROR && sink.full) code = CURLE_OK;
  }
  if (code != CURLE_OK) {
    *error = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
    return Fail(WinInetCode(code));
  }
  long httpStatus = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &httpStatus);
  *status = static_cast<int>(httpStatus);
  if (toFile.empty()) *text = std::move(received);
  return 0;
}

}  // namespace os
