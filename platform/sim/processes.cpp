#include "platform/sim/processes.h"

namespace sim {

void At(int64_t when, std::function<void()> what) {
  Machine& m = M();
  m.events.emplace(std::make_pair(when, ++m.eventSeq), std::move(what));
}

void Ended(uint32_t pid) {
  auto& onEnd = M().onEnd;
  auto it = onEnd.find(pid);
  if (it == onEnd.end()) return;
  std::vector<std::function<void()>> waiting = std::move(it->second);
  onEnd.erase(it);
  for (auto& what : waiting) At(M().clockMs, std::move(what));
}

void WhenEnded(const Process& p, std::function<void()> what) {
  if (p.endMs == kNever) {
    M().onEnd[p.pid].push_back(std::move(what));
  } else {
    At(p.endMs, std::move(what));
  }
}

int64_t NextEventTime() {
  const auto& events = M().events;
  return events.empty() ? kNever : events.begin()->first.first;
}

void RunEventsUntil(int64_t target) {
  auto& events = M().events;
  while (!events.empty() && events.begin()->first.first <= target) {
    auto it = events.begin();
    if (it->first.first > M().clockMs) M().clockMs = it->first.first;
    std::function<void()> what = std::move(it->second);
    events.erase(it);
    what();
  }
  if (target > M().clockMs) M().clockMs = target;
}

bool Running(const Process& p) { return !p.killed && M().clockMs < p.endMs; }

Process* Find(uint32_t pid) {
  auto it = M().processes.find(pid);
  return it == M().processes.end() ? nullptr : &it->second;
}

bool Alive(uint32_t pid) {
  const Process* p = Find(pid);
  return p != nullptr && Running(*p);
}

void Kill(Process& p, uint32_t exitCode) {
  p.killed = true;
  p.endMs = M().clockMs;
  p.exitCode = exitCode;
  Ended(p.pid);
}

Process& NewProcess(const std::string& image, uint32_t parentPid) {
  Machine& m = M();
  Process p;
  p.pid = m.nextPid;
  m.nextPid += 4;
  p.image = image;
  p.parentPid = parentPid;
  if (const Process* parent = Find(parentPid)) p.job = parent->job;
  p.endMs = m.clockMs;
  return m.processes[p.pid] = p;
}

void Advance(int64_t ms) {
  if (ms > 0) RunEventsUntil(M().clockMs + ms);
}

void StartWindowOwners() {
  for (const auto& [title, image] : M().windows) {
    Process& p = NewProcess(image, 0);
    p.endMs = kNever;
    p.window = title;
  }
}

void JobClosed(uint32_t job) {
  for (auto& [pid, p] : M().processes)
    if (p.job == job && Running(p)) Kill(p, 0);
}

}  // namespace sim
