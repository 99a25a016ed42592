#include "update/gateway_index.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/scenario/servers.h"
#include "tests/support/agent_machine.h"

namespace {

const std::string kIndexPath = std::string(SimMachine::kAppFolder) + "\\NavDefDownload.ini";
const std::string kPackagePath = std::string(SimMachine::kAppFolder) + "\\pkg.exe";

struct Indexed {
  SimMachine m;
  RunContext rc;
  bool result = false;
  explicit Indexed(const std::string& index, bool write = true) {
    if (write) m.File(kIndexPath, index);
    m.Start(rc);
    rc.DefIndexPath = rc.AppFolder + "\\NavDefDownload.ini";
    result = ReadINIfile(rc);
  }
};

TEST(ReadINIfile, HeadersAloneOnALineNameTheNextLineAsTheirValue) {
  Indexed full(
      "[DefPath-i32]\r\n20261207-003-v5i32.exe\r\n[DefDate-i32]\r\n20261207\r\n"
      "[MSEDefVersion]\r\n 1.381.2.0 \r\n[DefVersion]\r\n5800\r\n[McAfeeDefPath]\r\n5800xdat.exe\r\n"
      "[TrendMicroDefVersion]\r\n1723\r\n[TrendMicroDefPath]\r\ntrend/lpt1723.zip\r\n"
      "[CAVetDefVersion]\r\n31.6\r\n[CAInculateDefPath]\r\nino.zip\r\n[CAVetDefPath]\r\nvet.zip");
  ASSERT_TRUE(full.result);
  const GatewayIndexValues& g = full.rc.GatewayIndex;
  EXPECT_EQ(g.NortonDefPath, "20261207-003-v5i32.exe");
  EXPECT_EQ(FormatIsoDate(g.NortonDefDate), "2026-12-07");
  EXPECT_EQ(g.MSEDefVersion, "1.381.2.0");
  EXPECT_EQ(g.McAfeeDefVersion, "5800");
  EXPECT_EQ(g.McAfeeDefPath, "5800xdat.exe");
  EXPECT_EQ(g.TrendMicroDefVersion, "1723");
  EXPECT_EQ(g.TrendMicroDefPath, "trend/lpt1723.zip");
  EXPECT_EQ(g.CAVetDefVersion, "31.6");
  EXPECT_EQ(g.CAInculateDefPath, "ino.zip");
  EXPECT_EQ(g.CAVetDefPath, "vet.zip");  // the last line, without a newline
  EXPECT_TRUE(full.m.Logged("MSG : in Function ReadINIFile"));
  EXPECT_TRUE(full.m.Logged("MSG : Microsoft SE Definition on Gateway :: 1.381.2.0"));
  EXPECT_TRUE(full.m.Logged("MSG : McAfee Definition on Gateway :: 5800"));
  EXPECT_TRUE(full.m.Logged("MSG : TrendMicro Definition on Gateway :: 1723"));
  EXPECT_TRUE(full.m.Logged("MSG : Cavets Definition on Gateway :: 31.6"));
}

TEST(ReadINIfile, OnlyTheSixDefinitionHeadersMakeItTrue) {
  struct Case {
    const char* index;
    bool result;
  };
  const Case cases[] = {
      {"[DefPath-i32]\nx.exe\n[McAfeeDefPath]\ny.exe\n", true},
      {"[McAfeeDefPath]\ny.exe\n[TrendMicroDefPath]\nz.zip\n[CAInculateDefPath]\na\n[CAVetDefPath]\nb\n", false},
      {"   [DefVersion]   \n5800\n", true},  // padded: still a header
      {"[defversion]\n5800\n", false},       // case matters
      {"DefVersion=5800\n", false},          // not read as an INI file
      {"[DefVersion] 5800\n", false},        // a header stands alone on its line
      {"", false},
  };
  for (const Case& c : cases) {
    Indexed i(c.index);
    EXPECT_EQ(i.result, c.result) << c.index;
  }
}

TEST(ReadINIfile, ValueLinesAreNeverHeadersAndTheLastOccurrenceWins) {
  Indexed i("[DefVersion]\n[MSEDefVersion]\n1.2.3.4\n[TrendMicroDefVersion]\n1\n[TrendMicroDefVersion]\n2\n");
  EXPECT_EQ(i.rc.GatewayIndex.McAfeeDefVersion, "[MSEDefVersion]");
  EXPECT_EQ(i.rc.GatewayIndex.MSEDefVersion, "");
  EXPECT_EQ(i.rc.GatewayIndex.TrendMicroDefVersion, "2");
}

TEST(ReadINIfile, AHeaderOnTheLastLineLogsTheErrorAndKeepsTheResult) {
  Indexed i("[DefVersion]\n5800\n[DefVersion]\n");
  EXPECT_TRUE(i.result);
  EXPECT_EQ(i.rc.GatewayIndex.McAfeeDefVersion, "5800");
  EXPECT_TRUE(i.m.Logged("ERR : Function ReadINIfile 62 Input past end of file"));
}

TEST(ReadINIfile, AMissingIndexIsNotOpened) {
  Indexed i("", false);
  EXPECT_FALSE(i.result);
  EXPECT_TRUE(i.m.Logged("ERR : " + i.rc.DefIndexPath + " Does Not exists"));
}

TEST(ReadINIfile, BadInputGivesClearLinesAndNoValue) {
  // Control bytes in a value: the header does not count and the field stays empty.
  static const char kBinary[] = "[DefVersion]\n58\x01\x00\xff\n[MSEDefVersion]\n1.2\n";
  Indexed binary(std::string(kBinary, sizeof kBinary - 1));
  EXPECT_TRUE(binary.result);
  EXPECT_EQ(binary.rc.GatewayIndex.McAfeeDefVersion, "");
  EXPECT_EQ(binary.rc.GatewayIndex.MSEDefVersion, "1.2");
  EXPECT_TRUE(binary.m.Logged("ERR : Function ReadINIfile the value of [DefVersion] on line 2 is not text of at "
                              "most 1024 characters; ignored"));

  // A TAB is a control character as well: "58<TAB>00" is no version.
  Indexed tab("[DefVersion]\n58\t00\n[MSEDefVersion]\n1.2\n");
  EXPECT_EQ(tab.rc.GatewayIndex.McAfeeDefVersion, "");
  EXPECT_EQ(tab.rc.GatewayIndex.MSEDefVersion, "1.2");
  EXPECT_TRUE(tab.m.Logged("ERR : Function ReadINIfile the value of [DefVersion] on line 2 is not text of at "
                           "most 1024 characters; ignored"));

  Indexed longLine("[DefVersion]\n" + std::string(5000, '7') + "\n");
  EXPECT_FALSE(longLine.result);
  EXPECT_EQ(longLine.rc.GatewayIndex.McAfeeDefVersion, "");

  // Megabytes: some other page, never parsed.
  std::string huge = "[DefVersion]\n5800\n";
  huge += std::string(kDefIndexMaxBytes, 'x');
  Indexed big(huge);
  EXPECT_FALSE(big.result);
  EXPECT_EQ(big.rc.GatewayIndex.McAfeeDefVersion, "");
  bool logged = false;
  for (const std::string& line : big.m.LogMessages()) {
    logged = logged || line.find("more than a definition index") != std::string::npos;
  }
  EXPECT_TRUE(logged);
}

// An index that repeats its headers with long values, up to the size limit:
// every value is read and the last one kept, but each header's lines are
// logged once, each value as an excerpt; a megabyte of index once grew the
// log by megabytes.
TEST(ReadINIfile, RepeatedHeadersAndLongValuesAreLoggedOnceAndCut) {
  const std::string longValue(1000, '7');
  std::string index;
  int rounds = 0;
  while (index.size() + 6 * 1040 < kDefIndexMaxBytes) {
    ++rounds;
    const std::string tail = std::to_string(rounds);
    index += "[DefVersion]\n" + longValue + tail + "\n[MSEDefVersion]\n" + longValue + tail +
             "\n[TrendMicroDefVersion]\n" + longValue + tail + "\n[CAVetDefVersion]\n" + longValue + tail +
             "\n[DefDate-i32]\n" + longValue + tail + "\n[DefPath-i32]\n" + longValue + tail + "\n";
  }
  ASSERT_GT(rounds, 100);
  Indexed i(index);
  ASSERT_TRUE(i.result);
  const std::string last = longValue + std::to_string(rounds);
  EXPECT_EQ(i.rc.GatewayIndex.McAfeeDefVersion, last);
  EXPECT_EQ(i.rc.GatewayIndex.TrendMicroDefVersion, last);
  EXPECT_EQ(i.rc.GatewayIndex.NortonDefPath, last);
  size_t gatewayLines = 0, longest = 0;
  for (const std::string& line : i.m.LogMessages()) {
    if (line.find("Definition on Gateway") != std::string::npos) ++gatewayLines;
    longest = std::max(longest, line.size());
  }
  // McAfee, MSE, Trend Micro and CA once each; the Norton date's steps once.
  EXPECT_LE(gatewayLines, 4u + 3u);
  EXPECT_LE(longest, 600u);
  EXPECT_TRUE(i.m.Logged("MSG : McAfee Definition on Gateway :: " + std::string(512, '7') + " ... (" +
                         std::to_string(last.size()) + " bytes)"));
  for (const char* header : {"[DefVersion]", "[MSEDefVersion]", "[DefDate-i32]", "[DefPath-i32]"}) {
    EXPECT_TRUE(i.m.Logged("MSG : Function ReadINIfile " + std::string(header) + " occurs " +
                           std::to_string(rounds) + " times; each is read, only the last is logged"))
        << header;
  }
  // Refused values are logged once per header as well.
  std::string refused;
  for (int k = 0; k < 50; ++k) refused += "[DefVersion]\n" + std::string(2000, '1') + "\n";
  Indexed r(refused + "[MSEDefVersion]\n1.2\n");
  size_t refusals = 0;
  for (const std::string& line : r.m.LogMessages()) {
    if (line.find("is not text of at most") != std::string::npos) ++refusals;
  }
  EXPECT_EQ(refusals, 1u);
  EXPECT_TRUE(r.m.Logged("ERR : Function ReadINIfile the value of [DefVersion] on line 100 is not text of at most "
                         "1024 characters; ignored"));
}

TEST(ReadINIfile, NortonDatesAreReadTheSameOnEveryMachine) {
  struct Case {
    const char* raw;
    const char* date;  // yyyy-mm-dd, or the zero date
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"20261207", "2026-12-07",
       {"MSG : Norton Definition on Gateway :: 20261207",
        "MSG : Norton Definition on Gateway after splitting(####-##-##) :: 2026-12-07"}},
      {" 2026-12-07 ", "2026-12-07",
       {"MSG : Norton Definition on Gateway ::  2026-12-07 ",
        "MSG : Norton Definition on Gateway after formating(YYYY-MM-DD) :: 12/7/2026"}},
      // Month first, never the locale's order.
      {"07/12/2026", "2026-07-12", {"MSG : Norton Definition on Gateway after formating(YYYY-MM-DD) :: 7/12/2026"}},
      {"12/7/2026 10:30:00 PM", "2026-12-07", {}},
      {"abc", "1899-12-30",
       {"MSG : Failed formating to YYYY-MM-DD",
        "MSG : Norton Definition on Gateway after splitting(####-##-##) :: 12/30/1899"}},
      {"20261340", "1899-12-30", {"MSG : Failed formating to YYYY-MM-DD"}},  // no such day
      {"2026-02-30", "1899-12-30", {"MSG : Failed formating to YYYY-MM-DD"}},
  };
  for (const Case& c : cases) {
    Indexed i(std::string("[DefDate-i32]\n") + c.raw + "\n");
    EXPECT_TRUE(i.result) << c.raw;  // found, whether or not a date came out
    EXPECT_EQ(FormatIsoDate(i.rc.GatewayIndex.NortonDefDate), c.date) << c.raw;
    EXPECT_EQ(i.rc.GatewayIndex.NortonDefDate.hour, 0) << c.raw;
    for (const std::string& line : c.lines) EXPECT_TRUE(i.m.Logged(line)) << c.raw << ": " << line;
  }
}

// ---- DownloadFile ------------------------------------------------------------------

class Gateway : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("avdef-gateway-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_ / "avdefs");
    std::ofstream(root_ / "avdefs" / "pkg.exe", std::ios::binary) << "NEW";
    std::ofstream(root_ / "avdefs" / "empty.exe", std::ios::binary);
    std::ofstream(root_ / "avdefs" / "cut.exe", std::ios::binary) << std::string(100000, 'c');
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  void Serve(std::map<std::string, scenario::HttpRule> rules = {}) {
    server_ = std::make_unique<scenario::HttpFolderServer>(root_, std::move(rules));
  }
  std::string Url(const std::string& path) const { return server_->BaseUrl() + path; }

  std::filesystem::path root_;
  std::unique_ptr<scenario::HttpFolderServer> server_;
};

TEST_F(Gateway, DownloadFileReplacesTheFileOnlyWhenTheTransferCompleted) {
  Serve({{"/avdefs/missing.exe", {}},
         {"/avdefs/nocontent.exe", {204, 0, -1}},
         {"/avdefs/cut.exe", {0, 0, 4000}}});
  struct Case {
    const char* path;
    bool ok;
    const char* why;  // the failure line's reason
  };
  const Case cases[] = {
      {"/avdefs/pkg.exe", true, nullptr},
      {"/avdefs/missing.exe", false, "MSG : Download failed :: HTTP status 404"},
      {"/avdefs/nocontent.exe", false, "MSG : Download failed :: the server sent an empty body"},
      {"/avdefs/empty.exe", false, "MSG : Download failed :: the server sent an empty body"},
      {"/avdefs/cut.exe", false, nullptr},
  };
  for (const Case& c : cases) {
    SimMachine m;
    // An older, longer package: a shorter new one must not keep its tail.
    m.File(kPackagePath, "OLD PACKAGE, LONGER THAN THE NEW ONE");
    RunContext rc;
    m.Start(rc);
    EXPECT_EQ(DownloadFile(rc, Url(c.path), "pkg.exe"), c.ok) << c.path;
    EXPECT_EQ(m.Read(kPackagePath), c.ok ? "NEW" : "OLD PACKAGE, LONGER THAN THE NEW ONE") << c.path;
    EXPECT_FALSE(m.Exists(std::string(SimMachine::kAppFolder) + "\\pkg.exe.avdef-tmp")) << c.path;
    const std::string destination = rc.AppFolder + "\\pkg.exe";
    EXPECT_TRUE(m.Logged("MSG : Downloading : " + Url(c.path)));
    EXPECT_TRUE(m.Logged("MSG : Downloading to : " + destination));
    if (c.ok) {
      EXPECT_TRUE(m.Logged("MSG : Successfully Downloaded from " + Url(c.path) + " to " + destination));
      EXPECT_TRUE(m.Logged("MSG : Size of " + destination + " :: 3 bytes"));
    } else {
      EXPECT_TRUE(m.Logged("ERR : Failed to download from " + Url(c.path))) << c.path;
      EXPECT_TRUE(m.Logged("MSG : Size of " + destination + " :: 36 bytes")) << c.path;
    }
    if (c.why != nullptr) {
      EXPECT_TRUE(m.Logged(c.why)) << c.path;
    }
  }
}

TEST_F(Gateway, DownloadFileNeverLogsCredentialsAndRefusesUnfitNames) {
  Serve();
  SimMachine m;
  RunContext rc;
  m.Start(rc);
  const std::string withUser = "http://agent:s3cret@127.0.0.1:" + std::to_string(server_->port()) + "/avdefs/pkg.exe";
  EXPECT_TRUE(DownloadFile(rc, withUser, "pkg.exe"));
  EXPECT_TRUE(m.Logged("MSG : Downloading : " + Url("/avdefs/pkg.exe")));
  for (const std::string& line : m.LogMessages()) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;

  EXPECT_FALSE(DownloadFile(rc, Url("/avdefs/pkg.exe"), "..\\pkg.exe"));
  EXPECT_FALSE(DownloadFile(rc, Url("/avdefs/pkg.exe\r\nX"), "pkg2.exe"));
  EXPECT_FALSE(m.Exists(std::string(SimMachine::kAppFolder) + "\\pkg2.exe"));
  EXPECT_FALSE(DownloadFile(rc, "http://127.0.0.1:9/avdefs/pkg.exe", "pkg3.exe"));
  EXPECT_TRUE(m.Logged("ERR : Failed to download from http://127.0.0.1:9/avdefs/pkg.exe"));
}

}  // namespace
