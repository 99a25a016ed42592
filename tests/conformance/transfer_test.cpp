// Transfers against the loopback servers (the folder tests/conformance/server,
// the paths that misbehave set in transfer_servers.cpp): what each transport
// makes of a status, an empty body, a redirect and a body cut short, and the
// FTP calls a site update makes.
#include <chrono>
#include <cstdio>

#include "tests/conformance/conformance.h"

namespace conformance {
namespace {

// server/pub/page.txt
const std::string kPage = "The page the transfer tests fetch.\r\n";
// server/defs/avvdat-9001.zip
const std::string kPackage = std::string("PK\x03\x04") + " stand-in definition package\r\n";
// server/pub/cut.txt, of which the server sends only kCutAfter bytes (and
// none as /pub/unsent.txt).
constexpr size_t kCutAfter = 1000;
std::string CutPage() {
  std::string page;
  char line[64];
  for (int i = 0; i < 100; ++i) {
    std::snprintf(line, sizeof line, "line %04d of a page the server cuts short\r\n", i);
    page += line;
  }
  return page;
}
// The server's page for an error status.
std::string ErrorPage(const std::string& status) { return "<html><body><h1>" + status + "</h1></body></html>"; }

class TransferConformance : public ConformanceTest {
 protected:
  void SetUp() override {
    ConformanceTest::SetUp();
    if (HasFatalFailure()) return;
    servers_ = TransferServerAddresses();
    // Without its servers the suite fails: a skip would read as a pass.
    ASSERT_FALSE(servers_.http.empty()) << servers_.error;
    ASSERT_NE(servers_.ftpPort, 0) << servers_.error;
    ASSERT_EQ(os::InternetOpen(&session_), 0);
  }

  std::string Url(const std::string& path) const { return servers_.http + path; }

  ServerAddresses servers_;
  os::InternetHandle session_;
};

TEST_F(TransferConformance, EachTransportSeesTheStatusAndTheBodyTheServerSent) {
  struct Answer {
    const char* path;
    int status;
    std::string body;
  };
  const Answer answers[] = {
      {"/pub/page.txt", 200, kPage},
      {"/pub/empty.txt", 200, ""},  // Content-Length: 0
      {"/status/204", 204, ""},
      {"/status/304", 304, ""},
      {"/pub/missing.txt", 404, ErrorPage("404 Not Found")},
      {"/status/500", 500, ErrorPage("500 Internal Server Error")},
      // 302 Found to the page, its Location a full URL or a path.
      {"/moved/absolute.txt", 200, kPage},
      {"/moved/relative.txt", 200, kPage},
  };
  const std::string file = Scratch("download.bin");
  for (const Answer& a : answers) {
    SCOPED_TRACE(a.path);
    // Each download replaces what an earlier one left.
    WriteFile(file, "stale contents");
    int status = -1;
    const bool success = a.status >= 200 && a.status <= 299;
    EXPECT_EQ(os::URLDownloadToFile(Url(a.path), file, &status), success ? 0 : os::kHttpStatusNotSuccess);
    EXPECT_EQ(status, a.status);
    if (success) {
      EXPECT_EQ(ReadFile(file), a.body);
    } else {
      EXPECT_EQ(os::GetLastError(), static_cast<uint32_t>(os::kHttpStatusNotSuccess));
    }

    // The page read succeeds whatever the status.
    os::InternetHandle page;
    ASSERT_EQ(os::InternetOpenUrl(session_, Url(a.path), &page), 0);
    std::string read;
    ASSERT_EQ(os::InternetReadFile(page, 50000, &read), 0);
    EXPECT_EQ(read, a.body);
    ASSERT_EQ(os::InternetReadFile(page, 50000, &read), 0);
    EXPECT_EQ(read, "") << "a read past the end";

    std::string text = "unchanged";
    std::string error;
    status = -1;
    EXPECT_EQ(os::HttpRequestGet(Url(a.path), {}, "", 1 << 20, &status, &text, &error), 0) << error;
    EXPECT_EQ(status, a.status);
    EXPECT_EQ(text, a.body);

    WriteFile(file, "stale contents");
    status = -1;
    EXPECT_EQ(os::HttpRequestGet(Url(a.path), {}, file, 0, &status, &text, &error), 0) << error;
    EXPECT_EQ(status, a.status);
    EXPECT_EQ(ReadFile(file), a.body);
  }
}

TEST_F(TransferConformance, ReadsStopAtTheirLimit) {
  os::InternetHandle page;
  ASSERT_EQ(os::InternetOpenUrl(session_, Url("/pub/page.txt"), &page), 0);
  std::string read;
  ASSERT_EQ(os::InternetReadFile(page, 10, &read), 0);
  EXPECT_EQ(read, kPage.substr(0, 10));
  ASSERT_EQ(os::InternetReadFile(page, 50000, &read), 0);
  EXPECT_EQ(read, kPage.substr(10));

  int status = -1;
  std::string text;
  std::string error;
  EXPECT_EQ(os::HttpRequestGet(Url("/pub/page.txt"), {}, "", 10, &status, &text, &error), 0) << error;
  EXPECT_EQ(status, 200);
  EXPECT_EQ(text, kPage.substr(0, 10));
}

TEST_F(TransferConformance, ABodyCutShortOfItsLengthFailsTheDownloads) {
  struct Cut {
    const char* path;
    std::string arrived;
  };
  const std::string file = Scratch("cut.txt");
  for (const Cut& c : {Cut{"/pub/cut.txt", CutPage().substr(0, kCutAfter)}, Cut{"/pub/unsent.txt", ""}}) {
    SCOPED_TRACE(c.path);
    int status = -1;
    EXPECT_EQ(os::URLDownloadToFile(Url(c.path), file, &status), os::kInternetConnectionAborted) << status;
    EXPECT_EQ(os::GetLastError(), static_cast<uint32_t>(os::kInternetConnectionAborted));

    std::string text;
    std::string error;
    status = -1;
    EXPECT_EQ(os::HttpRequestGet(Url(c.path), {}, "", 1 << 20, &status, &text, &error),
              os::kInternetConnectionAborted)
        << status << " " << text.size();
    EXPECT_NE(error, "");
    error.clear();
    EXPECT_EQ(os::HttpRequestGet(Url(c.path), {}, file, 0, &status, &text, &error), os::kInternetConnectionAborted);
    EXPECT_NE(error, "");

    // The page read has no length check: it gets what arrived, if anything.
    os::InternetHandle page;
    ASSERT_EQ(os::InternetOpenUrl(session_, Url(c.path), &page), 0);
    std::string read;
    ASSERT_EQ(os::InternetReadFile(page, 50000, &read), 0);
    EXPECT_EQ(read, c.arrived);
  }
}

// Short limits for the slow-server tests, the defaults again afterwards.
class ShortLimits {
 public:
  ShortLimits() : saved_(os::GetTransferLimits()) {
    os::TransferLimits limits;
    limits.fileDeadlineMs = 2500;
    limits.pageDeadlineMs = 2500;
    limits.floorBytesPerSecond = 100;
    limits.floorWindowMs = 1000;
    os::SetTransferLimits(limits);
  }
  ~ShortLimits() { os::SetTransferLimits(saved_); }
  ShortLimits(const ShortLimits&) = delete;
  ShortLimits& operator=(const ShortLimits&) = delete;

 private:
  os::TransferLimits saved_;
};

TEST_F(TransferConformance, ASlowServerEndsEachTransferByItsLimits) {
  const ShortLimits limits;
  // Each path serves cut.txt (4,300 bytes); the limits: 2.5 s, 100 bytes a
  // second over 1 s.
  const char* const paths[] = {
      "/slow/trickle.txt",  // 1 byte a second: below the floor
      "/slow/steady.txt",   // 400 bytes a second: above it, but past the deadline
      "/slow/silent.txt",   // no headers for a minute
  };
  struct Transport {
    const char* name;
    long (*call)(const std::string& url, const std::string& file, const os::InternetHandle& session);
  };
  const Transport transports[] = {
      {"URLDownloadToFile",
       [](const std::string& url, const std::string& file, const os::InternetHandle&) {
         int status = 0;
         return os::URLDownloadToFile(url, file, &status);
       }},
      {"InternetOpenUrl and InternetReadFile",
       [](const std::string& url, const std::string&, const os::InternetHandle& session) {
         os::InternetHandle page;
         if (const long opened = os::InternetOpenUrl(session, url, &page); opened != 0) return opened;
         std::string read;
         return os::InternetReadFile(page, 50000, &read);
       }},
      {"HttpRequestGet text",
       [](const std::string& url, const std::string&, const os::InternetHandle&) {
         int status = 0;
         std::string text, error;
         return os::HttpRequestGet(url, {}, "", 1 << 20, &status, &text, &error);
       }},
      {"HttpRequestGet file",
       [](const std::string& url, const std::string& file, const os::InternetHandle&) {
         int status = 0;
         std::string text, error;
         return os::HttpRequestGet(url, {}, file, 0, &status, &text, &error);
       }},
  };
  for (const char* path : paths) {
    for (const Transport& t : transports) {
      SCOPED_TRACE(std::string(path) + " through " + t.name);
      // Under Wine a server that sends no headers holds every transport
      // 60 s whatever the time-outs set, and urlmon reports progress only
      // after long reads (a download at one byte a second ran 260 s against
      // these limits): those cases are not run there.
      const std::string transport = t.name, where = path;
      const bool wineWaits =
          where == "/slow/silent.txt" || (transport == "URLDownloadToFile" && where == "/slow/trickle.txt");
      if (CurrentBackend() == Backend::kWine && wineWaits) continue;
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(t.call(Url(path), Scratch("slow.bin"), session_), os::kInternetTimeout);
      const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      EXPECT_LT(took.count(), 8000) << "against limits of 2.5 s";
    }
  }
}

TEST_F(TransferConformance, APageReadStopsOnceItHasWhatItAskedFor) {
  const ShortLimits limits;
  // 400 bytes a second: 10 bytes are there at once, the whole page only
  // after the deadline.
  const auto start = std::chrono::steady_clock::now();
  os::InternetHandle page;
  ASSERT_EQ(os::InternetOpenUrl(session_, Url("/slow/steady.txt"), &page), 0);
  std::string read;
  ASSERT_EQ(os::InternetReadFile(page, 10, &read), 0);
  EXPECT_EQ(read, CutPage().substr(0, 10));

  int status = -1;
  std::string text, error;
  EXPECT_EQ(os::HttpRequestGet(Url("/slow/steady.txt"), {}, "", 10, &status, &text, &error), 0) << error;
  EXPECT_EQ(status, 200);
  EXPECT_EQ(text, CutPage().substr(0, 10));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_LT(took.count(), 2000);
}

TEST_F(TransferConformance, AnFtpUrlHasNoStatus) {
  const std::string base = "ftp://" + servers_.ftpHost + ":" + std::to_string(servers_.ftpPort);
  const std::string file = Scratch("avvdat-9001.zip");
  int status = -1;
  EXPECT_EQ(os::URLDownloadToFile(base + "/defs/avvdat-9001.zip", file, &status), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(file), kPackage);

  os::InternetHandle page;
  ASSERT_EQ(os::InternetOpenUrl(session_, base + "/defs/avvdat-9001.zip", &page), 0);
  std::string read;
  ASSERT_EQ(os::InternetReadFile(page, 50000, &read), 0);
  EXPECT_EQ(read, kPackage);

  // A missing file is the server's refusal. URLDownloadToFile is not asked:
  // under Wine it never returns from one (urlmon's ftp), and the suite would hang.
  os::InternetHandle missing;
  EXPECT_EQ(os::InternetOpenUrl(session_, base + "/defs/avvdat-0000.zip", &missing), os::kInternetExtendedError);
}

class FtpConformance : public TransferConformance {
 protected:
  void SetUp() override {
    TransferConformance::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(os::InternetConnectFtp(session_, servers_.ftpHost, servers_.ftpPort, &ftp_), 0);
    ASSERT_EQ(os::FtpSetCurrentDirectory(ftp_, "/defs"), 0);
  }

  os::InternetHandle ftp_;
};

TEST_F(FtpConformance, AFileFoundByItsPatternIsFetched) {
  struct Search {
    const char* pattern;
    long result;
  };
  // server/defs holds avvdat-9001.zip and readme.txt.
  for (const Search& s : {Search{"avvdat-*.zip", 0}, Search{"avvdat-????.zip", 0}, Search{"*.zip", 0},
                          Search{"avvdat-???.zip", os::kErrorNoMoreFiles}, Search{"*.exe", os::kErrorNoMoreFiles}}) {
    SCOPED_TRACE(s.pattern);
    std::string name = "unchanged";
    EXPECT_EQ(os::FtpFindFirstFile(ftp_, s.pattern, &name), s.result);
    if (s.result == 0) {
      EXPECT_EQ(name, "avvdat-9001.zip");
    } else {
      EXPECT_EQ(os::GetLastError(), static_cast<uint32_t>(s.result));
    }
  }

  const std::string local = Scratch("avvdat-9001.zip");
  WriteFile(local, "stale contents");
  ASSERT_EQ(os::FtpGetFile(ftp_, "avvdat-9001.zip", local), 0);
  EXPECT_EQ(ReadFile(local), kPackage);
}

TEST_F(FtpConformance, WhatIsMissingIsTheServersRefusal) {
  struct Missing {
    const char* what;
    long (*call)(const os::InternetHandle& ftp, const std::string& local);
  };
  const Missing cases[] = {
      {"a folder",
       [](const os::InternetHandle& ftp, const std::string&) { return os::FtpSetCurrentDirectory(ftp, "/missing"); }},
      {"a file",
       [](const os::InternetHandle& ftp, const std::string& local) {
         return os::FtpGetFile(ftp, "avvdat-0000.zip", local);
       }},
  };
  for (const Missing& m : cases) {
    SCOPED_TRACE(m.what);
    EXPECT_EQ(m.call(ftp_, Scratch("got.bin")), os::kInternetExtendedError);
    EXPECT_EQ(os::GetLastError(), static_cast<uint32_t>(os::kInternetExtendedError));
  }
  // A failed change of folder keeps the current one.
  std::string name;
  EXPECT_EQ(os::FtpFindFirstFile(ftp_, "*.zip", &name), 0);
  EXPECT_EQ(name, "avvdat-9001.zip");
}

}  // namespace
}  // namespace conformance
