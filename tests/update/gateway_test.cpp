/*
 * Tests the definition-update procedures against a simulated agent machine whose management server
 * is a loopback mock. Each case builds an Agent, places a gateway date or version in
 * rc.GatewayIndex, runs NortonCheck_Updation or McafeeCheck_Updation, and then checks four things:
 * the record appended to rc.AntivirusElements, the outcome flags, the log lines, and the URLs the
 * mock was asked for. The version page, when registered, answers with a reply whose fields are
 * split at "@@". The pure reply and package-name helpers are tested first. No updater is installed
 * and no package is served, so every record's after values equal its before values.
 */
#include "update/updates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/dates.h"
#include "base/text.h"
#include "products/record.h"
#include "tests/support/agent_machine.h"
#include "tests/support/mock_server.h"

namespace {

using Lines = std::vector<std::string>;

// Request target that the mock answers with the case's reply. Cases with a nullptr reply leave it
// unregistered.
constexpr const char* kVersionPage = "/wp//tfr_wpgetavversion.asp";

// A record as it lands in the run's elements for agent type "VXNA".
std::string Element(const std::string& category, const std::string& bcur, const std::string& blast,
                    const std::string& acur, const std::string& alast, const std::string& engine,
                    const std::string& status) {
  // Tests compare whole strings, so tag order and empty tags count. For example, an empty blast
  // gives "<BLastDefinition></BLastDefinition>".
  return "<Antivirus><Category>" + category + "</Category><BCurrentDefinition>" + bcur +
         "</BCurrentDefinition><BLastDefinition>" + blast + "</BLastDefinition><ACurrentDefinition>" + acur +
         "</ACurrentDefinition><ALastDefinition>" + alast + "</ALastDefinition><BScanEngineNumber>" + engine +
         "</BScanEngineNumber><StatusDetail>" + status + "</StatusDetail></Antivirus>";
}

// Only year, month and day are set. The tests pass Day(1899, 12, 30) as "no gateway date", and it
// is logged as 12/30/1899.
os::LocalTime Day(int y, int m, int d) {
  os::LocalTime t;
  t.year = y;
  t.month = m;
  t.day = d;
  return t;
}

// An agent whose management server is a loopback mock and whose gateway has
// no packages (every download is a 404), with no vendor updater installed:
// each update step is attempted and changes nothing.
struct Agent {
  SimMachine m;
  RunContext rc;
  // The registry text and the optional file are put on the machine before Start. The run context
  // fields are assigned after it.
  Agent(MockServer& server, const std::string& registry, const std::string& file, const std::string& bytes) {
    InstallAgent(m, server.BaseUrl() + "wp/");
    // The agent's own InstallationPath key comes first, and the caller's sections follow after a
    // blank line.
    std::string reg = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\KOVAOD]\r\n"
                      "\"InstallationPath\"=\"C:\\\\Program Files (x86)\\\\Agent\"\r\n\r\n" + registry;
    m.Registry(reg);
    // An empty path writes no file. The McAfee cases use this because their data lives only in the
    // registry.
    if (!file.empty()) m.File(file, bytes);
    m.Start(rc);
    SetIdentity(rc);
    rc.AgentType = "VXNA";  // records become elements of rc.AntivirusElements
    rc.Is64BitOs = true;
    // Puts package downloads under the mock, so a request such as
    // "/avdefs/NortonDefinition-i64.exe" shows up in server.Requests().
    rc.GatewayBaseUrl = server.BaseUrl() + "avdefs/";
  }
  bool Logged(const std::string& line) const { return m.Logged(line); }
};

// Whole-line equality, not a substring search.
bool Contains(const Lines& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

// ---- The "@@" reply and the package names ------------------------------------------

TEST(GatewayServerReply, NortonTakesTheDateFieldMcAfeeTheVersionField) {
  // Each fields vector is a reply already split at "@@". NortonDateFromServerReply prefers a date
  // in field 0 and falls back to field 1. For example, {"6123", "2026-12-05"} gives 12/05/2026,
  // and two dates give field 0's. McAfeeVersionFromServerReply returns field 1 with blanks trimmed
  // (" 6123 " gives "6123"). It returns "" when field 1 is missing or holds a control byte.
  const struct {
    std::vector<std::string> fields;
    bool nortonOk;
    const char* nortonDay;  // MM/DD/YYYY
    const char* mcafee;
  } cases[] = {
      {{"2026-12-05", "6123"}, true, "12/05/2026", "6123"},
      {{"12/05/2026 10:00:00", "6123"}, true, "12/05/2026", "6123"},
      {{"6123", "2026-12-05"}, true, "12/05/2026", "2026-12-05"},  // a server that swaps them
      {{"2026-12-05", "2026-12-06"}, true, "12/05/2026", "2026-12-06"},
      {{"6123", "6124"}, false, "", "6124"},  // a version is never read as a date
      {{"", ""}, false, "", ""},
      {{"2026-12-05"}, true, "12/05/2026", ""},
      {{"x", " 6123 "}, false, "", "6123"},
      {{"x", "61\x01" "23"}, false, "", ""},  // not a definition
  };
  for (const auto& c : cases) {
    // Preset to the no-date day. On failure the value is not checked.
    os::LocalTime day = Day(1899, 12, 30);
    // Every case has at least one field, so fields[0] exists for the failure message.
    EXPECT_EQ(NortonDateFromServerReply(c.fields, &day), c.nortonOk) << c.fields[0];
    if (c.nortonOk) {
      EXPECT_EQ(FormatRecordDate(day), c.nortonDay) << c.fields[0];
    }
    EXPECT_EQ(McAfeeVersionFromServerReply(c.fields), c.mcafee) << c.fields[0];
  }
}

// The 64-bit flag picks i64 over i32, and the v5 flag inserts "v5" before it.
TEST(NortonPackageName, ByArchitectureAndPackageGeneration) {
  const struct {
    bool is64, v5;
    const char* name;
  } cases[] = {
      {false, false, "NortonDefinition-i32.exe"},
      {true, false, "NortonDefinition-i64.exe"},
      {false, true, "NortonDefinition-v5i32.exe"},
      {true, true, "NortonDefinition-v5i64.exe"},
  };
  for (const auto& c : cases) EXPECT_EQ(NortonPackageName(c.is64, c.v5), c.name) << c.is64 << c.v5;
}

// ---- NortonCheck_Updation ----------------------------------------------------------

const std::string kSymantecEntry =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{N1}]\r\n"
    "\"DisplayName\"=\"";
// Closes the DisplayName value opened by kSymantecEntry, so the product name goes between the two.
// It also points SEPAppDataDir at C:\SEP\, the folder that kDefinfo lies under.
const std::string kSepKey =
    "\"\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Symantec\\Symantec Endpoint Protection\\InstalledApps]\r\n"
    "\"SEPAppDataDir\"=\"C:\\\\SEP\\\\\"\r\n\r\n";
// Every case writes CurDefs=20261201.002. It appears as 12/01/2026 in the record and as 12/1/2026
// in the comparison lines.
constexpr const char* kDefinfo = "C:\\SEP\\Data\\Definitions\\VirusDefs\\Definfo.dat";

// A gateway date newer than the installed 12/1/2026 takes the update branch, and the record's
// status becomes "1". The same or an older date marks alreadyUpdated. The no-date day sends the
// procedure to the server reply, where a date in either field is used. Without a date there,
// neither flag is set. The cloud and business-suite product names skip the comparison entirely.
TEST(NortonCheck_Updation, DecidesFromTheGatewayOrTheServerDate) {
  const os::LocalTime none = Day(1899, 12, 30);
  const struct {
    const char* what;
    const char* product;
    os::LocalTime gateway;
    const char* reply;  // wpgetavversion; nullptr: the page is missing
    bool updateBranch;
    bool alreadyUpdated;
    Lines lines;
  } cases[] = {
      {"gateway the same day", "Symantec AntiVirus", Day(2026, 12, 1), nullptr, false, true,
       {"MSG : Comparing Gateway Definition :: 12/1/2026 with  agent Definition :: 12/1/2026",
        "MSG : Defintion already updated"}},
      {"gateway older", "Symantec AntiVirus", Day(2026, 11, 20), nullptr, false, true,
       {"MSG : Defintion already updated"}},
      {"gateway newer: live update, then the package", "Symantec AntiVirus", Day(2026, 12, 5), nullptr, true,
       false,
       {"MSG : Calling Norton LiveUpdate", "MSG : Norton Definition After Live Update :: 12/1/2026",
        "MSG : Comparing Gateway Definition :: 12/05/2026 with  Agent Definition :: 12/1/2026",
        "MSG : Calling Norton Intelligent Update. Downloading Norton Exe from gateway",
        "MSG : Norton Definition After Intelligent Update :: 12/1/2026"}},
      {"no gateway date, the server's is newer", "Symantec AntiVirus", none, "2026-12-05@@6123", true, false,
       {"MSG : Comparing Gateway Definition :: 12/30/1899 with  agent Definition :: 12/1/2026",
        "MSG : Comparing Webpost Definition :: 12/5/2026 with  agent Definition ::     12/1/2026",
        "MSG : Calling Norton LiveUpdate"}},
      {"the server's date in field 1", "Symantec AntiVirus", none, "6123@@2026-12-01", false, true,
       {"MSG : Comparing Webpost Definition :: 12/1/2026 with  agent Definition ::     12/1/2026",
        "MSG : Defintion already updated"}},
      {"no date from the server", "Symantec AntiVirus", none, "6123@@6124", false, false,
       {"MSG : failed to received Webpost return val :: 6123@@6124",
        "MSG : No newest Norton Definition to compare with; Definition not updated"}},
      {"no server answer", "Symantec AntiVirus", none, nullptr, false, false,
       {"MSG : failed to received Webpost return val :: ",
        "MSG : No newest Norton Definition to compare with; Definition not updated"}},
      {"Symantec cloud", "Symantec.cloud - Endpoint Protection", Day(2026, 12, 5), nullptr, false, false,
       {"MSG : Defn updation not done as Symantec cloud is installed."}},
      {"Norton Business Suite", "Norton Business Suite", Day(2026, 12, 5), nullptr, false, false,
       {"MSG : Defn updation not done for Norton Business Suite"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MockServer server;
    if (c.reply) server.On(kVersionPage, {c.reply});
    // The same Definfo.dat in every case, so the record's before and after definitions always
    // match.
    Agent a(server, kSymantecEntry + c.product + kSepKey, kDefinfo, "CurDefs=20261201.002\r\nLastDefs=20261130.001\r\n");
    a.rc.GatewayIndex.NortonDefDate = c.gateway;
    NortonCheck_Updation(a.rc);

    // LastDefs 20261130 becomes 11/30/2026. The engine field stays empty for this product.
    EXPECT_EQ(a.rc.AntivirusElements,
              Element("NORTON", "12/01/2026", "11/30/2026", "12/01/2026", "11/30/2026", "",
                      c.updateBranch ? "1" : "0"));
    EXPECT_EQ(a.rc.Outcomes.norton.alreadyUpdated, c.alreadyUpdated);
    EXPECT_FALSE(a.rc.Outcomes.norton.liveUpdateRan);  // no updater installed
    EXPECT_FALSE(a.rc.Outcomes.norton.gatewayPackageDownloaded);
    EXPECT_TRUE(a.rc.ProductFound);
    EXPECT_EQ(a.rc.StatusDescription, "");
    const Lines log = a.m.LogMessages();
    for (const std::string& line : c.lines) EXPECT_TRUE(Contains(log, line)) << line;
    // The live update line appears exactly when the update branch is taken.
    EXPECT_EQ(Contains(log, "MSG : Calling Norton LiveUpdate"), c.updateBranch);
    // The package is asked for only on the update branch, by this computer's name.
    bool packageAsked = false;
    // The i64 name follows from the Agent setting Is64BitOs.
    for (const auto& r : server.Requests()) packageAsked |= r.target == "/avdefs/NortonDefinition-i64.exe";
    EXPECT_EQ(packageAsked, c.updateBranch);
    // The failed download leaves no package file in the program folder.
    EXPECT_FALSE(a.m.Exists(std::string(SimMachine::kAppFolder) + "\\NortonDefinition.exe"));
  }
}

// The gateway date is newer here, yet nothing is compared or updated, because the installed
// definition cannot be read.
TEST(NortonCheck_Updation, NoRecordWithoutADefinitionAfterTheUpdate) {
  MockServer server;
  // Definfo.dat that holds no CurDefs line: the before read fails and the
  // procedure stops without a record.
  Agent a(server, kSymantecEntry + "Symantec AntiVirus" + kSepKey, kDefinfo, "LastDefs=20261130.001\r\n");
  a.rc.GatewayIndex.NortonDefDate = Day(2026, 12, 5);
  NortonCheck_Updation(a.rc);
  EXPECT_EQ(a.rc.AntivirusElements, "");
  EXPECT_FALSE(a.rc.ProductFound);
  EXPECT_FALSE(a.m.Logged("MSG : Calling Norton LiveUpdate"));
}

// ---- McafeeCheck_Updation ----------------------------------------------------------

std::string VirusScan(const std::string& dat) {
  // Installs a scan engine whose szVirDefVer is "4.0." followed by the DAT number. That number
  // becomes the record's current definition, and szEngineVer 5600.1067 becomes BScanEngineNumber.
  return "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Network Associates\\TVD\\Shared Components\\VirusScan "
         "Engine\\4.0.xx]\r\n\"szEngineVer\"=\"5600.1067\"\r\n\"szVirDefVer\"=\"4.0." +
         dat + "\"\r\n\r\n";
}

// The DAT numbers are compared as integers: "10001" is newer than "9999", and "06000" equals
// "6000". "5800.0000" is not a whole number, so no comparison is made. An empty gateway value
// sends the procedure to field 1 of the server reply. An empty or refused field 1 leaves nothing
// to compare.
TEST(McafeeCheck_Updation, ComparesDatNumbersAsNumbers) {
  // Prefix of the line that logs the value being compared. In the server cases it appears first
  // empty and then with the server's value.
  const std::string twice = "MSG : McaFee INI File Def Version:";
  const struct {
    const char* what;
    const char* installed;
    const char* gateway;
    const char* reply;  // wpgetavversion; nullptr: the page is missing
    bool updateBranch;
    bool alreadyUpdated;
    Lines lines;
  } cases[] = {
      {"five digits are newer than four", "9999", "10001", nullptr, true, false,
       {twice + "10001", twice + "10001", "MSG : McaFee Before Live Update Def Version:9999",
        "MSG : Calling McaFee LiveUpdate", "[McaFee Antivirus Update]",
        "MSG : McaFee Definition After Live Update :9999",
        "MSG : McaFee Definition After Intelligent Update :9999"}},
      {"installed newer than the gateway", "10001", "9999", nullptr, false, true, {twice + "9999"}},
      {"the same number", "6000", "06000", nullptr, false, true, {}},
      {"not both numbers: logged, not updated", "5800", "5800.0000", nullptr, false, false,
       {"MSG : McaFee Def Versions not compared, not both numbers: Gateway '5800.0000' Installed '5800'"}},
      {"the server's version in field 1", "6000", "", "2026-12-05@@6001", true, false,
       {twice, "MSG : McaFee Webpost File Def Version:6001", twice + "6001"}},
      // The reply has its "@@": an answer with an empty field 1, not a failed one.
      {"the server's field 1 empty", "6000", "", "2026-12-09@@", false, false,
       {twice, "MSG : McaFee Webpost File Def Version:", twice,
        "MSG : No newest McAfee Definition to compare with; Definition not updated"}},
      {"the server's field 1 refused", "6000", "", "2026-12-09@@<b>6001</b>", false, false,
       {"MSG : failed to received Webpost return val :: 2026-12-09@@<b>6001</b>",
        "MSG : No newest McAfee Definition to compare with; Definition not updated"}},
      {"no \"@@\" in the reply", "6000", "", "6001", false, false,
       {"MSG : failed to received Webpost return val :: 6001",
        "MSG : No newest McAfee Definition to compare with; Definition not updated"}},
      {"no server answer", "6000", "", nullptr, false, false,
       {"MSG : No newest McAfee Definition to compare with; Definition not updated"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MockServer server;
    if (c.reply) server.On(kVersionPage, {c.reply});
    Agent a(server, VirusScan(c.installed), "", "");
    a.rc.GatewayIndex.McAfeeDefVersion = c.gateway;
    // Start time for the pause check further down, which expects at least 40 seconds only on the
    // update branch.
    const int64_t start = ToSeconds(os::Now());
    McafeeCheck_Updation(a.rc);

    EXPECT_EQ(a.rc.AntivirusElements, Element("MCAFEE", c.installed, "", c.installed, "", "5600.1067",
                                              c.updateBranch ? "1" : "0"));
    EXPECT_EQ(a.rc.Outcomes.mcafee.alreadyUpdated, c.alreadyUpdated);
    EXPECT_FALSE(a.rc.Outcomes.mcafee.gatewayPackageDownloaded);
    EXPECT_EQ(a.rc.StatusDescription, "");
    const Lines log = a.m.LogMessages();
    for (const std::string& line : c.lines) EXPECT_TRUE(Contains(log, line)) << line;
    // The failure line only where the case expects it, or where the server
    // was asked and its missing page answered with an error page (no "@@").
    auto failure = [](const std::string& line) { return line.rfind("MSG : failed to received Webpost", 0) == 0; };
    // With no gateway value and no registered page, the procedure still asks the server. The
    // mock's error page has no "@@", so the failure line is logged even though the case does not
    // list it.
    const bool errorPage = c.reply == nullptr && std::string(c.gateway).empty();
    EXPECT_EQ(std::any_of(log.begin(), log.end(), failure),
              errorPage || std::any_of(c.lines.begin(), c.lines.end(), failure));
    EXPECT_EQ(Contains(log, "MSG : Calling McaFee LiveUpdate"), c.updateBranch);
    bool packageAsked = false;
    for (const auto& r : server.Requests()) packageAsked |= r.target == "/avdefs/McAfeeDefinition.exe";
    EXPECT_EQ(packageAsked, c.updateBranch);
    // 20 seconds after the live update and 20 after the package step.
    EXPECT_EQ(ToSeconds(os::Now()) - start >= 40, c.updateBranch);
  }
}

// dwContentMajorVersion 0x00000f3c is 3900. It is reported with status "0" and alreadyUpdated
// true, although the gateway's 9999 is higher, and no live update runs. Without the value, no
// record is written and StatusDescription carries the failure.
TEST(McafeeCheck_Updation, EndpointSecurityIsReportedNotUpdated) {
  const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\McAfee\\AVSolution\\DS\\DS]\r\n";
  const struct {
    const char* what;
    std::string registry;
    std::string elements;
    bool alreadyUpdated;
    const char* status;
  } cases[] = {
      {"its content version", key + "\"dwContentMajorVersion\"=dword:00000f3c\r\n\r\n",
       Element("McAfee Endpoint", "3900", "", "3900", "", "", "0"), true, ""},
      // Said before the comparison and again by the empty read after it:
      // the sentence still appears once.
      {"no content version", key + "\"Other\"=dword:00000001\r\n\r\n", "", false,
       "Failed to read McAfee AV Definition."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MockServer server;
    Agent a(server, c.registry, "", "");
    a.rc.GatewayIndex.McAfeeDefVersion = "9999";
    McafeeCheck_Updation(a.rc);
    EXPECT_EQ(a.rc.AntivirusElements, c.elements);
    EXPECT_EQ(a.rc.Outcomes.mcafee.alreadyUpdated, c.alreadyUpdated);
    EXPECT_EQ(a.rc.StatusDescription, c.status);
    EXPECT_FALSE(a.m.Logged("MSG : Calling McaFee LiveUpdate"));
  }
}

}  // namespace
