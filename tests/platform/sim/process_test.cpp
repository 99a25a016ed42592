/*
 * Tests the simulated os layer: process waits that advance a virtual clock, a command interpreter
 * for cmd lines and batch files, services, job objects, windows, and downloaded programs known by
 * their content. Each test writes a machine folder through TempMachine, configures it with
 * machine.ini sections and calls Load, which returns empty text or an error naming file and line.
 * Program behaviour comes from [Programs] entries or from an ini beside a copy of the vendor tool
 * built as AVDEF_VENDORTOOL. Service states and registry values a program writes are still there
 * after the next Load.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/os.h"
#include "tests/platform/sim/sim_fixture.h"

namespace {

using simtest::TempMachine;

// Folds day, hour, minute, second and millisecond of the virtual local time into one millisecond
// count; the tests use only differences between readings.
int64_t NowMs() {
  const os::LocalTime t = os::Now();
  return ((static_cast<int64_t>(t.day) * 24 + t.hour) * 60 + t.minute) * 60000LL + t.second * 1000LL +
         t.millisecond;
}

TEST(SimProcess, WaitTimeoutTerminate) {
  TempMachine m;
  m.Write("drive_c/Vendor/update.exe", "MZ");
  m.Write("drive_c/Vendor/quick.exe", "MZ");
  // The full-path entry runs 90 s and exits 3; the bare name quick.exe matches in any folder and
  // exits 7 at once.
  m.Ini("[Programs]\nC:\\Vendor\\update.exe=runs=90000 exit=3\nquick.exe=exit=7\n");
  ASSERT_EQ(m.Load(), "");

  os::ProcessHandle p;
  uint32_t pid = 0;
  // A missing program gives file not found, last error 2 and an invalid handle.
  EXPECT_EQ(os::CreateProcess("C:\\Vendor\\missing.exe /s", true, &p, &pid), os::kErrorFileNotFound);
  EXPECT_EQ(os::GetLastError(), 2u);
  EXPECT_FALSE(p.valid());

  const int64_t start = NowMs();
  // The entry matches despite quotes and other letter case.
  ASSERT_EQ(os::CreateProcess("\"C:\\VENDOR\\Update.exe\" /silent", true, &p, &pid), 0);
  EXPECT_NE(pid, 0u);
  uint32_t code = 0;
  EXPECT_TRUE(os::GetExitCodeProcess(p, &code));
  EXPECT_EQ(code, os::kStillActive);
  // A timed-out wait moves the clock by exactly its timeout; the second returns when the program
  // ends at 90 s, so only 30 of its 60 s pass.
  EXPECT_EQ(os::WaitForSingleObject(p, 60000), os::kWaitTimeout);
  EXPECT_EQ(NowMs() - start, 60000);
  EXPECT_EQ(os::WaitForSingleObject(p, 60000), os::kWaitObject0);
  EXPECT_EQ(NowMs() - start, 90000);  // only the remaining 30 s passed
  EXPECT_TRUE(os::GetExitCodeProcess(p, &code));
  EXPECT_EQ(code, 3u);
  // An ended process cannot be terminated: access denied, error 5.
  EXPECT_FALSE(os::TerminateProcess(p, 1));
  EXPECT_EQ(os::GetLastError(), 5u);

  // The ended process can be opened while a handle is open, not after.
  os::ProcessHandle second;
  EXPECT_EQ(os::OpenProcess(pid, os::kProcessAllAccess, &second), 0);
  second.Close();
  p.Close();
  // Once every handle is closed the ended process is gone: its pid is an invalid parameter and a
  // wait on the closed handle fails.
  EXPECT_EQ(os::OpenProcess(pid, os::kProcessAllAccess, &second), os::kErrorInvalidParameter);
  EXPECT_EQ(os::WaitForSingleObject(p, 0), os::kWaitFailed);

  // Terminate a running one; ".exe" is appended when missing.
  ASSERT_EQ(os::CreateProcess("C:\\Vendor\\update", false, &p, &pid), 0);
  EXPECT_EQ(os::OpenProcess(pid, os::kProcessTerminate, &second), 0);
  // The second handle, opened with terminate access, ends the process; its exit code shows through
  // the first handle.
  EXPECT_TRUE(os::TerminateProcess(second, 42));
  EXPECT_TRUE(os::GetExitCodeProcess(p, &code));
  EXPECT_EQ(code, 42u);

  // A bare name in [Programs]; built-ins always exist.
  ASSERT_EQ(os::CreateProcess("C:\\Vendor\\quick.exe", false, &p, &pid), 0);
  EXPECT_EQ(os::WaitForSingleObject(p, 0), os::kWaitObject0);
  EXPECT_TRUE(os::GetExitCodeProcess(p, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(os::CreateProcess("regsvr32 -s C:\\Windows\\system32\\scrrun.dll", true, &p, &pid), 0);
  EXPECT_EQ(os::ShellExecuteEx("open", "cmd.exe", "/c dir", true, &p), 0);
  EXPECT_EQ(os::ShellExecuteEx("open", "C:\\Vendor\\none.exe", "", true, &p), os::kErrorFileNotFound);
  EXPECT_EQ(os::GetWindowThreadProcessId(1234), 0u);
  EXPECT_TRUE(os::EnableDebugPrivilege());
}

// Each systeminfo-to-findstr line writes the OS Name line built from [System] Caption to its
// target, whatever the case and spacing; the last line starts a program. ShellExecuteEx and
// CreateProcess both run a .bat.
TEST(SimProcess, BatchFileRunsSysteminfoLine) {
  TempMachine m;
  m.Ini("[System]\nCaption=Microsoft Windows 8.1 Pro\n");
  m.Write("drive_c/Vendor/child.exe", "MZ");
  m.Write("drive_c/Agent/os.bat",
          "systeminfo | findstr /B /C:\"OS Name\">\"C:\\Agent\\osinfo.txt\"\r\n"
          "  SYSTEMINFO|findstr /B /C:\"OS Name\" > \"C:\\agent\\second.txt\"  \r\n"
          "C:\\Vendor\\child.exe /x\r\n");
  ASSERT_EQ(m.Load(), "");
  os::ProcessHandle p;
  ASSERT_EQ(os::ShellExecuteEx("open", "C:\\Agent\\os.bat", "", true, &p), 0);
  EXPECT_EQ(m.Read("drive_c/Agent/osinfo.txt"), "OS Name:                   Microsoft Windows 8.1 Pro\r\n");
  EXPECT_EQ(m.Read("drive_c/Agent/second.txt"), "OS Name:                   Microsoft Windows 8.1 Pro\r\n");
  uint32_t pid = 0;
  ASSERT_EQ(os::CreateProcess("C:\\Agent\\os.bat", true, &p, &pid), 0);
}

TEST(SimServices, StopStartEnumerate) {
  TempMachine m;
  m.Ini("[Services]\nWinDefend=running\nSpooler=stopped\nAVP=paused\nSlow=startpend\n");
  ASSERT_EQ(m.Load(), "");
  os::ServiceHandle scm;
  ASSERT_EQ(os::OpenSCManager(os::kScManagerAllAccess, &scm), 0);
  os::ServiceHandle svc;
  EXPECT_EQ(os::OpenService(scm, "NoSuch", os::kServiceAllAccess, &svc), os::kErrorServiceDoesNotExist);
  // Names match in any case; starting a running service or stopping a stopped one fails with its
  // own code, and a paused service can be stopped.
  ASSERT_EQ(os::OpenService(scm, "windefend", os::kServiceAllAccess, &svc), 0);
  EXPECT_EQ(os::StartService(svc), os::kErrorServiceAlreadyRunning);
  EXPECT_EQ(os::ControlServiceStop(svc), 0);
  EXPECT_EQ(os::ControlServiceStop(svc), os::kErrorServiceNotActive);
  EXPECT_EQ(os::StartService(svc), 0);
  ASSERT_EQ(os::OpenService(scm, "AVP", os::kServiceStop, &svc), 0);
  EXPECT_EQ(os::ControlServiceStop(svc), 0);

  uint32_t needed = 0;
  std::vector<os::ServiceStatusRecord> records;
  EXPECT_EQ(os::EnumServicesStatus(scm, 0, &needed, &records), os::kErrorMoreData);
  // Four records of 36 bytes plus each name in two-byte characters with its terminator: (9+1, 7+1,
  // 3+1, 4+1) times two is 54, for 198 in all.
  const uint32_t expected = 4 * 36 + 2 * (10 + 8 + 4 + 5);
  EXPECT_EQ(needed, expected);
  // One byte short still asks for more and returns no record.
  EXPECT_EQ(os::EnumServicesStatus(scm, expected - 1, &needed, &records), os::kErrorMoreData);
  EXPECT_TRUE(records.empty());
  ASSERT_EQ(os::EnumServicesStatus(scm, expected, &needed, &records), 0);
  // Records follow the [Services] order, with the states this run left.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].name, "WinDefend");
  EXPECT_EQ(records[0].currentState, os::kServiceRunning);
  EXPECT_EQ(records[1].currentState, os::kServiceStopped);
  EXPECT_EQ(records[2].name, "AVP");
  EXPECT_EQ(records[2].currentState, os::kServiceStopped);
  EXPECT_EQ(records[3].currentState, os::kServiceStartPending);

  // State changes outlast the run, as on Windows: the next load (a later
  // run, or the one after a killed run) finds them.
  ASSERT_EQ(m.Load(), "");
  ASSERT_EQ(os::OpenSCManager(os::kScManagerConnect, &scm), 0);
  ASSERT_EQ(os::EnumServicesStatus(scm, 1000, &needed, &records), 0);
  // WinDefend was stopped and restarted, so it runs; AVP stays stopped and Slow start pending.
  EXPECT_EQ(records[0].currentState, os::kServiceRunning);
  EXPECT_EQ(records[2].currentState, os::kServiceStopped);
  EXPECT_EQ(records[3].currentState, os::kServiceStartPending);

  // A machine whose kept state cannot be read does not load.
  m.Write("machine-state.ini", "[Services]\r\nAVP=asleep\r\n");
  EXPECT_NE(m.Load().find("machine-state.ini:2: unknown service state asleep"), std::string::npos);
}

// A stop call can fail while its service stops all the same.
TEST(SimServices, AStopCallThatFailsWhileTheServiceStops) {
  TempMachine m;
  // The stop call returns 1053, yet the service stops.
  m.Ini("[Services]\nTmListen=running stopfails=1053\n");
  ASSERT_EQ(m.Load(), "");
  os::ServiceHandle scm, svc;
  ASSERT_EQ(os::OpenSCManager(os::kScManagerAllAccess, &scm), 0);
  ASSERT_EQ(os::OpenService(scm, "tmlisten", os::kServiceAllAccess, &svc), 0);
  EXPECT_EQ(os::ControlServiceStop(svc), 1053);
  uint32_t needed = 0;
  std::vector<os::ServiceStatusRecord> records;
  ASSERT_EQ(os::EnumServicesStatus(scm, 1000, &needed, &records), 0);
  EXPECT_EQ(records[0].currentState, os::kServiceStopped);
  EXPECT_EQ(os::StartService(svc), 0);
  // stopfails needs a nonzero number and nothing after it; zero, no value, another option name or
  // a trailing word each fail the load.
  for (const char* bad : {"running stopfails=0", "running stopfails", "running fails=5", "running stopfails=5 x"}) {
    m.Ini(std::string("[Services]\nTmListen=") + bad + "\n");
    EXPECT_NE(m.Load(), "") << bad;
  }
}


// The stand-in vendor tool, placed in drive_c under a vendor's name with its
// behaviour beside it.
void PlaceTool(const TempMachine& m, const std::string& relative, const std::string& ini) {
  // An empty file goes to the path first, then the tool's copy overwrites it; the behaviour goes
  // in a [tool] section of the same name plus .ini.
  m.Write(relative, "");
  std::filesystem::copy_file(AVDEF_VENDORTOOL, std::filesystem::path(m.dir()) / relative,
                             std::filesystem::copy_options::overwrite_existing);
  m.Write(relative + ".ini", "[tool]\r\n" + ini);
}

// Leaves the wait's result in *waited and returns the exit code, still the still-active code if
// the wait timed out.
uint32_t ExitCodeAfterWait(const os::ProcessHandle& p, uint32_t ms, uint32_t* waited) {
  *waited = os::WaitForSingleObject(p, ms);
  uint32_t code = 0;
  EXPECT_TRUE(os::GetExitCodeProcess(p, &code));
  return code;
}

TEST(SimCommandInterpreter, RedirectionSequenceAndVirtualTime) {
  TempMachine m;
  PlaceTool(m, "drive_c/Vendor Tools/scan.exe", "print=Version 7.1\r\nprint=Engine 3\r\nruns=20000\r\nexit=0\r\n");
  PlaceTool(m, "drive_c/Vendor Tools/fail.exe", "print=broken\r\nruns=1000\r\nexit=4\r\n");
  PlaceTool(m, "drive_c/Vendor Tools/after.exe", "write=C:\\out\\after.txt|ran\r\n");
  m.Mkdir("drive_c/out");
  ASSERT_EQ(m.Load(), "");
  const int64_t start = NowMs();
  // > creates its file and >> appends; the clock moves by each tool's runs time, 20 s for scan and
  // 1 s for fail. A redirection into a missing folder returns 1 and an unknown command 9009, both
  // taking no time and leaving a.txt alone.
  const struct {
    const char* line;
    uint32_t exitCode;
    int64_t elapsedMs;
    const char* file;  // relative to the machine
    const char* content;
  } cases[] = {
      {"cmd.exe /s /c \"\"C:\\Vendor Tools\\scan.exe\" /v > \"C:\\out\\a.txt\"\"", 0, 20000, "drive_c/out/a.txt",
       "Version 7.1\r\nEngine 3\r\n"},
      {"C:\\Windows\\system32\\cmd.exe /c \"C:\\Vendor Tools\\fail.exe\" >> C:\\out\\a.txt", 4, 1000,
       "drive_c/out/a.txt", "Version 7.1\r\nEngine 3\r\nbroken\r\n"},
      // && skips after a failure, & does not.
      {"cmd /s /c \"\"C:\\Vendor Tools\\fail.exe\" && \"C:\\Vendor Tools\\after.exe\"\"", 4, 1000,
       "drive_c/out/after.txt", ""},
      {"cmd /s /c \"\"C:\\Vendor Tools\\fail.exe\" & \"C:\\Vendor Tools\\after.exe\"\"", 0, 1000,
       "drive_c/out/after.txt", "ran\r\n"},
      // A redirection into a missing folder runs nothing.
      {"cmd /c \"C:\\Vendor Tools\\scan.exe\" > C:\\nowhere\\x.txt", 1, 0, "drive_c/out/a.txt",
       "Version 7.1\r\nEngine 3\r\nbroken\r\n"},
      {"cmd /c nosuchtool.exe", 9009, 0, "drive_c/out/a.txt", "Version 7.1\r\nEngine 3\r\nbroken\r\n"},
  };
  // Elapsed time adds up across cases, as all share one clock.
  int64_t elapsed = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    os::ProcessHandle p;
    uint32_t pid = 0;
    ASSERT_EQ(os::CreateProcess(c.line, true, &p, &pid), 0);
    uint32_t waited = 0;
    EXPECT_EQ(ExitCodeAfterWait(p, 600000, &waited), c.exitCode);
    EXPECT_EQ(waited, os::kWaitObject0);
    elapsed += c.elapsedMs;
    EXPECT_EQ(NowMs() - start, elapsed);
    EXPECT_EQ(m.Read(c.file), c.content);
  }
}

TEST(SimCommandInterpreter, BatchFileLines) {
  TempMachine m;
  // The tool writes its print lines to the file its first argument names, here out.txt in the
  // folder cd /d moved to.
  PlaceTool(m, "drive_c/Program Files (x86)/Agent/AVUpdate/info.exe", "output-arg=1\r\nprint=AVG 2016 x\r\nruns=5000\r\n");
  // Echo is off, rem is skipped, folder and drive change, the tool runs, then %~dp0 expands to the
  // batch file's folder and %% to one %.
  m.Write("drive_c/Program Files (x86)/Agent/AVUpdate/run.bat",
          "@echo off\r\n"
          "rem a comment\r\n"
          "cd\\\r\n"
          "C:\r\n"
          "cd /d \"C:\\Program Files (x86)\\Agent\\AVUpdate\"\r\n"
          "info.exe out.txt\r\n"
          "echo done>\"%~dp0echo.txt\"\r\n"
          "echo 100%% sure>>\"%~dp0echo.txt\"\r\n");
  ASSERT_EQ(m.Load(), "");
  const int64_t start = NowMs();
  os::ProcessHandle p;
  uint32_t pid = 0;
  ASSERT_EQ(os::CreateProcess("cmd.exe /s /c \"\"C:\\Program Files (x86)\\Agent\\AVUpdate\\run.bat\"\"", true, &p, &pid), 0);
  // The tool's output is there at once; echo runs only once the tool has ended.
  EXPECT_EQ(m.Read("drive_c/Program Files (x86)/Agent/AVUpdate/out.txt"), "AVG 2016 x\r\n");
  EXPECT_EQ(m.Read("drive_c/Program Files (x86)/Agent/AVUpdate/echo.txt"), "");
  uint32_t waited = 0;
  EXPECT_EQ(ExitCodeAfterWait(p, 60000, &waited), 0u);
  // The whole run costs only the tool's 5 s.
  EXPECT_EQ(NowMs() - start, 5000);
  EXPECT_EQ(m.Read("drive_c/Program Files (x86)/Agent/AVUpdate/echo.txt"), "done\r\n100% sure\r\n");
}

// A downloaded package has no execute bit: the machine still runs it, as
// Windows would, and keeps what it did (files, registry values) for the run.
TEST(SimHostPrograms, KnownByContentAndTheirChangesLast) {
  TempMachine m;
  std::ifstream tool(AVDEF_VENDORTOOL, std::ios::binary);
  std::ostringstream bytes;
  bytes << tool.rdbuf();
  m.Write("drive_c/Agent/package.exe", bytes.str());  // written as a download is: mode 0644
  // The reg lines name the root in full, as HKLM, or not at all; the data are REG_SZ text, a
  // hexadecimal REG_DWORD and unexpanded REG_EXPAND_SZ text, the first replacing the 9999 seeded
  // below.
  m.Write("drive_c/Agent/package.exe.ini",
          "[tool]\r\nwrite=C:\\Agent\\ran.txt|ran\r\nexit=7\r\n"
          "reg=HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Vendor|DatVersion|REG_SZ|10001\r\n"
          "reg=HKLM\\SOFTWARE\\Vendor\\New Key|Build|REG_DWORD|0x1F\r\n"
          "reg=SOFTWARE\\Vendor\\New Key|Path|REG_EXPAND_SZ|%ProgramFiles%\\V\r\n");
  // Its reg line lacks the data field.
  PlaceTool(m, "drive_c/Agent/misspelt.exe", "write=C:\\Agent\\misspelt.txt|ran\r\nreg=SOFTWARE\\Vendor|DatVersion|REG_SZ\r\n");
  m.Write("drive_c/Agent/text.exe", "not a program of this host");
  m.Registry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Vendor]\n\"DatVersion\"=\"9999\"\n");
  ASSERT_EQ(m.Load(), "");

  const struct {
    const char* line;
    uint32_t exitCode;
  } runs[] = {
      {"C:\\Agent\\package.exe /q", 7},
      // A behaviour line the tool cannot read fails the run, changing nothing.
      {"C:\\Agent\\misspelt.exe", 3},
      // Not a program this host can run: it counts as one that ran (machine.ini [Programs]).
      {"C:\\Agent\\text.exe", 0},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.line);
    os::ProcessHandle p;
    uint32_t pid = 0;
    ASSERT_EQ(os::CreateProcess(r.line, false, &p, &pid), 0);
    uint32_t waited = 0;
    EXPECT_EQ(ExitCodeAfterWait(p, 1000, &waited), r.exitCode);
  }
  EXPECT_EQ(m.Read("drive_c/Agent/ran.txt"), "ran\r\n");
  // No file, though the write line precedes the bad reg line.
  EXPECT_EQ(m.Read("drive_c/Agent/misspelt.txt"), "");

  // Read in this run, then after a reload: a package's values outlast its run.
  for (const bool reloaded : {false, true}) {
    SCOPED_TRACE(reloaded ? "after a reload" : "in the run");
    if (reloaded) {
      ASSERT_EQ(m.Load(), "");
    }
    // The REG_SZ data comes back with its NUL, the DWORD as four little-endian bytes, the expand
    // string unexpanded. The Wow6432Node value is read as SOFTWARE\Vendor through the default
    // 32-bit view, New Key's through the 64-bit view.
    const struct {
      const char* key;
      uint32_t access;
      const char* value;
      uint32_t type;
      std::string data;
    } values[] = {
        // The key as the tool wrote it, read through the 32-bit view as the agent does.
        {"SOFTWARE\\Vendor", os::kKeyRead, "DatVersion", os::kRegSz, std::string("10001\0", 6)},
        {"SOFTWARE\\Vendor\\New Key", os::kKeyRead | os::kKeyWow64_64Key, "Build", os::kRegDword,
         std::string("\x1f\0\0\0", 4)},
        {"SOFTWARE\\Vendor\\New Key", os::kKeyRead | os::kKeyWow64_64Key, "Path", os::kRegExpandSz,
         std::string("%ProgramFiles%\\V\0", 17)},
    };
    for (const auto& v : values) {
      SCOPED_TRACE(std::string(v.key) + " " + v.value);
      os::RegKey key;
      ASSERT_EQ(os::RegOpenKeyEx(v.key, v.access, &key), os::kErrorSuccess);
      // 64 bytes is more than any of these values needs.
      uint32_t type = 0, size = 64;
      std::string data;
      ASSERT_EQ(os::RegQueryValueEx(key, v.value, &type, &data, &size), os::kErrorSuccess);
      EXPECT_EQ(type, v.type);
      EXPECT_EQ(data, v.data);
    }
  }
}

TEST(SimJobs, EndingAJobEndsTheWholeTree) {
  for (const bool inJob : {true, false}) {
    SCOPED_TRACE(inJob ? "in a job" : "process only");
    TempMachine m;
    // Under cmd.exe this makes a tree of cmd, the tool and its child, which writes its file after
    // 90 s of the tool's 600.
    PlaceTool(m, "drive_c/Vendor/hang.exe",
              "runs=600000\r\nchild-runs=90000\r\nchild-write=C:\\Vendor\\child.txt|the child lived\r\n");
    ASSERT_EQ(m.Load(), "");
    os::JobHandle job;
    ASSERT_EQ(os::CreateJobObject(&job), 0);
    os::ProcessHandle p;
    uint32_t pid = 0;
    const std::string line = "cmd.exe /c C:\\Vendor\\hang.exe";
    ASSERT_EQ(inJob ? os::CreateProcessInJob(job, line, true, &p, &pid) : os::CreateProcess(line, true, &p, &pid), 0);
    // After 30 s the tree still runs.
    EXPECT_EQ(os::WaitForSingleObject(p, 30000), os::kWaitTimeout);
    if (inJob) {
      EXPECT_TRUE(os::TerminateJobObject(job, 0));
    } else {
      EXPECT_TRUE(os::TerminateProcess(p, 0));
    }
    EXPECT_EQ(os::WaitForSingleObject(p, 0), os::kWaitObject0);
    // Another 120 s takes the clock past the child's 90 s write.
    os::Sleep(120000);
    // Only the process itself was ended without the job: its tool and the
    // tool's child ran on.
    EXPECT_EQ(m.Read("drive_c/Vendor/child.txt"), inJob ? "" : "the child lived\r\n");
  }
}

TEST(SimJobs, ClosingTheJobEndsItsProcesses) {
  TempMachine m;
  PlaceTool(m, "drive_c/Vendor/hang.exe", "runs=600000\r\n");
  ASSERT_EQ(m.Load(), "");
  os::ProcessHandle p;
  uint32_t pid = 0;
  {
    os::JobHandle job;
    ASSERT_EQ(os::CreateJobObject(&job), 0);
    ASSERT_EQ(os::CreateProcessInJob(job, "C:\\Vendor\\hang.exe", true, &p, &pid), 0);
  }
  EXPECT_EQ(os::WaitForSingleObject(p, 0), os::kWaitObject0);
}

TEST(SimWindows, OwnerAndImage) {
  TempMachine m;
  m.Ini("[Windows]\ncAvgInfo=C:\\Other\\notavg.exe\n");
  ASSERT_EQ(m.Load(), "");
  // The window class matches in any case; the [Windows] entry gives the owner's image path.
  const uintptr_t window = os::FindWindow("CAVGINFO");
  ASSERT_NE(window, 0u);
  EXPECT_EQ(os::FindWindow("other"), 0u);
  const uint32_t pid = os::GetWindowThreadProcessId(window);
  ASSERT_NE(pid, 0u);
  os::ProcessHandle p;
  ASSERT_EQ(os::OpenProcess(pid, os::kProcessQueryLimitedInformation, &p), 0);
  std::string image;
  ASSERT_EQ(os::QueryFullProcessImageName(p, &image), 0);
  EXPECT_EQ(image, "C:\\Other\\notavg.exe");
  EXPECT_TRUE(os::TerminateProcess(p, 0));
  // Ending the owner removes its window.
  EXPECT_EQ(os::FindWindow("cAvgInfo"), 0u);
}

}  // namespace
