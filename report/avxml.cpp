#include "report/avxml.h"

#include <cstdio>

#include "base/dates.h"
#include "base/error.h"
#include "base/text.h"
#include "platform/filewrite.h"
#include "platform/log.h"
#include "platform/os.h"
#include "platform/regfiles.h"

namespace {

constexpr const char* kUtf8Bom = "\xEF\xBB\xBF";
// A body this long is not one this agent wrote; reading stops there.
constexpr uint32_t kMaxStoredBody = 16u << 20;

// The whole value, however long: the read is repeated with a larger buffer
// while it fills the buffer.
std::string ReadWholeIniValue(const std::string& path, const std::string& section, const std::string& key) {
  std::string value;
  for (uint32_t size = 5000;; size *= 2) {
    const uint32_t n = os::GetPrivateProfileString(section, key, "", size, path, &value);
    if (n + 1 < size || size >= kMaxStoredBody) return value;
  }
}

std::string Today() {
  const DateTime t = os::Now();
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", t.day, t.month, t.year);
  return text;
}

// The state file with both values set, written in one step.
bool WriteAvState(RunContext& rc, const std::string& path, const std::string& today, const std::string& body) {
  // Both values in one write: a kill cannot leave today's date beside an old body.
  return WriteIniValues(rc, path, {{"ScanDate", "Date", today}, {"Data", "AVData", body}});
}

// Writes through the checked writer; a failure is logged with the file and
// the system's reason, then ends the procedure as a run-time error.
void WriteOrThrow(RunContext& rc, const std::string& path, const std::string& bytes) {
  if (const long err = ReplaceFileAtomically(path, bytes); err != os::kErrorSuccess) {
    WriteLog(rc, "ERR : Could not write " + path + ". ErrDesc: " + ErrorCause(rc, err));
    throw FileSystemError(err);
  }
}

}  // namespace

std::string AntivirusInfoDocument(const std::string& scanDate, const std::string& regId, const std::string& body) {
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>") + "<AntivirusInfo xmlns:xsd=\"" +
         kXmlSchemaNamespace + "\" xmlns=\"" + kAntivirusInfoNamespace + "\" scanDate=\"" + scanDate +
         "\" regId= \"" + regId + "\">" + body + "</AntivirusInfo>";
}

AvHandOver DecideAvHandOver(const std::string& storedDate, const std::string& storedBody,
                            const std::string& today, const std::string& body) {
  if (storedDate != today) return AvHandOver::kFirstOfDay;
  return TrimSpaces(body) == storedBody ? AvHandOver::kUnchanged : AvHandOver::kChanged;
}

void fncCreateAVXML(RunContext& rc) {
  std::string outputPath;
  try {
    const std::string today = Today();
    const std::string statePath = rc.AgentInstallPath + kAvStateFile;
    std::string storedBody, storedDate;
    if (os::FileExists(statePath)) {
      storedBody = TrimSpaces(ReadWholeIniValue(statePath, "Data", "AVData"));
      storedDate = TrimSpaces(ReadWholeIniValue(statePath, "ScanDate", "Date"));
    }
    // The document says it is UTF-8 while the agent's text is ANSI; the state
    // keeps the body as it was handed over, so that like is compared with like.
    const std::string body = os::AnsiToUtf8(rc.AntivirusElements);
    const std::string document = AntivirusInfoDocument(rc.RunStartTime, os::AnsiToUtf8(rc.RegId), body);
    const AvHandOver decision = DecideAvHandOver(storedDate, storedBody, today, body);
    if (decision == AvHandOver::kUnchanged) WriteLog(rc, "MSG : No Diff Found AV data not posted.");
    if (decision == AvHandOver::kChanged) WriteLog(rc, "MSG : AV Diff found .");

    const std::string name = "defrecord_N_" + rc.RegId + "_" + FormatFileTime(os::Now()) + ".txt";
    outputPath = rc.AppFolder + "\\" + name;
    const std::string bytes = kUtf8Bom + document;
    WriteOrThrow(rc, outputPath, bytes);
    WriteLog(rc, "Successfully Write the File in UFT-8 Format, WriteUTF8OBJ");

    if (decision != AvHandOver::kUnchanged) {
      // The collecting agent sees the document under its name only once it is whole.
      const std::string posted = rc.AgentInstallPath + "NDataPost\\" + name;
      WriteOrThrow(rc, posted, bytes);
      // Only a document that reached NDataPost counts as handed over; a
      // failed state write means a second hand-over later the same day.
      (void)WriteAvState(rc, statePath, today, body);
    }
    DeleteFileLogged(rc, outputPath);
  } catch (...) {
    const RtError e = CurrentError();
    if (!outputPath.empty()) DeleteFileLogged(rc, outputPath);
    WriteLog(rc, "ERR : fncCreateAVXML : " + std::to_string(e.number) + e.description);
  }
}
