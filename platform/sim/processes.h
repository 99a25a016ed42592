// The simulated machine's process table on the virtual clock. What a process
// does happens when it starts; it then lasts its run time. Later acts (a
// command interpreter's next command, a child's last act) are events run as
// the clock passes them.
#pragma once

#include <functional>
#include <string>

#include "platform/sim/state.h"

namespace sim {

constexpr uint32_t kInfinite = 0xFFFFFFFF;

// Schedules `what` at virtual time `when`.
void At(int64_t when, std::function<void()> what);
// Runs `what` once the process has ended.
void WhenEnded(const Process& p, std::function<void()> what);
// A process whose end was not known has ended now: what waited for it runs.
void Ended(uint32_t pid);
int64_t NextEventTime();
// Runs every event due by `target`, then sets the clock to it.
void RunEventsUntil(int64_t target);

bool Running(const Process& p);
Process* Find(uint32_t pid);
bool Alive(uint32_t pid);
void Kill(Process& p, uint32_t exitCode);
// A new process of parentPid, in its parent's job, ending at once unless the
// caller says otherwise.
Process& NewProcess(const std::string& image, uint32_t parentPid);

struct Started {
  uint32_t pid = 0;
  std::string output;  // stdout, for a redirection
};
// Starts a program as a process of parentPid: a batch file or cmd.exe in a
// command interpreter, the stand-in tool on the host, any other program as
// machine.ini says. depth counts nested interpreters.
Started Start(const std::string& image, const std::string& arguments, uint32_t parentPid,
              const std::string& cwd, int depth);

}  // namespace sim
