#include "tests/conformance/transfer_servers.h"

namespace conformance {

// transfer_test.cpp asks for these paths by name.
TransferServers::TransferServers(const std::filesystem::path& root)
    : http_(std::make_unique<scenario::HttpFolderServer>(
          root, std::map<std::string, scenario::HttpRule>{
                    {"/status/204", {204, 0, -1}},
                    {"/status/304", {304, 0, -1}},
                    {"/status/500", {500, 0, -1}},
                    // 4,300 bytes announced, 1,000 sent.
                    {"/pub/cut.txt", {0, 0, 1000}},
                    // The same, none of it sent.
                    {"/pub/unsent.txt", {0, 0, 0}},
                })),
      ftp_(std::make_unique<scenario::FtpFolderServer>(root)) {
  http_->ServeFile("/pub/unsent.txt", root / "pub" / "cut.txt");
  http_->Redirect("/moved/absolute.txt", http_->BaseUrl() + "/pub/page.txt");
  http_->Redirect("/moved/relative.txt", "/pub/page.txt");
}

}  // namespace conformance
