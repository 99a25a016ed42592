/*
 * Tests the launchers that start each vendor's updater or definition package on a simulated
 * machine. The fixture loads registry text, section text and files. The sections are [System],
 * [Programs] with each program's run time and exit code, [Signatures], [Services] and [Denied].
 * Each test then calls a launcher with rc and checks its result, the log lines, the simulated
 * elapsed time and the files left behind. The cases cover which of several tool locations is
 * chosen, the quoting of paths with blanks, `&` and `%`, and the refusal of registry values that
 * hold shell operators or name no .exe. They also cover signature checks on packages, the
 * thirty-minute limit on hung programs, and services stopped and restarted around a pattern copy.
 */
#include "update/launchers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "platform/process.h"
#include "tests/platform/sim_machine_fixture.h"
#include "tests/platform/zip_builder.h"

namespace {

using Lines = std::vector<std::string>;
using Files = std::vector<std::pair<std::string, std::string>>;

// Program folder. The packages, VendorSites.ini and the batch files written by the launchers all
// live here.
constexpr const char* kApp = "C:\\AV";
// Logged when a launched program outlives its wait and is ended.
constexpr const char* kTerminated = "MSG : Terminated the Process as given time elpased..";
// 24 asks leave 23 gaps of 10,000 ms, which is 230,000 ms. This is the elapsed time when the
// service never reaches the running state.
constexpr int64_t kServiceWaitMs = 23 * 10000;  // 24 asks, 10 seconds apart

class Launchers : public simtest::SimMachineTest {
 protected:
  // A 32-bit machine (one registry view) with the program folder C:\AV.
  void Start(const std::string& registry, const std::string& sections, Files files = {}) {
    // A file under AV, so that C:\AV exists in every case, including those with no package.
    files.emplace_back("AV\\readme.txt", "x");
    // Bits=32 leaves one registry view, so the keys sit directly under SOFTWARE with no
    // Wow6432Node.
    Load({registry, "[System]\r\nBits=32\r\n" + sections, files});
    rc.AppFolder = kApp;
  }

  // EXPECT, not ASSERT, so a missing file records a failure and yields an empty string.
  std::string Read(const std::string& path) const {
    std::string bytes;
    EXPECT_EQ(os::ReadWholeFile(path, &bytes), 0) << path;
    return bytes;
  }

  // Lines of the log that start with the prefix, in order.
  Lines LinesStarting(const std::string& prefix) const {
    // rfind(prefix, 0) == 0 is a starts-with test that keeps log order.
    Lines out;
    for (const std::string& line : LogLines())
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }

  // A launch is detected by fncExecuteShell's log line. Launches through fncCreateProcess log no
  // such line.
  bool Ran() const { return !LinesStarting("MSG : fncExecuteShell :: ").empty(); }
};

// ---- Norton ------------------------------------------------------------------------------

constexpr const char* kNortonRegistry = R"([HKEY_LOCAL_MACHINE\SOFTWARE\Symantec\Symantec Endpoint Protection\InstalledApps]
"BasePath"="C:\\SEP\\"

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\windows\CurrentVersion\Uninstall\LiveUpdate1.7]
"InstallLocation"="\"C:\\LU\\\""

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\windows\CurrentVersion]
"ProgramFilesDir"="C:\\PF"
)";

// The order is SepLiveUpdate.exe, then uistub.exe under the install location (both only when
// NortonPathSearchUsed is set), then LUALL.exe from the LiveUpdate1.7 key, then Program
// Files\Symantec\LiveUpdate\LUALL.exe. "File Not Found" is logged only for the two LUALL places.
// An empty install location never searches for uistub.exe at the drive root.
TEST_F(Launchers, NortonTriesItsFourPlacesInOrder) {
  const struct {
    const char* name;
    bool pathSearch;
    Files tools;
    std::string command;  // empty: nothing runs
    bool uistub;
    Lines notFound;
    // The default applies to every case that omits the field. Only the "no install folder" case
    // sets it empty.
    std::string location = "C:\\N";  // StrNortonInstallLocation
  } cases[] = {
      {"endpoint first", true,
       {{"SEP\\SepLiveUpdate.exe", "x"}, {"N\\Engine64\\22.8.0.50\\uistub.exe", "x"}, {"LU\\LUALL.exe", "x"}},
       "C:\\SEP\\SepLiveUpdate.exe -S", false, {}},
      {"then uistub", true,
       {{"N\\Engine64\\22.8.0.50\\uistub.exe", "x"}, {"LU\\LUALL.exe", "x"}},
       "C:\\N\\Engine64\\22.8.0.50\\uistub.exe /lu", true, {}},
      {"without the path search straight to LUALL", false,
       {{"SEP\\SepLiveUpdate.exe", "x"}, {"N\\Engine64\\22.8.0.50\\uistub.exe", "x"}, {"LU\\LUALL.exe", "x"}},
       "C:\\LU\\LUALL.exe -S", false, {}},
      {"program files last", false, {{"PF\\Symantec\\LiveUpdate\\LUALL.exe", "x"}},
       "C:\\PF\\Symantec\\LiveUpdate\\LUALL.exe -S", false,
       {"ERR : fncNortonLiveUpdate - File Not Found C:\\LU\\LUALL.exe"}},
      {"no install folder: no uistub.exe at the root of the drive", true,
       {{"Engine64\\22.8.0.50\\uistub.exe", "x"}, {"LU\\LUALL.exe", "x"}},
       "C:\\LU\\LUALL.exe -S", false, {}, ""},
      {"nothing there", true, {}, "", false,
       {"ERR : fncNortonLiveUpdate - File Not Found C:\\LU\\LUALL.exe",
        "ERR : fncNortonLiveUpdate - File Not Found C:\\PF\\Symantec\\LiveUpdate\\LUALL.exe"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start(kNortonRegistry, "", c.tools);
    rc.Norton.NortonPathSearchUsed = c.pathSearch;
    rc.Norton.StrNortonInstallLocation = c.location;
    EXPECT_EQ(fncNortonLiveUpdate(rc), !c.command.empty());
    EXPECT_EQ(LinesStarting("ERR : fncNortonLiveUpdate - File Not Found"), c.notFound);
    // The uistub lookup is the only step that logs with the "MSG: " prefix, so none of those lines
    // may appear without an install location.
    if (c.location.empty()) {
      EXPECT_EQ(LinesStarting("MSG: "), Lines{});
    }
    if (c.command.empty()) {
      EXPECT_FALSE(Ran());
      continue;
    }
    // The uistub path logs "MSG: " with no blank before the colon, and the LUALL paths log "MSG :
    // ".
    const std::string msg = c.uistub ? "MSG: " : "MSG : ";
    const Lines log = LogLines();
    // The last four lines are the execute, shell, success and completion lines. The log holds at
    // least four lines whenever something ran.
    const Lines tail(log.end() - 4, log.end());
    EXPECT_EQ(tail, (Lines{msg + "Executing " + c.command, "MSG : fncExecuteShell :: " + c.command,
                           msg + "Successfully executed " + c.command, "MSG : Execution Completed "}));
  }
}

// The whole log is compared, so an added, dropped or reordered line fails.
TEST_F(Launchers, NortonLiveUpdateLogsItsLookupsExactly) {
  Start(kNortonRegistry, "", {{"N\\Engine64\\22.8.0.50\\uistub.exe", "x"}});
  rc.Norton.NortonPathSearchUsed = true;
  rc.Norton.StrNortonInstallLocation = "C:\\N";
  EXPECT_TRUE(fncNortonLiveUpdate(rc));
  EXPECT_EQ(LogLines(), (Lines{"MSG : Executing Function fncNortonLiveUpdate",
                               "MSG: Reading uistub.exe location from C:\\NEngine64\\22.8.0.50\\",
                               "MSG: uistub.exe location C:\\N\\Engine64\\22.8.0.50\\",
                               "MSG: Executing C:\\N\\Engine64\\22.8.0.50\\uistub.exe /lu",
                               "MSG : fncExecuteShell :: C:\\N\\Engine64\\22.8.0.50\\uistub.exe /lu",
                               "MSG: Successfully executed C:\\N\\Engine64\\22.8.0.50\\uistub.exe /lu",
                               "MSG : Execution Completed "}));
}

// LiveUpdate is read before LiveUpdate1.7, and the first key found wins. Its value has blanks,
// quotes and the trailing backslash stripped: ` "C:\Live Update\" ` gives C:\Live Update.
TEST_F(Launchers, LiveUpdateFolderFinderReadsTheFirstKeyThatExists) {
  Start(R"([HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\windows\CurrentVersion\Uninstall\LiveUpdate]
"InstallLocation"=" \"C:\\Live Update\\\" "

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\windows\CurrentVersion\Uninstall\LiveUpdate1.7]
"InstallLocation"="C:\\Old"
)", "");
  std::string folder;
  EXPECT_TRUE(fncGetNortonLiveUpdateDir(rc, &folder));
  EXPECT_EQ(folder, "C:\\Live Update");

  Start(R"([HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\windows\CurrentVersion\Uninstall\LiveUpdate]
"InstallLocation"=""
)", "");
  // An empty value in the first key fails without falling back to another key.
  EXPECT_FALSE(fncGetNortonLiveUpdateDir(rc, &folder));
  EXPECT_EQ(LogLines(), (Lines{"MSG : Executing Function fncGetLiveUpdateDir ",
                               "MSG : Reading Registry Key SOFTWARE\\Microsoft\\windows\\CurrentVersion\\Uninstall\\LiveUpdate",
                               "ERR : fncGetNortonLiveUpdateDir - Live Update Dir Path Not Found "}));
}

// The `&` also stays inside the quotes, so the shell does not read it as a command separator.
TEST_F(Launchers, AToolPathWithBlanksIsQuotedOnTheCommandLine) {
  // No short names here: the path keeps its blanks and must stay one argument.
  Start(R"([HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\windows\CurrentVersion\Uninstall\LiveUpdate]
"InstallLocation"="C:\\Program Files\\Live & Update"
)", "", {{"Program Files\\Live & Update\\LUALL.exe", "x"}});
  EXPECT_TRUE(fncNortonLiveUpdate(rc));
  EXPECT_TRUE(Logged("MSG : fncExecuteShell :: \"C:\\Program Files\\Live & Update\\LUALL.exe\" -S"));
}

// ---- Packages --------------------------------------------------------------------------------

struct PackageLauncher {
  const char* name;
  bool (*launch)(RunContext&);
  const char* file;
  std::string command;  // as run, once the package is signed
  // True when the launcher writes the command into IntelligentUpdate.bat and runs that batch
  // instead of the command itself.
  bool throughBatch;
  const char* publisher;   // the built-in expected publisher
  const char* siteKey;     // its VendorSites.ini [Sites] key
};

// Only the third package goes through a batch file. The other two are run directly.
const PackageLauncher kPackages[] = {
    {"fncRunNortonIntelligentUpdate", fncRunNortonIntelligentUpdate, "NortonDefinition.exe",
     "C:\\AV\\NortonDefinition.exe /q", false, "Symantec Corporation", "NortonPublisher"},
    {"fncRunMcAfeeIntelligentUpdate", fncRunMcAfeeIntelligentUpdate, "McAfeeDefinition.exe",
     "C:\\AV\\McAfeeDefinition.exe /SILENT", false, "McAfee, Inc.", "McAfeePublisher"},
    {"fncRunMESIntelligentUpdate", fncRunMESIntelligentUpdate, "MSEDefinition.exe", "C:\\AV\\MSEDefinition.exe -q",
     true, "Microsoft Corporation", "MSEPublisher"},
};

// "valid|Name" must equal the expected publisher exactly, ignoring case; a longer name containing
// it is refused. "invalid: reason" and a missing entry are refused with that reason. This vendor's
// VendorSites.ini key replaces the built-in name. An empty value there is refused with one ERR
// line and the built-in name is kept. Another vendor's key has no effect. In every case the
// package is deleted once.
TEST_F(Launchers, APackageRunsOnlyWhenValidlySignedByItsPublisherAndIsDeletedEitherWay) {
  // "{P}" stands for the package's built-in publisher.
  const struct {
    const char* name;
    const char* signature;  // [Signatures] value; nullptr: no entry
    const char* sites;      // VendorSites.ini [Sites] line, "{K}" its publisher key; nullptr: no file
    std::string refusal;    // the text after "Package not run, " ("{P}" replaced); empty: the package runs
  } cases[] = {
      {"signed by the publisher", "valid|{P}", nullptr, ""},
      {"publisher in other case", "valid|{p}", nullptr, ""},
      {"unsigned", nullptr, nullptr, "its signature is not valid: {F} (No signature was present in the subject.)"},
      {"badly signed", "invalid: The certificate chain ends in an untrusted root.", nullptr,
       "its signature is not valid: {F} (The certificate chain ends in an untrusted root.)"},
      {"signed by another", "valid|Contoso Ltd", nullptr, "it is signed by \"Contoso Ltd\", not by \"{P}\": {F}"},
      {"publisher's name inside a longer one", "valid|{P} Mirror", nullptr,
       "it is signed by \"{P} Mirror\", not by \"{P}\": {F}"},
      {"signer without a name", "valid", nullptr, "it is signed by \"\", not by \"{P}\": {F}"},
      {"mirror's signer configured", "valid|Contoso Mirror Signing", "{K}=contoso mirror signing", ""},
      {"publisher refused once another is configured", "valid|{P}", "{K}=Contoso Mirror Signing",
       "it is signed by \"{P}\", not by \"Contoso Mirror Signing\": {F}"},
      // The sites file's reader logs the refused value; the built-in name stands.
      {"refused setting keeps the built-in publisher", "valid|{P}", "{K}=", ""},
      {"refused setting accepts no other signer", "valid|Contoso Ltd", "{K}=",
       "it is signed by \"Contoso Ltd\", not by \"{P}\": {F}"},
      {"another vendor's setting does not apply", "valid|Contoso Ltd", "OtherPublisher=Contoso Ltd",
       "it is signed by \"Contoso Ltd\", not by \"{P}\": {F}"},
  };
  for (const PackageLauncher& p : kPackages) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(p.name) + ", " + c.name);
      const std::string package = std::string(kApp) + "\\" + p.file;
      // Replaces each mark in turn. The search resumes after the inserted value, so a value
      // holding a mark is not expanded again. "{p}" gives the upper-case publisher and tests the
      // case-blind match.
      const auto fill = [&](std::string text) {
        for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{P}", p.publisher},
                                          {"{p}", ToUpper(p.publisher)},
                                          {"{K}", p.siteKey},
                                          {"{F}", package}}) {
          for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
        }
        return text;
      };
      // The package runs 60 seconds and exits 0 when allowed to run. A [Signatures] line is
      // written only when the case has one.
      const std::string sections =
          "[Programs]\r\n" + package + "=runs=60000 exit=0\r\n" +
          (c.signature ? "[Signatures]\r\n" + package + "=" + fill(c.signature) + "\r\n" : std::string());
      Files files = {{std::string("AV\\") + p.file, "MZ package"}};
      if (c.sites) files.emplace_back("AV\\VendorSites.ini", "[Sites]\r\n" + fill(c.sites) + "\r\n");
      Start("", sections, files);
      const bool runs = c.refusal.empty();
      EXPECT_EQ(p.launch(rc), runs);
      EXPECT_FALSE(os::FileExists(package));
      EXPECT_EQ(LinesStarting("MSG : Deleteing File "), Lines{"MSG : Deleteing File " + package});
      EXPECT_TRUE(Logged("MSG : Successfully Deleted File " + package));
      const Lines sitesErrors = LinesStarting("ERR : VendorSites.ini ");
      // Only the empty setting "{K}=" is refused by the sites reader, and it logs exactly one ERR
      // line.
      EXPECT_EQ(sitesErrors.size(), c.sites && std::string(c.sites) == "{K}=" ? 1u : 0u);
      if (!runs) {
        EXPECT_FALSE(Ran());
        EXPECT_EQ(LinesStarting("ERR : " + std::string(p.name)),
                  Lines{std::string("ERR : ") + p.name + " - Package not run, " + fill(c.refusal)});
        // A refusal adds exactly one ERR line of its own to any sites error.
        EXPECT_EQ(LinesStarting("ERR : ").size(), 1 + sitesErrors.size());
        continue;
      }
      EXPECT_TRUE(Logged("MSG : Executing " + p.command));
      EXPECT_TRUE(Logged("MSG : Successfully executed " + p.command));
      const std::string batch = std::string(kApp) + "\\IntelligentUpdate.bat";
      if (p.throughBatch) {
        // The batch holds the command and CRLF and nothing else. The shell is given the batch path
        // in quotes.
        EXPECT_EQ(Read(batch), p.command + "\r\n");
        EXPECT_TRUE(Logged("MSG : fncExecuteShell :: \"" + batch + "\""));
      } else {
        EXPECT_TRUE(Logged("MSG : fncExecuteShell :: " + p.command));
      }
      EXPECT_EQ(LinesStarting("ERR : "), sitesErrors);
    }
  }
}

// Only the function line and the not-found line are logged. No delete is attempted.
TEST_F(Launchers, AMissingPackageIsReportedAndNothingRuns) {
  for (const PackageLauncher& p : kPackages) {
    SCOPED_TRACE(p.name);
    Start("", "");
    EXPECT_FALSE(p.launch(rc));
    EXPECT_EQ(LogLines(), (Lines{std::string("MSG : Executing Function ") + p.name,
                                 std::string("ERR : ") + p.name + " - File Not Found C:\\AV\\" + p.file}));
  }
}

// What is checked must be what runs: a package another writer still has open
// cannot be held from its check to its run, so it is neither checked nor run.
TEST_F(Launchers, APackageThatCannotBeHeldIsNotRun) {
  for (const PackageLauncher& p : kPackages) {
    SCOPED_TRACE(p.name);
    const std::string package = std::string(kApp) + "\\" + p.file;
    Start("", "[Signatures]\r\n" + package + "=valid|" + p.publisher + "\r\n",
          {{std::string("AV\\") + p.file, "MZ package"}});
    os::FileHandle writer;
    // The writer stays open through the launch. The launcher's own open then fails with Windows
    // error 32.
    ASSERT_EQ(os::OpenFile(package, os::OpenMode::kAppendExisting, &writer), 0);
    EXPECT_FALSE(p.launch(rc));
    EXPECT_FALSE(Ran());
    EXPECT_EQ(LinesStarting("ERR : "),
              Lines{std::string("ERR : ") + p.name + " - Package not run, it cannot be held for its check: " + package +
                    ". ErrDesc: 32-The process cannot access the file because it is being used by another process."});
  }
}

TEST_F(Launchers, APackageThatHangsIsEndedAfterThirtyMinutes) {
  Start("", "[Programs]\r\nC:\\AV\\NortonDefinition.exe=runs=3600000 exit=0\r\n"
            "[Signatures]\r\nC:\\AV\\NortonDefinition.exe=valid|Symantec Corporation\r\n",
        {{"AV\\NortonDefinition.exe", "MZ"}});
  // Ending the hung package still returns true.
  EXPECT_TRUE(fncRunNortonIntelligentUpdate(rc));
  EXPECT_TRUE(Logged(kTerminated));
  EXPECT_EQ(ElapsedMs(), 1800000 + 5000);  // the wait, then the delete's pause
  EXPECT_FALSE(os::FileExists("C:\\AV\\NortonDefinition.exe"));
}

// ---- Microsoft Security Essentials -------------------------------------------------------------

TEST_F(Launchers, MseLiveUpdateWritesItsBatchFileAfreshInTheProgramFolder) {
  // The location is registry text, so "C:\\\\MSE\\\\" becomes the value C:\MSE\.
  const struct {
    const char* name;
    std::string location;  // registry text of InstallLocation
    std::string toolFile;  // below C:\ .
    std::string batchLine;
  } cases[] = {
      {"plain", "C:\\\\MSE\\\\", "MSE\\MpCmdRun.exe", "C:\\MSE\\MpCmdRun.exe /signatureupdate"},
      {"blanks, & and %", "C:\\\\Anti %TEMP% & Co", "Anti %TEMP% & Co\\MpCmdRun.exe",
       "\"C:\\Anti %%TEMP%% & Co\\MpCmdRun.exe\" /signatureupdate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A LiveUpdate.bat already in C:\AV points at another program. It must be overwritten and
    // never run.
    Start("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft Antimalware]\r\n\"InstallLocation\"=\"" +
              c.location + "\"\r\n",
          "", {{c.toolFile, "x"}, {"AV\\LiveUpdate.bat", "C:\\planted.exe\r\n"}, {"planted.exe", "x"}});
    EXPECT_TRUE(fncMESLiveUpdate(rc));
    // The batch is rewritten: `%` is doubled so the batch does not expand TEMP, and a path with
    // blanks is quoted.
    EXPECT_EQ(Read("C:\\AV\\LiveUpdate.bat"), c.batchLine + "\r\n");
    EXPECT_FALSE(os::FileExists("C:\\LiveUpdate.bat"));
    EXPECT_TRUE(Logged("MSG : Executing " + c.batchLine));
    EXPECT_TRUE(Logged("MSG : fncExecuteShell :: \"C:\\AV\\LiveUpdate.bat\""));
    EXPECT_TRUE(Logged("MSG : Successfully executed " + c.batchLine));
  }

  // Without the Antimalware key, MpCmdRun.exe is not found and no batch is written.
  Start("", "");
  EXPECT_FALSE(fncMESLiveUpdate(rc));
  EXPECT_TRUE(Logged("ERR : fncMESLiveUpdate - File Not Found MpCmdRun.exe"));
  EXPECT_FALSE(os::FileExists("C:\\AV\\LiveUpdate.bat"));
}

// ---- McAfee --------------------------------------------------------------------------------------

std::string VseRegistry(const std::string& taskName, const std::string& taskId = "{A1B2-C3}") {
  // The "Scan" task is passed over. The task named AutoUpdate supplies its key name as the task
  // id, and szUpdateEXE supplies the updater.
  return R"([HKEY_LOCAL_MACHINE\SOFTWARE\Network Associates\TVD\VirusScan Enterprise\CurrentVersion]
"szUpdateEXE"="C:\\VSE\\mcupdate.exe"

[HKEY_LOCAL_MACHINE\SOFTWARE\Network Associates\TVD\VirusScan Enterprise\CurrentVersion\Tasks\0001]
"szTaskName"="Scan"

[HKEY_LOCAL_MACHINE\SOFTWARE\Network Associates\TVD\VirusScan Enterprise\CurrentVersion\Tasks\)" +
         taskId + "]\r\n\"szTaskName\"=\"" + taskName + "\"\r\n";
}

// A stopped framework is started and the updater is run with the task id. Exit code 0 is success,
// and exit 1 or a hang ended at 1,800,000 ms fails. With no framework service, the launcher waits
// kServiceWaitMs and runs nothing. A missing AutoUpdate task, or an id that is not one word, ends
// at once. The "autoupdate" case shows the task name matches regardless of case.
TEST_F(Launchers, VirusScanEnterpriseRunsItsUpdateTaskOnceTheFrameworkRuns) {
  // The two blanks after /TASK and the trailing blank are part of the logged command that is
  // compared.
  const std::string command = "C:\\VSE\\mcupdate.exe /TASK  {A1B2-C3} /UPDATE /QUIET ";
  const struct {
    const char* name;
    std::string registry;
    std::string sections;
    bool expected;
    bool ran;
    int64_t elapsedMs;
  } cases[] = {
      {"exit code 0 is success", VseRegistry("autoupdate"),
       "[Services]\r\nMcAfeeFramework=stopped\r\n[Programs]\r\nC:\\VSE\\mcupdate.exe=runs=1000 exit=0\r\n", true,
       true, 1000},
      {"a failing updater", VseRegistry("AutoUpdate"),
       "[Services]\r\nMcAfeeFramework=running\r\n[Programs]\r\nC:\\VSE\\mcupdate.exe=runs=1000 exit=1\r\n", false,
       true, 1000},
      {"a hanging updater, ended after thirty minutes", VseRegistry("AutoUpdate"),
       "[Services]\r\nMcAfeeFramework=running\r\n[Programs]\r\nC:\\VSE\\mcupdate.exe=runs=3600000 exit=0\r\n",
       false, true, 1800000},
      {"the framework never runs", VseRegistry("AutoUpdate"), "", false, false, kServiceWaitMs},
      {"no AutoUpdate task", VseRegistry("Nightly"), "[Services]\r\nMcAfeeFramework=stopped\r\n", false, false, 0},
      {"a task id that is not one word", VseRegistry("AutoUpdate", "{A} & calc"),
       "[Services]\r\nMcAfeeFramework=stopped\r\n", false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.registry, c.sections, {{"VSE\\mcupdate.exe", "x"}});
    EXPECT_EQ(fncMcAfeeLiveUpdate(rc, true), c.expected);
    EXPECT_EQ(Logged("MSG : Executing " + command), c.ran);
    EXPECT_EQ(Logged("MSG : Successfully executed " + command), c.expected);
    EXPECT_EQ(Logged("ERR : fncMcAfeeLiveUpdate - Failed to execute " + command), c.ran && !c.expected);
    // The elapsed time is exactly the updater's run time, so this path adds no pause of its own.
    EXPECT_EQ(ElapsedMs(), c.elapsedMs);
    EXPECT_EQ(Logged(kTerminated), c.elapsedMs == 1800000);
  }
  // Without the task no service is touched.
  EXPECT_FALSE(Logged("MSG : Starting Service McAfeeFramework"));
  // Each Start begins a fresh log, so these checks read only the last case, the refused task id.
  EXPECT_TRUE(Logged("ERR : Refused to run fncMcAfeeLiveUpdate: {A} & calc (it is not a plain task id)"));
}

TEST_F(Launchers, VirusScanEnterpriseLogsItsStepsExactly) {
  Start(VseRegistry("AutoUpdate"), "[Services]\r\nMcAfeeFramework=stopped\r\n", {{"VSE\\mcupdate.exe", "x"}});
  EXPECT_TRUE(fncMcAfeeLiveUpdate(rc, true));
  const std::string command = "C:\\VSE\\mcupdate.exe /TASK  {A1B2-C3} /UPDATE /QUIET ";
  EXPECT_EQ(LogLines(),
            (Lines{"MSG : Executing Function fncMcAfeeLiveUpdate",
                   "MSG : Reading Registry Key SOFTWARE\\Network Associates\\TVD\\VirusScan Enterprise\\CurrentVersion\\Tasks",
                   "MSG : McAfeeTaskValue - {A1B2-C3}", "MSG : Live Update Dir Path - C:\\VSE\\mcupdate.exe",
                   "MSG : Starting Service McAfeeFramework",
                   "MSG : Executing Function EnumSystemServices for McAfeeFramework",
                   "MSG : Executing Function SetServiceStarted ",
                   "MSG : Executing Function EnumSystemServices for McAfeeFramework",
                   "MSG : Successfully Started Service McAfeeFramework", "MSG : Executing " + command,
                   "MSG : Executing Function fncCreateProcess ", "MSG : Successfully executed " + command}));
}

// The managed updater is szInstallDir plus Agent\UpdDlg.exe, with szCmdLine as its arguments. The
// desktop updater is szUpdateEXE with /UPDATE /QUIET.
constexpr const char* kManagedRegistry = R"([HKEY_LOCAL_MACHINE\SOFTWARE\McAFee\ManagedServices]
"szInstallDir"="C:\\MS\\"

[HKEY_LOCAL_MACHINE\SOFTWARE\McAFee\ManagedServices\Agent\TaskbarMenu\update]
"szCmdLine"="/update /silent"

[HKEY_LOCAL_MACHINE\SOFTWARE\McAfee\DesktopProtection]
"szUpdateEXE"="C:\\DP\\mcupdate.exe"
)";

// The managed agent's updater is tried first. When it is missing or its command line is refused,
// the desktop updater runs and a 450,000 ms pause follows. When neither can run, the result is
// false and nothing runs.
TEST_F(Launchers, ManagedAgentUpdaterAndTheDesktopUpdaterAfterIt) {
  const std::string managed = "C:\\MS\\Agent\\UpdDlg.exe /update /silent";
  const std::string desktop = "C:\\DP\\mcupdate.exe /UPDATE /QUIET";
  const struct {
    const char* name;
    std::string registry;
    Files tools;
    bool expected;
    std::string ranCommand;
    int64_t elapsedMs;
  } cases[] = {
      {"managed agent", kManagedRegistry, {{"MS\\Agent\\UpdDlg.exe", "x"}, {"DP\\mcupdate.exe", "x"}}, true, managed,
       0},
      {"desktop updater, then the pause", kManagedRegistry, {{"DP\\mcupdate.exe", "x"}}, true, desktop, 450000},
      {"a command line that would chain a command", ReplaceAll(kManagedRegistry, "/update /silent", "/update & calc"),
       {{"MS\\Agent\\UpdDlg.exe", "x"}}, false, "", 0},
      {"a refused command line, then the desktop updater",
       ReplaceAll(kManagedRegistry, "/update /silent", "/update & calc"),
       {{"MS\\Agent\\UpdDlg.exe", "x"}, {"DP\\mcupdate.exe", "x"}}, true, desktop, 450000},
      {"neither", kManagedRegistry, {}, false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.registry, "[Services]\r\nmyagtsvc=running\r\n", c.tools);
    EXPECT_EQ(fncMcAfeeLiveUpdate(rc, false), c.expected);
    // The 450,000 ms appears only when the desktop updater ran.
    EXPECT_EQ(ElapsedMs(), c.elapsedMs);
    if (c.expected) {
      EXPECT_TRUE(Logged("MSG : fncExecuteShell :: " + c.ranCommand));
      EXPECT_TRUE(Logged("MSG : Successfully executed " + c.ranCommand));
    } else {
      EXPECT_FALSE(Ran());
    }
  }
  EXPECT_TRUE(Logged("ERR : fncMcAfeeLiveUpdate - File Not Found C:\\MS\\Agent\\UpdDlg.exe"));
  EXPECT_TRUE(Logged("ERR : fncMcAfeeLiveUpdate - File Not Found C:\\DP\\mcupdate.exe"));
  // No updater files exist here, yet the refusal is logged, so the command line is checked
  // regardless of whether the file is present.
  Start(ReplaceAll(kManagedRegistry, "/update /silent", "/update & calc"), "[Services]\r\nmyagtsvc=running\r\n");
  EXPECT_FALSE(fncMcAfeeLiveUpdate(rc, false));
  EXPECT_TRUE(Logged("ERR : Refused to run fncMcAfeeLiveUpdate: /update & calc (it holds a shell operator)"));
}

// szUpdateEXE names a batch file. It is refused before the framework service is touched.
TEST_F(Launchers, AnUpdaterValueThatIsNoProgramIsRefused) {
  Start(ReplaceAll(VseRegistry("AutoUpdate"), "mcupdate.exe", "update.bat"),
        "[Services]\r\nMcAfeeFramework=stopped\r\n", {{"VSE\\update.bat", "calc"}});
  EXPECT_FALSE(fncMcAfeeLiveUpdate(rc, true));
  EXPECT_TRUE(Logged("ERR : Refused to run fncMcAfeeLiveUpdate: C:\\VSE\\update.bat (not an .exe program)"));
  EXPECT_FALSE(Logged("MSG : Starting Service McAfeeFramework"));
}

// ---- Trend Micro -----------------------------------------------------------------------------------

TEST_F(Launchers, TrendInternetSecurity2008RunsItsUpdater) {
  // The updater is Application Path plus UfUpdUi.exe. It is run with no arguments, no function
  // line and no service handling.
  const std::string registry = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TrendMicro\\PC-cillin]\r\n"
                               "\"Application Path\"=\"C:\\\\TIS\"\r\n";
  Start(registry, "", {{"TIS\\UfUpdUi.exe", "x"}});
  EXPECT_TRUE(fncTMLiveUpdate(rc));
  EXPECT_EQ(LogLines(),
            (Lines{"MSG : fncExecuteShell :: C:\\TIS\\UfUpdUi.exe", "MSG : Successfully executed C:\\TIS\\UfUpdUi.exe"}));

  Start(registry, "");
  EXPECT_FALSE(fncTMLiveUpdate(rc));
  EXPECT_EQ(LogLines(), Lines{"ERR : fncTMLiveUpdate - File Not Found C:\\TIS\\UfUpdUi.exe"});
}

constexpr const char* kTrendRegistry = R"([HKEY_LOCAL_MACHINE\SOFTWARE\TrendMicro\PC-cillinNTCorp\CurrentVersion]
"Application Path"="C:\\OfficeScan\\"
)";

class TrendPattern : public Launchers {
 protected:
  // The listener executable marks the business product's folder. The archive in C:\AV holds one
  // pattern file.
  void StartWith(const std::string& services, bool withArchive = true) {
    Files files = {{"OfficeScan\\tmlisten.exe", "x"}};
    if (withArchive) files.emplace_back("AV\\TrendMicro.zip", ziptest::Build({{"lpt$vpn.123", "pattern 123"}}));
    Start(kTrendRegistry, "[Services]\r\n" + services, files);
  }
  // True when the simulated service reports the running state.
  bool Running(const std::string& service) { return EnumSystemServices(rc, service, "running"); }
};

// Both services are stopped before the pattern is copied into the product folder. The unpacked
// pattern and the archive are then deleted, and the services are started again in the order they
// were stopped.
TEST_F(TrendPattern, BusinessProductCopiesWhileBothServicesAreStopped) {
  StartWith("tmlisten=running\r\nntrtscan=running\r\n");
  EXPECT_TRUE(fncRunTrendMicroIntelligentUpdate(rc));
  EXPECT_EQ(Read("C:\\OfficeScan\\lpt$vpn.123"), "pattern 123");
  EXPECT_FALSE(os::FileExists("C:\\AV\\lpt$vpn.123"));
  EXPECT_FALSE(os::FileExists("C:\\AV\\TrendMicro.zip"));
  // "MSG : S" catches the Stopping, Starting and Successfully lines. Both stops are requested
  // before either is confirmed.
  const Lines services = LinesStarting("MSG : S");
  EXPECT_EQ(services, (Lines{"MSG : Stopping Service tmlisten", "MSG : Stopping Service ntrtscan",
                             "MSG : Successfully Stopped Service tmlisten",
                             "MSG : Successfully Stopped Service ntrtscan",
                             "MSG : Successfully Deleted File C:\\AV\\lpt$vpn.123",
                             "MSG : Starting Service tmlisten", "MSG : Successfully Started Service tmlisten",
                             "MSG : Starting Service ntrtscan", "MSG : Successfully Started Service ntrtscan"}));
  EXPECT_TRUE(Logged("MSG : Copying C:\\AV\\lpt$vpn.123 to C:\\OfficeScan"));
  EXPECT_TRUE(Running("tmlisten"));
  EXPECT_TRUE(Running("ntrtscan"));
}

TEST_F(TrendPattern, AServiceThatWillNotStopLeavesNoOtherStopped) {
  // ntrtscan is stuck stopping: it refuses the stop, tmlisten has stopped.
  StartWith("tmlisten=running\r\nntrtscan=stoppend\r\n");
  // The failed stop means no copy is made, and the service that did stop is started again.
  EXPECT_FALSE(fncRunTrendMicroIntelligentUpdate(rc));
  EXPECT_FALSE(os::FileExists("C:\\OfficeScan\\lpt$vpn.123"));
  EXPECT_FALSE(Logged("MSG : Copying C:\\AV\\lpt$vpn.123 to C:\\OfficeScan"));
  EXPECT_FALSE(os::FileExists("C:\\AV\\lpt$vpn.123"));
  EXPECT_TRUE(Logged("MSG : Successfully Started Service tmlisten"));
  EXPECT_TRUE(Running("tmlisten"));
}

TEST_F(TrendPattern, InternetSecurityPausesAfterItsServiceRunsAgain) {
  StartWith("PcCtlCom=running\r\n");
  // This flag switches the launcher to the single PcCtlCom service and the 90,000 ms settling
  // pause.
  rc.TrendInternetSecurityFound = true;
  EXPECT_TRUE(fncRunTrendMicroIntelligentUpdate(rc));
  EXPECT_EQ(Read("C:\\OfficeScan\\lpt$vpn.123"), "pattern 123");
  EXPECT_TRUE(Running("PcCtlCom"));
  // the archive's and the pattern's delete pauses, the stop's pause, the settling pause
  EXPECT_EQ(ElapsedMs(), 5000 + 5000 + 5000 + 90000);
}

TEST_F(TrendPattern, FailuresBeforeTheServicesAreTouched) {
  // Without the archive, the launcher fails before any service is stopped.
  StartWith("tmlisten=running\r\n", false);
  EXPECT_FALSE(fncRunTrendMicroIntelligentUpdate(rc));
  EXPECT_TRUE(Logged("ERR : fncRunTrendMicroIntelligentUpdate - Folder Not Found C:\\AV\\TrendMicro.zip"));

  // The archive is there but no folder key exists. The launcher unpacks, fails to find the folder
  // and removes the unpacked file.
  Start("", "[Services]\r\ntmlisten=running\r\n",
        {{"AV\\TrendMicro.zip", ziptest::Build({{"lpt$vpn.123", "pattern 123"}})}});
  EXPECT_FALSE(fncRunTrendMicroIntelligentUpdate(rc));
  EXPECT_TRUE(Logged("ERR : fncRunTrendMicroIntelligentUpdate - Failed to find Trend Micro Folder Path "));
  // The unpacked pattern does not wait for the next run.
  EXPECT_FALSE(os::FileExists("C:\\AV\\lpt$vpn.123"));
  EXPECT_FALSE(Logged("MSG : Stopping Service tmlisten"));
}

// An older pattern left in C:\AV is removed before unpacking, so only the new one is copied. When
// it cannot be removed, the run stops, the archive stays and no service is stopped.
TEST_F(TrendPattern, APatternLeftByAnEarlierRunIsNeverCopied) {
  // "lpt$vpn.100" sorts before the archive's "lpt$vpn.123".
  struct Case {
    const char* name;
    bool locked;  // the leftover cannot be deleted
  } const cases[] = {{"removed before unpacking", false}, {"cannot be removed", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // [Denied] refuses writes to the leftover, so it cannot be deleted.
    const std::string denied = c.locked ? "[Denied]\r\nC:\\AV\\lpt$vpn.100=write\r\n" : "";
    Start(kTrendRegistry, "[Services]\r\ntmlisten=running\r\nntrtscan=running\r\n" + denied,
          {{"OfficeScan\\tmlisten.exe", "x"},
           {"AV\\lpt$vpn.100", "pattern 100"},
           {"AV\\TrendMicro.zip", ziptest::Build({{"lpt$vpn.123", "pattern 123"}})}});
    EXPECT_EQ(fncRunTrendMicroIntelligentUpdate(rc), !c.locked);
    EXPECT_FALSE(os::FileExists("C:\\OfficeScan\\lpt$vpn.100"));
    EXPECT_EQ(os::FileExists("C:\\OfficeScan\\lpt$vpn.123"), !c.locked);
    // A locked leftover stops the run before the archive is unpacked.
    EXPECT_EQ(os::FileExists("C:\\AV\\TrendMicro.zip"), c.locked);
    EXPECT_EQ(Logged("MSG : Stopping Service tmlisten"), !c.locked);
  }
}

// ---- VIPRE and AVG -----------------------------------------------------------------------------------

TEST_F(Launchers, VipreAndAvgUpdatersWaitTheirTimeAndEndOverrunners) {
  // VIPRE runs from rc.VipreInstallPath and waits up to 120,000 ms. AVG passes over the Common
  // key, runs from Avg2013's AvgDir and waits up to 300,000 ms.
  const struct {
    const char* name;
    bool (*launch)(RunContext&);
    std::string registry;
    std::string tool;
    std::string logged;  // the command as logged
    int64_t waitMs;
  } launchers[] = {
      {"VIPRE", fncVipreLiveUpdate, "", "C:\\VIPRE\\SBAMCommandLineScanner.exe",
       "C:\\VIPRE\\SBAMCommandLineScanner.exe /updatedefs", 120000},
      {"AVG", fncAVGLiveUpdate,
       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\AVG\\Common]\r\n\"AvgDir\"=\"C:\\\\Wrong\"\r\n"
       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\AVG\\Avg2013]\r\n\"AvgDir\"=\"C:\\\\AVG\\\\\"\r\n",
       "C:\\AVG\\avgmfapx.exe", "C:\\AVG\\avgmfapx.exe", 300000},
  };
  // A quick run succeeds after its own run time. A hanging run is ended at the launcher's wait and
  // fails. A missing tool fails with no time spent.
  const struct {
    const char* name;
    int64_t runsMs;  // -1: the tool is missing
    bool expected;
  } runs[] = {{"quick", 2000, true}, {"hanging", 3600000, false}, {"missing", -1, false}};
  for (const auto& l : launchers) {
    for (const auto& r : runs) {
      SCOPED_TRACE(std::string(l.name) + ", " + r.name);
      Files files;
      // substr(3) drops "C:\" to give the file table's path below the drive.
      if (r.runsMs >= 0) files.emplace_back(l.tool.substr(3), "x");
      Start(l.registry, "[Programs]\r\n" + l.tool + "=runs=" + std::to_string(r.runsMs < 0 ? 0 : r.runsMs) + "\r\n",
            files);
      rc.VipreInstallPath = "C:\\VIPRE\\";
      EXPECT_EQ(l.launch(rc), r.expected);
      if (r.runsMs < 0) {
        EXPECT_EQ(LinesStarting("ERR : "), Lines{std::string("ERR : fnc") + (l.launch == fncVipreLiveUpdate ? "Vipre" : "AVG") +
                                                 "LiveUpdate - File Not Found " + l.tool});
        EXPECT_EQ(ElapsedMs(), 0);
        continue;
      }
      EXPECT_TRUE(Logged("MSG : Executing " + l.logged));
      // The elapsed time is the run time on success and the launcher's full wait when the program
      // is ended.
      EXPECT_EQ(ElapsedMs(), r.expected ? r.runsMs : l.waitMs);
      const std::string name = l.launch == fncVipreLiveUpdate ? "fncVipreLiveUpdate" : "fncAVGLiveUpdate";
      EXPECT_EQ(Logged("MSG : Successfully executed " + l.logged), r.expected);
      EXPECT_EQ(Logged("ERR : " + name + " - Failed to execute " + l.logged), !r.expected);
    }
  }
}

// The first Avg key has a blank AvgDir. The finder fails there without trying Avg2013 and leaves
// the output untouched.
TEST_F(Launchers, AvgFinderStopsAtTheFirstAvgKey) {
  Start("[HKEY_LOCAL_MACHINE\\SOFTWARE\\AVG\\Avg2012]\r\n\"AvgDir\"=\"\"\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\AVG\\Avg2013]\r\n\"AvgDir\"=\"C:\\\\AVG\"\r\n",
        "");
  std::string folder = "untouched";
  EXPECT_FALSE(fncGetAVGLiveUpdateDir(rc, &folder));
  EXPECT_EQ(folder, "untouched");
  EXPECT_EQ(LogLines(), Lines{"ERR : fncGetAVGLiveUpdateDir - AVGInstPath found blank in SOFTWARE\\AVG\\Avg2012"});

  // With no SOFTWARE\AVG key at all, a different error line is logged.
  Start("", "");
  EXPECT_FALSE(fncGetAVGLiveUpdateDir(rc, &folder));
  EXPECT_EQ(LogLines(), Lines{"ERR : fncGetAVGLiveUpdateDir - Could not find registry key SOFTWARE\\AVG"});
}

}  // namespace
