// A year (or any span) of scheduled runs on one simulated machine against a
// loopback gateway that publishes new definitions, with faults injected at
// seeded rates. After every run it collects what the surrounding agent
// would (status files, AntivirusInfo documents) and checks them; at the end
// it prints freshness per vendor, the size of every file the agent keeps,
// what was left behind, and CPU and memory per run, and draws an SVG plot.
//
//   soak [--days N] [--every H] [--seed S] [--faults X] [--check] [--out DIR] [--keep]
//
// --every: hours between scheduled runs (jittered by up to half an hour);
// --faults: a factor on the fault rates (0: none); --check: exit 1 when an
// invariant broke (the short soak of the tests); --out: where the report,
// the plot and the publication log go (default: the work folder, removed
// unless --keep or a failure).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/zip_builder.h"
#include "tests/scenario/scenario.h"
#include "tests/scenario/servers.h"
#include "tests/scenario/spawn.h"

namespace fs = std::filesystem;
extern char** environ;

namespace {

constexpr const char* kAgent = "C:\\Program Files (x86)\\Agent";
constexpr const char* kProgramFolder = "C:\\Program Files (x86)\\Agent\\AVUpdate";
constexpr int64_t kLogLimit = 2 * 1024 * 1024;  // the run log's size rule

// The scenario machines the soak machine is made of, bottom layer first: the
// agent (VXNA), the four gateway-updated products and a few readers.
const char* const kLayers[] = {
    "first-run",          "gateway-qrta",           "norton-32bit-view",   "launcher-norton-luall",
    "launcher-mcafee-vse-autoupdate", "gateway-mse-live-update", "gateway-trend-package",
    "eset-endpoint-security", "windows-defender",   "avira-registry-definition", "agent-vxna",
};

// ---- small helpers -------------------------------------------------------

std::string Slurp(const fs::path& p) { return scenario::ReadFile(p); }

void Spit(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  const fs::path tmp = p.string() + ".soak-tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
  }
  fs::rename(tmp, p);
}

// A registry.reg body as 8-bit text without its header line (files may be
// UTF-16LE with a byte-order mark; the machines' texts are ASCII).
std::string RegistryBody(const fs::path& file) {
  std::string text = Slurp(file);
  if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF && static_cast<unsigned char>(text[1]) == 0xFE) {
    std::string narrow;
    for (size_t i = 2; i + 1 < text.size(); i += 2) narrow.push_back(text[i + 1] == 0 ? text[i] : '?');
    text = narrow;
  }
  const size_t eol = text.find('\n');
  return (eol == std::string::npos ? std::string() : text.substr(eol + 1)) + "\r\n";
}

// machine.ini as sections of key lines; later layers add and replace keys.
using Ini = std::map<std::string, std::map<std::string, std::string>>;

void MergeIni(const fs::path& file, Ini* ini) {
  std::istringstream in(Slurp(file));
  std::string line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string t = scenario::Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t.front() == '[' && t.back() == ']') {
      section = t.substr(1, t.size() - 2);
      continue;
    }
    const size_t eq = t.find('=');
    if (eq != std::string::npos) (*ini)[section][t.substr(0, eq)] = t.substr(eq + 1);
  }
}

std::string IniText(const Ini& ini) {
  std::string out;
  for (const auto& [section, keys] : ini) {
    out += "[" + section + "]\r\n";
    for (const auto& [k, v] : keys) out += k + "=" + v + "\r\n";
    out += "\r\n";
  }
  return out;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

// Virtual time as seconds since the epoch, UTC arithmetic on local fields.
int64_t MakeTime(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  return static_cast<int64_t>(timegm(&tm));
}

std::tm Fields(int64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  return tm;
}

std::string Format(int64_t t, const char* fmt) {
  const std::tm tm = Fields(t);
  char buf[64];
  std::strftime(buf, sizeof buf, fmt, &tm);
  return buf;
}

double Hours(int64_t seconds) { return static_cast<double>(seconds) / 3600.0; }

// ---- the vendors and their publications ----------------------------------

enum Vendor { kNorton, kMcAfee, kTrend, kMse, kVendors };
const char* const kVendorName[kVendors] = {"Norton", "McAfee", "Trend Micro", "Security Essentials"};

struct Publication {
  int64_t at = 0;
  int64_t value = 0;  // Norton: yyyymmdd; McAfee: DAT; Trend: pattern; MSE: build
};

// Publication schedule: Norton, McAfee and Trend Micro daily, MSE three times a day.
std::vector<Publication> Schedule(Vendor v, int64_t start, int64_t end) {
  std::vector<Publication> out;
  int64_t n = 0;
  for (int64_t day = start - start % 86400; day < end; day += 86400) {
    std::vector<int> hours;
    switch (v) {
      case kNorton: hours = {3}; break;
      case kMcAfee: hours = {5}; break;
      case kTrend: hours = {7}; break;
      default: hours = {1, 9, 17}; break;
    }
    for (int h : hours) {
      const int64_t at = day + h * 3600;
      if (at < start || at >= end) continue;
      ++n;
      Publication p{at, 0};
      const std::tm tm = Fields(at);
      switch (v) {
        case kNorton: p.value = (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday; break;
        case kMcAfee: p.value = 11020 + n; break;
        case kTrend: p.value = 1642100 + 200 * n; break;
        default: p.value = 200 + n; break;
      }
      out.push_back(p);
    }
  }
  return out;
}

// The value each vendor starts with on the machine (older than any publication).
const int64_t kInitial[kVendors] = {20261205, 11019, 1641900, 100};

std::string MseVersion(int64_t build) { return "1.405." + std::to_string(build) + ".0"; }

// ---- faults ----------------------------------------------------------------

enum Fault { kNone, kUnreachable, kServerError, kSlowServer, kKill, kFullDisk, kPackageFails, kFaults };
const char* const kFaultName[kFaults] = {"none", "gateway unreachable", "server errors", "slow server",
                                         "kill", "full disk", "package fails"};
const double kFaultRate[kFaults] = {0, 0.03, 0.03, 0.02, 0.04, 0.02, 0.03};

// ---- the run record ----------------------------------------------------------

struct RunRecord {
  int64_t at = 0;
  bool forced = false;
  Fault fault = kNone;
  int exitCode = 0;
  bool gated = false;
  double cpu = 0;
  long rssKb = 0;
  double wall = 0;
  int statusFiles = 0, documents = 0;
  int leftovers = 0;  // packages and temporaries in the program folder after the run
};

struct Soak {
  fs::path source, work, machine, gateway, out, self;
  std::string binary, tool;
  std::mt19937 rng;
  double faultScale = 1;
  std::vector<Publication> pubs[kVendors];
  int64_t installed[kVendors] = {};  // what the products have now (the driver keeps registry values across runs)
  std::vector<std::string> violations;
  std::vector<RunRecord> runs;
  std::vector<std::pair<int64_t, std::map<std::string, int64_t>>> sizes;  // kept files over time
  std::map<std::string, int64_t> largest;
  // Per vendor and publication: when a handed-over document first showed it.
  std::vector<int64_t> seenAt[kVendors];
  std::vector<bool> faultyWindow[kVendors];
  std::string baseRegistry;
  Ini machineIni;
  std::unique_ptr<scenario::HttpFolderServer> good, failing, slow;
  std::string lastBody;      // the body of the last document handed over
  std::string lastDocDay;    // its day
  bool bodyPending = false;  // a completed run's state says handed over, but no document came
  int documentsTotal = 0, duplicateDocuments = 0, statusTotal = 0;
  std::set<std::string> seenDocuments;
  std::set<int64_t> statusOwners;  // runs whose status file arrived

  fs::path Host(const std::string& windowsPath) const { return scenario::HostPath(machine, windowsPath); }
  void Violation(const RunRecord& r, const std::string& what) {
    violations.push_back(Format(r.at, "%Y-%m-%d %H:%M") + " (" + kFaultName[r.fault] + "): " + what);
  }
};

// ---- the machine ---------------------------------------------------------------

void Compose(Soak* s) {
  const fs::path scenarios = s->source / "tests" / "scenarios";
  fs::create_directories(s->machine);
  for (const char* layer : kLayers) {
    const fs::path m = scenarios / layer / "machine";
    if (!fs::exists(m)) throw std::runtime_error(m.string() + ": no such machine");
    for (const auto& e : fs::recursive_directory_iterator(m)) {
      if (!e.is_regular_file()) continue;
      const fs::path rel = fs::relative(e.path(), m);
      if (rel == "registry.reg") {
        s->baseRegistry += RegistryBody(e.path());
      } else if (rel == "machine.ini") {
        MergeIni(e.path(), &s->machineIni);
      } else {
        fs::create_directories((s->machine / rel).parent_path());
        fs::copy_file(e.path(), s->machine / rel, fs::copy_options::overwrite_existing);
      }
    }
  }
  Ini& ini = s->machineIni;
  ini["Signatures"] = {
      {std::string(kProgramFolder) + "\\NortonDefinition.exe", "valid|Symantec Corporation"},
      {std::string(kProgramFolder) + "\\McAfeeDefinition.exe", "valid|McAfee, Inc."},
      {std::string(kProgramFolder) + "\\MSEDefinition.exe", "valid|Microsoft Corporation"},
  };
  // The vendors' live updates are there and change nothing: only the gateway's packages do.
  const std::pair<const char*, const char*> tools[] = {
      {"C:\\Program Files (x86)\\Symantec\\LiveUpdate\\LUALL.exe", "C:\\ProgramData\\soak-luall.txt"},
      {"C:\\Program Files (x86)\\McAfee\\VirusScan Enterprise\\mcupdate.exe", "C:\\ProgramData\\soak-mcupdate.txt"},
      {"C:\\Program Files\\Microsoft Security Client\\MpCmdRun.exe", "C:\\ProgramData\\soak-mpcmdrun.txt"},
  };
  for (const auto& [path, args] : tools) {
    const fs::path host = s->Host(path);
    fs::create_directories(host.parent_path());
    fs::copy_file(s->tool, host, fs::copy_options::overwrite_existing);
    Spit(host.string() + ".ini", std::string("[tool]\r\nargs-to=") + args + "\r\n");
  }
  fs::create_directories(s->Host(std::string(kAgent) + "\\NDataPost"));
  for (int v = 0; v < kVendors; ++v) s->installed[v] = kInitial[v];
}

// What the products hold between runs, laid over the machines' registry: on
// the sim a package's registry change lasts one run, as a product's own
// store does not, so the driver carries it over.
void WriteRegistry(const Soak& s) {
  char trend[16];
  std::snprintf(trend, sizeof trend, "%08llx", static_cast<unsigned long long>(s.installed[kTrend]));
  std::string reg = "Windows Registry Editor Version 5.00\r\n\r\n" + s.baseRegistry;
  reg += "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Network Associates\\TVD\\Shared Components\\VirusScan "
         "Engine\\4.0.xx]\r\n\"szVirDefVer\"=\"4.0." + std::to_string(s.installed[kMcAfee]) + "\"\r\n";
  reg += "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft Antimalware\\Signature Updates]\r\n"
         "\"AVSignatureVersion\"=\"" + MseVersion(s.installed[kMse]) + "\"\r\n";
  reg += "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\TrendMicro\\PC-cillinNTCorp\\CurrentVersion\\Misc.]\r\n"
         "\"InternalNonCrcPatternVer\"=dword:" + std::string(trend) + "\r\n";
  Spit(s.machine / "registry.reg", reg);
}

void WriteMachineIni(const Soak& s, int64_t clock) {
  Ini ini = s.machineIni;
  ini["Clock"]["Start"] = Format(clock, "%Y-%m-%d %H:%M:%S");
  Spit(s.machine / "machine.ini", IniText(ini));
}

// ---- the gateway ------------------------------------------------------------------

const Publication* Latest(const Soak& s, Vendor v, int64_t at) {
  const Publication* found = nullptr;
  for (const Publication& p : s.pubs[v]) {
    if (p.at <= at) found = &p;
  }
  return found;
}

// The index and the packages' effects as the gateway has them at `at`.
void Publish(Soak* s, int64_t at, bool packageFails) {
  const Publication* norton = Latest(*s, kNorton, at);
  const Publication* mcafee = Latest(*s, kMcAfee, at);
  const Publication* trend = Latest(*s, kTrend, at);
  const Publication* mse = Latest(*s, kMse, at);
  std::string index;
  if (norton != nullptr) {
    const std::string date = std::to_string(norton->value);
    index += "[DefPath-i32]\r\n" + date + "-001-v5i32.exe\r\n[DefDate-i32]\r\n" + date + "\r\n";
  }
  if (mcafee != nullptr) index += "[DefVersion]\r\n" + std::to_string(mcafee->value) + "\r\n";
  if (mse != nullptr) index += "[MSEDefVersion]\r\n" + MseVersion(mse->value) + "\r\n";
  if (trend != nullptr) {
    const std::string t = std::to_string(trend->value);
    index += "[TrendMicroDefVersion]\r\n" + t + "\r\n[TrendMicroDefPath]\r\ntrend/lpt" + t + ".zip\r\n";
    const fs::path zip = s->gateway / "avdefs" / "trend" / ("lpt" + t + ".zip");
    if (!fs::exists(zip)) {
      Spit(zip, ziptest::Build({{"lpt$vpn." + t.substr(0, 3), "Trend Micro pattern " + t + "\r\n", true}}));
    }
  }
  Spit(s->gateway / "avdefs" / "NavDefDownload.ini", index);

  // Each package, when run, installs what the gateway names now (or fails).
  const fs::path folder = s->Host(kProgramFolder);
  auto behaviour = [&](const char* name, const std::string& effects) {
    Spit(folder / (std::string(name) + ".ini"),
         "[tool]\r\n" + (packageFails ? std::string("exit=1\r\n") : effects));
  };
  std::string nortonFx, mcafeeFx, mseFx;
  if (norton != nullptr) {
    const std::string defs = "C:\\ProgramData\\NortonApp\\Data\\Definitions\\VirusDefs\\Definfo.dat";
    nortonFx = "write=" + defs + "|[DefDates]\r\nwrite=" + defs + "|CurDefs=" + std::to_string(norton->value) +
               ".001\r\nwrite=" + defs + "|LastDefs=20261205.003\r\n";
  }
  if (mcafee != nullptr) {
    mcafeeFx = "reg=SOFTWARE\\Wow6432Node\\Network Associates\\TVD\\Shared Components\\VirusScan "
               "Engine\\4.0.xx|szVirDefVer|REG_SZ|4.0." + std::to_string(mcafee->value) +
               "\r\nwrite=C:\\ProgramData\\soak\\mcafee.txt|" + std::to_string(mcafee->value) + "\r\n";
  }
  if (mse != nullptr) {
    mseFx = "reg=SOFTWARE\\Microsoft\\Microsoft Antimalware\\Signature Updates|AVSignatureVersion|REG_SZ|" +
            MseVersion(mse->value) + "\r\nwrite=C:\\ProgramData\\soak\\mse.txt|" + std::to_string(mse->value) + "\r\n";
  }
  behaviour("NortonDefinition.exe", nortonFx);
  behaviour("McAfeeDefinition.exe", mcafeeFx);
  behaviour("MSEDefinition.exe", mseFx);
}

// After a run: what the packages installed becomes the products' lasting
// state; Trend Micro's client takes up the newest pattern file copied into
// its folder, as the real client does after the agent's run.
void Settle(Soak* s) {
  auto marker = [&](const char* name, Vendor v) {
    const fs::path p = s->Host(std::string("C:\\ProgramData\\soak\\") + name);
    if (!fs::exists(p)) return;
    const std::string text = scenario::Trim(Replace(Replace(Slurp(p), "\r", ""), "\n", ""));
    if (!text.empty()) s->installed[v] = std::max<int64_t>(s->installed[v], std::stoll(text));
    fs::remove(p);
  };
  marker("mcafee.txt", kMcAfee);
  marker("mse.txt", kMse);
  const fs::path client = s->Host("C:\\Program Files (x86)\\Trend Micro\\OfficeScan Client");
  if (fs::is_directory(client)) {
    for (const auto& e : fs::directory_iterator(client)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("lpt$vpn.", 0) != 0) continue;
      std::smatch m;
      const std::string text = Slurp(e.path());
      if (std::regex_search(text, m, std::regex("pattern ([0-9]+)"))) {
        s->installed[kTrend] = std::max<int64_t>(s->installed[kTrend], std::stoll(m[1].str()));
      }
    }
  }
  std::smatch m;
  const std::string defs = Slurp(s->Host("C:\\ProgramData\\NortonApp\\Data\\Definitions\\VirusDefs\\Definfo.dat"));
  if (std::regex_search(defs, m, std::regex("CurDefs=([0-9]{8})"))) s->installed[kNorton] = std::stoll(m[1].str());
}

void PointAgentAt(const Soak& s, const std::string& base) {
  const fs::path agent = s.Host(kAgent);
  Spit(agent / "KovaMobile.ini", "[Download]\r\nAVDownload=" + base + "/avdefs\r\n\r\n[ProxySettings]\r\nProxyIP=\r\nProxyPort=\r\n");
  std::string map;
  for (const char* post : {"wpavupdtexclude", "wpgetavversion", "wpavvendef"}) {
    map += std::string("[") + post + "]\r\nURL=" + s.good->BaseUrl() + "/wp\r\n\r\n";
  }
  Spit(agent / "Configuration" / "kServerMap.ini", map);
}

// ---- a run and what is collected after it -------------------------------------------

struct Spawned {
  int exitCode = -1;
  double cpu = 0, wall = 0;
  long rssKb = 0;
};

// The run is started by a fresh copy of this program (`--spawn`), which
// forks and execs the agent and reports the agent's rusage: a child forked
// straight from the soak would count the soak's own pages in its peak RSS.
Spawned RunAgent(const Soak& s, int64_t clock, bool forced, const std::string& faults) {
  const auto start = std::chrono::steady_clock::now();
  const fs::path usageFile = s.work / "usage.txt";
  fs::remove(usageFile);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::setenv("AVDEFUPDATE_MACHINE", s.machine.c_str(), 1);
    ::setenv("AVDEFUPDATE_CLOCK", Format(clock, "%Y-%m-%d %H:%M:%S").c_str(), 1);
    // The packages the gateway serves are the stand-in tool, signed as [Signatures] says.
    ::setenv("AVDEFUPDATE_SIGNED_DOWNLOAD", s.tool.c_str(), 1);
    if (faults.empty()) {
      ::unsetenv("AVDEFUPDATE_FAULT");
    } else {
      ::setenv("AVDEFUPDATE_FAULT", faults.c_str(), 1);
    }
    std::freopen("/dev/null", "w", stdout);
    std::freopen((s.work / "stderr.txt").c_str(), "w", stderr);
    ::alarm(600);  // a run that never ends is a finding, not a hang of the soak
    ::execl(s.self.c_str(), s.self.c_str(), "--spawn", usageFile.c_str(), s.binary.c_str(), forced ? "FORCE" : "",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) throw std::runtime_error("waitpid failed");
  Spawned r;
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::istringstream usage(Slurp(usageFile));
  if (!(usage >> r.exitCode >> r.cpu >> r.rssKb)) r.exitCode = 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return r;
}

// --spawn <usage file> <binary> <argument or empty>: runs the agent, writes "exit cpu rssKb".
int SpawnAndReport(const char* usageFile, const char* binary, const char* arg) {
  const pid_t pid = ::fork();
  if (pid < 0) return 126;
  if (pid == 0) {
    if (*arg != '\0') {
      ::execl(binary, binary, arg, static_cast<char*>(nullptr));
    } else {
      ::execl(binary, binary, static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return 126;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::ofstream out(usageFile);
  out << code << " " << cpu << " " << usage.ru_maxrss << "\n";
  return out ? 0 : 126;
}

// The product body of a document, or empty with *why set when it is not one.
std::string DocumentBody(const std::string& doc, std::string* why) {
  static const std::regex shape(
      "^\xEF\xBB\xBF<\\?xml version=\"1\\.0\" encoding=\"utf-8\"\\?><AntivirusInfo [^>]*scanDate=\"[0-9/: ]+\" "
      "regId= \"[^\"]+\">(.*)</AntivirusInfo>$");
  static const std::regex element(
      "<Antivirus><Category>[^<]*</Category><BCurrentDefinition>[^<]*</BCurrentDefinition><BLastDefinition>[^<]*"
      "</BLastDefinition><ACurrentDefinition>[^<]*</ACurrentDefinition><ALastDefinition>[^<]*</ALastDefinition>"
      "<BScanEngineNumber>[^<]*</BScanEngineNumber><StatusDetail>[^<]*</StatusDetail></Antivirus>");
  std::smatch m;
  if (!std::regex_match(doc, m, shape)) {
    *why = "not a whole AntivirusInfo document";
    return {};
  }
  const std::string body = m[1].str();
  if (!std::regex_replace(body, element, "").empty()) {
    *why = "an Antivirus element is not complete";
    return {};
  }
  return body;
}

// The value a document shows installed for a vendor, in the form of its publications; -1 when absent.
int64_t Shown(const std::string& body, Vendor v) {
  static const std::regex el("<Category>([^<]*)</Category><BCurrentDefinition>[^<]*</BCurrentDefinition>"
                             "<BLastDefinition>[^<]*</BLastDefinition><ACurrentDefinition>([^<]*)</ACurrentDefinition>");
  int64_t best = -1;
  for (auto it = std::sregex_iterator(body.begin(), body.end(), el); it != std::sregex_iterator(); ++it) {
    const std::string cat = scenario::Lower((*it)[1].str());
    const std::string val = (*it)[2].str();
    std::smatch m;
    int64_t got = -1;
    if (v == kNorton && (cat.find("norton") != std::string::npos || cat.find("symantec") != std::string::npos)) {
      if (std::regex_search(val, m, std::regex("^([0-9]{2})/([0-9]{2})/([0-9]{4})"))) {
        got = std::stoll(m[3].str()) * 10000 + std::stoll(m[1].str()) * 100 + std::stoll(m[2].str());
      } else if (std::regex_search(val, m, std::regex("^([0-9]{4})-?([0-9]{2})-?([0-9]{2})"))) {
        got = std::stoll(m[1].str() + m[2].str() + m[3].str());
      }
    } else if (v == kMcAfee && cat.find("mcafee") != std::string::npos) {
      if (std::regex_search(val, m, std::regex("([0-9]{4,})"))) got = std::stoll(m[1].str());
    } else if (v == kTrend && cat.find("trend") != std::string::npos) {
      std::string digits;
      for (char c : val) {
        if (c >= '0' && c <= '9') digits += c;
      }
      if (!digits.empty() && digits.size() <= 12) got = std::stoll(digits);
    } else if (v == kMse && (cat.find("mse") != std::string::npos || cat.find("essentials") != std::string::npos ||
                             cat.find("security client") != std::string::npos)) {
      if (std::regex_search(val, m, std::regex("^1\\.405\\.([0-9]+)\\."))) got = std::stoll(m[1].str());
    }
    best = std::max(best, got);
  }
  return best;
}

bool IsLeftover(const std::string& lowerName) {
  static const char* const kPackages[] = {"nortondefinition.exe", "mcafeedefinition.exe", "msedefinition.exe",
                                          "trendmicro.zip", "intelligentupdate.bat"};
  for (const char* p : kPackages) {
    if (lowerName == p) return true;
  }
  return lowerName.find(".avdef-tmp") != std::string::npos || lowerName.rfind("lpt$vpn.", 0) == 0 ||
         (lowerName.rfind("~", 0) == 0 && lowerName.find(".part") != std::string::npos) ||
         lowerName.rfind("defrecord_", 0) == 0;
}

void Collect(Soak* s, RunRecord* r) {
  const bool completed = r->exitCode == 0 && !r->gated;
  // Status files: the surrounding agent takes them from PMStatus. A killed
  // run's file may arrive with the next run; each names its run's start.
  for (const fs::path& f : scenario::Matching(s->machine, std::string(kAgent) + "\\PMStatus\\*")) {
    const std::string name = f.filename().string();
    if (name == ".keep") continue;
    if (name.find(".avdef-tmp") != std::string::npos) continue;  // a killed write's temporary: not collected
    ++r->statusFiles;
    const std::string text = Slurp(f);
    static const std::regex whole(
        "^\\[STATUS_INFO\\]\r\nREGID=[^\r\n]+\r\nPID=Antivirus Update\r\nSysID=[^\r\n]*\r\nLastRunDateTime=[^\r\n]+\r\n"
        "NextRunDateTime=[^\r\n]+\r\nDesc=[^\r\n]*\r\nLastRunStatusCode=(SUCCESS|FAILURE)\r\n$");
    if (!std::regex_match(text, whole)) s->Violation(*r, "status file not complete: " + name);
    std::smatch m;
    if (std::regex_search(name, m, std::regex("_AV_([0-9]{14})\\.ini$"))) {
      const std::string t = m[1].str();
      const int64_t named = MakeTime(std::stoi(t.substr(4, 4)), std::stoi(t.substr(0, 2)), std::stoi(t.substr(2, 2)),
                                     std::stoi(t.substr(8, 2)), std::stoi(t.substr(10, 2)), std::stoi(t.substr(12, 2)));
      // The run it belongs to: the last one that started at or before its time.
      int64_t owner = r->at;
      for (const RunRecord& earlier : s->runs) {
        if (earlier.at <= named) owner = earlier.at;
      }
      if (r->at <= named) owner = r->at;
      if (!s->statusOwners.insert(owner).second) s->Violation(*r, "a second status file for the run of " + Format(owner, "%Y-%m-%d %H:%M"));
    } else {
      s->Violation(*r, "status file of another name: " + name);
    }
    fs::remove(f);
  }
  s->statusTotal += r->statusFiles;
  if (completed && s->statusOwners.count(r->at) == 0) s->Violation(*r, "a completed run handed over no status file");

  // Documents: the surrounding agent takes them from NDataPost.
  std::vector<fs::path> docs = scenario::Matching(s->machine, std::string(kAgent) + "\\NDataPost\\defrecord_*");
  std::sort(docs.begin(), docs.end());
  for (const fs::path& f : docs) {
    const std::string name = f.filename().string();
    if (name.find(".avdef-tmp") != std::string::npos) continue;
    ++r->documents;
    ++s->documentsTotal;
    std::string why;
    const std::string body = DocumentBody(Slurp(f), &why);
    if (!why.empty()) {
      s->Violation(*r, "document " + name + ": " + why);
    } else {
      if (!s->seenDocuments.insert(name).second || (body == s->lastBody && s->lastDocDay == Format(r->at, "%d-%m-%Y"))) {
        ++s->duplicateDocuments;
      }
      s->lastBody = body;
      s->lastDocDay = Format(r->at, "%d-%m-%Y");
      for (int v = 0; v < kVendors; ++v) {
        const int64_t shown = Shown(body, static_cast<Vendor>(v));
        for (size_t i = 0; i < s->pubs[v].size(); ++i) {
          if (s->seenAt[v][i] == 0 && shown >= s->pubs[v][i].value && s->pubs[v][i].at <= r->at) {
            s->seenAt[v][i] = r->at;
          }
        }
      }
    }
    fs::remove(f);
  }
  // What the state file calls handed over must have arrived (now or earlier).
  const std::string state = Slurp(s->Host(std::string(kAgent) + "\\Configuration\\AVDataCollection.ini"));
  std::smatch m;
  if (completed && std::regex_search(state, m, std::regex("AVData=([^\r\n]*)"))) {
    if (scenario::Trim(m[1].str()) != scenario::Trim(s->lastBody)) {
      s->Violation(*r, "the state says a document was handed over that never arrived");
    }
  }

  // Nothing the run downloaded or wrote half outlives a completed run.
  for (const auto& e : fs::directory_iterator(s->Host(kProgramFolder))) {
    const std::string lower = scenario::Lower(e.path().filename().string());
    if (IsLeftover(lower)) {
      ++r->leftovers;
      if (completed) s->Violation(*r, "left in the program folder: " + e.path().filename().string());
    }
  }

  // Kept files over time.
  std::map<std::string, int64_t> sizes;
  for (const char* kept : {"AntivirusAutoUpdLog_New.log", "LastAVDefUpd.ini", "LastAVGUpdated.ini"}) {
    const fs::path p = s->Host(kProgramFolder) / kept;
    if (fs::exists(p)) sizes[kept] = static_cast<int64_t>(fs::file_size(p));
  }
  const fs::path stateFile = s->Host(std::string(kAgent) + "\\Configuration\\AVDataCollection.ini");
  if (fs::exists(stateFile)) sizes["AVDataCollection.ini"] = static_cast<int64_t>(fs::file_size(stateFile));
  int64_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(s->Host(kAgent))) files += e.is_regular_file() ? 1 : 0;
  sizes["files under the agent's folder"] = files;
  for (const auto& [k, v] : sizes) s->largest[k] = std::max(s->largest[k], v);
  s->sizes.emplace_back(r->at, sizes);
  if (sizes["AntivirusAutoUpdLog_New.log"] > kLogLimit + 512 * 1024) {
    s->Violation(*r, "the run log is " + std::to_string(sizes["AntivirusAutoUpdLog_New.log"]) + " bytes");
  }
}

// ---- the report ---------------------------------------------------------------------

struct Stats {
  size_t n = 0, missed = 0;
  double median = 0, p95 = 0, worst = 0;
};

Stats Freshness(const Soak& s, Vendor v, bool faulty) {
  std::vector<double> hours;
  Stats st;
  for (size_t i = 0; i < s.pubs[v].size(); ++i) {
    if (s.faultyWindow[v][i] != faulty) continue;
    if (s.seenAt[v][i] == 0) {
      ++st.missed;
      continue;
    }
    hours.push_back(Hours(s.seenAt[v][i] - s.pubs[v][i].at));
  }
  std::sort(hours.begin(), hours.end());
  st.n = hours.size();
  if (!hours.empty()) {
    st.median = hours[hours.size() / 2];
    st.p95 = hours[std::min(hours.size() - 1, hours.size() * 95 / 100)];
    st.worst = hours.back();
  }
  return st;
}

void Plot(const Soak& s, const fs::path& file) {
  // Freshness per publication over time, one colour a vendor; the log size beneath.
  const double w = 900, h = 420, left = 60, top = 20, plotH = 260;
  const int64_t t0 = s.runs.empty() ? 0 : s.runs.front().at, t1 = s.runs.empty() ? 1 : s.runs.back().at;
  double maxHours = 1;
  for (int v = 0; v < kVendors; ++v) {
    for (size_t i = 0; i < s.pubs[v].size(); ++i) {
      if (s.seenAt[v][i] != 0) maxHours = std::max(maxHours, Hours(s.seenAt[v][i] - s.pubs[v][i].at));
    }
  }
  auto x = [&](int64_t t) { return left + (w - left - 20) * static_cast<double>(t - t0) / static_cast<double>(std::max<int64_t>(1, t1 - t0)); };
  std::ostringstream svg;
  svg << "<svg xmlns='http://www.w3.org/2000/svg' width='" << w << "' height='" << h << "' font-family='sans-serif' font-size='11'>\n";
  svg << "<rect width='100%' height='100%' fill='white'/>\n";
  svg << "<text x='" << left << "' y='14'>freshness (hours from publication to a document showing it), max "
      << static_cast<int>(maxHours + 0.5) << " h</text>\n";
  svg << "<line x1='" << left << "' y1='" << top + plotH << "' x2='" << w - 20 << "' y2='" << top + plotH << "' stroke='black'/>\n";
  const char* const colour[kVendors] = {"#d62728", "#1f77b4", "#2ca02c", "#9467bd"};
  for (int v = 0; v < kVendors; ++v) {
    for (size_t i = 0; i < s.pubs[v].size(); ++i) {
      if (s.seenAt[v][i] == 0) continue;
      const double y = top + plotH - plotH * Hours(s.seenAt[v][i] - s.pubs[v][i].at) / maxHours;
      svg << "<circle cx='" << x(s.pubs[v][i].at) << "' cy='" << y << "' r='1.6' fill='" << colour[v] << "'/>\n";
    }
    svg << "<text x='" << left + 150 * v << "' y='" << top + plotH + 18 << "' fill='" << colour[v] << "'>" << kVendorName[v] << "</text>\n";
  }
  const double logTop = top + plotH + 40, logH = 80;
  svg << "<text x='" << left << "' y='" << logTop - 4 << "'>run log size (0 to 2.5 MB)</text>\n";
  std::string points;
  for (const auto& [at, sizes] : s.sizes) {
    const auto it = sizes.find("AntivirusAutoUpdLog_New.log");
    const double bytes = it == sizes.end() ? 0 : static_cast<double>(it->second);
    points += std::to_string(x(at)) + "," + std::to_string(logTop + logH - logH * bytes / (2.5 * 1024 * 1024)) + " ";
  }
  svg << "<polyline fill='none' stroke='black' points='" << points << "'/>\n</svg>\n";
  Spit(file, svg.str());
}

std::string Report(const Soak& s, double wallSeconds) {
  std::ostringstream out;
  char line[256];
  std::snprintf(line, sizeof line, "%zu runs (%s to %s), %.1f s wall, %.1f runs/s\n\n", s.runs.size(),
                Format(s.runs.front().at, "%Y-%m-%d").c_str(), Format(s.runs.back().at, "%Y-%m-%d").c_str(),
                wallSeconds, static_cast<double>(s.runs.size()) / std::max(wallSeconds, 1e-9));
  out << line;
  out << "freshness, hours from a publication to the first handed-over document showing it installed\n";
  std::snprintf(line, sizeof line, "%-20s %-12s %6s %8s %8s %8s %8s\n", "vendor", "runs", "pubs", "median", "p95", "worst", "missed");
  out << line;
  for (int v = 0; v < kVendors; ++v) {
    if (v == kMse) {
      // The gateway updates Security Essentials for "QRTA" computers only; a
      // "VXNA" one reports it. Its publications show how often the index changed.
      out << "Security Essentials  (reported, not updated, on a VXNA computer: " << s.pubs[v].size()
          << " publications)\n";
      continue;
    }
    for (bool faulty : {false, true}) {
      const Stats st = Freshness(s, static_cast<Vendor>(v), faulty);
      std::snprintf(line, sizeof line, "%-20s %-12s %6zu %8.1f %8.1f %8.1f %8zu\n", kVendorName[v],
                    faulty ? "with faults" : "no faults", st.n + st.missed, st.median, st.p95, st.worst, st.missed);
      out << line;
    }
  }
  out << "\nkept files, largest seen\n";
  for (const auto& [k, v] : s.largest) {
    std::snprintf(line, sizeof line, "  %-32s %10lld\n", k.c_str(), static_cast<long long>(v));
    out << line;
  }
  int faults[kFaults] = {}, leftAfterCompleted = 0, killed = 0, gated = 0, forced = 0;
  for (const RunRecord& r : s.runs) {
    ++faults[r.fault];
    killed += r.exitCode == 86 ? 1 : 0;
    gated += r.gated ? 1 : 0;
    forced += r.forced ? 1 : 0;
    if (r.exitCode == 0 && !r.gated) leftAfterCompleted += r.leftovers;
  }
  out << "\nruns by fault:";
  for (int f = 0; f < kFaults; ++f) out << " " << kFaultName[f] << " " << faults[f] << ";";
  out << " killed " << killed << "; ended by the gate " << gated << "; forced " << forced << "\n";
  std::snprintf(line, sizeof line,
                "status files %d; documents %d (the same body again on one day: %d); packages or temporaries left "
                "after completed runs: %d\n",
                s.statusTotal, s.documentsTotal, s.duplicateDocuments, leftAfterCompleted);
  out << line;
  // CPU and memory of the runs that passed the gate, first tenth against last tenth.
  std::vector<const RunRecord*> full;
  for (const RunRecord& r : s.runs) {
    if (r.exitCode == 0 && !r.gated) full.push_back(&r);
  }
  const size_t tenth = std::max<size_t>(1, full.size() / 10);
  auto mean = [&](size_t from, size_t to, bool cpu) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += cpu ? full[i]->cpu : static_cast<double>(full[i]->rssKb) / 1024.0;
    return to > from ? sum / static_cast<double>(to - from) : 0.0;
  };
  if (!full.empty()) {
    std::snprintf(line, sizeof line, "CPU per run: first tenth %.3f s, last tenth %.3f s; peak RSS: %.1f MB, %.1f MB\n",
                  mean(0, tenth, true), mean(full.size() - tenth, full.size(), true), mean(0, tenth, false),
                  mean(full.size() - tenth, full.size(), false));
    out << line;
  }
  out << "\ninvariants broken: " << s.violations.size() << "\n";
  for (size_t i = 0; i < s.violations.size() && i < 50; ++i) out << "  " << s.violations[i] << "\n";
  return out.str();
}

int Usage() {
  std::fprintf(stderr, "usage: soak [--days N] [--every HOURS] [--seed S] [--faults FACTOR] [--check] [--out DIR] [--keep]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--spawn") return SpawnAndReport(argv[2], argv[3], argv[4]);
  int days = 365;
  double every = 4.5, faultScale = 1;
  unsigned seed = 1;
  bool check = false, keep = false;
  fs::path out;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    try {
      if (a == "--days") days = std::stoi(next());
      else if (a == "--every") every = std::stod(next());
      else if (a == "--seed") seed = static_cast<unsigned>(std::stoul(next()));
      else if (a == "--faults") faultScale = std::stod(next());
      else if (a == "--check") check = true;
      else if (a == "--keep") keep = true;
      else if (a == "--out") out = next();
      else return Usage();
    } catch (const std::exception&) {
      return Usage();
    }
  }
  if (days < 1 || days > 3650 || every < 1 || every > 48 || faultScale < 0 || faultScale > 10) return Usage();

  Soak s;
  s.source = AVDEF_SOURCE_DIR;
  s.binary = std::getenv("SOAK_BINARY") != nullptr ? std::getenv("SOAK_BINARY") : AVDEF_BINARY;
  s.tool = AVDEF_VENDORTOOL;
  s.self = fs::read_symlink("/proc/self/exe");
  s.rng.seed(seed);
  s.faultScale = faultScale;
  s.work = fs::temp_directory_path() / ("avdef-soak-" + std::to_string(::getpid()));
  s.machine = s.work / "machine";
  s.gateway = s.work / "gateway";
  if (out.empty()) out = s.work / "report";
  s.out = out;
  fs::remove_all(s.work);
  int failed = 0;
  const auto wallStart = std::chrono::steady_clock::now();
  try {
    Compose(&s);
    fs::create_directories(s.gateway / "wp");
    fs::copy_file(s.source / "tests/scenarios/gateway-qrta/server/wp/tfr_wpavupdtexclude.asp",
                  s.gateway / "wp" / "tfr_wpavupdtexclude.asp");
    const std::string paths[] = {"/avdefs/NavDefDownload.ini", "/avdefs/NortonDefinition-v5i64.exe",
                                 "/avdefs/McAfeeDefinition.exe", "/avdefs/MSEDefinition64.exe"};
    s.good = std::make_unique<scenario::HttpFolderServer>(s.gateway, std::map<std::string, scenario::HttpRule>{});
    std::map<std::string, scenario::HttpRule> errors, slow;
    for (const std::string& p : paths) {
      errors[p].status = p.find(".ini") != std::string::npos ? 500 : 503;
      slow[p].delayMs = 1000;
    }
    s.failing = std::make_unique<scenario::HttpFolderServer>(s.gateway, errors);
    s.slow = std::make_unique<scenario::HttpFolderServer>(s.gateway, slow);
    for (auto* server : {s.good.get(), s.failing.get(), s.slow.get()}) {
      for (const std::string& p : paths) {
        if (p.find(".exe") != std::string::npos) server->ServeFile(p, s.tool);
      }
    }

    const int64_t start = MakeTime(2027, 1, 4, 0, 30, 0);
    const int64_t end = start + static_cast<int64_t>(days) * 86400;
    for (int v = 0; v < kVendors; ++v) {
      s.pubs[v] = Schedule(static_cast<Vendor>(v), start, end);
      s.seenAt[v].assign(s.pubs[v].size(), 0);
      s.faultyWindow[v].assign(s.pubs[v].size(), false);
    }
    {
      std::ostringstream log;
      for (int v = 0; v < kVendors; ++v) {
        for (const Publication& p : s.pubs[v]) {
          log << Format(p.at, "%Y-%m-%d %H:%M:%S") << "\t" << kVendorName[v] << "\t" << p.value << "\n";
        }
      }
      Spit(s.out / "publications.txt", log.str());
    }

    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_int_distribution<int> jitter(0, 1800);
    // The schedule, now and then with a second start an hour later (a
    // restarted scheduler) that the run gate turns away unless it is forced.
    std::vector<int64_t> times;
    for (int64_t t = start; t < end; t += static_cast<int64_t>(every * 3600)) {
      times.push_back(t + jitter(s.rng));
      if (unit(s.rng) < 0.05) times.push_back(times.back() + 3600);
    }
    for (const int64_t t : times) {
      RunRecord r;
      r.at = t;
      r.forced = unit(s.rng) < 0.03;
      const double roll = unit(s.rng);
      double acc = 0;
      for (int f = 1; f < kFaults; ++f) {
        acc += kFaultRate[f] * s.faultScale;
        if (roll < acc) {
          r.fault = static_cast<Fault>(f);
          break;
        }
      }

      Publish(&s, r.at, r.fault == kPackageFails);
      WriteRegistry(s);
      WriteMachineIni(s, r.at);
      std::string faults;
      switch (r.fault) {
        case kUnreachable: PointAgentAt(s, "http://127.0.0.1:9"); break;
        case kServerError: PointAgentAt(s, s.failing->BaseUrl()); break;
        case kSlowServer: PointAgentAt(s, s.slow->BaseUrl()); break;
        default: PointAgentAt(s, s.good->BaseUrl()); break;
      }
      if (r.fault == kKill) faults = "KillBeforeWrite=" + std::to_string(1 + static_cast<int>(unit(s.rng) * 500));
      if (r.fault == kFullDisk) faults = "FreeSpace=" + std::to_string(static_cast<int>(unit(s.rng) * 400000));

      const fs::path log = s.Host(kProgramFolder) / "AntivirusAutoUpdLog_New.log";
      const int64_t logBefore = fs::exists(log) ? static_cast<int64_t>(fs::file_size(log)) : 0;
      const Spawned ran = RunAgent(s, r.at, r.forced, faults);
      r.exitCode = ran.exitCode;
      r.cpu = ran.cpu;
      r.wall = ran.wall;
      r.rssKb = ran.rssKb;
      const std::string logText = Slurp(log);
      const size_t from = static_cast<size_t>(std::min<int64_t>(logBefore, static_cast<int64_t>(logText.size())));
      const std::string tail = logBefore <= static_cast<int64_t>(logText.size()) ? logText.substr(from) : logText;
      r.gated = r.exitCode == 0 && tail.find("MSG : Application Previous run time is less than 4 HOURS") != std::string::npos;
      // 3: the log could not be written, documented for a full disk; the run went on.
      const bool logRefused = r.exitCode == 3 && r.fault == kFullDisk;
      if (r.exitCode != 0 && r.exitCode != 86 && !logRefused) {
        s.Violation(r, "exit code " + std::to_string(r.exitCode) + ": " + Slurp(s.work / "stderr.txt"));
      }
      if (r.fault != kKill && r.exitCode == 86) s.Violation(r, "killed without a kill fault");
      Collect(&s, &r);
      Settle(&s);
      s.runs.push_back(r);
    }
    // A publication is "with faults" when a run with a fault fell between it
    // and the document that showed it (or the end).
    for (int v = 0; v < kVendors; ++v) {
      for (size_t i = 0; i < s.pubs[v].size(); ++i) {
        const int64_t until = s.seenAt[v][i] != 0 ? s.seenAt[v][i] : end;
        for (const RunRecord& r : s.runs) {
          if (r.fault != kNone && r.at >= s.pubs[v][i].at && r.at <= until) s.faultyWindow[v][i] = true;
        }
      }
    }
    // Every publication older than two days at the end must have arrived, in
    // a document of its own or of a newer one.
    for (int v = 0; v < kVendors; ++v) {
      if (v == kMse) continue;  // not updated for this agent type
      for (size_t i = 0; i < s.pubs[v].size(); ++i) {
        if (s.seenAt[v][i] == 0 && s.pubs[v][i].at < end - 2 * 86400) {
          s.violations.push_back(std::string(kVendorName[v]) + " publication of " +
                                 Format(s.pubs[v][i].at, "%Y-%m-%d %H:%M") + " (" + std::to_string(s.pubs[v][i].value) +
                                 ") never showed installed");
        }
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "soak: %s\n", e.what());
    failed = 2;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  if (!s.runs.empty()) {
    const std::string report = Report(s, wall);
    std::fputs(report.c_str(), stdout);
    Spit(s.out / "report.txt", report);
    Plot(s, s.out / "freshness.svg");
    std::printf("\nreport, plot and publications: %s\n", s.out.c_str());
  }
  const bool broken = failed != 0 || (check && !s.violations.empty());
  if (broken || keep) {
    std::printf("machine kept: %s\n", s.machine.c_str());
  } else if (out != s.work / "report") {
    fs::remove_all(s.work);
  } else {
    fs::remove_all(s.machine);
    fs::remove_all(s.gateway);
  }
  if (failed != 0) return failed;
  return broken ? 1 : 0;
}
