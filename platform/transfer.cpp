/*
 * Fetches pages and files over an HTTP request object, InternetOpen-style calls, URLDownloadToFile
 * and FTP, and logs each step and failure as "MSG :" and "ERR :" lines. Every download goes
 * through FetchReplacing: the transport writes a temporary file beside the target, an empty result
 * is rejected, and only then is the temporary moved over the target. Failure text comes from
 * TransferErrorText, and URLs pass through UrlForLog before they are logged. The five logging
 * operations catch any exception, log the current runtime error and return false. RetryOrder and
 * RunRetryOrder give each wrapper an ordered list of transports with try counts, which the
 * caller's attempt function walks through.
 */
#include "platform/transfer.h"

#include <map>

#include "base/error.h"
#include "base/text.h"
#include "platform/filewrite.h"
#include "platform/identity.h"
#include "platform/log.h"
#include "platform/regfiles.h"

namespace {

// Puts the finished temporary file in place of target in one step, so a
// crash leaves the old file or the new one, never none.
long ReplaceWithTemporary(const std::string& temporary, const std::string& target) {
  // Returns the move's error code; FetchReplacing treats any nonzero value as a failed replace.
  return os::MoveFileEx(temporary, target);
}

}  // namespace

std::string UrlForLog(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const size_t hostStart = scheme + 3;
  const size_t hostEnd = url.find_first_of("/?#", hostStart);
  // The search starts at the end of the authority and works backwards, so the last '@' before the
  // path is used and a password containing '@' is removed whole.
  const size_t at = url.rfind('@', hostEnd == std::string::npos ? std::string::npos : hostEnd);
  if (at == std::string::npos || at < hostStart) return url;
  return url.substr(0, hostStart) + url.substr(at + 1);
}

std::string TransferErrorText(RunContext& rc, long code) {
  if (code == kEmptyBody) return "the server sent an empty body";
  // Only positive codes are looked up; zero and negative codes go straight to the fallback.
  std::string text = code > 0 ? fncFormatMessage(rc, static_cast<uint32_t>(code)) : std::string();
  // A lookup that finds no text gives just "N-", so both that and an empty result become, for code
  // 1234, "1234-Internet error 1234".
  if (text.empty() || text == std::to_string(code) + "-") {
    text = std::to_string(code) + "-Internet error " + std::to_string(code);
  }
  return text;
}

FetchResult FetchReplacing(RunContext& rc, const std::string& path,
                           const std::function<long(const std::string&, int*)>& fetch) {
  FetchResult result;
  // The writer's temporary name: same folder, so that the rename never
  // crosses a volume, and the next run's cleanup removes what a kill left.
  const std::string temporary = path + kTempSuffix;
  // The fetch writes to the temporary and fills in the status; it returns 0 on success.
  result.error = fetch(temporary, &result.status);
  // When a folder occupies the temporary name, the result names that path as the one that failed.
  if (result.error != 0 && os::FolderExists(temporary)) result.failedPath = temporary;
  if (result.error == 0) {
    uint64_t size = 0;
    // A size that cannot be read is treated like a zero size and reported as kEmptyBody.
    if (os::GetFileSize(temporary, &size) != 0 || size == 0) {
      // An empty package is never a package, whatever the status said.
      result.error = kEmptyBody;
    } else {
      result.bytes = size;
      // bytes is already set when the move fails; failedPath then names the target, not the
      // temporary.
      result.error = ReplaceWithTemporary(temporary, path);
      if (result.error != 0) result.failedPath = path;
    }
  }
  // Runs after success and after failure; a failed delete is ignored so it cannot replace the
  // transfer's error.
  if (os::FileExists(temporary)) (void)os::DeleteFile(temporary);  // the transfer's result is the one to report
  return result;
}

FetchResult UrlDownloadToFileSafely(RunContext& rc, const std::string& url, const std::string& path) {
  // The lambda holds url by reference, which is safe because it is used only inside this call.
  return FetchReplacing(rc, path, [&](const std::string& temporary, int* status) {
    return os::URLDownloadToFile(url, temporary, status);
  });
}

// Opens a session, opens the URL and reads up to kInetReadBufferBytes, logging before and after
// each step. Only the open-URL and read failures include the URL, and page is written only on
// success.
bool InetReadPage(RunContext& rc, const std::string& operation, const std::string& url, std::string* page) {
  try {
    const std::string shown = UrlForLog(url);
    WriteLog(rc, "MSG : Executing Function InternetOpen");
    os::InternetHandle session;
    long err = os::InternetOpen(&session);
    if (err != 0) {
      WriteLog(rc, "ERR : " + operation + " - InternetOpen - Failed to open an internet connection. " +
                       TransferErrorText(rc, err));
      return false;
    }
    WriteLog(rc, "MSG : Successfully Executed Function InternetOpen");
    WriteLog(rc, "MSG : Executing Function InternetOpenURL");
    os::InternetHandle file;
    err = os::InternetOpenUrl(session, url, &file);
    if (err != 0) {
      WriteLog(rc, "ERR : " + operation + " - InternetOpenUrl - Failed to open an internet URL. " + shown + " " +
                       TransferErrorText(rc, err));
      return false;
    }
    WriteLog(rc, "MSG : Successfully Executed Function InternetOpenURL");
    WriteLog(rc, "MSG : Executing Function InternetReadFile");
    std::string data;
    err = os::InternetReadFile(file, kInetReadBufferBytes, &data);
    if (err != 0) {
      WriteLog(rc, "ERR : " + operation + " - InternetReadFile - Failed to read an internet file. " + shown + " " +
                       TransferErrorText(rc, err));
      return false;
    }
    WriteLog(rc, "MSG : Successfully Executed Function InternetReadFile");
    *page = data;
    return true;
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : " + operation + " " + std::to_string(e.number) + " " + e.description);
    return false;
  }
}

os::HttpRequestOptions RequestOptions(RunContext& rc, bool withProxy) {
  os::HttpRequestOptions options;
  options.proxyBypass = kProxyBypass;
  // The bypass list is always set; the proxy is added only when the caller asks for it and the
  // stored details enable one.
  if (!withProxy) return options;
  ProxyDetails proxy;
  // If the details cannot be read, the request goes out without a proxy and nothing is logged.
  if (!fncGetProxyDetails(rc, &proxy) || !proxy.useProxy) return options;
  options.proxy = TrimSpaces(proxy.ip);
  const std::string port = TrimSpaces(proxy.port);
  if (!port.empty()) options.proxy.append(1, ':').append(port);
  if (!proxy.user.empty()) {
    options.proxyCredentials = true;
    options.proxyUser = proxy.user;
    options.proxyPassword = proxy.password;
  }
  return options;
}

namespace {

void LogStatusFailure(RunContext& rc, const std::string& operation, int status, const std::string& what,
                      const std::string& url) {
  // The system's text for whatever the last error is, 0 included: after a
  // completed exchange with a bad status that is usually "completed successfully".
  const long last = os::GetLastError();
  // A negative last error, or a lookup that returns nothing, falls back to TransferErrorText's
  // generic text.
  std::string text = last >= 0 ? fncFormatMessage(rc, static_cast<uint32_t>(last)) : std::string();
  if (text.empty()) text = TransferErrorText(rc, last);
  WriteLog(rc, "ERR : " + operation + " - WinHttpRequest.Status = " + std::to_string(status) + what +
                   UrlForLog(url) + " " + text);
}

// A request that never got an answer (refused, reset, cut off) is an error
// the request object raises from Send: its number is the code as an HRESULT,
// and the line is the operation's error handler's.
void LogRequestRaised(RunContext& rc, const std::string& operation, long err) {
  // Puts the low 16 bits of the code into the 0x8007 range and logs it as a signed number, e.g.
  // err 5 gives 0x80070005, logged as -2147024891.
  const uint32_t hresult = 0x80070000u | (static_cast<uint32_t>(err) & 0xFFFFu);
  std::string text = TransferErrorText(rc, err);
  const std::string prefix = std::to_string(err) + "-";
  // Strips the leading "err-" so the line shows only the message, e.g. "1234-Internet error 1234"
  // becomes "Internet error 1234".
  if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
  WriteLog(rc, "ERR : " + operation + " " + std::to_string(static_cast<int32_t>(hresult)) + " " + text);
}

void LogTransportFailure(RunContext& rc, const std::string& operation, long err, const std::string& what,
                         const std::string& url) {
  WriteLog(rc, "ERR : " + operation + what + UrlForLog(url) + " " + TransferErrorText(rc, err));
}

}  // namespace

bool HttpRequestPage(RunContext& rc, const std::string& operation, const std::string& url, std::string* page) {
  try {
    const os::HttpRequestOptions options = RequestOptions(rc, true);
    int status = 0;
    std::string text, error;
    // No file path is given, so the body comes back in text, capped at kResponseTextLimit.
    const long err = os::HttpRequestGet(url, options, "", kResponseTextLimit, &status, &text, &error);
    if (err != 0) {
      LogRequestRaised(rc, operation, err);
      return false;
    }
    // Any status below 300 counts as success here, whereas HttpRequestDownload accepts only 200 to
    // 299.
    if (status >= 300) {
      LogStatusFailure(rc, operation, status, " - Failed to read an internet file. ", url);
      return false;
    }
    *page = text;
    return true;
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : " + operation + " " + std::to_string(e.number) + " " + e.description);
    return false;
  }
}

bool HttpRequestDownload(RunContext& rc, const std::string& operation, const std::string& url,
                         const std::string& path, bool withProxy) {
  try {
    const os::HttpRequestOptions options = RequestOptions(rc, withProxy);
    long transportError = 0;
    // transportError is kept outside FetchReplacing's result so the three kinds of failure below
    // can be told apart.
    const FetchResult r = FetchReplacing(rc, path, [&](const std::string& temporary, int* status) -> long {
      std::string ignored, error;
      transportError = os::HttpRequestGet(url, options, temporary, 0, status, &ignored, &error);
      if (transportError != 0) return transportError;
      // A status outside 2xx returns a nonzero code, so FetchReplacing never moves that body over
      // the target.
      return *status >= 200 && *status < 300 ? 0 : os::kHttpStatusNotSuccess;
    });
    // The order matters: a raised send error comes first, then a bad status, and last a good
    // status followed by an empty body or a failed move.
    if (r.error == 0) return true;
    if (transportError != 0) {
      LogRequestRaised(rc, operation, transportError);
    } else if (r.status < 200 || r.status >= 300) {
      LogStatusFailure(rc, operation, r.status, " - Failed to download an internet file. ", url);
    } else {
      LogTransportFailure(rc, operation, r.error, " - Failed to download an internet file. ", url);
    }
    return false;
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : " + operation + " " + std::to_string(e.number) + " " + e.description);
    return false;
  }
}

bool UrlDownloadOperation(RunContext& rc, const std::string& operation, const std::string& url,
                          const std::string& path) {
  try {
    const FetchResult r = UrlDownloadToFileSafely(rc, url, path);
    if (r.error == 0) return true;
    // The status is mentioned only when the transport reported one.
    const std::string status = r.status != 0 ? " (HTTP status " + std::to_string(r.status) + ")" : "";
    LogTransportFailure(rc, operation, r.error, " - URLDownloadToFile - Failed to download an internet file" + status + ". ", url);
    return false;
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : " + operation + " " + std::to_string(e.number) + " " + e.description);
    return false;
  }
}

bool FtpOperation(RunContext& rc, const std::string& operation, const FtpTarget& target,
                  const std::string& localPath, std::string* upperName) {
  try {
    // An empty localPath means only the listing is done, returning the matched name in upper case.
    const bool download = !localPath.empty();
    auto fail = [&](const std::string& what, long err) {
      WriteLog(rc, "ERR : " + operation + " - " + what + TransferErrorText(rc, err));
      return false;
    };
    WriteLog(rc, "MSG : Executing Function InternetOpen");
    os::InternetHandle session;
    long err = os::InternetOpen(&session);
    if (err != 0) return fail("InternetOpen - Failed to open an internet connection. ", err);

    WriteLog(rc, download ? "MSG : Executing Function InternetConnect" : "MSG : Executing Function InternetConnect.");
    std::string host = target.host;
    uint16_t port = kFtpPort;
    // The host is split only when it holds exactly one colon, e.g. "host:2121" gives port 2121;
    // with two or more colons the whole string is used on the default port.
    const size_t colon = host.rfind(':');
    if (colon != std::string::npos && host.find(':') == colon) {
      const std::string digits = host.substr(colon + 1);
      // At most five digits keeps stol from overflowing; "host:", "host:0", "host:70000" and
      // "host:12a" are refused as an invalid URL.
      if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos ||
          std::stol(digits) == 0 || std::stol(digits) > 65535) {
        return fail("InternetConnect - Failed to connect to the FTP Server. ", os::kInternetInvalidUrl);
      }
      port = static_cast<uint16_t>(std::stol(digits));
      host = host.substr(0, colon);
    }
    os::InternetHandle connection;
    err = os::InternetConnectFtp(session, host, port, &connection);
    if (err != 0) return fail("InternetConnect - Failed to connect to the FTP Server. ", err);

    WriteLog(rc, "MSG : Executing Function FtpSetCurrentDirectory");
    err = os::FtpSetCurrentDirectory(connection, target.directory);
    if (err != 0) return fail("FtpSetCurrentDirectory - Failed to set the FTP Directory. ", err);

    std::string listed;
    err = os::FtpFindFirstFile(connection, target.pattern, &listed);
    if (err != 0) return fail("FtpFindFirstFile - Failed to find the FTP File ", err);
    // Keeps the name up to its first NUL, then at most kFtpNameChars-1 characters.
    listed = listed.substr(0, listed.find('\0')).substr(0, kFtpNameChars - 1);
    // A name is only ever a name: a separator or control character would
    // make the local file or the log lie.
    for (const char ch : listed) {
      if (static_cast<unsigned char>(ch) < 0x20 || ch == '/' || ch == '\\') {
        return fail("FtpFindFirstFile - Failed to find the FTP File ", os::kInternetExtendedError);
      }
    }
    *upperName = ToUpper(listed);
    if (!download) return true;

    WriteLog(rc, "MSG : Executing Function FtpGetFile");
    // The server's names are case-sensitive: ask for the name as listed.
    const FetchResult r = FetchReplacing(rc, localPath, [&](const std::string& temporary, int* status) {
      *status = 0;
      // FTP has no HTTP status, so it stays 0 and only the returned code decides the outcome.
      return os::FtpGetFile(connection, listed, temporary);
    });
    if (r.error != 0) return fail("FtpGetFile - Failed to get the FTP File ", r.error);
    return true;
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : " + operation + " " + std::to_string(e.number) + " " + e.description);
    return false;
  }
}

const std::vector<RetryStep>& RetryOrder(Wrapper wrapper) {
  using T = Transport;
  // Built once on first use; each step holds a transport and how many times to try it.
  static const std::map<Wrapper, std::vector<RetryStep>> kOrders = {
      {Wrapper::kMseDefinition, {{T::kRequestObject, 5}, {T::kWinInet, 5}}},
      {Wrapper::kMseDownload, {{T::kRequestObject, 3}, {T::kUrlToFile, 3}}},
      {Wrapper::kMcAfeeDefinition, {{T::kFtp, 5}, {T::kRequestObject, 5}, {T::kWinInet, 5}}},
      {Wrapper::kMcAfeeDownload, {{T::kFtp, 3}, {T::kRequestObject, 3}, {T::kWinInetThenFile, 3}}},
      {Wrapper::kNortonDefinition, {{T::kRequestObject, 5}, {T::kWinInet, 5}, {T::kFtp, 5}}},
      {Wrapper::kNortonDownload, {{T::kRequestObject, 5}, {T::kWinInetThenFile, 5}, {T::kFtp, 5}}},
      {Wrapper::kTrendMicroDefinition, {{T::kDownloadFile, 5}}},
      {Wrapper::kTrendMicroDownload, {{T::kRequestObject, 5}, {T::kWinInetThenFile, 5}}},
      {Wrapper::kAvgDefinition, {{T::kRequestObject, 5}, {T::kWinInet, 5}}},
  };
  // at() throws std::out_of_range for a wrapper with no entry.
  return kOrders.at(wrapper);
}

// Tries each step's transport up to its count, in list order, and stops at the first success with
// no pause between tries. kMseDownload, for example, makes at most 3 request-object attempts and
// then 3 URLDownloadToFile attempts.
bool RunRetryOrder(Wrapper wrapper, const std::function<bool(Transport)>& attempt) {
  for (const RetryStep& step : RetryOrder(wrapper)) {
    for (int i = 0; i < step.tries; ++i) {
      if (attempt(step.transport)) return true;
    }
  }
  return false;
}
