// Microsoft Security Essentials: the live update and the definition package,
// both run through a batch file.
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

namespace {

constexpr const char* kAntimalwareKey = "SOFTWARE\\Microsoft\\Microsoft Antimalware";

}  // namespace

bool fncMESLiveUpdate(RunContext& rc) {
  constexpr const char* kName = "fncMESLiveUpdate";
  try {
    WriteLog(rc, std::string("MSG : Executing Function ") + kName);
    std::string location;
    ReadValue(kAntimalwareKey, os::kKeyRead | os::kKeyWow64_64Key, "InstallLocation", &location);
    location = CleanFolder(location);
    const std::string tool = location.empty() ? std::string("MpCmdRun.exe") : location + "\\MpCmdRun.exe";
    if (location.empty() || !os::FileExists(tool)) {
      LogFileNotFound(rc, kName, tool);
      return false;
    }
    std::string quoted;
    if (!QuoteArgument(rc, GetShortpath(rc, tool), QuoteFor::kBatchLine, kName, &quoted)) return false;
    return RunThroughBatch(rc, kName, "LiveUpdate.bat", quoted + " /signatureupdate");
  } catch (...) {
    LogTrap(rc, std::string(kName) + ". ", " ");
    return false;
  }
}

bool fncRunMESIntelligentUpdate(RunContext& rc) {
  constexpr const char* kName = "fncRunMESIntelligentUpdate";
  try {
    WriteLog(rc, std::string("MSG : Executing Function ") + kName);
    const std::string package = rc.AppFolder + "\\MSEDefinition.exe";
    if (!os::FileExists(package)) {
      LogFileNotFound(rc, kName, package);
      return false;
    }
    if (!VerifyPackageSignature(rc, kName, package, DeleteForm::kA)) return false;
    bool ok = false;
    std::string quoted;
    if (QuoteArgument(rc, package, QuoteFor::kBatchLine, kName, &quoted))
      ok = RunThroughBatch(rc, kName, "IntelligentUpdate.bat", quoted + " -q");
    DeletePackage(rc, package, DeleteForm::kA);
    return ok;
  } catch (...) {
    LogTrap(rc, std::string(kName) + ". ", " ");
    return false;
  }
}
