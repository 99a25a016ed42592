// Program lookup on the simulated machine: which program file a command
// names, how a command line splits into a program and its arguments, and
// what machine.ini says a program does.
#pragma once

#include <string>
#include <vector>

#include "platform/sim/state.h"

namespace sim {

constexpr uint32_t kNotRecognized = 9009;  // cmd's error level for an unknown command

std::string BaseName(const std::string& path);
std::string FolderOf(const std::string& path);
// The upper-cased extension with its dot (".EXE"), or empty.
std::string Extension(const std::string& path);
// An upper-cased name without ".EXE".
std::string StripExe(const std::string& upperName);
// Blanks trimmed, then one pair of enclosing quotes removed.
std::string Unquote(std::string token);
// "C:\a" + "b\c" with "." and ".." resolved; an absolute relative wins.
std::string Combine(const std::string& folder, const std::string& relative);
// The Windows path of the program a token names, or empty when it does not
// exist (built-in tools always exist in the system folder). A bare name is
// looked for in `cwd` (when given), the program's folder, the system folder
// and C:\Windows.
std::string FindProgram(const std::string& rawToken, const std::string& cwd = {});
// machine.ini's [Programs] behaviour of a program (by path, name, or name
// without .exe); a program it does not name exits 0 at once.
ProgramSpec SpecFor(const std::string& image);
// First token of a command line: quoted, or up to the first blank; *rest
// gets the trimmed remainder.
std::string FirstToken(const std::string& commandLine, std::string* rest);
// The arguments of a command line as a C runtime splits them.
std::vector<std::string> SplitArguments(const std::string& text);
std::string ReadHostFile(const std::string& host);
// A file of C: whole, or empty when it does not exist.
std::string ReadWindowsFile(const std::string& path);
// The folder of the agent's program: where it starts what it runs.
std::string AgentFolder();

}  // namespace sim
