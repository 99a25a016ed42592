// The subset of cmd.exe the simulated machine runs: the command lines and
// batch files the agent writes (cd, drive changes, echo, exit, call, the
// systeminfo | findstr line, redirections, & && || and ^, %-expansion) and
// the programs they start. A batch file is outside input: anything else is
// "not recognized" or ignored, never a crash.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

constexpr int kMaxInterpreterDepth = 8;  // nested interpreters; deeper ones run nothing

// Runs lines as the command interpreter process pid (made by the caller,
// its end unknown): each command when the one before it has ended, on the
// virtual clock. The process ends with the last error level.
void RunInterpreter(uint32_t pid, std::vector<std::string> lines, bool batch, const std::string& batchPath,
                    const std::string& cwd, int depth);

// cmd.exe's own arguments as the text it runs: the text after /c (or /k),
// with the outer quotes taken off as cmd does: always with /s; without it,
// unless the text is exactly one quoted name of an existing file with a
// blank in it and no special character.
std::string CmdCommandText(const std::string& arguments);

// %-expansion: in a batch file "%%" is "%", %0 and %~dp0 name the batch
// file, %1-%9 are empty and an undefined %NAME% is removed; on a command
// line an undefined %NAME% stays as written.
std::string ExpandPercent(const std::string& line, bool batch, const std::string& batchPath);

}  // namespace sim
