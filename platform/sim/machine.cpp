// The simulated machine: loading the folder, machine.ini, start-up, handles,
// the virtual clock and the single-instance guard.
#include "platform/sim/machine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/os.h"
#include "platform/sim/state.h"

namespace sim {

// ---- Text helpers -------------------------------------------------------------

// Upper case in the ANSI code page (Windows-1252), as Windows compares names.
std::string Upper(const std::string& s) {
  // Maps byte by byte, so the length never changes. ASCII a..z and 0xE0..0xFE except 0xF7 drop by
  // 0x20 (0xE9 becomes 0xC9), the bytes 0x9A, 0x9C and 0x9E drop by 0x10, 0xFF becomes 0x9F, and
  // every other byte is kept.
  std::string r = s;
  for (char& ch : r) {
    const unsigned char c = static_cast<unsigned char>(ch);
    unsigned char u = c;
    if (c >= 'a' && c <= 'z') {
      u = static_cast<unsigned char>(c - 0x20);
    } else if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
      u = static_cast<unsigned char>(c - 0x20);
    } else if (c == 0x9A || c == 0x9C || c == 0x9E) {
      u = static_cast<unsigned char>(c - 0x10);
    } else if (c == 0xFF) {
      u = 0x9F;
    }
    ch = static_cast<char>(u);
  }
  return r;
}

// Both sides are folded to upper case, so names, environment variables, service names and keyword
// values all match regardless of case.
bool EqualNoCase(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

uint16_t AnsiCodePoint(unsigned char c) {
  // Bytes 0x80..0x9F; 0: unassigned.
  static constexpr uint16_t kHigh[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  // Bytes below 0x80 or from 0xA0 up are their own code point; 0x80..0x9F index kHigh at c - 0x80,
  // and a zero entry falls back to the byte's own value.
  if (c < 0x80 || c >= 0xA0) return c;
  const uint16_t u = kHigh[c - 0x80];
  return u != 0 ? u : c;
}

std::string Trim(const std::string& s) { return TrimSpacesTabs(s); }

// ---- State and handles ----------------------------------------------------------

namespace {
// A function-local static, built on first use; M() and Load both reach the one instance, so Load
// can reset it in place.
Machine& Storage() {
  static Machine machine;
  return machine;
}
// Load never resets this, so handle numbers keep growing across machine loads.
uintptr_t g_nextHandle = 0x1000;
}  // namespace

Machine& M() { return Storage(); }

// Increments before storing, so the first handle is 0x1004; values step by 4, are never reused
// even after erase, and the pointer is just the map key cast back.
void* NewHandle(const HandleData& data) {
  g_nextHandle += 4;
  M().handles[g_nextHandle] = data;
  return reinterpret_cast<void*>(g_nextHandle);
}

HandleData* FindHandle(os::HandleKind kind, const void* raw) {
  auto it = M().handles.find(reinterpret_cast<uintptr_t>(raw));
  // Returns null both for an unknown value and for a kind mismatch, so a handle of one kind is
  // never accepted as another.
  if (it == M().handles.end() || it->second.kind != kind) return nullptr;
  return &it->second;
}


// ---- Clock ------------------------------------------------------------------------

// The clock counts milliseconds from 1970-01-01 00:00:00 local time.
constexpr int64_t kEpochDays = 719162;  // DaysFromCivil(1970, 1, 1)

// Accepts only the exact 19-character layout YYYY-MM-DD HH:MM:SS after trimming; anything else
// returns false with *ms untouched.
bool ParseClock(const std::string& raw, int64_t* ms) {
  const std::string t = Trim(raw);
  if (t.size() != 19) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    // Position picks the expected character; '9' is a placeholder meaning any digit.
    const char expected = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '9';
    if (expected == '9' ? !std::isdigit(static_cast<unsigned char>(t[i])) : t[i] != expected) return false;
  }
  const int y = std::stoi(t.substr(0, 4)), mo = std::stoi(t.substr(5, 2)), d = std::stoi(t.substr(8, 2));
  const int h = std::stoi(t.substr(11, 2)), mi = std::stoi(t.substr(14, 2)), s = std::stoi(t.substr(17, 2));
  // The day is checked against DaysInMonth for that year and month, and years before 1601 are
  // refused.
  if (y < 1601 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 || s > 59) {
    return false;
  }
  *ms = (((DaysFromCivil(y, mo, d) - kEpochDays) * 24 + h) * 60 + mi) * 60000LL + s * 1000LL;
  // For a time one day and one second after the epoch: (1*24 + 0)*60 + 0 = 1440 minutes, times
  // 60000 is 86,400,000, plus 1,000 gives 86,401,000. Times before the epoch come out negative.
  return true;
}

// ---- machine.ini --------------------------------------------------------------------

namespace {

// Used when machine.ini has no [Clock] Start and no override is given.
constexpr const char* kDefaultClock = "2026-12-07 00:41:50";

// Reads decimal through strtoll, so "-5" parses and callers check for negatives themselves; hex
// needs a 0x prefix with something after it. errno is cleared first so an out-of-range value is
// caught, and trailing text rejects the input.
bool ParseUint(const std::string& text, int64_t* value) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long v = 0;
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    v = std::strtoll(t.c_str() + 2, &end, 16);
  } else {
    v = std::strtoll(t.c_str(), &end, 10);
  }
  if (errno != 0 || end == nullptr || *end != '\0') return false;
  *value = v;
  return true;
}

bool ParseServiceState(const std::string& text, uint32_t* state) {
  static const std::pair<const char*, uint32_t> kStates[] = {
      {"running", os::kServiceRunning},          {"stopped", os::kServiceStopped},
      {"paused", os::kServicePaused},            {"startpend", os::kServiceStartPending},
      {"stoppend", os::kServiceStopPending},     {"contpend", os::kServiceContinuePending},
      {"pausepend", os::kServicePausePending}};
  // Matches one of the seven words regardless of case; *state is set only on a match.
  for (const auto& [name, value] : kStates) {
    if (EqualNoCase(text, name)) {
      *state = value;
      return true;
    }
  }
  return false;
}

// Key of [Programs]: a Windows path (normalized) or a bare program name.
std::string ProgramKey(const std::string& name) {
  if (name.find('\\') != std::string::npos || name.find(':') != std::string::npos) return PathKey(name);
  return Upper(name);
}

// One fault setting (a [Faults] key or an AVDEFUPDATE_FAULT entry); an error text or empty.
std::string ParseFault(const std::string& key, const std::string& value, Machine* m) {
  int64_t number = 0;
  // The number is checked before the key, so an unknown key with a bad number reports the number
  // error.
  if (!ParseUint(value, &number) || number < 0) return key + " must be a number of 0 or more";
  const std::string k = Upper(Trim(key));
  if (k == "FAILWRITE") {
    m->failWrite = number;
  } else if (k == "KILLBEFOREWRITE") {
    m->killBeforeWrite = number;
  } else if (k == "FREESPACE") {
    m->freeSpace = number;
  } else {
    return "unknown fault " + key;
  }
  return {};
}

// Stops at the first error and returns it prefixed with "label:line: ", leaving *m partly filled.
// Empty text still builds the environment, WoW64, system type and special-folder defaults.
std::string ParseMachineIni(const std::string& text, const std::string& label, Machine* m,
                            std::string* clockStart) {
  std::string section;
  std::vector<std::pair<std::string, std::string>> envOverrides;
  int lineNo = 0;
  for (std::string line : SplitLines(text)) {
    // Counts every line, blank and comment ones included, so the numbers in messages match the
    // file.
    ++lineNo;
    // Drops that three-byte prefix from the first line only, so the first header or key parses
    // normally.
    if (lineNo == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    const std::string t = Trim(line);
    const std::string where = label + ":" + std::to_string(lineNo) + ": ";
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t[0] == '[') {
      if (t.back() != ']') return where + "malformed section header " + t;
      // Section names are matched case-insensitively, and a section may be opened again later.
      section = Upper(Trim(t.substr(1, t.size() - 2)));
      static const char* kSections[] = {"SYSTEM",       "ENVIRONMENT", "SPECIALFOLDERS", "SERVICES",
                                        "PROGRAMS",     "FILEVERSIONS", "CLOCK",         "FAULTS",
                                        "DENIED",       "SIGNATURES",
                                        "WINDOWS"};
      bool known = false;
      for (const char* s : kSections) known = known || section == s;
      if (!known) return where + "unknown section " + t;
      continue;
    }
    const size_t eq = t.find('=');
    if (eq == std::string::npos) return where + "expected name=value";
    const std::string key = Trim(t.substr(0, eq));
    const std::string value = Trim(t.substr(eq + 1));
    if (key.empty()) return where + "empty name";
    // Entries before any section header are refused.
    if (section.empty()) return where + "entry outside a section";
    const std::string k = Upper(key);
    if (section == "SYSTEM") {
      if (k == "PROGRAMPATH") {
        if (PathKey(value).empty()) return where + "ProgramPath must be a C:\\ path";
        m->programPath = value;
      } else if (k == "BITS") {
        if (value != "32" && value != "64") return where + "Bits must be 32 or 64";
        m->bits = value == "32" ? 32 : 64;
      } else if (k == "WOW64") {
        if (value != "1" && value != "0" && !EqualNoCase(value, "absent")) {
          return where + "Wow64 must be 1, 0 or absent";
        }
        // "absent" is stored in lower case, whatever its spelling in the file, because
        // IsWow64Process compares it exactly.
        m->wow64 = EqualNoCase(value, "absent") ? "absent" : value;
      } else if (k == "CAPTION") {
        m->caption = value;
      } else if (k == "SYSTEMTYPE") {
        m->systemType = value;
      } else if (k == "VERSION") {
        // Splits at the first dot only, so "6.1.7601" fails: "1.7601" is not a number.
        const size_t dot = value.find('.');
        int64_t major = 0, minor = 0;
        if (dot == std::string::npos || !ParseUint(value.substr(0, dot), &major) ||
            !ParseUint(value.substr(dot + 1), &minor) || major < 0 || minor < 0) {
          return where + "Version must be major.minor";
        }
        m->versionMajor = static_cast<uint32_t>(major);
        m->versionMinor = static_cast<uint32_t>(minor);
      } else if (k == "WMI") {
        if (!EqualNoCase(value, "available") && !EqualNoCase(value, "unavailable")) {
          return where + "WMI must be available or unavailable";
        }
        m->wmi = EqualNoCase(value, "available");
      } else if (k == "SYSTEMDIRECTORY") {
        if (PathKey(value).empty()) return where + "SystemDirectory must be a C:\\ path";
        m->systemDirectory = value;
      } else {
        return where + "unknown [System] key " + key;
      }
    } else if (section == "ENVIRONMENT") {
      // Kept aside and applied after the defaults are built at the end, in file order.
      envOverrides.emplace_back(key, value);
    } else if (section == "SPECIALFOLDERS") {
      int64_t csidl = 0;
      if (!ParseUint(key, &csidl) || csidl < 0) return where + "CSIDL must be a number";
      // A later entry for the same CSIDL replaces an earlier one; the defaults added later never
      // overwrite it.
      m->specialFolders[static_cast<int>(csidl)] = value;
    } else if (section == "SERVICES") {
      // "<state>" or "<state> stopfails=<error>".
      std::istringstream words(value);
      std::string stateWord, extra, more;
      // Reads at most three words: a state, an optional stopfails=<error>, and anything more is an
      // error. Without stopfails, stopFails stays 0; when given, it must lie in 1..0xFFFFFFFF.
      words >> stateWord >> extra >> more;
      uint32_t state = 0;
      if (!ParseServiceState(stateWord, &state) || !more.empty()) return where + "unknown service state " + value;
      int64_t stopFails = 0;
      if (!extra.empty()) {
        const size_t weq = extra.find('=');
        if (weq == std::string::npos || Upper(extra.substr(0, weq)) != "STOPFAILS" ||
            !ParseUint(extra.substr(weq + 1), &stopFails) || stopFails <= 0 || stopFails > 0xFFFFFFFF) {
          return where + "expected <state> or <state> stopfails=<error>";
        }
      }
      bool found = false;
      // Every existing entry whose name matches regardless of case is updated in place; a new name
      // is appended.
      for (ServiceEntry& s : m->services) {
        if (EqualNoCase(s.name, key)) {
          s.state = state;
          s.stopFails = static_cast<uint32_t>(stopFails);
          found = true;
        }
      }
      if (!found) m->services.push_back({key, state, static_cast<uint32_t>(stopFails)});
    } else if (section == "PROGRAMS") {
      ProgramSpec spec;
      std::istringstream words(value);
      std::string word;
      // Each word must be name=number. A negative runs falls through to the error, while exit
      // takes any number cast to 32 bits, so exit=-1 gives 0xFFFFFFFF. An empty value keeps the
      // default spec.
      while (words >> word) {
        const size_t weq = word.find('=');
        const std::string name = Upper(word.substr(0, weq == std::string::npos ? word.size() : weq));
        int64_t number = 0;
        if (weq == std::string::npos || !ParseUint(word.substr(weq + 1), &number)) {
          return where + "expected runs=<ms> exit=<code>";
        }
        if (name == "RUNS" && number >= 0) {
          spec.runsMs = number;
        } else if (name == "EXIT") {
          spec.exitCode = static_cast<uint32_t>(number);
        } else {
          return where + "expected runs=<ms> exit=<code>";
        }
      }
      const std::string pk = ProgramKey(key);
      if (pk.empty()) return where + "program must be a C:\\ path or a program name";
      // A later entry for the same key replaces the earlier one.
      m->programs[pk] = spec;
    } else if (section == "FILEVERSIONS") {
      const std::string pk = PathKey(key);
      if (pk.empty()) return where + "file must be a C:\\ path";
      m->fileVersions[pk] = value;
    } else if (section == "FAULTS") {
      const std::string error = ParseFault(key, value, m);
      if (!error.empty()) return where + error;
    } else if (section == "DENIED") {
      const std::string pk = PathKey(key);
      if (pk.empty()) return where + "denied path must be a C:\\ path";
      m->denied.push_back(pk);
    } else if (section == "SIGNATURES") {
      const std::string pk = PathKey(key);
      if (pk.empty()) return where + "signed file must be a C:\\ path";
      const size_t bar = value.find('|');
      // Without a bar, substr takes the whole value. "valid|Acme" stores the signer Acme trimmed,
      // and "valid" alone stores an empty signer.
      if (EqualNoCase(Trim(value.substr(0, bar)), "valid")) {
        // "valid" alone: a valid signature whose signer has no name.
        m->signatures[pk] = {true, bar == std::string::npos ? std::string() : Trim(value.substr(bar + 1))};
      } else if (Upper(value).rfind("INVALID", 0) == 0) {
        // The prefix is matched case-insensitively. The reason is whatever follows its seven
        // letters, with one leading colon dropped, and an empty reason gets the standard failure
        // text.
        std::string reason = Trim(value.substr(7));
        if (!reason.empty() && reason[0] == ':') reason = Trim(reason.substr(1));
        m->signatures[pk] = {false, reason.empty() ? "The digital signature of the object did not verify." : reason};
      } else {
        return where + "expected valid, valid|<signer> or invalid: <reason>";
      }
    } else if (section == "WINDOWS") {
      if (PathKey(value).empty()) return where + "the owner of a window must be a C:\\ path";
      // The key names the window and the value its owner; duplicates are kept in file order.
      m->windows.emplace_back(key, value);
    } else if (section == "CLOCK") {
      if (k != "START") return where + "unknown [Clock] key " + key;
      int64_t ms = 0;
      // Validated here but stored as text and parsed again in LoadInto; the last Start wins.
      if (!ParseClock(value, &ms)) return where + "Start must be YYYY-MM-DD HH:MM:SS";
      *clockStart = value;
    }
  }

  // Environment: defaults, then the machine's entries (an empty value removes).
  const bool is64 = m->bits == 64;
  // Rebuilt from scratch on every call. On a 64-bit machine ProgramFiles names the x86 folder, as
  // a 32-bit program sees it.
  m->environment = {{"ALLUSERSPROFILE", "C:\\ProgramData"},
                    {"ProgramFiles", is64 ? "C:\\Program Files (x86)" : "C:\\Program Files"},
                    {"SystemDrive", "C:"},
                    {"SystemRoot", "C:\\Windows"},
                    {"TEMP", "C:\\Windows\\TEMP"},
                    {"windir", "C:\\Windows"}};
  // What WoW64 adds for a 32-bit program: where both program folders are.
  if (is64) {
    m->environment.emplace_back("ProgramFiles(x86)", "C:\\Program Files (x86)");
    m->environment.emplace_back("ProgramW6432", "C:\\Program Files");
  }
  for (const auto& entry : envOverrides) {
    const std::string& name = entry.first;
    // Removes every case-insensitive match, then appends the override with its own spelling; an
    // empty value only removes, so "temp=" deletes TEMP.
    std::erase_if(m->environment, [&name](const auto& e) { return EqualNoCase(e.first, name); });
    if (!entry.second.empty()) m->environment.emplace_back(name, entry.second);
  }
  // Derived from Bits only when [System] left Wow64 or SystemType unset.
  if (m->wow64.empty()) m->wow64 = is64 ? "1" : "0";
  if (m->systemType.empty()) m->systemType = is64 ? "x64-based PC" : "X86-based PC";
  const std::string pf = is64 ? "C:\\Program Files (x86)" : "C:\\Program Files";
  const std::map<int, std::string> defaults = {
      {35, "C:\\ProgramData"},
      {36, "C:\\Windows"},
      {37, is64 ? "C:\\Windows\\SysWOW64" : "C:\\Windows\\system32"},
      {38, pf},
      {42, pf},
      {43, pf + "\\Common Files"},
      {44, pf + "\\Common Files"}};
  // emplace keeps any entry already set in [SpecialFolders].
  for (const auto& [csidl, path] : defaults) m->specialFolders.emplace(csidl, path);
  return {};
}

// Reads the whole file in binary; false only when it cannot be opened.
bool ReadHostFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *bytes = ss.str();
  return true;
}

bool IsHostDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string LoadInto(const std::string& folderIn, const std::string& commandLine, Machine* m,
                     const char* clockOverride) {
  std::string folder = folderIn;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return "the machine folder name is empty";
  if (!IsHostDir(folder)) return "machine folder " + folder + " does not exist";
  m->folder = folder;
  m->driveC = folder + "/drive_c";
  m->commandLine = commandLine;

  std::string bytes;
  const std::string regPath = folder + "/registry.reg";
  // registry.reg is optional: a missing file leaves the registry empty, while a file that exists
  // but cannot be read is an error; access tells the two apart.
  if (ReadHostFile(regPath, &bytes)) {
    std::string error = ParseRegFile(bytes, regPath, &m->registry);
    if (!error.empty()) return error;
  } else if (::access(regPath.c_str(), F_OK) == 0) {
    return regPath + ": cannot be read";
  }

  std::string clockStart = kDefaultClock;
  const std::string iniPath = folder + "/machine.ini";
  bytes.clear();
  if (ReadHostFile(iniPath, &bytes)) {
    std::string error = ParseMachineIni(bytes, iniPath, m, &clockStart);
    if (!error.empty()) return error;
  } else if (::access(iniPath.c_str(), F_OK) == 0) {
    return iniPath + ": cannot be read";
  } else {
    std::string unused;
    // Without machine.ini, empty text is parsed so the defaults still exist; the discarded clock
    // keeps clockStart at its default.
    ParseMachineIni("", iniPath, m, &unused);
  }
  {
    std::string error = LoadDurableState(m);
    if (!error.empty()) return error;
  }
  // AVDEFUPDATE_CLOCK takes precedence over [Clock] Start. The result at 580 is ignored because
  // clockStart is either the default or was already validated.
  if (clockOverride != nullptr) {
    if (!ParseClock(clockOverride, &m->clockMs)) {
      return std::string("AVDEFUPDATE_CLOCK=") + clockOverride + ": expected YYYY-MM-DD HH:MM:SS";
    }
  } else {
    ParseClock(clockStart, &m->clockMs);
  }

  // Checked after parsing, so a syntax error in the files is reported first.
  if (!IsHostDir(m->driveC)) return "machine folder " + folder + " has no drive_c folder";
  if (std::string error = BindSignatures(); !error.empty()) return error;
  // The program runs from its folder, so that folder must exist.
  std::vector<std::string> parts;
  SplitWindowsPath(m->programPath, &parts);
  std::string programFolder = "C:";
  // All parts but the last are joined: with parts Tools, av and upd.exe the folder is C:\Tools\av,
  // and with one part it is C:\.
  for (size_t i = 0; i + 1 < parts.size(); ++i) programFolder += "\\" + parts[i];
  if (parts.size() <= 1) programFolder += "\\";
  const Resolved r = Resolve(programFolder);
  if (!r.exists || !r.isDir) {
    return "the folder of ProgramPath " + m->programPath + " does not exist in " + m->driveC;
  }
  // M() is *m from here: the values go into the tree just loaded.
  for (const DurableValue& v : m->programValues) ApplyValueOfProgram(v.keyPath, v.valueName, v.type, v.data);
  // Runs last, after the program's stored values are applied.
  StartWindowOwners();
  return {};
}

std::string Load(const std::string& folder, const std::string& commandLine, const char* clockOverride) {
  Machine& m = Storage();
  // The lock descriptor is closed before the reset, because assigning a fresh Machine would drop
  // the descriptor number and leave it open.
  if (m.lockFd >= 0) ::close(m.lockFd);
  m = Machine();
  std::string error = LoadInto(folder, commandLine, &m, clockOverride);
  if (!error.empty()) {
    // On failure the machine is reset again, so no half-loaded state remains; its folder is then
    // empty and AcquireSingleInstance fails.
    m = Machine();
  }
  return error;
}

}  // namespace

std::string LoadMachine(const std::string& folder, const std::string& commandLine) {
  return Load(folder, commandLine, nullptr);
}

// The folder itself is the lock target, since AcquireSingleInstance flocks the directory.
std::string InstanceLockPath() { return M().folder; }

// Replaces all three settings and restarts the change count, the fired flag and the fault path, so
// counting begins again from this call.
void SetFaults(const Faults& faults) {
  Machine& m = M();
  m.failWrite = faults.failWrite;
  m.killBeforeWrite = faults.killBeforeWrite;
  m.freeSpace = faults.freeSpace;
  m.changes = 0;
  m.faultFired = false;
  m.faultPath.clear();
}

int64_t ChangesSoFar() { return M().changes; }

void SetHostSync(bool on) { M().hostSync = on; }

bool FaultFired() { return M().faultFired; }

std::string FaultPath() { return M().faultPath; }

int64_t FreeSpaceLeft() { return M().freeSpace; }

}  // namespace sim

// ---- The seam: start-up, clock, system facts, instance guard, handles -------------

namespace os {

// Joins the arguments with single spaces and no quoting, so the arguments "a b" and then "c" give
// the same text as "a", "b" and "c".
bool Startup(int argc, char** argv, std::string* error) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  const char* folder = std::getenv("AVDEFUPDATE_MACHINE");
  if (folder == nullptr || *folder == '\0') {
    *error = "AVDEFUPDATE_MACHINE is not set; it must name a simulated machine folder";
    return false;
  }
  std::string message = sim::Load(folder, commandLine, std::getenv("AVDEFUPDATE_CLOCK"));
  if (!message.empty()) {
    *error = message;
    return false;
  }
  // "FailWrite=3;FreeSpace=0": faults for this run on top of machine.ini's.
  if (const char* faults = std::getenv("AVDEFUPDATE_FAULT"); faults != nullptr) {
    std::istringstream entries(faults);
    std::string entry;
    while (std::getline(entries, entry, ';')) {
      if (sim::Trim(entry).empty()) continue;
      const size_t eq = entry.find('=');
      const std::string fault = sim::ParseFault(entry.substr(0, eq), eq == std::string::npos ? "" : entry.substr(eq + 1),
                                                &sim::M());
      if (!fault.empty()) {
        *error = "AVDEFUPDATE_FAULT: " + fault;
        return false;
      }
    }
  }
  return true;
}

LocalTime Now() {
  const int64_t ms = sim::M().clockMs;
  // Floors toward minus infinity: for ms = -1, seconds is -((1 + 999) / 1000) = -1 and millisecond
  // is -1 - (-1000) = 999.
  const int64_t seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  LocalTime t = FromSeconds(seconds + sim::kEpochDays * 86400);
  t.millisecond = static_cast<int>(ms - seconds * 1000);
  return t;
}

// Advances the virtual clock instead of blocking.
void Sleep(uint32_t milliseconds) { sim::Advance(milliseconds); }

bool AcquireSingleInstance() {
  sim::Machine& m = sim::M();
  // Returns true at once when the lock is already held by this process.
  if (m.lockFd >= 0) return true;
  if (m.folder.empty()) return false;
  // O_CLOEXEC keeps spawned host tools from inheriting the lock.
  const int fd = ::open(m.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // A non-blocking exclusive lock, so a second process on the same folder gets false at once; the
  // lock lasts until the descriptor is closed, which Load does.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  m.lockFd = fd;
  return true;
}

bool GetEnvironmentVariable(const std::string& name, std::string* value) {
  // The first case-insensitive match wins; lastError is set only on failure and left as it was on
  // success.
  for (const auto& [n, v] : sim::M().environment) {
    if (sim::EqualNoCase(n, name)) {
      *value = v;
      return true;
    }
  }
  sim::M().lastError = 203;  // ERROR_ENVVAR_NOT_FOUND
  return false;
}

std::string GetSystemDirectory() { return sim::M().systemDirectory; }

bool GetSpecialFolderPath(int csidl, std::string* path) {
  auto it = sim::M().specialFolders.find(csidl);
  if (it == sim::M().specialFolders.end()) return false;
  *path = it->second;
  return true;
}

std::string GetModuleFileName() { return sim::M().programPath; }

std::string GetCommandLineArgs() { return sim::M().commandLine; }

bool IsWow64Process(bool* wow64) {
  const std::string& w = sim::M().wow64;
  // "absent" returns false without touching *wow64; any value other than "1" reports false.
  if (w == "absent") return false;
  *wow64 = w == "1";
  return true;
}

bool GetVersionEx(uint32_t* major, uint32_t* minor) {
  *major = sim::M().versionMajor;
  *minor = sim::M().versionMinor;
  return true;
}

// Each byte becomes its code point, then one to three UTF-8 bytes. For example, 0xE9 gives 0xC0 |
// (0xE9 >> 6) = 0xC3, then 0x80 | 0x29 = 0xA9. Three bytes suffice because AnsiCodePoint returns
// at most 16 bits.
std::string AnsiToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const uint16_t u = sim::AnsiCodePoint(static_cast<unsigned char>(ch));
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

std::string WmiObject::Get(const std::string& name) const {
  // Property names are stored in upper case, so the lookup is case-insensitive; a missing property
  // yields an empty string.
  auto it = properties.find(sim::Upper(name));
  return it == properties.end() ? std::string() : it->second;
}

bool WmiInstancesOf(const std::string& className, std::vector<WmiObject>* instances) {
  const sim::Machine& m = sim::M();
  // Fails when WMI is unavailable or the class is not one of the two known ones; otherwise
  // *instances is replaced by exactly one object.
  if (!m.wmi) return false;
  WmiObject object;
  const std::string c = sim::Upper(className);
  if (c == "WIN32_OPERATINGSYSTEM") {
    object.properties["CAPTION"] = m.caption;
    object.properties["OSARCHITECTURE"] = m.bits == 64 ? "64-bit" : "32-bit";
    object.properties["VERSION"] =
        std::to_string(m.versionMajor) + "." + std::to_string(m.versionMinor);
  } else if (c == "WIN32_COMPUTERSYSTEM") {
    object.properties["SYSTEMTYPE"] = m.systemType;
  } else {
    return false;
  }
  instances->assign(1, object);
  return true;
}

bool EnableDebugPrivilege() { return true; }

uint32_t GetLastError() { return sim::M().lastError; }

void CloseNativeHandle(HandleKind kind, void* raw) {
  sim::HandleData* h = sim::FindHandle(kind, raw);
  // An unknown handle or one of another kind is ignored.
  if (h == nullptr) return;
  if (kind == HandleKind::kProcess) {
    auto it = sim::M().processes.find(h->pid);
    if (it != sim::M().processes.end()) --it->second.openHandles;
  }
  // The job number is copied first because h points into the entry that the erase destroys, and
  // JobClosed runs only after the handle is gone.
  const uint32_t job = kind == HandleKind::kJob ? h->job : 0;
  sim::M().handles.erase(reinterpret_cast<uintptr_t>(raw));
  if (job != 0) sim::JobClosed(job);
}

}  // namespace os
