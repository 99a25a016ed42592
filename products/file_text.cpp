/*
 * Reads definition files and tool output under a fixed size cap, and screens strings before they
 * are used as definitions or paths. ReadDefinitionFile is the shared reader: ReadTextLines and
 * ReadToolOutput call it, and ReadIniDefinition applies the same kMaxDefinitionFileBytes limit
 * with its own whole-file read. CheckedDefinition and CheckedPath return the input unchanged or an
 * empty string, so callers take empty as refused. AcceptedDefinition adds a log line through the
 * RunContext when it refuses a value. The rest are small string helpers for folders and version
 * text.
 */
#include "products/file_text.h"

#include "base/error.h"
#include "base/text.h"
#include "platform/log.h"
#include "platform/os.h"
#include "platform/regfiles.h"

RtError FileTooLargeError(const std::string& path) {
  // The message carries the path and the limit, 16777216 bytes (16 << 20).
  return {7, "Out of memory: " + path + " is larger than " + std::to_string(kMaxDefinitionFileBytes) +
                 " bytes, not read"};
}

std::string ReadDefinitionFile(const std::string& path) {
  uint64_t size = 0;
  // Checking the size first keeps a file over the limit from being loaded at all; a failing size
  // query throws before any read.
  if (const long err = os::GetFileSize(path, &size); err != 0) throw FileSystemError(err);
  if (size > kMaxDefinitionFileBytes) throw FileTooLargeError(path);
  std::string bytes;
  if (const long err = os::ReadWholeFile(path, &bytes); err != 0) throw FileSystemError(err);
  // It may have grown between the two calls.
  if (bytes.size() > kMaxDefinitionFileBytes) throw FileTooLargeError(path);
  return bytes;
}

std::vector<std::string> ReadTextLines(const std::string& path) {
  return SplitLines(ReadDefinitionFile(path));
}

bool ReadToolOutput(RunContext& rc, const std::string& path, std::string* bytes) {
  // Any exception is turned into a log line and false, not only an RtError; bytes is emptied so
  // the caller keeps no earlier content.
  try {
    *bytes = ReadDefinitionFile(path);
    return true;
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : Could not read " + path + ". ErrDesc: " + std::to_string(e.number) + "-" + e.description);
    bytes->clear();
    return false;
  }
}

std::string ReadIniDefinition(RunContext& rc, const std::string& section, const std::string& key,
                              uint32_t bufferSize, const std::string& path) {
  std::string value;
  const uint32_t count = os::GetPrivateProfileString(section, key, "", bufferSize, path, &value);
  // A count of 0 returns empty without a log line.
  if (count == 0) return {};
  const std::string what = path + " [" + section + "] " + key;
  // The value is taken as cut once the count reaches bufferSize - 1, so with 255 any count of 254
  // or more is refused. A bufferSize of 0 skips this test.
  if (bufferSize > 0 && count >= bufferSize - 1) {
    WriteLog(rc, "ERR : Refused value for " + what + " : longer than " + std::to_string(bufferSize - 1) +
                     " characters: " + LogExcerpt(value));
    return {};
  }
  uint64_t size = 0;
  std::string bytes;
  // The whole INI file is read a second time so that a NUL anywhere in it, or in the value,
  // refuses the value. A failing size query or read, or a file over the limit, refuses it the same
  // way.
  if (os::GetFileSize(path, &size) != 0 || size > kMaxDefinitionFileBytes ||
      os::ReadWholeFile(path, &bytes) != 0 || bytes.find('\0') != std::string::npos ||
      value.find('\0') != std::string::npos) {
    WriteLog(rc, "ERR : Refused value for " + what + " : the file holds a NUL or is not readable whole: " +
                     LogExcerpt(value));
    return {};
  }
  return AcceptedDefinition(rc, what, TrimSpaces(value));
}

std::vector<std::string> Subfolders(const std::string& folder) {
  std::vector<std::string> names;
  (void)os::ListFolders(folder, &names);  // an unlistable folder has no subfolders to look in
  return names;
}

std::string LastPart(const std::string& text) {
  // For example, "1.2.3" gives "3", "abc" gives "abc", and "abc." gives an empty string.
  const size_t dot = text.rfind('.');
  return dot == std::string::npos ? text : text.substr(dot + 1);
}

std::string CheckedDefinition(const std::string& value) {
  // At most 64 bytes pass. Tab, DEL and every byte above 0x7E fail, and an empty value comes back
  // empty.
  if (value.size() > kMaxDefinitionLength) return {};
  for (char c : value) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7E || c == '<' || c == '>') return {};
  }
  return value;
}

std::string AcceptedDefinition(RunContext& rc, const std::string& what, const std::string& value) {
  std::string checked = CheckedDefinition(value);
  // An empty input is returned without a log line, so only a real refusal is logged.
  if (checked.empty() && !value.empty()) WriteLog(rc, "ERR : Refused value for " + what + " : " + LogExcerpt(value));
  return checked;
}

std::string CheckedPath(const std::string& value) {
  // Lengths 0 to 259 pass and 260 or more are refused. Bytes from 0x20 up, non-ASCII ones
  // included, are kept.
  if (value.size() >= 260) return {};
  for (char c : value)
    if (static_cast<unsigned char>(c) < 0x20) return {};
  return value;
}

std::string WithBackslash(std::string folder) {
  // An empty folder becomes a lone backslash, and a folder already ending in one is returned as it
  // is.
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder;
}

std::string RemoveNoCase(const std::string& text, const std::string& word) {
  if (word.empty()) return text;
  const std::string upper = ToUpper(text), needle = ToUpper(word);
  std::string out;
  size_t pos = 0;
  // The search runs on upper-cased copies, while the pieces between hits are copied from the
  // original text at the same offsets. For text "aXbxc" and word "x", hits at 1 and 3 give "abc".
  for (size_t hit; (hit = upper.find(needle, pos)) != std::string::npos; pos = hit + needle.size())
    out.append(text, pos, hit - pos);
  return out + text.substr(pos);
}
