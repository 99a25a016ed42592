/*
 * Keeps the stopped-service marks in LastAVDefUpd.ini in the program folder. Marking and unmarking
 * write one entry per service in a single write, and the restart at a run's start reads the marks
 * back, starts what is still stopped and clears them.
 */
#include "update/services_left.h"

#include "base/ini_text.h"
#include "base/text.h"
#include "platform/filewrite.h"
#include "platform/log.h"
#include "platform/os.h"
#include "platform/process.h"

namespace {

std::string StateIni(const RunContext& rc) { return rc.AppFolder + "\\" + "LastAVDefUpd.ini"; }

// An empty list writes nothing and counts as success; otherwise every entry goes out in one
// WriteIniValues call.
bool WriteMarks(RunContext& rc, const std::vector<std::string>& services, const std::string& value) {
  std::vector<IniEntry> entries;
  for (const std::string& name : services) entries.push_back({kServicesStoppedSection, name, value});
  return entries.empty() || WriteIniValues(rc, StateIni(rc), entries);
}

}  // namespace

bool MarkServicesStopped(RunContext& rc, const std::vector<std::string>& services) {
  // The value must not be empty, since an empty value reads as unmarked: it is the run's start
  // time, or "1" when that is empty.
  return WriteMarks(rc, services, rc.RunStartTime.empty() ? "1" : rc.RunStartTime);
}

void UnmarkServicesStopped(RunContext& rc, const std::vector<std::string>& services) {
  (void)WriteMarks(rc, services, "");
}

std::vector<std::string> MarkedServices(RunContext& rc) {
  std::vector<std::string> marked;
  std::string text;
  // A missing or unreadable file gives no marks.
  if (os::ReadWholeFile(StateIni(rc), &text) != 0) return marked;
  bool inSection = false, seen = false;
  for (const std::string& line : SplitLines(text)) {
    std::string name, key, value;
    if (IniSectionHeader(line, &name)) {
      if (seen) break;  // the profile calls read the first section of a name only
      inSection = EqualsNoCase(name, kServicesStoppedSection);
      seen = inSection;
      continue;
    }
    if (!inSection || !IniKeyLine(line, &key, &value) || key.empty() || value.empty()) continue;
    // A service name is printable and has no path in it; anything else was
    // not written by the agent.
    bool usable = key.size() <= 256;
    for (const char c : key) usable = usable && static_cast<unsigned char>(c) >= 0x20 && c != '\\' && c != '/';
    if (usable) marked.push_back(key);
  }
  return marked;
}

void RestartServicesLeftStopped(RunContext& rc) {
  const std::vector<std::string> marked = MarkedServices(rc);
  if (marked.empty()) return;
  for (const std::string& name : marked) {
    if (EnumSystemServices(rc, name, "stopped")) {
      WriteLog(rc, "MSG : Service " + name + " was left stopped by an earlier run; starting it");
      (void)SetServiceStarted(rc, name);
    } else {
      WriteLog(rc, "MSG : Service " + name + " was stopped by an earlier run and is not stopped now");
    }
  }
  // Every mark goes, whether or not its start worked, so a service that failed to start is not
  // tried again by the next run.
  UnmarkServicesStopped(rc, marked);
}
