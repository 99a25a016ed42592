/*
 * Tests the antivirus inventory hand-over: DecideAvHandOver, the one-line AntivirusInfo document,
 * and fncCreateAVXML run end to end on a SimMachine. Each fncCreateAVXML case starts from a new
 * machine, with an optional NDataPost folder and an optional AVDataCollection.ini. It checks three
 * things: what reaches NDataPost, what the state file keeps afterwards, and which decision or
 * failure lines were logged. The body under test comes from WriteRecord, so it is the same body
 * the product steps would leave in RunContext.
 */
#include "report/avxml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/sim/machine.h"
#include "products/record.h"
#include "tests/support/sim_machine.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kAgent = "C:\\Program Files (x86)\\Agent\\";
// The state INI keeps the last hand-over's date under [ScanDate] Date and its body under [Data]
// AVData.
constexpr const char* kState = "C:\\Program Files (x86)\\Agent\\Configuration\\AVDataCollection.ini";
constexpr const char* kPost = "C:\\Program Files (x86)\\Agent\\NDataPost";
constexpr const char* kToday = "07-12-2026";  // the sim's default clock
// These three lines are compared by pointer at the end of the third test, so cases must reuse
// these constants.
constexpr const char* kNoDiff = "MSG : No Diff Found AV data not posted.";
constexpr const char* kDiff = "MSG : AV Diff found .";
constexpr const char* kNoPost = "ERR : fncCreateAVXML : 76Path not found";

// Each row gives the stored date and body and this run's body, and expects a decision. A new day
// always wins over the body, and on the same day only a byte difference after trimming outer
// blanks counts.
TEST(AvHandOverDecision, OnceADayOrWhenTheBodyChanged) {
  const struct {
    const char* why;
    const char* storedDate;
    const char* storedBody;
    const char* body;
    AvHandOver expected;
  } cases[] = {
      {"no state yet", "", "", "<Antivirus>a</Antivirus>", AvHandOver::kFirstOfDay},
      {"first run of a day, same body", "06-12-2026", "<Antivirus>a</Antivirus>", "<Antivirus>a</Antivirus>",
       AvHandOver::kFirstOfDay},
      {"same day, same body", kToday, "<Antivirus>a</Antivirus>", "<Antivirus>a</Antivirus>",
       AvHandOver::kUnchanged},
      {"same day, the body's outer blanks do not count", kToday, "<Antivirus>a</Antivirus>",
       " <Antivirus>a</Antivirus> ", AvHandOver::kUnchanged},
      {"same day, one character differs", kToday, "<Antivirus>a</Antivirus>", "<Antivirus>b</Antivirus>",
       AvHandOver::kChanged},
      {"same day, compared byte for byte (case counts)", kToday, "<Antivirus>a</Antivirus>",
       "<Antivirus>A</Antivirus>", AvHandOver::kChanged},
      {"same day, a stored body cut short", kToday, "<Antivirus>a</Antiv", "<Antivirus>a</Antivirus>",
       AvHandOver::kChanged},
      {"same day, no products either time", kToday, "", "", AvHandOver::kUnchanged},
      {"same day, the products went away", kToday, "<Antivirus>a</Antivirus>", "", AvHandOver::kChanged},
  };
  for (const auto& c : cases) {
    // The row's reason is printed with any mismatch.
    EXPECT_EQ(DecideAvHandOver(c.storedDate, c.storedBody, kToday, c.body), c.expected) << c.why;
  }
}

TEST(AntivirusInfoDocument, FixedFormOnOneLine) {
  // The whole string is compared, so any change in spacing, attribute order or declaration fails
  // the test.
  EXPECT_EQ(AntivirusInfoDocument("12/07/2026 00:41:50", "100245", "<Antivirus>x</Antivirus>"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><AntivirusInfo "
            "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns=\"http://www.kovaod.com/agent/antivirus/v1_0\" "
            "scanDate=\"12/07/2026 00:41:50\" regId= \"100245\"><Antivirus>x</Antivirus></AntivirusInfo>");
}

// A missing file or key yields an empty string. The read is capped at 1<<20 characters and its
// return value is ignored.
std::string StoredValue(const std::string& section, const std::string& key) {
  std::string value;
  (void)os::GetPrivateProfileString(section, key, "", 1u << 20, kState, &value);
  return value;
}

// The Windows folder is mapped to its host path. A missing folder gives an empty list rather than
// letting directory_iterator throw.
std::vector<std::string> FilesIn(const std::string& windowsFolder) {
  std::vector<std::string> names;
  const fs::path host = sim::HostPath(windowsFolder);
  if (!fs::is_directory(host)) return names;
  for (const auto& e : fs::directory_iterator(host)) names.push_back(e.path().filename().string());
  return names;
}

// A run's body from the record writer, as the product steps leave it.
std::string Records(RunContext& rc, int count, const std::string& category) {
  // Values count up from 1000, so with fewer than 9000 records every value has four digits and
  // every record has the same length. With count 2, the values are "1000" and "1001".
  for (int i = 0; i < count; ++i) {
    EXPECT_TRUE(WriteRecord(rc, category, std::to_string(1000 + i), "", std::to_string(1000 + i), "", "5.1", "1"));
  }
  return rc.AntivirusElements;
}

TEST(FncCreateAVXML, HandsTheDocumentOverOnceADayOrWhenChangedAndOnlyThenKeepsTheState) {
  const std::string oneRecord =
      "<Antivirus><Category>A&amp;B &lt;&quot;x&quot;&gt;</Category><BCurrentDefinition>1000</BCurrentDefinition>"
      "<BLastDefinition></BLastDefinition><ACurrentDefinition>1000</ACurrentDefinition>"
      "<ALastDefinition></ALastDefinition><BScanEngineNumber>5.1</BScanEngineNumber>"
      "<StatusDetail>1</StatusDetail></Antivirus>";
  const struct {
    const char* why;
    const char* storedDate;  // nullptr: no state file
    int storedRecords;       // the stored body: the first n records of this run
    int records;             // records of this run
    bool post;               // NDataPost exists
    bool handedOver;
    const char* decision;    // the decision's log line, or ""
    const char* failure;     // the failure's log line, or ""
  } cases[] = {
      {"first run ever", nullptr, 0, 1, true, true, "", ""},
      {"first run of a day, same products", "06-12-2026", 1, 1, true, true, "", ""},
      {"second run of the day, same products", kToday, 1, 1, true, false, kNoDiff, ""},
      {"a product more on the same day", kToday, 1, 2, true, true, kDiff, ""},
      // 40 records are far beyond a 5000-character read: still equal.
      {"a long body, unchanged", kToday, 40, 40, true, false, kNoDiff, ""},
      {"NDataPost missing", nullptr, 0, 1, false, false, "", kNoPost},
      {"NDataPost missing after a change", kToday, 1, 2, false, false, kDiff, kNoPost},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case gets a new machine and context, so nothing from a previous row survives.
    SimMachine m;
    RunContext rc;
    // NDataPost exists only through a file placed in it.
    if (c.post) m.File(std::string(kPost) + "\\keep.ini", "");
    m.File(std::string(kAgent) + "Configuration\\kServerMap.ini", "");
    m.Start(rc);
    rc.AgentType = "VXNA";
    rc.RegId = "100245";
    rc.AgentInstallPath = kAgent;
    rc.AppFolder = SimMachine::kAppFolder;
    rc.RunStartTime = "12/07/2026 00:41:50";
    // The category holds &, <, " and >, so the prefix check on the next line also proves the
    // writer escapes them.
    const std::string body = Records(rc, c.records, "A&B <\"x\">");
    ASSERT_EQ(body.substr(0, oneRecord.size()), oneRecord);
    // Every record has the same length: the stored body is this run's first ones.
    const std::string storedBody = body.substr(0, oneRecord.size() * static_cast<size_t>(c.storedRecords));
    // For example, storedRecords 1 with records 2 stores only the first record, so the bodies
    // differ and kDiff is expected. With no stored date there is no file, and the expected state
    // is "".
    const std::string state =
        c.storedDate == nullptr ? "" : "[ScanDate]\r\nDate=" + std::string(c.storedDate) + "\r\n[Data]\r\nAVData=" +
                                           storedBody + "\r\n";
    if (c.storedDate != nullptr) m.File(kState, state);

    fncCreateAVXML(rc);

    const std::vector<std::string> posted = FilesIn(kPost);
    // The name is built from the RegId and RunStartTime's digits with separators dropped.
    const std::string name = "defrecord_N_100245_12072026004150.txt";
    if (c.handedOver) {
      ASSERT_EQ(posted.size(), 2u);  // keep.ini and the document, nothing half-written beside it
      EXPECT_EQ(m.Read(std::string(kPost) + "\\" + name),
                "\xEF\xBB\xBF" + AntivirusInfoDocument("12/07/2026 00:41:50", "100245", body));
      EXPECT_EQ(StoredValue("ScanDate", "Date"), kToday);
      EXPECT_EQ(StoredValue("Data", "AVData"), body);
    } else {
      EXPECT_EQ(posted.size(), c.post ? 1u : 0u);
      // Without a hand-over the state file is left byte for byte as seeded, or still absent.
      EXPECT_EQ(m.Exists(kState) ? m.Read(kState) : "", state);
    }
    const std::string output = std::string(SimMachine::kAppFolder) + "\\" + name;
    // The copy in the app folder is deleted and logged in every case, whether or not it was handed
    // over.
    EXPECT_FALSE(m.Exists(output));
    EXPECT_TRUE(m.Logged("MSG : Deleting File " + output));
    // Each known line is logged exactly when it is this case's decision or failure, and never
    // otherwise.
    for (const char* line : {kNoDiff, kDiff, kNoPost}) {
      EXPECT_EQ(m.Logged(line), line == c.decision || line == c.failure) << line;
    }
    // The UTF-8 write is logged in every case, including those without NDataPost.
    EXPECT_TRUE(m.Logged("Successfully Write the File in UFT-8 Format, WriteUTF8OBJ"));
  }
}

// The agent's text is ANSI (Windows-1252 on the sim): what is handed over is
// UTF-8, and the state keeps the body in that form.
TEST(FncCreateAVXML, HandsOverUtf8AndComparesTheFormItHandedOver) {
  const struct {
    const char* why;
    const char* storedDate;  // nullptr: no state file
    bool storedUtf8;         // the stored body as handed over, else as an earlier version kept it
    bool handedOver;
  } cases[] = {
      {"first run of the day", nullptr, true, true},
      {"same day, the stored body as handed over", kToday, true, false},
      // One extra hand-over after an upgrade, then none.
      {"same day, the stored body in ANSI", kToday, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    SimMachine m;
    RunContext rc;
    m.File(std::string(kPost) + "\\keep.ini", "");
    m.File(std::string(kAgent) + "Configuration\\kServerMap.ini", "");
    m.Start(rc);
    rc.AgentType = "VXNA";
    rc.RegId = "caf\xE9";
    rc.AgentInstallPath = kAgent;
    rc.AppFolder = SimMachine::kAppFolder;
    rc.RunStartTime = "12/07/2026 00:41:50";
    ASSERT_TRUE(WriteRecord(rc, "Caf\xE9 \x80", "1000", "", "1000", "", "5.1", "1"));
    // rc.AntivirusElements holds the ANSI form, and utf8 is the converted form that is handed over
    // and stored.
    const std::string ansi = rc.AntivirusElements;
    const std::string utf8 =
        "<Antivirus><Category>Caf\xC3\xA9 \xE2\x82\xAC</Category><BCurrentDefinition>1000</BCurrentDefinition>"
        "<BLastDefinition></BLastDefinition><ACurrentDefinition>1000</ACurrentDefinition>"
        "<ALastDefinition></ALastDefinition><BScanEngineNumber>5.1</BScanEngineNumber>"
        "<StatusDetail>1</StatusDetail></Antivirus>";
    // A stored ANSI body differs from the UTF-8 body byte for byte, so the comparison reports a
    // change. That gives one extra hand-over, after which the state holds UTF-8.
    if (c.storedDate != nullptr) {
      m.File(kState, "[ScanDate]\r\nDate=" + std::string(c.storedDate) + "\r\n[Data]\r\nAVData=" +
                         (c.storedUtf8 ? utf8 : ansi) + "\r\n");
    }

    fncCreateAVXML(rc);

    const std::string posted = std::string(kPost) + "\\defrecord_N_caf\xE9_12072026004150.txt";
    EXPECT_EQ(m.Exists(posted), c.handedOver);
    if (c.handedOver) {
      EXPECT_EQ(m.Read(posted), "\xEF\xBB\xBF" + AntivirusInfoDocument("12/07/2026 00:41:50", "caf\xC3\xA9", utf8));
      EXPECT_EQ(StoredValue("Data", "AVData"), utf8);
    }
    // "No Diff" is logged exactly when nothing is handed over.
    EXPECT_EQ(m.Logged(kNoDiff), !c.handedOver);
  }
}

}  // namespace
