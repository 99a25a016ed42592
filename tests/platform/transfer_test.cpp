/*
 * Exercises the agent's transfer routines against local HTTP and FTP folder servers serving a
 * temporary tree: the single WinInet page read, the request object's page read and download,
 * URL-to-file download, FTP find-and-get, proxy settings, disk faults while saving, a throughput
 * floor, the order in which transports are retried and the scrubbing of URLs for the log. The
 * fixture writes the tree in SetUp, each test starts its servers over that tree, and then Start
 * installs and starts the agent on a sim machine and sets the run's identity. Results are checked
 * through return values, files on the sim machine and the lines the sim log holds.
 */
#include "platform/transfer.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/dates.h"
#include "platform/identity.h"
#include "platform/sim/machine.h"
#include "tests/scenario/servers.h"
#include "tests/support/agent_machine.h"

namespace {

const std::string kApp = SimMachine::kAppFolder;

class Transfers : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries the process id so separate test processes do not share one tree.
    root_ = std::filesystem::temp_directory_path() / ("avdef-transfer-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_ / "pub" / "defs");
    // A marker that lies beyond the first 50,000 bytes.
    std::ofstream(root_ / "pub" / "page.html", std::ios::binary) << std::string(60000, ' ') << "MARKER";
    std::ofstream(root_ / "pub" / "defs" / "avvdat-9001.zip", std::ios::binary) << "zip bytes";
    std::ofstream(root_ / "pub" / "defs" / "readme.txt", std::ios::binary) << "text";
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // The default ini gives the agent a Download section; tests that need proxy settings pass their
  // own ini instead.
  void Start(const std::string& kovaMobile = "[Download]\r\nAVDownload=x\r\n") {
    InstallAgent(m_, "", "2026-12-07 00:41:50", kovaMobile);
    m_.Start(rc_);
    SetIdentity(rc_);
  }
  bool Logged(const std::string& line) const { return m_.Logged(line); }
  // Unlike Logged, this searches every message for a substring, for lines whose tail (error text,
  // URL) varies.
  bool LogHas(const std::string& text) const {
    for (const std::string& line : m_.LogMessages()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::filesystem::path root_;
  SimMachine m_;
  RunContext rc_;
};

TEST_F(Transfers, TheWinInetReadIsOneReadOfAtMost50000Bytes) {
  scenario::HttpFolderServer server(root_, {});
  Start();
  std::string page;
  ASSERT_TRUE(InetReadPage(rc_, "fncNortonDefinition", server.BaseUrl() + "/pub/page.html", &page));
  // The page is 60,006 bytes, but a single read returns at most 50,000, so it stops short of the
  // marker at offset 60,000.
  EXPECT_EQ(page.size(), 50000u);
  EXPECT_EQ(page.find("MARKER"), std::string::npos);
  for (const char* line : {"MSG : Executing Function InternetOpen", "MSG : Successfully Executed Function InternetOpen",
                           "MSG : Executing Function InternetOpenURL", "MSG : Successfully Executed Function InternetOpenURL",
                           "MSG : Executing Function InternetReadFile",
                           "MSG : Successfully Executed Function InternetReadFile"}) {
    EXPECT_TRUE(Logged(line)) << line;
  }
  // The request object reads the whole page.
  std::string whole;
  ASSERT_TRUE(HttpRequestPage(rc_, "fncNortonDefinition", server.BaseUrl() + "/pub/page.html", &whole));
  EXPECT_NE(whole.find("MARKER"), std::string::npos);

  // The port comes from a temporary server that is gone once this statement ends, so the test
  // relies on that port then refusing connections.
  const std::string refused = "http://127.0.0.1:" + std::to_string(scenario::HttpFolderServer(root_, {}).port()) + "/x";
  EXPECT_FALSE(InetReadPage(rc_, "fncNortonDefinition", refused, &page));
  // The line ends with the error number and a dash; whatever follows the dash is not checked.
  EXPECT_TRUE(LogHas("ERR : fncNortonDefinition - InternetOpenUrl - Failed to open an internet URL. " + refused + " 12029-"));
}

TEST_F(Transfers, TheRequestObjectSucceedsBelow300Only) {
  // Each route answers its path with the given status and an empty body; other paths fall through
  // to files under root_.
  scenario::HttpFolderServer server(root_, {{"/304", {304, 0, -1}}, {"/204", {204, 0, -1}}, {"/500", {500, 0, -1}}});
  Start();
  struct Case {
    const char* path;
    bool ok;
  };
  // Success means a status below 300: 204 and the 200 for readme.txt pass, while 304 and 500 fail
  // even though the server answered.
  for (const Case& c : {Case{"/204", true}, Case{"/304", false}, Case{"/500", false}, Case{"/pub/defs/readme.txt", true}}) {
    // The buffer is preset so the 204 case proves it is overwritten with an empty body rather than
    // left alone.
    std::string page = "unchanged";
    EXPECT_EQ(HttpRequestPage(rc_, "fncMSEDefinition", server.BaseUrl() + c.path, &page), c.ok) << c.path;
    if (std::string(c.path) == "/204") {
      EXPECT_EQ(page, "");
    }
    if (!c.ok) {
      // The exchange itself worked, so the last error's text is the system's own for 0.
      EXPECT_TRUE(LogHas("ERR : fncMSEDefinition - WinHttpRequest.Status = " + std::string(c.path).substr(1) +
                         " - Failed to read an internet file. " + server.BaseUrl() + c.path +
                         " 0-The operation completed successfully."))
          << c.path;
    }
  }
  // No answer at all is what the request object raises: the operation's handler line.
  const std::string refused = "http://127.0.0.1:" + std::to_string(scenario::HttpFolderServer(root_, {}).port()) + "/x";
  std::string none;
  EXPECT_FALSE(HttpRequestPage(rc_, "fncMSEDefinition", refused, &none));
  EXPECT_TRUE(LogHas("ERR : fncMSEDefinition -2147012867 A connection with the server could not be established"));
  // A download over a refused connection fails with the same handler line as the page read.
  EXPECT_FALSE(HttpRequestDownload(rc_, "fncMSEDownload", refused, kApp + "\\mse.exe", false));
  EXPECT_TRUE(LogHas("ERR : fncMSEDownload -2147012867 A connection with the server could not be established"));
  // A download needs a body: 204 is no package.
  EXPECT_FALSE(HttpRequestDownload(rc_, "fncMSEDownload", server.BaseUrl() + "/204", kApp + "\\mse.exe", false));
  // The failed 204 download leaves no file behind, so the later download starts from a clean
  // target.
  EXPECT_FALSE(m_.Exists(kApp + "\\mse.exe"));
  EXPECT_TRUE(HttpRequestDownload(rc_, "fncMSEDownload", server.BaseUrl() + "/pub/defs/readme.txt",
                                  kApp + "\\mse.exe", false));
  EXPECT_EQ(m_.Read(kApp + "\\mse.exe"), "text");
}

TEST_F(Transfers, TheRequestObjectGoesThroughTheAgentsProxyWithItsCredentials) {
  // user "proxyuser", password "Pa55w0rd", encoded as the agent stores them.
  scenario::HttpFolderServer proxy(root_, {}, "proxyuser:Pa55w0rd");
  Start("[ProxySettings]\r\nProxyIP=localhost\r\nProxyPort=" + std::to_string(proxy.port()) +
        "\r\nProxuUobdKiha=878X177P126D164K530M935C217N536K013\r\nMnusiParlobob=47S67X24T54M321C25P197M257\r\n");
  std::string page;
  // The target need not exist: the proxy serves it.
  ASSERT_TRUE(HttpRequestPage(rc_, "fncAVGDefinition", "http://avg.invalid/pub/defs/readme.txt", &page));
  EXPECT_EQ(page, "text");
  // Exactly one request reached the proxy, and it arrived in proxy form for the path on the
  // unreachable host.
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(proxy.Requests()[0], "GET /pub/defs/readme.txt (proxy)");
  // Neither the user name nor the password may appear in any log line.
  for (const std::string& line : m_.LogMessages()) {
    EXPECT_EQ(line.find("Pa55w0rd"), std::string::npos) << line;
    EXPECT_EQ(line.find("proxyuser"), std::string::npos) << line;
  }
  // Passing true asks for proxy options; passing false yields no proxy at all.
  const os::HttpRequestOptions o = RequestOptions(rc_, true);
  EXPECT_EQ(o.proxy, "localhost:" + std::to_string(proxy.port()));
  EXPECT_EQ(o.proxyBypass, "*.intra");
  EXPECT_TRUE(o.proxyCredentials);
  EXPECT_EQ(RequestOptions(rc_, false).proxy, "");
}

TEST_F(Transfers, ProxySettingsAreReadOnceAndABadUserNameDropsTheCredentials) {
  // The user name holds a part that is not a number, so decoding it fails and the credentials are
  // dropped, while the host is still used.
  Start("[ProxySettings]\r\nProxyIP=proxy.intra\r\nProxyUserName=12Hx\r\nProxyPassword=112H119\r\n");
  // Three calls give the same result, and the single error line counted below shows the settings
  // were decoded once, not on each call.
  for (int i = 0; i < 3; ++i) {
    const os::HttpRequestOptions o = RequestOptions(rc_, true);
    EXPECT_EQ(o.proxy, "proxy.intra");
    EXPECT_FALSE(o.proxyCredentials);
    EXPECT_EQ(o.proxyPassword, "");
  }
  int errors = 0;
  for (const std::string& line : m_.LogMessages()) errors += line == "ERR : DecryptString 13 Type mismatch";
  EXPECT_EQ(errors, 1);

  // A user with an empty password still sends credentials.
  SimMachine other;
  // The host is trimmed of its spaces, an empty port adds no ":port" suffix, and a user with no
  // password key still counts as credentials.
  InstallAgent(other, "", "2026-12-07 00:41:50", "[ProxySettings]\r\nProxyIP= p \r\nProxyPort=\r\nProxyUserName=117\r\n");
  RunContext rc;
  other.Start(rc);
  SetIdentity(rc);
  const os::HttpRequestOptions o = RequestOptions(rc, true);
  EXPECT_EQ(o.proxy, "p");
  EXPECT_TRUE(o.proxyCredentials);
  EXPECT_EQ(o.proxyUser, "u");
  EXPECT_EQ(o.proxyPassword, "");
}

TEST_F(Transfers, FtpFindsTheFirstMatchAndGetsItByItsListedName) {
  scenario::FtpFolderServer ftp(root_);
  ASSERT_NE(ftp.port(), 0) << ftp.error();
  Start();
  // The target is host with port, a remote directory and a name pattern matched against the
  // listing.
  const FtpTarget target{"127.0.0.1:" + std::to_string(ftp.port()), "pub/defs", "avvdat-*.zip"};
  std::string upper;
  // An empty local path only finds the first match and reports its upper-cased name; nothing is
  // saved, as the check below confirms.
  ASSERT_TRUE(FtpOperation(rc_, "fncMcAfeeDefinition", target, "", &upper));
  EXPECT_EQ(upper, "AVVDAT-9001.ZIP");
  EXPECT_TRUE(Logged("MSG : Executing Function InternetConnect."));
  EXPECT_FALSE(m_.Exists(kApp + "\\avvdat.zip"));

  // The server's names are case-sensitive: the get must ask for the listed name.
  ASSERT_TRUE(FtpOperation(rc_, "fncMcAfeeDownload", target, kApp + "\\avvdat.zip", &upper));
  EXPECT_EQ(m_.Read(kApp + "\\avvdat.zip"), "zip bytes");
  EXPECT_TRUE(Logged("MSG : Executing Function InternetConnect"));
  EXPECT_TRUE(Logged("MSG : Executing Function FtpSetCurrentDirectory"));
  EXPECT_TRUE(Logged("MSG : Executing Function FtpGetFile"));

  // A pattern matching nothing fails at the find step with error 18 in the log.
  EXPECT_FALSE(FtpOperation(rc_, "fncMcAfeeDefinition", {target.host, "pub/defs", "sdat*.exe"}, "", &upper));
  EXPECT_TRUE(Logged("ERR : fncMcAfeeDefinition - FtpFindFirstFile - Failed to find the FTP File 18-There are no more files."));
  // A directory that does not exist fails earlier, at the change of directory.
  EXPECT_FALSE(FtpOperation(rc_, "fncMcAfeeDefinition", {target.host, "pub/none", "*"}, "", &upper));
  EXPECT_TRUE(LogHas("ERR : fncMcAfeeDefinition - FtpSetCurrentDirectory - Failed to set the FTP Directory. 12003-"));
}

// Each transport that saves a file, on the machine's C:.
struct Saver {
  // Labels the save in traces and names the file saved in the later success loop.
  const char* name;
  int linesFirst;  // log lines it writes before the file
  // Each lambda ignores the server address its transport does not use.
  bool (*save)(RunContext& rc, const std::string& http, const std::string& ftpHost, const std::string& path);
};
const Saver kSavers[] = {
    {"URL-to-file", 0,
     [](RunContext& rc, const std::string& http, const std::string&, const std::string& path) {
       return UrlDownloadOperation(rc, "fncMESHTTPDownload", http + "/pub/big.bin", path);
     }},
    {"request object", 0,
     [](RunContext& rc, const std::string& http, const std::string&, const std::string& path) {
       return HttpRequestDownload(rc, "fncMSEDownload", http + "/pub/big.bin", path, false);
     }},
    {"FTP", 4,
     [](RunContext& rc, const std::string&, const std::string& ftpHost, const std::string& path) {
       std::string upper;
       return FtpOperation(rc, "fncMcAfeeDownload", {ftpHost, "pub", "big.bin"}, path, &upper);
     }},
};

TEST_F(Transfers, ADownloadMeetsAFullOrRefusingDiskAsAnyWriteDoes) {
  // 600 KB: the download writes several blocks.
  std::ofstream(root_ / "pub" / "big.bin", std::ios::binary) << std::string(600 * 1024, 'x');
  scenario::HttpFolderServer server(root_, {});
  scenario::FtpFolderServer ftp(root_);
  ASSERT_NE(ftp.port(), 0) << ftp.error();
  const std::string ftpHost = "127.0.0.1:" + std::to_string(ftp.port());
  const std::string older = kApp + "\\pkg.bin";
  const std::string refused = kApp + "\\Refused";
  // An older file already sits at the target so the test can show a failed save leaves it intact.
  m_.File(older, "an older package");
  // Writing a file inside Refused creates that folder so the denial below has something to apply
  // to.
  m_.File(refused + "\\.keep", "");
  // The machine ini denies writes under Refused, so saving there fails with an access error.
  m_.MachineIni("[Denied]\r\n" + refused + "=write\r\n");
  Start();
  struct Fault {
    const char* what;
    std::string path;
    sim::Faults faults;
    const char* text;
  };
  for (const Saver& saver : kSavers) {
    sim::Faults full, failed;
    // 300 KB free against a 600 KB file lets the save start and then run out midway.
    full.freeSpace = 300 * 1024;
    // Its lines, the temporary file, its first block, its second block.
    failed.failWrite = saver.linesFirst + 3;
    const Fault faults[] = {
        {"a full disk", older, full, "There is not enough space on the disk."},
        {"a failed write", older, failed, "There is not enough space on the disk."},
        {"a folder that refuses changes", refused + "\\pkg.bin", {}, "Access is denied."},
    };
    for (const Fault& f : faults) {
      SCOPED_TRACE(std::string(saver.name) + ", " + f.what);
      // Only lines logged after this point count, so an earlier save's message cannot satisfy the
      // check.
      const size_t seen = m_.LogMessages().size();
      sim::SetFaults(f.faults);
      EXPECT_FALSE(saver.save(rc_, server.BaseUrl(), ftpHost, f.path));
      // Faults are cleared before the log is read and before the next case, so the reads
      // themselves are not hit.
      sim::SetFaults({});
      const std::vector<std::string> lines = m_.LogMessages();
      EXPECT_TRUE(std::any_of(lines.begin() + static_cast<ptrdiff_t>(seen), lines.end(),
                              [&](const std::string& line) { return line.find(f.text) != std::string::npos; }));
      // A failed save leaves no temporary file behind.
      EXPECT_FALSE(m_.Exists(f.path + ".avdef-tmp"));
    }
    // After all three failures the older package still holds its old content.
    EXPECT_EQ(m_.Read(older), "an older package");
  }
  // With room, each one saves the file whole.
  for (const Saver& saver : kSavers) {
    SCOPED_TRACE(saver.name);
    // Each transport saves to a file named after it, e.g. "URL-to-file.bin", so the three results
    // do not overwrite one another.
    const std::string path = kApp + "\\" + saver.name + ".bin";
    ASSERT_TRUE(saver.save(rc_, server.BaseUrl(), ftpHost, path));
    EXPECT_EQ(m_.Read(path), std::string(600 * 1024, 'x'));
  }
}

TEST_F(Transfers, ASlowServerIsAFailedTryOnTheClockOfTheRun) {
  // 200 bytes at one byte a second.
  std::ofstream(root_ / "pub" / "slow.txt", std::ios::binary) << std::string(200, 's');
  // The fourth field slows this path; the comment above gives the rate as one byte a second.
  scenario::HttpFolderServer server(root_, {{"/pub/slow.txt", {0, 0, -1, 1}}});
  // The floor asks for 100 bytes a second over a 2,000 ms window; one byte a second falls far
  // below it, so each transfer is abandoned after about two seconds.
  m_.MachineIni("[Network]\r\nFloorBytesPerSecond=100\r\nFloorWindow=2000\r\n");
  m_.File(kApp + "\\slow.txt", "older");
  Start();
  const std::string url = server.BaseUrl() + "/pub/slow.txt";
  const int64_t before = ToSeconds(os::Now());
  const auto realStart = std::chrono::steady_clock::now();
  std::string page;
  EXPECT_FALSE(InetReadPage(rc_, "fncAVGDefinition", url, &page));
  EXPECT_TRUE(LogHas("ERR : fncAVGDefinition - InternetReadFile - Failed to read an internet file. " + url + " 12002-"));
  EXPECT_FALSE(HttpRequestPage(rc_, "fncAVGDefinition", url, &page));
  EXPECT_TRUE(LogHas("ERR : fncAVGDefinition -2147012894 "));
  EXPECT_FALSE(UrlDownloadOperation(rc_, "fncMESHTTPDownload", url, kApp + "\\slow.txt"));
  EXPECT_TRUE(LogHas("ERR : fncMESHTTPDownload - URLDownloadToFile - Failed to download an internet file (HTTP status 200). " +
                     url + " 12002-"));
  // The failed download leaves the older file as it was and no temporary file.
  EXPECT_EQ(m_.Read(kApp + "\\slow.txt"), "older");
  EXPECT_FALSE(m_.Exists(kApp + "\\slow.txt.avdef-tmp"));
  // Three transfers of about two seconds each: the virtual clock shows the
  // whole seconds of each.
  const int64_t real = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - realStart).count();
  const int64_t virtualSeconds = ToSeconds(os::Now()) - before;
  // Each transfer of about two seconds adds at least one whole second, so three give at least 3.
  EXPECT_GE(virtualSeconds, 3);
  EXPECT_LE(virtualSeconds, real);
  // Counting whole seconds per transfer can lose under a second on each of the three, so the
  // virtual total may trail real time by up to 3.
  EXPECT_GE(virtualSeconds, real - 3);
}

// RunRetryOrder calls the callback with one transport per try and stops at the first that returns
// true or when the order runs out.
TEST(RetryOrder, EachTransportIsTriedItsTimesInARowBeforeTheNext) {
  using T = Transport;
  struct Case {
    Wrapper wrapper;
    int succeedOnCall;  // 0: never
    std::vector<T> calls;
  };
  // Appends n copies of t, so nesting calls builds runs such as three FTP tries and then three
  // request-object tries.
  auto times = [](std::vector<T> v, T t, int n) {
    v.insert(v.end(), n, t);
    return v;
  };
  // The first case succeeds on call 8: three FTP tries and three request-object tries make six, so
  // the last transport is called twice, not its full count; the last case succeeds on call 6,
  // after five request-object tries and one WinInet try.
  const Case cases[] = {
      {Wrapper::kMcAfeeDownload, 8, times(times(times({}, T::kFtp, 3), T::kRequestObject, 3), T::kWinInetThenFile, 2)},
      {Wrapper::kMcAfeeDefinition, 0, times(times(times({}, T::kFtp, 5), T::kRequestObject, 5), T::kWinInet, 5)},
      {Wrapper::kNortonDefinition, 0, times(times(times({}, T::kRequestObject, 5), T::kWinInet, 5), T::kFtp, 5)},
      {Wrapper::kNortonDownload, 0,
       times(times(times({}, T::kRequestObject, 5), T::kWinInetThenFile, 5), T::kFtp, 5)},
      {Wrapper::kMseDefinition, 1, {T::kRequestObject}},
      {Wrapper::kMseDownload, 0, times(times({}, T::kRequestObject, 3), T::kUrlToFile, 3)},
      {Wrapper::kTrendMicroDefinition, 0, times({}, T::kDownloadFile, 5)},
      {Wrapper::kTrendMicroDownload, 0, times(times({}, T::kRequestObject, 5), T::kWinInetThenFile, 5)},
      {Wrapper::kAvgDefinition, 6, times(times({}, T::kRequestObject, 5), T::kWinInet, 1)},
  };
  for (const Case& c : cases) {
    std::vector<T> calls;
    const bool ok = RunRetryOrder(c.wrapper, [&](T t) {
      calls.push_back(t);
      // The callback succeeds exactly on the case's call number; 0 never matches, so every
      // transport runs all its tries.
      return static_cast<int>(calls.size()) == c.succeedOnCall;
    });
    EXPECT_EQ(ok, c.succeedOnCall != 0) << static_cast<int>(c.wrapper);
    EXPECT_EQ(calls, c.calls) << static_cast<int>(c.wrapper);
  }
}

TEST(UrlForLog, DropsOnlyTheUserPart) {
  // Only the user and password before the host are removed; an @ in the path or query stays, and a
  // string that is not a URL comes back unchanged.
  EXPECT_EQ(UrlForLog("http://u:p@host/a@b"), "http://host/a@b");
  EXPECT_EQ(UrlForLog("ftp://anonymous@ftp.example.com/pub"), "ftp://ftp.example.com/pub");
  EXPECT_EQ(UrlForLog("http://host/path?mail=a@b"), "http://host/path?mail=a@b");
  EXPECT_EQ(UrlForLog("http://host"), "http://host");
  EXPECT_EQ(UrlForLog("not a url"), "not a url");
}

}  // namespace
