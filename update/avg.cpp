// AVG: the updater finder and the live update.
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

constexpr const char* kAvgKey = "SOFTWARE\\AVG";

}  // namespace

bool fncGetAVGLiveUpdateDir(RunContext& rc, std::string* folder) {
  constexpr const char* kName = "fncGetAVGLiveUpdateDir";
  try {
    os::RegKey avg;
    const long err = os::RegOpenKeyEx(kAvgKey, os::kKeyRead, &avg);
    if (err == os::kErrorFileNotFound) {
      WriteLog(rc, std::string("ERR : ") + kName + " - Could not find registry key " + kAvgKey);
      return false;
    }
    if (err != 0) {
      WriteLog(rc, std::string("ERR : ") + kName + " - Could not open registry key " + kAvgKey + ". " +
                       fncFormatMessage(rc, static_cast<uint32_t>(err)));
      return false;
    }
    for (uint32_t index = 0;; ++index) {
      std::string name;
      if (os::RegEnumKey(avg, index, 256, &name) != 0) break;
      name = TrimAtNull(name);
      if (!StartsWithNoCase(name, "AVG")) continue;
      const std::string subkey = std::string(kAvgKey) + "\\" + name;
      std::string value;
      ReadValue(subkey, os::kKeyRead, "AvgDir", &value);
      value = CleanFolder(value);
      if (value.empty()) {
        WriteLog(rc, std::string("ERR : ") + kName + " - AVGInstPath found blank in " + subkey);
        return false;
      }
      *folder = value;
      return true;
    }
    WriteLog(rc, std::string("ERR : ") + kName + " - Live Update Dir Path Not Found ");
    return false;
  } catch (...) {
    LogTrap(rc, std::string(kName) + ". ", " ");
    return false;
  }
}

bool fncAVGLiveUpdate(RunContext& rc) {
  constexpr const char* kName = "fncAVGLiveUpdate";
  try {
    WriteLog(rc, std::string("MSG : Executing Function ") + kName);
    WriteLog(rc, "------------");
    std::string folder;
    if (!fncGetAVGLiveUpdateDir(rc, &folder)) return false;
    const std::string tool = folder + "\\avgmfapx.exe";
    if (!os::FileExists(tool)) {
      LogFileNotFound(rc, kName, tool);
      return false;
    }
    const std::string file = GetShortpath(rc, tool);
    if (RefusedFile(rc, kName, file)) return false;
    WriteLog(rc, "MSG : Executing " + file);
    std::string code, text;
    uint32_t timeout = 0;  // its default, 300 seconds
    const bool ok = fncShellExecuteWait(rc, file, "", &code, &text, &timeout);
    LogOutcome(rc, kName, file, ok);
    return ok;
  } catch (...) {
    LogTrap(rc, std::string(kName) + ". ", " ");
    return false;
  }
}
