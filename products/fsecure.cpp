// F-Secure: found by its own keys or the uninstall list; the definition comes
// from POLUTIL.exe (one policy value, through a batch file) or, failing that,
// from aquarius-update.ini.
#include "base/error.h"
#include "base/text.h"
#include "platform/commandline.h"
#include "platform/log.h"
#include "platform/process.h"
#include "platform/regfiles.h"
#include "products/detection.h"
#include "products/file_text.h"
#include "products/products.h"
#include "products/record.h"
#include "products/tool_readers.h"

namespace {

constexpr const char* kGuiKey = "SOFTWARE\\Data Fellows\\F-Secure\\F-Secure GUI\\PUB";
constexpr const char* kFsavcsinKey = "SOFTWARE\\Data Fellows\\F-Secure\\FSAVCSIN";
constexpr const char* kEntryKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\F-Secure Anti-Virus";
// This fixed path is the second INI fallback. It is set only when a server uninstall entry matched
// on a 64-bit OS.
constexpr const char* kAquarius64 =
    "C:\\Program Files (x86)\\F-Secure\\Anti-Virus\\aquarius\\aquarius-update.ini";
// It is appended to FSecureFolder, which always ends in a backslash.
constexpr const char* kAquariusRelative = "Anti-Virus\\aquarius\\aquarius-update.ini";

std::string Num(long n) { return std::to_string(n); }

// An unopened key gives an empty string rather than an error; a value that was read is trimmed.
std::string ValueOf(const std::string& keyPath, const std::string& name, uint32_t access = os::kKeyRead) {
  os::RegKey key;
  if (os::RegOpenKeyEx(keyPath, access, &key) != 0) return {};
  return TrimSpaces(ReadRegString(key, name));
}

// The F-Secure base folder of an installation folder: cut just after
// "F-Secure" and one more character.
std::string BaseFolderOf(const std::string& folder) {
  // For "C:\Program Files\F-Secure\Anti-Virus" the match is at 17, and cutting at 26 keeps
  // "C:\Program Files\F-Secure\". Without a match, the whole folder is kept.
  const size_t at = ToUpper(folder).find("F-SECURE");
  if (at == std::string::npos) return WithBackslash(folder);
  return WithBackslash(folder.substr(0, at + 9));
}

std::string ShortFolder(RunContext& rc, const std::string& folder) {
  // A backslash is added before and after the short-path conversion, so the result ends in one
  // whether or not GetShortpath keeps it.
  return WithBackslash(GetShortpath(rc, WithBackslash(folder)));
}

bool fnCheckForCBeyond(RunContext& rc) {
  try {
    // Only the GUI product name "Cbeyond Secure Desktop", in any case, selects this path. A
    // missing key reads as empty and gives false.
    if (!EqualsNoCase(ValueOf(kGuiKey, "ProductName"), "Cbeyond Secure Desktop")) return false;
    rc.FSecureCategory = "Cbeyond";
    rc.PolUtilFolder = WithBackslash(CheckedPath(ValueOf(kFsavcsinKey, "InstallationDirectory")));
    // Its INI fallback uses the base folder of that installation.
    rc.FSecureFolder = BaseFolderOf(rc.PolUtilFolder);
    return true;
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : fnCheckForCBeyond " + Num(e.number) + " " + e.description);
    return false;
  }
}

// The two server products: folders from the entry's DisplayIcon.
bool FromServerEntry(RunContext& rc, bool emailCheck) {
  const std::string name = ValueOf(kEntryKey, "DisplayName");
  // Both server checks read the same uninstall entry. The e-mail check runs first and needs the
  // exact name, while this one accepts any name starting with "F-SECURE".
  const bool match = emailCheck
                         ? EqualsNoCase(name, "F-Secure E-mail and Server Security - Virus and spyware protection")
                         : StartsWithNoCase(name, "F-SECURE");
  if (!match) return false;
  const std::string icon = CheckedPath(ValueOf(kEntryKey, "DisplayIcon"));
  rc.FSecureCategory = "F-Secure";
  // Fixed counts of trailing characters are cut from the DisplayIcon path: 41 for the F-Secure
  // folder and 34 for the POLUTIL folder. A 60-character icon path keeps its first 19 and first 26
  // characters, and a path no longer than the cut gives an empty string.
  rc.FSecureFolder = ShortFolder(rc, icon.size() > 41 ? icon.substr(0, icon.size() - 41) : std::string());
  rc.PolUtilFolder = ShortFolder(rc, icon.size() > 34 ? icon.substr(0, icon.size() - 34) : std::string());
  WriteLog(rc, (emailCheck ? "MSG : F-Secure installation Drive " : "MSG : F-Secure installation Drive is ") +
                   rc.FSecureFolder);
  WriteLog(rc, "MSG : Path of PolUtil File for F-Secure is " + LogExcerpt(rc.PolUtilFolder));
  // On a 32-bit OS AquariusIniPath stays cleared, so only the FSecureFolder INI is tried.
  if (rc.Is64BitOs) rc.AquariusIniPath = kAquarius64;
  return true;
}

bool FnCheckForSvrEmailSecurity(RunContext& rc) {
  // The wrapper turns an exception into false with its own log prefix, so FN_FSecure_product goes
  // on to the next check.
  try {
    return FromServerEntry(rc, true);
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : fnCheckForSvrEmailSecurity " + Num(e.number) + " " + e.description);
    return false;
  }
}

bool FnCheckForAvWinSvr(RunContext& rc) {
  try {
    return FromServerEntry(rc, false);
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : FnCheckForAvWinSvr " + Num(e.number) + " " + e.description);
    return false;
  }
}

bool FN_FSecure_product(RunContext& rc) {
  try {
    // All four fields are cleared first so that values from an earlier call cannot leak into this
    // detection; each check below fills them only on a match.
    rc.PolUtilFolder.clear();
    rc.FSecureFolder.clear();
    rc.FSecureCategory.clear();
    rc.AquariusIniPath.clear();
    // The order is Cbeyond, then the e-mail server, then any server entry. The first check
    // returning true ends detection with its folders.
    if (fnCheckForCBeyond(rc) || FnCheckForSvrEmailSecurity(rc) || FnCheckForAvWinSvr(rc)) return true;
    bool found = false;
    // This walk uses the 32-bit view of the uninstall list.
    const long err = WalkSubkeys(
        kUninstallKey, os::kKeyRead | os::kKeyWow64_32Key,
        [&](const os::RegKey& subkey, const std::string&, const std::string&, const os::RegKey&) {
          const std::string name = TrimSpaces(ReadRegString(subkey, "DisplayName"));
          if (!ContainsNoCase(name, "F-Secure")) return true;
          // The folder comes from the FSAVCSIN key, not from the matched entry, so every F-Secure
          // entry sees the same folder.
          const std::string folder = CheckedPath(ValueOf(kFsavcsinKey, "InstallationDirectory"));
          const std::string shortFolder = folder.empty() ? std::string() : GetShortpath(rc, folder);
          // An empty short path, or one of three characters or fewer such as "C:\", is logged as
          // not properly installed. The callback then returns true without setting found.
          if (shortFolder.size() <= 3) {
            WriteLog(rc, "MSG : " + name + " Not Properly Installed..");
            return true;
          }
          rc.PolUtilFolder = WithBackslash(shortFolder);
          rc.FSecureFolder = BaseFolderOf(shortFolder);
          rc.FSecureCategory = "F-Secure";
          found = true;
          return false;
        });
    // An open failure is logged with its system text, and found stays false.
    if (err != 0) LogKeyOpenFailure(rc, err, kUninstallKey, OpenFailureDetail::kSystemText);
    return found;
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : function FN_FSecure_product. " + Num(e.number) + " " + e.description);
    return false;
  }
}

std::string FromPolUtil(RunContext& rc) {
  const std::string tool = rc.PolUtilFolder + "POLUTIL.exe";
  const std::string batch = rc.AgentInstallPath + "cmdpol.bat";
  const std::string output = rc.AgentInstallPath + "compol.txt";
  WriteLog(rc, "MSG : Reading from POLUTIL.EXE .");
  DeleteWorkingFile(rc, batch);  // written afresh below in any case
  // A failed delete is tolerated only when the file is already gone, so a leftover compol.txt is
  // never read as this run's answer.
  if (os::DeleteFile(output) != 0 && os::FileExists(output)) {
    WriteLog(rc, "ERR : Could not delete " + output + ": POLUTIL not run");
    return {};
  }
  os::Sleep(1000);
  std::string quotedTool, quotedOutput, start;
  // If either quoting step or the batch command line fails, empty is returned, and
  // GetFSecureVirusDef then falls back to the INI.
  if (!QuoteArgument(rc, tool, QuoteFor::kBatchLine, "POLUTIL", &quotedTool) ||
      !QuoteArgument(rc, output, QuoteFor::kBatchLine, "POLUTIL", &quotedOutput) ||
      !BatchCommandLine(rc, batch, &start)) {
    return {};
  }
  // The ">" inside the batch line sends POLUTIL's output into compol.txt.
  const std::string line = quotedTool + " g 1.3.6.1.4.1.2213.12.2.125>" + quotedOutput;
  WriteLog(rc, "MSG : Writing Command " + line + " to get current definition of F-Secure");
  if (!WriteBatchFile(rc, batch, {line})) return {};
  WriteLog(rc, "MSG : Written above Command successfully into " + rc.AgentInstallPath + "cmdpol.bat file");
  WriteLog(rc, "MSG : Running " + rc.AgentInstallPath + "cmdpol.bat file");
  ToolProcess process;
  // The tool gets a fixed 5000 ms before the whole process tree is ended.
  StartTool(start, &process);
  os::Sleep(5000);
  // The answer is read now: a tool still at work is ended with all it started.
  EndToolTree(rc, process);
  std::string definition;
  if (os::FileExists(output)) {
    // The output's lines are trimmed and joined with single spaces.
    definition = JoinTrimmedLines(ReadTextLines(output));
    DeleteWorkingFile(rc, batch);
    DeleteWorkingFile(rc, output);
  } else {
    WriteLog(rc, "MSG : Command executed output file compol.txt not generated");
    DeleteWorkingFile(rc, batch);
  }
  return definition;
}

std::string FromIni(RunContext& rc, const std::string& path) {
  // With a 255 buffer, a value of 254 characters or more is refused by ReadIniDefinition.
  return ReadIniDefinition(rc, "Version", "File_set_visible_version", 255, path);
}

}  // namespace

// For {" 1.2 ", "abc"} the result is "1.2 abc", and an empty list gives an empty string.
std::string JoinTrimmedLines(const std::vector<std::string>& lines) {
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i != 0) joined += ' ';
    joined += TrimSpaces(lines[i]);
  }
  return joined;
}

bool GetFSecureVirusDef(RunContext& rc) {
  try {
    WriteLog(rc, "MSG : In GetFSecureVirusDef...");
    // Cleared first, so any failure later leaves it empty.
    rc.DefVersionBefore.clear();
    std::string definition;
    // POLUTIL is run only when its folder is set and POLUTIL.exe exists there.
    if (!rc.PolUtilFolder.empty() && os::FileExists(rc.PolUtilFolder + "POLUTIL.exe"))
      definition = AcceptedDefinition(rc, "compol.txt", TrimSpaces(FromPolUtil(rc)));
    // The INI path runs whenever POLUTIL gave nothing or a value AcceptedDefinition refused.
    if (definition.empty()) {
      WriteLog(rc, "MSG : Reading from INI.");
      const std::string ini = rc.FSecureFolder + kAquariusRelative;
      if (os::FileExists(ini)) {
        definition = FromIni(rc, ini);
      } else {
        WriteLog(rc, "MSG : " + rc.FSecureFolder + kAquariusRelative + " not found");
      }
      // The fixed 64-bit INI is read only when the FSecureFolder INI gave nothing.
      if (definition.empty() && !rc.AquariusIniPath.empty()) definition = FromIni(rc, rc.AquariusIniPath);
      definition = CheckedDefinition(definition);
    }
    if (!definition.empty()) {
      WriteLog(rc, "MSG : ------------");
      WriteLog(rc, "MSG : Current Definition for F-Secure " + LogExcerpt(definition));
      WriteLog(rc, "MSG : ------------");
    }
    rc.DefVersionBefore = definition;
    // True is returned even when the definition is empty; FSecure_Details tells the two cases
    // apart by DefVersionBefore.
    return true;
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : GetFSecureVirusDef " + Num(e.number) + " " + e.description);
    return false;
  }
}

void FSecure_Details(RunContext& rc) {
  try {
    if (!FN_FSecure_product(rc)) {
      WriteLog(rc, "MSG : No F-Secure product is installed.");
      return;
    }
    // This is false only after an exception, and then ProductFound stays unset.
    if (!GetFSecureVirusDef(rc)) return;
    // The product counts as found once detection and the read both completed, even when the
    // definition is empty.
    rc.ProductFound = true;
    if (rc.DefVersionBefore.empty()) {
      rc.StatusDescription += "Failed to read FSecure AV Definition.";
      return;
    }
    std::string beforeLast, afterLast;
    // The same definition is passed in both the before and the after positions, with the two other
    // strings left empty.
    fncsetLogFile_New(rc, rc.FSecureCategory, rc.DefVersionBefore, beforeLast, rc.DefVersionBefore, afterLast,
                      rc.ScanEngineVersion, "0");
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : in FSecure_Details. " + Num(e.number) + ":" + e.description);
  }
}
