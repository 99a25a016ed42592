// Whole runs under injected faults: every change a run makes to the disk is
// failed in turn (and, in a second sweep, the program is killed before it),
// then a clean run follows. After each, no record or status file may be lost
// or torn, the state INI must keep its values, and the failure must be named.
//
// Each run is the program's Main() in a forked child on a fresh copy of one
// machine, so that a kill ends only the child.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/filewrite.h"
#include "platform/os.h"
#include "platform/sim/machine.h"
#include "products/record.h"
#include "run/driver.h"
#include "tests/scenario/network.h"
#include "tests/scenario/scenario.h"

namespace fs = std::filesystem;

namespace {

const std::string kApp = "C:\\Program Files (x86)\\Agent\\AVUpdate\\";
const std::string kStatus = "C:\\Program Files (x86)\\Agent\\Status\\";
const std::string kPMStatus = "C:\\Program Files (x86)\\Agent\\PMStatus\\";
const std::string kLogName = "AntivirusAutoUpdLog_New.log";
constexpr const char* kFirstClock = "Start=2026-12-07 00:41:50";
constexpr const char* kLaterClock = "Start=2026-12-07 06:41:50";

std::string Record(const std::string& sdt, const std::string& category) {
  return "<regid>100245</regid>\r\n<sdt>" + sdt + "</sdt>\r\n<category>" + category +
         "</category>\r\n<bcurdef>1.0</bcurdef>\r\n<blastdef></blastdef>\r\n<acurdef>1.0</acurdef>\r\n"
         "<alastdef></alastdef>\r\n<bscanengno></bscanengno>\r\n<status>0</status>\r\n";
}

// What earlier runs left: a state INI, a delivered record and status file,
// a complete leftover record to hand over and a torn one that must not be.
const std::map<std::string, std::string>& Seeds() {
  static const std::map<std::string, std::string> seeds = {
      {kApp + "LastAVDefUpd.ini",
       "[LastRunDateTime]\r\nLastRun=Dec/06/2026 12:00:00\r\n[LastExcludeStatus]\r\nExcludeUpdate=1\r\n"
       "[LastInternetDownload]\r\nNorton=Dec/01/2026 08:00:00\r\n"},
      {kStatus + "defrecord_100245_AV_12062026120000432000.txt", Record("12/06/2026 12:00:00", "Earlier")},
      {kPMStatus + "defRecord_100245_AV_12062026120000.ini",
       "[STATUS_INFO]\r\nREGID=100245\r\nPID=Antivirus Update\r\nSysID=0.1.0.0\r\n"
       "LastRunDateTime=12/06/2026 12:00:00\r\nNextRunDateTime=12/06/2026 16:00:00\r\nDesc= \r\n"
       "LastRunStatusCode=SUCCESS\r\n"},
      {kApp + "defrecord_100245_AV_12062026120500432300.txt", Record("12/06/2026 12:05:00", "Leftover")},
  };
  return seeds;
}
const std::string kTornLeftover = "defrecord_100245_AV_12062026120600432360.txt";

std::string ReadHost(const fs::path& p) { return scenario::ReadFile(p); }

void WriteHost(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// The registry of three product scenarios in one: Intune, ESET, Windows Defender.
std::string SweepRegistry() {
  std::string reg = "Windows Registry Editor Version 5.00\r\n";
  const fs::path root = fs::path(AVDEF_SOURCE_DIR) / "tests" / "scenarios";
  for (const char* s : {"intune-one-record", "eset-endpoint-security", "windows-defender"}) {
    std::string text = ReadHost(root / s / "machine" / "registry.reg");
    reg += "\r\n" + text.substr(text.find('\n') + 1);
  }
  return reg;
}

// A machine with products installed and the seeds, made once per test.
fs::path Template() {
  static const fs::path folder = [] {
    const fs::path f = fs::temp_directory_path() / ("avdef-sweep-template-" + std::to_string(getpid()));
    fs::remove_all(f);
    scenario::Scenario s = scenario::Load(fs::path(AVDEF_SOURCE_DIR) / "tests" / "scenarios" / "first-run");
    scenario::PrepareMachine(s, f);
    WriteHost(f / "registry.reg", SweepRegistry());
    for (const auto& [path, bytes] : Seeds()) WriteHost(scenario::HostPath(f, path), bytes);
    WriteHost(scenario::HostPath(f, kApp + kTornLeftover),
              Record("12/06/2026 12:06:00", "Torn").substr(0, 90));
    return f;
  }();
  return folder;
}

struct RunResult {
  int exitCode = -1;
  bool fired = false;
  std::string faultPath;
  int64_t changes = 0;
  int64_t freeLeft = -1;
  std::string stderrText;
};

void SetClock(const fs::path& machine, const char* clock) {
  const fs::path ini = machine / "machine.ini";
  std::string text = ReadHost(ini);
  for (const char* c : {kFirstClock, kLaterClock}) {
    const size_t at = text.find(c);
    if (at != std::string::npos) text.replace(at, std::string(c).size(), clock);
  }
  WriteHost(ini, text);
}

// The served stand-in tool, for the machines that download it as a signed
// package (AVDEFUPDATE_SIGNED_DOWNLOAD, as the scenario runner sets it).
bool g_signedDownload = false;

// One run of the program on the machine, in a child process.
RunResult RunProgram(const fs::path& machine, const char* clock, const sim::Faults& faults) {
  SetClock(machine, clock);
  const fs::path errFile = machine.parent_path() / (machine.filename().string() + ".stderr");
  int report[2];
  if (pipe(report) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    if (g_signedDownload) setenv("AVDEFUPDATE_SIGNED_DOWNLOAD", AVDEF_VENDORTOOL, 1);
    if (!sim::LoadMachine(machine.string()).empty()) _exit(90);
    sim::SetFaults(faults);
    sim::SetHostSync(false);
    const int code = Main();
    std::ostringstream out;
    out << sim::FaultFired() << ' ' << sim::ChangesSoFar() << ' ' << sim::FreeSpaceLeft() << ' '
        << sim::FaultPath();
    const std::string text = out.str();
    if (write(report[1], text.data(), text.size()) < 0) _exit(91);
    _exit(code);
  }
  close(report[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(report[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream in(text);
  in >> r.fired >> r.changes >> r.freeLeft;
  std::getline(in >> std::ws, r.faultPath);
  r.stderrText = ReadHost(errFile);
  return r;
}

std::vector<std::string> FileNames(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::is_directory(folder)) return names;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file() && name[0] != '.') names.push_back(name);  // not .keep
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A status file as the agent may take it: whole lines, REGID, PID and the
// status code present.
bool CompleteStatusFile(const std::string& text) {
  if (text.empty() || !EndsWith(text, "\r\n")) return false;
  bool regid = false, pid = false, code = false;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line.back() != '\r') return false;
    line.pop_back();
    regid |= line.rfind("REGID=", 0) == 0 && line.size() > 6;
    pid |= line == "PID=Antivirus Update";
    code |= line == "LastRunStatusCode=SUCCESS" || line == "LastRunStatusCode=FAILED";
  }
  return regid && pid && code;
}

struct Stage {
  bool cleanRunDone = false;  // the follow-up run has run
  bool tempsAllowed = false;  // a kill may leave a temporary until the next run
};

// What must hold of the agent's folders whatever happened to the last run: no
// temporary once a run could clear it, only whole records and status files,
// and nothing left waiting after a clean run.
std::vector<std::string> FolderCheck(const fs::path& machine, const Stage& stage) {
  std::vector<std::string> bad;
  const fs::path status = scenario::HostPath(machine, kStatus);
  const fs::path pmstatus = scenario::HostPath(machine, kPMStatus);
  const fs::path app = scenario::HostPath(machine, kApp);
  for (const fs::path& folder : {status, pmstatus, app}) {
    for (const std::string& name : FileNames(folder)) {
      if (EndsWith(name, kTempSuffix) && !stage.tempsAllowed) bad.push_back("temporary left: " + name);
    }
  }
  for (const std::string& name : FileNames(status)) {
    if (EndsWith(name, kTempSuffix)) continue;
    if (!IsCompleteRecord(ReadHost(status / name))) bad.push_back("torn record in Status: " + name);
    if (name == kTornLeftover) bad.push_back("the torn leftover record was delivered");
  }
  for (const std::string& name : FileNames(pmstatus)) {
    if (EndsWith(name, kTempSuffix)) continue;
    if (!CompleteStatusFile(ReadHost(pmstatus / name))) bad.push_back("incomplete status file in PMStatus: " + name);
  }
  // Records and status files waiting in the program folder are whole too.
  for (const std::string& name : FileNames(app)) {
    const std::string lower = scenario::Lower(name);
    if (lower.rfind("defrecord_", 0) == 0 && EndsWith(lower, ".txt") && name != kTornLeftover &&
        !IsCompleteRecord(ReadHost(app / name))) {
      bad.push_back("torn record in the program folder: " + name);
    }
    if (stage.cleanRunDone && lower.rfind("defrecord_", 0) == 0) bad.push_back("not handed over: " + name);
  }
  return bad;
}

// Everything that must hold of the machine, whatever happened to the last run.
std::vector<std::string> Check(const fs::path& machine, const Stage& stage) {
  std::vector<std::string> bad = FolderCheck(machine, stage);
  const fs::path status = scenario::HostPath(machine, kStatus);
  for (const auto& [path, bytes] : Seeds()) {
    const std::string now = ReadHost(scenario::HostPath(machine, path));
    if (path == kApp + "LastAVDefUpd.ini") {
      static const std::regex lastRun("LastRun=[A-Z][a-z]{2}/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\r\n");
      if (!std::regex_search(now, lastRun)) bad.push_back("LastAVDefUpd.ini lost LastRun: " + now);
      if (now.find("[LastExcludeStatus]\r\nExcludeUpdate=1\r\n") == std::string::npos ||
          now.find("[LastInternetDownload]\r\nNorton=Dec/01/2026 08:00:00\r\n") == std::string::npos) {
        bad.push_back("LastAVDefUpd.ini lost a section: " + now);
      }
    } else if (path.rfind(kApp, 0) == 0) {
      // The leftover record: still waiting, or delivered whole.
      const std::string name = path.substr(kApp.size());
      const std::string delivered = ReadHost(status / name);
      if (delivered != bytes && (stage.cleanRunDone || now != bytes)) bad.push_back("leftover record lost: " + name);
    } else if (now != bytes) {
      bad.push_back("an earlier run's file changed: " + path);
    }
  }
  return bad;
}

// Categories of the records a run stamped with sdtPrefix delivered.
std::multiset<std::string> Categories(const fs::path& machine, const std::string& sdtPrefix) {
  std::multiset<std::string> found;
  const fs::path status = scenario::HostPath(machine, kStatus);
  static const std::regex category("<category>(.*)</category>");
  for (const std::string& name : FileNames(status)) {
    const std::string text = ReadHost(status / name);
    std::smatch m;
    if (text.find("<sdt>" + sdtPrefix) != std::string::npos && std::regex_search(text, m, category)) {
      found.insert(m[1].str());
    }
  }
  return found;
}

// The last line of the status file of the follow-up run in PMStatus.
std::string LaterStatusCode(const fs::path& machine) {
  const fs::path pmstatus = scenario::HostPath(machine, kPMStatus);
  for (const std::string& name : FileNames(pmstatus)) {
    if (name.find("_12072026064") == std::string::npos) continue;
    const std::string text = ReadHost(pmstatus / name);
    const size_t at = text.find("LastRunStatusCode=");
    return at == std::string::npos ? "" : text.substr(at);
  }
  return "no status file";
}

// Records the faulty run logged as created must reach Status by the end.
std::vector<std::string> CreatedRecords(const std::string& log) {
  std::vector<std::string> names;
  static const std::regex created("MSG : Successfully created file .*\\\\(defrecord_[^\\\\\r\n]+\\.txt)");
  for (std::sregex_iterator it(log.begin(), log.end(), created), end; it != end; ++it) names.push_back((*it)[1]);
  return names;
}

struct Baseline {
  int64_t changes = 0;
  int64_t bytes = 0;
  std::multiset<std::string> categories;
  std::string statusCode;
};

class FaultSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = fs::temp_directory_path() / ("avdef-sweep-" + std::to_string(getpid()));
    fs::remove_all(work_);
    fs::create_directories(work_);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(work_);
  }

  fs::path Fresh(const std::string& name) {
    const fs::path m = work_ / name;
    fs::remove_all(m);
    fs::copy(Template(), m, fs::copy_options::recursive);
    return m;
  }

  // The first change before which a kill leaves marker in the log of a run on
  // a machine that fresh() lays out (found by bisection: a later kill leaves
  // everything an earlier one does).
  template <typename MakeMachine>
  int64_t FirstChangeAfter(const std::string& marker, int64_t changes, MakeMachine fresh) {
    int64_t lo = 1, hi = changes + 1;
    while (lo < hi) {
      const int64_t mid = (lo + hi) / 2;
      const fs::path m = fresh();
      sim::Faults f;
      f.killBeforeWrite = mid;
      (void)RunProgram(m, kFirstClock, f);
      if (ReadHost(scenario::HostPath(m, kApp + kLogName)).find(marker) != std::string::npos) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    return lo;
  }

  Baseline Measure() {
    const fs::path m = Fresh("baseline");
    sim::Faults unlimited;
    unlimited.freeSpace = int64_t{1} << 40;
    const RunResult first = RunProgram(m, kFirstClock, unlimited);
    EXPECT_EQ(first.exitCode, 0);
    const RunResult later = RunProgram(m, kLaterClock, {});
    EXPECT_EQ(later.exitCode, 0);
    const std::vector<std::string> bad = Check(m, {true, false});
    for (const std::string& b : bad) ADD_FAILURE() << "baseline: " << b;
    Baseline b;
    b.changes = first.changes;
    b.bytes = unlimited.freeSpace - first.freeLeft;
    b.categories = Categories(m, "12/07/2026 06:41:5");
    b.statusCode = LaterStatusCode(m);
    EXPECT_EQ(b.categories, Categories(m, "12/07/2026 00:41:5")) << "both runs report the same products";
    EXPECT_GE(b.categories.size(), 3u) << "the sweep needs products installed";
    return b;
  }

  // The faulty run, its checks, the clean follow-up and its checks. Returns
  // the failures found at this point.
  std::vector<std::string> SweepPoint(const std::string& label, const sim::Faults& faults,
                                      const Baseline& base, bool killed, RunResult* out) {
    const fs::path m = Fresh("point");
    const RunResult first = RunProgram(m, kFirstClock, faults);
    *out = first;
    std::vector<std::string> bad = Check(m, {false, killed});
    const std::string log = ReadHost(scenario::HostPath(m, kApp + kLogName));
    if (!killed && first.fired) {
      // The failure is named: on stderr with exit code 3 when the log itself
      // failed, else in the log with the file's name and the system's text.
      std::string file = first.faultPath.substr(first.faultPath.find_last_of('\\') + 1);
      if (EndsWith(file, kTempSuffix)) file.resize(file.size() - std::string(kTempSuffix).size());
      if (file == kLogName) {
        if (first.exitCode != 3 || first.stderrText.find("run log") == std::string::npos) {
          bad.push_back("log failure not reported: exit " + std::to_string(first.exitCode) + ", " + first.stderrText);
        }
      } else {
        const std::regex named("ERR : [^\r\n]*" + std::regex_replace(file, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                               "[^\r\n]*(There is not enough space on the disk|Access is denied)");
        if (!std::regex_search(log, named)) bad.push_back("the log does not name the failure of " + first.faultPath);
      }
    }
    if (faults.freeSpace >= 0 && first.exitCode != 0 && first.stderrText.find("run log") == std::string::npos &&
        log.find("There is not enough space on the disk") == std::string::npos) {
      bad.push_back("the full disk is named nowhere");
    }
    const RunResult later = RunProgram(m, kLaterClock, {});
    if (later.exitCode != 0) bad.push_back("follow-up run exit code " + std::to_string(later.exitCode));
    for (const std::string& b : Check(m, {true, false})) bad.push_back("after the follow-up: " + b);
    if (Categories(m, "12/07/2026 06:41:5") != base.categories) bad.push_back("follow-up records differ");
    if (LaterStatusCode(m) != base.statusCode) bad.push_back("follow-up status: " + LaterStatusCode(m));
    const std::vector<std::string> status = FileNames(scenario::HostPath(m, kStatus));
    for (const std::string& name : CreatedRecords(log)) {
      if (std::find(status.begin(), status.end(), name) == status.end()) bad.push_back("record lost: " + name);
    }
    for (std::string& b : bad) b = label + ": " + b;
    return bad;
  }

  fs::path work_;
};

TEST_F(FaultSweep, EveryChangeFailedInTurn) {
  const Baseline base = Measure();
  ASSERT_GT(base.changes, 50);
  int64_t swept = 0, failures = 0;
  for (int64_t n = 1; n <= base.changes; ++n) {
    sim::Faults f;
    f.failWrite = n;
    RunResult r;
    const std::vector<std::string> bad = SweepPoint("fail change " + std::to_string(n), f, base, false, &r);
    EXPECT_TRUE(r.fired) << "change " << n << " of " << base.changes;
    ++swept;
    if (!bad.empty()) ++failures;
    for (const std::string& b : bad) ADD_FAILURE() << b;
  }
  std::printf("fault sweep: %lld changes failed in turn, %lld points with failures\n",
              static_cast<long long>(swept), static_cast<long long>(failures));
}

TEST_F(FaultSweep, KilledBeforeEveryChange) {
  const Baseline base = Measure();
  ASSERT_GT(base.changes, 50);
  int64_t swept = 0, failures = 0;
  for (int64_t n = 1; n <= base.changes; ++n) {
    sim::Faults f;
    f.killBeforeWrite = n;
    RunResult r;
    const std::vector<std::string> bad = SweepPoint("kill before change " + std::to_string(n), f, base, true, &r);
    EXPECT_EQ(r.exitCode, 86) << "change " << n << " of " << base.changes;
    ++swept;
    if (!bad.empty()) ++failures;
    for (const std::string& b : bad) ADD_FAILURE() << b;
  }
  std::printf("kill sweep: killed before %lld changes in turn, %lld points with failures\n",
              static_cast<long long>(swept), static_cast<long long>(failures));
}

TEST_F(FaultSweep, DiskFillingUp) {
  const Baseline base = Measure();
  ASSERT_GT(base.bytes, 1000);
  int64_t swept = 0, failures = 0;
  // From an already full disk to one that just holds the run, in steps of a
  // few lines of log.
  for (int64_t free = 0; free < base.bytes; free += 97) {
    sim::Faults f;
    f.freeSpace = free;
    RunResult r;
    const std::vector<std::string> bad = SweepPoint("free space " + std::to_string(free), f, base, false, &r);
    ++swept;
    if (!bad.empty()) ++failures;
    for (const std::string& b : bad) ADD_FAILURE() << b;
  }
  std::printf("full-disk sweep: %lld free-space limits, %lld points with failures\n",
              static_cast<long long>(swept), static_cast<long long>(failures));
}

// ---- A gateway run that downloads and runs a package -----------------------------

// The Norton gateway scenario whose live update changes nothing, so that the
// run downloads the gateway's package, checks its signature, runs it (it
// copies newer definitions into place) and deletes it. Its servers serve the
// whole test program.
struct PackageMachine {
  fs::path folder;
  std::string package;  // the bytes the gateway serves
  std::unique_ptr<scenario::ScenarioServers> servers;
};

const PackageMachine& PackageTemplate(const std::string& name) {
  static std::map<std::string, PackageMachine> machines;
  auto it = machines.find(name);
  if (it != machines.end()) return it->second;
  PackageMachine& p = machines[name];
  p.folder = fs::temp_directory_path() / ("avdef-sweep-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(p.folder);
  const scenario::Scenario s = scenario::Load(fs::path(AVDEF_SOURCE_DIR) / "tests" / "scenarios" / name);
  scenario::PrepareMachine(s, p.folder);
  scenario::PlaceTools(s, p.folder, AVDEF_VENDORTOOL);
  p.servers = std::make_unique<scenario::ScenarioServers>(s, AVDEF_VENDORTOOL);
  scenario::WriteServerAddresses(p.folder, p.servers->Addresses());
  p.package = ReadHost(AVDEF_VENDORTOOL);
  g_signedDownload = true;
  return p;
}

const std::string kGatewayNorton = "gateway-norton-package";

const std::string kPackage = "NortonDefinition.exe";
const std::string kDefinfo = "C:\\ProgramData\\NortonApp\\Data\\Definitions\\VirusDefs\\Definfo.dat";

// What must hold after a gateway package run, whatever happened to it.
std::vector<std::string> PackageCheck(const fs::path& machine, const std::string& package, const Stage& stage) {
  std::vector<std::string> bad = FolderCheck(machine, stage);
  const fs::path app = scenario::HostPath(machine, kApp);
  // The package's final name holds the whole package or nothing, and no
  // package outlives the next run, whether it ran or not.
  const fs::path final = app / kPackage;
  if (fs::exists(final) && stage.cleanRunDone) {
    bad.push_back("a package outlived the next run (" + std::to_string(fs::file_size(final)) + " bytes at " +
                  kPackage + ")");
  } else if (fs::exists(final) && ReadHost(final) != package) {
    bad.push_back("a partial package at its final name (" + std::to_string(fs::file_size(final)) + " of " +
                  std::to_string(package.size()) + " bytes)");
  }
  // The definitions are the old ones or the package's, never anything else.
  const std::string defs = ReadHost(scenario::HostPath(machine, kDefinfo));
  if (defs.find("CurDefs=20261205.003") == std::string::npos &&
      defs.find("CurDefs=20261210.001") == std::string::npos) {
    bad.push_back("definfo.dat is neither the old one nor the package's: " + defs);
  }
  return bad;
}

// The package ran in this run only after a download that completed.
std::vector<std::string> PackageRunOrder(const std::string& log) {
  std::vector<std::string> bad;
  const size_t downloaded = log.find("MSG : Successfully Downloaded from ");
  const size_t ran = log.find("MSG : Executing Function fncRunNortonIntelligentUpdate");
  if (ran != std::string::npos && (downloaded == std::string::npos || downloaded > ran)) {
    bad.push_back("the package launcher ran without a completed download");
  }
  const size_t executed = log.find(kPackage + " /q");
  if (executed != std::string::npos && ran == std::string::npos) bad.push_back("the package ran outside its launcher");
  return bad;
}

// The after-update definition of the run stamped with sdtPrefix in its
// record of that category.
std::string AfterValue(const fs::path& machine, const std::string& sdtPrefix, const std::string& category) {
  const fs::path status = scenario::HostPath(machine, kStatus);
  static const std::regex after("<acurdef>(.*)</acurdef>");
  for (const std::string& name : FileNames(status)) {
    const std::string text = ReadHost(status / name);
    std::smatch m;
    if (text.find("<sdt>" + sdtPrefix) != std::string::npos &&
        text.find("<category>" + category + "</category>") != std::string::npos && std::regex_search(text, m, after)) {
      return m[1].str();
    }
  }
  return "no " + category + " record";
}

std::string NortonAfterDate(const fs::path& machine, const std::string& sdtPrefix) {
  return AfterValue(machine, sdtPrefix, "NORTON");
}

class PackageSweep : public FaultSweep {
 protected:
  fs::path FreshPackageMachine() {
    const fs::path m = work_ / "package";
    fs::remove_all(m);
    fs::copy(PackageTemplate(scenario_).folder, m, fs::copy_options::recursive);
    return m;
  }

  std::string scenario_ = kGatewayNorton;

  // The undisturbed run: it updates through the package. Returns its changes.
  int64_t MeasurePackageRun() {
    const fs::path m = FreshPackageMachine();
    const RunResult r = RunProgram(m, kFirstClock, {});
    EXPECT_EQ(r.exitCode, 0);
    const std::string log = ReadHost(scenario::HostPath(m, kApp + kLogName));
    EXPECT_NE(log.find("MSG : Executing Function fncRunNortonIntelligentUpdate"), std::string::npos)
        << "the undisturbed run must run the package";
    EXPECT_EQ(NortonAfterDate(m, "12/07/2026 00:41:5"), "12/10/2026");
    for (const std::string& b : PackageCheck(m, PackageTemplate(kGatewayNorton).package, {true, false})) ADD_FAILURE() << b;
    return r.changes;
  }

  int64_t FirstChangeAfter(const std::string& marker, int64_t changes) {
    return FaultSweep::FirstChangeAfter(marker, changes, [this] { return FreshPackageMachine(); });
  }

  std::vector<std::string> PackagePoint(const std::string& label, const sim::Faults& faults, bool killed,
                                        RunResult* out) {
    const fs::path m = FreshPackageMachine();
    const std::string& package = PackageTemplate(kGatewayNorton).package;
    *out = RunProgram(m, kFirstClock, faults);
    std::vector<std::string> bad = PackageCheck(m, package, {false, killed});
    for (const std::string& b : PackageRunOrder(ReadHost(scenario::HostPath(m, kApp + kLogName)))) bad.push_back(b);
    const RunResult later = RunProgram(m, kLaterClock, {});
    if (later.exitCode != 0) bad.push_back("follow-up run exit code " + std::to_string(later.exitCode));
    for (const std::string& b : PackageCheck(m, package, {true, false})) bad.push_back("after the follow-up: " + b);
    // Updated by the faulty run or by the follow-up, never left behind.
    const std::string after = NortonAfterDate(m, "12/07/2026 06:41:5");
    if (after != "12/10/2026") bad.push_back("follow-up Norton record: " + after);
    for (std::string& b : bad) b = label + ": " + b;
    return bad;
  }
};

TEST_F(PackageSweep, GatewayPackageRunEveryChangeFailedOrKilled) {
  const int64_t changes = MeasurePackageRun();
  ASSERT_GT(changes, 10);
  // The changes before the package step are those of any run, which the
  // sweeps above cover; these are the package step's, from its first log line
  // to the next product's banner.
  const int64_t first = FirstChangeAfter("MSG : Calling Norton Intelligent Update.", changes) - 1;
  const int64_t last = FirstChangeAfter("McafeeCheck_Updation(Gateway)", changes);
  ASSERT_LT(first + 5, last);
  int64_t failures = 0;
  for (const bool kill : {false, true}) {
    for (int64_t n = first; n <= last; ++n) {
      sim::Faults f;
      (kill ? f.killBeforeWrite : f.failWrite) = n;
      RunResult r;
      const std::vector<std::string> bad =
          PackagePoint((kill ? "kill before change " : "fail change ") + std::to_string(n), f, kill, &r);
      if (kill) {
        EXPECT_EQ(r.exitCode, 86) << "change " << n << " of " << changes;
      } else {
        EXPECT_TRUE(r.fired) << "change " << n << " of " << changes;
      }
      if (!bad.empty()) ++failures;
      for (const std::string& b : bad) ADD_FAILURE() << b;
    }
  }
  std::printf("package sweep: changes %lld to %lld of %lld failed and killed before in turn, %lld points with "
              "failures\n",
              static_cast<long long>(first), static_cast<long long>(last), static_cast<long long>(changes),
              static_cast<long long>(failures));
}

// ---- A site-mode run that fetches its package from the internet ------------------

// McAfee's listing package, fetched at most once in 24 hours: its record must
// not be written before the package has had its run, or a run cut short in
// between leaves the definitions old for a day; and the package it leaves
// must not outlive the next run.
class SitePackageSweep : public PackageSweep {
 protected:
  SitePackageSweep() { scenario_ = "site-mcafee-update"; }
};

TEST_F(SitePackageSweep, ARunKilledBeforeItsPackageRanFetchesItAgainTheSameDay) {
  const fs::path undisturbed = FreshPackageMachine();
  const RunResult r = RunProgram(undisturbed, kFirstClock, {});
  ASSERT_EQ(r.exitCode, 0);
  ASSERT_EQ(AfterValue(undisturbed, "12/07/2026 00:", "MCAFEE"), "10001") << "the undisturbed run runs the package";
  // From the package's request to the read after it: every kill there must
  // leave the download to the next run.
  const int64_t first = FirstChangeAfter("MSG : Downloading from URL : ", r.changes);
  const int64_t last = FirstChangeAfter("MSG : McAFee Definition After Intelligent Update", r.changes);
  ASSERT_LT(first + 3, last);
  int64_t failures = 0;
  for (int64_t n = first; n <= last; ++n) {
    const std::string label = "kill before change " + std::to_string(n);
    const fs::path m = FreshPackageMachine();
    sim::Faults f;
    f.killBeforeWrite = n;
    EXPECT_EQ(RunProgram(m, kFirstClock, f).exitCode, 86) << label;
    std::vector<std::string> bad;
    const bool recorded =
        ReadHost(scenario::HostPath(m, kApp + "LastAVDefUpd.ini")).find("\r\nMcAfee=") != std::string::npos;
    static const std::regex executed("MSG : Successfully executed .*McAfeeDefinition\\.exe\"? /SILENT");
    const bool ran = std::regex_search(ReadHost(scenario::HostPath(m, kApp + kLogName)), executed);
    if (recorded && !ran) bad.push_back("the download was recorded before the package ran");
    // Six hours later: past the run gate, within the 24 hours.
    const RunResult later = RunProgram(m, kLaterClock, {});
    if (later.exitCode != 0) bad.push_back("follow-up run exit code " + std::to_string(later.exitCode));
    // Without a record the follow-up fetches and runs the package. (With one,
    // the package ran; the DAT it set does not outlast the sim's run.)
    const std::string after = AfterValue(m, "12/07/2026 06:", "MCAFEE");
    if (!recorded && after != "10001") bad.push_back("the follow-up left McAfee at " + after);
    if (fs::exists(scenario::HostPath(m, kApp + "McAfeeDefinition.exe"))) {
      bad.push_back("McAfeeDefinition.exe outlived the next run");
    }
    for (const std::string& b : FolderCheck(m, {true, false})) bad.push_back("after the follow-up: " + b);
    if (!bad.empty()) ++failures;
    for (const std::string& b : bad) ADD_FAILURE() << label << ": " << b;
  }
  std::printf("site package sweep: kills before changes %lld to %lld, %lld points with failures\n",
              static_cast<long long>(first), static_cast<long long>(last), static_cast<long long>(failures));
}

// ---- A "VXNA" run that hands over its inventory document ---------------------------

const std::string kNDataPost = "C:\\Program Files (x86)\\Agent\\NDataPost\\";
const std::string kAvState = "C:\\Program Files (x86)\\Agent\\Configuration\\AVDataCollection.ini";

// A whole document: byte-order mark, declaration, the root element closed.
bool CompleteDocument(const std::string& text) {
  return text.rfind("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><AntivirusInfo ", 0) == 0 &&
         EndsWith(text, "</AntivirusInfo>");
}

// The body between the root's start tag and its end tag.
std::string DocumentBody(const std::string& text) {
  const size_t start = text.find('>', text.find("<AntivirusInfo "));
  const size_t end = text.rfind("</AntivirusInfo>");
  if (start == std::string::npos || end == std::string::npos || end < start) return "";
  return text.substr(start + 1, end - start - 1);
}

class DocumentSweep : public FaultSweep {
 protected:
  fs::path FreshDocumentMachine() {
    static const fs::path folder = [] {
      const fs::path f = fs::temp_directory_path() / ("avdef-sweep-vxna-" + std::to_string(getpid()));
      fs::remove_all(f);
      scenario::PrepareMachine(
          scenario::Load(fs::path(AVDEF_SOURCE_DIR) / "tests" / "scenarios" / "vxna-document-first-run"), f);
      return f;
    }();
    const fs::path m = work_ / "vxna";
    fs::remove_all(m);
    fs::copy(folder, m, fs::copy_options::recursive);
    return m;
  }

  // NDataPost holds whole documents only; after the follow-up, the body the
  // state file says was handed over today is in one of them, and nothing is
  // left waiting in the program folder.
  static std::vector<std::string> DocumentCheck(const fs::path& machine, const Stage& stage) {
    std::vector<std::string> bad;
    std::set<std::string> bodies;
    for (const std::string& name : FileNames(scenario::HostPath(machine, kNDataPost))) {
      if (EndsWith(name, kTempSuffix)) {
        if (!stage.tempsAllowed) bad.push_back("temporary left in NDataPost: " + name);
        continue;
      }
      const std::string text = ReadHost(scenario::HostPath(machine, kNDataPost + name));
      if (!CompleteDocument(text)) bad.push_back("half a document in NDataPost: " + name);
      bodies.insert(DocumentBody(text));
    }
    if (!stage.cleanRunDone) return bad;
    for (const std::string& name : FileNames(scenario::HostPath(machine, kApp))) {
      if (scenario::Lower(name).rfind("defrecord_n_", 0) == 0) bad.push_back("document left in the program folder: " + name);
    }
    const std::string state = ReadHost(scenario::HostPath(machine, kAvState));
    static const std::regex stored("\\[Data\\]\r\nAVData=([^\r\n]*)\r\n");
    std::smatch m;
    if (state.find("[ScanDate]\r\nDate=07-12-2026\r\n") == std::string::npos || !std::regex_search(state, m, stored)) {
      bad.push_back("state file without today's hand-over: " + state);
    } else if (bodies.count(m[1].str()) == 0) {
      bad.push_back("the state names a document that never reached NDataPost");
    }
    return bad;
  }
};

TEST_F(DocumentSweep, HandOverEveryChangeFailedOrKilled) {
  int64_t changes = 0;
  {
    const fs::path m = FreshDocumentMachine();
    const RunResult r = RunProgram(m, kFirstClock, {});
    ASSERT_EQ(r.exitCode, 0);
    changes = r.changes;
    ASSERT_EQ(FileNames(scenario::HostPath(m, kNDataPost)).size(), 1u) << "the undisturbed run hands over";
    for (const std::string& b : DocumentCheck(m, {true, false})) ADD_FAILURE() << b;
  }
  ASSERT_GT(changes, 10);
  int64_t failures = 0;
  for (const bool kill : {false, true}) {
    for (int64_t n = 1; n <= changes; ++n) {
      sim::Faults f;
      (kill ? f.killBeforeWrite : f.failWrite) = n;
      const std::string label = (kill ? "kill before change " : "fail change ") + std::to_string(n);
      const fs::path m = FreshDocumentMachine();
      const RunResult first = RunProgram(m, kFirstClock, f);
      std::vector<std::string> bad = DocumentCheck(m, {false, kill});
      if (kill) {
        EXPECT_EQ(first.exitCode, 86) << label;
      } else {
        EXPECT_TRUE(first.fired) << label;
      }
      // The follow-up on the same day hands over what the faulty run did not.
      const RunResult later = RunProgram(m, kLaterClock, {});
      if (later.exitCode != 0) bad.push_back("follow-up run exit code " + std::to_string(later.exitCode));
      for (const std::string& b : DocumentCheck(m, {true, false})) bad.push_back("after the follow-up: " + b);
      if (!bad.empty()) ++failures;
      for (const std::string& b : bad) ADD_FAILURE() << label << ": " << b;
    }
  }
  std::printf("document sweep: %lld changes failed and killed before in turn, %lld points with failures\n",
              static_cast<long long>(changes), static_cast<long long>(failures));
}

// ---- Trend Micro's services around its pattern copy --------------------------------

// The Trend Micro gateway scenario: the run stops tmlisten and ntrtscan,
// copies the pattern in and starts them again. The machine keeps its
// services' states across runs, as Windows does.
struct ServiceMachine {
  fs::path folder;
  std::unique_ptr<scenario::ScenarioServers> servers;
};

const ServiceMachine& ServiceTemplate() {
  static const ServiceMachine machine = [] {
    ServiceMachine t;
    t.folder = fs::temp_directory_path() / ("avdef-sweep-services-" + std::to_string(getpid()));
    fs::remove_all(t.folder);
    const scenario::Scenario s =
        scenario::Load(fs::path(AVDEF_SOURCE_DIR) / "tests" / "scenarios" / "gateway-trend-package");
    scenario::PrepareMachine(s, t.folder);
    t.servers = std::make_unique<scenario::ScenarioServers>(s, AVDEF_VENDORTOOL);
    scenario::WriteServerAddresses(t.folder, t.servers->Addresses());
    return t;
  }();
  return machine;
}

const std::vector<std::string> kTrendServices = {"tmlisten", "ntrtscan"};

// The services of the two that are not running, as the machine keeps them
// (loaded in this process, in a child so that this one keeps no machine).
std::vector<std::string> ServicesNotRunning(const fs::path& machine) {
  int report[2];
  if (pipe(report) != 0) return {"(no pipe)"};
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    std::string text;
    if (!sim::LoadMachine(machine.string()).empty()) _exit(90);
    os::ServiceHandle manager;
    std::vector<os::ServiceStatusRecord> services;
    uint32_t needed = 0;
    if (os::OpenSCManager(os::kScManagerEnumerate, &manager) != 0) _exit(91);
    (void)os::EnumServicesStatus(manager, 0, &needed, &services);
    if (os::EnumServicesStatus(manager, needed, &needed, &services) != 0) _exit(92);
    for (const std::string& name : kTrendServices) {
      bool running = false;
      for (const os::ServiceStatusRecord& s : services) {
        running = running || (s.name == name && s.currentState == os::kServiceRunning);
      }
      if (!running) text += name + "\n";
    }
    if (write(report[1], text.data(), text.size()) < 0) _exit(93);
    _exit(0);
  }
  close(report[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(report[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {"(the machine could not be read)"};
  std::vector<std::string> names;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) names.push_back(line);
  return names;
}

class ServiceSweep : public FaultSweep {
 protected:
  fs::path FreshServiceMachine() {
    const fs::path m = work_ / "services";
    fs::remove_all(m);
    fs::copy(ServiceTemplate().folder, m, fs::copy_options::recursive);
    return m;
  }
  int64_t FirstChangeAfter(const std::string& marker, int64_t changes) {
    return FaultSweep::FirstChangeAfter(marker, changes, [this] { return FreshServiceMachine(); });
  }
};

// A run killed anywhere between the marks and the services' start (or whose
// writes fail there) may leave them stopped; the next run's start must start
// them, before any product step, and say so.
TEST_F(ServiceSweep, TrendServicesStoppedByAKilledRunAreStartedByTheNext) {
  const fs::path clean = FreshServiceMachine();
  const RunResult r = RunProgram(clean, kFirstClock, {});
  ASSERT_EQ(r.exitCode, 0);
  const std::string cleanLog = ReadHost(scenario::HostPath(clean, kApp + kLogName));
  ASSERT_NE(cleanLog.find("MSG : Successfully Stopped Service ntrtscan"), std::string::npos)
      << "the undisturbed run must stop the services";
  EXPECT_EQ(ServicesNotRunning(clean), std::vector<std::string>{});
  const int64_t first = FirstChangeAfter("MSG : Stopping Service tmlisten", r.changes) - 1;
  const int64_t last = FirstChangeAfter("MSG : Spleeing for 45 Secs", r.changes);
  ASSERT_LT(first + 5, last);
  int64_t leftStopped = 0, failures = 0;
  for (const bool kill : {true, false}) {
    for (int64_t n = first; n <= last; ++n) {
      const std::string label = (kill ? "kill before change " : "fail change ") + std::to_string(n);
      const fs::path m = FreshServiceMachine();
      sim::Faults f;
      (kill ? f.killBeforeWrite : f.failWrite) = n;
      (void)RunProgram(m, kFirstClock, f);
      std::vector<std::string> bad = FolderCheck(m, {false, kill});
      const std::vector<std::string> stopped = ServicesNotRunning(m);
      if (!kill && !stopped.empty()) bad.push_back("the run itself left " + stopped.front() + " stopped");
      if (!stopped.empty()) ++leftStopped;
      const size_t logBefore = ReadHost(scenario::HostPath(m, kApp + kLogName)).size();
      const RunResult later = RunProgram(m, kLaterClock, {});
      if (later.exitCode != 0) bad.push_back("follow-up run exit code " + std::to_string(later.exitCode));
      const std::string laterLog = ReadHost(scenario::HostPath(m, kApp + kLogName)).substr(logBefore);
      const size_t firstStep = laterLog.find("TrendMicroCheck_Updation");
      for (const std::string& name : stopped) {
        const size_t started =
            laterLog.find("MSG : Service " + name + " was left stopped by an earlier run; starting it");
        if (started == std::string::npos || started > firstStep) {
          bad.push_back(name + " left stopped, and not started at the next run's start");
        }
      }
      for (const std::string& name : ServicesNotRunning(m)) bad.push_back("after the follow-up: " + name + " stopped");
      for (const std::string& b : FolderCheck(m, {true, false})) bad.push_back("after the follow-up: " + b);
      if (!bad.empty()) ++failures;
      for (const std::string& b : bad) ADD_FAILURE() << label << ": " << b;
    }
  }
  EXPECT_GT(leftStopped, 0) << "no kill point left the services stopped";
  std::printf("service sweep: changes %lld to %lld killed before and failed in turn, %lld left services stopped, "
              "%lld points with failures\n",
              static_cast<long long>(first), static_cast<long long>(last), static_cast<long long>(leftStopped),
              static_cast<long long>(failures));
}

}  // namespace
