/*
 * Holds what the package launchers share: registry reads that find a folder, checks on values
 * placed whole into a command line, service start and wait, and the verify-run-delete path of a
 * downloaded package. In RunPackage a package must first exist in the program folder.
 * VerifyPackageSignature then opens and holds it and compares its signer with ExpectedPublisher;
 * after that it is quoted, run, released and deleted. RunThroughBatch is the batch-file path:
 * write, hold, reread, run.
 */
#include "update/packages.h"

#include <cctype>

#include "base/error.h"
#include "base/text.h"
#include "platform/commandline.h"
#include "platform/filewrite.h"
#include "platform/log.h"
#include "platform/process.h"
#include "platform/trap.h"
#include "update/sites.h"

namespace {

// With 24 tries and a pause only between them, a wait gives up after 23 pauses of 10 seconds,
// about 230 seconds.
constexpr int kServiceWaitTries = 24;
constexpr uint32_t kServiceWaitPauseMs = 10000;

// Each byte is taken unsigned, so only bytes below 0x20 and DEL count; bytes from 0x80 up do not.
bool HasControl(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

}  // namespace

std::string CleanFolder(const std::string& value) {
  std::string folder = TrimSpaces(ReplaceAll(value, "\"", ""));
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return folder;
}

// An empty folder becomes a lone backslash.
std::string WithSlash(const std::string& folder) {
  return !folder.empty() && folder.back() == '\\' ? folder : folder + "\\";
}

// Only backslashes split: a path without one is returned whole, and one ending in a backslash
// gives empty.
std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Paths from the registry are quoted by QuoteArgument (platform/commandline.h)
// or refused there; the checks below are for the values that go in whole.

std::string ArgumentProblem(const std::string& value) {
  // The first problem found is returned, checked in this order; an empty value passes.
  if (HasControl(value)) return "it holds a control character";
  if (value.find_first_of("&|<>^%") != std::string::npos) return "it holds a shell operator";
  // Counts double quotes: two pair up, while one or three leave an argument open.
  size_t quotes = 0;
  for (char c : value) quotes += c == '"' ? 1 : 0;
  if (quotes % 2 != 0) return "it holds an unbalanced double quote";
  return {};
}

std::string TaskIdProblem(const std::string& id) {
  // Letters, digits and { } - _ . only, letters as std::isalnum sees them; an empty id passes.
  for (unsigned char c : id) {
    if (!std::isalnum(c) && c != '{' && c != '}' && c != '-' && c != '_' && c != '.')
      return "it is not a plain task id";
  }
  return {};
}

bool Refused(RunContext& rc, const std::string& launcher, const std::string& value, const std::string& problem) {
  // No problem: nothing is logged and the value may be used.
  if (problem.empty()) return false;
  WriteLog(rc, "ERR : Refused to run " + launcher + ": " + LogExcerpt(value) + " (" + problem + ")");
  return true;
}

bool RefusedFile(RunContext& rc, const std::string& launcher, const std::string& file) {
  std::string unused;
  // Only QuoteArgument's verdict is used; the quoted form is discarded.
  return !QuoteArgument(rc, file, QuoteFor::kCreateProcess, launcher, &unused);
}

std::string ToolCommand(RunContext& rc, const std::string& launcher, const std::string& tool) {
  std::string quoted;
  // The short form is taken before quoting, and a refusal gives empty rather than the unquoted
  // path.
  if (!QuoteArgument(rc, GetShortpath(rc, tool), QuoteFor::kCreateProcess, launcher, &quoted)) return {};
  return quoted;
}

void LogOutcome(RunContext& rc, const std::string& launcher, const std::string& command, bool ok,
                const char* success) {
  if (ok) {
    // success is followed directly by the command, so it must end with its own blank.
    WriteLog(rc, success + command);
  } else {
    WriteLog(rc, "ERR : " + launcher + " - Failed to execute " + command);
  }
}

void LogFileNotFound(RunContext& rc, const std::string& launcher, const std::string& path) {
  WriteLog(rc, "ERR : " + launcher + " - File Not Found " + path);
}

bool DeletePackage(RunContext& rc, const std::string& package, DeleteForm form) {
  WriteLog(rc, "MSG : Deleteing File " + package);
  // The success line comes only when fncDeleteFile succeeds; a failure writes no line here.
  if (!fncDeleteFile(rc, package, form)) return false;
  WriteLog(rc, "MSG : Successfully Deleted File " + package);
  return true;
}

bool WaitForService(RunContext& rc, const std::string& name, const std::string& state,
                    const std::string& successLine) {
  for (int attempt = 1; attempt <= kServiceWaitTries; ++attempt) {
    if (EnumSystemServices(rc, name, state)) {
      WriteLog(rc, successLine + name);
      return true;
    }
    if (attempt < kServiceWaitTries) os::Sleep(kServiceWaitPauseMs);
  }
  return false;
}

bool StartAndWait(RunContext& rc, const std::string& name) {
  WriteLog(rc, "MSG : Starting Service " + name);
  // Starting a running service fails five times over eight seconds and logs
  // an error for nothing.
  if (EnumSystemServices(rc, name, "stopped")) SetServiceStarted(rc, name);
  // Any state other than stopped skips the start, and the start's own result is not used: the wait
  // alone decides.
  return WaitForService(rc, name, "running", "MSG : Successfully Started Service ");
}

long ReadValue(const std::string& keyPath, uint32_t access, const std::string& valueName, std::string* value) {
  os::RegKey key;
  const long err = os::RegOpenKeyEx(keyPath, access, &key);
  // On an open error *value is left as it was.
  if (err != 0) return err;
  *value = ReadRegString(key, valueName);
  // Once the key opened, 0 is returned whatever ReadRegString gave, including for a missing value.
  return 0;
}

bool FindValue(RunContext& rc, const std::string& finder, const std::string& keyPath, uint32_t access,
               const std::string& valueName, std::string* value) {
  std::string raw;
  const long err = ReadValue(keyPath, access, valueName, &raw);
  if (err != 0) {
    WriteLog(rc, "ERR : " + finder + " - Could not open registry key " + keyPath + ". " +
                     fncFormatMessage(rc, static_cast<uint32_t>(err)));
    return false;
  }
  *value = CleanFolder(raw);
  // A value that cleans to nothing, such as one of only quotes and blanks, counts as not found.
  if (value->empty()) {
    WriteLog(rc, "ERR : " + finder + " - Live Update Dir Path Not Found ");
    return false;
  }
  WriteLog(rc, "MSG : Live Update Dir Path - " + LogExcerpt(*value));
  return true;
}
bool RunPackage(RunContext& rc, const std::string& launcher, const std::string& fileName, Publisher vendor,
                const std::string& arguments) {
  try {
    WriteLog(rc, "MSG : Executing Function " + launcher);
    const std::string package = rc.AppFolder + "\\" + fileName;
    if (!os::FileExists(package)) {
      LogFileNotFound(rc, launcher, package);
      return false;
    }
    os::FileHandle hold;
    // On a false result the check has already logged, closed the hold and deleted the file.
    if (!VerifyPackageSignature(rc, launcher, package, vendor, DeleteForm::kB, &hold)) return false;
    std::string quoted;
    if (!QuoteArgument(rc, package, QuoteFor::kCreateProcess, launcher, &quoted)) {
      // The hold is closed before the delete; it shares only reading, so this process's own handle
      // could otherwise block the delete.
      hold.Close();
      DeletePackage(rc, package, DeleteForm::kB);
      return false;
    }
    // arguments follow the quoted path directly, so a non-empty one must start with a blank.
    const std::string command = quoted + arguments;
    WriteLog(rc, "MSG : Executing " + command);
    // Held from its check until its process has ended: the file started is
    // the file checked.
    const bool ok = fncExecuteShell(rc, command, 0);
    hold.Close();
    LogOutcome(rc, launcher, command, ok);
    // The package is deleted whether it ran or not; ok alone is returned, not the delete's result.
    DeletePackage(rc, package, DeleteForm::kB);
    return ok;
  } catch (...) {
    // Any exception thrown above becomes one trap line and false; the package is then not deleted
    // here.
    LogTrap(rc, launcher + ". ", " ");
    return false;
  }
}

bool RunThroughBatch(RunContext& rc, const std::string& launcher, const std::string& batchName,
                     const std::string& command) {
  WriteLog(rc, "MSG : Executing " + command);
  const std::string batch = rc.AppFolder + "\\" + batchName;
  WriteLog(rc, "MSG : Writing " + command + " into " + batch);
  std::string commandLine;
  // The command line for the batch is built before the file is written; if either fails, nothing
  // is executed.
  if (!BatchCommandLine(rc, batch, &commandLine) || !WriteBatchFile(rc, batch, {command})) return false;
  // cmd.exe reads the batch file line by line while it runs: held from the
  // moment it is known to hold our line until cmd.exe has ended, nobody can
  // put another command into it.
  os::FileHandle hold;
  std::string written;
  if (const long err = os::OpenFileForHold(batch, &hold); err != 0) {
    WriteLog(rc, "ERR : " + launcher + " - Batch file not run, it cannot be held: " + batch + ". ErrDesc: " +
                     ErrorCause(rc, err));
    return false;
  }
  // The reread must be exactly the command and one CRLF; any other content, or a read error, stops
  // the run.
  if (os::ReadWholeFile(batch, &written) != 0 || written != command + "\r\n") {
    WriteLog(rc, "ERR : " + launcher + " - Batch file not run, it is not the one written: " + batch);
    return false;
  }
  const bool ok = fncExecuteShell(rc, commandLine, 0);
  hold.Close();
  LogOutcome(rc, launcher, command, ok);
  return ok;
}

const std::vector<std::string>& PackageFileNames() {
  // Built once on the first call and shared; the order means nothing to IsPackageWorkingFile.
  static const std::vector<std::string> names = {"NortonDefinition.exe", "McAfeeDefinition.exe",
                                                 "MSEDefinition.exe",    "TrendMicro.zip",
                                                 "IntelligentUpdate.bat"};
  return names;
}

bool IsPackageWorkingFile(const std::string& name) {
  for (const std::string& fixed : PackageFileNames()) {
    // Names compare ignoring case.
    if (EqualsNoCase(name, fixed)) return true;
  }
  // The unpacking takes the first "lpt" file of the folder as the pattern.
  return StartsWithNoCase(name, "lpt");
}

namespace {

// The built-in signer of each vendor, which a key of VendorSites.ini can replace per vendor.
struct PublisherRow {
  Publisher vendor;
  const char* key;        // VendorSites.ini [Sites] key that replaces it
  const char* publisher;  // the signer's simple display name on the vendor's packages
};

const PublisherRow kPublishers[] = {
    {Publisher::kNorton, "NortonPublisher", "Symantec Corporation"},
    {Publisher::kMcAfee, "McAfeePublisher", "McAfee, Inc."},
    {Publisher::kMse, "MSEPublisher", "Microsoft Corporation"},
};

}  // namespace

std::string ExpectedPublisher(RunContext& rc, Publisher vendor) {
  for (const PublisherRow& row : kPublishers) {
    if (row.vendor != vendor) continue;
    const std::string configured = SiteSetting(rc, row.key);
    // An empty configured value, including a refused one, falls back to the built-in name.
    return configured.empty() ? row.publisher : configured;
  }
  // A vendor missing from the table gets empty, which PublisherMatches never accepts.
  return {};
}

bool PublisherMatches(const std::string& signer, const std::string& expected) {
  // An empty signer is rejected before comparing, so empty never matches empty.
  return !signer.empty() && EqualsNoCase(signer, expected);
}

bool VerifyPackageSignature(RunContext& rc, const std::string& launcher, const std::string& package,
                            Publisher vendor, DeleteForm deleteForm, os::FileHandle* hold) {
  std::string reason, signer;
  // The hold is opened first and the signature is then read through it, so the bytes checked are
  // the bytes held.
  uint32_t code = static_cast<uint32_t>(os::OpenFileForHold(package, hold));
  if (code != 0) {
    WriteLog(rc, "ERR : " + launcher + " - Package not run, it cannot be held for its check: " + package +
                     ". ErrDesc: " + ErrorCause(rc, static_cast<long>(code)));
    DeletePackage(rc, package, deleteForm);
    return false;
  }
  // A non-zero code means no valid signature; reason is logged as the call gave it.
  code = os::VerifyFileSignature(*hold, package, &reason, &signer);
  if (code != 0) {
    WriteLog(rc, "ERR : " + launcher + " - Package not run, its signature is not valid: " + package + " (" +
                     reason + ")");
  } else {
    const std::string expected = ExpectedPublisher(rc, vendor);
    // Only this path returns with the hold open; the caller must close it after the run.
    if (PublisherMatches(signer, expected)) return true;
    WriteLog(rc, "ERR : " + launcher + " - Package not run, it is signed by \"" + LogExcerpt(signer) +
                     "\", not by \"" + LogExcerpt(expected) + "\": " + package);
  }
  // Both failing checks end here: the hold is closed before the delete.
  hold->Close();
  DeletePackage(rc, package, deleteForm);
  return false;
}
