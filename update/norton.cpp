// Norton / Symantec: the LiveUpdate finders and launcher, the definition
// package launcher and the gateway-mode update.
#include "update/launchers.h"

#include <vector>

#include "base/dates.h"
#include "base/error.h"
#include "base/text.h"
#include "base/version.h"
#include "platform/commandline.h"
#include "platform/filewrite.h"
#include "platform/log.h"
#include "platform/osinfo.h"
#include "platform/process.h"
#include "platform/regfiles.h"
#include "platform/trap.h"
#include "platform/webpost.h"
#include "products/norton.h"
#include "products/record.h"
#include "update/gateway_index.h"
#include "update/outcome.h"
#include "update/packages.h"
#include "update/updates.h"

namespace {

// The gateway package is saved, run and deleted under this name.
constexpr const char* kNortonPackageFile = "NortonDefinition.exe";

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
  return RunPackage(rc, "fncRunNortonIntelligentUpdate", kNortonPackageFile, Publisher::kNorton, " /q");
}

namespace {

bool ParseDay(const std::string& text, os::LocalTime* day) {
  os::LocalTime t;
  if (!ParseDateTime(text, &t)) return false;
  *day = DateOnly(t);
  return true;
}

// Reads the after-update dates afresh, so that a failed read never leaves
// the values of an earlier read to be reported as this one's.
bool ReadAfter(RunContext& rc, const std::string& stage) {
  rc.Norton.AfterCurDefs = NortonValues::kZeroDate;
  rc.Norton.AfterLastDefs = NortonValues::kZeroDate;
  return readFileVirusDef(rc, false, stage);
}

void WriteNortonRecord(RunContext& rc, const os::LocalTime& cur, const os::LocalTime& last, const char* status) {
  const NortonValues& n = rc.Norton;
  WriteRecord(rc, "NORTON", FormatRecordDate(n.BeforeCurDefs), FormatRecordDate(n.BeforeLastDefs),
              FormatRecordDate(cur), FormatRecordDate(last), n.ScanEngine, status);
}

// After an update step: the record, or the failure sentence when the last
// read found no date.
void RecordAfter(RunContext& rc, bool updateBranchTaken) {
  if (IsZeroDate(rc.Norton.AfterCurDefs)) {
    rc.StatusDescription += "Failed to read Norton AV Definition.";
    return;
  }
  WriteNortonRecord(rc, rc.Norton.AfterCurDefs, rc.Norton.AfterLastDefs, UpdateStatusDigit(updateBranchTaken));
}

bool NortonPresent(RunContext& rc) {
  if (CheckForSymenticProducts(rc)) return true;
  fncCreateWMIObject(rc, "WIN32_OPERATINGSYSTEM");
  if (rc.Is64BitOs && CheckForSymenticProductsfor64OS(rc)) return true;
  WriteLog(rc, "MSG : No Symentic Product installed.");
  return false;
}

}  // namespace

std::string NortonPackageName(bool is64BitOs, bool v5Package) {
  if (v5Package) return is64BitOs ? "NortonDefinition-v5i64.exe" : "NortonDefinition-v5i32.exe";
  return is64BitOs ? "NortonDefinition-i64.exe" : "NortonDefinition-i32.exe";
}

bool NortonDateFromServerReply(const std::vector<std::string>& fields, os::LocalTime* date) {
  if (!fields.empty() && ParseDay(TrimSpaces(fields[0]), date)) return true;
  return fields.size() > 1 && ParseDay(TrimSpaces(fields[1]), date);
}

void NortonCheck_Updation(RunContext& rc) {
  try {
    NortonValues& n = rc.Norton;
    // 1-2: presence and the before read (the reader logs and reports its failures).
    if (!NortonPresent(rc)) return;
    if (!readFileVirusDef(rc, true, "BeforeLiveUpdate")) return;

    // 3: products whose definitions are managed elsewhere.
    rc.ProductFound = true;
    if (n.SymantecCloudFound || n.NortonBusinessSuiteFound) {
      WriteLog(rc, n.SymantecCloudFound ? "MSG : Defn updation not done as Symantec cloud is installed."
                                        : "MSG : Defn updation not done for Norton Business Suite");
      WriteNortonRecord(rc, n.BeforeCurDefs, n.BeforeLastDefs, UpdateStatusDigit(false));
      return;
    }

    // 4-5: the gateway's date, or the management server's when the index gave none.
    os::LocalTime& gateway = rc.GatewayIndex.NortonDefDate;
    const os::LocalTime agent = DateOnly(n.BeforeCurDefs);
    WriteLog(rc, "MSG : Comparing Gateway Definition :: " + FormatShortDate(gateway) + " with " +
                     " agent Definition :: " + FormatShortDate(agent));
    if (IsZeroDate(gateway)) {
      std::vector<std::string> fields;
      if (FncGetLatestAvVersion(rc, "NORTON", &fields)) {
        if (NortonDateFromServerReply(fields, &gateway)) {
          WriteLog(rc, "MSG : Comparing Webpost Definition :: " + FormatShortDate(gateway) + " with " +
                           " agent Definition ::     " + FormatShortDate(agent));
        } else {
          WriteLog(rc, "MSG : failed to received Webpost return val :: " + LogExcerpt(rc.WebPostReply));
        }
      }
    }

    // 6: nothing newer to fetch.
    if (IsZeroDate(gateway) || CompareDays(agent, gateway) >= 0) {
      const bool nothingToCompare = IsZeroDate(gateway);
      if (nothingToCompare) {
        LogNoNewestVersion(rc, "Norton");
      } else {
        WriteLog(rc, "MSG : Defintion already updated");
      }
      ReadAfter(rc, "");
      if (IsZeroDate(n.AfterCurDefs)) {
        rc.StatusDescription += "Failed to read Norton AV Definition.";
        return;
      }
      if (!nothingToCompare) rc.Outcomes.norton.alreadyUpdated = true;
      WriteNortonRecord(rc, n.AfterCurDefs, n.AfterLastDefs, UpdateStatusDigit(false));
      return;
    }

    // 7: the live update, then the gateway's package while still older.
    WriteLog(rc, "MSG : Calling Norton LiveUpdate");
    if (fncNortonLiveUpdate(rc)) rc.Outcomes.norton.liveUpdateRan = true;
    if (ReadAfter(rc, "AfterLiveUpdate")) {
      WriteLog(rc, "MSG : Norton Definition After Live Update :: " + FormatShortDate(n.AfterCurDefs));
      const os::LocalTime after = DateOnly(n.AfterCurDefs);
      WriteLog(rc, "MSG : Comparing Gateway Definition :: " + FormatRecordDate(gateway) + " with " +
                       " Agent Definition :: " + FormatShortDate(after));
      if (CompareDays(after, gateway) < 0) {
        WriteLog(rc, "MSG : Calling Norton Intelligent Update. Downloading Norton Exe from gateway");
        rc.GatewayIndex.NortonDefPath = NortonPackageName(rc.Is64BitOs, n.NortonV5Package);
        if (DownloadFile(rc, rc.GatewayBaseUrl + rc.GatewayIndex.NortonDefPath, kNortonPackageFile)) {
          rc.Outcomes.norton.gatewayPackageDownloaded = true;
          WriteLog(rc, "MSG : Executing Norton Exe downloaded from gateway");
          fncRunNortonIntelligentUpdate(rc);
        }
        ReadAfter(rc, "AfterIntelligentUpdate");
        WriteLog(rc, "MSG : Norton Definition After Intelligent Update :: " + FormatShortDate(n.AfterCurDefs));
      }
    }

    // 8
    RecordAfter(rc, true);
  } catch (...) {
    LogTrap(rc, "in sub NortonCheck_Updation. ", ":");
  }
}
