/*
 * Simulates a command interpreter process: RunInterpreter builds an Interpreter from its lines,
 * and Step expands each line's percent references, splits it into commands joined by & && || | and
 * hands each to RunCommand. RunCommand answers cd, drive letters, echo, exit and the systeminfo |
 * findstr line itself, writes output into redirected host files and starts any other program
 * through Start. When a started program is still running, Step registers itself with WhenEnded and
 * resumes from the saved line and command index once it ends. Finish turns the last errorLevel
 * into the process's exit code unless the process was killed.
 */
#include "platform/sim/cmd.h"

#include <algorithm>
#include <memory>

#include "platform/sim/processes.h"
#include "platform/sim/programs.h"
#include "platform/sim/state.h"

namespace sim {
namespace {

// Creates or truncates (or, appending, creates) the file a redirection names:
// false when its folder does not exist.
bool OpenRedirect(const std::string& windowsPath, bool append) {
  // Writing no bytes is what creates or truncates the file; any WriteHost result other than 0
  // counts as failure, as does a target that names a folder.
  const Resolved r = Resolve(windowsPath);
  if (!r.valid || !r.parentExists || r.isDir) return false;
  return WriteHost(r.host, "", append) == 0;
}

// Errors are dropped here, since OpenRedirect already reported whether the target can be written.
void WriteRedirect(const std::string& windowsPath, const std::string& bytes) {
  const Resolved r = Resolve(windowsPath);
  if (r.valid && r.parentExists && !r.isDir) WriteHost(r.host, bytes, true);
}

// Matches `systeminfo | findstr /B /C:"OS Name">"<file>"` (spacing and case
// free, ">>" appends); *file and *append get the redirection.
bool SystemInfoLine(const std::string& line, std::string* file, bool* append) {
  // Matching runs on an upper-cased copy, but the target is cut from the original line at the same
  // position, so the file name keeps its letter case.
  const std::string u = Upper(line);
  size_t pos = 0;
  auto skip = [&] {
    while (pos < u.size() && (u[pos] == ' ' || u[pos] == '\t')) ++pos;
  };
  auto take = [&](const std::string& word) {
    skip();
    if (u.compare(pos, word.size(), word) != 0) return false;
    pos += word.size();
    return true;
  };
  if (!take("SYSTEMINFO")) return false;
  // The .EXE suffix is optional: take's result is ignored, but even a failed take has already
  // skipped the blanks before it.
  take(".EXE");
  if (!take("|") || !take("FINDSTR")) return false;
  take(".EXE");
  if (!take("/B") || !take("/C:\"OS NAME\"") || !take(">")) return false;
  *append = take(">");
  skip();
  std::string target = line.substr(pos);
  // A quoted target must end at its closing quote with only blanks after it; an unclosed quote or
  // trailing text rejects the whole line.
  if (!target.empty() && target[0] == '"') {
    const size_t close = target.find('"', 1);
    if (close == std::string::npos || !Trim(target.substr(close + 1)).empty()) return false;
    target = target.substr(1, close - 1);
  }
  *file = Trim(target);
  return !file->empty();
}

// Names compare without letter case, as on Windows; the first match in M().environment wins.
std::string EnvironmentValue(const std::string& name, bool* found) {
  for (const auto& [n, v] : M().environment) {
    if (EqualNoCase(n, name)) {
      *found = true;
      return v;
    }
  }
  *found = false;
  return {};
}

// One command of a line, with the operator that joins it to the one before.
struct Command {
  std::string text;
  std::string joinedBy;  // "", "&", "&&", "||", "|"
};

// Splits a line at & && || | outside quotes; ^ outside quotes takes the next
// character literally.
std::vector<Command> SplitCommands(const std::string& line) {
  // Starts with one empty command joined by "", so the first command's joinedBy is always empty;
  // "a & b && c" gives "a " (""), " b " ("&") and " c " ("&&").
  std::vector<Command> commands(1);
  bool inQuotes = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // The quote character itself stays in the text; outside quotes only ^ and the operators are
    // acted on.
    if (c == '"') inQuotes = !inQuotes;
    if (!inQuotes && c == '^' && i + 1 < line.size()) {
      commands.back().text += line[++i];
      continue;
    }
    if (!inQuotes && (c == '&' || c == '|')) {
      std::string op(1, c);
      if (i + 1 < line.size() && line[i + 1] == c) op += line[++i];
      commands.push_back({"", op});
      continue;
    }
    commands.back().text += c;
  }
  return commands;
}

struct Redirect {
  std::string target;
  bool append = false;
  bool stderrOnly = false;
};

// Takes the redirections out of a command (">", ">>", "1>", "2>", the target
// quoted or up to a blank).
std::string TakeRedirects(const std::string& text, std::vector<Redirect>* redirects) {
  std::string rest;
  bool inQuotes = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') inQuotes = !inQuotes;
    if (inQuotes || c != '>') {
      rest += c;
      continue;
    }
    Redirect r;
    // A 1 or 2 before '>' is taken as the stream number only when it stands alone, at the start or
    // after a blank; in "echo x2>f" the 2 stays text.
    if (!rest.empty() && (rest.back() == '1' || rest.back() == '2') &&
        (rest.size() == 1 || rest[rest.size() - 2] == ' ' || rest[rest.size() - 2] == '\t')) {
      // A 2> target is still created, but deliver writes nothing to it.
      r.stderrOnly = rest.back() == '2';
      rest.pop_back();
    }
    if (i + 1 < text.size() && text[i + 1] == '>') {
      r.append = true;
      ++i;
    }
    size_t j = i + 1;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
    std::string target;
    // A quoted target runs to its closing quote, or to the end when unclosed; an unquoted one
    // stops at a blank, '>' or '<'.
    if (j < text.size() && text[j] == '"') {
      const size_t close = text.find('"', j + 1);
      const size_t end = close == std::string::npos ? text.size() : close;
      target = text.substr(j + 1, end - j - 1);
      j = end + 1;
    } else {
      while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != '>' && text[j] != '<') target += text[j++];
    }
    r.target = target;
    redirects->push_back(r);
    // Setting i to j - 1 lets the loop's ++i resume right after the target.
    i = j - 1;
  }
  return rest;
}

// A command interpreter working through its lines: one per process.
struct Interpreter {
  // line and command are the positions in lines and commands; both survive a wait, so Step resumes
  // exactly where it stopped.
  uint32_t pid = 0;
  std::vector<std::string> lines;
  bool batch = false;
  std::string batchPath;
  size_t line = 0;
  std::vector<Command> commands;  // of the current line
  size_t command = 0;
  std::string cwd;
  // The last command's result; Finish makes it the process's exit code.
  uint32_t errorLevel = 0;
  int depth = 0;
  // The program the interpreter waits for, and where its output goes.
  uint32_t waitingFor = 0;
  std::vector<Redirect> waitingRedirects;
};

void Step(const std::shared_ptr<Interpreter>& in);

void Finish(Interpreter& in) {
  // A killed process already has its end recorded, so it is left alone; a process that cannot be
  // found is ignored.
  if (Process* p = Find(in.pid)) {
    if (!p->killed) {
      p->endMs = M().clockMs;
      p->exitCode = in.errorLevel;
      Ended(p->pid);
    }
  }
}

// Runs one command; true when the interpreter must wait for a program.
bool RunCommand(const std::shared_ptr<Interpreter>& in, const std::string& rawText) {
  std::string text = Trim(rawText);
  while (!text.empty() && text[0] == '@') text = Trim(text.substr(1));
  if (text.empty() || text.rfind("::", 0) == 0) return false;

  std::string file;
  bool systeminfoAppend = false;
  // The systeminfo line is answered directly with one "OS Name:" line carrying the machine's
  // caption; errorLevel is 1 when its output file cannot be opened.
  if (SystemInfoLine(text, &file, &systeminfoAppend)) {
    const std::string target = Combine(in->cwd, file);
    if (OpenRedirect(target, systeminfoAppend)) {
      WriteRedirect(target, "OS Name:                   " + M().caption + "\r\n");
      in->errorLevel = 0;
    } else {
      in->errorLevel = 1;
    }
    return false;
  }

  std::vector<Redirect> redirects;
  const std::string command = Trim(TakeRedirects(text, &redirects));
  for (const Redirect& r : redirects) {
    // Every target is created or truncated before the command runs; one that cannot be opened
    // stops the command with errorLevel 1.
    if (!OpenRedirect(Combine(in->cwd, r.target), r.append)) {
      in->errorLevel = 1;  // "The system cannot find the path specified."
      return false;
    }
  }
  auto deliver = [&](const std::string& output) {
    for (const Redirect& r : redirects)
      if (!r.stderrOnly) WriteRedirect(Combine(in->cwd, r.target), output);
  };

  std::string rest;
  const std::string first = FirstToken(command, &rest);
  const std::string word = Upper(Unquote(first));
  // "cd\" and "cd.." are one word to cmd.
  if (word == "CD" || word == "CHDIR" || word.rfind("CD\\", 0) == 0 || word == "CD..") {
    // For "cd\x" or "cd.." the target is the word after its first two letters ("cd.." gives "..");
    // for "cd x" and "chdir x" it is the rest of the line.
    std::string target = word.size() > 2 && word != "CHDIR" ? Unquote(first).substr(2) : rest;
    target = Trim(target);
    if (Upper(target).rfind("/D", 0) == 0) target = Trim(target.substr(2));
    target = Unquote(target);
    if (target.empty()) return false;
    const std::string folder = Combine(in->cwd, target);
    const Resolved r = Resolve(folder);
    if (r.exists && r.isDir) {
      // A trailing backslash is removed except on a root such as "C:\", whose three characters are
      // kept.
      in->cwd = folder.size() > 3 && folder.back() == '\\' ? folder.substr(0, folder.size() - 1) : folder;
      in->errorLevel = 0;
    } else {
      in->errorLevel = 1;
    }
    return false;
  }
  if (word.size() == 2 && word[1] == ':') {
    in->errorLevel = word == "C:" ? 0 : 1;  // only C: exists
    return false;
  }
  if (word == "REM" || word == "SET" || word == "TITLE" || word == "PAUSE") return false;
  if (word == "ECHO" || word.rfind("ECHO.", 0) == 0) {
    const std::string u = Upper(Trim(rest));
    // Bare echo, echo on and echo off print nothing; "echo.hi" writes "hi" and CR LF.
    if (word == "ECHO" && (u == "OFF" || u == "ON" || u.empty())) return false;
    deliver((word == "ECHO" ? rest : Unquote(first).substr(5)) + "\r\n");
    in->errorLevel = 0;
    return false;
  }
  if (word == "EXIT") {
    std::string code = Trim(rest);
    if (Upper(code).rfind("/B", 0) == 0) code = Trim(code.substr(2));
    // The code is read with atoll and narrowed to 32 bits, so no number gives 0; moving line past
    // the end and clearing commands makes Step finish on its next turn.
    in->errorLevel = static_cast<uint32_t>(std::atoll(code.c_str()));
    in->line = in->lines.size();
    in->commands.clear();
    return false;
  }
  std::string program = command;
  if (word == "CALL") program = rest;
  std::string arguments;
  const std::string image = FindProgram(FirstToken(program, &arguments), in->cwd);
  if (image.empty()) {
    // A program FindProgram cannot locate leaves errorLevel at kNotRecognized and starts nothing.
    in->errorLevel = kNotRecognized;
    return false;
  }
  const Started started = Start(image, arguments, in->pid, in->cwd, in->depth + 1);
  // The program's output from Start goes to the redirections at once, before its end is known.
  deliver(started.output);
  const Process* p = Find(started.pid);
  // A program still running suspends the interpreter; otherwise its exit code, or 1 when the
  // process cannot be found, becomes errorLevel.
  if (p != nullptr && Running(*p)) {
    in->waitingFor = started.pid;
    return true;
  }
  in->errorLevel = p != nullptr ? p->exitCode : 1;
  return false;
}

// Works through the commands until one must be waited for or all are done.
void Step(const std::shared_ptr<Interpreter>& in) {
  // An interpreter whose process is no longer alive runs no further commands and does not call
  // Finish.
  if (!Alive(in->pid)) return;
  // Resuming after a wait: the awaited program's exit code becomes errorLevel, 1 if it can no
  // longer be found.
  if (in->waitingFor != 0) {
    const Process* p = Find(in->waitingFor);
    in->errorLevel = p != nullptr ? p->exitCode : 1;
    in->waitingFor = 0;
  }
  while (true) {
    if (in->command >= in->commands.size()) {
      if (in->line >= in->lines.size()) {
        Finish(*in);
        return;
      }
      // Percent references are expanded just before a line is split, so each line sees the
      // environment as it is then.
      std::string text = ExpandPercent(in->lines[in->line++], in->batch, in->batchPath);
      std::string file;
      bool append = false;
      // The systeminfo pipe is one command of its own.
      in->commands = SystemInfoLine(text, &file, &append) ? std::vector<Command>{{text, ""}} : SplitCommands(text);
      in->command = 0;
    }
    const Command c = in->commands[in->command++];
    // && skips its command after a failure and || after a success; a skipped command leaves
    // errorLevel as it was, so in "a && b || c" a failing a runs c.
    if (c.joinedBy == "&&" && in->errorLevel != 0) continue;
    if (c.joinedBy == "||" && in->errorLevel == 0) continue;
    if (c.joinedBy == "|") {
      in->errorLevel = 255;  // pipes other than the systeminfo line are not simulated
      continue;
    }
    if (RunCommand(in, c.text)) {
      // The lambda holds a copy of the shared_ptr, so the interpreter lives until the program
      // ends.
      WhenEnded(*Find(in->waitingFor), [in] { Step(in); });
      return;
    }
  }
}

}  // namespace

void RunInterpreter(uint32_t pid, std::vector<std::string> lines, bool batch, const std::string& batchPath,
                    const std::string& cwd, int depth) {
  auto in = std::make_shared<Interpreter>();
  in->pid = pid;
  in->cwd = cwd;
  in->depth = depth;
  in->batch = batch;
  in->batchPath = batchPath;
  in->lines = std::move(lines);
  Step(in);
}

// In a batch, %% becomes %, %~dp0 the batch file's folder with a trailing backslash, %0 its path
// and %1 to %9 nothing; %NAME% with TEMP=C:\T turns "%TEMP%\x" into "C:\T\x", while an unset name
// vanishes in a batch but stays as typed on a command line.
std::string ExpandPercent(const std::string& line, bool batch, const std::string& batchPath) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '%') {
      out += line[i];
      continue;
    }
    if (batch && i + 1 < line.size() && line[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    if (batch && line.compare(i, 5, "%~dp0") == 0) {
      out += FolderOf(batchPath) + "\\";
      i += 4;
      continue;
    }
    if (batch && i + 1 < line.size() && line[i + 1] >= '0' && line[i + 1] <= '9') {
      if (line[i + 1] == '0') out += batchPath;
      ++i;
      continue;
    }
    const size_t close = line.find('%', i + 1);
    // close > i + 1 rejects an empty name such as "%%" outside a batch; that % is copied as it
    // stands.
    if (close != std::string::npos && close > i + 1) {
      bool found = false;
      const std::string value = EnvironmentValue(line.substr(i + 1, close - i - 1), &found);
      if (found) {
        out += value;
        i = close;
        continue;
      }
      if (batch) {
        i = close;
        continue;
      }
    }
    out += '%';
  }
  return out;
}

// Leading switches are skipped up to /C or /K; /S forces the outer quotes to be removed.
std::string CmdCommandText(const std::string& arguments) {
  std::string rest = Trim(arguments);
  bool strip = false;
  while (rest.size() >= 2 && rest[0] == '/') {
    const char option = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[1])));
    rest = Trim(rest.substr(2));
    if (option == 'S') strip = true;
    if (option == 'C' || option == 'K') break;
  }
  if (rest.empty() || rest[0] != '"') return rest;
  const size_t quotes = std::count(rest.begin(), rest.end(), '"');
  // Without /S and with exactly two quotes, they are kept when the quoted text has a blank, no
  // special character, and names a program FindProgram finds.
  if (!strip && quotes == 2) {
    const std::string inner = rest.substr(1, rest.find('"', 1) - 1);
    const bool special = inner.find_first_of("&<>()@^|") != std::string::npos;
    const bool blank = inner.find_first_of(" \t") != std::string::npos;
    if (!special && blank && !FindProgram("\"" + inner + "\"").empty()) return rest;
  }
  // Otherwise the first and last quotes are removed: "a.exe" "x" becomes a.exe" "x.
  const size_t last = rest.rfind('"');
  return rest.substr(1, last - 1) + rest.substr(last + 1);
}


}  // namespace sim
