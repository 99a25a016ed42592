/*
 * Keeps the run log. OpenRunLog stops a second instance and finds the program folder. It starts a
 * fresh log when the old one is over the size limit, opens the log and writes the start lines.
 * Every later entry goes through WriteLog or WriteLogTwoLines, which bound the text, clean it and
 * add a time stamp. A failed open or write is reported once on stderr and sets LogFailed. EndRun
 * turns LogFailed into kExitLogUnwritable when the run would otherwise exit with 0, and it ends by
 * throwing RunEnded, so it never returns to its caller.
 */
#include "platform/log.h"

#include <algorithm>
#include <cstdio>

#include "platform/filewrite.h"
#include "platform/regfiles.h"
#include "base/text.h"
#include "base/error.h"
#include "platform/instance.h"

namespace {

// The log is where a run explains itself; when it cannot be written, say so
// where the caller of the program can see it, once.
void ReportLogFailure(RunContext& rc, const std::string& what, long code) {
  if (rc.LogFailed) return;
  rc.LogFailed = true;
  std::string text;
  // The system text is used only when FormatMessage succeeds; otherwise the stderr line ends with
  // the bare code.
  if (os::FormatMessage(static_cast<uint32_t>(code), false, &text)) text = TrimBlanks(text);
  std::fprintf(stderr, "avdefupdate: %s %s\\%s: %ld%s%s\n", what.c_str(), rc.AppFolder.c_str(),
               kLogFileName, code, text.empty() ? "" : "-", text.c_str());
}

}  // namespace

namespace {

// One line of at most kMaxLogMessage characters, whatever the text holds.
std::string LogLinePart(std::string_view text) {
  // Control characters other than tab become spaces, so one entry never spans lines. Longer text
  // is cut to kMaxLogMessage and gains its full length, for example " ... (9000 bytes)".
  std::string out(text.substr(0, std::min(text.size(), kMaxLogMessage)));
  for (char& ch : out) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7F) ch = ' ';
  }
  if (text.size() > kMaxLogMessage) out += " ... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

void WriteLogBytes(RunContext& rc, std::string body) {
  try {
    if (!rc.LogStream.valid()) return;
    // A torn line stays torn, but the next entry does not join it.
    std::string line = rc.LogLineTorn ? "\r\n" : "";
    line += FormatLogTime(os::Now());
    line += '\t';
    line += body;
    line += "\r\n";
    const long err = os::WriteFileHandle(rc.LogStream, line);
    // A failed write sets the flag so that the next entry starts with a line break; a good write
    // clears it.
    rc.LogLineTorn = err != 0;
    if (err != 0) ReportLogFailure(rc, "cannot write the run log", err);
  } catch (...) {
    // A lost log line must never disturb the run.
  }
}

}  // namespace

void WriteLog(RunContext& rc, std::string_view message) {
  try {
    // The bare "\r\n" that EndRun writes passes through uncleaned, so that entry is a time stamp
    // followed by an empty line.
    WriteLogBytes(rc, message == "\r\n" ? std::string("\r\n") : LogLinePart(message));
  } catch (...) {
  }
}

void WriteLogTwoLines(RunContext& rc, std::string_view heading, std::string_view message) {
  try {
    // Heading and message are bounded separately and joined by a line break, the one way an entry
    // spans two lines.
    WriteLogBytes(rc, LogLinePart(heading) + "\r\n" + LogLinePart(message));
  } catch (...) {
  }
}

void DeleteFileLogged(RunContext& rc, const std::string& path) {
  WriteLog(rc, "MSG : Deleting File " + path);
  DeleteWorkingFile(rc, path);
}

void DeleteWorkingFile(RunContext& rc, const std::string& path) {
  try {
    (void)os::SetFileAttributes(path, os::kFileAttributeNormal);  // the delete's result decides
    // A file that stays would be met again by every later run: say why.
    if (const long err = os::DeleteFile(path); err != 0 && os::FileExists(path)) {
      WriteLog(rc, "ERR : Could not delete " + path + ". ErrDesc: " + ErrorCause(rc, err));
    }
  } catch (...) {
  }
}

namespace {

std::string ExeBaseName() {
  std::string module = os::GetModuleFileName();
  size_t slash = module.find_last_of('\\');
  std::string name = slash == std::string::npos ? module : module.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string ExeFolder() {
  std::string module = os::GetModuleFileName();
  size_t slash = module.find_last_of('\\');
  return slash == std::string::npos ? std::string() : module.substr(0, slash);
}

}  // namespace

void OpenRunLog(RunContext& rc) {
  if (AnotherInstanceRunning()) throw RunEnded{kExitSecondInstance};

  rc.AppFolder = GetShortpath(rc, ExeFolder());

  const std::string logPath = rc.AppFolder + "\\" + kLogFileName;
  uint64_t size = 0;
  // The old log is deleted once it is larger than kLogSizeLimitKb kilobytes; a size that cannot be
  // read keeps it.
  if (os::FileExists(logPath) && os::GetFileSize(logPath, &size) == 0 &&
      static_cast<double>(size) / 1024.0 > static_cast<double>(kLogSizeLimitKb)) {
    // The log is not open yet, so WriteLogBytes drops the lines DeleteFileLogged writes here.
    DeleteFileLogged(rc, logPath);
    os::Sleep(1000);
  }

  os::FileHandle stream;
  // An existing log is appended to; otherwise a new one is created.
  long err = os::FileExists(logPath) ? os::OpenFile(logPath, os::OpenMode::kAppendExisting, &stream)
                                     : os::OpenFile(logPath, os::OpenMode::kCreateAlways, &stream);
  if (err != 0) {
    ReportLogFailure(rc, "cannot open the run log", err);
    // After the stderr line, a missing path and any other failure are raised as different runtime
    // errors.
    if (err == os::kErrorPathNotFound || err == os::kErrorFileNotFound) throw RtError::PathNotFound();
    throw RtError::PermissionDenied();
  }
  rc.LogStream = std::move(stream);

  WriteLog(rc, "MSG : Application Started");
  WriteLog(rc, "MSG : CommandLine Parameters are :: " + TrimSpaces(os::GetCommandLineArgs()));
  rc.ExeVersion = os::GetFileVersion(rc.AppFolder + "\\" + ExeBaseName() + ".exe");
  WriteLog(rc, "MSG : Exe Version :: " + rc.ExeVersion);
}

void EndRun(RunContext& rc, int exitCode) {
  WriteLog(rc, "MSG : Application Ended");
  WriteLog(rc, "====================================END====================================================");
  WriteLog(rc, "\r\n");
  rc.StatusOpen = false;
  rc.LogStream.Close();
  // Throwing RunEnded carries the exit code out; a 0 becomes kExitLogUnwritable when any log open
  // or write failed.
  throw RunEnded{exitCode == 0 && rc.LogFailed ? kExitLogUnwritable : exitCode};
}

void LogRefusedDocumentType(RunContext& rc, const std::string& operation) {
  WriteLog(rc, "ERR : " + operation +
                   " - Refused an XML document with a document type declaration (DTD); its entities are not read");
}
