// Batch files and cmd /c lines as the simulated machine's command
// interpreter meets them: the agent writes some, but a batch file left in a
// product's folder is anybody's text. Whatever it holds, the interpreter
// works through it, ends or is ended, and never crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_machine.h"
#include "platform/os.h"
#include "platform/sim/cmd.h"

namespace {

// Runs a command line and waits a bounded virtual time; what still runs is
// ended, and must then be over.
void RunBounded(const std::string& commandLine) {
  os::ProcessHandle process;
  if (os::CreateProcess(commandLine, true, &process, nullptr) != 0) return;
  if (os::WaitForSingleObject(process, 10 * 60 * 1000) != os::kWaitObject0) {
    (void)os::TerminateProcess(process, 1);
  }
  uint32_t exitCode = 0;
  if (!os::GetExitCodeProcess(process, &exitCode) || exitCode == os::kStillActive) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Machine machine;
  const std::string text(reinterpret_cast<const char*>(data), size);
  machine.Host("drive_c/Program Files (x86)/Agent/AVUpdate/fuzz.bat", text);
  RunContext rc;
  machine.Start(rc);

  (void)sim::ExpandPercent(text, true, "C:\\fuzz.bat");
  (void)sim::ExpandPercent(text, false, "");
  (void)sim::CmdCommandText(text);

  RunBounded("cmd.exe /c \"" + std::string(fuzz::kAppFolder) + "\\fuzz.bat\"");
  const size_t end = text.find_first_of("\r\n");
  RunBounded("cmd.exe /c " + text.substr(0, end));
  return 0;
}
