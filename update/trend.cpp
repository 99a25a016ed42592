// Trend Micro: the folder finder, the live update of Internet Security 2008
// and the pattern package, copied in while the product's services are
// stopped; the gateway update step.
#include "update/launchers.h"

#include "base/error.h"
#include "base/text.h"
#include "base/version.h"
#include "platform/commandline.h"
#include "platform/filewrite.h"
#include "platform/log.h"
#include "platform/process.h"
#include "platform/regfiles.h"
#include "platform/trap.h"
#include "products/file_text.h"
#include "products/record.h"
#include "products/trend.h"
#include "update/gateway_index.h"
#include "update/outcome.h"
#include "update/packages.h"
#include "update/services_left.h"
#include "update/sites.h"
#include "update/trend.h"
#include "update/updates.h"
#include "platform/transfer.h"

#include <vector>

namespace {

constexpr uint32_t kPcCtlComSettleMs = 90000;

constexpr const char* kPcCillinKey = "SOFTWARE\\TrendMicro\\PC-cillin";
constexpr const char* kPcCillinCorpKey = "SOFTWARE\\TrendMicro\\PC-cillinNTCorp\\CurrentVersion";

// Stops the services, copies the pattern file into the product's folder while
// they are stopped, and starts every one of them that does not run at the
// end, whatever happened in between: a stop call can fail while its service
// stops all the same. The services are marked before they are stopped, so
// that a run killed in between leaves them to the next run to start. True
// only when all of that worked.
bool CopyPatternWithServicesStopped(RunContext& rc, const std::vector<std::string>& services,
                                    const std::string& pattern, const std::string& folder) {
  // A mark that cannot be written is logged by the writer; the copy goes on,
  // its services started again at its end as ever.
  (void)MarkServicesStopped(rc, services);
  for (const std::string& name : services) {
    WriteLog(rc, "MSG : Stopping Service " + name);
    (void)SetServiceStopped(rc, name);
  }
  bool allStopped = true;
  for (const std::string& name : services)
    allStopped = WaitForService(rc, name, "stopped", "MSG : Successfully Stopped Service ") && allStopped;
  bool copied = false;
  if (allStopped) {
    WriteLog(rc, "MSG : Copying " + pattern + " to " + folder);
    copied = CopyFileChecked(rc, pattern, folder + "\\" + NameOf(pattern), false);
  }
  DeletePackage(rc, pattern, DeleteForm::kB);
  bool allRunning = true;
  for (const std::string& name : services) allRunning = StartAndWait(rc, name) && allRunning;
  UnmarkServicesStopped(rc, services);
  return allStopped && copied && allRunning;
}

}  // namespace

bool fncTMLiveUpdate(RunContext& rc) {
  constexpr const char* kName = "fncTMLiveUpdate";
  try {
    std::string folder;
    ReadValue(kPcCillinKey, os::kKeyRead, "Application Path", &folder);
    folder = TrimSpaces(ReplaceAll(folder, "\"", ""));
    if (folder.empty()) {
      LogFileNotFound(rc, kName, "UfUpdUi.exe");
      return false;
    }
    folder = WithSlash(folder);
    const std::string tool = folder + "UfUpdUi.exe";
    if (!os::FileExists(tool)) {
      LogFileNotFound(rc, kName, tool);
      return false;
    }
    const std::string command = ToolCommand(rc, kName, tool);
    if (command.empty()) return false;
    const bool ok = fncExecuteShell(rc, command, 0);
    if (ok) WriteLog(rc, "MSG : Successfully executed " + tool);
    return ok;
  } catch (...) {
    LogTrap(rc, std::string(kName) + ". ", "::");
    return false;
  }
}

bool fncGetTrendMicroDir(RunContext& rc, std::string* folder) {
  constexpr const char* kName = "fncGetTrendMicroDir";
  try {
    std::string value;
    if (ReadValue(kPcCillinCorpKey, os::kKeyRead, "Application Path", &value) != 0) {
      WriteLog(rc, std::string("MSG : Reading TrendMicro Internet Security Registry Key ") + kPcCillinKey);
      ReadValue(kPcCillinKey, os::kKeyRead, "Application Path", &value);
    }
    value = CleanFolder(value);
    if (value.empty()) {
      WriteLog(rc, std::string("ERR : ") + kName + " - Trend Micro Dir Path Not Found ");
      return false;
    }
    WriteLog(rc, "MSG : Trend Micro Dir Path - " + LogExcerpt(value));
    *folder = value;
    return true;
  } catch (...) {
    LogTrap(rc, std::string(kName) + ". ", " ");
    return false;
  }
}

bool fncRunTrendMicroIntelligentUpdate(RunContext& rc) {
  constexpr const char* kName = "fncRunTrendMicroIntelligentUpdate";
  try {
    WriteLog(rc, std::string("MSG : Executing Function ") + kName);
    const std::string archive = rc.AppFolder + "\\TrendMicro.zip";
    if (!os::FileExists(archive)) {
      WriteLog(rc, std::string("ERR : ") + kName + " - Folder Not Found " + archive);
      return false;
    }
    // The unpacked pattern is the first "lpt" file of the folder, so one left
    // by a run that was cut short would be copied instead of the new one.
    std::vector<std::string> names;
    if (os::ListFiles(rc.AppFolder, &names) == 0) {
      for (const std::string& fileName : names) {
        if (!StartsWithNoCase(fileName, "lpt")) continue;
        if (!DeletePackage(rc, rc.AppFolder + "\\" + fileName, DeleteForm::kB)) return false;
      }
    }
    std::string pattern;
    if (!FileUnzip(rc, rc.AppFolder, &pattern)) {
      WriteLog(rc, std::string("ERR : ") + kName + " - Failed to UnZip " + archive);
      return false;
    }
    if (!os::FileExists(pattern)) {
      LogFileNotFound(rc, kName, pattern);
      return false;
    }
    std::string folder;
    bool ready = fncGetTrendMicroDir(rc, &folder);
    if (!ready) {
      WriteLog(rc, std::string("ERR : ") + kName + " - Failed to find Trend Micro Folder Path ");
    } else if (!os::FolderExists(folder)) {
      WriteLog(rc, std::string("ERR : ") + kName + " - Folder Not Found " + folder);
      ready = false;
    }
    if (!ready) {
      // An unpacked pattern left behind would be taken for the next run's.
      DeletePackage(rc, pattern, DeleteForm::kB);
      return false;
    }
    if (rc.TrendInternetSecurityFound) {
      if (!CopyPatternWithServicesStopped(rc, {"PcCtlCom"}, pattern, folder)) return false;
      os::Sleep(kPcCtlComSettleMs);
      return true;
    }
    return CopyPatternWithServicesStopped(rc, {"tmlisten", "ntrtscan"}, pattern, folder);
  } catch (...) {
    LogTrap(rc, std::string(kName) + ". ", " ");
    return false;
  }
}

// ---- Gateway update ----------------------------------------------------------------------

namespace {

constexpr uint32_t kTrendSettleMs = 45000;

// The reader the before read settled on (the 64-bit one when the 32-bit one
// found nothing on a 64-bit system). A failed read leaves TrendDefAfter
// empty, never the value of an earlier read.
void ReadTrendAfter(RunContext& rc, bool reader64) {
  rc.TrendDefAfter.clear();
  (void)(reader64 ? GetTMVirusDef64bit(rc, false) : GetTMVirusDef(rc, false));
}

void WriteTrendUpdateRecord(RunContext& rc, const std::string& category, bool updateBranchTaken) {
  (void)WriteRecord(rc, category, rc.TrendDefBefore, "", rc.TrendDefAfter, "", rc.TrendEngineVersion,
                    UpdateStatusDigit(updateBranchTaken));
}

// After an update step (gateway or site): the read after, then the record
// with status "1", or the failure sentence when nothing could be read.
void RecordTrendAfterUpdate(RunContext& rc, bool reader64) {
  ReadTrendAfter(rc, reader64);
  WriteLog(rc, "MSG : Trend After force Update Def Version:" + rc.TrendDefAfter);
  if (rc.TrendDefAfter.empty()) {
    rc.StatusDescription += "Failed to read TrendMicro AV Definition.";
    return;
  }
  WriteTrendUpdateRecord(rc, "TRENDMICRO", true);
}

// Worry-Free is reported as it is, never updated from the gateway.
void ReportWorryFree(RunContext& rc) {
  if (rc.TrendDefBefore.empty()) {
    rc.StatusDescription += "Failed to read WorryFree Definition.";
    return;
  }
  rc.TrendDefAfter = rc.TrendDefBefore;
  // A Worry-Free product whose scan type was not read is still reported, as
  // its details step reports it.
  const std::string& mode = rc.WorryFreeScanType;
  WriteTrendUpdateRecord(rc, mode == "Smart"          ? "WorryFreeSmart"
                             : mode == "Conventional" ? "WorryFreeConventional"
                                                      : "TRENDMICRO",
                         false);
}

// The first steps of both Trend Micro updates: the product's folder, the
// pattern before (by the 64-bit reader when the 32-bit one gave none), and
// Worry-Free, which is reported and never updated. False when the update
// ends there; *reader64 says which reader the reads after must use.
bool ReadTrendBefore(RunContext& rc, bool* reader64) {
  std::string folder = GetPcCillinPath(rc);
  if (folder.empty() && rc.Is64BitOs) folder = GetPcCillinPath64Bit(rc);
  if (folder.empty()) return false;
  rc.TrendInstallPath = WithBackslash(folder);

  rc.ProductFound = true;
  (void)GetTMVirusDef(rc, true);
  *reader64 = rc.TrendDefBefore.empty() && rc.Is64BitOs;
  if (*reader64) (void)GetTMVirusDef64bit(rc, true);
  if (rc.WorryFreeFound) {
    ReportWorryFree(rc);
    return false;
  }
  return true;
}

// Both Trend Micro updates: a pattern not older than the newest one (or no
// newest one at all) is read again and recorded with status "0". True when
// the update ends there.
bool RecordIfNotOlder(RunContext& rc, const std::string& newest, bool reader64) {
  const bool noNewest = LeadingNumberIsZero(newest);
  if (!noNewest && CompareLeadingDecimals(rc.TrendDefBefore, newest) < 0) return false;
  if (noNewest) LogNoNewestVersion(rc, "TrendMicro");
  ReadTrendAfter(rc, reader64);
  if (rc.TrendDefAfter.empty()) {
    rc.StatusDescription += "Failed to read TrendMicro AV Definition.";
    return true;
  }
  if (!noNewest) rc.Outcomes.trendMicro.alreadyUpdated = true;
  WriteTrendUpdateRecord(rc, "TRENDMICRO", false);
  return true;
}

}  // namespace

void TrendMicroCheck_Updation(RunContext& rc) {
  try {
    bool reader64 = false;
    if (!ReadTrendBefore(rc, &reader64)) return;

    const std::string& gateway = rc.GatewayIndex.TrendMicroDefVersion;
    WriteLog(rc, "MSG : TrendMicro Before force Update Def Version:" + rc.TrendDefBefore);
    WriteLog(rc, "MSG : TrendMicro INI Def Version :" + LogExcerpt(gateway));
    // A gateway value with no number in front names no pattern.
    if (RecordIfNotOlder(rc, gateway, reader64)) return;

    // One update step: the live update where the product has one, else the
    // gateway's package.
    if (rc.TrendIS2008Found) {
      WriteLog(rc, "MSG : Executing Live Update for Trendmicro Internet security 2008");
      if (fncTMLiveUpdate(rc)) rc.Outcomes.trendMicro.liveUpdateRan = true;
    } else if (rc.GatewayIndex.TrendMicroDefPath.empty()) {
      // The gateway's folder itself is no package: nothing to fetch.
      WriteLog(rc, "MSG : The gateway index names no TrendMicro package; nothing downloaded from Gateway");
    } else if (DownloadFile(rc, rc.GatewayBaseUrl + rc.GatewayIndex.TrendMicroDefPath, "TrendMicro.zip")) {
      rc.Outcomes.trendMicro.gatewayPackageDownloaded = true;
      (void)fncRunTrendMicroIntelligentUpdate(rc);
    }
    WriteLog(rc, "MSG : Spleeing for 45 Secs");
    os::Sleep(kTrendSettleMs);
    RecordTrendAfterUpdate(rc, reader64);
  } catch (...) {
    LogTrap(rc, "in procedure TrendMicroCheck_Updation. ", ":");
  }
}

// ---- Site ---------------------------------------------------------------------------------

namespace {

constexpr const char* kPatternMarker = "Pattern Version:";
constexpr const char* kWhatsNew = "whatsnew.txt";
constexpr const char* kTrendText = "Trendmicro.txt";
constexpr const char* kTrendPackage = "TrendMicro.zip";
constexpr uint32_t kTrendSiteSettleMs = 20000;
// A pattern number has seven or so digits; a longer run of digits is no version.
constexpr size_t kMaxTrendVersionDigits = 18;
constexpr size_t kMaxPackageNumberDigits = 9;

size_t FindMarker(const std::string& text, size_t from = 0) {
  const std::string upper = ToUpper(text);
  return upper.find(ToUpper(kPatternMarker), from);
}

bool AllDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// The folder of the pattern files on the site, ending in "/"; empty when the
// site is unreachable for this run.
std::string TrendFolderUrl(RunContext& rc) {
  std::string folder = SiteUrl(rc, Site::kTrendMicro);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// One try of the definition: whatsnew.txt through the gateway download.
bool TrendDefinitionTry(RunContext& rc, const std::string& url, std::string* version) {
  constexpr const char* kOperation = "fncTrendMicroWINHTTPDefinition";
  try {
    WriteLog(rc, std::string("MSG : In ") + kOperation + "...");
    if (url.empty()) return false;
    WriteLog(rc, "MSG : Definition URL:- " + UrlForLog(url));
    const std::string path = rc.AppFolder + "\\" + kTrendText;
    if (!DownloadFile(rc, url, kTrendText)) {
      WriteLog(rc, "Text file not downloaded.");
      return false;
    }
    WriteLog(rc, "Text File downloaded in " + path);
    std::string text;
    for (const std::string& line : ReadTextLines(path)) text += line + "\n";
    DeleteWorkingFile(rc, path);
    std::string value;
    if (!TrendDefinitionFromText(text, &value)) {
      WriteLog(rc, "Definition value not found.");
      return false;
    }
    if (!IsTrendSiteVersion(value)) {
      LogRefusedText(rc, kOperation, "the definition value", url, value);
      return false;
    }
    WriteLog(rc, "Definition value : " + value);
    *version = value;
    return true;
  } catch (...) {
    LogTrap(rc, std::string(kOperation) + " ", " ");
    return false;
  }
}

// One try of the download: whatsnew.txt read again for the package number,
// then the package fetched by the same transport family.
bool TrendDownloadTry(RunContext& rc, Transport transport, const std::string& folder) {
  const bool request = transport == Transport::kRequestObject;
  const std::string operation = request ? "fncTrendMicroWINHTTPDownload" : "fncTrendMicroHTTPDownload";
  try {
    if (folder.empty()) return false;
    const std::string pageUrl = folder + kWhatsNew;
    std::string page;
    if (!ReadPageBy(rc, request, operation, pageUrl, &page)) return false;
    std::string number;
    if (!TrendPackageNumberFromText(page, &number)) {
      LogParseFailure(rc, operation, pageUrl);
      return false;
    }
    const std::string name = "lpt" + number + ".zip";
    if (!IsPlainFileName(name)) {
      LogRefusedText(rc, operation, "the package name", pageUrl, name);
      return false;
    }
    const std::string url = folder + name;
    WriteLog(rc, "MSG : Downloading from URL : " + UrlForLog(url));
    const std::string path = rc.AppFolder + "\\" + kTrendPackage;
    return DownloadBy(rc, request, operation, url, path);
  } catch (...) {
    LogTrap(rc, operation + " ", " ");
    return false;
  }
}

}  // namespace

bool TrendDefinitionFromText(const std::string& text, std::string* value) {
  const std::string marker = ToUpper(kPatternMarker);
  for (const std::string& line : SplitLines(text)) {
    if (ToUpper(line).find(marker) == std::string::npos) continue;
    const std::string rest = line.size() > marker.size() ? line.substr(marker.size()) : std::string();
    *value = TrimSpaces(ReplaceAll(rest, ".", ""));
    return true;
  }
  return false;
}

bool TrendPackageNumberFromText(const std::string& text, std::string* number) {
  const size_t marker = FindMarker(text);
  if (marker == std::string::npos) return false;
  const size_t first = text.find('.', marker);
  if (first == std::string::npos) return false;
  const size_t second = text.find('.', first + 1);
  if (second == std::string::npos) return false;
  std::string middle = text.substr(first + 1, second - first - 1);
  if (!AllDigits(middle) || middle.size() > kMaxPackageNumberDigits) return false;
  const size_t nonZero = middle.find_first_not_of('0');
  *number = nonZero == std::string::npos ? "0" : middle.substr(nonZero);
  return true;
}

bool IsTrendSiteVersion(const std::string& value) {
  return AllDigits(value) && value.size() <= kMaxTrendVersionDigits;
}

bool fncTrendMicroDefinition(RunContext& rc, std::string* version) {
  try {
    WriteLog(rc, "MSG : Executing Function fncTrendMicroDefinition ");
    version->clear();
    const std::string folder = TrendFolderUrl(rc);
    const std::string url = folder.empty() ? std::string() : folder + kWhatsNew;
    return RunRetryOrder(Wrapper::kTrendMicroDefinition,
                         [&](Transport) { return TrendDefinitionTry(rc, url, version); });
  } catch (...) {
    LogTrap(rc, "fncTrendMicroDefinition ", " ");
    return false;
  }
}

bool fncTrendMicroDownload(RunContext& rc) {
  try {
    WriteLog(rc, "MSG : Executing Function fncTrendMicroDownload ");
    const std::string folder = TrendFolderUrl(rc);
    return RunRetryOrder(Wrapper::kTrendMicroDownload,
                         [&](Transport transport) { return TrendDownloadTry(rc, transport, folder); });
  } catch (...) {
    LogTrap(rc, "fncTrendMicroDownload ", " ");
    return false;
  }
}

void TrendSite_Updation(RunContext& rc) {
  try {
    bool reader64 = false;
    if (!ReadTrendBefore(rc, &reader64)) return;

    std::string site;
    if (!fncTrendMicroDefinition(rc, &site)) {
      WriteLog(rc, "ERR : Unable to Get latest Trend Micro Definition from the site");
      ReadTrendAfter(rc, reader64);
      if (rc.TrendDefAfter.empty()) {
        rc.StatusDescription += "Failed to read TrendMicro AV Definition.";
        return;
      }
      WriteTrendUpdateRecord(rc, "TRENDMICRO", false);
      return;
    }
    rc.GatewayIndex.TrendMicroDefVersion = site;
    WriteLog(rc, "MSG : Trend Micro Before force Update Def Version:" + rc.TrendDefBefore);
    WriteLog(rc, "MSG : Trend Micro SIte Def Version :" + site);

    // A site value of nothing but zeros names no pattern to compare with.
    if (RecordIfNotOlder(rc, site, reader64)) return;

    if (rc.TrendIS2008Found) {
      if (fncTMLiveUpdate(rc)) rc.Outcomes.trendMicro.liveUpdateRan = true;
    } else if (InternetDownloadPermitted(rc, rc.InternetDownloadDue.trendMicro, "TrendMicro") &&
               fncTrendMicroDownload(rc)) {
      const std::string package = rc.AppFolder + "\\" + kTrendPackage;
      rc.Outcomes.trendMicro.internetPackageDownloaded = true;
      rc.Outcomes.trendMicro.internetPackageSize = fncGetFileSize(rc, package);
      (void)fncRunTrendMicroIntelligentUpdate(rc);
      // The unpacking removes the archive; one it never reached stays for no one.
      DeleteUnrunPackage(rc, package);
      // Recorded once the package has had its turn: a run cut short before
      // then fetches it again instead of waiting a day.
      (void)RecordInternetDownload(rc, "Trendmicro");
    }
    os::Sleep(kTrendSiteSettleMs);
    RecordTrendAfterUpdate(rc, reader64);
  } catch (...) {
    LogTrap(rc, "in TrendSite_Updation. ", "::");
  }
}
