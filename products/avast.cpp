// Avast: found by its uninstall subkey name; the definition is named in
// defs\aswdefs.ini, or failing that in Setup\setup.ini.
#include "base/error.h"
#include "base/text.h"
#include "platform/log.h"
#include "platform/regfiles.h"
#include "products/detection.h"
#include "products/file_readers.h"
#include "products/file_text.h"
#include "products/products.h"
#include "products/record.h"

bool fncGetPathAvast(RunContext& rc) {
  try {
    WriteLog(rc, "MSG : Executing fncGetPathAvast..");
    WriteLog(rc, std::string("MSG : Searching for Avast Anti-virus in registry key :: ") + kUninstallKey);
    os::RegKey parent;
    if (const long err = os::RegOpenKeyEx(kUninstallKey, os::kKeyRead, &parent); err != 0) {
      LogKeyOpenFailure(rc, err, kUninstallKey, OpenFailureDetail::kSystemText);
      return false;
    }
    for (uint32_t index = 0;; ++index) {
      std::string name;
      // An enumeration error ends the walk with false, and so does running past the last subkey;
      // the loop has no other way out when no name matches.
      if (os::RegEnumKey(parent, index, 255, &name) != 0) return false;
      const std::string upper = ToUpper(name);
      // rfind at position 0 is a prefix test on the upper-cased name: "Avast Free Antivirus"
      // passes, while "MyAvast" and the excluded "AVAST!MGM" are skipped.
      if (upper.rfind("AVAST", 0) != 0 || upper == "AVAST!MGM") continue;
      WriteLog(rc, "MSG : " + name + " installed.");
      const std::string subkeyPath = std::string(kUninstallKey) + "\\" + name;
      os::RegKey subkey;
      // The first matching subkey decides the result: if it fails to open, or later has no
      // InstallLocation, the search ends with false and no later subkey is tried.
      if (os::RegOpenKeyEx(subkeyPath, os::kKeyRead, &subkey) != 0) return false;
      std::string location = CheckedPath(TrimSpaces(ReadRegString(subkey, "InstallLocation")));
      if (location.empty()) {
        WriteLog(rc, "MSG : ValueName \"" + subkeyPath + "\\InstallLocation\" not found.");
        return false;
      }
      location = ReplaceAll(location, "\"", "");
      WriteLog(rc, "MSG : Avast installation path is " + LogExcerpt(location));
      // The trailing backslash lets fncAvast append "defs\\aswdefs.ini" or "Setup\\setup.ini"
      // directly to rc.AvastFolder.
      rc.AvastFolder = GetShortpath(rc, WithBackslash(location));
      WriteLog(rc, "MSG : Avast Installation short path is : " + LogExcerpt(rc.AvastFolder));
      return true;
    }
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : fncGetPathAvast. " + std::to_string(e.number) + " " + e.description);
    return false;
  }
}

// kind picks both the section and key to read and the word used in the status text.
// rc.AvastDefinition is cleared first, so a missing file or an absent key leaves it empty, and
// fncAvast can then try its fallback file.
void ReadAvastIni(RunContext& rc, const std::string& kind) {
  const std::string& path = rc.AvastIniPath;
  rc.AvastDefinition.clear();
  if (!os::FileExists(path)) {
    WriteLog(rc, "ERR : File not found :: " + path);
    rc.StatusDescription += "Avast " + kind + " is missing.";
    return;
  }
  WriteLog(rc, "MSG : Reading File " + path);
  // An absent key reads as empty, so that the next source is tried rather
  // than a made-up "0" reported as the definition.
  std::string value;
  if (kind == "SETUP.INI") {
    // Only the text after the first dash of setup.ini's value is kept: "abc-1234" gives "1234". A
    // value without a dash is kept whole.
    value = ReadIniDefinition(rc, "PartsLatest", "part.vps", 50, path);
    const size_t dash = value.find('-');
    if (dash != std::string::npos) value = value.substr(dash + 1);
  } else {
    value = ReadIniDefinition(rc, "Definitions", "Latest", 50, path);
  }
  rc.AvastDefinition = CheckedDefinition(value);
  WriteLog(rc, "MSG : Avast Virus Definition :: " + LogExcerpt(rc.AvastDefinition));
}

// aswdefs.ini is read first, and setup.ini is read only when that gave an empty or all-blank
// definition. Either way rc.AvastIniPath is left naming the last file tried.
void fncAvast(RunContext& rc) {
  try {
    WriteLog(rc, "MSG : in fncAvast");
    if (!fncGetPathAvast(rc)) {
      WriteLog(rc, "MSG : Avast not installed");
      return;
    }
    rc.AvastIniPath = rc.AvastFolder + "defs\\aswdefs.ini";
    ReadAvastIni(rc, "ASWDEFS.INI");
    if (TrimSpaces(rc.AvastDefinition).empty()) {
      WriteLog(rc, "MSG : " + rc.AvastIniPath + " not found");
      rc.AvastIniPath = rc.AvastFolder + "Setup\\setup.ini";
      WriteLog(rc, "MSG : Attempting to read defnition from " + rc.AvastIniPath);
      ReadAvastIni(rc, "SETUP.INI");
    }
    // When no definition was read, the failure text is added only if the last file tried exists. A
    // missing file already added its own "is missing" text in ReadAvastIni.
    if (!rc.AvastDefinition.empty()) {
      rc.ProductFound = true;
      WriteRecord(rc, "Avast", "", "", rc.AvastDefinition, "", "", "0");
    } else if (os::FileExists(rc.AvastIniPath)) {
      rc.StatusDescription += "Failed to get the virus definition for Avast.";
    }
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : fncAvast : " + std::to_string(e.number) + e.description);
  }
}
