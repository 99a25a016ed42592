// Microsoft Security Essentials: the live update and the definition package,
// both run through a batch file; the gateway update step and its version
// comparison.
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
#include "products/record.h"
#include "products/registry_readers.h"
#include "update/gateway_index.h"
#include "update/outcome.h"
#include "update/packages.h"
#include "update/updates.h"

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
    if (!VerifyPackageSignature(rc, kName, package, Publisher::kMse, DeleteForm::kA)) return false;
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

// ---- Gateway update ----------------------------------------------------------------------

namespace {

constexpr uint32_t kMESSettleMs = 30000;

// A failed read leaves DefVersionAfter empty, never the value of an earlier
// read (the reader keeps its slot when the key does not open).
bool ReadMESAfter(RunContext& rc) {
  rc.DefVersionAfter.clear();
  return GetMESVirusDef(rc, false);
}

void WriteMESRecord(RunContext& rc, bool updateBranchTaken) {
  if (rc.DefVersionAfter.empty()) {
    rc.StatusDescription += "Failed to read Microsoft Security essential AV Definition.";
    return;
  }
  (void)WriteRecord(rc, "Microsoft Security Essentials", rc.DefVersionBefore, "", rc.DefVersionAfter, "",
                    rc.ScanEngineVersion, UpdateStatusDigit(updateBranchTaken));
}

void LogAfterUpdate(RunContext& rc, const char* step) {
  WriteLogTwoLines(rc, "[MES Antivirus Update]",
                   std::string("MSG : Microsoft Security essential Definition After ") + step + " :" +
                       rc.DefVersionAfter);
}

}  // namespace

bool FN_CompareDefn(RunContext& rc, const std::string& gateway, const std::string& agent) {
  std::string offending;
  const VersionOrder order = CompareDottedVersions(agent, gateway, &offending);
  if (order == VersionOrder::kUnknown) {
    // Not a version: said so, and nothing is updated on it.
    WriteLog(rc, "Err: Error in FN_CompareDefn : 13 Type mismatch: " + LogExcerpt(offending));
    return false;
  }
  return order == VersionOrder::kOlder;
}

void MESCheck_Updation(RunContext& rc) {
  try {
    if (!FN_MES_product(rc)) {
      WriteLog(rc, "Err: Microsoft Security essential product not installed.");
      return;
    }
    if (!GetMESVirusDef(rc, true)) return;
    rc.ProductFound = true;
    const std::string& gateway = rc.GatewayIndex.MSEDefVersion;
    WriteLog(rc, "MSG : Microsoft Security essential INI File Def Version:" + LogExcerpt(gateway));
    WriteLog(rc, "MSG : Microsoft Security essential Before Live Update Def Version:" + rc.DefVersionBefore);
    if (gateway.empty()) LogNoNewestVersion(rc, "Microsoft Security essential");
    if (gateway.empty() || !FN_CompareDefn(rc, gateway, rc.DefVersionBefore)) {
      (void)ReadMESAfter(rc);
      WriteMESRecord(rc, false);
      return;
    }

    WriteLog(rc, "MSG : Calling Microsoft Security essential LiveUpdate");
    (void)fncMESLiveUpdate(rc);
    os::Sleep(kMESSettleMs);
    if (ReadMESAfter(rc)) {
      LogAfterUpdate(rc, "Live Update");
      if (FN_CompareDefn(rc, gateway, rc.DefVersionAfter)) {
        const char* package = rc.Is64BitOs ? "MSEDefinition64.exe" : "MSEDefinition32.exe";
        if (DownloadFile(rc, rc.GatewayBaseUrl + package, "MSEDefinition.exe")) (void)fncRunMESIntelligentUpdate(rc);
        os::Sleep(kMESSettleMs);
        (void)ReadMESAfter(rc);
        LogAfterUpdate(rc, "Intelligent Update");
      }
    }
    WriteMESRecord(rc, true);
  } catch (...) {
    LogTrap(rc, "in MESCheck_Updation. ", ":");
  }
}
