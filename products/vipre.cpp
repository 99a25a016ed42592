// VIPRE: found in the uninstall list by product name; the definition comes
// from the agent's Definitions\DefVer.txt or, failing that, from
// SBAMCommandLineScanner.exe run through cmd.exe into a text file.
#include "base/error.h"
#include "base/text.h"
#include "base/version.h"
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

// Timeout for the scanner run: 300000 ms is five minutes.
constexpr uint32_t kScannerTimeoutMs = 300000;
// Upper bound for the index-probing walk, so subkeys past index 499 are never examined by it.
constexpr uint32_t kSplEntries = 500;

std::string Num(long n) { return std::to_string(n); }

// Substrings that qualify a display name in IsVipreProduct, which accepts a name containing any
// one of them.
constexpr std::string_view kProducts[] = {"Sunbelt Enterprise Agent", "VIPRE Antivirus + Antispyware", "VIPRE Antivirus",
                                          "GFI Business Agent",       "VIPRE Business Agent",          "VIPRE Internet Security",
                                          "VIPRE ENTERPRISE",         "Managed Antivirus",             "VIPRE Business Online"};

// Maps a display name to a type label and to the registry key holding the install path. Both kinds
// of comparison are made on upper-cased text.
struct TypeRow {
  const char* name;
  bool contains;  // else: equals
  const char* type;
  const char* key;
};
// RowOf returns the first matching row, so order matters. A name containing a substring row's text
// takes that row's type even if it also equals a later exact row.
const TypeRow kTypes[] = {
    {"Sunbelt Enterprise Agent", true, "VIPRE ENTERPRISE", "software\\sunbelt software\\Sunbelt Enterprise Agent"},
    {"VIPRE ENTERPRISE", true, "VIPRE ENTERPRISE", "software\\sunbelt software\\Sunbelt Enterprise Agent"},
    {"VIPRE Antivirus + Antispyware", true, "VIPRE DESKTOP", "SOFTWARE\\Sunbelt software\\VIPRE Antivirus + Antispyware"},
    {"VIPRE Antivirus", false, "VIPRE ANTIVIRUS", "SOFTWARE\\Sunbelt software\\VIPRE Antivirus"},
    {"VIPRE Antivirus Premium", false, "VIPRE ANTIVIRUS PREMIUM", "SOFTWARE\\Sunbelt software\\VIPRE Antivirus Premium"},
    {"GFI Business Agent", false, "VIPRE 5 BUSINESS", "SOFTWARE\\GFI Software\\GFI Business Agent"},
    {"VIPRE Business Agent", false, "VIPRE BUSINESS", "SOFTWARE\\VIPRE Business Agent"},
    {"Vipre Internet security", false, "VIPRE INTERNET SECURITY", "SOFTWARE\\GFI Software\\VIPRE Internet Security"},
    {"Managed Antivirus", false, "Managed Antivirus", "SOFTWARE\\Managed Antivirus\\Managed Antivirus"},
    {"VIPRE Business Online", false, "VIPRE Business Online", "SOFTWARE\\GFI Software\\VIPRE Business Online"},
};

// Trims and upper-cases the name once, then compares it against each row's upper-cased name.
// Returns nullptr when no row matches.
const TypeRow* RowOf(const std::string& displayName) {
  const std::string name = ToUpper(TrimSpaces(displayName));
  for (const TypeRow& row : kTypes) {
    const std::string wanted = ToUpper(row.name);
    if (row.contains ? name.find(wanted) != std::string::npos : name == wanted) return &row;
  }
  return nullptr;
}

// Takes a qualifying display name: logs it and sets the type.
bool Take(RunContext& rc, const std::string& name, bool log32) {
  // A name can qualify here yet match no type row, leaving VipreType empty. ReadVipre later treats
  // that case as not found.
  if (!IsVipreProduct(name)) return false;
  WriteLog(rc, "MSG : Vipre Product : '" + LogExcerpt(name) + "' is installed.");
  rc.VipreType = VipreTypeOf(name);
  // Only walks without the 64-bit flag log the type line.
  if (log32) WriteLog(rc, "MSG : VIPRE TYPE :: " + rc.VipreType);
  return true;
}

// The plain walk stops at the first subkey that fails; the _SPL walk looks at
// indexes 0 to 499 whatever fails.
bool Walk(RunContext& rc, uint32_t access, bool spl, const char* errorPrefix) {
  try {
    // For example, kKeyRead alone gives true, while kKeyRead | kKeyWow64_64Key gives false.
    const bool log32 = (access & os::kKeyWow64_64Key) == 0;
    if (!spl) {
      bool found = false;
      const long err = WalkSubkeys(kUninstallKey, access,
                                   [&](const os::RegKey& subkey, const std::string&, const std::string&,
                                       const os::RegKey&) {
                                     found = Take(rc, TrimSpaces(ReadRegString(subkey, "DisplayName")), log32);
                                     return !found;
                                   });
      if (err != 0) LogKeyOpenFailure(rc, err, kUninstallKey, OpenFailureDetail::kSystemText);
      return found;
    }
    // Opens the parent key itself and probes by index, so a failed enumeration or open is skipped
    // with continue rather than ending the search.
    os::RegKey parent;
    const long err = os::RegOpenKeyEx(kUninstallKey, access, &parent);
    if (err != 0) {
      LogKeyOpenFailure(rc, err, kUninstallKey, OpenFailureDetail::kSystemText);
      return false;
    }
    for (uint32_t index = 0; index < kSplEntries; ++index) {
      std::string name;
      if (os::RegEnumKey(parent, index, 255, &name) != 0) continue;
      os::RegKey subkey;
      // The enumerated name is cut by TrimAtNull before being joined to kUninstallKey to form the
      // subkey path.
      if (os::RegOpenKeyEx(std::string(kUninstallKey) + "\\" + TrimAtNull(name), access, &subkey) != 0) continue;
      if (Take(rc, TrimSpaces(ReadRegString(subkey, "DisplayName")), log32)) return true;
    }
    return false;
  } catch (...) {
    const RtError e = CurrentError();
    // errorPrefix names the caller's attempt, so each of the four walks in Detect logs a distinct
    // label.
    WriteLog(rc, errorPrefix + Num(e.number) + " " + e.description);
    return false;
  }
}

// The order is: plain walk, then index walk, on the default view; then, on a 64-bit OS only, both
// walks again with the 64-bit view. *access keeps the view of the last attempt, so
// fncGetVipreInstallPath reads the same view that detection used. VipreType is cleared first so a
// previous value cannot survive.
bool Detect(RunContext& rc, uint32_t* access) {
  rc.VipreType.clear();
  *access = os::kKeyRead;
  if (Walk(rc, os::kKeyRead, false, "ERR : fncCheckForVipreAntivirus ") ||
      Walk(rc, os::kKeyRead, true, "ERR : fncCheckForVipreAntivirus_SPL "))
    return true;
  if (!rc.Is64BitOs) return false;
  *access = os::kKeyRead | os::kKeyWow64_64Key;
  return Walk(rc, *access, false, "ERR : fncCheckFor64VipreAntivirus ") ||
         Walk(rc, *access, true, "ERR : fncCheckFor64VipreAntivirus_SPL ");
}

bool fncGetVipreInstallPath(RunContext& rc, uint32_t access) {
  try {
    const TypeRow* row = nullptr;
    // The loop has no break, so when several rows share a type, the last of them supplies the key.
    for (const TypeRow& r : kTypes)
      if (rc.VipreType == r.type) row = &r;
    std::string keyPath = row->key;
    const char* valueName = "InstallPath";
    WriteLog(rc, "MSG : Opening Registry key " + keyPath);
    os::RegKey key;
    long err = os::RegOpenKeyEx(keyPath, access, &key);
    // Only file-not-found switches to the fallback key and its different value name. Any other
    // open error goes straight to failure.
    if (err == os::kErrorFileNotFound) {
      WriteLog(rc, "ERR : Unable to locate VIPRE registry entries, checking for SOFTWARE\\SBAMSvc");
      keyPath = "SOFTWARE\\SBAMSvc";
      valueName = "INSTALLDIR";
      err = os::RegOpenKeyEx(keyPath, access, &key);
    }
    if (err != 0) {
      WriteLog(rc, "ERR : Unable to open VIPRE registry entries");
      return false;
    }
    const std::string path = CheckedPath(TrimSpaces(ReadRegString(key, valueName)));
    WriteLog(rc, "MSG : Vipre Installation path : " + LogExcerpt(path));
    if (path.empty()) return false;
    // WithBackslash is applied both before and after the short-path call, so the stored folder
    // ends with a separator. This lets later code append names such as "SBTE.dll" directly.
    rc.VipreInstallPath = WithBackslash(GetShortpath(rc, WithBackslash(path)));
    WriteLog(rc, "MSG : Vipre Installation path :: " + LogExcerpt(rc.VipreInstallPath));
    // The engine version comes from the registry Version value, falling back to the DLL's file
    // version. If both are missing, it stays empty and the function still returns true.
    rc.VipreEngineVersion = CheckedDefinition(TrimSpaces(ReadRegString(key, "Version")));
    if (!rc.VipreEngineVersion.empty()) {
      WriteLog(rc, "MSG : Vipre ScanEngine :: " + LogExcerpt(rc.VipreEngineVersion));
    } else if (const std::string dll = rc.VipreInstallPath + "SBTE.dll"; os::FileExists(dll)) {
      rc.VipreEngineVersion = os::GetFileVersion(dll);
      WriteLog(rc, "MSG : Version for " + dll + " :: " + LogExcerpt(rc.VipreEngineVersion));
    } else {
      WriteLog(rc, "ERR : File not found " + dll);
    }
    return true;
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : in fncGetVipreInstallPath, " + Num(e.number) + " " + e.description);
    return false;
  }
}

// The agent's definition in folder\Definitions\DefVer.txt, or empty.
std::string FN_Get_Vipre5_defn(RunContext& rc, const std::string& folder) {
  // folder must already end with a separator, which holds for both callers.
  const std::string path = folder + "Definitions\\DefVer.txt";
  try {
    if (!os::FileExists(path)) {
      WriteLog(rc, "ERR : File not found " + LogExcerpt(path));
      return {};
    }
    WriteLog(rc, "MSG : Reading " + LogExcerpt(path));
    std::string contents;
    contents = ReadDefinitionFile(path);
    if (contents.empty()) {
      WriteLog(rc, "ERR : No contents found in " + LogExcerpt(path));
      return {};
    }
    WriteLog(rc, "MSG : Contents in defver.txt :: " + LogExcerpt(TrimBlanks(contents)));
    // For example, contents "4567,x" yield "4567", which must pass CheckedDefinition and must not
    // have a zero leading number.
    const std::string definition = CheckedDefinition(TrimSpaces(VipreDefverDefinition(contents)));
    if (definition.empty() || LeadingNumberIsZero(definition)) {
      WriteLog(rc, "ERR : Failed to get the Vipre Agnet Definition from defver.txt");
      return {};
    }
    WriteLog(rc, "MSG : Agent Vipre Definition in " + folder + " :: " + LogExcerpt(definition));
    return definition;
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "Err: Error in FN_Get_Vipre5_defn:" + Num(e.number) + " " + e.description);
    return {};
  }
}

// Quotes the scanner path, refuses an output path that cannot sit in a cmd line, and clears any
// old output. It then runs the scanner through cmd with its output redirected to a file, waits,
// reads the file, deletes it and validates the text.
std::string FromScanner(RunContext& rc) {
  const std::string scanner = rc.VipreInstallPath + "SBAMCommandLineScanner.exe";
  const std::string output = rc.AppFolder + "\\VipreDefVer.txt";
  std::string quotedScanner;
  if (!QuoteArgument(rc, scanner, QuoteFor::kCmdLine, "the VIPRE scanner", &quotedScanner)) return {};
  if (const std::string reason = UnquotableReason(output, QuoteFor::kCmdLine); !reason.empty()) {
    WriteLog(rc, "ERR : Refused to run the VIPRE scanner: " + output + " " + reason);
    return {};
  }
  const std::string command = CmdCommandLine(quotedScanner + " /displaylocaldefversion > \"" + output + "\"");
  // Removing the old file first keeps a previous run's output from being read as this run's
  // result.
  RemoveStaleOutput(rc, output);
  if (!fncExecuteShell(rc, command, kScannerTimeoutMs)) {
    WriteLog(rc, "ERR : Failed to execute " + command);
    return {};
  }
  WriteLog(rc, "MSG : Successfully executed " + command);
  // A fixed five-second wait after the shell call returns, before the output file is checked.
  os::Sleep(5000);
  if (!os::FileExists(output)) {
    WriteLog(rc, "ERR : Failed to create the " + output + ".");
    return {};
  }
  std::string contents;
  (void)ReadToolOutput(rc, output, &contents);  // an unreadable output reads as empty
  // The file is deleted before its contents are checked, so it is not left behind whether or not
  // they parse.
  DeleteWorkingFile(rc, output);
  WriteLog(rc, "MSG : Contents in VipreDefVer.txt :: " + LogExcerpt(TrimBlanks(contents)));
  if (TrimBlanks(contents).empty()) {
    WriteLog(rc, "ERR : No contents found in " + output);
    return {};
  }
  const std::string definition = CheckedDefinition(TrimBlanks(contents));
  if (definition.empty()) {
    WriteLog(rc, "ERR : Failed to get the Vipre Agent Definition");
    return {};
  }
  WriteLog(rc, "MSG : Agnet Vipre Definition :: " + LogExcerpt(definition));
  return definition;
}

// For one type, the definition from the upgraded agent folder is also read and compared with the
// one from the install folder. The scanner is run only when both are empty and its executable
// exists.
bool fncGetVipreDefinition(RunContext& rc) {
  try {
    rc.VipreDefVersion.clear();
    std::string upgraded;
    if (rc.VipreType == "VIPRE 5 BUSINESS") {
      std::string programFiles;
      (void)os::GetEnvironmentVariable("Programfiles", &programFiles);
      const std::string agent = programFiles + "\\Sunbelt Software\\SBEAgent\\";
      if (!programFiles.empty() && os::FileExists(agent + "Definitions\\DefVer.txt")) {
        WriteLog(rc, "Vipre 5 Upgraded product");
        upgraded = FN_Get_Vipre5_defn(rc, agent);
      }
    }
    std::string installed;
    if (os::FileExists(rc.VipreInstallPath + "Definitions\\DefVer.txt")) {
      installed = FN_Get_Vipre5_defn(rc, rc.VipreInstallPath);
    } else {
      WriteLog(rc, "ERR : File not found " + LogExcerpt(rc.VipreInstallPath) + "Definitions\\DefVer.txt");
    }
    if (!upgraded.empty() && !installed.empty()) {
      WriteLog(rc, "MSG: Comparing Definitions : " + LogExcerpt(upgraded) + " and " + LogExcerpt(installed));
      // The installed value wins ties. For example, upgraded "120" against installed "118" picks
      // upgraded, while two equal values pick installed.
      rc.VipreDefVersion = CompareLeadingNumbers(upgraded, installed) > 0 ? upgraded : installed;
    } else {
      rc.VipreDefVersion = upgraded.empty() ? installed : upgraded;
    }
    if (rc.VipreDefVersion.empty() && os::FileExists(rc.VipreInstallPath + "SBAMCommandLineScanner.exe"))
      rc.VipreDefVersion = FromScanner(rc);
    return !rc.VipreDefVersion.empty();
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : in fncGetVipreDefinition, " + Num(e.number) + " " + e.description);
    return false;
  }
}

// Detection, install path and definition; *detected tells whether a product was found.
bool ReadVipre(RunContext& rc, bool* detected) {
  // Detect overwrites this with the view that found the product.
  uint32_t access = os::kKeyRead;
  *detected = Detect(rc, &access);
  if (!*detected) return false;
  if (rc.VipreType.empty()) {
    WriteLog(rc, "MSG : Vipre Anti-Virus not found.");
    return false;
  }
  const bool path = fncGetVipreInstallPath(rc, access);
  // The definition is read only after the install path succeeded, because it depends on
  // VipreInstallPath.
  const bool definition = path && fncGetVipreDefinition(rc);
  return path && definition;
}

}  // namespace

// The text before the first comma wins over the text before the first dash. For example, "12-3,4"
// gives "12-3", "4567-9" gives "4567", and "4567" gives an empty string.
std::string VipreDefverDefinition(const std::string& contents) {
  if (const size_t comma = contents.find(','); comma != std::string::npos) return contents.substr(0, comma);
  if (const size_t dash = contents.find('-'); dash != std::string::npos) return contents.substr(0, dash);
  return {};
}

std::string VipreTypeOf(const std::string& displayName) {
  const TypeRow* row = RowOf(displayName);
  return row == nullptr ? std::string() : row->type;
}

// The emptiness test uses the trimmed name, but ContainsAny sees the name as passed.
bool IsVipreProduct(const std::string& displayName) {
  return !TrimSpaces(displayName).empty() && ContainsAny(displayName, kProducts);
}

// Runs the same reading as fncVIPRE but writes no record and leaves ProductFound alone.
bool GetVIPREVirusDef(RunContext& rc) {
  try {
    bool detected = false;
    return ReadVipre(rc, &detected);
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : in fncVIPRE, " + Num(e.number) + " " + e.description);
    return false;
  }
}

// ProductFound is set whenever detection succeeds, even if the path or definition step fails. A
// record is written only when both succeeded, with the category chosen by a case-insensitive type
// comparison.
void fncVIPRE(RunContext& rc) {
  try {
    WriteLog(rc, "MSG : in fncVIPRE..");
    bool detected = false;
    const bool read = ReadVipre(rc, &detected);
    if (!detected) {
      WriteLog(rc, "MSG : Vipre Anti-Virus not found in unsinstallation");
      return;
    }
    rc.ProductFound = true;
    if (!read) return;
    const std::string category = EqualsNoCase(rc.VipreType, "Managed Antivirus") ? "GFI MAX Managed Antivirus" : "VIPRE";
    WriteRecord(rc, category, rc.VipreDefVersion, "", rc.VipreDefVersion, "", rc.VipreEngineVersion, "0");
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : in fncVIPRE, " + Num(e.number) + " " + e.description);
  }
}
