// Trend Micro, AVG and VIPRE on their sites: the cuts made in what the sites
// send (outside input), the AVG daily gate and VIPRE's answer kept for the day.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/agent_machine.h"
#include "update/avg.h"
#include "update/trend.h"
#include "update/vipre.h"

namespace {

// The AVG daily stamp lives in the simulated machine's app folder; the gate tests below read it
// back, or seed it before the run starts.
const std::string kAvgIni = std::string(SimMachine::kAppFolder) + "\\LastAVGUpdated.ini";

// ---- Trend Micro: whatsnew.txt ---------------------------------------------------------

TEST(TrendSiteText, DefinitionIsTheMarkerLineWithoutDots) {
  // Each case pairs a whatsnew text with what TrendDefinitionFromText cuts and whether
  // IsTrendSiteVersion then accepts it. Cutting and checking are separate steps, so a cut can
  // succeed and still be refused.
  const struct {
    const char* name;
    const char* text;
    bool found;
    const char* value;   // as cut, before it is checked
    bool acceptable;     // IsTrendSiteVersion
  } cases[] = {
      {"plain", "Trend Micro\r\nPattern Version: 16.411.00\r\nRelease Date: 2026-12-06\r\n", true, "1641100", true},
      {"marker in another case", "pattern version: 16.411.00\n", true, "1641100", true},
      {"first marker line wins", "Pattern Version: 16.411.00\nPattern Version: 17.001.00\n", true, "1641100", true},
      {"middle part with a leading zero keeps it", "Pattern Version: 16.045.00\n", true, "1604500", true},
      {"no marker", "Trend Micro\r\nVersion: 16.411.00\r\n", false, "", false},
      {"marker alone", "Pattern Version:", true, "", false},
      // The value is taken from the marker's length on, from the start of the
      // line: anything before the marker shifts the cut.
      {"marker not at the line start", "  Pattern Version: 16.411.00\n", true, "n: 1641100", false},
      {"letters after the marker", "Pattern Version: 16.411.00 (beta)\n", true, "1641100 (beta)", false},
      {"path in the value", "Pattern Version: ..\\..\\x\n", true, "\\\\x", false},
      {"runaway digits", "Pattern Version: 1234567890123456789\n", true, "1234567890123456789", false},
  };
  // The value is compared even when nothing is found, which pins down that a miss leaves it empty.
  // The empty value is then refused by the check.
  for (const auto& c : cases) {
    std::string value;
    EXPECT_EQ(TrendDefinitionFromText(c.text, &value), c.found) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
    EXPECT_EQ(IsTrendSiteVersion(value), c.acceptable) << c.name;
  }
}

// The number is the digits between the first and second dot after the marker, with leading zeros
// dropped. "16.045.00" gives "45" and "16.000.00" gives "0", so one zero stays when all are zero.
// The second dot must be on the marker's line, and ten digits are already too many.
TEST(TrendSiteText, PackageNumberIsTheMiddlePartWithoutLeadingZeros) {
  const struct {
    const char* name;
    const char* text;
    bool found;
    const char* number;
  } cases[] = {
      {"plain", "Pattern Version: 16.411.00\r\n", true, "411"},
      {"leading zero dropped", "Pattern Version: 16.045.00\r\n", true, "45"},
      {"all zeros", "Pattern Version: 16.000.00\r\n", true, "0"},
      {"marker in another case, after other lines", "Notes 1.2.3\r\nPATTERN VERSION: 17.123.00\r\n", true, "123"},
      {"no marker", "Version: 16.411.00\r\n", false, ""},
      {"one dot only", "Pattern Version: 16411.00\r\n", false, ""},
      {"middle part not digits", "Pattern Version: 16.4a1.00\r\n", false, ""},
      {"middle part empty", "Pattern Version: 16..00\r\n", false, ""},
      {"path in the middle part", "Pattern Version: 1./../x.zip\r\n", false, ""},
      {"second dot lines later", "Pattern Version: 16.411\r\nnext.line\r\n", false, ""},
      {"too many digits", "Pattern Version: 1.1234567890.0\r\n", false, ""},
  };
  // On every miss the number stays empty, so a caller never sees a partial cut.
  for (const auto& c : cases) {
    std::string number;
    EXPECT_EQ(TrendPackageNumberFromText(c.text, &number), c.found) << c.name;
    EXPECT_EQ(number, c.number) << c.name;
  }
}

// ---- AVG: the update pages and the version XML ---------------------------------------------

TEST(AvgSiteText, PageVersionIsTheLastFiveOfFourteenFromThreeBeforeTheMarker) {
  // The window is 14 characters starting three before the marker, and its last five are the
  // version. For "<td>Iavi: 13547</td>" the marker is at 4, so the window is "td>Iavi: 13547" and
  // the version "13547". A marker at 0, 1 or 2 has no room before it and counts as not found. A
  // short page truncates the window: "<b>Iavi: 135" yields ": 135".
  const struct {
    const char* name;
    std::string page;
    bool found;
    const char* version;
    bool acceptable;
  } cases[] = {
      {"plain", "<td>Iavi: 13547</td>", true, "13547", true},
      {"first marker wins", "<p>Iavi: 13547</p><p>Iavi: 13999</p>", true, "13547", true},
      {"marker is case-sensitive", "<td>IAVI: 13547</td><td>Iavi: 13550</td>", true, "13550", true},
      {"no marker", "<td>iavi: 13547</td>", false, "", false},
      {"marker in the first three characters", "Iavi: 13547", false, "", false},
      {"page ends early", "<b>Iavi: 135", true, ": 135", false},
      {"letters in the window", "<b>Iavi: 1x547</b>", true, "1x547", false},
      {"window without a blank", "<b>Iavi:1354</b>", true, "354</", false},
      {"marker beyond 50,000 bytes", std::string(60000, ' ') + "<b>Iavi: 13547</b>", true, "13547", true},
  };
  // Of these cuts, IsAvgSiteVersion accepts only the five-digit results; the page-length case
  // shows no 50,000-byte limit applies here.
  for (const auto& c : cases) {
    std::string version;
    EXPECT_EQ(AvgVersionFromPage(c.page, &version), c.found) << c.name;
    EXPECT_EQ(version, c.version) << c.name;
    EXPECT_EQ(IsAvgSiteVersion(version), c.acceptable) << c.name;
  }
}

// The version is the iavi text inside avgversion2013 with its spaces removed, so " 13 547 "
// becomes "13547". A coreupd32 element must sit beside it, and the text must parse as a document.
TEST(AvgSiteText, XmlVersionIsTheIaviTextWithoutSpaces) {
  // One document serves AVG 2013, 2014 and 2015 alike; any other product name is refused before
  // the version is read.
  const std::string good =
      "<?xml version=\"1.0\"?><avg><avgversion2013><coreupd32>4565</coreupd32>"
      "<iavi> 13 547 </iavi></avgversion2013></avg>";
  const struct {
    const char* name;
    std::string xml;
    const char* product;
    bool found;
    const char* version;
  } cases[] = {
      {"AVG 2014", good, "AVG 2014", true, "13547"},
      {"AVG 2013", good, "AVG 2013", true, "13547"},
      {"AVG 2015", good, "AVG 2015", true, "13547"},
      {"another product", good, "AVG 2016", false, ""},
      {"not a document", "<avgversion2013><iavi>13547</iavi>", "AVG 2014", false, ""},
      {"no iavi", "<avgversion2013><coreupd32>4565</coreupd32></avgversion2013>", "AVG 2014", false, ""},
      {"no coreupd32", "<avgversion2013><iavi>13547</iavi></avgversion2013>", "AVG 2014", false, ""},
      {"iavi outside avgversion2013", "<a><iavi>13547</iavi><avgversion2013><coreupd32>1</coreupd32>"
                                       "</avgversion2013></a>", "AVG 2014", false, ""},
  };
  for (const auto& c : cases) {
    std::string version;
    EXPECT_EQ(AvgVersionFromXml(c.xml, c.product, &version), c.found) << c.name;
    EXPECT_EQ(version, c.version) << c.name;
  }
}

// ---- AVG daily gate ---------------------------------------------------------------------

TEST(ChkAVGUpdatedToday, OncePerCalendarDay) {
  // The agent's clock starts at 23:00, so two minutes after 23:59 fall on the next calendar day.
  SimMachine m;
  InstallAgent(m, "", "2026-12-07 23:00:00");
  RunContext rc;
  m.Start(rc);
  // With no stamp yet, the gate opens and writes the current time in month/day/year form. It logs
  // no check message, which is logged only when a stamp is read.
  EXPECT_TRUE(ChkAVGUpdatedToday(rc));
  EXPECT_EQ(m.Read(kAvgIni), "[LASTAVGUPDATED]\r\nUpdatedon=12/07/2026 23:00:00\r\n");
  EXPECT_FALSE(m.Logged("MSG : Checking For Last AVG Updated date time..."));

  // Later the same day the stamp is found, so the gate stays shut and says so.
  os::Sleep(59 * 60 * 1000);  // 23:59
  EXPECT_FALSE(ChkAVGUpdatedToday(rc));
  EXPECT_TRUE(m.Logged("MSG : Checking For Last AVG Updated date time..."));
  EXPECT_TRUE(m.Logged("MSG : AVG Has Been Updated For The Day..\""));

  // The gate reopens after midnight, only two minutes later, so it compares calendar days and not
  // 24 hours.
  os::Sleep(2 * 60 * 1000);  // 00:01 the next day
  EXPECT_TRUE(ChkAVGUpdatedToday(rc));
}

TEST(ChkAVGUpdatedToday, AStampThatIsNoDateKeepsAVGFromUpdating) {
  SimMachine m;
  InstallAgent(m, "");
  // The stamp is seeded before Start, so the run reads this value and not one written by the gate.
  m.File(kAvgIni, "[LASTAVGUPDATED]\r\nUpdatedon=soon\r\n");
  RunContext rc;
  m.Start(rc);
  // An unparsable stamp shuts the gate and logs an error, rather than letting AVG update.
  EXPECT_FALSE(ChkAVGUpdatedToday(rc));
  EXPECT_TRUE(m.Logged("ERR : Error While Checking For Last AVG Updated date time..."));
}

// ---- VIPRE: the data centre's definition ---------------------------------------------------

TEST(VipreSite, DataCentreDefinitionIsDigitsAndDots) {
  // A site definition is digits and dots starting with a digit, with no blanks or markup; the
  // 33-character case shows a length limit.
  const struct {
    const char* version;
    bool ok;
  } cases[] = {
      {"41234", true}, {"5.3.41234", true}, {"", false},       {".5", false},
      {"41234 ", false}, {"4123a", false}, {"<b>1</b>", false}, {"123456789012345678901234567890123", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsVipreSiteVersion(c.version), c.ok) << c.version;
}

TEST(VipreSite, TodaysStoredAnswerStandsInForTheQueryNotMadeAgain) {
  const struct {
    const char* name;
    const char* section;  // the AVVipreDataFromDC lines
    bool found;
    const char* version;
  } cases[] = {
      {"asked this morning", "OnDate=12/7/2026 8:15:00 AM\r\nDefVer=41234\r\n", true, "41234"},
      {"asked yesterday", "OnDate=12/6/2026 11:00:00 PM\r\nDefVer=41234\r\n", false, ""},
      {"never asked", "DefVer=41234\r\n", false, ""},
      {"asked today, no version kept", "OnDate=12/7/2026 8:15:00 AM\r\n", false, ""},
      {"asked today, version no definition", "OnDate=12/7/2026 8:15:00 AM\r\nDefVer=..\\x\r\n", false, ""},
      {"date that is no date", "OnDate=today\r\nDefVer=41234\r\n", false, ""},
  };
  // Each case gets a fresh machine clocked at 20:00 that holds only this stored section. The
  // answer is used only when OnDate falls on that calendar day and DefVer passes the site check.
  // The 11 PM answer is less than a day old but still refused.
  for (const auto& c : cases) {
    SimMachine m;
    InstallAgent(m, "", "2026-12-07 20:00:00");
    m.File(kStateIni, std::string("[AVVipreDataFromDC]\r\n") + c.section);
    RunContext rc;
    m.Start(rc);
    std::string version;
    EXPECT_EQ(VipreDefinitionStoredToday(rc, &version), c.found) << c.name;
    EXPECT_EQ(version, c.version) << c.name;
  }
}

}  // namespace
