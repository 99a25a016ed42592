// McAfee: the updater finders of each product line, the live update, the
// definition package launcher, the gateway-mode update, the site discovery
// and the site-mode update.
#include "update/mcafee.h"

#include "update/launchers.h"

#include <functional>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/text.h"
#include "base/version.h"
#include "platform/commandline.h"
#include "platform/filewrite.h"
#include "platform/log.h"
#include "platform/process.h"
#include "platform/regfiles.h"
#include "platform/transfer.h"
#include "platform/trap.h"
#include "platform/webpost.h"
#include "products/file_text.h"
#include "products/mcafee.h"
#include "products/record.h"
#include "update/gateway_index.h"
#include "update/outcome.h"
#include "update/packages.h"
#include "update/sites.h"
#include "update/updates.h"

namespace {

// The gateway package is fetched, run and deleted under this fixed name.
constexpr const char* kMcAfeePackageFile = "McAfeeDefinition.exe";
// Seven and a half minutes, waited only after the desktop updater returns success.
constexpr uint32_t kDesktopUpdaterPauseMs = 450000;

// Registry keys read by the finders below: the VirusScan Enterprise keys give szUpdateEXE and the
// task subkeys, the managed-services keys give szInstallDir and szCmdLine, and the desktop key
// gives szUpdateEXE.
constexpr const char* kVseKey = "SOFTWARE\\Network Associates\\TVD\\VirusScan Enterprise\\CurrentVersion";
constexpr const char* kVseTasksKey =
    "SOFTWARE\\Network Associates\\TVD\\VirusScan Enterprise\\CurrentVersion\\Tasks";
constexpr const char* kManagedKey = "SOFTWARE\\McAFee\\ManagedServices";
constexpr const char* kManagedUpdateKey = "SOFTWARE\\McAFee\\ManagedServices\\Agent\\TaskbarMenu\\update";
constexpr const char* kDesktopKey = "SOFTWARE\\McAfee\\DesktopProtection";

// A string shorter than the suffix is false before any comparison.
bool EndsWithNoCase(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

}  // namespace

// Returns the name of the first subkey under the tasks key whose szTaskName EqualsNoCase matches
// "AutoUpdate"; that name becomes the task id. Subkeys whose value cannot be read are skipped.
// When none matches, the result is false without a log line.
bool fncGetMcafeeTaskValue(RunContext& rc, std::string* taskId) {
  constexpr const char* kName = "fncGetMcafeeTaskValue";
  try {
    WriteLog(rc, std::string("MSG : Reading Registry Key ") + kVseTasksKey);
    os::RegKey tasks;
    const long err = os::RegOpenKeyEx(kVseTasksKey, os::kKeyRead, &tasks);
    if (err == os::kErrorFileNotFound) {
      WriteLog(rc, "ERR : Function - fncGetMcafeeTaskValue - Could not find registry key ");
      return false;
    }
    if (err != 0) {
      WriteLog(rc, std::string("ERR : Function - fncGetMcafeeTaskValue - Could not open registry key ") +
                       kVseTasksKey + ". " + fncFormatMessage(rc, static_cast<uint32_t>(err)));
      return false;
    }
    for (uint32_t index = 0;; ++index) {
      std::string name;
      if (os::RegEnumKey(tasks, index, 256, &name) != 0) break;
      name = TrimAtNull(name);
      std::string taskName;
      if (ReadValue(std::string(kVseTasksKey) + "\\" + name, os::kKeyRead, "szTaskName", &taskName) != 0)
        continue;
      if (EqualsNoCase(taskName, "AutoUpdate")) {
        *taskId = name;
        WriteLog(rc, "MSG : McAfeeTaskValue - " + LogExcerpt(name));
        return true;
      }
    }
    return false;
  } catch (...) {
    LogTrap(rc, std::string(kName) + ". ", " ");
    return false;
  }
}

bool fncGetMcAfeeLiveUpdateDir(RunContext& rc, std::string* updater) {
  try {
    std::string value;
    if (!FindValue(rc, "fncGetMcAfeeLiveUpdateDir", kVseKey, os::kKeyRead, "szUpdateEXE", &value)) return false;
    *updater = value;
    return true;
  } catch (...) {
    LogTrap(rc, "fncGetMcAfeeLiveUpdateDir. ", " ");
    return false;
  }
}

// The command line is read even when the folder was not found, so its presence is always logged.
// The outputs are written only when both values are present, the command line after trimming.
bool fncGetMcAfeeManagedLiveUpdateDir(RunContext& rc, std::string* folder, std::string* commandLine) {
  constexpr const char* kName = "fncGetMcAfeeManagedLiveUpdateDir";
  try {
    std::string installDir;
    const bool haveFolder = FindValue(rc, kName, kManagedKey, os::kKeyRead, "szInstallDir", &installDir);
    std::string parameters;
    ReadValue(kManagedUpdateKey, os::kKeyRead, "szCmdLine", &parameters);
    parameters = TrimSpaces(parameters);
    if (parameters.empty()) {
      WriteLog(rc, std::string("ERR : ") + kName + " - Command Line Parameter Not Found ");
    } else {
      WriteLog(rc, "MSG : Command Line Parameter Found ");
    }
    if (!haveFolder || parameters.empty()) return false;
    *folder = installDir;
    *commandLine = parameters;
    return true;
  } catch (...) {
    LogTrap(rc, std::string(kName) + ". ", " ");
    return false;
  }
}

bool fncGetMcAfeeDesktopProtectionLiveUpdateDir(RunContext& rc, std::string* updater) {
  try {
    std::string value;
    if (!FindValue(rc, "fncGetMcAfeeDesktopProtectionLiveUpdateDir", kDesktopKey, os::kKeyRead, "szUpdateEXE",
                   &value))
      return false;
    *updater = value;
    return true;
  } catch (...) {
    LogTrap(rc, "fncGetMcAfeeDesktopProtectionLiveUpdateDir. ", " ");
    return false;
  }
}

namespace {

// An updater named by a registry value must be a program: a batch file or
// script there would hand its arguments to cmd.exe.
bool RefusedUpdater(RunContext& rc, const std::string& launcher, const std::string& updater) {
  if (EndsWithNoCase(updater, ".exe")) return false;
  return Refused(rc, launcher, updater, "not an .exe program");
}

// The desktop updater, tried when the managed agent's updater did not run.
bool RunDesktopUpdater(RunContext& rc) {
  constexpr const char* kName = "fncMcAfeeLiveUpdate";
  std::string updater;
  if (!fncGetMcAfeeDesktopProtectionLiveUpdateDir(rc, &updater)) return false;
  if (RefusedUpdater(rc, kName, updater)) return false;
  if (!os::FileExists(updater)) {
    LogFileNotFound(rc, kName, updater);
    return false;
  }
  const std::string toolCommand = ToolCommand(rc, kName, updater);
  if (toolCommand.empty()) return false;
  const std::string command = toolCommand + " /UPDATE /QUIET";
  WriteLog(rc, "MSG : Executing " + command);
  const bool ok = fncExecuteShell(rc, command, 0);
  // The updater hands the work to the framework and returns at once.
  if (ok) os::Sleep(kDesktopUpdaterPauseMs);
  LogOutcome(rc, kName, command, ok);
  return ok;
}

}  // namespace

// Chooses the updater by product line. With VirusScan Enterprise, the AutoUpdate task runs through
// szUpdateEXE after the McAfeeFramework service is started. Otherwise the managed agent's
// UpdDlg.exe runs with its registry command line, and whenever that does not succeed, the desktop
// updater is tried. A failure to start myagtsvc returns false before the desktop updater is
// reached.
bool fncMcAfeeLiveUpdate(RunContext& rc, bool McAfeeVseFound) {
  constexpr const char* kName = "fncMcAfeeLiveUpdate";
  try {
    WriteLog(rc, std::string("MSG : Executing Function ") + kName);
    if (McAfeeVseFound) {
      std::string taskId, updater;
      const bool haveTask = fncGetMcafeeTaskValue(rc, &taskId);
      const bool haveUpdater = fncGetMcAfeeLiveUpdateDir(rc, &updater);
      // All four values are required; an empty task id or updater path counts as not found.
      if (!haveTask || !haveUpdater || taskId.empty() || updater.empty()) return false;
      if (Refused(rc, kName, taskId, TaskIdProblem(taskId)) || RefusedUpdater(rc, kName, updater))
        return false;
      if (!StartAndWait(rc, "McAfeeFramework")) return false;
      if (!os::FileExists(updater)) {
        LogFileNotFound(rc, kName, updater);
        return false;
      }
      const std::string toolCommand = ToolCommand(rc, kName, updater);
      if (toolCommand.empty()) return false;
      const std::string command = toolCommand + " /TASK  " + taskId + " /UPDATE /QUIET ";
      WriteLog(rc, "MSG : Executing " + command);
      // Success is exit code 0 (see fncCreateProcess).
      const bool ok = fncCreateProcess(rc, command);
      LogOutcome(rc, kName, command, ok);
      return ok;
    }

    bool ok = false;
    std::string folder, parameters;
    // A refused agent command line leaves the desktop updater to try.
    if (fncGetMcAfeeManagedLiveUpdateDir(rc, &folder, &parameters) &&
        !Refused(rc, kName, parameters, ArgumentProblem(parameters))) {
      if (!StartAndWait(rc, "myagtsvc")) return false;
      const std::string tool = folder + "\\Agent\\UpdDlg.exe";
      if (os::FileExists(tool)) {
        const std::string toolCommand = ToolCommand(rc, kName, tool);
        if (!toolCommand.empty()) {
          const std::string command = toolCommand + " " + parameters;
          WriteLog(rc, "MSG : Executing " + command);
          ok = fncExecuteShell(rc, command, 0);
          LogOutcome(rc, kName, command, ok);
        }
      } else {
        LogFileNotFound(rc, kName, tool);
      }
      WriteLog(rc, "MSG : Execution Completed ");
    }
    // Also reached when the managed agent was not found or its command line was refused.
    if (!ok) ok = RunDesktopUpdater(rc);
    return ok;
  } catch (...) {
    LogTrap(rc, std::string(kName) + ". ", " ");
    return false;
  }
}

bool fncRunMcAfeeIntelligentUpdate(RunContext& rc) {
  // Runs the fixed-name package from the program folder with " /SILENT", checked against the
  // McAfee publisher.
  return RunPackage(rc, "fncRunMcAfeeIntelligentUpdate", kMcAfeePackageFile, Publisher::kMcAfee, " /SILENT");
}

namespace {

// Twenty seconds, waited after each update step before the definition is read again.
constexpr uint32_t kMcAfeeStepWaitMs = 20000;
constexpr const char* kMcAfeeReadFailed = "Failed to read McAfee AV Definition.";

// Endpoint Security without a definition says so before the comparison; the
// read after it, empty too, must not say it a second time.
void AddMcAfeeReadFailure(RunContext& rc) {
  // The text is appended only if absent, so several failed reads in one run add it once.
  if (rc.StatusDescription.find(kMcAfeeReadFailed) == std::string::npos) rc.StatusDescription += kMcAfeeReadFailed;
}

// The after read afresh: a failed read leaves no earlier value behind.
bool ReadMcAfeeAfter(RunContext& rc) {
  rc.DefVersionAfter.clear();
  return GetMcAfeeVirusDef(rc, false);
}

void LogMcAfeeUpdate(RunContext& rc, const std::string& message) {
  WriteLogTwoLines(rc, "[McaFee Antivirus Update]", message);
}

// Every McAfee record except Endpoint Security's uses the product name "MCAFEE", with the before,
// after and scan engine versions.
void WriteMcAfeeRecord(RunContext& rc, const char* status) {
  WriteRecord(rc, "MCAFEE", rc.DefVersionBefore, "", rc.DefVersionAfter, "", rc.ScanEngineVersion, status);
}

// True when the gateway's DAT number is newer than the installed one. Texts
// that are not both numbers are logged and never update.
bool McAfeeGatewayNewer(RunContext& rc, const std::string& gateway, const std::string& installed) {
  const VersionOrder order = CompareDatNumbers(installed, gateway);
  if (order == VersionOrder::kUnknown) {
    WriteLog(rc, "MSG : McaFee Def Versions not compared, not both numbers: Gateway '" + LogExcerpt(gateway) +
                     "' Installed '" + LogExcerpt(installed) + "'");
    return false;
  }
  return order == VersionOrder::kOlder;
}

// The first steps of both McAfee updates: the definition before, and
// Endpoint Security, which keeps its own content up to date and is recorded
// as it is. False when the update ends there.
bool ReadMcAfeeBefore(RunContext& rc) {
  if (!GetMcAfeeVirusDef(rc, true)) return false;
  rc.ProductFound = true;
  const std::string& before = rc.DefVersionBefore;
  if (rc.McAfeeEndpointFound) {
    // Endpoint Security with a definition is recorded here, and the false return keeps the caller
    // from writing a second record.
    if (!before.empty()) {
      rc.Outcomes.mcafee.alreadyUpdated = true;
      WriteRecord(rc, "McAfee Endpoint", before, "", before, "", rc.ScanEngineVersion, UpdateStatusDigit(false));
      return false;
    }
    AddMcAfeeReadFailure(rc);
  }
  return true;
}

}  // namespace

// Fewer than two fields gives an empty string; otherwise field 1 is trimmed and must pass
// CheckedDefinition.
std::string McAfeeVersionFromServerReply(const std::vector<std::string>& fields) {
  return fields.size() > 1 ? CheckedDefinition(TrimSpaces(fields[1])) : std::string();
}

// Updates McAfee against the gateway. The index value, or when that is empty the management
// server's answer, is compared with the installed DAT number. The live update runs only when the
// gateway is newer; the gateway's package follows only if the definition is still older
// afterwards. Exactly one record is written when an after value can be read.
void McafeeCheck_Updation(RunContext& rc) {
  try {
    // 1, 2
    if (!ReadMcAfeeBefore(rc)) return;
    const std::string& before = rc.DefVersionBefore;

    // 3: the gateway's DAT number, or the management server's.
    std::string& gateway = rc.GatewayIndex.McAfeeDefVersion;
    WriteLog(rc, "MSG : McaFee INI File Def Version:" + gateway);
    if (gateway.empty()) {
      std::vector<std::string> fields;
      if (FncGetLatestAvVersion(rc, "MCAFEE", &fields)) {
        gateway = McAfeeVersionFromServerReply(fields);
        // An empty field 1 ("date@@") is an answer naming no version; only a
        // value the check refused is a failed answer.
        const bool emptyField = fields.size() < 2 || TrimSpaces(fields[1]).empty();
        if (!gateway.empty() || emptyField) {
          WriteLog(rc, "MSG : McaFee Webpost File Def Version:" + gateway);
        } else {
          WriteLog(rc, "MSG : failed to received Webpost return val :: " + LogExcerpt(rc.WebPostReply));
        }
      }
    }
    WriteLog(rc, "MSG : McaFee INI File Def Version:" + gateway);
    WriteLog(rc, "MSG : McaFee Before Live Update Def Version:" + before);

    // 5: nothing newer to fetch, or nothing known to compare with.
    if (gateway.empty() || !McAfeeGatewayNewer(rc, gateway, before)) {
      // compared is true only when both texts are numbers; a missing or non-numeric value never
      // marks the product already updated.
      const bool compared = !gateway.empty() && CompareDatNumbers(before, gateway) != VersionOrder::kUnknown;
      if (gateway.empty()) LogNoNewestVersion(rc, "McAfee");
      if (!ReadMcAfeeAfter(rc) || rc.DefVersionAfter.empty()) {
        AddMcAfeeReadFailure(rc);
        return;
      }
      if (compared) rc.Outcomes.mcafee.alreadyUpdated = true;
      WriteMcAfeeRecord(rc, UpdateStatusDigit(false));
      return;
    }

    // 4: the live update, then the gateway's package while still older.
    WriteLog(rc, "MSG : Calling McaFee LiveUpdate");
    // The wait and the new read happen even when the live update failed.
    if (fncMcAfeeLiveUpdate(rc, rc.McAfeeVseFound)) rc.Outcomes.mcafee.liveUpdateRan = true;
    os::Sleep(kMcAfeeStepWaitMs);
    bool read = ReadMcAfeeAfter(rc);
    if (read) {
      LogMcAfeeUpdate(rc, "MSG : McaFee Definition After Live Update :" + rc.DefVersionAfter);
      // The package is fetched only when the definition read after the live update is still below
      // the gateway's.
      if (McAfeeGatewayNewer(rc, gateway, rc.DefVersionAfter)) {
        if (DownloadFile(rc, rc.GatewayBaseUrl + kMcAfeePackageFile, kMcAfeePackageFile)) {
          rc.Outcomes.mcafee.gatewayPackageDownloaded = true;
          fncRunMcAfeeIntelligentUpdate(rc);
        }
        // This wait and the new read follow even when the download failed.
        os::Sleep(kMcAfeeStepWaitMs);
        read = ReadMcAfeeAfter(rc);
        LogMcAfeeUpdate(rc, "MSG : McaFee Definition After Intelligent Update :" + rc.DefVersionAfter);
      }
    }
    if (!read || rc.DefVersionAfter.empty()) {
      AddMcAfeeReadFailure(rc);
      return;
    }
    WriteMcAfeeRecord(rc, UpdateStatusDigit(true));
  } catch (...) {
    LogTrap(rc, "in McafeeCheck_Updation. ", ":");
  }
}

// ---- Site discovery ----------------------------------------------------------------------

namespace {

// Upper bound on the characters walked when a name is cut from a page, in either direction.
constexpr size_t kMaxPackageName = 260;

// What may stand in a package name cut from a page: no blank, control
// character, quote, tag bracket, separator or URL delimiter.
bool IsNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u <= 0x20 || u == 0x7f) return false;
  for (const char bad : std::string_view("\"'<>/\\=?#&|*:")) {
    if (c == bad) return false;
  }
  return true;
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

// Uses the last case-sensitive "xdat.exe" of the page and walks back over name characters. For
// example, href="12345xdat.exe"> stops at the quote and gives "12345xdat.exe". The cut is not
// checked here; RefusedName does that.
bool McAfeeListingPackage(const std::string& page, std::string* name) {
  static const std::string kMarker = "xdat.exe";
  const size_t hit = page.rfind(kMarker);  // the last hit wins
  if (hit == std::string::npos) return false;
  size_t start = hit;
  while (start > 0 && hit - start < kMaxPackageName && IsNameChar(page[start - 1])) --start;
  *name = page.substr(start, hit + kMarker.size() - start);
  return true;
}

bool IsMcAfeeListingName(const std::string& name) {
  // One to twelve digits followed by "xdat.exe" in any case; for example, "12345xdat.exe" passes,
  // while "xdat.exe" alone, at 8 characters, does not.
  return name.size() > 8 && name.size() <= 8 + 12 && EndsWithNoCase(name, "xdat.exe") &&
         AllDigits(std::string_view(name).substr(0, name.size() - 8));
}

// Finds the listing URL followed by "/" without regard to case and takes the name characters after
// it. A match followed by a non-name character yields an empty name with true, which RefusedName
// then turns away.
bool McAfeeOtherPagePackage(const std::string& page, const std::string& listingUrl, std::string* name) {
  if (listingUrl.empty()) return false;
  const size_t at = ToLower(page).find(ToLower(listingUrl) + "/");
  if (at == std::string::npos) return false;
  const size_t start = at + listingUrl.size() + 1;
  size_t end = start;
  while (end < page.size() && end - start < kMaxPackageName && IsNameChar(page[end])) ++end;
  *name = page.substr(start, end - start);
  return true;
}

bool IsMcAfeeSuperdatName(const std::string& name) {
  // "sdat", one to twelve digits, then ".exe"; for example, "sdat12345.exe" has 13 characters, and
  // substr(4, 5) gives the digits "12345".
  return name.size() > 8 && name.size() <= 8 + 12 && StartsWithNoCase(name, "sdat") &&
         EndsWithNoCase(name, ".exe") && AllDigits(std::string_view(name).substr(4, name.size() - 8));
}

// Example: "12345xdat.exe" and "sdat12345.exe" both give "12345"; any other name gives an empty
// string.
std::string McAfeeVersionFromName(const std::string& name) {
  if (IsMcAfeeListingName(name)) return name.substr(0, name.size() - 8);
  if (IsMcAfeeSuperdatName(name)) return name.substr(4, name.size() - 8);
  return {};
}

namespace {

// One page read by the transport of a try.
using PageRead = std::function<bool(const std::string& url, std::string* page)>;

bool RefusedName(RunContext& rc, const std::string& operation, const std::string& name, bool superdat,
                 const std::string& from) {
  // superdat selects which name shape is required; the source URL is logged with a refused name.
  if (IsPlainFileName(name) && (superdat ? IsMcAfeeSuperdatName(name) : IsMcAfeeListingName(name))) return false;
  LogRefusedText(rc, operation, "the package name", from, name);
  return true;
}

// The package the listing names (its last hit) or, when the listing gives
// none, the one the other site's page links to in the listing. The name is
// checked before it becomes part of a URL; its DAT number is stored.
bool McAfeePackageFromPages(RunContext& rc, const std::string& operation, const PageRead& read,
                            const std::string& listingUrl, std::string* name) {
  // One page buffer serves both reads. A listing name that is refused ends the search at once,
  // while a failed listing read or a listing without a hit falls through to the other page.
  std::string page;
  if (read(listingUrl, &page)) {
    if (McAfeeListingPackage(page, name)) {
      if (RefusedName(rc, operation, *name, false, listingUrl)) return false;
      rc.RemoteFileName = *name;
      rc.GatewayIndex.McAfeeDefVersion = McAfeeVersionFromName(*name);
      WriteLog(rc, "MSG : McAfee Definition File Name - " + *name);
      WriteLog(rc, "MSG : McAfee Definition - " + rc.GatewayIndex.McAfeeDefVersion);
      return true;
    }
    LogParseFailure(rc, operation, listingUrl);
  }
  const std::string otherUrl = SiteUrl(rc, Site::kMcAfeeOtherPage);
  if (otherUrl.empty() || !read(otherUrl, &page)) return false;
  if (!McAfeeOtherPagePackage(page, listingUrl, name)) {
    LogParseFailure(rc, operation, otherUrl);
    return false;
  }
  if (RefusedName(rc, operation, *name, true, otherUrl)) return false;
  rc.RemoteFileName = *name;
  rc.GatewayIndex.McAfeeDefVersion = McAfeeVersionFromName(*name);
  WriteLog(rc, "MSG : Successfully Parsed Internet File - " + *name);
  return true;
}

// rc is captured by reference, so the returned callable must not outlive it; the operation name is
// copied.
PageRead ReadThrough(RunContext& rc, Transport transport, const std::string& operation) {
  const bool requestObject = transport == Transport::kRequestObject;
  return [&rc, requestObject, operation](const std::string& url, std::string* page) {
    return ReadPageBy(rc, requestObject, operation, url, page);
  };
}

// The FTP folder of the sites file, or false when it names none.
bool McAfeeFtpTarget(RunContext& rc, const std::string& wrapper, FtpTarget* target) {
  const std::string url = SiteUrl(rc, Site::kMcAfeeFtp);
  if (url.empty()) return false;
  // The pattern limits the FTP lookup to files ending in "xdat.exe".
  if (FtpTargetFromUrl(url, "*xdat.exe", target)) return true;
  WriteLog(rc, "ERR : " + wrapper + " - Not an FTP folder: " + LogExcerpt(UrlForLog(url)));
  return false;
}

bool McAfeeFtpDefinitionTry(RunContext& rc, const FtpTarget& target) {
  const std::string operation = "fncMcAfeeFTPDefinition";
  std::string name;
  if (!FtpOperation(rc, operation, target, "", &name)) return false;
  // An FTP name must have the listing shape; a superdat name is refused here.
  if (RefusedName(rc, operation, name, false, "ftp://" + target.host + target.directory)) return false;
  rc.RemoteFileName = name;
  rc.GatewayIndex.McAfeeDefVersion = McAfeeVersionFromName(name);
  WriteLog(rc, "MSG : McAfee Definition File Name - " + name);
  WriteLog(rc, "MSG : McAfee Definition on Site - " + rc.GatewayIndex.McAfeeDefVersion);
  return true;
}

bool McAfeeHttpDefinitionTry(RunContext& rc, Transport transport, const std::string& listingUrl) {
  const std::string operation =
      transport == Transport::kRequestObject ? "fncMcAfeeWINHTTPDefinition" : "fncMcAfeeHTTPDefinition";
  try {
    std::string name;
    return McAfeePackageFromPages(rc, operation, ReadThrough(rc, transport, operation), listingUrl, &name);
  } catch (...) {
    LogTrap(rc, operation + " ", " ");
    return false;
  }
}

bool McAfeeFtpDownloadTry(RunContext& rc, const FtpTarget& target, const std::string& path) {
  const std::string operation = "fncMcAfeeFTPDownload";
  std::string name;
  if (!FtpOperation(rc, operation, target, path, &name)) return false;
  // A downloaded file whose name is refused is deleted so it can never be run later.
  if (RefusedName(rc, operation, name, false, "ftp://" + target.host + target.directory)) {
    DeleteUnrunPackage(rc, path);
    return false;
  }
  return true;
}

bool McAfeeHttpDownloadTry(RunContext& rc, Transport transport, const std::string& listingUrl,
                           const std::string& path) {
  const bool request = transport == Transport::kRequestObject;
  const std::string operation = request ? "fncMcAfeeWINHTTPDownload" : "fncMcAfeeHTTPDownload";
  try {
    std::string name;
    // Every transport other than the request object reads pages through WinInet.
    const PageRead read = ReadThrough(rc, request ? Transport::kRequestObject : Transport::kWinInet, operation);
    if (!McAfeePackageFromPages(rc, operation, read, listingUrl, &name)) return false;
    // The name has already passed RefusedName, so it adds no separator or query to the URL.
    const std::string url = listingUrl + "/" + name;
    WriteLog(rc, "MSG : Downloading from URL : " + UrlForLog(url));
    return DownloadBy(rc, request, operation, url, path);
  } catch (...) {
    LogTrap(rc, operation + " ", " ");
    return false;
  }
}

}  // namespace

// The FTP target and listing URL are resolved once, before any try. An FTP try fails at once
// without a target, and an HTTP try without a listing URL. A successful try leaves the DAT number
// in rc.GatewayIndex.McAfeeDefVersion and the name in rc.RemoteFileName.
bool fncMcAfeeDefinition(RunContext& rc) {
  constexpr const char* kName = "fncMcAfeeDefinition";
  try {
    WriteLog(rc, std::string("MSG : Executing Function ") + kName + " ");
    FtpTarget target;
    const bool haveFtp = McAfeeFtpTarget(rc, kName, &target);
    const std::string listingUrl = SiteUrl(rc, Site::kMcAfeeListing);
    return RunRetryOrder(Wrapper::kMcAfeeDefinition, [&](Transport transport) {
      if (transport == Transport::kFtp) return haveFtp && McAfeeFtpDefinitionTry(rc, target);
      return !listingUrl.empty() && McAfeeHttpDefinitionTry(rc, transport, listingUrl);
    });
  } catch (...) {
    LogTrap(rc, std::string("in ") + kName + " ", " ");
    return false;
  }
}

// The same order of tries as fncMcAfeeDefinition, writing the package to the fixed name in the
// program folder that fncRunMcAfeeIntelligentUpdate runs.
bool fncMcAfeeDownload(RunContext& rc) {
  constexpr const char* kName = "fncMcAfeeDownload";
  try {
    WriteLog(rc, std::string("MSG : Executing Function ") + kName + " ");
    FtpTarget target;
    const bool haveFtp = McAfeeFtpTarget(rc, kName, &target);
    const std::string listingUrl = SiteUrl(rc, Site::kMcAfeeListing);
    const std::string path = rc.AppFolder + "\\" + kMcAfeePackageFile;
    return RunRetryOrder(Wrapper::kMcAfeeDownload, [&](Transport transport) {
      if (transport == Transport::kFtp) return haveFtp && McAfeeFtpDownloadTry(rc, target, path);
      return !listingUrl.empty() && McAfeeHttpDownloadTry(rc, transport, listingUrl, path);
    });
  } catch (...) {
    LogTrap(rc, std::string("in ") + kName + " ", " ");
    return false;
  }
}

// ---- Site update -------------------------------------------------------------------------

namespace {

constexpr uint32_t kMcAfeeSiteWaitMs = 45000;

// The 45-second wait follows whether or not the live update succeeded.
void McAfeeSiteLiveUpdate(RunContext& rc) {
  WriteLog(rc, "MSG : Calling McaFee LiveUpdate");
  if (fncMcAfeeLiveUpdate(rc, rc.McAfeeVseFound)) rc.Outcomes.mcafee.liveUpdateRan = true;
  WriteLog(rc, "MSG : Spleeing for 45 Secs");
  os::Sleep(kMcAfeeSiteWaitMs);
}

// Records with the update status whenever an after value exists; otherwise it adds the
// read-failure text once.
void FinishMcAfeeSite(RunContext& rc) {
  if (rc.DefVersionAfter.empty()) {
    AddMcAfeeReadFailure(rc);
    return;
  }
  WriteMcAfeeRecord(rc, UpdateStatusDigit(true));
}

// The site could not be read: the live update runs without a comparison.
void McAfeeSiteUnreachable(RunContext& rc) {
  WriteLog(rc, "ERR : Unable To Get Mcafee Latest Definition");
  // The installed definition is read again here; if that fails, the step ends with nothing
  // recorded.
  if (!GetMcAfeeVirusDef(rc, true)) return;
  rc.ProductFound = true;
  WriteLog(rc, "MSG : McaFee INI File Def Version:" + LogExcerpt(rc.GatewayIndex.McAfeeDefVersion));
  WriteLog(rc, "MSG : McaFee Before Live Update Def Version:" + rc.DefVersionBefore);
  McAfeeSiteLiveUpdate(rc);
  if (!ReadMcAfeeAfter(rc)) return;
  WriteLog(rc, "MSG : McaFee Definition After Live Update :" + rc.DefVersionAfter);
  FinishMcAfeeSite(rc);
}

}  // namespace

// Updates McAfee against the public site. It reads the site's DAT number and compares it with the
// installed one, then runs the live update when the site is newer. If the definition is still
// older after that, it downloads, runs and records the internet package when
// InternetDownloadPermitted allows. An unreachable site falls back to an uncompared live update.
void McafeeSite_Updation(RunContext& rc) {
  try {
    if (!ReadMcAfeeBefore(rc)) return;
    const std::string& before = rc.DefVersionBefore;

    WriteLog(rc, "MSG : McaFee Before Live Update Def Version:" + before);
    if (!fncMcAfeeDefinition(rc)) {
      McAfeeSiteUnreachable(rc);
      return;
    }
    // A copy, because fncMcAfeeDownload stores the DAT number into the index again during its
    // tries.
    const std::string site = rc.GatewayIndex.McAfeeDefVersion;
    // Example: before "9001" and site "9001" compare as equal, so the product is recorded as
    // already updated.
    if (CompareLeadingNumbers(before, site) >= 0) {
      if (!ReadMcAfeeAfter(rc) || rc.DefVersionAfter.empty()) {
        AddMcAfeeReadFailure(rc);
        return;
      }
      rc.Outcomes.mcafee.alreadyUpdated = true;
      WriteMcAfeeRecord(rc, UpdateStatusDigit(false));
      return;
    }

    McAfeeSiteLiveUpdate(rc);
    if (!ReadMcAfeeAfter(rc)) return;
    WriteLog(rc, "MSG : McaFee Definition After Live Update :" + rc.DefVersionAfter);
    // The internet package is considered only while the definition read after the live update is
    // still below the site's.
    if (CompareLeadingNumbers(rc.DefVersionAfter, site) < 0) {
      if (InternetDownloadPermitted(rc, rc.InternetDownloadDue.mcafee, "McAfee")) {
        const std::string package = rc.AppFolder + "\\" + kMcAfeePackageFile;
        if (fncMcAfeeDownload(rc)) {
          rc.Outcomes.mcafee.internetPackageDownloaded = true;
          // The size is measured before the package runs, while the file is certain to be in
          // place.
          rc.Outcomes.mcafee.internetPackageSize = fncGetFileSize(rc, package);
          (void)fncRunMcAfeeIntelligentUpdate(rc);
          // Recorded once the package has had its run, whatever came of it: a
          // run cut short before then fetches it again instead of waiting a day.
          (void)RecordInternetDownload(rc, "McAfee");
          WriteLog(rc, "MSG : Spleeing for 45 Secs");
          os::Sleep(kMcAfeeSiteWaitMs);
        } else if (os::FileExists(package)) {
          // An older copy a failed fetch left in place is never run later.
          DeleteUnrunPackage(rc, package);
        }
        (void)ReadMcAfeeAfter(rc);
        // The definition is read again even when the download failed, so the record reflects the
        // current state.
        WriteLog(rc, "MSG : McAFee Definition After Intelligent Update :" + rc.DefVersionAfter);
      }
    }
    // Reached by every path of the update branch, including when the download was not permitted.
    FinishMcAfeeSite(rc);
  } catch (...) {
    LogTrap(rc, "in McafeeSite_Updation. ", ":");
  }
}
