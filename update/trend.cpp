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
#include "update/updates.h"

#include <vector>

namespace {

constexpr uint32_t kPcCtlComSettleMs = 90000;

constexpr const char* kPcCillinKey = "SOFTWARE\\TrendMicro\\PC-cillin";
constexpr const char* kPcCillinCorpKey = "SOFTWARE\\TrendMicro\\PC-cillinNTCorp\\CurrentVersion";

// Stops the services, copies the pattern file into the product's folder while
// they are stopped, and starts again every service it stopped, whatever
// happened in between. True only when all of that worked.
bool CopyPatternWithServicesStopped(RunContext& rc, const std::vector<std::string>& services,
                                    const std::string& pattern, const std::string& folder) {
  std::vector<bool> stopSent;
  for (const std::string& name : services) {
    WriteLog(rc, "MSG : Stopping Service " + name);
    stopSent.push_back(SetServiceStopped(rc, name));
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
  for (size_t i = 0; i < services.size(); ++i) {
    // A service whose stop was refused is still running.
    if (!stopSent[i]) continue;
    allRunning = StartAndWait(rc, services[i]) && allRunning;
  }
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

}  // namespace

void TrendMicroCheck_Updation(RunContext& rc) {
  try {
    std::string folder = GetPcCillinPath(rc);
    if (folder.empty() && rc.Is64BitOs) folder = GetPcCillinPath64Bit(rc);
    if (folder.empty()) return;
    rc.TrendInstallPath = WithBackslash(folder);

    rc.ProductFound = true;
    (void)GetTMVirusDef(rc, true);
    const bool reader64 = rc.TrendDefBefore.empty() && rc.Is64BitOs;
    if (reader64) (void)GetTMVirusDef64bit(rc, true);
    if (rc.WorryFreeFound) {
      ReportWorryFree(rc);
      return;
    }

    const std::string& gateway = rc.GatewayIndex.TrendMicroDefVersion;
    WriteLog(rc, "MSG : TrendMicro Before force Update Def Version:" + rc.TrendDefBefore);
    WriteLog(rc, "MSG : TrendMicro INI Def Version :" + LogExcerpt(gateway));
    // A gateway value with no number in front names no pattern.
    const bool noNewest = LeadingNumberIsZero(gateway);
    if (noNewest || CompareLeadingDecimals(rc.TrendDefBefore, gateway) >= 0) {
      if (noNewest) LogNoNewestVersion(rc, "TrendMicro");
      ReadTrendAfter(rc, reader64);
      if (rc.TrendDefAfter.empty()) {
        rc.StatusDescription += "Failed to read TrendMicro AV Definition.";
        return;
      }
      if (!noNewest) rc.Outcomes.trendMicro.alreadyUpdated = true;
      WriteTrendUpdateRecord(rc, "TRENDMICRO", false);
      return;
    }

    // One update step: the live update where the product has one, else the
    // gateway's package.
    if (rc.TrendIS2008Found) {
      WriteLog(rc, "MSG : Executing Live Update for Trendmicro Internet security 2008");
      if (fncTMLiveUpdate(rc)) rc.Outcomes.trendMicro.liveUpdateRan = true;
    } else if (DownloadFile(rc, rc.GatewayBaseUrl + rc.GatewayIndex.TrendMicroDefPath, "TrendMicro.zip")) {
      rc.Outcomes.trendMicro.gatewayPackageDownloaded = true;
      (void)fncRunTrendMicroIntelligentUpdate(rc);
    }
    WriteLog(rc, "MSG : Spleeing for 45 Secs");
    os::Sleep(kTrendSettleMs);
    ReadTrendAfter(rc, reader64);
    WriteLog(rc, "MSG : Trend After force Update Def Version:" + rc.TrendDefAfter);
    if (rc.TrendDefAfter.empty()) {
      rc.StatusDescription += "Failed to read TrendMicro AV Definition.";
      return;
    }
    WriteTrendUpdateRecord(rc, "TRENDMICRO", true);
  } catch (...) {
    LogTrap(rc, "in procedure TrendMicroCheck_Updation. ", ":");
  }
}
