// AVG: the definition version comes from the cAvginfo.exe tool kept in the
// program's folder, which writes its report into a text file.
#include "base/error.h"
#include "base/text.h"
#include "platform/commandline.h"
#include "platform/log.h"
#include "platform/process.h"
#include "platform/regfiles.h"
#include "products/detection.h"
#include "products/file_text.h"
#include "products/products.h"
#include "products/record.h"
#include "products/tool_readers.h"

namespace {

// This is the 32-bit registry view of the uninstall key. On a 64-bit system it is walked before
// the native view.
constexpr const char* kWow64Uninstall = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr const char* kToolName = "cAvginfo.exe";
// This is a bare file name: the batch runs the tool from inside the program folder, so the report
// lands there, which is the default OutputPath.
constexpr const char* kOutputName = "AVGDef.txt";

std::string Num(long n) { return std::to_string(n); }

// The long path of the tool (the program folder as found) and the short one.
std::string ToolPath(RunContext& rc) { return rc.AppFolder + "\\" + kToolName; }
// A non-empty rc.AvgDefTxt replaces the default AppFolder\AVGDef.txt. Creating, checking, reading
// and deleting the report all go through here, so they agree on one path.
std::string OutputPath(RunContext& rc) {
  return rc.AvgDefTxt.empty() ? rc.AppFolder + "\\" + kOutputName : rc.AvgDefTxt;
}

// One uninstall walk for a display name starting with "AVG"; false when the
// key did not open or nothing matched.
bool WalkForAvg(RunContext& rc, const std::string& keyPath, uint32_t access, bool skipToolbar) {
  bool found = false;
  const long err = WalkSubkeys(keyPath, access,
                               [&](const os::RegKey& subkey, const std::string&, const std::string&,
                                   const os::RegKey&) {
                                 const std::string name = TrimSpaces(ReadRegString(subkey, "DisplayName"));
                                 // Returning true lets WalkSubkeys go on to the next subkey, and
                                 // returning false stops it. substr(0, 3) of a shorter name is
                                 // just that name, so short names simply fail the prefix test.
                                 if (ToUpper(name).substr(0, 3) != "AVG") return true;
                                 // Only the WOW64 walk passes skipToolbar, so there an entry named
                                 // "AVG Security Toolbar", in any case, does not count as AVG
                                 // being installed.
                                 if (skipToolbar && EqualsNoCase(name, "AVG Security Toolbar")) return true;
                                 WriteLog(rc, "MSG : '" + LogExcerpt(name) + "' is installed.");
                                 found = true;
                                 return false;
                               });
  // A key that failed to open is logged here, and found is still false, so the caller sees it as
  // "not installed".
  if (err != 0) LogKeyOpenFailure(rc, err, keyPath, OpenFailureDetail::kSystemText);
  return found;
}

// A small file "\PROGRAM" at the root of the program's drive is what an
// unquoted start of a path under "Program Files" leaves behind.
void RemoveStrayProgramFile(RunContext& rc) {
  // The first two characters of AppFolder are taken as the drive: "C:\\Program Files\\AVG" gives
  // "C:\\PROGRAM". The size limit of under 2048 bytes keeps any larger file of that name.
  const std::string drive = rc.AppFolder.substr(0, 2);
  const std::string stray = drive + "\\PROGRAM";
  uint64_t size = 0;
  if (os::FileExists(stray) && os::GetFileSize(stray, &size) == 0 && size < 2048) (void)os::DeleteFile(stray);
}

// Writes a batch that goes to the drive root, switches to the program's drive, changes into the
// quoted short folder and runs the tool with the report name. It runs the batch through cmd,
// waits, ends the tool's process tree and returns whether the report exists. The batch is deleted
// after a normal run and after an exception.
bool fncCreateAVGBatch(RunContext& rc) {
  const std::string output = OutputPath(rc);
  // In the program's folder, not at the root of the system drive, and
  // written afresh.
  const std::string batch = rc.AppFolder + "\\AVGs64.bat";
  try {
    WriteLog(rc, "MSG : In fncCreateAVGBatch");
    const std::string shortFolder = GetShortpath(rc, rc.AppFolder);
    const std::string folder = BatchQuoted(rc, shortFolder, "the AVG tool");
    // An empty quoted folder makes the function give up before any batch file is written.
    if (folder.empty()) return false;
    const std::vector<std::string> lines = {"cd\\", rc.AppFolder.substr(0, 2), "cd \"" + folder + "\"",
                                            std::string(kToolName) + " " + kOutputName};
    if (!WriteBatchFile(rc, batch, lines)) return false;
    WriteLog(rc, "MSG : Created file " + batch);
    WriteLog(rc, "Contents in  " + batch);
    WriteLog(rc, lines[0]);
    WriteLog(rc, lines[2]);
    WriteLog(rc, lines[3]);

    std::string quotedBatch;
    bool ok = false;
    if (QuoteArgument(rc, batch, QuoteFor::kCmdLine, "the AVG tool", &quotedBatch)) {
      const std::string command = CmdCommandLine(quotedBatch);
      WriteLog(rc, "MSG : Executing " + command);
      ToolProcess tool;
      const long err = StartTool(command, &tool);
      // This 5-second pause comes before the start result is checked, so it happens even when the
      // tool could not be started.
      os::Sleep(5000);
      if (err == 0) {
        WriteLog(rc, "MSG : Successfully executed " + command);
        WriteLog(rc, "MSG : Sleeping for 1 min");
        // Together with the earlier pause, the tool gets about 65 seconds before its report is
        // checked.
        os::Sleep(60000);
        // The report is read now: a tool still at work is ended with all it started.
        EndToolTree(rc, tool);
        ok = os::FileExists(output);
        WriteLog(rc, ok ? "MSG : Successfully created " + output : "ERR : Failed to create " + output);
      } else {
        // A start failure is logged with the file-not-found error's number and text, not with err.
        const RtError e = RtError::FileNotFound();
        WriteLog(rc, "ERR : Failed to execute " + command + " Error info:" + Num(e.number) + " " + e.description);
      }
    }
    // The stray file cleanup runs on every path that reaches this point, including when quoting
    // the batch path failed.
    RemoveStrayProgramFile(rc);
    DeleteWorkingFile(rc, batch);
    return ok;
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : in fncCreateAVGBatch : " + Num(e.number) + " " + e.description);
    DeleteWorkingFile(rc, batch);
    return false;
  }
}

// This mode runs the tool directly, with the quoted report path as its only argument. After
// fncShellExecuteWait reports success it waits 10 seconds and checks that the report exists. code,
// text and timeout are filled by the call but not examined here.
bool fncAVGExecuteShell(RunContext& rc) {
  try {
    const std::string tool = ToolPath(rc);
    const std::string output = OutputPath(rc);
    WriteLog(rc, "MSG : Executing fncAVGExecuteShell, " + tool);
    WriteLog(rc, "MSG : Calling Shell Function");
    std::string parameter;
    if (!QuoteArgument(rc, output, QuoteFor::kCreateProcess, "the AVG tool", &parameter)) return false;
    std::string code, text;
    uint32_t timeout = 0;
    bool ok = false;
    if (fncShellExecuteWait(rc, tool, parameter, &code, &text, &timeout)) {
      os::Sleep(10000);
      ok = os::FileExists(output);
      WriteLog(rc, ok ? "MSG : Successfully created " + output
                      : "MSG : Failed to create " + output + " from fncAVGExecuteShell");
    }
    RemoveStrayProgramFile(rc);
    return ok;
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : in fncAVGExecuteShell : " + Num(e.number) + " " + e.description);
    return false;
  }
}

}  // namespace

// On a 32-bit system there is one walk of the uninstall key with read access, and the toolbar
// entry is not skipped.
bool fncCheckforAVGAV(RunContext& rc) {
  try {
    return WalkForAvg(rc, kUninstallKey, os::kKeyRead, false);
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : fncCheckforAVGAV. " + Num(e.number) + " " + e.description);
    return false;
  }
}

bool fncCheckforAVGAV64Bit(RunContext& rc) {
  try {
    // The WOW64 view is walked first, skipping the toolbar, then the native 64-bit view. The "not
    // installed" line is logged here, which is why AVGDetails logs it only for 32-bit systems.
    if (WalkForAvg(rc, kWow64Uninstall, os::kKeyRead, true)) return true;
    if (WalkForAvg(rc, kUninstallKey, os::kKeyAllAccess | os::kKeyWow64_64Key, false)) return true;
    WriteLog(rc, "MSG : AVG is not installed.");
    return false;
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : fncCheckforAVGAV64Bit. " + Num(e.number) + " " + e.description);
    return false;
  }
}

std::string AvgOutputPath(RunContext& rc) { return OutputPath(rc); }

// Maps the start of the report's first line that contains AVG to a category: "AVG 17.5" gives "AVG
// 2017", "AVG 2014 x" gives "AVG 2014", "AVG 9.0" gives "AVG 9". Any other start gives an empty
// category.
std::string AvgCategoryOf(const std::string& line) {
  if (line.compare(0, 6, "AVG 17") == 0) return "AVG 2017";
  for (const char* year : {"AVG 2016", "AVG 2015", "AVG 2014", "AVG 2013", "AVG 2012"})
    if (line.compare(0, 8, year) == 0) return year;
  if (line.compare(0, 6, "AVG 10") == 0) return "AVG 10";
  for (const char* old : {"AVG 9", "AVG 8"})
    if (line.compare(0, 5, old) == 0) return old;
  return {};
}

// Returns the text from index 4 up to the next blank: "AVI 4765/12345 date" gives "4765/12345". A
// line of 4 characters or fewer gives empty, and with no later blank the rest of the line is
// returned.
std::string AvgVersionOf(const std::string& line) {
  if (line.size() <= 4) return {};
  const size_t blank = line.find(' ', 4);
  return line.substr(4, blank == std::string::npos ? std::string::npos : blank - 4);
}

// Only the first line containing "AVG" sets the category, and only the first containing "AVI" sets
// the version; later lines are never tried. With no category the version is not looked for. ok is
// true only when the checked version is non-empty.
AvgOutput ParseAvgOutput(const std::vector<std::string>& lines) {
  AvgOutput out;
  for (const std::string& line : lines) {
    if (line.find("AVG") == std::string::npos) continue;
    out.category = AvgCategoryOf(line);
    break;
  }
  if (out.category.empty()) return out;
  for (const std::string& line : lines) {
    if (line.find("AVI") == std::string::npos) continue;
    out.version = CheckedDefinition(AvgVersionOf(line));
    out.ok = !out.version.empty();
    break;
  }
  return out;
}

// Both fields are cleared first, so every failure leaves them empty. The category is stored even
// when the version is not, and true means both were read.
bool fncReadAVGDef(RunContext& rc) {
  const std::string path = OutputPath(rc);
  try {
    WriteLog(rc, "MSG : Executing function fncReadAVGDef..");
    rc.AVGCategory.clear();
    rc.AVGDefVersion.clear();
    if (!os::FileExists(path)) return false;
    const std::vector<std::string> lines = ReadTextLines(path);
    // Enough lines to show what the tool said; a runaway output is counted, not copied.
    constexpr size_t kMaxLoggedLines = 100;
    // At most 100 lines are logged; the count of the rest is logged instead.
    for (size_t i = 0; i < lines.size() && i < kMaxLoggedLines; ++i)
      WriteLog(rc, "MSG : Content in AVGDef.txt : " + LogExcerpt(TrimSpaces(lines[i])));
    if (lines.size() > kMaxLoggedLines)
      WriteLog(rc, "MSG : Content in AVGDef.txt : ... (" + std::to_string(lines.size() - kMaxLoggedLines) +
                       " more lines not logged)");
    WriteLog(rc, "MSG : Reading " + path);
    const AvgOutput out = ParseAvgOutput(lines);
    WriteLog(rc, "MSG : AVG Cat Version is : " + LogExcerpt(out.category));
    if (out.category.empty()) return false;
    rc.AVGCategory = out.category;
    if (!out.ok) {
      WriteLog(rc, "MSG : AVG Not Supported");
      return false;
    }
    rc.AVGDefVersion = out.version;
    WriteLog(rc, "MSG : AVG Version is : " + LogExcerpt(out.version));
    return true;
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : In fncReadAVGDef " + Num(e.number) + "  " + e.description);
    rc.AVGCategory.clear();
    rc.AVGDefVersion.clear();
    return false;
  }
}

// A window titled cAvgInfo is handed to ProcessTerminate together with the tool path, and the
// stale report is removed so an old file cannot pass for a new one. With a short path the batch
// mode runs, and the direct mode is tried if the batch fails; without one, only the batch mode
// runs.
bool fncGetAVGInfo(RunContext& rc) {
  try {
    // Only the AVG tool itself is ended for its window: a title is no proof.
    uint32_t processId = 0;
    if (const uintptr_t window = os::FindWindow("cAvgInfo"); window != 0)
      ProcessTerminate(rc, &processId, window, ToolPath(rc));
    WriteLog(rc, "MSG : Executing fncGetAVGInfo..");
    const std::string tool = ToolPath(rc);
    const std::string shortTool = rc.AvgInfoExe.empty() ? tool : rc.AvgInfoExe;
    // rc.AvgInfoExe, when set, is a second place checked; the tool existing at either path is
    // enough to go on.
    if (!os::FileExists(tool) && !os::FileExists(shortTool)) {
      WriteLog(rc, "MSG : " + GetShortpath(rc, rc.AppFolder) + "\\cAvginfo.exe does not exists");
      return false;
    }
    RemoveStaleOutput(rc, OutputPath(rc));
    // The returned path is discarded: the call is made for rc.ShortPathResult, which is compared
    // with the string "True".
    GetShortpath(rc, tool);
    const bool haveShortPath = rc.ShortPathResult == "True";
    WriteLog(rc, std::string("MSG : Short path found value for AVG : ") + (haveShortPath ? "True" : "False"));
    if (haveShortPath) {
      if (fncCreateAVGBatch(rc)) return true;
      WriteLog(rc, "MSG : Executing Shell file Mode ");
      return fncAVGExecuteShell(rc);
    }
    WriteLog(rc, "MSG : Executing Batch file Mode");
    return fncCreateAVGBatch(rc);
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : In fncGetAVGInfo " + Num(e.number) + "  " + e.description);
    return false;
  }
}

// The steps run in this order: detect, run the tool, wait 5 seconds, read, then delete the report
// whether or not the read succeeded. The report's category becomes the product name, and the
// version fills two fields of the record.
void AVGDetails(RunContext& rc) {
  try {
    const bool installed = rc.Is64BitOs ? fncCheckforAVGAV64Bit(rc) : fncCheckforAVGAV(rc);
    if (!installed) {
      if (!rc.Is64BitOs) WriteLog(rc, "MSG : AVG is not installed.");
      return;
    }
    if (!fncGetAVGInfo(rc)) return;
    os::Sleep(5000);
    const bool read = fncReadAVGDef(rc);
    DeleteWorkingFile(rc, OutputPath(rc));
    if (!read) return;
    rc.ProductFound = true;
    WriteRecord(rc, rc.AVGCategory, rc.AVGDefVersion, "", rc.AVGDefVersion, "", "", "0");
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : in sub AVGDetails : " + Num(e.number) + " " + e.description);
  }
}
