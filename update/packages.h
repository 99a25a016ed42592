// The machinery the vendors' launchers share: the registry reads of their
// finders, the checks on values that go into a command line whole, service
// waits, and a package's steps (verify its signature, run it, delete it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/context.h"
#include "platform/os.h"
#include "platform/regfiles.h"

// A folder as the finders take it from the registry: double quotes removed,
// trimmed, no trailing "\".
std::string CleanFolder(const std::string& value);
std::string WithSlash(const std::string& folder);
// The file name of a path (after its last "\").
std::string NameOf(const std::string& path);

// Arguments taken whole from the registry (a task id, an updater's command
// line) go in unquoted, so they may not hold what a shell would act on. Each
// check returns the problem, or empty.
std::string ArgumentProblem(const std::string& value);
std::string TaskIdProblem(const std::string& id);
// True, with the refusal line logged, when problem is not empty.
bool Refused(RunContext& rc, const std::string& launcher, const std::string& value, const std::string& problem);
// A path handed to ShellExecuteEx as the file: no quoting, but the same refusals.
bool RefusedFile(RunContext& rc, const std::string& launcher, const std::string& file);
// The tool's path in short form, quoted as it needs; empty after a refusal line.
std::string ToolCommand(RunContext& rc, const std::string& launcher, const std::string& tool);

void LogOutcome(RunContext& rc, const std::string& launcher, const std::string& command, bool ok,
                const char* success = "MSG : Successfully executed ");
void LogFileNotFound(RunContext& rc, const std::string& launcher, const std::string& path);

// Asks up to 24 times, 10 seconds apart, whether the service is in the state
// ("running", "stopped"); logs successLine + name when it is.
bool WaitForService(RunContext& rc, const std::string& name, const std::string& state,
                    const std::string& successLine);
// Starts the service when it is stopped and waits for it to run.
bool StartAndWait(RunContext& rc, const std::string& name);

// Opens a key and reads one REG_SZ value; the open error, or 0.
long ReadValue(const std::string& keyPath, uint32_t access, const std::string& valueName, std::string* value);
// A finder over one value: logs what it reads and its failure lines.
bool FindValue(RunContext& rc, const std::string& finder, const std::string& keyPath, uint32_t access,
               const std::string& valueName, std::string* value);

// The vendors whose packages the launchers run.
enum class Publisher { kNorton, kMcAfee, kMse };
// The signer a vendor's package must carry: VendorSites.ini [Sites]
// "<vendor>Publisher" (a mirror that re-signs packages) or the built-in name.
std::string ExpectedPublisher(RunContext& rc, Publisher vendor);
// Whether a signer's simple display name is the expected publisher: the whole
// name, ASCII case ignored. No name never matches.
bool PublisherMatches(const std::string& signer, const std::string& expected);

// A downloaded package runs with the agent's rights, so it runs only with a
// valid Authenticode signature by its vendor's publisher. The check reads the
// file through *hold, opened here sharing only reading, and the caller keeps
// it open until the package's process has started: no one can change the
// file between the check and its run. Otherwise: one "ERR : <launcher> - ..."
// line naming the file and the reason (or both publishers), the hold closed,
// the file deleted, false.
bool VerifyPackageSignature(RunContext& rc, const std::string& launcher, const std::string& package,
                            Publisher vendor, DeleteForm deleteForm, os::FileHandle* hold);
// Deletes a package after its run, with the two lines the logs carry.
bool DeletePackage(RunContext& rc, const std::string& package, DeleteForm form);
// The package launchers of Norton and McAfee: the package fileName in the
// program folder verified, run with arguments and deleted.
bool RunPackage(RunContext& rc, const std::string& launcher, const std::string& fileName, Publisher vendor,
                const std::string& arguments);
// The files an update step keeps in the program folder under fixed names for
// the length of the step: the packages, the batch file that runs one and the
// patterns unpacked from Trend Micro's archive. A run cut short leaves them
// there, and nothing later would run or remove them.
bool IsPackageWorkingFile(const std::string& name);
// The fixed names among them (a folder at one blocks every later download).
const std::vector<std::string>& PackageFileNames();

// The MSE launchers: the command goes through a batch file in the program
// folder, written afresh on every run, so that one left from an earlier run
// (or planted there) is never run as it is, and held with its content checked
// until cmd.exe has ended.
bool RunThroughBatch(RunContext& rc, const std::string& launcher, const std::string& batchName,
                     const std::string& command);
