// BitDefender: five registry places name the engines folder of one product
// line or another; every plugins\update.txt below it holds a signature number,
// and the highest one is the definition.
#include "base/error.h"
#include "base/text.h"
#include "base/version.h"
#include "platform/log.h"
#include "platform/regfiles.h"
#include "products/file_readers.h"
#include "products/file_text.h"
#include "products/products.h"
#include "products/record.h"

namespace {

std::string Num(long n) { return std::to_string(n); }

// Gives the system's message text for an error code.
std::string ErrText(RunContext& rc, long err) { return fncFormatMessage(rc, static_cast<uint32_t>(err)); }

constexpr const char* kThreatScannerKey = "SOFTWARE\\BitDefender\\BitDefender Threat Scanner";
constexpr const char* kEndpointClientKey = "SOFTWARE\\Bitdefender\\Endpoint Client by Bitdefender\\Maintenance\\Install";
constexpr const char* kVer5Key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Endpoint Security";
constexpr const char* kEndpointKey = "SOFTWARE\\Bitdefender\\EndPoint Security";

// The "locate" / "open" lines of the finders; withText adds ", " and the
// system text for the code.
void LogOpenFailure(RunContext& rc, long err, bool withText) {
  // A file-not-found code is logged as "locate" and any other code as "open".
  std::string line = err == os::kErrorFileNotFound ? "ERR : Unable to locate BitDefender registry entries"
                                                   : "ERR : Unable to open BitDefender registry entries";
  if (withText) line += ", " + ErrText(rc, err);
  WriteLog(rc, line);
}

// Reads EnginesFolder and keeps its parent folder: "C:\\BD\\Engines\\" loses its trailing
// backslash and is cut after the last one, giving "C:\\BD\\". A value with no backslash leaves an
// empty folder, yet true is still returned.
bool ThreatScannerFinder(RunContext& rc, const std::string& name, uint32_t access, bool withText) {
  try {
    WriteLog(rc, "MSG : in " + LogExcerpt(name));
    os::RegKey key;
    const long err = os::RegOpenKeyEx(kThreatScannerKey, access, &key);
    WriteLog(rc, std::string("MSG : Opening Registry key ") + kThreatScannerKey + "(EnginesFolder)");
    if (err != 0) {
      LogOpenFailure(rc, err, withText);
      return false;
    }
    std::string folder = CheckedPath(GetRegValue(rc, key, "EnginesFolder", os::kRegSz));
    WriteLog(rc, "MSG : BitDefender path : " + LogExcerpt(folder));
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    const size_t slash = folder.rfind('\\');
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    rc.BitDefenderPath = GetShortpath(rc, WithBackslash(folder));
    return true;
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : " + LogExcerpt(name) + " : " + Num(e.number) + e.description);
    return false;
  }
}

// What one update.txt said.
struct UpdateFile {
  std::string signature;
  std::string engine;
};

// rc.BitDefenderUpdateFile is set even for a missing file, so fncBitDefender can later tell that
// an update.txt was tried.
UpdateFile ReadUpdateFile(RunContext& rc, const std::string& path) {
  UpdateFile read;
  rc.BitDefenderUpdateFile = path;
  if (!os::FileExists(path)) {
    WriteLog(rc, "ERR : File not found :: " + LogExcerpt(path));
    rc.StatusDescription += "BitDefender Update.txt is missing.";
    return read;
  }
  WriteLog(rc, "MSG : Reading File " + LogExcerpt(path));
  const std::vector<std::string> lines = ReadTextLines(path);
  if (lines.empty()) rc.StatusDescription += "No contents in BitDefender Update.txt.";
  for (const std::string& line : lines) {
    // A line holding both phrases counts only as a signature, and a later match overwrites an
    // earlier one. "Signature number: 71234" loses the phrase and the colon, giving "71234".
    if (ContainsNoCase(line, "Signature number")) {
      read.signature = CheckedDefinition(TrimSpaces(ReplaceAll(RemoveNoCase(line, "Signature number"), ":", "")));
      WriteLog(rc, "MSG : BitDefender Virus Signature :: " + LogExcerpt(read.signature));
    } else if (ContainsNoCase(line, "Version")) {
      read.engine = CheckedDefinition(TrimSpaces(ReplaceAll(RemoveNoCase(line, "Version"), ":", "")));
      WriteLog(rc, "MSG : BitDefender Engine Version :: " + LogExcerpt(read.engine));
    }
  }
  return read;
}

// Reads one update.txt; its signature wins when it is higher, and the engine
// reported is the one of the file whose signature won.
void Consider(RunContext& rc, const std::string& path) {
  const UpdateFile read = ReadUpdateFile(rc, path);
  // A file without a signature is ignored, so it can never replace or clear an earlier winner.
  if (read.signature.empty()) return;
  if (rc.BitDefenderSignature.empty() ||
      CompareLeadingNumbers(read.signature, rc.BitDefenderSignature) > 0) {
    rc.BitDefenderSignature = read.signature;
    rc.BitDefenderEngine = read.engine;
  }
}

void ParseFolders(RunContext& rc, const std::string& folder) {
  try {
    for (const std::string& sub : Subfolders(folder)) {
      const std::string path = folder + sub + "\\plugins\\update.txt";
      if (os::FileExists(path)) Consider(rc, path);
    }
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : ParseFolders : " + Num(e.number) + e.description);
  }
}

// Records which finder located the folder; it selects the folder layout that fncBitDefender
// searches.
enum class Finder { kNone, kThreatScanner, kEndpointClient, kVer5, kEndpoint };

}  // namespace

bool fncGetPathBitDefender(RunContext& rc) {
  // The default registry view is used, and the failure line carries no system text.
  return ThreatScannerFinder(rc, "fncGetPathBitDefender", os::kKeyRead, false);
}

bool fncGetPathBitDefender64Bits(RunContext& rc) {
  // Same as above in the 64-bit registry view, with the system text added to the failure line.
  return ThreatScannerFinder(rc, "fncGetPathBitDefender64Bits", os::kKeyRead | os::kKeyWow64_64Key, true);
}

// Unlike the Threat Scanner finder, ThreatScannerDir is used as it stands, not its parent. An
// empty value gives false.
bool fncGetPathBitDefenderEPClient(RunContext& rc) {
  try {
    WriteLog(rc, "MSG : in fncGetPathBitDefenderEPClient");
    os::RegKey key;
    const long err = os::RegOpenKeyEx(kEndpointClientKey, os::kKeyRead | os::kKeyWow64_64Key, &key);
    WriteLog(rc, std::string("MSG : Opening Registry key ") + kEndpointClientKey);
    if (err != 0) {
      LogOpenFailure(rc, err, true);
      return false;
    }
    const std::string value = CheckedPath(GetRegValue(rc, key, "ThreatScannerDir", os::kRegSz));
    WriteLog(rc, "MSG : BitDefender path : " + LogExcerpt(value));
    rc.BitDefenderPath = value.empty() ? std::string() : GetShortpath(rc, WithBackslash(value));
    if (rc.BitDefenderPath.empty()) {
      WriteLog(rc, "MSG : Registry Path found for Bitdefender, but file path not found");
      return false;
    }
    return true;
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : fncGetPathBitDefenderEPClient : " + Num(e.number) + e.description);
    return false;
  }
}

bool fncGetPathBitDefenderEPClient_Ver5(RunContext& rc) {
  try {
    WriteLog(rc, "MSG : Executing fncGetPathBitDefenderEPClient_Ver5..");
    os::RegKey key;
    if (const long err = os::RegOpenKeyEx(kVer5Key, os::kKeyRead | os::kKeyWow64_64Key, &key); err != 0) {
      LogOpenFailure(rc, err, true);
      return false;
    }
    WriteLog(rc, std::string("MSG : Registry Path found checking") + kVer5Key);
    // The uninstall entry counts only when its DisplayName contains "Endpoint Security by
    // Bitdefender", in any case.
    if (!ContainsNoCase(ReadRegString(key, "DisplayName"), "Endpoint Security by Bitdefender")) {
      WriteLog(rc, "MSG : Registry Path not found for Bitdefender");
      return false;
    }
    WriteLog(rc, "MSG : Registry Path found for Bitdefender");
    const std::string path = CheckedPath(TrimSpaces(ReadRegString(key, "InstallLocation")));
    if (path.empty()) {
      WriteLog(rc, "MSG : Registry Path found for Bitdefender, but file path not found");
      return false;
    }
    WriteLog(rc, "MSG : BitDefender path : " + LogExcerpt(path));
    // InstallLocation is kept as read, with a backslash added but not shortened.
    rc.BitDefenderPath = WithBackslash(path);
    WriteLog(rc, "MSG : Registry short Path found for Bitdefender" + LogExcerpt(rc.BitDefenderPath));
    return true;
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : fncGetPathBitDefenderEPClient_Ver5 : " + Num(e.number) + e.description);
    return false;
  }
}

// The first subkey whose name starts with '{' and whose Install key holds a non-empty InstallPath
// wins. Subkeys that fail to open or lack the brace are skipped. An Install key that fails to open
// ends the search, while one with an empty value lets it continue.
bool fncGetPathBitDefenderEP(RunContext& rc) {
  try {
    WriteLog(rc, "MSG : Executing fncGetPathBitDefenderEP..");
    constexpr uint32_t kAccess = os::kKeyRead | os::kKeyWow64_64Key;
    os::RegKey parent;
    if (const long err = os::RegOpenKeyEx(kEndpointKey, kAccess, &parent); err != 0) {
      LogOpenFailure(rc, err, true);
      return false;
    }
    std::string installPath;
    for (uint32_t index = 0;; ++index) {
      std::string name;
      // An enumeration error, including the end of the subkeys, ends the search with false.
      if (os::RegEnumKey(parent, index, 255, &name) != 0) break;
      WriteLog(rc, "MSG : Registry Path found checking" + LogExcerpt(name));
      const std::string subkeyPath = std::string(kEndpointKey) + "\\" + name;
      os::RegKey subkey;
      if (os::RegOpenKeyEx(subkeyPath, kAccess, &subkey) != 0) continue;
      WriteLog(rc, "MSG : Registry Path found checking" + subkeyPath);
      if (name.empty() || name[0] != '{') {
        WriteLog(rc, "MSG : Registry Path not found :" + LogExcerpt(installPath));
        continue;
      }
      WriteLog(rc, "MSG : Key found:" + LogExcerpt(name));
      installPath = TrimSpaces("SOFTWARE\\Bitdefender\\Endpoint Security\\" + name + "\\Install");
      os::RegKey install;
      const long err = os::RegOpenKeyEx(installPath, kAccess, &install);
      WriteLog(rc, "MSG : Registry Path found checking " + LogExcerpt(installPath));
      const std::string value =
          err == 0 ? CheckedPath(TrimSpaces(ReadRegString(install, "InstallPath"))) : std::string();
      if (!value.empty()) {
        WriteLog(rc, "MSG : BitDefender path : " + LogExcerpt(value));
        rc.BitDefenderPath = WithBackslash(value);
        WriteLog(rc, "MSG : Registry short Path found for Bitdefender" + LogExcerpt(rc.BitDefenderPath));
        return true;
      }
      WriteLog(rc, "MSG : Registry Path found for Bitdefender, but file path not found");
      if (err != 0) break;
    }
    WriteLog(rc, "MSG : Registry Path not found for Bitdefender");
    return false;
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : fncGetPathBitDefenderEP : " + Num(e.number) + e.description);
    return false;
  }
}

// The results are cleared first. The finders are tried in a fixed order and the first success
// wins, and the winner decides the layout searched: Threat Scanner and endpoint client look one
// level deep, Ver5 two levels deep, and EndPoint Security under Threatscanner.
void fncBitDefender(RunContext& rc) {
  try {
    WriteLog(rc, "MSG : in fncBitDefender");
    rc.BitDefenderSignature.clear();
    rc.BitDefenderEngine.clear();
    rc.BitDefenderUpdateFile.clear();
    Finder finder = Finder::kNone;
    if (fncGetPathBitDefender(rc) || fncGetPathBitDefender64Bits(rc))
      finder = Finder::kThreatScanner;
    else if (fncGetPathBitDefenderEPClient(rc))
      finder = Finder::kEndpointClient;
    else if (fncGetPathBitDefenderEPClient_Ver5(rc))
      finder = Finder::kVer5;
    else if (fncGetPathBitDefenderEP(rc))
      finder = Finder::kEndpoint;
    // rc.BitDefenderPath was set by whichever finder succeeded.
    const std::string& folder = rc.BitDefenderPath;
    switch (finder) {
      case Finder::kNone:
        return;
      case Finder::kThreatScanner:
        ParseFolders(rc, folder);
        break;
      case Finder::kEndpointClient:
        // This is ParseFolders' walk without its own exception handler, so an exception here goes
        // to fncBitDefender's handler.
        for (const std::string& sub : Subfolders(folder)) {
          const std::string path = folder + sub + "\\plugins\\update.txt";
          if (os::FileExists(path)) Consider(rc, path);
        }
        break;
      case Finder::kVer5:
        for (const std::string& s1 : Subfolders(folder)) {
          for (const std::string& s2 : Subfolders(folder + s1)) {
            const std::string path = folder + s1 + "\\" + s2 + "\\plugins\\update.txt";
            WriteLog(rc, "MSG : " + LogExcerpt(path));
            if (!os::FileExists(path)) continue;
            WriteLog(rc, "MSG : Path Reading is : " + LogExcerpt(path));
            Consider(rc, path);
          }
        }
        break;
      case Finder::kEndpoint: {
        const std::string scanner = folder + "Threatscanner";
        if (!os::FolderExists(scanner)) break;
        for (const std::string& sub : Subfolders(scanner)) {
          const std::string path = scanner + "\\" + sub + "\\plugins\\update.txt";
          if (!os::FileExists(path)) continue;
          Consider(rc, path);
          // In this layout only the first subfolder that has an update.txt is read.
          break;
        }
        break;
      }
    }
    // A blank signature counts as none. The failure text is added only when some update.txt was
    // tried, the last one being remembered, and that file exists.
    if (!TrimSpaces(rc.BitDefenderSignature).empty()) {
      WriteLog(rc, "MSG : Definition is: " + LogExcerpt(rc.BitDefenderSignature));
      rc.ProductFound = true;
      // The signature fills both the current and the definition fields, and the engine of the
      // winning file fills the sixth.
      WriteRecord(rc, "BitDefender", rc.BitDefenderSignature, "", rc.BitDefenderSignature, "",
                  rc.BitDefenderEngine, "0");
    } else if (!rc.BitDefenderUpdateFile.empty() && os::FileExists(rc.BitDefenderUpdateFile)) {
      rc.StatusDescription += "Failed to get the virus signature for BitDefender.";
    }
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : fncBitDefender : " + Num(e.number) + e.description);
  }
}
