// Trend Micro: the folder finder, the live update of Internet Security 2008
// and the pattern package, copied in while the product's services are stopped.
#include "update/launchers.h"

#include "base/error.h"
#include "base/text.h"
#include "platform/commandline.h"
#include "platform/filewrite.h"
#include "platform/log.h"
#include "platform/process.h"
#include "platform/regfiles.h"
#include "platform/trap.h"
#include "update/packages.h"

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
