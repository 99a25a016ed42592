// avconformance.exe: the conformance suite on the win32 backend (Windows, or
// Wine), and the child program its process tests start.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/conformance/conformance.h"

namespace conformance {

Backend CurrentBackend() {
  // Wine's ntdll exports its version; Windows' does not.
  static const bool wine =
      ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
  return wine ? Backend::kWine : Backend::kWindows;
}

int MachineBits() {
  SYSTEM_INFO info{};
  ::GetNativeSystemInfo(&info);
  return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_INTEL ? 32 : 64;
}

void PrepareMachine() {}
void ReleaseMachine() {}

// The host's servers, named by scripts/wine-conformance.sh (Wine passes the
// host environment through).
ServerAddresses TransferServerAddresses() {
  ServerAddresses addresses;
  const char* http = std::getenv("AVDEF_CONFORMANCE_HTTP");
  const char* ftp = std::getenv("AVDEF_CONFORMANCE_FTP");
  if (http == nullptr || ftp == nullptr) {
    addresses.error = "AVDEF_CONFORMANCE_HTTP and AVDEF_CONFORMANCE_FTP are not set "
                      "(scripts/wine-conformance.sh sets them)";
    return addresses;
  }
  const char* colon = std::strrchr(ftp, ':');
  const unsigned long port = colon != nullptr ? std::strtoul(colon + 1, nullptr, 10) : 0;
  if (port == 0 || port > 65535) {
    addresses.error = std::string("AVDEF_CONFORMANCE_FTP is not host:port: ") + ftp;
    return addresses;
  }
  addresses.http = http;
  addresses.ftpHost.assign(ftp, colon);
  addresses.ftpPort = static_cast<uint16_t>(port);
  return addresses;
}

}  // namespace conformance

int main(int argc, char** argv) {
  if (argc == 4 && conformance::kChildFlag == argv[1]) {
    ::Sleep(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
    return static_cast<int>(std::strtoul(argv[3], nullptr, 10));
  }
  testing::InitGoogleTest(&argc, argv);
  std::printf("avconformance: win32 backend on %s\n", conformance::BackendName());
  return RUN_ALL_TESTS();
}
