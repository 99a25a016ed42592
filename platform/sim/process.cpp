// The os:: process and job calls of the simulated machine, over its process
// table (processes.h), the command interpreter (cmd.h) and the stand-in
// tool's host runner (host_tool.h).
#include <algorithm>

#include "platform/sim/cmd.h"
#include "platform/sim/host_tool.h"
#include "platform/sim/processes.h"
#include "platform/sim/programs.h"
#include "platform/sim/state.h"

namespace sim {

Started Start(const std::string& image, const std::string& arguments, uint32_t parentPid,
              const std::string& cwd, int depth) {
  Started started;
  const std::string ext = Extension(image);
  const bool batch = ext == ".BAT" || ext == ".CMD";
  const bool cmd = StripExe(Upper(BaseName(image))) == "CMD";
  // A batch file runs in a command interpreter.
  Process& p = NewProcess(batch ? M().systemDirectory + "\\cmd.exe" : image, parentPid);
  started.pid = p.pid;
  if ((batch || cmd) && depth < kMaxInterpreterDepth) {
    p.endMs = kNever;
    if (batch) {
      RunInterpreter(p.pid, SplitLines(ReadWindowsFile(image)), true, image, cwd, depth);
    } else {
      RunInterpreter(p.pid, {CmdCommandText(arguments)}, false, {}, cwd, depth);
    }
    return started;
  }
  if (IsHostProgram(image)) {
    const HostRun run = RunHost(image, SplitArguments(arguments), cwd);
    Process& q = M().processes[started.pid];
    q.endMs = M().clockMs + run.runsMs;
    q.exitCode = run.exitCode;
    q.window = run.window;
    started.output = run.output;
    if (run.childRunsMs >= 0) {
      Process& child = NewProcess(image, started.pid);
      child.endMs = M().clockMs + run.childRunsMs;
      const uint32_t childPid = child.pid;
      At(child.endMs, [childPid, image] {
        Process* c = Find(childPid);
        if (c != nullptr && !c->killed) RunHostChild(image);
      });
    }
    return started;
  }
  const ProgramSpec spec = SpecFor(image);
  p.endMs = M().clockMs + spec.runsMs;
  p.exitCode = spec.exitCode;
  return started;
}

namespace {

// Starts what a CreateProcess command line names: 0 or the Win32 error.
long StartCommandLine(const std::string& commandLine, uint32_t job, uint32_t* pid) {
  std::string arguments;
  const std::string image = FindProgram(FirstToken(commandLine, &arguments));
  if (image.empty()) {
    M().lastError = os::kErrorFileNotFound;
    return os::kErrorFileNotFound;
  }
  // The job is the process's from its start: give it to a placeholder parent.
  Process& holder = NewProcess("", 0);
  holder.job = job;
  holder.endMs = kNever;
  const uint32_t holderPid = holder.pid;
  const Started started = Start(image, arguments, holderPid, AgentFolder(), 0);
  M().processes.erase(holderPid);
  if (Process* p = Find(started.pid)) p->parentPid = 0;
  *pid = started.pid;
  return os::kErrorSuccess;
}

void* NewProcessHandle(uint32_t pid) {
  HandleData h;
  h.kind = os::HandleKind::kProcess;
  h.pid = pid;
  ++M().processes[pid].openHandles;
  return NewHandle(h);
}

Process* ProcessOf(const os::ProcessHandle& handle) {
  HandleData* h = FindHandle(os::HandleKind::kProcess, handle.get());
  if (h == nullptr) return nullptr;
  return Find(h->pid);
}

uint32_t JobOf(const os::JobHandle& handle) {
  HandleData* h = FindHandle(os::HandleKind::kJob, handle.get());
  return h == nullptr ? 0 : h->job;
}

constexpr uintptr_t kWindowBase = 0x10000;

}  // namespace

}  // namespace sim

namespace os {

long CreateProcess(const std::string& commandLine, bool hidden, ProcessHandle* process,
                   uint32_t* processId) {
  uint32_t pid = 0;
  if (const long err = sim::StartCommandLine(commandLine, 0, &pid); err != 0) return err;
  *process = ProcessHandle(sim::NewProcessHandle(pid));
  if (processId != nullptr) *processId = pid;
  return kErrorSuccess;
}

long ShellExecuteEx(const std::string& verb, const std::string& file, const std::string& parameters,
                    bool hidden, ProcessHandle* process) {
  std::string quoted = "\"";
  quoted += sim::Trim(file);
  quoted += '"';
  const std::string image = sim::FindProgram(quoted);
  if (image.empty()) {
    sim::M().lastError = kErrorFileNotFound;
    return kErrorFileNotFound;
  }
  const uint32_t pid = sim::Start(image, parameters, 0, sim::AgentFolder(), 0).pid;
  *process = ProcessHandle(sim::NewProcessHandle(pid));
  return kErrorSuccess;
}

long OpenProcess(uint32_t processId, uint32_t access, ProcessHandle* process) {
  sim::Process* p = sim::Find(processId);
  if (p == nullptr || (!sim::Running(*p) && p->openHandles <= 0)) {
    sim::M().lastError = kErrorInvalidParameter;
    return kErrorInvalidParameter;
  }
  *process = ProcessHandle(sim::NewProcessHandle(processId));
  return kErrorSuccess;
}

uint32_t WaitForSingleObject(const ProcessHandle& process, uint32_t milliseconds) {
  sim::Process* p = sim::ProcessOf(process);
  if (p == nullptr) {
    sim::M().lastError = kErrorInvalidHandle;
    return kWaitFailed;
  }
  const uint32_t pid = p->pid;
  const int64_t deadline =
      milliseconds == sim::kInfinite ? sim::kNever : sim::M().clockMs + static_cast<int64_t>(milliseconds);
  while (sim::Alive(pid)) {
    const int64_t next = std::min({sim::Find(pid)->endMs, sim::NextEventTime(), deadline});
    // A process that never ends, waited for without a limit.
    if (next == sim::kNever) return kWaitFailed;
    sim::RunEventsUntil(next);
    if (sim::M().clockMs >= deadline && sim::Alive(pid)) return kWaitTimeout;
  }
  return kWaitObject0;
}

bool GetExitCodeProcess(const ProcessHandle& process, uint32_t* exitCode) {
  sim::Process* p = sim::ProcessOf(process);
  if (p == nullptr) {
    sim::M().lastError = kErrorInvalidHandle;
    return false;
  }
  *exitCode = sim::Running(*p) ? kStillActive : p->exitCode;
  return true;
}

bool TerminateProcess(const ProcessHandle& process, uint32_t exitCode) {
  sim::Process* p = sim::ProcessOf(process);
  if (p == nullptr) {
    sim::M().lastError = kErrorInvalidHandle;
    return false;
  }
  if (!sim::Running(*p)) {
    sim::M().lastError = kErrorAccessDenied;
    return false;
  }
  sim::Kill(*p, exitCode);
  return true;
}

uint32_t GetWindowThreadProcessId(uintptr_t window) {
  if (window <= sim::kWindowBase) return 0;
  const sim::Process* p = sim::Find(static_cast<uint32_t>(window - sim::kWindowBase));
  return p != nullptr && sim::Running(*p) && !p->window.empty() ? p->pid : 0;
}

uintptr_t FindWindow(const std::string& title) {
  for (const auto& [pid, p] : sim::M().processes)
    if (sim::Running(p) && !p.window.empty() && sim::EqualNoCase(p.window, title)) return sim::kWindowBase + pid;
  return 0;
}

long QueryFullProcessImageName(const ProcessHandle& process, std::string* path) {
  sim::Process* p = sim::ProcessOf(process);
  if (p == nullptr) {
    sim::M().lastError = kErrorInvalidHandle;
    return kErrorInvalidHandle;
  }
  *path = p->image;
  return kErrorSuccess;
}

long CreateJobObject(JobHandle* job) {
  sim::HandleData h;
  h.kind = HandleKind::kJob;
  h.job = sim::M().nextJob++;
  *job = JobHandle(sim::NewHandle(h));
  return kErrorSuccess;
}

long CreateProcessInJob(const JobHandle& job, const std::string& commandLine, bool hidden,
                        ProcessHandle* process, uint32_t* processId) {
  const uint32_t id = sim::JobOf(job);
  if (id == 0) {
    sim::M().lastError = kErrorInvalidHandle;
    return kErrorInvalidHandle;
  }
  uint32_t pid = 0;
  if (const long err = sim::StartCommandLine(commandLine, id, &pid); err != 0) return err;
  *process = ProcessHandle(sim::NewProcessHandle(pid));
  if (processId != nullptr) *processId = pid;
  return kErrorSuccess;
}

long AssignProcessToJobObject(const JobHandle& job, const ProcessHandle& process) {
  const uint32_t id = sim::JobOf(job);
  sim::Process* p = sim::ProcessOf(process);
  if (id == 0 || p == nullptr) {
    sim::M().lastError = kErrorInvalidHandle;
    return kErrorInvalidHandle;
  }
  p->job = id;
  return kErrorSuccess;
}

bool TerminateJobObject(const JobHandle& job, uint32_t exitCode) {
  const uint32_t id = sim::JobOf(job);
  if (id == 0) {
    sim::M().lastError = kErrorInvalidHandle;
    return false;
  }
  for (auto& [pid, p] : sim::M().processes)
    if (p.job == id && sim::Running(p)) sim::Kill(p, exitCode);
  return true;
}

}  // namespace os
