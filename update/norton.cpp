// Norton / Symantec: the LiveUpdate finders and launcher, the definition
// package launcher and the gateway-mode update.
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
#include "update/updates.h"

namespace {

// Runs one Norton tool as the steps of fncNortonLiveUpdate do.
bool RunNortonTool(RunContext& rc, const std::string& tool, const std::string& arguments, bool uistub) {
  constexpr const char* kName = "fncNortonLiveUpdate";
  const std::string toolCommand = ToolCommand(rc, kName, tool);
  if (toolCommand.empty()) return false;
  const std::string command = toolCommand + arguments;
  WriteLog(rc, (uistub ? "MSG: Executing " : "MSG : Executing ") + command);
  const bool ok = fncExecuteShell(rc, command, 0);
  LogOutcome(rc, kName, command, ok, uistub ? "MSG: Successfully executed " : "MSG : Successfully executed ");
  WriteLog(rc, "MSG : Execution Completed ");
  return ok;
}

}  // namespace

bool fncGetNortonLiveUpdateDir(RunContext& rc, std::string* folder) {
  constexpr const char* kName = "fncGetNortonLiveUpdateDir";
  try {
    WriteLog(rc, "MSG : Executing Function fncGetLiveUpdateDir ");
    std::string key = "SOFTWARE\\Microsoft\\windows\\CurrentVersion\\Uninstall\\LiveUpdate";
    WriteLog(rc, "MSG : Reading Registry Key " + key);
    std::string value;
    long err = ReadValue(key, os::kKeyRead, "InstallLocation", &value);
    if (err == os::kErrorFileNotFound) {
      key = "SOFTWARE\\Microsoft\\windows\\CurrentVersion\\Uninstall\\LiveUpdate1.7";
      err = ReadValue(key, os::kKeyRead, "InstallLocation", &value);
    }
    if (err != 0) {
      WriteLog(rc, std::string("ERR : ") + kName + " - Could not open registry key " + key + ". " +
                       fncFormatMessage(rc, static_cast<uint32_t>(err)));
      return false;
    }
    value = CleanFolder(value);
    if (value.empty()) {
      WriteLog(rc, std::string("ERR : ") + kName + " - Live Update Dir Path Not Found ");
      return false;
    }
    *folder = value;
    return true;
  } catch (...) {
    LogTrap(rc, std::string(kName) + ". ", " ");
    return false;
  }
}

bool fncGetProgramFilesDir(RunContext& rc, std::string* folder) {
  constexpr const char* kName = "fncGetProgramFilesDir";
  try {
    const std::string key = "SOFTWARE\\Microsoft\\windows\\CurrentVersion";
    WriteLog(rc, "MSG : Reading Registry Key " + key);
    std::string value;
    if (long err = ReadValue(key, os::kKeyRead, "ProgramFilesDir", &value); err != 0) {
      WriteLog(rc, std::string("ERR : ") + kName + " - Could not open registry key " + key + ". " +
                       fncFormatMessage(rc, static_cast<uint32_t>(err)));
      return false;
    }
    value = CleanFolder(value);
    if (value.empty()) {
      WriteLog(rc, std::string("ERR : ") + kName + " - Program Files Dir Path Not Found ");
      return false;
    }
    *folder = value;
    return true;
  } catch (...) {
    LogTrap(rc, std::string(kName) + ". ", " ");
    return false;
  }
}

bool fncNortonLiveUpdate(RunContext& rc) {
  constexpr const char* kName = "fncNortonLiveUpdate";
  try {
    WriteLog(rc, std::string("MSG : Executing Function ") + kName);
    if (rc.Norton.NortonPathSearchUsed) {
      std::string basePath;
      ReadValue("SOFTWARE\\Symantec\\Symantec Endpoint Protection\\InstalledApps", os::kKeyRead, "BasePath",
                &basePath);
      if (!basePath.empty() && os::FileExists(basePath + "SepLiveUpdate.exe"))
        return RunNortonTool(rc, basePath + "SepLiveUpdate.exe", " -S", false);

      // Without an install folder the path would start at the root of the
      // current drive, where any user may put a uistub.exe.
      const std::string& location = rc.Norton.StrNortonInstallLocation;
      if (!TrimSpaces(location).empty()) {
        WriteLog(rc, "MSG: Reading uistub.exe location from " + location + "Engine64\\22.8.0.50\\");
        const std::string uistubFolder = location + "\\Engine64\\22.8.0.50\\";
        WriteLog(rc, "MSG: uistub.exe location " + uistubFolder);
        if (os::FileExists(uistubFolder + "uistub.exe"))
          return RunNortonTool(rc, uistubFolder + "uistub.exe", " /lu", true);
      }
    }
    std::string folder;
    if (fncGetNortonLiveUpdateDir(rc, &folder)) {
      const std::string tool = folder + "\\LUALL.exe";
      if (os::FileExists(tool)) return RunNortonTool(rc, tool, " -S", false);
      LogFileNotFound(rc, kName, tool);
    }
    if (!fncGetProgramFilesDir(rc, &folder)) return false;
    const std::string tool = folder + "\\Symantec\\LiveUpdate\\LUALL.exe";
    if (os::FileExists(tool)) return RunNortonTool(rc, tool, " -S", false);
    LogFileNotFound(rc, kName, tool);
    return false;
  } catch (...) {
    LogTrap(rc, std::string(kName) + ". ", " ");
    return false;
  }
}

bool fncRunNortonIntelligentUpdate(RunContext& rc) {
  return RunPackage(rc, "fncRunNortonIntelligentUpdate", "NortonDefinition.exe", " /q");
}

void NortonCheck_Updation(RunContext&) {}
