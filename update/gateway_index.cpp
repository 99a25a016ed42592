/*
 * Reads the gateway's definition index, a text file of header lines each followed by one value
 * line, into rc.GatewayIndex, and fetches gateway files into the program folder. ReadINIfile
 * splits the file into lines and matches each trimmed line against kHeaders. The line after a
 * match is taken as that header's value. A first pass collects every match, and a second pass
 * checks each value with UsableValue and hands it to Store, which fills the field. The Norton date
 * goes through NortonGatewayDate, which keeps only its calendar day. DownloadFile stands alone: it
 * checks the name and address, then transfers and logs the result and size.
 */
#include "update/gateway_index.h"

#include <map>
#include <vector>

#include "base/dates.h"
#include "base/error.h"
#include "base/text.h"
#include "platform/log.h"
#include "platform/transfer.h"

// Only year, month and day are compared, so a time of day in either value never matters.
bool IsZeroDate(const os::LocalTime& t) {
  const os::LocalTime& z = NortonValues::kZeroDate;
  return t.year == z.year && t.month == z.month && t.day == z.day;
}

// Fields other than the date keep the values a default-constructed os::LocalTime has.
os::LocalTime DateOnly(const os::LocalTime& t) {
  os::LocalTime d;
  d.year = t.year;
  d.month = t.month;
  d.day = t.day;
  return d;
}

namespace {

// An empty string is not a number here, so DigitGrouped returns it unchanged.
bool AllDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// The number pattern "####-##-##": the last two digits, two before them, the
// rest in front. Text that is not a number is left as it is.
std::string DigitGrouped(const std::string& text) {
  // Example: "123456789" (n = 9) gives "12345" + "-67" + "-89". Text of four digits or fewer, or
  // with any non-digit, is returned as it is.
  if (!AllDigits(text) || text.size() <= 4) return text;
  const size_t n = text.size();
  return text.substr(0, n - 4) + "-" + text.substr(n - 4, 2) + "-" + text.substr(n - 2);
}

// The line after "[DefDate-i32]". Every parse goes through ParseDateTime, so
// the result never depends on the machine's locale.
void NortonGatewayDate(RunContext& rc, const std::string& raw, bool log) {
  auto Say = [&rc, log](const std::string& message) {
    if (log) WriteLog(rc, message);
  };
  Say("MSG : Norton Definition on Gateway :: " + LogExcerpt(raw));
  os::LocalTime& field = rc.GatewayIndex.NortonDefDate;
  std::string text = TrimSpaces(raw);
  os::LocalTime parsed;
  // The eight characters are not checked to be digits; ParseDateTime decides whether the split
  // text is a date.
  if (text.size() == 8) {
    text = text.substr(0, 4) + "-" + text.substr(4, 2) + "-" + text.substr(6, 2);
    Say("MSG : Norton Definition on Gateway after splitting(####-##-##) :: " + LogExcerpt(text));
    os::LocalTime again;
    if (ParseDateTime(text, &parsed) && ParseDateTime(FormatRecordDate(parsed), &again)) {
      field = DateOnly(again);
    }
  } else if (ParseDateTime(text, &parsed)) {
    os::LocalTime again;
    if (ParseDateTime(FormatIsoDate(parsed), &again)) {
      field = DateOnly(again);
      Say("MSG : Norton Definition on Gateway after formating(YYYY-MM-DD) :: " + FormatShortDate(field));
    }
  }
  // The fallback also runs when the eight-character path failed, but for eight digits DigitGrouped
  // produces the same split as above.
  if (IsZeroDate(field)) {
    Say("MSG : Failed formating to YYYY-MM-DD");
    if (ParseDateTime(DigitGrouped(text), &parsed)) field = DateOnly(parsed);
    Say("MSG : Norton Definition on Gateway after splitting(####-##-##) :: " + FormatShortDate(field));
  }
}

// A value fit to keep: printable text of a sane length. A TAB is refused
// too: no definition or package path holds one, and it would reach the log.
bool UsableValue(const std::string& value) {
  if (value.size() > kDefIndexMaxLineChars) return false;
  for (const char ch : value) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// One member for each entry of kHeaders; Store switches on it to pick the field.
enum class Header {
  kNortonPath, kNortonDate, kMse, kMcAfee, kMcAfeePath, kTrend, kTrendPath, kCa, kCaInoculatePath, kCaPath,
};

struct HeaderRow {
  const char* text;
  Header header;
};

// In the order they are tested.
const HeaderRow kHeaders[] = {
    {"[DefPath-i32]", Header::kNortonPath},
    {"[DefDate-i32]", Header::kNortonDate},
    {"[MSEDefVersion]", Header::kMse},
    {"[DefVersion]", Header::kMcAfee},
    {"[McAfeeDefPath]", Header::kMcAfeePath},
    {"[TrendMicroDefVersion]", Header::kTrend},
    {"[TrendMicroDefPath]", Header::kTrendPath},
    {"[CAVetDefVersion]", Header::kCa},
    {"[CAInculateDefPath]", Header::kCaInoculatePath},
    {"[CAVetDefPath]", Header::kCaPath},
};

// Stores one header's value; true when the header counts towards the result.
// Its lines are logged only with log set.
bool Store(RunContext& rc, Header header, const std::string& line, bool log) {
  auto Say = [&rc, log](const std::string& message) {
    if (log) WriteLog(rc, message);
  };
  GatewayIndexValues& index = rc.GatewayIndex;
  const std::string value = TrimSpaces(line);
  switch (header) {
    case Header::kNortonPath:
      index.NortonDefPath = value;
      return true;
    case Header::kNortonDate:
      NortonGatewayDate(rc, line, log);
      return true;
    case Header::kMse:
      index.MSEDefVersion = value;
      Say("MSG : Microsoft SE Definition on Gateway :: " + LogExcerpt(value));
      return true;
    case Header::kMcAfee:
      index.McAfeeDefVersion = value;
      Say("MSG : McAfee Definition on Gateway :: " + LogExcerpt(value));
      return true;
    case Header::kMcAfeePath:
      index.McAfeeDefPath = value;
      return false;
    case Header::kTrend:
      index.TrendMicroDefVersion = value;
      Say("MSG : TrendMicro Definition on Gateway :: " + LogExcerpt(value));
      return true;
    case Header::kTrendPath:
      index.TrendMicroDefPath = value;
      return false;
    case Header::kCa:
      index.CAVetDefVersion = value;
      Say("MSG : Cavets Definition on Gateway :: " + LogExcerpt(value));
      return true;
    case Header::kCaInoculatePath:
      index.CAInculateDefPath = value;
      return false;
    case Header::kCaPath:
      index.CAVetDefPath = value;
      return false;
  }
  // Reached only for a value outside the enumeration, since every member returns inside the
  // switch.
  return false;
}

}  // namespace

// Reads the index in two passes. The first pass finds headers and their value lines; the second
// applies them in file order, so a later occurrence overwrites an earlier one. True when any
// applied header is one of the six that count.
bool ReadINIfile(RunContext& rc) {
  bool result = false;
  WriteLog(rc, "MSG : in Function ReadINIFile");
  const std::string path = rc.DefIndexPath;
  try {
    if (!os::FileExists(path)) {
      WriteLog(rc, "ERR : " + path + " Does Not exists");
      return false;
    }
    uint64_t size = 0;
    // The size cap applies only when the size could be read; if GetFileSize fails, the file is
    // still read below.
    if (os::GetFileSize(path, &size) == 0 && size > kDefIndexMaxBytes) {
      // An index is a few hundred bytes; this is some other page or file.
      WriteLog(rc, "ERR : Function ReadINIfile " + path + " holds " + std::to_string(size) +
                       " bytes, more than a definition index (at most " + std::to_string(kDefIndexMaxBytes) +
                       "); not read");
      return false;
    }
    std::string bytes;
    const long err = os::ReadWholeFile(path, &bytes);
    if (err != 0) {
      WriteLog(rc, "ERR : Function ReadINIfile " + std::to_string(err) + " " + path + " cannot be read");
      return false;
    }
    const std::vector<std::string> lines = SplitLines(bytes);
    // Every occurrence of a header is read, the last one leaving its value,
    // but only the last is logged: an index repeating a header thousands of
    // times would otherwise fill the log until the next run deletes it whole.
    struct Hit {
      const HeaderRow* row;
      // 0 can serve as the marker because a value line always follows its header and so is at
      // least 1.
      size_t valueLine;  // 0: the file ended after the header
    };
    std::vector<Hit> hits;
    std::map<Header, size_t> lastHit, occurrences;
    // i is also advanced inside the loop when a header takes its value line.
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string trimmed = TrimSpaces(lines[i]);
      for (const HeaderRow& row : kHeaders) {
        if (trimmed != row.text) continue;
        // The value line is taken as a value, never tested as a header.
        const size_t valueLine = i + 1 < lines.size() ? ++i : 0;
        // Records the position in hits, so only the last occurrence of each header logs.
        lastHit[row.header] = hits.size();
        ++occurrences[row.header];
        hits.push_back({&row, valueLine});
        break;
      }
    }
    for (size_t h = 0; h < hits.size(); ++h) {
      const HeaderRow& row = *hits[h].row;
      const bool log = lastHit[row.header] == h;
      // A header on the final line logs this error for every such occurrence, not only the last.
      if (hits[h].valueLine == 0) {
        WriteLog(rc, "ERR : Function ReadINIfile 62 Input past end of file");
        continue;
      }
      const std::string& value = lines[hits[h].valueLine];
      if (!UsableValue(value)) {
        if (log) {
          WriteLog(rc, "ERR : Function ReadINIfile the value of " + std::string(row.text) + " on line " +
                           std::to_string(hits[h].valueLine + 1) + " is not text of at most " +
                           std::to_string(kDefIndexMaxLineChars) + " characters; ignored");
        }
        continue;
      }
      // A refused or unusable value never resets result; one good header anywhere is enough.
      if (Store(rc, row.header, value, log)) result = true;
    }
    // One summary line per repeated header replaces the per-occurrence logging.
    for (const HeaderRow& row : kHeaders) {
      const size_t n = occurrences[row.header];
      if (n > 1) {
        WriteLog(rc, "MSG : Function ReadINIfile " + std::string(row.text) + " occurs " + std::to_string(n) +
                         " times; each is read, only the last is logged");
      }
    }
    return result;
  } catch (...) {
    // Fields stored before the exception stay in rc.GatewayIndex, and the result so far is
    // returned.
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : Function ReadINIfile " + std::to_string(e.number) + " " + e.description);
    return result;
  }
}

// The name must be non-empty and free of "\", "/", ":" and control bytes. The URL must be
// non-empty and free of spaces, control bytes and DEL. Nothing is fetched unless both pass.
bool DownloadFile(RunContext& rc, const std::string& url, const std::string& fileName) {
  try {
    const std::string destination = rc.AppFolder + "\\" + fileName;
    const std::string shown = UrlForLog(url);
    WriteLog(rc, "MSG : Downloading : " + shown);
    WriteLog(rc, "MSG : Downloading to : " + destination);
    bool fitName = !fileName.empty() && fileName.find_first_of("\\/:") == std::string::npos;
    bool fitUrl = !url.empty();
    for (const char ch : fileName) fitName = fitName && static_cast<unsigned char>(ch) >= 0x20;
    for (const char ch : url) fitUrl = fitUrl && static_cast<unsigned char>(ch) > 0x20 && ch != 0x7F;

    bool ok = false;
    if (!fitName || !fitUrl) {
      // When the name fails, its reason is given even if the URL also fails.
      WriteLog(rc, std::string("MSG : Download refused :: ") +
                       (fitName ? "the address is empty or holds spaces or control characters"
                                : "the file name is not a plain file name"));
    } else {
      const FetchResult r = UrlDownloadToFileSafely(rc, url, destination);
      ok = r.error == 0;
      if (!ok) {
        // A non-2xx HTTP status is preferred as the explanation; status 0 means no status was
        // received, and the transfer error text is used instead.
        std::string why = r.status != 0 && (r.status < 200 || r.status > 299)
                              ? "HTTP status " + std::to_string(r.status)
                              : TransferErrorText(rc, r.error);
        if (!r.failedPath.empty()) why += " " + r.failedPath;
        WriteLog(rc, "MSG : Download failed :: " + why);
      }
    }
    if (ok) {
      WriteLog(rc, "MSG : Successfully Downloaded from " + shown + " to " + destination);
    } else {
      WriteLog(rc, "ERR : Failed to download from " + shown);
    }
    uint64_t size = 0;
    // Runs on failure too, so the size may be that of an older copy left in place.
    if (fitName && os::FileExists(destination) && os::GetFileSize(destination, &size) == 0) {
      WriteLog(rc, "MSG : Size of " + destination + " :: " + std::to_string(size) + " bytes");
    }
    return ok;
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : Function DownloadFile " + std::to_string(e.number) + "\t" + e.description + "Dll Err " +
                     std::to_string(os::GetLastError()));
    return false;
  }
}
