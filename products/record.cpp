/*
 * Turns one product's definitions into the run's record and checks records already written.
 * fncsetLogFile_New cleans the four definition strings in place. For a VXNA agent it then appends
 * an escaped Antivirus element to rc.AntivirusElements. Otherwise it writes nine tagged CRLF lines
 * to a data file whose name no other record of the run holds, and copies that file to the agent's
 * Status folder. WriteRecord, WriteCALog and AVPresence_check all reach it, and AVPresence_check
 * reads the rc.RecordWritten flag it sets. IsCompleteRecord checks bytes against the same
 * kRecordTags layout the writer uses.
 */
#include "products/record.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "platform/filewrite.h"
#include "platform/regfiles.h"
#include "base/error.h"
#include "platform/log.h"
#include "base/text.h"

// Every CRLF pair and every blank is removed before TrimAtNull and TrimSpaces run, so "1.2 3"
// followed by CRLF becomes "1.23". A lone CR or LF is left for OneLine in the caller.
std::string NormaliseDefinition(const std::string& value) {
  std::string v = ReplaceAll(value, "\r\n", "");
  v = ReplaceAll(v, " ", "");
  return TrimSpaces(TrimAtNull(v));
}

// The hundredths come from integer division of the milliseconds, so 250 ms and 259 ms both give
// 25. %.7g drops trailing zeros, so 33307.50 prints as "33307.5" and the name gets "333075" after
// the FormatFileTime text.
std::string DataFileName(const std::string& regId, const os::LocalTime& t) {
  // Seconds since midnight to the hundredth, as a single-precision number
  // prints: 33307.25 -> "3330725", a whole number without fraction digits.
  const float seconds = static_cast<float>(t.hour * 3600 + t.minute * 60 + t.second) +
                        static_cast<float>(t.millisecond / 10) / 100.0f;
  char timer[32];
  std::snprintf(timer, sizeof timer, "%.7g", static_cast<double>(seconds));
  return "defrecord_" + regId + "_AV_" + FormatFileTime(t) + ReplaceAll(timer, ".", "") + ".txt";
}

// Only &, <, > and the double quote are replaced; an apostrophe passes through unchanged.
std::string XmlEscape(const std::string& value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

// Keeps the data file at nine lines whatever a value from outside holds.
std::string OneLine(const std::string& value) { return ControlsToSpaces(value); }

// The writer pairs these tags with its values array by index, and IsCompleteRecord expects them in
// this order. A tag added here needs a value in the same place.
constexpr const char* kRecordTags[] = {"regid",    "sdt",      "category",   "bcurdef", "blastdef",
                                       "acurdef",  "alastdef", "bscanengno", "status"};

// A name no other record of this run has taken: within one hundredth of a
// second two records would share a name and the later would replace the earlier.
std::string UniqueDataFilePath(RunContext& rc) {
  // Each pass rebuilds the name from the current time. The 10 ms sleep after a clash moves the
  // clock by about one hundredth of a second, the step the name resolves. The loop has no bound
  // and ends only on a free name.
  for (;;) {
    const std::string name = DataFileName(rc.RegId, os::Now());
    const bool taken =
        std::find(rc.DataFileNamesUsed.begin(), rc.DataFileNamesUsed.end(), name) !=
            rc.DataFileNamesUsed.end() ||
        os::FileExists(rc.AppFolder + "\\" + name) ||
        os::FileExists(rc.AgentInstallPath + "Status\\" + name);
    if (!taken) {
      rc.DataFileNamesUsed.push_back(name);
      return rc.AppFolder + "\\" + name;
    }
    os::Sleep(10);
  }
}

}  // namespace

// The four definitions are references and are overwritten with their cleaned form, so callers that
// pass fields of rc see those fields change. Any exception is logged with CurrentError's number
// and text, and the call returns false.
bool fncsetLogFile_New(RunContext& rc, const std::string& category, std::string& beforeCurrent,
                       std::string& beforeLast, std::string& afterCurrent, std::string& afterLast,
                       const std::string& scanEngine, const std::string& status) {
  try {
    for (std::string* field : {&beforeCurrent, &beforeLast, &afterCurrent, &afterLast}) {
      *field = TrimSpaces(OneLine(NormaliseDefinition(*field)));
    }

    if (rc.AgentType == "VXNA") {
      auto element = [](const char* tag, const std::string& value) {
        return std::string("<") + tag + ">" + XmlEscape(value) + "</" + tag + ">";
      };
      // Only this branch escapes values for XML. Category, engine and status are flattened with
      // OneLine here, because the definitions already were.
      rc.AntivirusElements += "<Antivirus>" + element("Category", OneLine(category)) +
                              element("BCurrentDefinition", beforeCurrent) +
                              element("BLastDefinition", beforeLast) +
                              element("ACurrentDefinition", afterCurrent) +
                              element("ALastDefinition", afterLast) +
                              element("BScanEngineNumber", OneLine(scanEngine)) +
                              element("StatusDetail", OneLine(status)) + "</Antivirus>";
      rc.RecordWritten = true;
      return true;
    }

    const std::string path = UniqueDataFilePath(rc);
    // Set before the write, so it names the attempted file even when the write fails.
    rc.DataFilePath = path;
    // Order follows kRecordTags: RegId fills regid and RunStartTime fills sdt.
    const std::string values[] = {TrimSpaces(rc.RegId), rc.RunStartTime, category, beforeCurrent, beforeLast,
                                  afterCurrent, afterLast, scanEngine, status};
    std::string content;
    for (size_t i = 0; i < std::size(kRecordTags); ++i) {
      content += std::string("<") + kRecordTags[i] + ">" + OneLine(values[i]) + "</" + kRecordTags[i] + ">\r\n";
    }
    // All nine lines reach the disk together, or the record is not written.
    if (!WriteFileChecked(rc, path, content, "ERR : Failed to write data to DATA File ")) return false;
    WriteLog(rc, "MSG : Successfully created file " + path);
    // Set once the file is on disk, so a failed copy below is only logged and the call still
    // returns true.
    rc.RecordWritten = true;

    const std::string status_folder = rc.AgentInstallPath + "Status\\";
    if (fncCopyFile(rc, status_folder)) {
      WriteLog(rc, "MSG : File " + path + " Copied Successfully To " + status_folder);
    } else {
      WriteLog(rc, "ERR : File " + path + " Could Not be Copied To " + status_folder);
    }
    return true;
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : function fncsetLogFile_New. ErrDesc: " + std::to_string(e.number) + " " + e.description);
    return false;
  }
}

// Takes the definitions by value, so callers' strings and literals are not changed by the in-place
// cleaning.
bool WriteRecord(RunContext& rc, const std::string& category, std::string beforeCurrent,
                 std::string beforeLast, std::string afterCurrent, std::string afterLast,
                 const std::string& scanEngine, const std::string& status) {
  return fncsetLogFile_New(rc, category, beforeCurrent, beforeLast, afterCurrent, afterLast,
                           scanEngine, status);
}

// Only the after value decides the outcome. An empty one writes no record and adds a status
// sentence naming the category. Otherwise before and after go to the current fields with status
// "1".
void WriteCALog(RunContext& rc, const std::string& category, const std::string& before,
                const std::string& after) {
  try {
    if (!after.empty()) {
      WriteRecord(rc, category, before, "", after, "", "", "1");
    } else {
      rc.StatusDescription += "Failed to read " + category + " AV Definition.";
    }
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : Function WriteCALog. ErrDesc: " + std::to_string(e.number) + " " + e.description);
  }
}

// Returns false whenever it had to write the NOTSUPPORTED_NOTINSTALLED record. That happens when
// no product was found, or when a found product's record was never written, for example because
// its data file write failed.
bool AVPresence_check(RunContext& rc) {
  try {
    if (!rc.ProductFound || !rc.RecordWritten) {
      WriteRecord(rc, "NOTSUPPORTED_NOTINSTALLED", "", "", "", "", "", "0");
      return false;
    }
    return true;
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : in AVPresence_check " + std::to_string(e.number) + "  " + e.description);
    return false;
  }
}

// Walks the tags in order, with pos at the start of each line. A line must begin with the open tag
// and end with the close tag and CRLF. pos must then land exactly on the end, so any bytes after
// the ninth line fail the check.
bool IsCompleteRecord(const std::string& bytes) {
  size_t pos = 0;
  for (const char* tag : kRecordTags) {
    const std::string open = std::string("<") + tag + ">";
    const std::string close = std::string("</") + tag + ">\r\n";
    if (bytes.compare(pos, open.size(), open) != 0) return false;
    const size_t end = bytes.find("\r\n", pos);
    if (end == std::string::npos) return false;
    const size_t lineEnd = end + 2;
    // Rejects a line too short to hold both tags, such as "<regid>" followed directly by CRLF,
    // before the close tag is compared.
    if (lineEnd - pos < open.size() + close.size() ||
        bytes.compare(lineEnd - close.size(), close.size(), close) != 0) {
      return false;
    }
    // One line per field: no bare CR or LF inside a value.
    if (bytes.find_first_of("\r\n", pos) != end) return false;
    pos = lineEnd;
  }
  return pos == bytes.size();
}
