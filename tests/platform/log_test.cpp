/*
 * Checks the run log. Start opens it in the app folder and writes the start lines, and WriteLog
 * appends an entry stamped by the virtual clock with a TAB and CRLF. WriteLogTwoLines spreads one
 * entry over two lines, and EndRun closes the log and unwinds with RunEnded. Line breaks and
 * control bytes inside messages are flattened and long messages cut.
 */
#include "platform/log.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "tests/support/sim_machine.h"

namespace {

const std::string kLog = std::string(SimMachine::kAppFolder) + "\\" + kLogFileName;

TEST(RunLog, LinesCarryTheVirtualTimeATabAndCrLf) {
  SimMachine m;
  // The clock starts one second before midnight on a month's last day, so after the 1.5 s sleep
  // the stamps roll into the next month.
  m.MachineIni("[Clock]\r\nStart=2026-02-28 23:59:59\r\n");
  RunContext rc;
  // The command line is logged trimmed.
  m.Start(rc, "  FORCE  ");
  os::Sleep(1500);
  WriteLog(rc, "MSG : one");
  // A message that is only CRLF is written as it stands, so the entry is followed by an empty
  // line.
  WriteLog(rc, "\r\n");
  WriteLog(rc, "MSG : two\r\nsecond half");  // a line break never starts a line of its own
  EXPECT_EQ(m.Read(kLog),
            "02/28/2026 23:59:59\tMSG : Application Started\r\n"
            "02/28/2026 23:59:59\tMSG : CommandLine Parameters are :: FORCE\r\n"
            "02/28/2026 23:59:59\tMSG : Exe Version :: " AVDEF_FILE_VERSION "\r\n"
            "03/01/2026 00:00:00\tMSG : one\r\n"
            "03/01/2026 00:00:00\t\r\n\r\n"
            "03/01/2026 00:00:00\tMSG : two  second half\r\n");
  EXPECT_EQ(rc.AppFolder, SimMachine::kAppFolder);
}

// Whatever a message holds, an entry is one line of bounded length; only the
// two-line entries the update steps write on purpose span two lines.
TEST(RunLog, EveryEntryIsOneBoundedLine) {
  const std::string big(kMaxLogMessage + 10, 'x');
  // CRLF becomes two spaces and a lone CR or LF one; each control byte, NUL and DEL included,
  // becomes one space; a longer message keeps its first kMaxLogMessage bytes and names its full
  // size.
  const struct {
    const char* name;
    std::string message;
    std::string written;  // after time stamp and TAB
  } cases[] = {
      {"forged line", "MSG : a\r\n12/07/2026 00:41:50\tMSG : forged", "MSG : a  12/07/2026 00:41:50\tMSG : forged"},
      {"lone LF and CR", "a\nb\rc", "a b c"},
      {"control characters", std::string("a\x1b[2J\x01\0b\x7f", 9), "a [2J  b "},
      {"at the bound", std::string(kMaxLogMessage, 'y'), std::string(kMaxLogMessage, 'y')},
      {"over the bound", big, std::string(kMaxLogMessage, 'x') + " ... (" + std::to_string(big.size()) + " bytes)"},
  };
  for (const auto& c : cases) {
    SimMachine m;
    RunContext rc;
    m.Start(rc);
    // Only the bytes this entry adds are compared, past the start lines.
    const size_t before = m.Read(kLog).size();
    WriteLog(rc, c.message);
    const std::string added = m.Read(kLog).substr(before);
    EXPECT_EQ(added, "12/07/2026 00:41:50\t" + c.written + "\r\n") << c.name;
  }
}

TEST(RunLog, TwoLineEntriesKeepEachPartOnItsLine) {
  SimMachine m;
  RunContext rc;
  m.Start(rc);
  const size_t before = m.Read(kLog).size();
  // The second line gets no stamp of its own but is still flattened.
  WriteLogTwoLines(rc, "[McaFee Antivirus Update]", "MSG : McaFee Definition After Live Update :9999\r\nforged");
  EXPECT_EQ(m.Read(kLog).substr(before),
            "12/07/2026 00:41:50\t[McaFee Antivirus Update]\r\n"
            "MSG : McaFee Definition After Live Update :9999  forged\r\n");
}

// A write that fails halfway leaves half a line; the next entry still starts
// a line of its own, and the one after that is written as usual.
TEST(RunLog, AfterATornWriteTheNextEntryStartsAFreshLine) {
  SimMachine m;
  m.MachineIni("[Faults]\r\nFailWrite=5\r\n");  // the log's creation and three start lines come first
  RunContext rc;
  m.Start(rc);
  // The entry is 19 bytes of stamp, a TAB, 11 of prefix, 60 z's and CRLF; the 46 that land are
  // stamp, TAB, prefix and 15 z's.
  WriteLog(rc, "MSG : torn " + std::string(60, 'z'));  // 93 bytes, of which 46 are written
  WriteLog(rc, "MSG : next");
  WriteLog(rc, "MSG : after");
  const std::string log = m.Read(kLog);
  EXPECT_NE(log.find("\tMSG : torn " + std::string(15, 'z') + "\r\n12/07/2026 00:41:50\tMSG : next\r\n12/07/2026 00:41:50\tMSG : after\r\n"),
            std::string::npos)
      << log;
  EXPECT_TRUE(rc.LogFailed);
}

TEST(DeleteWorkingFile, AFileThatStaysIsNamedWithTheReason) {
  SimMachine m;
  const std::string file = std::string(SimMachine::kAppFolder) + "\\AVGDef.txt";
  m.File(file, "x");
  // Denied write access makes the delete fail; the line carries error number 5 and its text.
  m.MachineIni("[Denied]\r\n" + file + "=write\r\n");
  RunContext rc;
  m.Start(rc);
  DeleteWorkingFile(rc, file);
  EXPECT_TRUE(m.Exists(file));
  EXPECT_TRUE(m.Logged("ERR : Could not delete " + file + ". ErrDesc: 5-Access is denied.")) << m.Read(kLog);
}

TEST(RunLog, EmptyCommandLineAndUnversionedExecutable) {
  SimMachine m;
  // With the program elsewhere its log goes beside it; an empty command line and an empty version
  // both leave nothing after ::.
  m.System("ProgramPath=C:\\Tools\\other.exe\r\n");
  m.MachineIni("[FileVersions]\r\nC:\\Tools\\other.exe=\r\n");
  m.File("C:\\Tools\\other.exe", "");
  RunContext rc;
  m.Start(rc);
  const std::string log = m.Read("C:\\Tools\\" + std::string(kLogFileName));
  EXPECT_NE(log.find("\tMSG : CommandLine Parameters are :: \r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\tMSG : Exe Version :: \r\n"), std::string::npos) << log;
}

TEST(RunLog, WritingWithoutAnOpenLogIsSilent) {
  SimMachine m;
  // Load without Start opens no log, so the write is dropped and no file appears.
  m.Load();
  RunContext rc;
  WriteLog(rc, "MSG : lost");
  EXPECT_FALSE(m.Exists(kLog));
}

TEST(RunLog, EndRunWritesTheEndLinesAndUnwinds) {
  SimMachine m;
  RunContext rc;
  m.Start(rc);
  EXPECT_THROW(EndRun(rc, 0), RunEnded);
  // EndRun closed the log stream before throwing.
  EXPECT_FALSE(rc.LogStream.valid());
  const auto messages = m.LogMessages();
  ASSERT_GE(messages.size(), 4u);
  const size_t n = messages.size();
  EXPECT_EQ(messages[n - 4], "MSG : Application Ended");
  EXPECT_EQ(messages[n - 3], "====================================END====================================================");
  EXPECT_EQ(messages[n - 2], "");
  EXPECT_EQ(messages[n - 1], "");
}

TEST(RunLog, DeleteFileLoggedLogsThenDeletes) {
  SimMachine m;
  m.File("C:\\Work\\old.txt", "x");
  RunContext rc;
  m.Start(rc);
  DeleteFileLogged(rc, "C:\\Work\\old.txt");
  DeleteFileLogged(rc, "C:\\Work\\missing.txt");  // errors are ignored
  EXPECT_FALSE(m.Exists("C:\\Work\\old.txt"));
  // The line is written for the missing file too, before the delete is tried.
  EXPECT_TRUE(m.Logged("MSG : Deleting File C:\\Work\\old.txt"));
  EXPECT_TRUE(m.Logged("MSG : Deleting File C:\\Work\\missing.txt"));
}

}  // namespace
