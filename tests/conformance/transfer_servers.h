// The loopback servers of the transfer tests (Linux only): the HTTP and FTP
// folder servers over tests/conformance/server with the paths that misbehave
// on purpose. The sim suite starts them in-process; conformance_servers starts
// them for the suite under Wine.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "tests/scenario/servers.h"

namespace conformance {

class TransferServers {
 public:
  explicit TransferServers(const std::filesystem::path& root);

  std::string HttpUrl() const { return http_->BaseUrl(); }
  // 0 when the FTP server did not start; FtpError() says why.
  int FtpPort() const { return ftp_->port(); }
  const std::string& FtpError() const { return ftp_->error(); }

 private:
  std::unique_ptr<scenario::HttpFolderServer> http_;
  std::unique_ptr<scenario::FtpFolderServer> ftp_;
};

}  // namespace conformance
