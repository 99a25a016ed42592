// The OS seam's conformance suite: tests written once against os:: calls and
// run on both backends (the sim inside avconformance, the win32 backend as
// avconformance.exe under Wine or on Windows). Where the backends truly
// differ, a test states each one's result with PerBackend and says why.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os.h"

namespace conformance {

enum class Backend { kSim, kWine, kWindows };
// Defined by the backend's own file (sim_machine.cpp, win32_main.cpp).
Backend CurrentBackend();
const char* BackendName();

// One expectation per backend, for the places where they differ.
template <typename T>
struct PerBackend {
  T sim, wine, windows;
  const T& Get() const {
    switch (CurrentBackend()) {
      case Backend::kSim:
        return sim;
      case Backend::kWine:
        return wine;
      case Backend::kWindows:
        break;
    }
    return windows;
  }
};

// Scratch key below HKEY_LOCAL_MACHINE: SOFTWARE, because only that subtree
// has two views (HKEY_CURRENT_USER\Software is shared by both).
inline const std::string kScratchKey = "SOFTWARE\\avdef-conformance";

// The program a test starts as a child: on Windows avconformance.exe itself,
// which sleeps kChildRunsMs and exits with kChildExitCode when given
// kChildFlag; on the sim the machine says the same of the program's file.
constexpr uint32_t kChildRunsMs = 3000;
constexpr uint32_t kChildExitCode = 7;
inline const std::string kChildFlag = "--conformance-child";
std::string ChildCommandLine();

// Signed files the signature tests read, made before the suite runs (under
// Wine by scripts/wine-conformance.sh with osslsigncode and a throwaway
// certificate whose CN is kSignerName; on the sim by [Signatures]):
// kSignedFolder\signed.exe, validly signed, and kSignedFolder\unsigned.exe,
// the same program without a signature.
inline const std::string kSignedFolder = "C:\\avdef-signed";
inline const std::string kSignerName = "Avdef Conformance / Test, Inc.";

// The project's stand-in tool (tests/tools/vendortool.cpp), placed on the
// machine before the suite runs (under Wine by scripts/wine-conformance.sh, on
// the sim by the machine itself): the program of the job and window tests.
inline const std::string kStandInTool = "C:\\avdef-tool\\vendortool.exe";

// Services the suite's machine has, run by the stand-in tool in its service
// mode: kRunningService running, kStartingService stuck in start pending.
inline const std::string kRunningService = "AvdefConformance";
inline const std::string kStartingService = "AvdefConformanceStarting";

// Polls `done` every 50 ms (the sim's clock advances) for at most ms; whether
// it came true.
template <typename Done>
bool WaitUntil(Done done, uint32_t ms) {
  for (uint32_t waited = 0;; waited += 50) {
    if (done()) return true;
    if (waited >= ms) return false;
    os::Sleep(50);
  }
}

// The loopback HTTP and FTP servers the transfer tests fetch from, serving
// tests/conformance/server (transfer_servers.cpp). The sim starts them
// in-process; under Wine scripts/wine-conformance.sh starts them on the host
// and passes AVDEF_CONFORMANCE_HTTP ("http://127.0.0.1:<port>") and
// AVDEF_CONFORMANCE_FTP ("127.0.0.1:<port>"). Empty, with error saying why,
// when they are not running.
struct ServerAddresses {
  std::string http;  // base URL, no trailing "/"
  std::string ftpHost;
  uint16_t ftpPort = 0;
  std::string error;
};
ServerAddresses TransferServerAddresses();

// Whether the machine is 64-bit or 32-bit Windows, known apart from the seam:
// the sim's from how it was made (AVDEF_CONFORMANCE_BITS=32 makes a 32-bit
// one), Windows' from GetNativeSystemInfo.
int MachineBits();

// Sim: loads a new simulated machine; win32: the machine is the real one.
void PrepareMachine();
void ReleaseMachine();

// A fresh machine (sim), an empty scratch folder and no scratch key in either
// view; both are removed afterwards.
class ConformanceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A path inside the scratch folder.
  std::string Scratch(const std::string& relative) const { return folder_ + "\\" + relative; }
  const std::string& folder() const { return folder_; }

  // Writes a whole file (asserting success).
  void WriteFile(const std::string& path, const std::string& bytes) const;
  std::string ReadFile(const std::string& path) const;
  // A copy of the stand-in tool in the scratch folder with this behaviour
  // (lines of its [tool] section); returns its path.
  std::string StandIn(const std::string& name, const std::string& behaviour) const;

 private:
  std::string folder_;
};

}  // namespace conformance
