// Sophos: the definition comes from sav32cli.exe in the Sophos folder, run
// through a batch file with its report written to a text file.
#include "base/error.h"
#include "base/text.h"
#include "platform/commandline.h"
#include "platform/log.h"
#include "platform/osinfo.h"
#include "platform/process.h"
#include "platform/regfiles.h"
#include "products/detection.h"
#include "products/file_text.h"
#include "products/products.h"
#include "products/record.h"
#include "products/tool_readers.h"

namespace {

// Opened in the same registry view the product was found in; its "Path" value gives the folder of
// sav32cli.exe.
constexpr const char* kApplicationKey = "SOFTWARE\\Sophos\\SAVService\\Application";
// Five minutes, the longest fncExecuteShell waits for the batch file.
constexpr uint32_t kToolTimeoutMs = 300000;

std::string Num(long n) { return std::to_string(n); }

// The callback returns true to go on, and false to stop at the first DisplayName holding either
// spelling in any case. An enumeration error is logged, but found is still returned, so a match
// made before the error counts.
bool WalkForSophos(RunContext& rc, uint32_t access, const char* errorPrefix) {
  try {
    bool found = false;
    const long err = WalkSubkeys(kUninstallKey, access,
                                 [&](const os::RegKey& subkey, const std::string&, const std::string&,
                                     const os::RegKey&) {
                                   const std::string name = TrimSpaces(ReadRegString(subkey, "DisplayName"));
                                   if (!ContainsNoCase(name, "Sophos Anti-Virus") &&
                                       !ContainsNoCase(name, "Sophos AntiVirus"))
                                     return true;
                                   WriteLog(rc, "MSG : '" + LogExcerpt(name) + "' is installed.");
                                   found = true;
                                   return false;
                                 });
    if (err != 0) LogKeyOpenFailure(rc, err, kUninstallKey, OpenFailureDetail::kSystemText);
    return found;
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, errorPrefix + Num(e.number) + " " + e.description);
    return false;
  }
}

// A missing key and other open errors are logged apart, and both return false. An empty Path after
// CheckedPath also returns false. Otherwise rc.SophosPath gets the short form of the folder. name
// is used only in log lines.
bool ReadSophosPath(RunContext& rc, uint32_t access, const std::string& name) {
  try {
    WriteLog(rc, "MSG : in " + LogExcerpt(name));
    WriteLog(rc, std::string("MSG : Opening Registry key ") + kApplicationKey);
    os::RegKey key;
    const long err = os::RegOpenKeyEx(kApplicationKey, access, &key);
    if (err == os::kErrorFileNotFound) {
      WriteLog(rc, "ERR : Unable to locate BitDefender registry entries");
      return false;
    }
    if (err != 0) {
      WriteLog(rc, "ERR : Unable to open BitDefender registry entries");
      return false;
    }
    const std::string path = CheckedPath(TrimSpaces(ReadRegString(key, "Path")));
    WriteLog(rc, "MSG : Sophos installation path : " + LogExcerpt(path));
    if (path.empty()) {
      WriteLog(rc, "MSG : Registry Path found for Bitdefender, but file path not found");
      return false;
    }
    rc.SophosPath = GetShortpath(rc, path);
    WriteLog(rc, "MSG : Sophos installation path(Shortpath) : " + LogExcerpt(rc.SophosPath));
    return true;
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : " + LogExcerpt(name) + " : " + Num(e.number) + " " + e.description);
    return false;
  }
}

// Logs the failure and appends it, as a sentence, to the status description.
void Fail(RunContext& rc, const std::string& text, bool logWithStop = false) {
  // logWithStop adds the full stop to the log line only. The status always gets a leading blank
  // and a stop, as in " File not found X.".
  WriteLog(rc, "ERR : " + text + (logWithStop ? "." : ""));
  rc.StatusDescription += " " + text + ".";
}

}  // namespace

// Labels are tested in the order shown, so each line fills at most one field, and a later match
// replaces an earlier one. "Total viruses (with IDEs)" holds "IDE" but is matched first. Only
// lines holding both "IDE" and "Data file type" are counted.
SophosOutput ParseSophosOutput(const std::vector<std::string>& rawLines) {
  SophosOutput out;
  auto valueAfter = [](const std::string& line, const std::string& label) {
    // Removes the label and every colon: "Virus data version : 5.83" becomes "5.83". A colon
    // inside the value is lost as well.
    return TrimSpaces(ReplaceAll(ReplaceAll(line, label, ""), ":", ""));
  };
  for (const std::string& raw : rawLines) {
    const std::string line = TrimSpaces(raw);
    if (line.find("Engine version") != std::string::npos) {
      out.engine = valueAfter(line, "Engine version");
    } else if (line.find("Virus data version") != std::string::npos) {
      out.dataVersion = valueAfter(line, "Virus data version");
    } else if (line.find("Total viruses (with IDEs)") != std::string::npos) {
      out.total = valueAfter(line, "Total viruses (with IDEs)");
    } else if (line.find("IDE") != std::string::npos && line.find("Data file type") != std::string::npos) {
      ++out.ideFiles;
    }
  }
  return out;
}

void subCheckSophosPresence(RunContext& rc) {
  const std::string output = rc.AppFolder + "\\SophosDefVer.txt";
  const std::string batch = rc.AppFolder + "\\sophos.bat";
  try {
    bool found = false;
    bool pathRead = false;
    // The 32-bit view is searched first. The 64-bit view is searched only when that finds nothing
    // and rc.Is64BitOs is set, tested after the WIN32_OPERATINGSYSTEM object is created. The
    // folder is read in the view where the product was found.
    if (WalkForSophos(rc, os::kKeyRead, "ERR : fncCheckforSophosAV. ")) {
      found = true;
      pathRead = ReadSophosPath(rc, os::kKeyRead, "fncGetSophosInstallPathBit");
    } else {
      fncCreateWMIObject(rc, "WIN32_OPERATINGSYSTEM");
      if (rc.Is64BitOs && WalkForSophos(rc, os::kKeyRead | os::kKeyWow64_64Key, "ERR : fncCheckforSophosAVon64Bit. ")) {
        found = true;
        pathRead = ReadSophosPath(rc, os::kKeyRead | os::kKeyWow64_64Key, "fncGetSophosInstallPath64Bit");
      } else {
        WriteLog(rc, "MSG : Sophos Anti-Virus is not installed.");
      }
    }
    if (found) {
      // The "\" goes on before the tool is looked for: a Path without it
      // would name a file beside the folder. Without a folder the product is
      // still installed, so the failure must reach the status; a bare name is
      // never looked for, as Windows would search the working folder for it.
      std::string folder = pathRead ? WithBackslash(rc.SophosPath) : std::string();
      const std::string tool = folder + "sav32cli.exe";
      if (!pathRead || !os::FileExists(tool)) {
        Fail(rc, "File not found " + tool, true);
      } else {
        // A folder with a blank is replaced by its short form, again ending in a backslash, before
        // it is quoted into the batch line.
        if (folder.find(' ') != std::string::npos) folder = WithBackslash(GetShortpath(rc, folder));
        rc.SophosPath = folder;
        const std::string quotedTool = BatchQuoted(rc, folder + "sav32cli.exe", "the Sophos tool");
        const std::string quotedOutput = BatchQuoted(rc, output, "the Sophos tool");
        std::string start;
        // An empty quoted value means BatchQuoted refused and logged it. If any of the three steps
        // fails, nothing runs and no working file is deleted.
        if (!quotedTool.empty() && !quotedOutput.empty() && BatchCommandLine(rc, batch, &start)) {
          // Runs the tool with -v, and with -p naming the file it writes its report to.
          const std::string command = "\"" + quotedTool + "\" -v -p=\"" + quotedOutput + "\"";
          RemoveStaleOutput(rc, output);
          // The batch file holds just this one line and is started through the start command with
          // the five-minute limit.
          if (WriteBatchFile(rc, batch, {command}) && fncExecuteShell(rc, start, kToolTimeoutMs)) {
            WriteLog(rc, "MSG : Successfully executed " + command);
            // A fixed 30-second wait follows the batch run before the report is looked for.
            os::Sleep(30000);
            std::string bytes;
            if (!os::FileExists(output)) {
              Fail(rc, "File not found " + output);
            } else if (!ReadToolOutput(rc, output, &bytes) || TrimBlanks(bytes).empty()) {
              Fail(rc, "No contents found in " + output);
            } else {
              const SophosOutput values = ParseSophosOutput(SplitLines(bytes));
              if (!values.engine.empty()) WriteLog(rc, "MSG : Sophos Engine Version :: " + LogExcerpt(values.engine));
              if (!values.dataVersion.empty())
                WriteLog(rc, "MSG : Sophos Virus data version :: " + LogExcerpt(values.dataVersion));
              if (!values.total.empty()) WriteLog(rc, "MSG : Sophos Total viruses (with IDEs) :: " + LogExcerpt(values.total));
              const std::string data = CheckedDefinition(values.dataVersion);
              const std::string total = CheckedDefinition(values.total);
              // Both the data version and the total must pass CheckedDefinition; the engine may be
              // empty.
              if (!data.empty() && !total.empty()) {
                rc.ProductFound = true;
                // The IDE line count goes to the before-last field and "total(data)" to the
                // after-current field: total "12345" and data "5.83" give "12345(5.83)".
                // ProductFound is set before the write.
                WriteRecord(rc, "Sophos", "", std::to_string(values.ideFiles), total + "(" + data + ")", "",
                            CheckedDefinition(values.engine), "0");
              } else {
                Fail(rc, "Failed to retrieve the Sophos definition", true);
              }
            }
          } else {
            Fail(rc, "Failed to execute " + command);
          }
          // Once a command line was built, both working files are removed whatever the run's
          // outcome.
          DeleteWorkingFile(rc, output);
          DeleteWorkingFile(rc, batch);
        }
      }
    }
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : subCheckSophosPresence. " + Num(e.number) + " " + e.description);
  }
  // The dashed line closes the Sophos section of the log, also after an exception.
  WriteLog(rc, std::string(88, '-'));
}
