/*
 * These tests cover the run gate of the agent. They check how date text is read and written, how
 * clock-hour and calendar-day boundaries are counted, how ChkLastRunTime decides whether a run may
 * go ahead and which definition downloads are due, and how DecideUpdateExclusion gets its
 * exclusion from a server post or from the stored copy. Each test builds a SimMachine, installs
 * the agent with a server address and a fixed clock, and may seed the state INI. It then starts a
 * RunContext and calls the function under test. Results are checked in context fields, the INI
 * text, log lines and the requests the MockServer records.
 */
#include "run/gate.h"

#include <gtest/gtest.h>

#include "base/dates.h"
#include "run/driver.h"
#include "tests/support/agent_machine.h"
#include "tests/support/mock_server.h"

namespace {

// ---- Dates ---------------------------------------------------------------------

TEST(DateText, ReadsEveryFormTheAgentWritesAndRejectsOthers) {
  // The expected value t is compared only when ok is true.
  struct Case {
    const char* text;
    bool ok;
    os::LocalTime t;
  };
  // The cases cover a month name in either case, a numeric month, 12-hour text where 12 AM is hour
  // 0, and a date alone read as midnight. They also cover a leap day that is valid in 2028 but not
  // 2027, hour 24, month 13, 13 PM, and text with no slashes.
  const Case cases[] = {
      {"Dec/07/2026 00:41:50", true, {2026, 12, 7, 0, 41, 50, 0}},
      {"dec/07/2026 23:05:09", true, {2026, 12, 7, 23, 5, 9, 0}},
      {"12/07/2026 15:05:09", true, {2026, 12, 7, 15, 5, 9, 0}},
      {"12/7/2026 3:05:09 PM", true, {2026, 12, 7, 15, 5, 9, 0}},
      {"12/7/2026 12:00:00 AM", true, {2026, 12, 7, 0, 0, 0, 0}},
      {"2/29/2028", true, {2028, 2, 29, 0, 0, 0, 0}},
      {"2/29/2027", false, {}},
      {"Dec/07/2026 24:00:00", false, {}},
      {"13/07/2026 10:00:00", false, {}},
      {"12/7/2026 13:00:00 PM", false, {}},
      {"Dec 07 2026", false, {}},
      {"", false, {}},
      {"yesterday", false, {}},
  };
  for (const Case& c : cases) {
    os::LocalTime t;
    // ASSERT ends the test at the first case whose acceptance differs, so no unparsed value
    // reaches the comparison below.
    ASSERT_EQ(ParseDateTime(c.text, &t), c.ok) << c.text;
    if (!c.ok) continue;
    // Times are compared through their general text, so two values match when they print the same.
    EXPECT_EQ(FormatGeneralDateTime(t), FormatGeneralDateTime(c.t)) << c.text;
  }
  // What is written is read back.
  const os::LocalTime noon{2026, 1, 2, 12, 30, 0, 0};
  // The general form has no leading zeros in month or day and uses a 12-hour clock with AM/PM.
  EXPECT_EQ(FormatGeneralDateTime(noon), "1/2/2026 12:30:00 PM");
  os::LocalTime back;
  ASSERT_TRUE(ParseDateTime(FormatGeneralDateTime(noon), &back));
  EXPECT_EQ(FormatGeneralDateTime(back), "1/2/2026 12:30:00 PM");
}

// The counts are boundaries crossed, not time elapsed. 10:59 to 11:01 is one hour boundary, while
// 10:01 to 10:59 is none. Dec 31 22:00 to Jan 1 02:00 crosses 23, 0, 1 and 2, which is four hours
// and one day. Going backward gives a negative count, so 12:00 to 09:00 is -3.
TEST(DateText, CountsClockHourAndCalendarDayBoundaries) {
  struct Case {
    os::LocalTime from, to;
    int64_t hours, days;
  };
  const Case cases[] = {
      {{2026, 12, 7, 10, 59, 0, 0}, {2026, 12, 7, 11, 1, 0, 0}, 1, 0},
      {{2026, 12, 7, 10, 1, 0, 0}, {2026, 12, 7, 10, 59, 0, 0}, 0, 0},
      {{2026, 12, 6, 23, 59, 59, 0}, {2026, 12, 7, 0, 0, 0, 0}, 1, 1},
      {{2026, 12, 31, 22, 0, 0, 0}, {2027, 1, 1, 2, 0, 0, 0}, 4, 1},
      {{2026, 12, 7, 12, 0, 0, 0}, {2026, 12, 7, 9, 0, 0, 0}, -3, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HourBoundariesBetween(c.from, c.to), c.hours);
    EXPECT_EQ(DayBoundariesBetween(c.from, c.to), c.days);
  }
}

// ---- ChkLastRunTime --------------------------------------------------------------

TEST(ChkLastRunTime, OpensAfterFourClockHourBoundaries) {
  struct Case {
    const char* lastRun;
    const char* now;
    bool opens;
  };
  // The gate opens at four hour boundaries. 09:59 to 13:00 crosses 10, 11, 12 and 13, so it opens.
  // 09:59 to 12:59:59 crosses only three. 23:59:59 to 03:00 crosses 0, 1, 2 and 3, so it opens.
  // The same instant crosses none.
  const Case cases[] = {
      {"Dec/07/2026 09:59:00", "2026-12-07 13:00:00", true},
      {"Dec/07/2026 09:59:00", "2026-12-07 12:59:59", false},
      {"Dec/07/2026 09:00:00", "2026-12-07 12:59:59", false},
      {"Dec/06/2026 23:59:59", "2026-12-07 03:00:00", true},
      {"Dec/07/2026 13:00:00", "2026-12-07 13:00:00", false},
  };
  for (const Case& c : cases) {
    SimMachine m;
    InstallAgent(m, "", c.now);
    // Each line ends in CRLF, and LastRun uses the Mon/DD/YYYY HH:MM:SS form.
    m.File(kStateIni, std::string("[LastRunDateTime]\r\nLastRun=") + c.lastRun + "\r\n");
    RunContext rc;
    m.Start(rc);
    EXPECT_EQ(ChkLastRunTime(rc), c.opens) << c.lastRun << " -> " << c.now;
    EXPECT_EQ(rc.RunGateIniPath, kStateIni);
    // The closed-gate line quotes the stored text verbatim, and "now" in FormatLastRunTime form of
    // the simulated clock.
    const std::string closedLine = std::string("MSG : Application Previous run time is less than 4 HOURS. Last run Time ") +
                                   c.lastRun + " and now it's " +
                                   FormatLastRunTime(os::Now());
    EXPECT_EQ(m.Logged(closedLine), !c.opens) << c.lastRun << " -> " << c.now;
    // A closed gate reads no download times.
    EXPECT_EQ(rc.InternetDownloadDue.norton, c.opens);
  }
}

// The stored last run is one minute ahead of now. The gate stays closed, and the whole file is
// deleted, including its LastExcludeStatus section.
TEST(ChkLastRunTime, FutureLastRunDeletesTheFileAndTheNextRunGoesAhead) {
  SimMachine m;
  InstallAgent(m, "", "2026-12-07 12:59:00");
  m.File(kStateIni, "[LastRunDateTime]\r\nLastRun=Dec/07/2026 13:00:00\r\n[LastExcludeStatus]\r\nExcludeUpdate=0\r\n");
  RunContext rc;
  m.Start(rc);
  EXPECT_FALSE(ChkLastRunTime(rc));
  EXPECT_TRUE(m.Logged("MSG : Last Run Date For Antivirus Update is Greater Than Current Date. Last Run date time is "
                       "Dec/07/2026 13:00:00 And Now its 12/7/2026 12:59:00 PM"));
  EXPECT_TRUE(m.Logged("MSG : Deleting File " + kStateIni));
  EXPECT_FALSE(m.Exists(kStateIni));

  // Only AppFolder is carried over and Start is not called again. With the file gone, this run
  // behaves as a first run and writes just the LastRunDateTime section with the current time.
  RunContext next;
  next.AppFolder = rc.AppFolder;
  EXPECT_TRUE(ChkLastRunTime(next));
  EXPECT_EQ(m.Read(kStateIni), "[LastRunDateTime]\r\nLastRun=Dec/07/2026 12:59:00\r\n");
}

// With no state file, the gate opens and creates the file. All four download flags are set.
TEST(ChkLastRunTime, FirstRunCreatesTheFileAndEveryDownloadIsDue) {
  SimMachine m;
  InstallAgent(m, "", "2026-12-07 00:41:50");
  RunContext rc;
  m.Start(rc);
  EXPECT_TRUE(ChkLastRunTime(rc));
  EXPECT_EQ(m.Read(kStateIni), "[LastRunDateTime]\r\nLastRun=Dec/07/2026 00:41:50\r\n");
  EXPECT_TRUE(rc.InternetDownloadDue.norton);
  EXPECT_TRUE(rc.InternetDownloadDue.mcafee);
  EXPECT_TRUE(rc.InternetDownloadDue.mse);
  EXPECT_TRUE(rc.InternetDownloadDue.trendMicro);
}

// Now is Dec 08 10:00. Norton at Dec 07 10:59:59 has 24 boundaries, MCAfee at 09:59:59 has 25, and
// TrendMicro has 1. A download is due only above 24, or when the value is blank, as with MSE.
TEST(ChkLastRunTime, DownloadIsDueAfterMoreThan24ClockHours) {
  SimMachine m;
  InstallAgent(m, "", "2026-12-08 10:00:00");
  m.File(kStateIni,
         "[LastRunDateTime]\r\nLastRun=Dec/07/2026 00:00:00\r\n"
         "[LastInternetDownload]\r\nNorton=Dec/07/2026 10:59:59\r\nMCAfee=Dec/07/2026 09:59:59\r\n"
         "EScan=Dec/01/2026 00:00:00\r\nMSE=  \r\nTrendMicro=Dec/08/2026 09:00:00\r\n");
  RunContext rc;
  m.Start(rc);
  EXPECT_TRUE(ChkLastRunTime(rc));
  EXPECT_FALSE(rc.InternetDownloadDue.norton);     // 24 boundaries
  EXPECT_TRUE(rc.InternetDownloadDue.mcafee);      // 25
  EXPECT_TRUE(rc.InternetDownloadDue.mse);         // blank: never
  EXPECT_FALSE(rc.InternetDownloadDue.trendMicro);
  const std::vector<std::string> expected = {
      "MSG : Last Norton Definition Downloaded :: Dec/07/2026 10:59:59",
      "MSG : Last MCAfee Definition Downloaded :: Dec/07/2026 09:59:59",
      "MSG : Last EScan Definition Downloaded :: Dec/01/2026 00:00:00",
      "MSG : Last TrendMicro Definition Downloaded :: Dec/08/2026 09:00:00",
  };
  std::vector<std::string> logged;
  // rfind at position 0 acts as a starts-with test. The blank MSE value is not logged, and EScan
  // is logged although no due flag is checked for it.
  for (const std::string& line : m.LogMessages()) {
    if (line.rfind("MSG : Last ", 0) == 0) logged.push_back(line);
  }
  EXPECT_EQ(logged, expected);
}

// An unreadable LastRun opens the gate with the error line. The download times are not read, so
// every due flag stays false.
TEST(ChkLastRunTime, AStoredValueThatIsNoDateOpensTheGateWithTheErrorLine) {
  SimMachine m;
  InstallAgent(m, "");
  m.File(kStateIni, "[LastRunDateTime]\r\nLastRun=not a date\r\n");
  RunContext rc;
  m.Start(rc);
  EXPECT_TRUE(ChkLastRunTime(rc));
  EXPECT_TRUE(m.Logged("ERR : in function ChkLastRunTime : 13Type mismatch"));
  EXPECT_FALSE(rc.InternetDownloadDue.norton);
  EXPECT_FALSE(rc.InternetDownloadDue.mse);
}

// ---- Exclusion decision ------------------------------------------------------------

struct ExclusionCase {
  const char* name;
  MockServer::Reply reply;
  const char* storedBefore;  // nullptr: no LastAVDefUpd.ini
  // The UpdateExclusion expected after the call.
  int16_t exclusion;
  const char* storedAfter;  // ExcludeUpdate afterwards; nullptr: file absent
  const char* logLine;      // nullptr: none expected
};

TEST(DecideUpdateExclusion, ServerReplyOrStoredReplyDecides) {
  const std::string withZero = "[LastExcludeStatus]\r\nExcludeUpdate=0\r\n";
  const std::string withOne = "[LastExcludeStatus]\r\nExcludeUpdate=1\r\n";
  const std::string noValue = "[LastRunDateTime]\r\nLastRun=Dec/06/2026 00:00:00\r\n";
  // A captive portal's page: larger than any answer, so no answer at all.
  const std::string portal = "0 <html>" + std::string(200 * 1024, 'x') + "</html>";
  // A reply is read as a number after leading spaces, rounding half to even: 2.5 gives 2 and 3.5
  // gives 4. Text with no number decides 0 but is stored as sent, and -1 is used without being
  // stored. A missing reply, or an error status, falls back to the stored value, or to 1 when
  // there is none. A value outside int16 keeps the stored copy.
  const ExclusionCase cases[] = {
      {"a reply over 64 KB is no reply", {portal}, withOne.c_str(), 1, "1",
       "ERR : WebPost Failed : the reply is longer than 65536 bytes-234 - the reply was not read"},
      // The number it decided is stored, so no second line reaches the file.
      {"a line break in the reply stores its number", {"0\r\n[LastRunDateTime]\r\nLastRun=Jan/01/2099 00:00:00"},
       nullptr, 0, "0", nullptr},
      {"excluded", {"1"}, nullptr, 1, "1", nullptr},
      {"not excluded", {"0"}, withOne.c_str(), 0, "0", nullptr},
      {"-1 used, not stored", {"-1"}, withOne.c_str(), -1, "1", nullptr},
      {"no number", {"<error>norecords</error>"}, nullptr, 0, "<error>norecords</error>", nullptr},
      {"half to even down", {" 2.5"}, nullptr, 2, "2.5", nullptr},
      {"half to even up", {"3.5xyz"}, nullptr, 4, "3.5xyz", nullptr},
      {"no reply, stored 0", {"", 200, 0, true}, withZero.c_str(), 0, "0", nullptr},
      {"no reply, stored 1", {"", 200, 0, true}, withOne.c_str(), 1, "1", nullptr},
      {"no reply, nothing stored", {"", 200, 0, true}, noValue.c_str(), 1, "",
       "MSG : LastExcludeStatus Section not found in LastAVDefUpd.ini"},
      {"no reply, no file", {"", 200, 0, true}, nullptr, 1, nullptr,
       "ERR : Webpost to check for update exclusion failed and LastAVDefUpd.ini not found"},
      {"error page is no reply", {"0", 500}, withOne.c_str(), 1, "1", nullptr},
      {"out of range, stored 0", {"70000"}, withZero.c_str(), 0, "0",
       "ERR : Exclusion reply out of range : 70000"},
      {"out of range, no file", {"-32769"}, nullptr, 1, nullptr,
       "ERR : Exclusion reply out of range : -32769"},
  };
  for (const ExclusionCase& c : cases) {
    SCOPED_TRACE(c.name);
    MockServer server;
    // The path has two slashes because the install address ends in "wp/".
    server.On("/wp//tfr_wpavupdtexclude.asp", c.reply);
    SimMachine m;
    InstallAgent(m, server.BaseUrl() + "wp/");
    if (c.storedBefore != nullptr) m.File(kStateIni, c.storedBefore);
    RunContext rc;
    m.Start(rc);
    // SetIdentity must run before the call; its ids appear in the checked query string and the
    // regid body.
    SetIdentity(rc);
    DecideUpdateExclusion(rc);
    EXPECT_EQ(rc.UpdateExclusion, c.exclusion);
    if (c.storedAfter == nullptr) {
      EXPECT_FALSE(m.Exists(kStateIni));
    } else {
      std::string stored;
      (void)os::GetPrivateProfileString("LastExcludeStatus", "ExcludeUpdate", "", 100, kStateIni, &stored);
      EXPECT_EQ(stored, c.storedAfter);
    }
    if (c.logLine != nullptr) {
      EXPECT_TRUE(m.Logged(c.logLine));
    }
    if (m.Exists(kStateIni)) {
      // One section of the program's own: nothing the server sent adds one.
      const std::string text = m.Read(kStateIni);
      // The LastRun line sent inside the reply must never appear as a section in the file.
      EXPECT_EQ(text.find("[LastRunDateTime]\r\nLastRun=Jan"), std::string::npos) << text;
      EXPECT_LT(text.size(), 1024u);
    }
    // Text from outside shows in the log as a bounded part, on its line.
    for (const std::string& message : m.LogMessages()) EXPECT_LT(message.size(), 1024u);
    const auto requests = server.Requests();
    // Every case makes exactly one POST, including those that fall back to the stored value.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/wp//tfr_wpavupdtexclude.asp?mmid=3301&sid=17&rid=100245&rty=QRTA");
    EXPECT_EQ(requests[0].body, "<wpavupdtexclude><regid>100245</regid></wpavupdtexclude>");
  }
}

// A run without an answer decides from the stored copy; it must decide as
// the answer itself did, whatever the server sent.
TEST(DecideUpdateExclusion, TheStoredCopyDecidesAsTheReplyDid) {
  struct Case {
    std::string reply;
    int16_t exclusion;
    const char* stored;  // ExcludeUpdate afterwards
  };
  const Case cases[] = {
      {"1", 1, "1"},
      {"<error>norecords</error>", 0, "<error>norecords</error>"},
      {" 2.5", 2, "2.5"},
      {"0.5000000001", 1, "1"},  // nine characters would read 0.5000000, which rounds to 0
      {"0000000001", 1, "1"},
      {"1000000000", 0, "0"},  // out of range: the copy stored before decides, and stays
      {std::string("\0" "1", 2), 0, "0"},
      {std::string("0\0" "1", 3), 0, "0"},
      {"\n0", 0, "0"},
      {"0\r\n[LastRunDateTime]\r\nLastRun=Jan/01/2020 00:00:00", 0, "0"},
      {"\"1\"", 0, "0"},
      {"'3'", 0, "0"},
      {"  7  ", 7, "7"},
      {"12344.50000001", 12345, "12345"},  // nine characters would round to even, 12344
      {"-32768", -32768, "-32768"},
      {"-0.5", 0, "-0.5"},
      {"1e2", 100, "1e2"},
      {"\x7f" "5", 0, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.reply));
    MockServer server;
    server.On("/wp//tfr_wpavupdtexclude.asp", {c.reply});
    SimMachine m;
    InstallAgent(m, server.BaseUrl() + "wp/");
    // Each case starts from a stored 0, so a rejected or out-of-range reply leaves 0 in place and
    // decides 0.
    m.File(kStateIni, "[LastExcludeStatus]\r\nExcludeUpdate=0\r\n");
    RunContext live;
    m.Start(live);
    SetIdentity(live);
    DecideUpdateExclusion(live);
    std::string stored;
    (void)os::GetPrivateProfileString("LastExcludeStatus", "ExcludeUpdate", "", 100, kStateIni, &stored);

    // The reply is switched to no reply, so the later run must decide from what the live run
    // stored.
    server.On("/wp//tfr_wpavupdtexclude.asp", {"", 200, 0, true});
    RunContext later;
    m.Start(later);
    SetIdentity(later);
    DecideUpdateExclusion(later);
    EXPECT_EQ(live.UpdateExclusion, c.exclusion);
    EXPECT_EQ(later.UpdateExclusion, live.UpdateExclusion);
    EXPECT_EQ(stored, c.stored);
    // Nothing in the reply reaches other keys of the file.
    std::string lastRun;
    (void)os::GetPrivateProfileString("LastRunDateTime", "LastRun", "", 100, kStateIni, &lastRun);
    // The file had no LastRunDateTime section, and nothing in any reply creates one.
    EXPECT_EQ(lastRun, "");
  }
}

// With an empty server address, the exclusion is 1 even though 0 is stored, and no request reaches
// the server.
TEST(DecideUpdateExclusion, NoServerAddressExcludesWithoutAPost) {
  MockServer server;
  server.On("/wp//tfr_wpavupdtexclude.asp", {"0"});
  SimMachine m;
  InstallAgent(m, "");
  m.File(kStateIni, "[LastExcludeStatus]\r\nExcludeUpdate=0\r\n");
  RunContext rc;
  m.Start(rc);
  SetIdentity(rc);
  DecideUpdateExclusion(rc);
  EXPECT_EQ(rc.UpdateExclusion, 1);
  EXPECT_FALSE(m.Logged("MSG : Webpost url : /tfr_wpavupdtexclude.asp?mmid=3301&sid=17&rid=100245&rty=QRTA"));
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
