// VIPRE: the command-line scanner's definition update.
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

constexpr uint32_t kVipreWaitMs = 120000;

}  // namespace

bool fncVipreLiveUpdate(RunContext& rc) {
  constexpr const char* kName = "fncVipreLiveUpdate";
  try {
    WriteLog(rc, std::string("MSG : Executing Function ") + kName);
    const std::string folder = CleanFolder(rc.VipreInstallPath);
    const std::string tool = folder + "\\SBAMCommandLineScanner.exe";
    if (folder.empty() || !os::FileExists(tool)) {
      LogFileNotFound(rc, kName, tool);
      return false;
    }
    const std::string file = WithSlash(GetShortpath(rc, folder)) + "SBAMCommandLineScanner.exe";
    if (RefusedFile(rc, kName, file)) return false;
    const std::string command = file + " /updatedefs";
    WriteLog(rc, "MSG : Executing " + command);
    std::string code, text;
    uint32_t timeout = kVipreWaitMs;
    const bool ok = fncShellExecuteWait(rc, file, "/updatedefs", &code, &text, &timeout);
    LogOutcome(rc, kName, command, ok);
    return ok;
  } catch (...) {
    LogTrap(rc, std::string(kName) + ". ", " ");
    return false;
  }
}
