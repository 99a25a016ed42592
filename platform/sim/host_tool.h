// The project's stand-in vendor tool, run as a real host program when the
// simulated machine starts it: it does its work at once, with C: mapped, and
// reports how long it would run, its exit code, a window, a child and the
// registry values it changes.
#pragma once

#include <string>
#include <vector>

namespace sim {

// A program of the host, known by its content as Windows knows an
// executable: a file the agent downloaded has no execute bit.
bool IsHostProgram(const std::string& image);

struct HostRun {
  std::string output;  // what it wrote to stdout
  int64_t runsMs = 0;
  uint32_t exitCode = 0;
  int64_t childRunsMs = -1;  // -1: it starts no child
  std::string window;
};
// Runs it now in its working folder (C: when that does not exist) and applies
// the registry values it changed.
HostRun RunHost(const std::string& image, const std::vector<std::string>& args, const std::string& cwd);
// The child's last act, run on the host when its time is up.
void RunHostChild(const std::string& image);

}  // namespace sim
