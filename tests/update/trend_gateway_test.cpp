// The Trend Micro gateway step: its comparison with the gateway's pattern,
// the one update step it takes, and what it reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/os.h"
#include "tests/platform/sim_machine_fixture.h"
#include "tests/products/product_fixture.h"
#include "update/updates.h"

namespace {

using namespace producttest;

// This is the OfficeScan key under Wow6432Node; Run marks the OS as 64-bit before the check reads
// it.
constexpr const char* kCorp = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\TrendMicro\\PC-cillinNTCorp\\CurrentVersion";
// Logged when the gateway value is missing, not a number, or zero, so the step neither updates nor
// counts as current.
constexpr const char* kNoNewest = "MSG : No newest TrendMicro Definition to compare with; Definition not updated";

// OfficeScan whose pattern is the DWORD given (hex), empty for none readable.
std::string OfficeScan(const std::string& patternHex) {
  // Writes the registry as .reg text. VsApiNT-Ver "11-000-1006" is reported in the element as
  // "11.000.1006", and InternalPatternVer is left out when the pattern is empty.
  std::string reg = std::string(kCorp) + "]\r\n\"Application Path\"=\"C:\\\\OSCE\\\\\"\r\n\r\n" + kCorp +
                    "\\Misc.]\r\n\"VsApiNT-Ver\"=\"11-000-1006\"\r\n";
  if (!patternHex.empty()) reg += "\"InternalPatternVer\"=dword:" + patternHex + "\r\n";
  return reg + "\r\n";
}

// Matches a whole log line exactly, not a part of one.
bool Has(const Lines& log, const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); }

class TrendGateway : public ProductTest {
 protected:
  // Starts the machine from the registry text, then points the gateway at a folder with no
  // package, so the download is tried but always fails.
  void Run(const std::string& registry, const std::string& gateway) {
    Start(registry);
    rc.Is64BitOs = true;
    rc.GatewayBaseUrl = "file:///C:/gateway/";  // holds no package
    rc.GatewayIndex.TrendMicroDefVersion = gateway;
    rc.GatewayIndex.TrendMicroDefPath = "trend/lpt.zip";
    // Virtual time is read around the step, so the 45-second wait can be checked without really
    // waiting.
    const int64_t startMs = simtest::VirtualMs(os::Now());
    TrendMicroCheck_Updation(rc);
    waitedMs = simtest::VirtualMs(os::Now()) - startMs;
  }

  int64_t waitedMs = 0;
};

// 1641900 is 0x190dac, 1642100 is 0x190e74.
TEST_F(TrendGateway, ComparesTheLeadingNumberWithTheGateways) {
  // The pattern is compared with the gateway number, including any decimal part. "1641900.00"
  // equals 1641900, while "1641900.5" is newer and starts the update.
  const struct {
    const char* name;
    const char* pattern;  // hex
    const char* gateway;
    bool update;     // the update step ran (download tried, 45 s, status "1")
    bool already;    // alreadyUpdated
    bool noNewest;
  } cases[] = {
      {"older", "00190dac", "1642100", true, false, false},
      {"same", "00190dac", "1641900", false, true, false},
      {"same number with a decimal part of zeros", "00190dac", "1641900.00", false, true, false},
      {"newer than the gateway", "00190e74", "1641900", false, true, false},
      {"older by its decimal part only", "00190dac", "1641900.5", true, false, false},
      {"no gateway value", "00190dac", "", false, false, true},
      {"gateway value that is no number", "00190dac", "n/a", false, false, true},
      {"gateway value zero", "00190dac", "0", false, false, true},
  };
  for (const auto& c : cases) {
    Run(OfficeScan(c.pattern), c.gateway);
    const Lines log = Log();
    // The before-version is the pattern DWORD written in decimal.
    const std::string before = c.pattern == std::string("00190dac") ? "1641900" : "1642100";
    EXPECT_TRUE(Has(log, "MSG : TrendMicro Before force Update Def Version:" + before)) << c.name;
    EXPECT_TRUE(Has(log, std::string("MSG : TrendMicro INI Def Version :") + c.gateway)) << c.name;
    EXPECT_EQ(Has(log, "MSG : Downloading : file:///C:/gateway/trend/lpt.zip"), c.update) << c.name;
    EXPECT_EQ(Has(log, "MSG : Spleeing for 45 Secs"), c.update) << c.name;
    EXPECT_EQ(waitedMs >= 45000, c.update) << c.name;
    EXPECT_EQ(Has(log, kNoNewest), c.noNewest) << c.name;
    EXPECT_EQ(rc.Outcomes.trendMicro.alreadyUpdated, c.already) << c.name;
    EXPECT_FALSE(rc.Outcomes.trendMicro.gatewayPackageDownloaded) << c.name;
    EXPECT_TRUE(rc.ProductFound) << c.name;
    // Before and after versions are equal because no package arrives; only the status field tells
    // whether the update step ran.
    EXPECT_EQ(rc.AntivirusElements,
              Element("TRENDMICRO", before, "", before, "", "11.000.1006", c.update ? "1" : "0"))
        << c.name;
    EXPECT_EQ(rc.StatusDescription, "") << c.name;
  }
}

// A pattern that cannot be read after the update step is a failure, not an
// update: the sentence and no record.
TEST_F(TrendGateway, UnreadPatternAfterTheUpdateIsAFailure) {
  // With no pattern and a newer gateway value the update step still runs. The empty after-read
  // then gives the failure sentence and no element.
  Run(OfficeScan(""), "1642100");
  EXPECT_TRUE(Has(Log(), "MSG : Spleeing for 45 Secs"));
  EXPECT_TRUE(Has(Log(), "MSG : Trend After force Update Def Version:"));
  EXPECT_EQ(rc.AntivirusElements, "");
  EXPECT_EQ(rc.StatusDescription, "Failed to read TrendMicro AV Definition.");
}

// Internet Security 2008 updates itself: its updater runs, no package is fetched.
TEST_F(TrendGateway, InternetSecurity2008RunsItsLiveUpdate) {
  // The pattern is read from DisplayVersion "16.419.00" with its dots removed, which gives
  // 1641900. UfUpdUi.exe must exist under the Application Path to be run.
  const std::string reg =
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\TrendMicro\\PC-cillin]\r\n"
      "\"Application Path\"=\"C:\\\\TIS\"\r\n\"VERSION\"=\"16.0\"\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\TrendMicro\\PC-cillin\\16\\Component\\Pattern\\0x00000004]\r\n"
      "\"DisplayVersion\"=\"16.419.00\"\r\n\r\n";
  m.File("C:\\TIS\\UfUpdUi.exe", "updater");
  Run(reg, "1642100");
  const Lines log = Log();
  EXPECT_TRUE(rc.TrendIS2008Found);
  EXPECT_TRUE(Has(log, "MSG : Executing Live Update for Trendmicro Internet security 2008"));
  EXPECT_TRUE(Has(log, "MSG : Successfully executed C:\\TIS\\UfUpdUi.exe"));
  EXPECT_FALSE(Has(log, "MSG : Downloading : file:///C:/gateway/trend/lpt.zip"));
  EXPECT_TRUE(rc.Outcomes.trendMicro.liveUpdateRan);
  EXPECT_EQ(rc.AntivirusElements, Element("TRENDMICRO", "1641900", "", "1641900", "", "", "1"));
}

// Worry-Free is reported as it is and never compared or updated.
TEST_F(TrendGateway, WorryFreeIsNeverUpdated) {
  // ScanType 1 reports WorryFreeSmart and 0 WorryFreeConventional. The pattern comes from the
  // Component value, and without it the failure sentence is set.
  const std::string wofie =
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\TrendMicro\\Wofie\\CurrentVersion]\r\n"
      "\"Application Path\"=\"C:\\\\WF\\\\\"\r\n\r\n";
  const std::string uni = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\TrendMicro\\UniClient\\1600\\";
  const struct {
    const char* name;
    std::string registry;
    std::string element;
    const char* sentence;
  } cases[] = {
      {"smart scan",
       wofie + uni + "Scan\\iCRC]\r\n\"ScanType\"=dword:00000001\r\n\r\n" + uni +
           "Component]\r\n\"c3t1208090624\"=\"13.651.00\"\r\n\r\n",
       Element("WorryFreeSmart", "1365100", "", "1365100", "", "", "0"), ""},
      {"conventional scan",
       wofie + uni + "Scan\\iCRC]\r\n\"ScanType\"=dword:00000000\r\n\r\n" + uni +
           "Component]\r\n\"c3t4\"=\"13.649.00\"\r\n\r\n",
       Element("WorryFreeConventional", "1364900", "", "1364900", "", "", "0"), ""},
      {"pattern unread", wofie, "", "Failed to read WorryFree Definition."},
  };
  for (const auto& c : cases) {
    // The high gateway value would demand an update if a comparison happened, so its absence from
    // the log proves none did.
    Run(c.registry, "9999999");
    const Lines log = Log();
    EXPECT_EQ(rc.AntivirusElements, c.element) << c.name;
    EXPECT_EQ(rc.StatusDescription, c.sentence) << c.name;
    EXPECT_FALSE(Has(log, "MSG : TrendMicro INI Def Version :9999999")) << c.name;
    EXPECT_FALSE(rc.Outcomes.trendMicro.alreadyUpdated) << c.name;
  }
}

TEST_F(TrendGateway, NoTrendMicroProductDoesNothing) {
  // An empty registry finds no product and sets no element, and the gateway value is never read.
  Run("", "1642100");
  EXPECT_FALSE(rc.ProductFound);
  EXPECT_EQ(rc.AntivirusElements, "");
  EXPECT_FALSE(Has(Log(), "MSG : TrendMicro INI Def Version :1642100"));
}

}  // namespace
