/*
 * Tests the status-file routines against a simulated machine. fncWriteStatusFile sets
 * StatusFileName and writes the header in the app folder. subUpdatePID and WriteStatusLine append
 * lines to that file. CopyStatusToPMStatus checks the file with FncCheck4ValidPID and then moves
 * it into the agent's PMStatus folder. Each test builds its own SimMachine and RunContext and
 * calls these routines in that order: start the machine into the context, write the header, add
 * lines, hand the file over. Other tests cover subPreExistingFiles, which sorts what earlier runs
 * left behind, and subDeleteUnwantedFiles.
 */
#include "run/status.h"

#include <gtest/gtest.h>

#include "platform/os.h"
#include "platform/sim/machine.h"
#include "tests/support/sim_machine.h"

namespace {

// The program's own folder, where status files are written before they are handed over.
const std::string kApp = SimMachine::kAppFolder;
// Ends in a backslash so that subfolder names such as Status or PMStatus append directly.
const std::string kAgent = "C:\\Program Files (x86)\\Agent\\";

// Sets the machine up as an installed agent. The two .keep files make the Status and PMStatus
// folders exist, and the context fields are set after m.Start(rc). RegId appears both in the file
// name and in the REGID line, and ExeVersion appears in the SysID line.
void StartAgent(SimMachine& m, RunContext& rc) {
  m.File(kAgent + "Status\\.keep", "");
  m.File(kAgent + "PMStatus\\.keep", "");
  m.Start(rc);
  rc.RegId = "100245";
  rc.AgentType = "QRTA";
  rc.AgentInstallPath = kAgent;
  rc.ExeVersion = "0.1.0.0";
}

// The smallest text FncCheck4ValidPID accepts: the STATUS_INFO section with REGID, PID and
// LastRunStatusCode, none of them blank.
const char* const kComplete = "[STATUS_INFO]\r\nREGID=1\r\nPID=Antivirus Update\r\nLastRunStatusCode=SUCCESS\r\n";

TEST(FncWriteStatusFile, HeaderLinesWithTheNextRunFourHoursOn) {
  SimMachine m;
  // Pins the simulated clock so that the name and both time lines are known. The stamp in the name
  // is the start time as month, day, year, hours, minutes and seconds with no separators.
  m.MachineIni("[Clock]\r\nStart=2026-12-31 22:30:05\r\n");
  RunContext rc;
  StartAgent(m, rc);
  fncWriteStatusFile(rc);
  EXPECT_EQ(rc.StatusFileName, "defRecord_100245_AV_12312026223005.ini");
  // Clears the open flag, which CopyStatusToPMStatus also leaves cleared, before reading the file
  // back.
  rc.StatusOpen = false;
  // Every header line ends in CR LF. NextRunDateTime is four hours past LastRunDateTime, so
  // 22:30:05 on a year's last day rolls the day, month and year over to 02:30:05.
  EXPECT_EQ(m.Read(kApp + "\\" + rc.StatusFileName),
            "[STATUS_INFO]\r\nREGID=100245\r\nPID=Antivirus Update\r\nSysID=0.1.0.0\r\n"
            "LastRunDateTime=12/31/2026 22:30:05\r\nNextRunDateTime=01/01/2027 02:30:05\r\n");
}

TEST(FncWriteStatusFile, ASecondRunInTheSameSecondTakesTheNextSecond) {
  SimMachine m;
  RunContext rc;
  StartAgent(m, rc);
  // The start second of the default clock is already taken by this file in PMStatus. The new name
  // therefore moves on by one second, and the earlier file stays exactly as it was.
  m.File(kAgent + "PMStatus\\defRecord_100245_AV_12072026004150.ini", kComplete);
  fncWriteStatusFile(rc);
  EXPECT_EQ(rc.StatusFileName, "defRecord_100245_AV_12072026004151.ini");
  EXPECT_EQ(m.Read(kAgent + "PMStatus\\defRecord_100245_AV_12072026004150.ini"), kComplete);
}

// One outcome of a run: found and written go to ProductFound and RecordWritten, description goes
// to StatusDescription, and lines is the expected end of the file after subUpdatePID.
struct PidCase {
  const char* what;
  bool found, written;
  const char* description;
  const char* lines;  // what subUpdatePID adds
};

TEST(SubUpdatePID, DescriptionAndStatusCodeForEachOutcome) {
  // When both flags hold, Desc gets a blank before the description and the code is SUCCESS. When a
  // product is found but nothing is recorded, the description is written as it is with FAILED.
  // With no description, or only blanks, the line reads NOTSUPPORTED_NOTINSTALLED.
  const PidCase cases[] = {
      {"nothing found", false, false, "", "Desc=NOTSUPPORTED_NOTINSTALLED\r\nLastRunStatusCode=FAILED\r\n"},
      {"found and recorded, no sentences", true, true, "", "Desc= \r\nLastRunStatusCode=SUCCESS\r\n"},
      {"found and recorded with a sentence", true, true, "Failed to read CA 12 AV Definition.",
       "Desc= Failed to read CA 12 AV Definition.\r\nLastRunStatusCode=SUCCESS\r\n"},
      {"found, reader failed", true, false, "Failed to read EScan AV Definition.",
       "Desc=Failed to read EScan AV Definition.\r\nLastRunStatusCode=FAILED\r\n"},
      {"blank description counts as none", true, false, "   ",
       "Desc=NOTSUPPORTED_NOTINSTALLED\r\nLastRunStatusCode=FAILED\r\n"},
  };
  for (const PidCase& c : cases) {
    SimMachine m;
    RunContext rc;
    StartAgent(m, rc);
    fncWriteStatusFile(rc);
    rc.ProductFound = c.found;
    rc.RecordWritten = c.written;
    rc.StatusDescription = c.description;
    subUpdatePID(rc);
    rc.StatusOpen = false;
    const std::string text = m.Read(kApp + "\\" + rc.StatusFileName);
    // Only the tail is compared because the header comes first; the size check stops substr from
    // starting before the text.
    ASSERT_GE(text.size(), std::string(c.lines).size());
    EXPECT_EQ(text.substr(text.size() - std::string(c.lines).size()), c.lines) << c.what;
  }
}

TEST(FncCheck4ValidPID, NeedsRegidPidAndStatusCode) {
  struct Case {
    const char* text;
    bool valid;
  };
  // Section and key names compare without regard to case, and blanks around the equals sign are
  // ignored. A missing LastRunStatusCode, a blank REGID, another section or an empty file each
  // make the file invalid.
  const Case cases[] = {
      {kComplete, true},
      {"[status_info]\r\nregid = 1\r\npid=x\r\nlastrunstatuscode=FAILED\r\n", true},
      {"[STATUS_INFO]\r\nREGID=1\r\nPID=Antivirus Update\r\n", false},
      {"[STATUS_INFO]\r\nREGID= \r\nPID=x\r\nLastRunStatusCode=FAILED\r\n", false},
      {"[OTHER]\r\nREGID=1\r\nPID=x\r\nLastRunStatusCode=FAILED\r\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SimMachine m;
    m.File("C:\\s.ini", c.text);
    RunContext rc;
    // The check needs only a started machine, not the agent folders.
    m.Start(rc);
    EXPECT_EQ(FncCheck4ValidPID(rc, "C:\\s.ini"), c.valid) << c.text;
  }
}

TEST(CopyStatusToPMStatus, HandsOverCompleteFilesAndDeletesIncompleteOnes) {
  SimMachine m;
  RunContext rc;
  StartAgent(m, rc);
  // A header followed by Desc and LastRunStatusCode lines is complete, so the file is moved. It
  // leaves the app folder, appears in PMStatus, and the status is no longer open.
  fncWriteStatusFile(rc);
  WriteStatusLine(rc, "Desc=NOTSUPPORTED_NOTINSTALLED");
  WriteStatusLine(rc, "LastRunStatusCode=FAILED");
  EXPECT_TRUE(CopyStatusToPMStatus(rc));
  EXPECT_FALSE(rc.StatusOpen);
  EXPECT_FALSE(m.Exists(kApp + "\\" + rc.StatusFileName));
  EXPECT_TRUE(m.Exists(kAgent + "PMStatus\\" + rc.StatusFileName));
  EXPECT_TRUE(m.Logged("MSG : Status File " + rc.StatusFileName + " Copied successfully to " + kAgent + "PMStatus"));
  WriteStatusLine(rc, "late");  // nothing is open any more

  // A file with only its header has no LastRunStatusCode. The hand-over fails, and the file is
  // deleted instead of being delivered or kept.
  SimMachine incomplete;
  RunContext rc2;
  StartAgent(incomplete, rc2);
  fncWriteStatusFile(rc2);
  EXPECT_FALSE(CopyStatusToPMStatus(rc2));
  EXPECT_FALSE(incomplete.Exists(kApp + "\\" + rc2.StatusFileName));
  EXPECT_FALSE(incomplete.Exists(kAgent + "PMStatus\\" + rc2.StatusFileName));
  EXPECT_TRUE(incomplete.Logged("Deleteing Incomplete PID file " + kApp + "\\" + rc2.StatusFileName));
}

TEST(CopyStatusToPMStatus, MissingPMStatusLeavesTheFileForTheNextRun) {
  SimMachine m;
  RunContext rc;
  // The machine is started without StartAgent, so the PMStatus folder does not exist; RegId and
  // the install path are set by hand.
  m.Start(rc);
  rc.RegId = "1";
  rc.AgentInstallPath = kAgent;
  fncWriteStatusFile(rc);
  WriteStatusLine(rc, "LastRunStatusCode=FAILED");
  EXPECT_FALSE(CopyStatusToPMStatus(rc));
  // The file stays in the app folder for a later run, and the log names the target path together
  // with the system's error number and text.
  EXPECT_TRUE(m.Exists(kApp + "\\" + rc.StatusFileName));
  EXPECT_TRUE(m.Logged("ERR : Could not hand over the status file " + kAgent + "PMStatus\\" + rc.StatusFileName +
                       ". ErrDesc: 3-The system cannot find the path specified."));
}

// An immutable PMStatus folder: nothing reaches it, the file waits whole, and
// the log says why.
TEST(CopyStatusToPMStatus, ARefusingPMStatusIsNamedAndTheFileWaitsWhole) {
  SimMachine m;
  // Denies writes to the PMStatus folder itself.
  m.MachineIni("[Denied]\r\nC:\\Program Files (x86)\\Agent\\PMStatus=write\r\n");
  RunContext rc;
  StartAgent(m, rc);
  fncWriteStatusFile(rc);
  WriteStatusLine(rc, "LastRunStatusCode=FAILED");
  EXPECT_FALSE(CopyStatusToPMStatus(rc));
  // The waiting file still passes FncCheck4ValidPID, so a later run can deliver it.
  EXPECT_TRUE(FncCheck4ValidPID(rc, kApp + "\\" + rc.StatusFileName));
  EXPECT_FALSE(m.Exists(kAgent + "PMStatus\\" + rc.StatusFileName));
  EXPECT_TRUE(m.Logged("ERR : Could not hand over the status file " + kAgent + "PMStatus\\" + rc.StatusFileName +
                       ". ErrDesc: 5-Access is denied."));
}

// Each line rewrites the whole file: a status file is never torn, and a
// full disk keeps the lines written before it.
TEST(WriteStatusLine, AFullDiskKeepsTheLinesWrittenBefore) {
  SimMachine m;
  RunContext rc;
  StartAgent(m, rc);
  rc.LogStream.Close();
  fncWriteStatusFile(rc);
  const std::string path = kApp + "\\" + rc.StatusFileName;
  const std::string header = m.Read(path);
  // Makes the next write fail; afterwards the file must still hold only the header.
  sim::SetFaults({0, 0, 0});
  WriteStatusLine(rc, "Desc= x");
  EXPECT_EQ(m.Read(path), header);
  // Once the faults are cleared, the next rewrite also carries the line that failed before, since
  // each rewrite writes every line kept so far.
  sim::SetFaults({});
  WriteStatusLine(rc, "LastRunStatusCode=SUCCESS\r\n[Other]");
  // The CR and the LF inside the written text each become a blank, so the text cannot start a new
  // line or section of its own in the status file.
  EXPECT_EQ(m.Read(path), header + "Desc= x\r\nLastRunStatusCode=SUCCESS  [Other]\r\n");
}

TEST(SubPreExistingFiles, SortsLeftoversOfEarlierRuns) {
  SimMachine m;
  // A data record with every tag from regid to status; only a record that whole is copied to
  // Status.
  const std::string record =
      "<regid>1</regid>\r\n<sdt>s</sdt>\r\n<category>c</category>\r\n<bcurdef></bcurdef>\r\n"
      "<blastdef></blastdef>\r\n<acurdef></acurdef>\r\n<alastdef></alastdef>\r\n"
      "<bscanengno></bscanengno>\r\n<status>0</status>\r\n";
  // The upper-case extension shows that record names are matched without regard to case.
  m.File(kApp + "\\defrecord_1_AV_0101202600000012.TXT", record);
  // Torn by a kill: never delivered, never counted as a report.
  m.File(kApp + "\\defrecord_1_AV_0101202600000013.txt", record.substr(0, 60));
  // Like the record cut after 60 characters above, an empty record counts as incomplete: each is
  // logged and deleted, and neither is copied to Status.
  m.File(kApp + "\\defrecord_1_AV_0101202600000014.txt", "");
  // Temporaries of writes and downloads a kill cut short, wherever the agent writes.
  const std::string temporaries[] = {
      kApp + "\\LastAVDefUpd.ini.avdef-tmp",
      kApp + "\\NortonDefinition.exe.avdef-tmp",  // a package download
      kApp + "\\~sdat.exe.part",                  // a download's temporary under its former name
      kAgent + "Status\\defrecord_1_AV_0101202600000015.txt.avdef-tmp",
      kAgent + "PMStatus\\defRecord_1_AV_01012026000002.ini.avdef-tmp",
      kAgent + "Configuration\\AVDataCollection.ini.avdef-tmp",
      kAgent + "NDataPost\\defrecord_N_1_01012026000000.txt.avdef-tmp",
  };
  // Every temporary is deleted and logged, whether it sits in the app folder or in Status,
  // PMStatus, Configuration or NDataPost.
  for (const std::string& t : temporaries) m.File(t, "partial");
  // Complete files beside them stay.
  m.File(kAgent + "NDataPost\\defrecord_N_1_01012025000000.txt", "whole");
  // A leading tilde alone does not make a file a temporary.
  m.File(kApp + "\\~notes.txt", "x");
  // A complete leftover status file goes to PMStatus. The incomplete one after it, named in
  // capitals, stays out of PMStatus and is logged.
  m.File(kApp + "\\defRecord_1_AV_01012026000000.ini", kComplete);
  m.File(kApp + "\\DEFRECORD_1_AV_01012026000001.INI", "[STATUS_INFO]\r\nREGID=1\r\nPID=x\r\n");
  // Names that the checks below expect subPreExistingFiles to remove from the app folder, while
  // keep.txt stays.
  for (const char* name : {"navdefdownload.ini", "ViPreDefVer.txt", "AVGDef.txt", "defver.txt",
                           "SophosDefVer.txt.old", "lpt$vpn.123"}) {
    m.File(kApp + "\\" + name, "x");
  }
  m.File(kApp + "\\keep.txt", "x");
  RunContext rc;
  StartAgent(m, rc);
  subPreExistingFiles(rc);
  EXPECT_EQ(m.Read(kAgent + "Status\\defrecord_1_AV_0101202600000012.TXT"), record);
  for (const char* torn : {"defrecord_1_AV_0101202600000013.txt", "defrecord_1_AV_0101202600000014.txt"}) {
    EXPECT_FALSE(m.Exists(kAgent + "Status\\" + torn)) << torn;
    EXPECT_TRUE(m.Logged("MSG : Incomplete data file " + kApp + "\\" + torn)) << torn;
    EXPECT_FALSE(m.Exists(kApp + "\\" + torn)) << torn;
  }
  for (const std::string& t : temporaries) {
    EXPECT_FALSE(m.Exists(t)) << t;
    EXPECT_TRUE(m.Logged("MSG : Deleting File " + t)) << t;
  }
  EXPECT_EQ(m.Read(kAgent + "NDataPost\\defrecord_N_1_01012025000000.txt"), "whole");
  EXPECT_TRUE(m.Exists(kApp + "\\~notes.txt"));
  EXPECT_EQ(m.Read(kAgent + "PMStatus\\defRecord_1_AV_01012026000000.ini"), kComplete);
  EXPECT_FALSE(m.Exists(kAgent + "PMStatus\\DEFRECORD_1_AV_01012026000001.INI"));
  EXPECT_TRUE(m.Logged("MSG : Incomplete PID file " + kApp + "\\DEFRECORD_1_AV_01012026000001.INI"));
  for (const char* name : {"defrecord_1_AV_0101202600000012.TXT", "defRecord_1_AV_01012026000000.ini",
                           "DEFRECORD_1_AV_01012026000001.INI", "navdefdownload.ini", "ViPreDefVer.txt",
                           "AVGDef.txt", "defver.txt", "SophosDefVer.txt.old", "lpt$vpn.123"}) {
    EXPECT_FALSE(m.Exists(kApp + "\\" + name)) << name;
  }
  EXPECT_TRUE(m.Exists(kApp + "\\keep.txt"));
  // The same call also sets rc.AvgInfoExe to a path in the app folder.
  EXPECT_EQ(rc.AvgInfoExe, kApp + "\\cAvginfo.exe");
}

// A run cut short between a package's download and its deletion leaves it at
// its fixed name, where no later step would run or remove it (a run whose
// definitions are then current never reaches the step); a folder in the way of
// a package's name makes every download of it fail.
TEST(SubPreExistingFiles, NoPackageOrEmptyFolderInAPackagesWayOutlivesARun) {
  SimMachine m;
  // Matched without regard to case; LPT$VPN is removed here with a different numeric extension
  // from the one in the test above.
  const char* const leftovers[] = {"NortonDefinition.exe", "mcafeedefinition.EXE", "MSEDefinition.exe",
                                   "TrendMicro.zip",       "IntelligentUpdate.bat", "LPT$VPN.789",
                                   "lpt20261207.zip"};
  for (const char* name : leftovers) m.File(kApp + "\\" + name, "x");
  // Near misses stay: a package name with a further extension, another batch file, and an
  // unrelated file.
  for (const char* name : {"NortonDefinition.exe.txt", "LiveUpdate.bat", "keep.txt"}) m.File(kApp + "\\" + name, "x");
  // A package temporary that is a folder holding a file.
  m.File(kApp + "\\TrendMicro.zip.avdef-tmp\\notes.txt", "not ours to delete");
  RunContext rc;
  StartAgent(m, rc);
  const std::string emptyFolders[] = {kApp + "\\MSEDefinition.exe.avdef-tmp", kApp + "\\IntelligentUpdate.bat.avdef-tmp"};
  // Empty folders carrying a package temporary's name are removed and logged.
  for (const std::string& folder : emptyFolders) ASSERT_EQ(os::CreateDirectory(folder), 0);
  // A folder that holds only another folder is not empty, so it stays.
  ASSERT_EQ(os::CreateDirectory(kApp + "\\McAfeeDefinition.exe.avdef-tmp"), 0);
  ASSERT_EQ(os::CreateDirectory(kApp + "\\McAfeeDefinition.exe.avdef-tmp\\inner"), 0);

  subPreExistingFiles(rc);
  for (const char* name : leftovers) {
    EXPECT_FALSE(m.Exists(kApp + "\\" + name)) << name;
    EXPECT_TRUE(m.Logged("MSG : Deleting File " + kApp + "\\" + name)) << name;
  }
  for (const char* name : {"NortonDefinition.exe.txt", "LiveUpdate.bat", "keep.txt"}) {
    EXPECT_TRUE(m.Exists(kApp + "\\" + name)) << name;
  }
  for (const std::string& folder : emptyFolders) {
    EXPECT_FALSE(os::FolderExists(folder)) << folder;
    EXPECT_TRUE(m.Logged("MSG : Deleting empty folder " + folder)) << folder;
  }
  // A folder with something in it is someone's: the download's failure line names it.
  EXPECT_EQ(m.Read(kApp + "\\TrendMicro.zip.avdef-tmp\\notes.txt"), "not ours to delete");
  EXPECT_TRUE(os::FolderExists(kApp + "\\McAfeeDefinition.exe.avdef-tmp\\inner"));
}

// A leftover record that cannot be deleted after its hand-over would be
// delivered again by every run: the log says so each time.
TEST(SubPreExistingFiles, ALeftoverThatCannotBeDeletedIsNamed) {
  SimMachine m;
  const std::string name = "defrecord_1_AV_0101202600000012.txt";
  m.File(kApp + "\\" + name,
         "<regid>1</regid>\r\n<sdt>s</sdt>\r\n<category>c</category>\r\n<bcurdef></bcurdef>\r\n"
         "<blastdef></blastdef>\r\n<acurdef></acurdef>\r\n<alastdef></alastdef>\r\n"
         "<bscanengno></bscanengno>\r\n<status>0</status>\r\n");
  // Denies writes to the leftover itself, so the copy to Status succeeds but deleting the original
  // afterwards fails.
  m.MachineIni("[Denied]\r\n" + kApp + "\\" + name + "=write\r\n");
  RunContext rc;
  StartAgent(m, rc);
  subPreExistingFiles(rc);
  EXPECT_TRUE(m.Exists(kAgent + "Status\\" + name));
  EXPECT_TRUE(m.Logged("ERR : Could not delete " + kApp + "\\" + name + " after copying it to " + kAgent +
                       "Status\\" + name + ". ErrDesc: 5-Access is denied."));
}

TEST(SubDeleteUnwantedFiles, RemovesTheDefinitionToolsAndTheStrayFolder) {
  SimMachine m;
  // other.exe is the control file that must stay.
  for (const char* name : {"CAInnDefinition.exe", "CAVetDefinition.exe", "defver.txt", "other.exe"}) {
    m.File(kApp + "\\" + name, "x");
  }
  // The stray folder holds a file and is removed together with it.
  m.File(kApp + "\\\x94\\inner.txt", "x");
  RunContext rc;
  m.Start(rc);
  subDeleteUnwantedFiles(rc);
  // This routine logs "Deleting file" with a lower-case f, unlike the leftovers sweep.
  EXPECT_TRUE(m.Logged("MSG : Deleting file " + kApp + "\\CAVetDefinition.exe"));
  EXPECT_FALSE(m.Exists(kApp + "\\CAInnDefinition.exe"));
  EXPECT_FALSE(m.Exists(kApp + "\\defver.txt"));
  EXPECT_FALSE(m.Exists(kApp + "\\\x94"));
  EXPECT_TRUE(m.Exists(kApp + "\\other.exe"));
}

}  // namespace
