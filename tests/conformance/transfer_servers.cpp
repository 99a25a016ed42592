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
                    // cut.txt whole, slowly: one byte a second, 400 bytes a
                    // second, and headers only after a minute.
                    {"/slow/trickle.txt", {0, 0, -1, 1}},
                    {"/slow/steady.txt", {0, 0, -1, 400}},
                    {"/slow/silent.txt", {0, 60000, -1}},
                })),
      ftp_(std::make_unique<scenario::FtpFolderServer>(root)) {
  http_->ServeFile("/pub/unsent.txt", root / "pub" / "cut.txt");
  for (const char* slow : {"/slow/trickle.txt", "/slow/steady.txt", "/slow/silent.txt"}) {
    http_->ServeFile(slow, root / "pub" / "cut.txt");
  }
  http_->Redirect("/moved/absolute.txt", http_->BaseUrl() + "/pub/page.txt");
  http_->Redirect("/moved/relative.txt", "/pub/page.txt");
}

}  // namespace conformance
