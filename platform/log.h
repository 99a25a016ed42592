// The run log: AntivirusAutoUpdLog_New.log in the program's folder.
#pragma once

#include <string>
#include <string_view>

#include "platform/context.h"

constexpr const char* kLogFileName = "AntivirusAutoUpdLog_New.log";
constexpr uint64_t kLogSizeLimitKb = 2048;
// Exit code of a run whose log could not be opened or written (the reason is on stderr).
constexpr int kExitLogUnwritable = 3;

// The longest message one log entry holds; a longer one is cut and ends with
// " ... (<n> bytes)".
constexpr size_t kMaxLogMessage = 2048;

// Appends time stamp, TAB, message and CR LF. Never fails towards the caller.
// Every entry is one line of at most kMaxLogMessage characters after the TAB:
// CR, LF and the other control characters (TAB excepted) become blanks, so no
// text can start a line of its own. Text from outside the agent (registry and
// INI values, file contents, tool output, replies) goes into a message only
// through LogExcerpt (base/text.h), which also cuts it at 512 characters.
// The one exception: a message that is exactly CR LF writes the time stamp
// line and an empty line, the separator before a banner and after a run.
void WriteLog(RunContext& rc, std::string_view message);

// The deliberate two-line entries: time stamp, TAB, heading, CR LF, message,
// CR LF; each part is kept to one line as WriteLog keeps a message. For
//   WriteLogTwoLines(rc, "[McaFee Antivirus Update]",
//                    "MSG : McaFee Definition After Live Update :" + LogExcerpt(after));
// and the "[MES Antivirus Update]" entries; no other entry spans two lines.
void WriteLogTwoLines(RunContext& rc, std::string_view heading, std::string_view message);

// Opens the log and writes the start lines. Errors reach the caller (RtError).
void OpenRunLog(RunContext& rc);

// Writes the end lines, closes the run's streams and ends the run (throws
// RunEnded, which the program's entry turns into the process exit).
[[noreturn]] void EndRun(RunContext& rc, int exitCode = 0);

// Logs "MSG : Deleting File " + path, then deletes it; errors ignored.
void DeleteFileLogged(RunContext& rc, const std::string& path);
// Deletes a working file (tool output, batch file, a copy) without a line of
// its own; one that stays logs "ERR : Could not delete <path>. ErrDesc: "
// and the system's reason, since every later run would meet it.
void DeleteWorkingFile(RunContext& rc, const std::string& path);

// The line for an XML document refused for its document type declaration,
// the same on every backend: "ERR : <operation> - Refused an XML document
// with a document type declaration (DTD); its entities are not read".
void LogRefusedDocumentType(RunContext& rc, const std::string& operation);
