// CA eTrust: the Vet engine's definition, from SigCheck.exe in CA's
// ScanEngine folder (run through cmd.exe into DefVer.txt), or from the file
// version of iv_nt86.exe in its Incoming folder.
#include "base/error.h"
#include "base/text.h"
#include "platform/commandline.h"
#include "platform/log.h"
#include "platform/process.h"
#include "platform/regfiles.h"
#include "products/file_text.h"
#include "products/products.h"
#include "products/record.h"
#include "products/tool_readers.h"

namespace {

// The product key is only opened to confirm installation; kItmKey is tried when this one fails.
// Version values come from kScanEngineKey.
constexpr const char* kAntivirusKey = "SOFTWARE\\ComputerAssociates\\eTrustAntivirus\\CurrentVersion";
constexpr const char* kItmKey = "SOFTWARE\\ComputerAssociates\\eTrustITM\\CurrentVersion";
// Holds the Engine and Incoming folder values read below.
constexpr const char* kScanEngineKey = "SOFTWARE\\ComputerAssociates\\ScanEngine\\Path";

std::string Num(long n) { return std::to_string(n); }

// Turns a registry error code into its system message text.
std::string ErrText(RunContext& rc, long err) { return fncFormatMessage(rc, static_cast<uint32_t>(err)); }

// An empty string is not digits, so blank tool output counts as non-numeric in CANeedsFileVersion.
bool IsDigits(const std::string& s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Also true for an empty string, but it is only reached after IsDigits has accepted a non-empty
// one.
bool AllZero(const std::string& s) { return s.find_first_not_of('0') == std::string::npos; }

// Confirms the product key, reads the scan engine folders, and then takes the definition either
// from SigCheck's output or from the file version of iv_nt86.exe. The result goes to CADefBefore
// or CADefAfter, depending on beforeUpdate. It returns false only when a registry key fails to
// open.
bool ReadCA(RunContext& rc, bool beforeUpdate, bool view64) {
  const uint32_t access = view64 ? os::kKeyRead | os::kKeyWow64_64Key : os::kKeyRead;
  // Cleared first so that values from an earlier call do not survive a failed open.
  rc.ScanEngineVersion.clear();
  rc.CAScanEnginePath.clear();
  if (view64) WriteLog(rc, "In Function GetCAeTrustDefFor64OS");
  os::RegKey product;
  std::string key = kAntivirusKey;
  long err = os::RegOpenKeyEx(key, access, &product);
  if (err == 0) {
    WriteLog(rc, "MSG : Successfully Read Registry " + key);
  } else {
    WriteLog(rc, "ERR : Failed to read registry " + key);
    key = kItmKey;
    err = os::RegOpenKeyEx(key, access, &product);
    WriteLog(rc, (err == 0 ? "MSG : Successfully Read Registry " : "ERR : Failed to read registry ") + key);
  }
  // When the first key failed, err belongs to the ITM key: not-found means the product is absent,
  // and any other error is appended to StatusDescription.
  if (err != 0) {
    if (err == os::kErrorFileNotFound) {
      WriteLog(rc, "ERR : Reading Registry " + key + ". ErrDesc: " + ErrText(rc, err));
      WriteLog(rc, "MSG : CAeTrust Not installed.");
    } else {
      WriteLog(rc, "ERR : Function GetCAeTrustDef. Could not open Registry Key " + key + ". ErrDesc: " + ErrText(rc, err));
      rc.StatusDescription += "Failed for CA " + ErrText(rc, err) + ".";
    }
    return false;
  }
  if (!view64) WriteLog(rc, std::string("MSG : opening ") + kScanEngineKey);
  os::RegKey paths;
  err = os::RegOpenKeyEx(kScanEngineKey, access, &paths);
  if (err != 0) {
    WriteLog(rc, std::string("ERR : Function GetCAeTrustDef. ") + kScanEngineKey + ". ErrDesc: " + ErrText(rc, err));
    rc.StatusDescription += "Failed for CA " + ErrText(rc, err) + ".";
    return false;
  }
  rc.CAScanEnginePath = CheckedPath(TrimSpaces(GetRegValue(rc, paths, "Engine", os::kRegSz)));
  rc.CAIncomingPath = CheckedPath(TrimSpaces(GetRegValue(rc, paths, "Incoming", os::kRegSz)));
  // If the registry's Engine folder is missing, both paths fall back to CA's shared ScanEngine
  // folder, and the Incoming value read above is discarded as well.
  if (!os::FolderExists(rc.CAScanEnginePath)) {
    WriteLog(rc, "ERR : Folder Does Not exists " + LogExcerpt(rc.CAScanEnginePath));
    rc.CAScanEnginePath = fncPrgFileDirforCA(rc) + "CA\\SharedComponents\\ScanEngine";
    rc.CAIncomingPath = fncPrgFileDirforCA(rc) + "CA\\SharedComponents\\ScanEngine\\Incoming";
  }
  // CAReadCount lives in rc, so the paths are logged only on the first pass that gets this far,
  // across all calls.
  if (++rc.CAReadCount == 1) {
    WriteLog(rc, "MSG : ScanEngine Path " + LogExcerpt(rc.CAScanEnginePath));
    WriteLog(rc, "MSG : SacnEngine Incoming path " + LogExcerpt(rc.CAIncomingPath));
  }
  std::string definition = GetDefination(rc, "Vet");
  if (CANeedsFileVersion(definition, !rc.CAIncomingPath.empty(), beforeUpdate)) {
    definition = os::GetFileVersion(rc.CAIncomingPath + "\\iv_nt86.exe");
    WriteLog(rc, "MSG : Definition Version in iv_nt86.exe: " + LogExcerpt(definition));
    // Example: file version "12.5.2222.0" becomes "12.5.2222"; a version with fewer than four
    // parts becomes empty.
    definition = fncformatCADef(rc, definition);
    if (!beforeUpdate) WriteLog(rc, "MSG : Definition Version after replacing '.0' from fileversion of vet " + definition);
  } else {
    // The tool's whole text is the definition; a line break or stray bytes
    // around it are not part of it.
    definition = CheckedDefinition(TrimBlanks(definition));
  }
  (beforeUpdate ? rc.CADefBefore : rc.CADefAfter) = definition;
  return true;
}

}  // namespace

// Keeps the first three dot-separated parts of a version with at least four. Empty parts count, so
// "1..2.3" yields "1..2" and "12.5" yields "".
std::string FormatCADef(const std::string& version) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t dot = version.find('.', start);
    parts.push_back(version.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (parts.size() < 4) return {};
  return parts[0] + "." + parts[1] + "." + parts[2];
}

std::string fncformatCADef(RunContext& rc, const std::string& version) {
  const std::string result = FormatCADef(version);
  WriteLog(rc, "MSG : Definition Version after replacing '.0' from fileversion : " + result);
  return result;
}

// Dots are removed before the digit test, so "37.0.5988" counts as numeric. Before an update, any
// non-numeric text falls back to the file version even without an Incoming path. After an update,
// the fallback needs a known Incoming path: "ERROR" gives true before the update but false after
// it when the path is empty.
bool CANeedsFileVersion(const std::string& toolText, bool incomingKnown, bool beforeUpdate) {
  // A number on one line, however it ends; anything else is not numeric.
  const std::string n = ReplaceAll(TrimBlanks(toolText), ".", "");
  const bool numeric = IsDigits(n);
  const bool zero = numeric && AllZero(n);
  if (beforeUpdate) return !numeric || (incomingKnown && zero);
  return incomingKnown && (!numeric || zero);
}

// Runs "SigCheck.exe <engine>" through cmd.exe, using short paths, and appends its output to
// DefVer.txt in the app folder. It then waits, reads the file and deletes it. Every failure
// returns an empty string.
std::string GetDefination(RunContext& rc, const std::string& engineName) {
  const std::string shortEngine = GetShortpath(rc, rc.CAScanEnginePath);
  const std::string shortApp = GetShortpath(rc, rc.AppFolder);
  const std::string output = shortApp + "\\DefVer.txt";
  try {
    WriteLog(rc, "MSG: Getting Definition for : " + engineName);
    const std::string tool = shortEngine + "\\SigCheck.exe";
    WriteLog(rc, "MSG : Executing " + tool);
    if (!os::FileExists(tool)) {
      WriteLog(rc, "ERR : File not Found " + shortEngine + "\\SigCheck.exe ");
      return {};
    }
    // A file left by an earlier run must not be read as this run's answer.
    if (os::DeleteFile(output) != 0 && os::FileExists(output)) {
      WriteLog(rc, "ERR : Could not delete " + output + ": SigCheck not run");
      return {};
    }
    std::string quotedTool;
    // Both the tool path and the output path must be quotable for a cmd.exe line, or the tool is
    // not run.
    if (!QuoteArgument(rc, tool, QuoteFor::kCmdLine, "SigCheck", &quotedTool)) return {};
    if (const std::string reason = UnquotableReason(output, QuoteFor::kCmdLine); !reason.empty()) {
      WriteLog(rc, "ERR : Refused to run SigCheck: " + output + " " + reason);
      return {};
    }
    // ">>" appends, which is why a stale DefVer.txt must be gone before this runs.
    const std::string command = quotedTool + " " + engineName + " >> \"" + output + "\"";
    const std::string full = CmdCommandLine(command);
    const std::string system = os::GetSystemDirectory();
    WriteLog(rc, "MSG : System Directory is " + system);
    WriteLog(rc, "Executing " + full);
    ToolProcess tool_;
    const long err = StartTool(full, &tool_);
    // The 20-second wait happens whether or not the start succeeded; with output present a further
    // 5 seconds follow, so one call can take about 25 seconds.
    os::Sleep(20000);
    if (err == 0) {
      WriteLog(rc, "MSG : Successfully executed " + full);
    } else {
      // The failure is logged with a file-not-found error rather than with err.
      const RtError e = RtError::FileNotFound();
      WriteLog(rc, "ERR : Failed to execute " + full + " Error info:" + Num(e.number) + " " + e.description);
    }
    std::string result;
    if (os::FileExists(output)) {
      WriteLog(rc, "MSG : Definition Version file " + output + " created successfully");
      os::Sleep(5000);
      // The tool's process tree is ended on both branches before the method returns.
      EndToolTree(rc, tool_);
      result = ReadDefinitionFile(output);
      WriteLog(rc, "MSG : Definition Version in Sigcheck.exe for " + engineName + " :: " + LogExcerpt(TrimBlanks(result)));
      DeleteWorkingFile(rc, output);
    } else {
      EndToolTree(rc, tool_);
      WriteLog(rc, "ERR : Definition Version file not found. " + output);
    }
    return result;
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : in Function GetDefination For " + engineName + " " + Num(e.number) + "\t" + e.description);
    return {};
  }
}

// Reads through the default registry view; any exception becomes false.
bool GetCAeTrustDef(RunContext& rc, bool beforeUpdate) {
  try {
    return ReadCA(rc, beforeUpdate, false);
  } catch (...) {
    (void)CurrentError();
    return false;
  }
}

// Same read in the 64-bit view.
bool GetCAeTrustDefFor64OS(RunContext& rc, bool beforeUpdate) {
  try {
    return ReadCA(rc, beforeUpdate, true);
  } catch (...) {
    (void)CurrentError();
    return false;
  }
}

// Tries the default view first and the 64-bit view only on a 64-bit OS, then writes the record
// with CADefBefore as both the before and the after value.
void CAServer_Details(RunContext& rc) {
  try {
    rc.CADefBefore.clear();
    bool read = GetCAeTrustDef(rc, true);
    if (!read && rc.Is64BitOs) {
      WriteLog(rc, "MSG : Verifying 64 bit OS");
      read = GetCAeTrustDefFor64OS(rc, true);
    }
    if (!read) return;
    rc.ProductFound = true;
    WriteCALog(rc, "CAVETS", rc.CADefBefore, rc.CADefBefore);
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : in sub CAServer_Details. " + Num(e.number) + " " + e.description);
  }
}
