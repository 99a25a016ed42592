// The sim side of the conformance suite: every test runs on a new simulated
// machine whose program file is the child the process tests start.
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "tests/conformance/conformance.h"
#include "tests/conformance/transfer_servers.h"
#include "tests/platform/sim/sim_fixture.h"

namespace conformance {
namespace {

std::unique_ptr<simtest::TempMachine> g_machine;

}  // namespace

Backend CurrentBackend() { return Backend::kSim; }

int MachineBits() {
  const char* bits = std::getenv("AVDEF_CONFORMANCE_BITS");
  return bits != nullptr && std::string(bits) == "32" ? 32 : 64;
}

void PrepareMachine() {
  g_machine = std::make_unique<simtest::TempMachine>();
  g_machine->Mkdir("drive_c/Windows/TEMP");
  g_machine->Mkdir("drive_c/Windows/system32/drivers/etc");
  if (MachineBits() == 64) g_machine->Mkdir("drive_c/Windows/SysWOW64");
  g_machine->Write("drive_c/avdef-conformance/avconformance.exe", "MZ");
  // As on Windows, the signed file is the program with its signature added.
  const std::string program = "MZ" + std::string(8192, 'x');
  g_machine->Write("drive_c/avdef-signed/signed.exe", program + "signature");
  g_machine->Write("drive_c/avdef-signed/unsigned.exe", program);
  g_machine->Mkdir("drive_c/avdef-tool");
  std::filesystem::copy_file(AVDEF_VENDORTOOL, g_machine->dir() + "/drive_c/avdef-tool/vendortool.exe");
  // The child runs as avconformance.exe does on Windows when asked to.
  g_machine->Ini("[System]\r\n"
                 "ProgramPath=C:\\avdef-conformance\\avconformance.exe\r\n"
                 "Bits=" + std::to_string(MachineBits()) + "\r\n"
                 "[Programs]\r\n"
                 "C:\\avdef-conformance\\avconformance.exe=runs=" +
                 std::to_string(kChildRunsMs) + " exit=" + std::to_string(kChildExitCode) + "\r\n" +
                 "[Signatures]\r\n" + kSignedFolder + "\\signed.exe=valid|" + kSignerName + "\r\n" +
                 "[Services]\r\n" + kRunningService + "=running\r\n" + kStartingService + "=startpend\r\n");
  const std::string error = g_machine->Load();
  ASSERT_EQ(error, "");
}

void ReleaseMachine() { g_machine.reset(); }

// The transfer servers: started with the first test that asks, kept for the
// rest of the run (the sim's transfers are real ones, through libcurl).
ServerAddresses TransferServerAddresses() {
  static TransferServers servers(AVDEF_CONFORMANCE_SERVER_DIR);
  ServerAddresses addresses;
  addresses.http = servers.HttpUrl();
  if (servers.FtpPort() != 0) {
    addresses.ftpHost = "127.0.0.1";
    addresses.ftpPort = static_cast<uint16_t>(servers.FtpPort());
  } else {
    addresses.error = servers.FtpError();
  }
  return addresses;
}

}  // namespace conformance
