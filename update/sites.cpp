/*
 * Resolves each vendor site and a few settings from VendorSites.ini in the program folder, falling
 * back to a built-in table. The file is read at most once per run, on the first SiteUrl or
 * SiteSetting call, into rc.VendorSites.values keyed by the upper-cased key; later lookups only
 * search that map. Beside it sit the helpers the site steps share: FTP targets, file-name checks,
 * page reads and downloads by either client, parse and refusal lines, and the last-download
 * record.
 */
#include "update/sites.h"

#include <string_view>

#include "base/dates.h"
#include "base/ini_text.h"
#include "base/text.h"
#include "platform/filewrite.h"
#include "platform/log.h"

namespace {

// One row per Site: key is its name in the file's [Sites] section, url the built-in address used
// when the file gives none.
struct SiteFacts {
  Site site;
  const char* key;
  const char* url;
};

constexpr SiteFacts kSites[] = {
    {Site::kMsePage, "MSEPage", "https://www.microsoft.com/security/portal/Definitions/ADL.aspx"},
    {Site::kMsePackage64, "MSEPackage64", "https://go.microsoft.com/fwlink/?LinkID=87341"},
    {Site::kMsePackage32, "MSEPackage32", "https://go.microsoft.com/fwlink/?LinkID=87342"},
    {Site::kMcAfeeListing, "McAfeeListing", "http://download.nai.com/products/licensed/superdat/english/intel"},
    {Site::kMcAfeeFtp, "McAfeeFTP", "ftp://ftp.nai.com/pub/antivirus/superdat/intel"},
    {Site::kMcAfeeOtherPage, "McAfeeOtherPage",
     "https://www.softpedia.com/progDownload/McAfee-Virus-Definitions-Download-7077.html"},
    {Site::kNortonDefinitionPage, "NortonDefinitionPage",
     "https://www.symantec.com/business/security_response/definitions/download/detail.jsp?gid=sep"},
    {Site::kNortonDownloadPage, "NortonDownloadPage",
     "https://www.symantec.com/business/security_response/definitions/download/detail.jsp?gid=savce"},
    {Site::kNortonDefs, "NortonDefs", "http://definitions.symantec.com/defs/"},
    {Site::kNortonFtp, "NortonFTP",
     "ftp://ftp.symantec.com/public/english_us_canada/antivirus_definitions/norton_antivirus"},
    {Site::kTrendMicro, "TrendMicro", "http://www.trendmicro.com/ftp/products/aupattern/ent95/"},
    {Site::kAvgPage, "AVGPage", "https://www.avg.com/in-en/download-update"},
    {Site::kAvgXml, "AVGXml", "http://update.avg.com/softw/13/avg13ver.xml"},
};

const SiteFacts& Facts(Site site) {
  for (const SiteFacts& f : kSites) {
    if (f.site == site) return f;
  }
  // A Site missing from the table gets the first row's key and address.
  return kSites[0];
}

// A mirror's file is small; anything larger is not one.
constexpr size_t kMaxFileBytes = 64 * 1024;
// Longer values are refused like unprintable ones.
constexpr size_t kMaxValueChars = 2048;

// Bytes below 0x20 and DEL are refused; bytes from 0x80 up pass, so non-ASCII text is kept.
bool Printable(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return true;
}

bool IsSiteUrl(std::string_view value) {
  for (std::string_view scheme : {"http://", "https://", "ftp://"}) {
    if (StartsWithNoCase(value, scheme)) {
      const std::string_view rest = value.substr(scheme.size());
      // A host is needed, and a blank would end the URL wherever it is sent.
      return !rest.empty() && rest.front() != '/' && rest.find(' ') == std::string_view::npos;
    }
  }
  return false;
}

// Only keys of the site table must be URLs; any other key, such as a publisher name, is checked as
// one line of text.
bool IsUrlKey(std::string_view key) {
  for (const SiteFacts& f : kSites) {
    if (EqualsNoCase(key, f.key)) return true;
  }
  return false;
}

// The file's text as the profile calls read it: a UTF-16LE file with its
// byte-order mark (Notepad's "Unicode") comes out as 8-bit text, the rest of
// the code page as '?'; any other file is taken byte for byte.
std::string ProfileText(const std::string& bytes) {
  // Without the FF FE mark the bytes pass unchanged. With it, each pair is one little-endian unit:
  // 41 00 gives 'A', a unit up to 0xFF becomes that byte, a larger one '?', and an odd last byte
  // is dropped.
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
      static_cast<unsigned char>(bytes[1]) != 0xFE) {
    return bytes;
  }
  std::string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const unsigned unit = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
    text += unit <= 0xFF ? static_cast<char>(unit) : '?';
  }
  return text;
}

void ReadVendorSites(RunContext& rc) {
  // The flag is set before any check, so a missing or refused file is not looked at again in the
  // same run and its error line is written once.
  if (rc.VendorSites.read) return;
  rc.VendorSites.read = true;
  const std::string path = rc.AppFolder + "\\" + kVendorSitesFile;
  if (!os::FileExists(path)) return;
  // Without the file's values every vendor would be fetched from its public
  // host, which a closed network is set up not to reach: a file that gives
  // nothing says so once, with the reason.
  auto unused = [&](const std::string& why) {
    WriteLog(rc, "ERR : " + path + " " + why + "; vendor sites are the built-in ones");
  };
  uint64_t size = 0;
  std::string bytes;
  long err = os::GetFileSize(path, &size);
  // The size is checked before the read, so an oversized file is never loaded.
  if (err == 0 && size > kMaxFileBytes) {
    unused("holds " + std::to_string(size) + " bytes, more than " + std::to_string(kMaxFileBytes) + ", not read");
    return;
  }
  if (err == 0) err = os::ReadWholeFile(path, &bytes);
  if (err != 0) {
    unused("could not be read: " + ErrorCause(rc, err));
    return;
  }
  const std::string text = ProfileText(bytes);
  // A zero unit of a UTF-16 file also becomes NUL here and is refused.
  if (text.find('\0') != std::string::npos) {
    unused("is not text (it holds a NUL byte)");
    return;
  }
  // The profile calls read the first [Sites] section only; keys under a
  // second one would be silently unused, so it is named.
  bool inSection = false, seen = false, refused = false;
  int lineNo = 0;
  for (const std::string& line : SplitLines(text)) {
    ++lineNo;
    std::string section;
    if (IniSectionHeader(line, &section)) {
      const bool sites = EqualsNoCase(section, kVendorSitesSection);
      if (sites && seen) {
        WriteLog(rc, "ERR : " + path + " line " + std::to_string(lineNo) + ": a second [" + kVendorSitesSection +
                         "] section; its keys are not read, only the first section's");
        break;
      }
      inSection = sites;
      seen = seen || sites;
      continue;
    }
    std::string key, value;
    // Skipped: lines outside the first [Sites] section, lines that are not key=value, empty keys
    // and keys starting with ';'.
    if (!inSection || !IniKeyLine(line, &key, &value) || key.empty() || key[0] == ';') continue;
    const std::string upper = ToUpper(key);
    // Keys compare ignoring case, so "msepage" after "MSEPage" is ignored as well.
    if (rc.VendorSites.values.count(upper) != 0) continue;  // the first line of a key holds
    const bool isUrl = IsUrlKey(key);
    const bool ok = value.size() <= kMaxValueChars && Printable(value) && !value.empty() &&
                    (!isUrl || IsSiteUrl(value));
    if (!ok) {
      WriteLog(rc, "ERR : " + std::string(kVendorSitesFile) + " [" + kVendorSitesSection + "] " + LogExcerpt(key) +
                       " is not " + (isUrl ? "an http, https or ftp URL" : "one line of text") + ": " +
                       LogExcerpt(value) + "; not used in this run");
      // A refused value is stored empty and still holds its key. SiteUrl then returns an empty URL
      // for that site, not the built-in one, while SiteSetting's empty result lets
      // ExpectedPublisher fall back to its built-in name.
      value.clear();
      refused = true;
    }
    rc.VendorSites.values[upper] = value;
  }
  bool usable = false;
  for (const auto& entry : rc.VendorSites.values) usable = usable || !entry.second.empty();
  // A refused value's line already names the file and why.
  if (usable || refused) return;
  // Only a file that yields nothing at all, neither a value nor a refusal, gets this summary line.
  if (!seen) {
    unused("has no [" + std::string(kVendorSitesSection) + "] section");
  } else {
    unused("has no key in its [" + std::string(kVendorSitesSection) + "] section");
  }
}

}  // namespace

const char* SiteKey(Site site) { return Facts(site).key; }
const char* SiteDefault(Site site) { return Facts(site).url; }

// A value from the file wins over the table, including an empty one left by a refusal.
std::string SiteUrl(RunContext& rc, Site site) {
  ReadVendorSites(rc);
  const auto it = rc.VendorSites.values.find(ToUpper(SiteKey(site)));
  if (it != rc.VendorSites.values.end()) return it->second;
  return SiteDefault(site);
}

// A key absent from the file gives empty, the same as a refused one.
std::string SiteSetting(RunContext& rc, const std::string& key) {
  ReadVendorSites(rc);
  const auto it = rc.VendorSites.values.find(ToUpper(key));
  return it == rc.VendorSites.values.end() ? std::string() : it->second;
}

bool FtpTargetFromUrl(const std::string& url, const std::string& pattern, FtpTarget* target) {
  constexpr std::string_view kScheme = "ftp://";
  if (!StartsWithNoCase(url, kScheme) || !IsSiteUrl(url)) return false;
  const std::string rest = url.substr(kScheme.size());
  const size_t slash = rest.find('/');
  target->host = rest.substr(0, slash);
  target->directory = slash == std::string::npos ? "/" : rest.substr(slash);
  target->pattern = pattern;
  // Credentials and queries have no place in an anonymous FTP folder.
  return !target->host.empty() && target->host.find('@') == std::string::npos &&
         target->directory.find_first_of("?#") == std::string::npos;
}

// Refused: empty, over 260 characters, unprintable, any "..", as in "a..exe", and any of the path,
// drive and wildcard characters listed, so the name adds no folder separator or drive colon to a
// path.
bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name.size() > 260 || name == "." || name == ".." || !Printable(name)) return false;
  if (name.find("..") != std::string::npos) return false;
  return name.find_first_of("\\/:*?\"<>|") == std::string::npos;
}

// requestObject picks HttpRequestPage, otherwise InetReadPage; the result is that call's.
bool ReadPageBy(RunContext& rc, bool requestObject, const std::string& operation, const std::string& url,
                std::string* page) {
  return requestObject ? HttpRequestPage(rc, operation, url, page) : InetReadPage(rc, operation, url, page);
}

// The same choice for downloads: HttpRequestDownload, otherwise UrlDownloadOperation.
bool DownloadBy(RunContext& rc, bool requestObject, const std::string& operation, const std::string& url,
                const std::string& path) {
  return requestObject ? HttpRequestDownload(rc, operation, url, path, true)
                       : UrlDownloadOperation(rc, operation, url, path);
}

void LogParseFailure(RunContext& rc, const std::string& operation, const std::string& url) {
  WriteLog(rc, "ERR : " + operation + " - Failed to parse an internet file. " + UrlForLog(url));
}

void LogRefusedText(RunContext& rc, const std::string& operation, const std::string& what, const std::string& url,
                    const std::string& text) {
  WriteLog(rc, "ERR : " + operation + " - Refused " + what + " from " + UrlForLog(url) + " : " + LogExcerpt(text));
}

// Stores the current time, as FormatLastRunTime writes it, under key in the LastInternetDownload
// section of the run-gate file. The log line follows only a successful write, and false reports a
// failed one.
bool RecordInternetDownload(RunContext& rc, const std::string& key) {
  const std::string when = FormatLastRunTime(os::Now());
  if (!WriteIniValue(rc, rc.RunGateIniPath, "LastInternetDownload", key, when)) return false;
  WriteLog(rc, "MSG : Updated " + rc.RunGateIniPath + ", " + key + " with " + when);
  return true;
}

// A path that does not exist is passed over with no line; otherwise one line is logged before
// DeleteWorkingFile.
void DeleteUnrunPackage(RunContext& rc, const std::string& path) {
  if (!os::FileExists(path)) return;
  WriteLog(rc, "MSG : Deleting File " + path);
  DeleteWorkingFile(rc, path);
}
