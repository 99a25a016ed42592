/*
 * Carries out the atomic write that the header describes and builds the checked copy and the INI
 * edits on top of it. Bytes go to a temporary file beside the target, which is then moved over the
 * target. The checked forms add one log line that uses ErrorCause's text when a step fails. A copy
 * reads the whole source and writes it before it touches the source. An INI edit reads the
 * existing file, applies every entry to that text and writes the result in one step.
 */
#include "platform/filewrite.h"

#include <vector>

#include "base/text.h"
#include "platform/log.h"
#include "platform/regfiles.h"

long ReplaceFileAtomically(const std::string& path, const std::string& bytes) {
  const std::string temp = path + kTempSuffix;
  long err = os::WriteWholeFile(temp, bytes);
  // The move is tried only after the temporary was written whole, so err holds the code of
  // whichever step failed first.
  if (err == os::kErrorSuccess) err = os::MoveFileEx(temp, path);
  // The failed step's code is the one to report; a temporary that stays is
  // removed by the next run's housekeeping.
  if (err != os::kErrorSuccess && os::FileExists(temp)) (void)os::DeleteFile(temp);
  return err;
}

std::string ErrorCause(RunContext& rc, long code) {
  const std::string text = fncFormatMessage(rc, static_cast<uint32_t>(code));
  // When fncFormatMessage gives nothing for the code, the bare number is returned, so the log line
  // still names a cause.
  return text.empty() ? std::to_string(code) : text;
}

bool WriteFileChecked(RunContext& rc, const std::string& path, const std::string& bytes,
                      std::string_view failureLine) {
  const long err = ReplaceFileAtomically(path, bytes);
  if (err == os::kErrorSuccess) return true;
  WriteLog(rc, std::string(failureLine) + path + ". ErrDesc: " + ErrorCause(rc, err));
  return false;
}

bool CopyFileChecked(RunContext& rc, const std::string& source, const std::string& destination,
                     bool deleteSource, std::string_view failureLine) {
  std::string bytes;
  long err = os::ReadWholeFile(source, &bytes);
  if (err != os::kErrorSuccess) {
    WriteLog(rc, std::string(failureLine) + source + ". ErrDesc: " + ErrorCause(rc, err));
    return false;
  }
  // The destination is written before anything happens to the source, so a failed write leaves the
  // source where it was.
  if (!WriteFileChecked(rc, destination, bytes, failureLine)) return false;
  if (!deleteSource) return true;
  // Clears read-only; the delete's own result says whether the file went.
  (void)os::SetFileAttributes(source, os::kFileAttributeNormal);
  err = os::DeleteFile(source);
  if (err != os::kErrorSuccess) {
    WriteLog(rc, "ERR : Could not delete " + source + " after copying it to " + destination +
                     ". ErrDesc: " + ErrorCause(rc, err));
    return false;
  }
  return true;
}

bool WriteIniValues(RunContext& rc, const std::string& path, const std::vector<IniEntry>& entries) {
  std::string text;
  if (os::FileExists(path)) {
    const long err = os::ReadWholeFile(path, &text);
    if (err != os::kErrorSuccess) {
      // Writing without the old content would lose its other sections.
      WriteLog(rc, "ERR : Could not read " + path + ". ErrDesc: " + ErrorCause(rc, err));
      return false;
    }
  }
  // Entries apply in order to the same text, so a key given twice ends with its last value, and
  // the file is written once for all of them.
  for (const IniEntry& e : entries) text = SetIniValue(text, e.section, e.key, ControlsToSpaces(e.value));
  return WriteFileChecked(rc, path, text);
}

bool WriteIniValue(RunContext& rc, const std::string& path, const std::string& section,
                   const std::string& key, const std::string& value) {
  return WriteIniValues(rc, path, {{section, key, value}});
}
