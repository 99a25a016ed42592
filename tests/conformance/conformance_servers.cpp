// The transfer tests' servers for the suite under Wine, where the exe cannot
// start host programs: serves the folder given, prints the two lines
// "http=<base URL>" and "ftp=127.0.0.1:<port>", and runs until SIGTERM or
// SIGINT (then stops the FTP server's python child too).
//   conformance_servers tests/conformance/server
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "tests/conformance/transfer_servers.h"

namespace {

int g_stopPipe[2] = {-1, -1};

void OnStop(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_stopPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: conformance_servers <folder>\n");
    return 2;
  }
  // A handler rather than a blocked mask: the FTP server's child inherits a
  // mask, and would then ignore the SIGTERM that ends it.
  if (::pipe(g_stopPipe) != 0) return 1;
  struct sigaction action = {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);

  conformance::TransferServers servers(argv[1]);
  if (servers.FtpPort() == 0) {
    std::fprintf(stderr, "conformance_servers: %s\n", servers.FtpError().c_str());
    return 1;
  }
  std::printf("http=%s\nftp=127.0.0.1:%d\n", servers.HttpUrl().c_str(), servers.FtpPort());
  std::fflush(stdout);
  char byte = 0;
  while (::read(g_stopPipe[0], &byte, 1) < 0) {
  }
  return 0;
}
