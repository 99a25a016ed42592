// What outlasts a run on the simulated machine besides C:: the states of its
// services and the registry values its programs set, kept in
// machine-state.ini beside registry.reg. Windows keeps both across a process
// that is killed, so a run after a killed one must find what that run left.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/ini_text.h"
#include "platform/sim/state.h"

namespace sim {
namespace {

// The file name of the saved state; SaveDurableState writes it into the machine's folder and
// LoadDurableState reads it back from the same folder.
constexpr const char* kFileName = "machine-state.ini";

// Render writes the name whose value equals a service's state, so a service in a state missing
// from this table gets no line at all. LoadDurableState matches these names without regard to
// case.
const std::pair<const char*, uint32_t> kStateNames[] = {
    {"running", os::kServiceRunning},          {"stopped", os::kServiceStopped},
    {"paused", os::kServicePaused},            {"startpend", os::kServiceStartPending},
    {"stoppend", os::kServiceStopPending},     {"contpend", os::kServiceContinuePending},
    {"pausepend", os::kServicePausePending}};

// Each byte becomes two lowercase hex digits, high half first, so the output is twice the input's
// length: byte 0x4A gives "4a", and an empty string gives an empty one.
std::string Hex(const std::string& bytes) {
  static const char* const kDigits = "0123456789abcdef";
  std::string out;
  for (const char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Reverses Hex, accepting only the digits 0-9 and a-f. Odd-length text or any other character
// returns false, and bytes may then hold what was decoded so far. Empty text gives true and empty
// bytes.
bool Unhex(const std::string& text, std::string* bytes) {
  if (text.size() % 2 != 0) return false;
  bytes->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    int v = 0;
    for (size_t k = i; k < i + 2; ++k) {
      const char c = text[k];
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + d;
    }
    bytes->push_back(static_cast<char>(v));
  }
  return true;
}

// Lines end in CRLF, with services first and registry values second. The value type is written in
// decimal.
std::string Render(const Machine& m) {
  std::string text =
      "; What runs changed on this simulated machine, written by the machine itself\r\n"
      "; and read over machine.ini and registry.reg when it is loaded.\r\n[Services]\r\n";
  for (const ServiceEntry& s : m.services) {
    for (const auto& [name, value] : kStateNames) {
      if (value == s.state) text += s.name + "=" + name + "\r\n";
    }
  }
  // type|key|name|data, all but the type in hex: names may hold anything.
  text += "[Registry]\r\n";
  for (const DurableValue& v : m.programValues) {
    text += "value=" + std::to_string(v.type) + "|" + Hex(v.keyPath) + "|" + Hex(v.valueName) + "|" + Hex(v.data) +
            "\r\n";
  }
  return text;
}

// Every step checked; a failure is said on stderr (the run itself goes on,
// as a Windows program never learns whether the machine kept its state).
bool WriteWhole(const std::string& path, const std::string& bytes) {
  // Writing to a temporary file and renaming it over the old one means a run killed midway leaves
  // either the previous file or the new one, never a half-written one.
  const std::string temp = path + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  // Loops over short writes and retries EINTR. A write that returns 0 counts as a failure rather
  // than spinning forever.
  while (ok && done < bytes.size()) {
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    ok = w > 0;
    if (ok) done += static_cast<size_t>(w);
  }
  ok = ok && (!M().hostSync || ::fsync(fd) == 0);
  // close runs even after a failed write, so the descriptor is never leaked.
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

}  // namespace

// A machine with no folder saves nothing. A failure is only printed, and the caller learns nothing
// of it.
void SaveDurableState() {
  Machine& m = M();
  if (m.folder.empty()) return;
  const std::string path = m.folder + "/" + kFileName;
  if (!WriteWhole(path, Render(m))) {
    std::fprintf(stderr, "%s: the machine's state could not be written: %s\n", path.c_str(), std::strerror(errno));
  }
}

// Returns an empty string on success or when the file does not exist. Otherwise it returns a
// "path:line: " message. Lines before a bad one are already applied to m. Registry values are
// appended, so duplicates stay.
std::string LoadDurableState(Machine* m) {
  const std::string path = m->folder + "/" + kFileName;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return errno == ENOENT ? std::string() : path + ": cannot be read";
  std::string text;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  std::string section;
  int lineNo = 0;
  for (const std::string& line : SplitLines(text)) {
    ++lineNo;
    const std::string where = path + ":" + std::to_string(lineNo) + ": ";
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';') continue;
    std::string name, key, value;
    if (IniSectionHeader(t, &name)) {
      section = Upper(name);
      continue;
    }
    // A name=value line that comes before any section header falls to "unknown section".
    if (!IniKeyLine(t, &key, &value)) return where + "expected name=value";
    if (section == "SERVICES") {
      bool known = false;
      // Every service whose name matches the key without regard to case takes the state. If none
      // matches, a new entry is added.
      for (const auto& [stateName, state] : kStateNames) {
        if (!EqualNoCase(value, stateName)) continue;
        known = true;
        bool found = false;
        for (ServiceEntry& s : m->services) {
          if (EqualNoCase(s.name, key)) {
            s.state = state;
            found = true;
          }
        }
        if (!found) m->services.push_back({key, state, 0});
      }
      if (!known) return where + "unknown service state " + value;
    } else if (section == "REGISTRY") {
      DurableValue v;
      std::vector<std::string> parts;
      size_t from = 0;
      // Splits on every bar: "1|61|62|" gives "1", "61", "62" and "", which is four parts with
      // empty data.
      for (size_t bar = value.find('|'); bar != std::string::npos; bar = value.find('|', from)) {
        parts.push_back(value.substr(from, bar - from));
        from = bar + 1;
      }
      parts.push_back(value.substr(from));
      char* end = nullptr;
      if (parts.size() != 4 || parts[0].empty()) return where + "expected value=<type>|<key>|<name>|<data>";
      // The type must be all decimal digits: "1x" leaves end at 'x' and is rejected.
      v.type = static_cast<uint32_t>(std::strtoul(parts[0].c_str(), &end, 10));
      if (*end != '\0' || !Unhex(parts[1], &v.keyPath) || !Unhex(parts[2], &v.valueName) ||
          !Unhex(parts[3], &v.data)) {
        return where + "expected value=<type>|<key>|<name>|<data>";
      }
      m->programValues.push_back(v);
    } else {
      return where + "unknown section";
    }
  }
  return {};
}

}  // namespace sim
