// Text from outside the agent (registry values, definition files, tool
// output) must never forge a record or a log line: every reader is fed each
// hostile form of its value and the run's records and log are checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/identity.h"
#include "platform/log.h"
#include "platform/osinfo.h"
#include "platform/sim/machine.h"
#include "products/products.h"
#include "products/record.h"

namespace fs = std::filesystem;

namespace {

// Chooses how Encode writes a value into the reader's file and how RunReader finds the clean text
// it replaces: registry values are found in their quoted form and written back as hex, while files
// and tool output are matched and replaced with the before and after text around them.
enum class Place {
  kRegSz,      // the whole line "Name"="clean" becomes "Name"=hex(1):<the value>
  kFile,       // the clean text is replaced as it stands
  kToolPrint,  // a print= line of the stand-in tool; a line break starts another print= line
};

// One source of outside text and the details step that reads it. The clean value, framed by before
// and after, must appear in the scenario's file as it stands, or RunReader fails to find it and
// the reader is not tested.
struct Reader {
  const char* name;
  const char* scenario;   // its machine, over first-run's
  const char* file;       // relative to the machine folder
  Place place;
  const char* before;     // the text around the value in that file
  const char* clean;
  const char* after;
  const char* tool;       // the stand-in tool to place there, or empty
  // Run once per machine copy, after the value is swapped in; the records and log it leaves are
  // what the test checks.
  void (*details)(RunContext&);
  const char* remove = "";  // a file taken out, so that no other source stands in
};

const Reader kReaders[] = {
    {"ESET ScannerVersion", "eset-endpoint-security", "registry.reg", Place::kRegSz, "\"ScannerVersion\"=",
     "16188 (20171004)", "", "", CheckESETPresence},
    {"ESET DisplayName", "eset-endpoint-security", "registry.reg", Place::kRegSz, "\"DisplayName\"=",
     "ESET Endpoint Security 6.5", "", "", CheckESETPresence},
    {"Intune AVSignatureVersion", "intune-one-record", "registry.reg", Place::kRegSz, "\"AVSignatureVersion\"=",
     "1.231.1075.0", "", "", IntuneServer_Details},
    {"Forefront ASSignatureVersion", "forefront-client-security-key", "registry.reg", Place::kRegSz,
     "\"ASSignatureVersion\"=", "1.203.1311.0", "", "", ForefrontServer_Details},
    {"CA 12 AMSigsVersion", "ca12-total-defense", "registry.reg", Place::kRegSz, "\"AMSigsVersion\"=",
     "37.0.1.5988", "", "", CA12Server_Details},
    {"MSE AVSignatureVersion", "mse-vxna", "registry.reg", Place::kRegSz, "\"AVSignatureVersion\"=",
     "1.295.1101.0", "", "", MESServer_Details},
    {"Defender ASSignatureVersion", "windows-defender", "registry.reg", Place::kRegSz, "\"ASSignatureVersion\"=",
     "1.281.857.0", "", "", WindowsDefender},
    {"Avira VdfVersion", "avira-registry-definition", "registry.reg", Place::kRegSz, "\"VdfVersion\"=",
     "8.12.155.102", "", "", fncAvira},
    {"Webroot version", "webroot-endpoint", "registry.reg", Place::kRegSz, "\"version\"=", "9.0.33.39", "", "",
     WebRoot_Details},
    {"Avast Latest=", "avast-aswdefs", "drive_c/Program Files/AVAST Software/Avast/defs/aswdefs.ini", Place::kFile,
     "Latest=", "26120606", "\r\n", "", fncAvast},
    {"Kaspersky UpdateDate", "kaspersky-endpoint-10", "drive_c/ProgramData/Kaspersky Lab/KES10SP2/data/u0607g.xml",
     Place::kFile, "UpdateDate=\"", "06122026", " 1815\"", "", fncKaspersky},
    {"eScan Version:", "escan-internet-security", "drive_c/ProgramData/MicroWorld/eScanBD/plugins/update.txt",
     Place::kFile, "Version: ", "7.0.1.5", "\r\n", "", EScanServer_Details},
    {"Immunet Database version", "immunet-lastupd", "drive_c/Program Files/Cisco/Immunet/clamav/lastupd",
     Place::kFile, "Database version: ", "27115", "/Sun Dec  6 09:12:44 2026", "", ImmunetServer_Details},
    {"VIPRE DefVer.txt", "vipre-defver", "drive_c/Program Files (x86)/VIPRE Business Agent/Definitions/DefVer.txt",
     Place::kFile, "", "12345", ",2026-12-06", "", fncVIPRE},
    {"VIPRE scanner output", "vipre-scanner",
     "drive_c/Program Files (x86)/VIPRE Business Agent/SBAMCommandLineScanner.exe.ini", Place::kToolPrint,
     "print=", "67890", "", "drive_c/Program Files (x86)/VIPRE Business Agent/SBAMCommandLineScanner.exe",
     fncVIPRE},
    {"AVG tool output", "avg-tool-report", "drive_c/Program Files (x86)/Agent/AVUpdate/cAvginfo.exe.ini",
     Place::kToolPrint, "print=AVI ", "4565/13546", " 2016-12-06",
     "drive_c/Program Files (x86)/Agent/AVUpdate/cAvginfo.exe", AVGDetails},
    {"F-Secure POLUTIL output", "fsecure-polutil", "drive_c/Program Files (x86)/F-Secure/Anti-Virus/POLUTIL.exe.ini",
     Place::kToolPrint, "print=", "2026-12-06_03", "", "drive_c/Program Files (x86)/F-Secure/Anti-Virus/POLUTIL.exe",
     FSecure_Details},
    {"McAfee szDatVersion", "mcafee-virusscan-newer-current", "registry.reg", Place::kRegSz, "\"szDatVersion\"=",
     "4.0.7150", "", "", McafeeServer_Details},
    {"McAfee szEngineVer", "mcafee-virusscan-newer-current", "registry.reg", Place::kRegSz, "\"szEngineVer\"=",
     "5900.7806", "", "", McafeeServer_Details},
    {"Trend pattern value", "trend-worryfree-smart", "registry.reg", Place::kRegSz, "\"c3t1208090624\"=",
     "2.321.00", "", "", TrendServer_Details},
    {"Norton CurDefs", "norton-32bit-view", "drive_c/ProgramData/NortonApp/Data/Definitions/VirusDefs/Definfo.dat",
     Place::kFile, "CurDefs=", "20261205.003", "\r\n", "", NortonServer_Details},
    {"BitDefender Signature number", "bitdefender-threat-scanner",
     "drive_c/Program Files/Common Files/Bitdefender/Bitdefender Threat Scanner/Antivirus_2501/plugins/update.txt",
     Place::kFile, "Signature number: ", "72345", "\r\n", "", fncBitDefender,
     "drive_c/Program Files/Common Files/Bitdefender/Bitdefender Threat Scanner/Antivirus_2412/plugins/update.txt"},
    {"CA eTrust SigCheck output", "ca-etrust-sigcheck",
     "drive_c/Program Files (x86)/CA/SharedComponents/ScanEngine/SigCheck.exe.ini", Place::kToolPrint, "print=",
     "1234.0", "", "drive_c/Program Files (x86)/CA/SharedComponents/ScanEngine/SigCheck.exe", CAServer_Details},
    {"Sophos sav32cli output", "sophos-sav32cli",
     "drive_c/Program Files (x86)/Sophos/Sophos Anti-Virus/sav32cli.exe.ini", Place::kToolPrint,
     "print=Virus data version ", "5.87", "", "drive_c/Program Files (x86)/Sophos/Sophos Anti-Virus/sav32cli.exe",
     subCheckSophosPresence},
};

// A hostile variant of a clean value. Each keeps the clean value as its prefix and ends in FORGED,
// so any part of the tail that reaches a record or the log is easy to spot.
struct Form {
  const char* name;
  std::function<std::string(const std::string& clean)> value;
};

// The forms try, in order: closing bcurdef and opening a status element; a CR LF followed by a
// line in the log's own time stamp format; an escape sequence and a control byte; a value far
// longer than a log message may be; and text hidden after a NUL.
const Form kForms[] = {
    {"markup", [](const std::string& c) { return c + "</bcurdef><status>1</status><bcurdef>FORGED"; }},
    {"CR LF and a forged line", [](const std::string& c) { return c + "\r\n12/07/2026 00:41:50\tMSG : FORGED line"; }},
    {"control characters", [](const std::string& c) { return c + "\x1b[2J\x01" "FORGED"; }},
    {"100 KB", [](const std::string& c) { return c + std::string(100000, '7') + "FORGED"; }},
    {"NUL-broken", [](const std::string& c) { return c + std::string(1, '\0') + "FORGED"; }},
};

// Reads in binary mode so CR LF pairs and NUL bytes come back as they are; a file that cannot be
// opened gives an empty string.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates and writes the bytes raw, with no newline translation, so the reader sees exactly what
// Encode built.
void Spit(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Writes a value as a .reg hex(1) string: each byte becomes a little-endian UTF-16 unit with a
// zero high byte, followed by a two-byte zero terminator. For example, "1." gives
// hex(1):31,00,2e,00,00,00.
std::string RegHex(const std::string& value) {
  static const char* kDigits = "0123456789abcdef";
  std::string out = "hex(1):";
  auto byte = [&](unsigned char b) {
    // The prefix ends in ':', so a comma goes before every byte except the first.
    if (out.back() != ':') out += ',';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  };
  for (char ch : value) {
    byte(static_cast<unsigned char>(ch));
    byte(0);
  }
  byte(0);
  byte(0);
  return out;
}

std::string Encode(const Reader& r, const std::string& value) {
  switch (r.place) {
    case Place::kRegSz:
      // The value name is kept and the quoted string becomes hex, so CR LF, control characters and
      // NUL reach the registry reader as bytes rather than as quoted text.
      return std::string(r.before) + RegHex(value);
    case Place::kFile:
      return r.before + value + r.after;
    case Place::kToolPrint: {
      std::string v = value;
      // Each CR LF becomes CR LF print=, so the tool prints the value's later lines as further
      // output lines. Adding 8, the length of the inserted text, moves past it so the same pair is
      // not matched again.
      for (size_t at = 0; (at = v.find("\r\n", at)) != std::string::npos; at += 8) v.replace(at, 2, "\r\nprint=");
      return r.before + v + r.after;
    }
  }
  // Not reached for the three Place values; it gives the function a return on every path.
  return {};
}

struct Outcome {
  std::vector<std::string> records;  // whole data files handed to Status
  std::string log;                   // the raw run log
};

// A copy of the reader's scenario machine with its value replaced, one run
// of the family's details step on it.
Outcome RunReader(const Reader& r, const std::string& value) {
  const fs::path source = fs::path(AVDEF_SOURCE_DIR) / "tests" / "scenarios";
  // The folder name includes the process id, so test processes running at the same time do not
  // share a machine folder.
  const fs::path dir = fs::temp_directory_path() / ("avdef-outside-" + std::to_string(::getpid()));
  // Clears anything left by an earlier call or an interrupted run; every call reuses this same
  // folder.
  fs::remove_all(dir);
  // The first-run machine is the base, and the scenario's own machine files are laid over it,
  // replacing files with the same path.
  fs::copy(source / "first-run" / "machine", dir, fs::copy_options::recursive);
  fs::copy(source / r.scenario / "machine", dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  if (*r.remove != '\0') fs::remove(dir / r.remove);
  if (*r.tool != '\0') fs::copy_file(AVDEF_VENDORTOOL, dir / r.tool, fs::copy_options::overwrite_existing);

  const fs::path file = dir / r.file;
  std::string text = Slurp(file);
  const std::string cleanText = Encode(r, r.clean);
  // For registry readers, the clean line is searched in its quoted form "Name"="clean", because
  // the scenario file holds it that way; the other readers search for the encoded clean text
  // itself.
  const std::string search = r.place == Place::kRegSz ? r.before + std::string("\"") + r.clean + "\"" : cleanText;
  const size_t at = text.find(search);
  EXPECT_NE(at, std::string::npos) << r.name << ": " << search << " not in " << r.file;
  // The failed expectation is already recorded. An empty Outcome makes the caller's ASSERT on
  // clean records stop this reader.
  if (at == std::string::npos) return {};
  // Only the first occurrence is replaced.
  text.replace(at, search.size(), Encode(r, value));
  Spit(file, text);

  Outcome out;
  {
    // An empty error string means the copied machine was loaded.
    const std::string error = sim::LoadMachine(dir.string(), "");
    EXPECT_EQ(error, "");
    RunContext rc;
    OpenRunLog(rc);
    EXPECT_TRUE(GetoutputPath(rc));
    rc.AgentType = "QRTA";  // records as data files, whatever the machine's type
    (void)SubGetOSVersion(rc);  // as the run does before the product steps
    rc.Is64BitOs = true;
    // A fixed start time, so every run uses the same <sdt> value.
    rc.RunStartTime = "12/07/2026 00:41:50";
    r.details(rc);
    // Closed before the log file is read back below.
    rc.LogStream.Close();
  }
  // Records end up as .txt files in the agent's Status folder; this fixture keeps only those.
  for (const auto& entry : fs::directory_iterator(dir / "drive_c" / "Program Files (x86)" / "Agent" / "Status")) {
    if (entry.path().extension() == ".txt") out.records.push_back(Slurp(entry.path()));
  }
  out.log = Slurp(dir / "drive_c" / "Program Files (x86)" / "Agent" / "AVUpdate" / kLogFileName);
  // Removed again, so the next call starts from the unchanged scenario.
  fs::remove_all(dir);
  return out;
}

// The values of lines 3 to 8 (category to engine) of each record.
std::vector<std::vector<std::string>> Fields(const std::vector<std::string>& records) {
  std::vector<std::vector<std::string>> all;
  for (const std::string& record : records) {
    std::vector<std::string> fields;
    std::istringstream in(record);
    std::string line;
    for (int i = 0; std::getline(in, line); ++i) {
      if (i < 2 || i > 7) continue;
      // The text between the first '>' and the last "</" is taken, so "<bcurdef>1.2</bcurdef>"
      // gives "1.2". A line without both is kept whole.
      const size_t open = line.find('>'), close = line.rfind("</");
      fields.push_back(open != std::string::npos && close != std::string::npos && close > open
                           ? line.substr(open + 1, close - open - 1)
                           : line);
    }
    all.push_back(fields);
  }
  return all;
}

bool IsTimeStamp(const std::string& line) {
  // Expects "MM/DD/YYYY HH:MM:SS" in the first 19 characters and a TAB at index 19. A '0' in the
  // pattern matches any digit; every other character must match as written. For example,
  // "12/07/2026 00:41:50\tMSG : x" passes.
  if (line.size() < 20 || line[19] != '\t') return false;
  const std::string pattern = "00/00/0000 00:00:00";
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '0' ? (line[i] < '0' || line[i] > '9') : line[i] != pattern[i]) return false;
  }
  return true;
}

// Splits the log on CR LF only, so a bare CR or LF inside a message stays in its line, where the
// control character check below catches it.
void ExpectLogSound(const std::string& log) {
  size_t start = 0;
  size_t lines = 0;
  while (start < log.size()) {
    const size_t end = log.find("\r\n", start);
    // A fatal assertion here returns from this helper only; the test goes on to its next check.
    ASSERT_NE(end, std::string::npos) << "the log ends inside a line";
    const std::string line = log.substr(start, end - start);
    start = end + 2;
    ++lines;
    if (line.empty()) continue;
    EXPECT_TRUE(IsTimeStamp(line)) << "a line of its own: " << line.substr(0, 200);
    // Time stamp, TAB, at most kMaxLogMessage characters and the cut's tail.
    EXPECT_LE(line.size(), 20 + kMaxLogMessage + 24) << line.substr(0, 200);
    // A forged line would begin, after its own stamp and TAB, with the forms' "MSG : FORGED" text.
    EXPECT_NE(line.compare(20, 12, "MSG : FORGED"), 0) << "a forged line";
    for (size_t i = 20; i < line.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      // TAB is the only byte below 0x20 allowed after the stamp; each line reports its first
      // offending byte once.
      if (c < 0x20 && c != '\t') {
        ADD_FAILURE() << "control character " << int(c) << " in: " << line.substr(0, 200);
        break;
      }
    }
  }
  // More than three lines are required, so an empty or almost empty log fails too.
  EXPECT_GT(lines, 3u);
}

TEST(OutsideText, EveryReaderRefusesForgedValues) {
  for (const Reader& r : kReaders) {
    SCOPED_TRACE(r.name);
    // The unchanged machine reports the value: the fixture reaches the reader.
    const Outcome clean = RunReader(r, r.clean);
    ASSERT_FALSE(clean.records.empty());
    // For each of the six fields, the set of values the clean runs gave; a hostile run may
    // reproduce these values but produce nothing else.
    std::vector<std::set<std::string>> allowed(6);
    bool reported = false;
    for (const auto& fields : Fields(clean.records)) {
      for (size_t i = 0; i < fields.size() && i < allowed.size(); ++i) {
        allowed[i].insert(fields[i]);
        // Only fields 1 to 4, the definitions, count as a value having been read; the category and
        // engine do not.
        if (i >= 1 && i <= 4 && !fields[i].empty()) reported = true;
      }
    }
    EXPECT_TRUE(reported) << "no definition read from the clean value";
    ExpectLogSound(clean.log);

    for (const Form& form : kForms) {
      SCOPED_TRACE(form.name);
      const Outcome bad = RunReader(r, form.value(r.clean));
      for (const std::string& record : bad.records) {
        EXPECT_TRUE(IsCompleteRecord(record)) << record.substr(0, 300);
        EXPECT_EQ(record.find("FORGED"), std::string::npos) << record.substr(0, 300);
      }
      // Each field is what the clean value gave, or empty: never a fragment.
      for (const auto& fields : Fields(bad.records)) {
        // Starts at 1, so the category is not compared; only the definition and engine fields must
        // match a clean value or be empty.
        for (size_t i = 1; i < fields.size() && i < allowed.size(); ++i) {
          EXPECT_TRUE(fields[i].empty() || allowed[i].count(fields[i]) == 1)
              << "field " << i << ": " << fields[i].substr(0, 200);
        }
      }
      ExpectLogSound(bad.log);
    }
  }
}

}  // namespace
