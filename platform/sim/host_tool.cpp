/*
 * Runs a host executable that an image path resolves to as a real child process, with the
 * machine's C: folder passed in its environment, and turns what it leaves behind into a HostRun.
 * RunHost gives the child a private scratch folder: its stdout goes to one file there, and it
 * writes key=value lines to the report file named by AVDEF_TOOL_REPORT. Once the child exits, both
 * files are read, registry lines are applied to the machine at once, and the scratch files are
 * removed. RunHostChild spawns the same file with --child and waits, keeping no result. Both
 * spawns call MakeRunnable first and pass an Environment's envp.
 */
#include "platform/sim/host_tool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/sim/programs.h"
#include "platform/sim/state.h"

extern char** environ;

namespace sim {
namespace {

// The host's environment with the tool's own variables added, as spawn takes it.
class Environment {
 public:
  // Every string is stored in entries_ before any pointer is taken, because growing entries_
  // afterwards could move the strings and leave pointers_ dangling; pointers_ ends with the null
  // entry that spawn requires.
  explicit Environment(std::vector<std::string> extra) {
    for (char** e = environ; *e != nullptr; ++e) entries_.emplace_back(*e);
    for (std::string& e : extra) entries_.push_back(std::move(e));
    for (std::string& e : entries_) pointers_.push_back(e.data());
    pointers_.push_back(nullptr);
  }
  // Copying is deleted since a copy's pointers_ would still point into the original's strings.
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;
  char* const* envp() { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

// The host needs the execute bit that Windows does not.
void MakeRunnable(const std::string& host) {
  struct stat st {};
  // Adds only the owner execute bit, and only when it is missing; a failed stat or chmod is
  // ignored, which leaves any failure to the spawn that follows.
  if (::stat(host.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) == 0) ::chmod(host.c_str(), st.st_mode | S_IXUSR);
}

// "<key>|<value>|<type number>|<hex bytes>" from the tool's report.
void ApplyRegistryChange(const std::string& line) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Splits at every bar, so a key or value that itself holds a bar gives more than four parts and
  // the line is dropped. For example, "K|V|3|4142" sets V under K to type 3 with the two bytes
  // 0x41 0x42.
  for (size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1) {
    parts.push_back(line.substr(start, bar - start));
  }
  parts.push_back(line.substr(start));
  if (parts.size() != 4 || parts[3].size() % 2 != 0) return;
  std::string data;
  for (size_t i = 0; i < parts[3].size(); i += 2) {
    data += static_cast<char>(std::stoi(parts[3].substr(i, 2), nullptr, 16));
  }
  SetValueOfProgram(parts[0], parts[1], static_cast<uint32_t>(std::stoul(parts[2])), data);
}

}  // namespace

bool IsHostProgram(const std::string& image) {
  const Resolved r = Resolve(image);
  // A missing path, a folder or a file shorter than four bytes is not a host program; otherwise
  // the first four bytes must be the ELF header magic.
  if (!r.exists || r.isDir) return false;
  std::ifstream in(r.host, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  return in.gcount() == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

HostRun RunHost(const std::string& image, const std::vector<std::string>& args, const std::string& cwd) {
  HostRun run;
  const std::string host = Resolve(image).host;
  MakeRunnable(host);
  Resolved dir = Resolve(cwd);
  const std::string hostCwd = dir.exists && dir.isDir ? dir.host : M().driveC;
  // The template lives in a writable array because mkdtemp replaces the X characters in place; if
  // mkdtemp fails, nothing is run and the result is exit code 1 with no output.
  char scratch[] = "/tmp/avdef-tool-XXXXXX";
  if (::mkdtemp(scratch) == nullptr) {
    run.exitCode = 1;
    return run;
  }
  const std::string outFile = std::string(scratch) + "/stdout";
  const std::string reportFile = std::string(scratch) + "/report";

  Environment env({"AVDEF_TOOL_DRIVE_C=" + M().driveC, "AVDEF_TOOL_REPORT=" + reportFile});
  std::vector<std::string> argStrings{host};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child gets no input, its stdout goes to a fresh file readable only by the owner, its
  // stderr is discarded, and it starts in hostCwd.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, hostCwd.c_str());
  pid_t child = 0;
  const int spawned = posix_spawn(&child, host.c_str(), &actions, nullptr, argv.data(), env.envp());
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned == 0) {
    // Retries only when a signal interrupted the wait; a child ended by a signal reports exit code
    // 1.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitCode = WIFEXITED(status) ? static_cast<uint32_t>(WEXITSTATUS(status)) : 1u;
  } else {
    run.exitCode = 1;
  }
  run.output = ReadHostFile(outFile);
  // Each report line is key=value. Unknown keys and lines without '=' are skipped, a later line
  // for the same key wins, and an exit line replaces the real exit status.
  for (const std::string& line : SplitLines(ReadHostFile(reportFile))) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "runs") run.runsMs = std::atoll(value.c_str());
    if (key == "exit") run.exitCode = static_cast<uint32_t>(std::atoll(value.c_str()));
    if (key == "child-runs") run.childRunsMs = std::atoll(value.c_str());
    if (key == "window") run.window = value;
    if (key == "reg") ApplyRegistryChange(value);
  }
  std::remove(outFile.c_str());
  std::remove(reportFile.c_str());
  ::rmdir(scratch);
  return run;
}

void RunHostChild(const std::string& image) {
  const std::string host = Resolve(image).host;
  MakeRunnable(host);
  Environment env({"AVDEF_TOOL_DRIVE_C=" + M().driveC});
  // The child gets the --child flag and the path of an .ini beside the host file, with no
  // redirection and the caller's working folder; its exit status and a failed spawn are both
  // ignored.
  std::string a0 = host, a1 = "--child", a2 = host + ".ini";
  char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, host.c_str(), nullptr, nullptr, argv, env.envp()) == 0) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
}


}  // namespace sim
