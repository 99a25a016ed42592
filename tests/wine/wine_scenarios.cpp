// Runs the scenarios with the real Windows executable under Wine, one fresh
// copy of a template prefix per scenario, and checks them as the sim runner
// does (the virtual-clock log lines excepted). A machine with Bits=32 runs in
// the 32-bit prefix (WINEARCH=win32), every other one in the 64-bit prefix,
// where the 32-bit program runs under WoW64.
//
//   wine_scenarios [-j N] <avdefupdate.exe> <64-bit template> <32-bit template> <scenarios root> [name...]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/scenario/network.h"
#include "tests/scenario/scenario.h"
#include "tests/scenario/spawn.h"

namespace fs = std::filesystem;
extern char** environ;

namespace {

using scenario::Lower;
using scenario::MachineIni;
using scenario::ReadFile;
using scenario::Spawn;
using scenario::Spawned;
using scenario::Trim;

// wine64 starts 64-bit and 32-bit programs alike in a 64-bit prefix; a 32-bit
// prefix takes the 32-bit loader only.
const char* const kWine64 = "/usr/lib/wine/wine64";
const char* const kWine32 = "/usr/lib/wine/wine";
const char* const kWineServer = "/usr/lib/wine/wineserver";
// The scenario clock (tests/wine/clock), one build per architecture: ld.so
// puts in $LIB its own multiarch folder, so the 64-bit loader and the 32-bit
// one it starts for a WoW64 program each preload theirs.
const std::string kClockDir = AVDEF_SCENARIO_CLOCK_DIR;
const char* const kClockArchFolders[] = {"lib/x86_64-linux-gnu", "lib/i386-linux-gnu"};
const char* const kClockLibrary = "libscenarioclock.so";
const char* const kDefaultProgram = "C:\\Program Files (x86)\\Agent\\AVUpdate\\avdefupdate.exe";
const char* const kDefaultClock = "2026-12-07 00:41:50";
// A run that takes this long is hung (the program's own waits are minutes at
// most on a machine without products; a vendor tool may be waited for 5).
constexpr int kRunTimeoutSeconds = 600;


std::vector<std::string> BaseEnvironment(const fs::path& prefix) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    static const char* const dropped[] = {"AVDEFUPDATE_", "AVDEF_CLOCK_", "WINEPREFIX=", "WINEARCH=", "WINEDEBUG=",
                                          "WINEDLLOVERRIDES=", "FAKETIME", "LD_PRELOAD=", "NO_FAKE_STAT=", "TZ=",
                                          "DISPLAY=", "WAYLAND_DISPLAY="};
    bool drop = false;
    for (const char* d : dropped) drop = drop || entry.rfind(d, 0) == 0;
    if (!drop) env.push_back(entry);
  }
  env.push_back("WINEPREFIX=" + prefix.string());
  env.push_back("WINEDEBUG=-all");
  // The prefix was made in UTC; the clock below is local time in that zone.
  env.push_back("TZ=UTC");
  return env;
}

// The scenario's clock ("YYYY-MM-DD hh:mm:ss", local time in the prefix's
// zone, UTC) in seconds since 1970.
long long ClockSeconds(const std::string& clock) {
  std::tm tm{};
  std::istringstream in(clock);
  in >> std::get_time(&tm, "%Y-%m-%d %H:%M:%S");
  if (in.fail()) throw std::runtime_error("clock " + clock + " is not YYYY-MM-DD hh:mm:ss");
  return static_cast<long long>(timegm(&tm));
}

void KillWineServer(const fs::path& prefix, const fs::path& scratch) {
  Spawn({kWineServer, "-k"}, BaseEnvironment(prefix), "/dev/null", scratch / "wineserver.err", 60);
}

// The folder with the given name in dir, compared without regard to case.
fs::path FindNoCase(const fs::path& dir, const fs::path& name) {
  if (fs::is_directory(dir)) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (Lower(entry.path().filename().string()) == Lower(name.string())) return entry.path();
    }
  }
  return dir / name;
}

// Lays from over to, matching names as Windows does. System files the prefix
// already has are real ones and the scenario's are stand-ins, so those stay.
void LayOver(const fs::path& from, const fs::path& to, bool underWindows) {
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(from)) {
    const fs::path target = FindNoCase(to, entry.path().filename());
    if (entry.is_directory()) {
      LayOver(entry.path(), target,
              underWindows || Lower(entry.path().filename().string()) == "windows");
    } else if (!(underWindows && fs::exists(target))) {
      fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
    }
  }
}

// 0x80..0x9F of Windows-1252; the rest of its upper half is Latin-1.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// reg import reads a Version 5.00 file only as UTF-16; an 8-bit one holds
// ANSI text, widened here byte for byte.
std::string RegFileForImport(const std::string& text) {
  const bool utf16 = text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF &&
                     static_cast<unsigned char>(text[1]) == 0xFE;
  if (utf16 || text.rfind("REGEDIT4", 0) == 0) return text;
  std::string out = "\xFF\xFE";
  for (unsigned char c : text) {
    const char16_t w = (c >= 0x80 && c < 0xA0) ? kCp1252High[c - 0x80] : c;
    out += static_cast<char>(w & 0xFF);
    out += static_cast<char>(w >> 8);
  }
  return out;
}

// Command-line words of one arg= value: Wine quotes an argument that holds
// spaces, which Windows callers of the agent never do.
std::vector<std::string> Words(const std::string& arg) {
  std::vector<std::string> words;
  std::istringstream in(arg);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

// Where the stand-in program of the machine's services lies in the prefix.
const char* const kServiceProgram = "C:\\windows\\standin-service.exe";

// The key=value lines of one section of the staged machine's settings, in order.
std::vector<std::pair<std::string, std::string>> MachineSection(const fs::path& staged, const std::string& wanted) {
  std::vector<std::pair<std::string, std::string>> entries;
  std::istringstream ini(ReadFile(staged / "machine.ini"));
  std::string line, section;
  while (std::getline(ini, line)) {
    const std::string t = Trim(line.empty() || line.back() != '\r' ? line : line.substr(0, line.size() - 1));
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      section = Lower(Trim(t.substr(1, t.size() - 2)));
      continue;
    }
    const size_t eq = t.find('=');
    if (section != wanted || eq == std::string::npos) continue;
    entries.emplace_back(Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)));
  }
  return entries;
}

// [Services] of the staged machine, in order; a later line for the same name
// wins, as the simulated machine reads it.
std::vector<std::pair<std::string, std::string>> MachineServices(const fs::path& staged) {
  std::vector<std::pair<std::string, std::string>> services;
  for (const auto& entry : MachineSection(staged, "services")) {
    const std::string& name = entry.first;
    const std::string state = Lower(entry.second);
    auto same = std::find_if(services.begin(), services.end(),
                             [&](const auto& kept) { return Lower(kept.first) == Lower(name); });
    if (same != services.end()) services.erase(same);
    services.emplace_back(name, state);
  }
  return services;
}

const char* const kOpenSsl = "/usr/bin/openssl";
const char* const kSignTool = "/usr/bin/osslsigncode";

// The certificate subject for a signer's name: "/" and "+" separate RDNs and
// attributes in openssl's -subj, so they (and "\\") are escaped.
std::string SubjectFor(const std::string& signer) {
  std::string subject = "/CN=";
  for (char c : signer) {
    if (c == '/' || c == '+' || c == '\\') subject += '\\';
    subject += c;
  }
  return subject;
}

// The files the machine's [Signatures] calls validly signed get a real
// Authenticode signature, made with a throwaway code-signing certificate per
// signer name ("valid|<name>": its CN is the name; "valid" alone: the CN is
// "Scenario code signing", a name no package's publisher has), so that the
// program's WinVerifyTrust call takes its success path and reads that name.
// Wine 8 accepts such a signature without asking whether its root is trusted;
// Windows would also need the root in its trusted store. A file not in the
// machine is one the agent downloads: the served copy of the stand-in tool
// (servedTool), which every http-tool path hands out, is signed, so all such
// entries must name one signer. The agent may save it under another name
// than the one it fetched (MSEDefinition64.exe as MSEDefinition.exe). An
// empty answer, or why the machine cannot be made.
std::string SignMachineFiles(const fs::path& staged, const fs::path& prefix, const fs::path& scratch,
                             const fs::path& servedTool, const std::vector<std::string>& httpTools) {
  const auto entries = MachineSection(staged, "signatures");
  if (entries.empty()) return {};
  for (const char* tool : {kOpenSsl, kSignTool}) {
    if (!fs::exists(tool)) return std::string(tool) + " is missing: run scripts/setup.sh --windows";
  }
  std::map<std::string, int> certificates;  // signer name -> number of its key and certificate files
  bool servedSigned = false;
  std::string servedSigner;
  for (const auto& [path, value] : entries) {
    const size_t bar = value.find('|');
    if (Lower(Trim(value.substr(0, bar))) != "valid") {
      return "signature " + value + " of " + path + ": the Wine runner makes only valid signatures; mark wine=no";
    }
    const std::string signer = bar == std::string::npos ? "Scenario code signing" : Trim(value.substr(bar + 1));
    if (signer.empty()) return "signature " + value + " of " + path + ": an empty signer name";
    auto made = certificates.find(signer);
    if (made == certificates.end()) {
      made = certificates.emplace(signer, static_cast<int>(certificates.size())).first;
      const std::string n = std::to_string(made->second);
      const Spawned openssl =
          Spawn({kOpenSsl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                 (scratch / ("sign-key" + n + ".pem")).string(), "-out", (scratch / ("sign-cert" + n + ".pem")).string(),
                 "-days", "30", "-subj", SubjectFor(signer), "-addext", "extendedKeyUsage=codeSigning"},
                {}, scratch / "openssl.out", scratch / "openssl.err", 60);
      if (openssl.exitCode != 0) {
        return "openssl could not make a certificate for " + signer + ": " + ReadFile(scratch / "openssl.err");
      }
    }
    const std::string n = std::to_string(made->second);
    fs::path file = scenario::HostPath(prefix, path);
    if (!fs::exists(file)) {
      if (httpTools.empty()) return "signature of " + path + ": no such file in the machine, and no http-tool";
      if (servedSigned) {
        if (servedSigner != signer) {
          return "signature of " + path + ": the served tool is already signed by " + servedSigner +
                 "; downloaded packages of one scenario share one signer";
        }
        continue;
      }
      servedSigned = true;
      servedSigner = signer;
      file = servedTool;
    }
    const fs::path signedFile = scratch / "signed.exe";
    fs::remove(signedFile);
    const Spawned sign = Spawn({kSignTool, "sign", "-certs", (scratch / ("sign-cert" + n + ".pem")).string(), "-key",
                                (scratch / ("sign-key" + n + ".pem")).string(), "-h", "sha256", "-in", file.string(),
                                "-out", signedFile.string()},
                               {}, scratch / "sign.out", scratch / "sign.err", 60);
    if (sign.exitCode != 0) {
      return "osslsigncode could not sign " + path + ": " + ReadFile(scratch / "sign.out") +
             ReadFile(scratch / "sign.err");
    }
    fs::copy_file(signedFile, file, fs::copy_options::overwrite_existing);
  }
  return {};
}

// Whether the prefix's own registry (as copied from the template) has the
// service: Wine's services stay as they are.
bool PrefixHasService(const fs::path& prefix, const std::string& name) {
  const std::string key = Lower("[System\\\\CurrentControlSet\\\\Services\\\\" + name + "]");
  std::istringstream reg(ReadFile(prefix / "system.reg"));
  std::string line;
  while (std::getline(reg, line)) {
    if (Lower(line).rfind(key, 0) == 0) return true;
  }
  return false;
}

// Wine's service manager now and then fails a step under load (exit 1, no
// message; sc.exe says no more) that succeeds when tried again, mostly while
// services.exe is still starting in a fresh prefix. A failed setup is not a
// failed scenario, so each step is tried up to kServiceTries times, waiting
// longer each time (1, 2, 4, 8 s: 15 s in all). Before a step is tried again,
// the service's state says whether the failed try did it after all (sc.exe
// answers 1 to a create of a service that exists and to a start of one that
// runs, just as to a failure).
constexpr int kServiceTries = 5;

enum class ServiceStep { kCreate, kStart };

struct StepResult {
  bool done = false;
  int tries = 0;
  std::string output;  // sc's words on the last failed try
};

StepResult RunServiceStep(const char* wine, ServiceStep step, const std::string& name, const std::string& command,
                          const fs::path& prefix, const fs::path& scratch) {
  StepResult result;
  for (int attempt = 0; attempt < kServiceTries; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::seconds(1 << (attempt - 1)));
    ++result.tries;
    const std::vector<std::string> args =
        step == ServiceStep::kCreate ? std::vector<std::string>{wine, "sc", "create", name, "binpath=", command}
                                     : std::vector<std::string>{wine, "sc", "start", name};
    const Spawned ran = Spawn(args, BaseEnvironment(prefix), scratch / "sc.out", scratch / "sc.err", 60);
    if (ran.exitCode == 0) {
      result.done = true;
      return result;
    }
    result.output = "exit " + std::to_string(ran.exitCode) + ": " + ReadFile(scratch / "sc.out");
    const Spawned query = Spawn({wine, "sc", "query", name}, BaseEnvironment(prefix), scratch / "query.out",
                                scratch / "query.err", 60);
    const std::string state = ReadFile(scratch / "query.out");
    if (query.exitCode == 0 && (step == ServiceStep::kCreate || state.find("RUNNING") != std::string::npos ||
                                state.find("START_PENDING") != std::string::npos)) {
      result.done = true;
      return result;
    }
  }
  return result;
}

// Registers the machine's services with Wine's service manager, each one run
// by the stand-in program, and starts those the machine has running or stuck
// starting. An empty answer, or why the machine cannot be made; notes gets a
// line for each step that needed more than one try.
std::string StartMachineServices(const char* wine, const fs::path& staged, const fs::path& prefix,
                                 const fs::path& standIn, const fs::path& scratch, std::vector<std::string>* notes) {
  const auto services = MachineServices(staged);
  if (services.empty()) return {};
  fs::copy_file(standIn, scenario::HostPath(prefix, kServiceProgram), fs::copy_options::overwrite_existing);
  for (const auto& [name, state] : services) {
    if (state != "running" && state != "stopped" && state != "startpend") {
      return "service " + name + " is " + state +
             ": the Wine runner makes only running, stopped and startpend services; mark the scenario wine=no";
    }
    if (PrefixHasService(prefix, name)) continue;
    const std::string command =
        std::string(kServiceProgram) + " --service " + name + " " + (state == "startpend" ? "startpend" : "running");
    for (const ServiceStep step : {ServiceStep::kCreate, ServiceStep::kStart}) {
      if (step == ServiceStep::kStart && state == "stopped") break;
      const std::string what = std::string(step == ServiceStep::kCreate ? "sc create " : "sc start ") + name;
      const StepResult done = RunServiceStep(wine, step, name, command, prefix, scratch);
      if (!done.done) return what + " failed " + std::to_string(done.tries) + " times (" + done.output + ")";
      if (done.tries > 1) notes->push_back(what + " took " + std::to_string(done.tries) + " tries");
    }
  }
  return {};
}

struct Result {
  enum { kPass, kFail, kSkip } kind;
  std::vector<std::string> details;
};

// The two template prefixes, made by scripts/wine-template.sh.
struct Templates {
  fs::path win64;
  fs::path win32;
};

// Network scenarios: the scenario's servers run on the host's loopback, which
// Wine's programs reach as 127.0.0.1; their addresses go into the staged
// machine (before it is laid over the prefix) and into the expectations.
std::unique_ptr<scenario::ScenarioServers> StartNetwork(scenario::Scenario* s, const fs::path& staged,
                                                       const fs::path& servedTool) {
  auto servers = std::make_unique<scenario::ScenarioServers>(*s, servedTool);
  scenario::WriteServerAddresses(staged, servers->Addresses());
  scenario::ExpandServerAddresses(s, servers->Addresses());
  return servers;
}

// notes gets what the machine's setup had to try again.
Result RunScenario(scenario::Scenario s, const fs::path& exe, const Templates& templates, const fs::path& work,
                   std::vector<std::string>* notes) {
  if (const std::string why = scenario::UnsupportedReason(s, scenario::kWineBackend); !why.empty()) {
    return {Result::kSkip, {why}};
  }

  fs::remove_all(work);
  fs::create_directories(work);
  const fs::path prefix = work / "prefix";
  const fs::path staged = work / "machine";
  const fs::path scratch = work / "scratch";
  fs::create_directories(scratch);

  scenario::PrepareMachine(s, staged);
  // A 32-bit machine is a 32-bit Windows: no WoW64, no 64-bit side at all.
  const bool thirtyTwoBit = Trim(MachineIni(staged, "System", "Bits", "64")) == "32";
  const fs::path& templatePrefix = thirtyTwoBit ? templates.win32 : templates.win64;
  const char* const wine = thirtyTwoBit ? kWine32 : kWine64;
  const Spawned copied = Spawn({"/bin/cp", "-a", templatePrefix.string(), prefix.string()}, BaseEnvironment(prefix),
                               "/dev/null", scratch / "cp.err", 300);
  if (copied.exitCode != 0) return {Result::kFail, {"cannot copy the template prefix: " + ReadFile(scratch / "cp.err")}};

  // The copy of the stand-in tool the HTTP server hands out as a package,
  // signed below when the machine calls the package signed.
  const fs::path servedTool = scratch / "served-tool.exe";
  fs::copy_file(exe.parent_path() / "vendortool.exe", servedTool, fs::copy_options::overwrite_existing);
  const auto servers = StartNetwork(&s, staged, servedTool);
  if (fs::exists(staged / "drive_c")) LayOver(staged / "drive_c", prefix / "drive_c", false);
  // The Windows build of the stand-in vendor tool lies beside the program.
  scenario::PlaceTools(s, prefix, exe.parent_path() / "vendortool.exe");
  for (const std::string& path : s.removals) fs::remove_all(scenario::HostPath(prefix, path));
  if (fs::exists(staged / "machine.ini")) fs::copy_file(staged / "machine.ini", prefix / "machine.ini");

  const std::string program = MachineIni(staged, "System", "ProgramPath", kDefaultProgram);
  const fs::path programHost = scenario::HostPath(prefix, program);
  fs::create_directories(programHost.parent_path());
  fs::copy_file(exe, programHost, fs::copy_options::overwrite_existing);
  // The test tools sit beside the agent, so that they log where the agent does.
  const std::string programFolder = program.substr(0, program.find_last_of('\\') + 1);
  for (const scenario::Run& run : s.runs) {
    if (run.program.empty()) continue;
    const std::string probe = programFolder + run.program + ".exe";
    const fs::path built = exe.parent_path() / (run.program + ".exe");
    if (!fs::exists(built)) return {Result::kFail, {"no " + built.string() + " beside the agent"}};
    fs::copy_file(built, scenario::HostPath(prefix, probe), fs::copy_options::overwrite_existing);
  }

  // The machine is up before the agent starts, as on Windows: a server kept
  // alive and its services started by the first command. A cold start would
  // put seconds of Wine's own start-up onto the program's clock.
  struct ServerGuard {
    const fs::path& prefix;
    const fs::path& scratch;
    bool up = true;
    void End() {
      if (up) KillWineServer(prefix, scratch);
      up = false;
    }
    ~ServerGuard() { End(); }
  } server{prefix, scratch};
  const Spawned persistent = Spawn({kWineServer, "-p"}, BaseEnvironment(prefix), scratch / "wineserver.out",
                                   scratch / "wineserver.err", 60);
  if (persistent.exitCode != 0) return {Result::kFail, {"wineserver -p failed: " + ReadFile(scratch / "wineserver.err")}};

  if (fs::exists(staged / "registry.reg")) {
    const fs::path reg = scratch / "import.reg";
    std::ofstream(reg, std::ios::binary) << RegFileForImport(ReadFile(staged / "registry.reg"));
    std::string windowsReg = "Z:" + fs::absolute(reg).string();
    std::replace(windowsReg.begin(), windowsReg.end(), '/', '\\');
    const Spawned imported = Spawn({wine, "reg", "import", windowsReg}, BaseEnvironment(prefix),
                                   scratch / "reg.out", scratch / "reg.err", 120);
    if (imported.exitCode != 0) {
      return {Result::kFail,
              {"reg import refused registry.reg (exit " + std::to_string(imported.exitCode) + "): " +
               ReadFile(scratch / "reg.out") + ReadFile(scratch / "reg.err")}};
    }
  } else {
    const Spawned booted = Spawn({wine, "cmd", "/c", "exit"}, BaseEnvironment(prefix), scratch / "boot.out",
                                 scratch / "boot.err", 120);
    if (booted.exitCode != 0) return {Result::kFail, {"the prefix does not start: " + ReadFile(scratch / "boot.err")}};
  }

  const std::string signWhy = SignMachineFiles(staged, prefix, scratch, servedTool, s.servers.httpTools);
  if (!signWhy.empty()) return {Result::kFail, {signWhy}};

  // Their processes belong to this prefix's server and end with it.
  const std::string servicesWhy =
      StartMachineServices(wine, staged, prefix, exe.parent_path() / "vendortool.exe", scratch, notes);
  if (!servicesWhy.empty()) return {Result::kFail, {servicesWhy}};

  const std::string startClock = MachineIni(staged, "Clock", "Start", kDefaultClock);
  std::vector<scenario::Outcome> outcomes;
  for (size_t i = 0; i < s.runs.size(); ++i) {
    const scenario::Run& run = s.runs[i];
    if (run.holdInstance) return {Result::kFail, {"hold-instance cannot be done under Wine; mark the scenario wine=no"}};
    std::vector<std::string> env = BaseEnvironment(prefix);
    // The program's clock starts at the scenario's local time and then runs
    // on (so does each process it starts: Wine's loader that runs the program
    // is one of them). Only the wall clock moves: the wine server times a
    // wait on the real monotonic clock, and Wine takes a prefix whose files
    // look newer than its clock for out of date and rebuilds it.
    env.push_back("LD_PRELOAD=" + kClockDir + "/$LIB/" + kClockLibrary);
    env.push_back("AVDEF_CLOCK_START=" + std::to_string(ClockSeconds(run.clock.empty() ? startClock : run.clock)));
    std::vector<std::string> args{wine, run.program.empty() ? program : programFolder + run.program + ".exe"};
    for (const std::string& a : run.args) {
      for (const std::string& w : Words(a)) args.push_back(w);
    }
    const fs::path errFile = scratch / ("run" + std::to_string(i + 1) + ".err");
    const Spawned ran = Spawn(args, env, scratch / ("run" + std::to_string(i + 1) + ".out"), errFile,
                              kRunTimeoutSeconds);
    if (ran.timedOut) {
      return {Result::kFail, {"run " + std::to_string(i + 1) + " did not end within " +
                              std::to_string(kRunTimeoutSeconds) + " s"}};
    }
    outcomes.push_back({ran.exitCode, ReadFile(errFile)});
  }
  // Short (8.3) names are the prefix's own: winepath asks GetShortPathName
  // for the ones the expectations name.
  std::map<std::string, std::string> shortNames;
  const std::vector<std::string> named = scenario::ShortPathsNamed(s);
  if (!named.empty()) {
    std::vector<std::string> ask{wine, "winepath", "-s"};
    ask.insert(ask.end(), named.begin(), named.end());
    const Spawned asked = Spawn(ask, BaseEnvironment(prefix), scratch / "short.out", scratch / "short.err", 60);
    std::istringstream answers(ReadFile(scratch / "short.out"));
    std::string line;
    for (const std::string& path : named) {
      if (asked.exitCode != 0 || !std::getline(answers, line)) {
        return {Result::kFail, {"no short name for " + path + ": " + ReadFile(scratch / "short.err")}};
      }
      if (!line.empty() && line.back() == '\r') line.pop_back();
      shortNames[path] = line;
    }
  }

  // Ending the server writes the registry out and lets the prefix go.
  server.End();

  std::vector<std::string> failures =
      scenario::Check(s, prefix, outcomes, false, AVDEF_FILE_VERSION,
                      [&](const std::string& path) { return shortNames.count(path) ? shortNames[path] : path; });
  for (const std::string& f : scenario::CheckRequests(s, servers->HttpRequests())) failures.push_back(f);
  if (!failures.empty()) return {Result::kFail, failures};
  fs::remove_all(work);
  return {Result::kPass, {}};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // A run mostly sleeps through the program's pauses between products, so
  // several scenarios at a time barely load the cores.
  int jobs = 4;
  if (args.size() >= 2 && args[0] == "-j") {
    jobs = std::max(1, std::atoi(args[1].c_str()));
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() < 4) {
    std::fprintf(stderr,
                 "usage: %s [-j N] <avdefupdate.exe> <64-bit template> <32-bit template> <scenarios root> [name...]\n",
                 argv[0]);
    return 2;
  }
  const fs::path exe = fs::absolute(args[0]);
  const Templates templates{fs::absolute(args[1]), fs::absolute(args[2])};
  const fs::path root = fs::absolute(args[3]);
  std::vector<fs::path> needed{exe, templates.win64 / "system.reg", templates.win32 / "system.reg", kWine64, kWine32};
  for (const char* arch : kClockArchFolders) needed.push_back(fs::path(kClockDir) / arch / kClockLibrary);
  for (const fs::path& p : needed) {
    if (!fs::exists(p)) {
      std::fprintf(stderr, "wine_scenarios: %s does not exist\n", p.c_str());
      return 2;
    }
  }

  std::vector<fs::path> folders;
  for (size_t i = 4; i < args.size(); ++i) folders.push_back(root / args[i]);
  if (folders.empty()) folders = scenario::FindAll(root);

  const fs::path workRoot = fs::temp_directory_path() / ("avdef-wine-" + std::to_string(getpid()));
  int passed = 0, failed = 0, skipped = 0;
  std::mutex mutex;
  size_t next = 0;
  const auto started = std::chrono::steady_clock::now();
  auto worker = [&] {
    while (true) {
      size_t index;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (next >= folders.size()) return;
        index = next++;
      }
      const fs::path& folder = folders[index];
      const auto t0 = std::chrono::steady_clock::now();
      const std::string name = folder.filename().string();
      Result result{Result::kFail, {}};
      std::vector<std::string> notes;
      try {
        const scenario::Scenario s = scenario::Load(folder);
        result = RunScenario(s, exe, templates, workRoot / name, &notes);
      } catch (const std::exception& e) {
        result = {Result::kFail, {e.what()}};
      }
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      char time[32];
      std::snprintf(time, sizeof time, "%.1f s", seconds);
      std::ostringstream line;
      switch (result.kind) {
        case Result::kPass:
          line << "PASS " << name << " (" << time << ")\n";
          for (const std::string& n : notes) line << "    note: " << n << "\n";
          break;
        case Result::kSkip:
          line << "SKIP " << name << ": " << result.details.front() << "\n";
          break;
        case Result::kFail:
          line << "FAIL " << name << " (" << time << "), prefix kept in " << (workRoot / name).string() << "\n";
          for (const std::string& d : result.details) line << "    " << d << "\n";
          for (const std::string& n : notes) line << "    note: " << n << "\n";
          break;
      }
      std::lock_guard<std::mutex> lock(mutex);
      (result.kind == Result::kPass ? passed : result.kind == Result::kSkip ? skipped : failed)++;
      std::cout << line.str() << std::flush;
    }
  };
  std::vector<std::thread> workers;
  for (int i = 0; i < jobs; ++i) workers.emplace_back(worker);
  for (std::thread& t : workers) t.join();

  if (failed == 0) fs::remove_all(workRoot);
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("wine scenarios took %.0f s with %d at a time\n", total, jobs);
  std::printf("%d passed, %d failed, %d skipped\n", passed, failed, skipped);
  return failed == 0 ? 0 : 1;
}
