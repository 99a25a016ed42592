/*
 * Reads and checks the agent's identity and settings. GetoutputPath opens the agent key and
 * refuses an unusable InstallationPath. It stores the short form in AgentInstallPath, then copies
 * the four required values into RunContext and stops at the first one that is empty or refused.
 * fncGetClientInfo and the proxy reader build on AgentInstallPath to find KovaMobile.ini, so
 * GetoutputPath has to run first; GetServerUrl reads InstallationPath again on its own. Proxy
 * settings are read once per run into rc.ProxyCache, and the encoded user name and password are
 * turned back into text by DecryptString.
 */
#include "platform/identity.h"

#include "platform/regfiles.h"
#include "base/error.h"
#include "platform/log.h"
#include "base/text.h"

namespace {

// The number and the description are joined with nothing between them, so the number runs straight
// into the text.
std::string NumberAndText(const RtError& e) { return std::to_string(e.number) + e.description; }

// Reads a value whatever its size: the first call only learns the size.
std::string ReadWholeValue(const os::RegKey& key, const std::string& valueName) {
  // Only text is a folder; the bytes of a number are not.
  std::string text;
  // Any outcome other than kRead, including a value stored as another type, gives an empty string.
  return ReadRegText(key, valueName, {os::kRegSz, os::kRegExpandSz}, &text) == RegTextRead::kRead ? text
                                                                                               : std::string();
}

}  // namespace

// A code not listed here comes out as "type " followed by its number, so the log still names it.
std::string RegTypeName(uint32_t type) {
  switch (type) {
    case os::kRegNone: return "REG_NONE";
    case os::kRegSz: return "REG_SZ";
    case os::kRegExpandSz: return "REG_EXPAND_SZ";
    case os::kRegBinary: return "REG_BINARY";
    case os::kRegDword: return "REG_DWORD";
    case os::kRegMultiSz: return "REG_MULTI_SZ";
    case os::kRegQword: return "REG_QWORD";
    default: return "type " + std::to_string(type);
  }
}

// Checks run in order and the first failure is the reason returned: length over 64, then / or \,
// then "..", then each character. For example "site.1" passes, while "a..b" is refused for ".."
// even though it has no separator.
std::string IdentityValueProblem(const std::string& value) {
  if (value.size() > kMaxIdentityChars) {
    return "it is longer than " + std::to_string(kMaxIdentityChars) + " characters";
  }
  if (value.find_first_of("\\/") != std::string::npos) return "it holds a path separator";
  if (value.find("..") != std::string::npos) return "it holds \"..\"";
  for (const char ch : value) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // 0x7F counts as a control character along with everything below space.
    if (c < 0x20 || c == 0x7F) return "it holds a control character";
    if (std::string_view("<>:\"|?*").find(ch) != std::string_view::npos) {
      return std::string("it holds the character ") + ch + ", which Windows forbids in file names";
    }
  }
  return {};
}

std::string InstallPathProblem(const std::string& path) {
  if (path.size() > kMaxInstallPathChars) {
    return "it is longer than " + std::to_string(kMaxInstallPathChars) + " characters";
  }
  for (const char ch : path) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return "it holds a control character";
  }
  // Only an ASCII drive letter followed by ":\" is accepted, so "C:\Kova" passes while
  // "\\server\share" and "C:Kova" are refused.
  const bool drive = path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                     path[1] == ':' && path[2] == '\\';
  if (!drive) return "it is not an absolute local path (drive letter, colon, backslash)";
  // The search for ':' starts at index 2, which skips the drive colon at index 1, so any later
  // colon, as in "C:\a:b", is refused.
  if (path.find_first_of("*?<>|\"", 3) != std::string::npos || path.find(':', 2) != std::string::npos) {
    return "it holds a character Windows forbids in a folder name";
  }
  // Wrapping the path in backslashes lets one search find ".." as the first, middle or last part:
  // "C:\a\.." becomes "\C:\a\..\" and matches, while a folder named "a..b" does not.
  const std::string parts = "\\" + path + "\\";
  if (parts.find("\\..\\") != std::string::npos) return "it holds a \"..\" part";
  return {};
}

std::string ReadAgentRegString(RunContext& rc, const os::RegKey& key, const std::string& keyLabel,
                               const std::string& valueName, bool* wrongType) {
  uint32_t type = 0;
  std::string text;
  // Only REG_SZ is accepted here, unlike ReadWholeValue, so an expandable string is reported as
  // the wrong type.
  switch (ReadRegText(key, valueName, {os::kRegSz}, &text, &type)) {
    case RegTextRead::kRead:
      return text;
    case RegTextRead::kWrongType:
      // Present but not text: say so, rather than let it pass for missing.
      WriteLog(rc, "ERR : Registry value " + valueName + " of " + kAgentKey + " is stored as " +
                       RegTypeName(type) + ", not as text (REG_SZ); it is not read");
      if (wrongType != nullptr) *wrongType = true;
      return {};
    // A missing value and a failed read share the generic line. keyLabel is put directly before
    // the value name, so GetoutputPath's loop passes "" and the line shows only the name.
    case RegTextRead::kMissing:
    case RegTextRead::kReadFailed:
      break;
  }
  WriteLog(rc, "ERR : Failed to read Value in Registry key " + keyLabel + valueName);
  return {};
}

bool GetoutputPath(RunContext& rc) {
  try {
    os::RegKey key;
    long err = os::RegOpenKeyEx(kAgentKey, os::kKeyRead, &key);
    // kErrorFileNotFound means the key does not exist; any other code is logged as a failure to
    // open it.
    if (err != 0) {
      WriteLog(rc, err == os::kErrorFileNotFound ? "ERR : Unable to locate KovaMobile registry entries"
                                                 : "ERR : Unable to open KovaMobile registry entries");
      return false;
    }

    std::string path = ReadAgentRegString(rc, key, "KOVAOD", "InstallationPath");
    // Doubled backslashes are collapsed and quotes dropped before the path is checked, so a quoted
    // "C:\\Kova\\" becomes C:\Kova\.
    path = ReplaceAll(path, "\\\\", "\\");
    path = ReplaceAll(path, "\"", "");
    WriteLog(rc, "MSG : KOVAOD path : " + LogExcerpt(path));
    // Every file handed to the agent goes below this folder.
    if (!path.empty()) {
      if (const std::string problem = InstallPathProblem(path); !problem.empty()) {
        WriteLog(rc, "ERR : InstallationPath refused: " + problem);
        return false;
      }
    }
    // An empty value stays empty rather than becoming the root of the drive.
    if (!path.empty() && path.back() != '\\') path += '\\';
    // Callers build file names on this short form. An empty InstallationPath leaves
    // AgentInstallPath empty, so names such as KovaMobile.ini are then used without a folder.
    rc.AgentInstallPath = path.empty() ? path : GetShortpath(rc, path);

    struct Required {
      const char* valueName;
      const char* logName;
      const char* missingLine;
      // Member pointer into RunContext that receives the value, so one loop fills all four fields.
      std::string RunContext::*field;
    };
    static const Required kRequired[] = {
        {"REGID", "RegID", "ERR : REGID Key Not Present", &RunContext::RegId},
        {"SiteId", "SiteId", "ERR : SiteId Key Not Present", &RunContext::SiteId},
        {"MemberId", "MemberId", "ERR : MemberId Key Not Present", &RunContext::MemberId},
        {"Type", "Regtype", "ERR : RegType Key Not Present", &RunContext::AgentType},
    };
    for (const Required& r : kRequired) {
      bool wrongType = false;
      // wrongType lets the loop skip the "Key Not Present" line when ReadAgentRegString has
      // already logged the value's type.
      std::string value = ReadAgentRegString(rc, key, "", r.valueName, &wrongType);
      // The value is logged, bounded by LogExcerpt to 128, before it is checked, so a refused
      // value still shows in the log.
      WriteLog(rc, std::string("MSG : ") + r.logName + " = " + LogExcerpt(value, 128));
      if (value.empty()) {
        if (!wrongType) WriteLog(rc, r.missingLine);
        return false;
      }
      // REGID, SiteId and MemberId go into file names and the server's URLs.
      if (r.field != &RunContext::AgentType) {
        const std::string problem = IdentityValueProblem(value);
        if (!problem.empty()) {
          WriteLog(rc, std::string("ERR : ") + r.valueName + " refused: " + problem);
          return false;
        }
      }
      // A field is set only after its own checks pass. On a later failure, fields already stored
      // keep their values and the rest stay as they were.
      rc.*r.field = value;
    }
    return true;
  } catch (...) {
    WriteLog(rc, "ERR : function GetoutputPath : " + NumberAndText(CurrentError()));
    return false;
  }
}

bool fncGetClientInfo(RunContext& rc) {
  try {
    const std::string ini = rc.AgentInstallPath + "KovaMobile.ini";
    if (!os::FileExists(ini)) {
      WriteLog(rc, "ERR : File not found " + rc.AgentInstallPath);
      return false;
    }
    std::string url;
    (void)os::GetPrivateProfileString("Download", "AVDownload", "", 200, ini, &url);  // the count is url's length
    url = TrimAtNull(url);
    // A missing or empty AVDownload leaves GatewayBaseUrl as "/" alone.
    if (url.empty() || url.back() != '/') url += '/';
    rc.GatewayBaseUrl = url;
    return true;
  } catch (...) {
    WriteLog(rc, "ERR : in function fncGetClientInfo " + NumberAndText(CurrentError()));
    return false;
  }
}

std::string GetServerUrl(RunContext& rc, const std::string& webPostName) {
  try {
    std::string folder;
    // The 64-bit view is tried first, then the 32-bit view, then the default access. The first key
    // that opens is used even when InstallationPath is missing from it.
    for (uint32_t access : {os::kKeyRead | os::kKeyWow64_64Key, os::kKeyRead | os::kKeyWow64_32Key,
                            os::kKeyRead}) {
      os::RegKey key;
      if (os::RegOpenKeyEx(kAgentKey, access, &key) == 0) {
        folder = ReadWholeValue(key, "InstallationPath");
        break;
      }
    }
    // A folder without a closing backslash gets one, so "C:\Kova" becomes "C:\Kova\". An
    // unreadable value becomes "\" alone.
    if (TrimSpaces(folder).empty() || TrimSpaces(folder).back() != '\\') folder += '\\';

    std::string returned;
    (void)os::GetPrivateProfileString(webPostName, "URL", "", 5000,
                                      folder + "Configuration\\kServerMap.ini", &returned);
    // NUL characters left in the returned buffer are removed before trimming. An empty URL stays
    // empty, so a web post with no map entry returns "".
    std::string url = TrimSpaces(ReplaceAll(returned, std::string(1, '\0'), ""));
    if (!url.empty() && url.back() != '/') url += '/';
    return url;
  } catch (...) {
    // Any exception gives an empty URL without a log line.
    return {};
  }
}

namespace {
bool ReadProxyDetails(RunContext& rc, ProxyDetails* proxy);
}  // namespace

// Reads and decodes the proxy settings the first time in a run; every later
// call hands out the same values, so a bad encoded value is logged once.
// A user name or password that does not decode drops both: a half set of
// credentials is no credentials.
bool fncGetProxyDetails(RunContext& rc, ProxyDetails* proxy) {
  ProxySettingsRead& cache = rc.ProxyCache;
  // The cache is marked read before the outcome is known, so a failed read is not retried during
  // the same run.
  if (!cache.read) {
    cache.read = true;
    ProxyDetails fresh;
    cache.ok = ReadProxyDetails(rc, &fresh);
    cache.ip = fresh.ip;
    cache.port = fresh.port;
    cache.user = fresh.user;
    cache.password = fresh.password;
  }
  if (!cache.ok) return false;
  // Only non-empty cached values replace the caller's. useProxy is then recomputed from the merged
  // fields, so values the caller passed in can also turn it on.
  if (!cache.ip.empty()) proxy->ip = cache.ip;
  if (!cache.port.empty()) proxy->port = cache.port;
  if (!cache.user.empty()) proxy->user = cache.user;
  if (!cache.password.empty()) proxy->password = cache.password;
  proxy->useProxy = !proxy->ip.empty() || !proxy->port.empty() || !proxy->user.empty() ||
                    !proxy->password.empty();
  return true;
}

namespace {

bool ReadProxyDetails(RunContext& rc, ProxyDetails* proxy) {
  try {
    const std::string ini = rc.AgentInstallPath + "KovaMobile.ini";
    struct Key {
      const char* name;
      std::string ProxyDetails::*field;
      bool encoded;
    };
    bool undecodable = false;
    static const Key kKeys[] = {
        {"ProxyIP", &ProxyDetails::ip, false},
        {"ProxyPort", &ProxyDetails::port, false},
        {"ProxyUserName", &ProxyDetails::user, true},
        {"ProxyPassword", &ProxyDetails::password, true},
    };
    for (const Key& k : kKeys) {
      std::string value;
      // A key counts only when the read returns characters; a missing or empty key leaves the
      // field as the caller had it.
      if (os::GetPrivateProfileString("ProxySettings", k.name, "", 255, ini, &value) > 0) {
        if (k.encoded) {
          const std::string clear = DecryptString(rc, value);
          // An empty result here means DecryptString refused the text, because empty values never
          // reach this call.
          if (clear.empty()) undecodable = true;
          proxy->*k.field = clear;
        } else {
          proxy->*k.field = value;
        }
      }
    }
    if (undecodable) {
      proxy->user.clear();
      proxy->password.clear();
    }
    proxy->useProxy = !proxy->ip.empty() || !proxy->port.empty() || !proxy->user.empty() ||
                      !proxy->password.empty();
    return true;
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : fncGetProxyDetails, " + std::to_string(e.number) + " " + e.description);
    return false;
  }
}

}  // namespace

// The text is decimal character codes separated by 'H'. Each part, with spaces trimmed, may carry
// one sign, has at most four digits and must lie in 0-255. For example "72H105" gives the two
// characters 72 and 105. Any error is logged and returns empty, so one bad part discards the whole
// value.
std::string DecryptString(RunContext& rc, const std::string& text) {
  try {
    if (text.empty()) return {};
    std::string clear;
    size_t start = 0;
    while (true) {
      size_t h = text.find('H', start);
      const std::string part =
          TrimSpaces(text.substr(start, h == std::string::npos ? std::string::npos : h - start));
      size_t digits = (!part.empty() && (part[0] == '-' || part[0] == '+')) ? 1 : 0;
      // A part with no digits is a type mismatch. This includes the empty part after a trailing
      // 'H', as in "72H".
      if (digits == part.size() || part.find_first_not_of("0123456789", digits) != std::string::npos) {
        throw RtError::TypeMismatch();
      }
      // The four-digit limit is checked before stol, so stol cannot overflow; "-0" passes and
      // gives code 0.
      if (part.size() - digits > 4) throw RtError::InvalidCall();
      const long code = std::stol(part);
      if (code < 0 || code > 255) throw RtError::InvalidCall();
      clear += static_cast<char>(static_cast<unsigned char>(code));
      if (h == std::string::npos) break;
      start = h + 1;
    }
    return clear;
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : DecryptString " + std::to_string(e.number) + " " + e.description);
    return {};
  }
}
