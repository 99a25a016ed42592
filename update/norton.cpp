// Norton / Symantec: the LiveUpdate finders and launcher, the definition
// package launcher, the gateway-mode update and the site-mode update.
#include "update/launchers.h"

#include <cstdio>
#include <vector>

#include "base/dates.h"
#include "base/error.h"
#include "base/text.h"
#include "base/version.h"
#include "platform/commandline.h"
#include "platform/filewrite.h"
#include "platform/log.h"
#include "platform/osinfo.h"
#include "platform/process.h"
#include "platform/regfiles.h"
#include "platform/transfer.h"
#include "platform/trap.h"
#include "platform/webpost.h"
#include "products/norton.h"
#include "products/record.h"
#include "update/gateway_index.h"
#include "update/norton_pages.h"
#include "update/norton_site.h"
#include "update/outcome.h"
#include "update/packages.h"
#include "update/sites.h"
#include "update/updates.h"

namespace {

// The gateway package is saved, run and deleted under this name.
constexpr const char* kNortonPackageFile = "NortonDefinition.exe";

// Runs one Norton tool as the steps of fncNortonLiveUpdate do.
bool RunNortonTool(RunContext& rc, const std::string& tool, const std::string& arguments, bool uistub) {
  // Logs and outcomes go under fncNortonLiveUpdate's name, since every tool this helper runs is
  // one of that function's candidates.
  constexpr const char* kName = "fncNortonLiveUpdate";
  const std::string toolCommand = ToolCommand(rc, kName, tool);
  // An empty command from ToolCommand ends the step as a failure without running anything.
  if (toolCommand.empty()) return false;
  const std::string command = toolCommand + arguments;
  // The flag only chooses the log prefix spacing for the uistub path; it does not change the
  // command that runs.
  WriteLog(rc, (uistub ? "MSG: Executing " : "MSG : Executing ") + command);
  const bool ok = fncExecuteShell(rc, command, 0);
  LogOutcome(rc, kName, command, ok, uistub ? "MSG: Successfully executed " : "MSG : Successfully executed ");
  WriteLog(rc, "MSG : Execution Completed ");
  return ok;
}

}  // namespace

bool fncGetNortonLiveUpdateDir(RunContext& rc, std::string* folder) {
  constexpr const char* kName = "fncGetNortonLiveUpdateDir";
  try {
    WriteLog(rc, "MSG : Executing Function fncGetLiveUpdateDir ");
    // The LiveUpdate uninstall key is read first. Only a not-found result there leads to the
    // LiveUpdate1.7 key, so any other error on the first read fails without trying the second.
    std::string key = "SOFTWARE\\Microsoft\\windows\\CurrentVersion\\Uninstall\\LiveUpdate";
    WriteLog(rc, "MSG : Reading Registry Key " + key);
    std::string value;
    long err = ReadValue(key, os::kKeyRead, "InstallLocation", &value);
    if (err == os::kErrorFileNotFound) {
      key = "SOFTWARE\\Microsoft\\windows\\CurrentVersion\\Uninstall\\LiveUpdate1.7";
      err = ReadValue(key, os::kKeyRead, "InstallLocation", &value);
    }
    // The error names whichever key was read last, so after the fallback it reports the
    // LiveUpdate1.7 key.
    if (err != 0) {
      WriteLog(rc, std::string("ERR : ") + kName + " - Could not open registry key " + key + ". " +
                       fncFormatMessage(rc, static_cast<uint32_t>(err)));
      return false;
    }
    // A value that CleanFolder reduces to empty counts as no folder. *folder is written only on
    // success, so callers keep their own value on failure.
    value = CleanFolder(value);
    if (value.empty()) {
      WriteLog(rc, std::string("ERR : ") + kName + " - Live Update Dir Path Not Found ");
      return false;
    }
    *folder = value;
    return true;
  } catch (...) {
    LogTrap(rc, std::string(kName) + ". ", " ");
    return false;
  }
}

bool fncGetProgramFilesDir(RunContext& rc, std::string* folder) {
  constexpr const char* kName = "fncGetProgramFilesDir";
  try {
    // Same error and empty-value handling as fncGetNortonLiveUpdateDir, but with a single key and
    // no fallback.
    const std::string key = "SOFTWARE\\Microsoft\\windows\\CurrentVersion";
    WriteLog(rc, "MSG : Reading Registry Key " + key);
    std::string value;
    if (long err = ReadValue(key, os::kKeyRead, "ProgramFilesDir", &value); err != 0) {
      WriteLog(rc, std::string("ERR : ") + kName + " - Could not open registry key " + key + ". " +
                       fncFormatMessage(rc, static_cast<uint32_t>(err)));
      return false;
    }
    value = CleanFolder(value);
    if (value.empty()) {
      WriteLog(rc, std::string("ERR : ") + kName + " - Program Files Dir Path Not Found ");
      return false;
    }
    *folder = value;
    return true;
  } catch (...) {
    LogTrap(rc, std::string(kName) + ". ", " ");
    return false;
  }
}

bool fncNortonLiveUpdate(RunContext& rc) {
  constexpr const char* kName = "fncNortonLiveUpdate";
  try {
    WriteLog(rc, std::string("MSG : Executing Function ") + kName);
    // The Endpoint Protection and uistub candidates are tried only when the path search is
    // enabled; the two LUALL.exe candidates below are tried in every case.
    if (rc.Norton.NortonPathSearchUsed) {
      std::string basePath;
      // The read's result code is not checked, so a failed read just leaves basePath empty and
      // skips this candidate. BasePath is joined to the file name with no separator added.
      ReadValue("SOFTWARE\\Symantec\\Symantec Endpoint Protection\\InstalledApps", os::kKeyRead, "BasePath",
                &basePath);
      // The first candidate that exists is run and its result returned, so a tool that exists but
      // fails does not lead on to the next candidate.
      if (!basePath.empty() && os::FileExists(basePath + "SepLiveUpdate.exe"))
        return RunNortonTool(rc, basePath + "SepLiveUpdate.exe", " -S", false);

      // Without an install folder the path would start at the root of the
      // current drive, where any user may put a uistub.exe.
      const std::string& location = rc.Norton.StrNortonInstallLocation;
      if (!TrimSpaces(location).empty()) {
        WriteLog(rc, "MSG: Reading uistub.exe location from " + location + "Engine64\\22.8.0.50\\");
        const std::string uistubFolder = location + "\\Engine64\\22.8.0.50\\";
        WriteLog(rc, "MSG: uistub.exe location " + uistubFolder);
        if (os::FileExists(uistubFolder + "uistub.exe"))
          return RunNortonTool(rc, uistubFolder + "uistub.exe", " /lu", true);
      }
    }
    std::string folder;
    // When the LiveUpdate folder is known but LUALL.exe is missing there, the miss is logged and
    // the Program Files folder is tried next, overwriting folder.
    if (fncGetNortonLiveUpdateDir(rc, &folder)) {
      const std::string tool = folder + "\\LUALL.exe";
      if (os::FileExists(tool)) return RunNortonTool(rc, tool, " -S", false);
      LogFileNotFound(rc, kName, tool);
    }
    // A failed Program Files read ends the search with false; fncGetProgramFilesDir has already
    // logged why.
    if (!fncGetProgramFilesDir(rc, &folder)) return false;
    const std::string tool = folder + "\\Symantec\\LiveUpdate\\LUALL.exe";
    if (os::FileExists(tool)) return RunNortonTool(rc, tool, " -S", false);
    LogFileNotFound(rc, kName, tool);
    return false;
  } catch (...) {
    LogTrap(rc, std::string(kName) + ". ", " ");
    return false;
  }
}

bool fncRunNortonIntelligentUpdate(RunContext& rc) {
  // Runs the package saved as NortonDefinition.exe quietly with " /q", under the Norton publisher.
  return RunPackage(rc, "fncRunNortonIntelligentUpdate", kNortonPackageFile, Publisher::kNorton, " /q");
}

namespace {

// Keeps only the date part. *day is left untouched when the text does not parse, so a zero date
// already in place stays zero.
bool ParseDay(const std::string& text, os::LocalTime* day) {
  os::LocalTime t;
  if (!ParseDateTime(text, &t)) return false;
  *day = DateOnly(t);
  return true;
}

// Reads the after-update dates afresh, so that a failed read never leaves
// the values of an earlier read to be reported as this one's.
bool ReadAfter(RunContext& rc, const std::string& stage) {
  // Both after-dates return to the zero date before the read, which is how RecordAfter tells a
  // failed read with IsZeroDate.
  rc.Norton.AfterCurDefs = NortonValues::kZeroDate;
  rc.Norton.AfterLastDefs = NortonValues::kZeroDate;
  return readFileVirusDef(rc, false, stage);
}

void WriteNortonRecord(RunContext& rc, const os::LocalTime& cur, const os::LocalTime& last, const char* status) {
  // The before-dates always come from rc.Norton, and only the after-dates and status vary, so one
  // record form serves the skipped, already-updated and updated cases.
  const NortonValues& n = rc.Norton;
  WriteRecord(rc, "NORTON", FormatRecordDate(n.BeforeCurDefs), FormatRecordDate(n.BeforeLastDefs),
              FormatRecordDate(cur), FormatRecordDate(last), n.ScanEngine, status);
}

// After an update step: the record, or the failure sentence when the last
// read found no date.
void RecordAfter(RunContext& rc, bool updateBranchTaken) {
  // A zero current date means the last read found nothing. Only the failure sentence is appended
  // to the status and no NORTON record is written.
  if (IsZeroDate(rc.Norton.AfterCurDefs)) {
    rc.StatusDescription += "Failed to read Norton AV Definition.";
    return;
  }
  // The status digit shows whether the update branch was taken, not whether the date moved.
  WriteNortonRecord(rc, rc.Norton.AfterCurDefs, rc.Norton.AfterLastDefs, UpdateStatusDigit(updateBranchTaken));
}

bool NortonPresent(RunContext& rc) {
  // The 32-bit product check comes first. The WMI object for the operating system is created
  // before the 64-bit check, which runs only on a 64-bit OS.
  if (CheckForSymenticProducts(rc)) return true;
  fncCreateWMIObject(rc, "WIN32_OPERATINGSYSTEM");
  if (rc.Is64BitOs && CheckForSymenticProductsfor64OS(rc)) return true;
  WriteLog(rc, "MSG : No Symentic Product installed.");
  return false;
}

// The first steps of both Norton updates: presence, the definition before,
// and the products whose definitions are managed elsewhere (recorded as they
// are). False when the update ends there.
bool ReadNortonBefore(RunContext& rc) {
  const NortonValues& n = rc.Norton;
  if (!NortonPresent(rc)) return false;
  // A failed before-read ends the update with no record, and ProductFound is set only once that
  // read has succeeded.
  if (!readFileVirusDef(rc, true, "BeforeLiveUpdate")) return false;
  rc.ProductFound = true;
  // When both products are found, the log names Symantec cloud. Either way the before-dates are
  // recorded as the after-dates, with the status digit for no update.
  if (n.SymantecCloudFound || n.NortonBusinessSuiteFound) {
    WriteLog(rc, n.SymantecCloudFound ? "MSG : Defn updation not done as Symantec cloud is installed."
                                      : "MSG : Defn updation not done for Norton Business Suite");
    WriteNortonRecord(rc, n.BeforeCurDefs, n.BeforeLastDefs, UpdateStatusDigit(false));
    return false;
  }
  return true;
}

// The live update and the read after it; false when that read failed.
bool LiveUpdateThenRead(RunContext& rc) {
  WriteLog(rc, "MSG : Calling Norton LiveUpdate");
  // liveUpdateRan is set only when a tool was found and ran successfully; the read after it runs
  // whichever way the live update went.
  if (fncNortonLiveUpdate(rc)) rc.Outcomes.norton.liveUpdateRan = true;
  if (!ReadAfter(rc, "AfterLiveUpdate")) return false;
  WriteLog(rc, "MSG : Norton Definition After Live Update :: " + FormatShortDate(rc.Norton.AfterCurDefs));
  return true;
}

void ReadAfterPackage(RunContext& rc) {
  // The read's result is ignored. A failed read leaves the zeroed dates, so the log shows the zero
  // date and RecordAfter later writes the failure sentence.
  ReadAfter(rc, "AfterIntelligentUpdate");
  WriteLog(rc, "MSG : Norton Definition After Intelligent Update :: " + FormatShortDate(rc.Norton.AfterCurDefs));
}

// Nothing newer to fetch: the read after and its record with status "0";
// "already updated" only when a newest date was there to compare with.
void RecordNotOlder(RunContext& rc, bool compared) {
  // The read after happens even though nothing ran, so the record's after-dates come from a fresh
  // read rather than from the before-read.
  ReadAfter(rc, "");
  // alreadyUpdated needs both a newest date that was compared against and a read that found a
  // date. A missing newest date still gives a status "0" record, without the flag.
  if (compared && !IsZeroDate(rc.Norton.AfterCurDefs)) rc.Outcomes.norton.alreadyUpdated = true;
  RecordAfter(rc, false);
}

}  // namespace

std::string NortonPackageName(bool is64BitOs, bool v5Package) {
  // The two flags choose one of four names. For example, a 64-bit system with the v5 package gets
  // "NortonDefinition-v5i64.exe", and a 32-bit one without it gets "NortonDefinition-i32.exe".
  if (v5Package) return is64BitOs ? "NortonDefinition-v5i64.exe" : "NortonDefinition-v5i32.exe";
  return is64BitOs ? "NortonDefinition-i64.exe" : "NortonDefinition-i32.exe";
}

bool NortonDateFromServerReply(const std::vector<std::string>& fields, os::LocalTime* date) {
  // The first field is tried, then the second. An empty reply, or two fields that do not parse,
  // return false and leave *date as it was.
  if (!fields.empty() && ParseDay(TrimSpaces(fields[0]), date)) return true;
  return fields.size() > 1 && ParseDay(TrimSpaces(fields[1]), date);
}

void NortonCheck_Updation(RunContext& rc) {
  try {
    NortonValues& n = rc.Norton;
    // 1-3: presence, the before read (the reader logs and reports its
    // failures) and products whose definitions are managed elsewhere.
    if (!ReadNortonBefore(rc)) return;

    // 4-5: the gateway's date, or the management server's when the index gave none.
    os::LocalTime& gateway = rc.GatewayIndex.NortonDefDate;
    // Only the day is compared, so definitions from the same day with different times count as
    // equal.
    const os::LocalTime agent = DateOnly(n.BeforeCurDefs);
    WriteLog(rc, "MSG : Comparing Gateway Definition :: " + FormatShortDate(gateway) + " with " +
                     " agent Definition :: " + FormatShortDate(agent));
    // gateway is a reference into rc.GatewayIndex, so a date taken from the management server is
    // stored in the index itself and used by every later step.
    if (IsZeroDate(gateway)) {
      std::vector<std::string> fields;
      // A failed request is left to FncGetLatestAvVersion to report. Only a reply with no parsable
      // date is logged here, with an excerpt of rc.WebPostReply.
      if (FncGetLatestAvVersion(rc, "NORTON", &fields)) {
        if (NortonDateFromServerReply(fields, &gateway)) {
          WriteLog(rc, "MSG : Comparing Webpost Definition :: " + FormatShortDate(gateway) + " with " +
                           " agent Definition ::     " + FormatShortDate(agent));
        } else {
          WriteLog(rc, "MSG : failed to received Webpost return val :: " + LogExcerpt(rc.WebPostReply));
        }
      }
    }

    // 6: nothing newer to fetch.
    if (IsZeroDate(gateway) || CompareDays(agent, gateway) >= 0) {
      // A missing newest date is logged apart from a definition that is the same day or newer.
      // Both cases end with the after-read and a status "0" record.
      const bool nothingToCompare = IsZeroDate(gateway);
      if (nothingToCompare) {
        LogNoNewestVersion(rc, "Norton");
      } else {
        WriteLog(rc, "MSG : Defintion already updated");
      }
      RecordNotOlder(rc, !nothingToCompare);
      return;
    }

    // 7: the live update, then the gateway's package while still older.
    if (LiveUpdateThenRead(rc)) {
      const os::LocalTime after = DateOnly(n.AfterCurDefs);
      WriteLog(rc, "MSG : Comparing Gateway Definition :: " + FormatRecordDate(gateway) + " with " +
                       " Agent Definition :: " + FormatShortDate(after));
      // A negative result means the agent is still behind the gateway, for example by one day, and
      // the package is fetched. The same day or newer skips it.
      if (CompareDays(after, gateway) < 0) {
        WriteLog(rc, "MSG : Calling Norton Intelligent Update. Downloading Norton Exe from gateway");
        // The chosen name is stored in the index and also joined to the gateway base URL for the
        // download.
        rc.GatewayIndex.NortonDefPath = NortonPackageName(rc.Is64BitOs, n.NortonV5Package);
        // The file is saved as NortonDefinition.exe, the name that fncRunNortonIntelligentUpdate
        // runs.
        if (DownloadFile(rc, rc.GatewayBaseUrl + rc.GatewayIndex.NortonDefPath, kNortonPackageFile)) {
          rc.Outcomes.norton.gatewayPackageDownloaded = true;
          WriteLog(rc, "MSG : Executing Norton Exe downloaded from gateway");
          fncRunNortonIntelligentUpdate(rc);
        }
        // The read happens whether or not the download or run succeeded, so the record shows the
        // definition actually present.
        ReadAfterPackage(rc);
      }
    }

    // 8
    RecordAfter(rc, true);
  } catch (...) {
    // An exception anywhere in the procedure is logged as a trap, and no record is written for it.
    LogTrap(rc, "in sub NortonCheck_Updation. ", ":");
  }
}

// Site mode: the newest definition and the package from the vendor's pages
// or FTP folder.
namespace {

// One operation name per transport, used as the log prefix so each try can be told apart.
constexpr const char* kDefOpRequest = "fncNortonWINHTTPDefinition";
constexpr const char* kDefOpWinInet = "fncNortonHTTPDefinition";
constexpr const char* kDefOpFtp = "fncNortonFTPDefinition";
constexpr const char* kDownOpRequest = "fncNortonWINHTTPDownload";
constexpr const char* kDownOpWinInet = "fncNortonHTTPDownload";
constexpr const char* kDownOpFtp = "fncNortonFTPDownload";

// Both site download transports save to this path, and fncGetNortonDefSize and the package run
// read from it.
std::string SitePackagePath(const RunContext& rc) { return rc.AppFolder + "\\" + kNortonPackageFile; }

// The FTP folder's target for yesterday's package, or false (nothing fetched).
bool NortonFtpTarget(RunContext& rc, const std::string& operation, FtpTarget* target) {
  const std::string url = SiteUrl(rc, Site::kNortonFtp);
  if (url.empty()) return false;
  // The FTP folder is searched for the previous day's package, using a pattern built from now
  // minus 24 hours.
  const os::LocalTime yesterday = AddSeconds(os::Now(), -24 * 60 * 60);
  // A site URL that does not parse as an FTP folder target is logged and treated as nothing
  // fetched.
  if (!FtpTargetFromUrl(url, NortonFtpPattern(yesterday, rc.Is64BitOs, rc.Norton.NortonV5Package), target)) {
    WriteLog(rc, "ERR : " + operation + " - Not an FTP folder: " + UrlForLog(url));
    return false;
  }
  return true;
}

// One definition try over HTTP: the page read by fetch, then the cut.
bool NortonDefinitionFromPage(RunContext& rc, const std::string& operation, bool requestObject,
                              std::string* fileName) {
  const std::string url = SiteUrl(rc, Site::kNortonDefinitionPage);
  const std::string base = SiteUrl(rc, Site::kNortonDefs);
  // Both the page URL and the definitions base are needed; if either is empty, this try ends
  // without a log.
  if (url.empty() || base.empty()) return false;
  std::string page;
  if (!ReadPageBy(rc, requestObject, operation, url, &page)) return false;
  std::string cut;
  // On kRefused the whole link is logged, because the cut leaves the link in cut when it rejects
  // the name.
  switch (NortonDefinitionFileFromPage(page, base, &cut)) {
    case NortonCut::kFound:
      *fileName = cut;
      return true;
    case NortonCut::kNotFound:
      LogParseFailure(rc, operation, url);
      return false;
    case NortonCut::kRefused:
      LogRefusedText(rc, operation, "a definition link that names no definition file", url, cut);
      return false;
  }
  // Reached only for a cut value outside the three cases.
  return false;
}

bool NortonDefinitionFromFtp(RunContext& rc, std::string* fileName) {
  FtpTarget target;
  if (!NortonFtpTarget(rc, kDefOpFtp, &target)) return false;
  std::string name;
  // The definition try passes an empty local path. The name that FtpOperation reports is still
  // checked against the package-name form before use.
  if (!FtpOperation(rc, kDefOpFtp, target, "", &name)) return false;
  if (!IsNortonPackageName(name)) {
    LogRefusedText(rc, kDefOpFtp, "a file name that is no definition package",
                   "ftp://" + target.host + target.directory, name);
    return false;
  }
  *fileName = name;
  return true;
}

// One download try over HTTP: the page, the package link in it, the package.
bool NortonDownloadFromPage(RunContext& rc, const std::string& operation, bool requestObject) {
  // Both are cleared first, so a failed try or an FTP try leaves them empty. NortonSite_Updation
  // runs the size check only when the package URL is set.
  rc.NortonPackageUrl.clear();
  rc.NortonDownloadPage.clear();
  const std::string url = SiteUrl(rc, Site::kNortonDownloadPage);
  const std::string base = SiteUrl(rc, Site::kNortonDefs);
  if (url.empty() || base.empty()) return false;
  std::string page;
  if (!ReadPageBy(rc, requestObject, operation, url, &page)) return false;
  // A page that never mentions the definitions base is taken as the wrong page and logged as a
  // parse failure before any link search.
  if (!ContainsNoCase(page, base)) {
    LogParseFailure(rc, operation, url);
    return false;
  }
  const std::string suffixName = NortonSuffixName(rc.Is64BitOs, rc.Norton.NortonV5Package);
  WriteLog(rc, "MSG : Searching definition URL for " + suffixName);
  std::string packageUrl;
  switch (NortonPackageUrlFromPage(page, base, suffixName, &packageUrl)) {
    case NortonCut::kFound:
      break;
    case NortonCut::kNotFound:
      WriteLog(rc, "ERR : " + operation + " - Failed to parse 2nd internet file. ");
      return false;
    case NortonCut::kRefused:
      LogRefusedText(rc, operation, "a package link that is no package under " + UrlForLog(base), url, packageUrl);
      return false;
  }
  WriteLog(rc, "MSG : URL to download definition : " + UrlForLog(packageUrl));
  const std::string path = SitePackagePath(rc);
  // The URL and page are kept only after a successful download, as the inputs fncGetNortonDefSize
  // needs.
  const bool ok = DownloadBy(rc, requestObject, operation, packageUrl, path);
  if (!ok) return false;
  rc.NortonPackageUrl = packageUrl;
  rc.NortonDownloadPage = page;
  return true;
}

bool NortonDownloadFromFtp(RunContext& rc) {
  rc.NortonPackageUrl.clear();
  rc.NortonDownloadPage.clear();
  FtpTarget target;
  if (!NortonFtpTarget(rc, kDownOpFtp, &target)) return false;
  std::string name;
  const std::string path = SitePackagePath(rc);
  if (!FtpOperation(rc, kDownOpFtp, target, path, &name)) return false;
  // The name is checked only after the file is saved, so a refused name also deletes the saved
  // package.
  if (!IsNortonPackageName(name)) {
    LogRefusedText(rc, kDownOpFtp, "a file name that is no definition package",
                   "ftp://" + target.host + target.directory, name);
    DeleteUnrunPackage(rc, path);
    return false;
  }
  return true;
}

}  // namespace

bool fncNortonDefinition(RunContext& rc, std::string* version) {
  try {
    WriteLog(rc, "MSG : Executing Function fncNortonDefinition ");
    std::string fileName;
    // RunRetryOrder supplies the transports in the order Wrapper::kNortonDefinition gives. Any
    // transport not handled here counts as a failed try.
    const bool found = RunRetryOrder(Wrapper::kNortonDefinition, [&](Transport transport) {
      switch (transport) {
        case Transport::kRequestObject:
          return NortonDefinitionFromPage(rc, kDefOpRequest, true, &fileName);
        case Transport::kWinInet:
          return NortonDefinitionFromPage(rc, kDefOpWinInet, false, &fileName);
        case Transport::kFtp:
          return NortonDefinitionFromFtp(rc, &fileName);
        default:
          return false;
      }
    });
    if (!found) return false;
    rc.RemoteFileName = fileName;
    *version = fncGeDtFrmt(rc, fileName.substr(0, 8));
    return true;
  } catch (...) {
    LogTrap(rc, "fncNortonDefinition. ", " ");
    return false;
  }
}

bool fncNortonDownload(RunContext& rc) {
  try {
    WriteLog(rc, "MSG : Executing Function fncNortonDownload");
    return RunRetryOrder(Wrapper::kNortonDownload, [&](Transport transport) {
      switch (transport) {
        case Transport::kRequestObject:
          return NortonDownloadFromPage(rc, kDownOpRequest, true);
        case Transport::kWinInetThenFile:
          // The download order uses kWinInetThenFile for the second HTTP transport, where the
          // definition uses kWinInet; both choose the same page-based try.
          return NortonDownloadFromPage(rc, kDownOpWinInet, false);
        case Transport::kFtp:
          return NortonDownloadFromFtp(rc);
        default:
          return false;
      }
    });
  } catch (...) {
    LogTrap(rc, "fncNortonDownload. ", " ");
    return false;
  }
}

bool fncGetNortonDefSize(RunContext& rc, const std::string& packageUrl, const std::string& page) {
  try {
    // The flag is reset before anything can fail, so a failed check never keeps an earlier result.
    rc.Outcomes.norton.incompleteDownload = false;
    WriteLog(rc, "MSG : Executing function fncGetNortonDefSize..");
    const std::string path = SitePackagePath(rc);
    std::string row;
    // The size is looked up in the page row that holds the package URL. No row means false and no
    // size judgement.
    if (!NortonSizeRow(page, packageUrl, &row)) {
      WriteLog(rc, "ERR : fncGetNortonDefSize - Failed to parse " + UrlForLog(packageUrl));
      return false;
    }
    const std::string shown = NortonSiteSizeText(row);
    WriteLog(rc, "MSG : Norton Definition Site Size : " + LogExcerpt(shown));
    const NortonExpectedSize expected = NortonExpectedBytes(shown);
    // An unreadable number is thrown as a type mismatch, caught below and reported as a trap,
    // returning false.
    if (!expected.numberRead) throw RtError::TypeMismatch();
    uint64_t actual = 0;
    // A file that is missing or cannot be sized is logged, but the call still returns true with
    // incompleteDownload false.
    if (os::FileExists(path) && os::GetFileSize(path, &actual) == 0) {
      char bytes[64];
      std::snprintf(bytes, sizeof bytes, "%.3f", expected.bytes);
      WriteLog(rc, std::string("MSG : Norton Definition Site Size : ") + bytes + " Bytes");
      WriteLog(rc, "MSG : Norton Definition downloaded Size : " + std::to_string(actual) + " Bytes");
      // For example, a shown size of "12.5 MB" expects 13107200 bytes with a tolerance of 1048576.
      // A file of 12000000 bytes is below 12058624 and is flagged incomplete.
      if (NortonDownloadIncomplete(expected, actual)) {
        WriteLog(rc, "MSG : Norton Exe Downloaded incompletely from Internet");
        rc.Outcomes.norton.incompleteDownload = true;
      }
    } else {
      WriteLog(rc, "ERR : File Does not exists : " + path);
    }
    return true;
  } catch (...) {
    LogTrap(rc, "fncGetNortonDefSize ", " ");
    return false;
  }
}

void NortonSite_Updation(RunContext& rc) {
  try {
    NortonValues& n = rc.Norton;
    // 1: as the gateway procedure.
    if (!ReadNortonBefore(rc)) return;
    WriteLog(rc, "MSG : Norton Definition Before Live Update :: " + FormatShortDate(n.BeforeCurDefs));

    // 3-4: the site's newest date.
    std::string siteText;
    os::LocalTime site;
    // The site's text must both be found and parse as a date; either failure takes the path
    // without a comparison.
    const bool siteRead = fncNortonDefinition(rc, &siteText) && ParseDay(siteText, &site);
    if (!siteRead) {
      // 9: the site is unreachable: the live update runs without a comparison.
      WriteLog(rc, "ERR : Unable to Get Norton Latest Definition");
      // The before-dates are read a second time here, and a failed read ends the procedure. A
      // failed read after the live update also ends it with no record.
      if (!readFileVirusDef(rc, true, "BeforeLiveUpdate")) return;
      WriteLog(rc, "Norton Definition Before Live Update :: " + FormatShortDate(n.BeforeCurDefs));
      if (!LiveUpdateThenRead(rc)) return;
      RecordAfter(rc, true);
      return;
    }
    // The site date is written into rc.GatewayIndex.NortonDefDate, the field the gateway procedure
    // compares against.
    rc.GatewayIndex.NortonDefDate = site;
    const os::LocalTime before = DateOnly(n.BeforeCurDefs);
    WriteLog(rc, "MSG : Norton Site Definition : " + FormatRecordDate(site) +
                     " || B4 Live Update Def : " + FormatRecordDate(before));

    // 5: nothing newer on the site.
    if (CompareDays(before, site) >= 0) {
      // The before-date is the same day as the site's or newer, so the after-read follows and,
      // when it finds a date, an "already updated" outcome.
      RecordNotOlder(rc, true);
      return;
    }

    // 6-7: the live update, then the site's package while still older.
    if (LiveUpdateThenRead(rc)) {
      const os::LocalTime after = DateOnly(n.AfterCurDefs);
      WriteLog(rc, "MSG : Norton Site Definition : " + FormatRecordDate(site) +
                       " || After Live Update Def : " + FormatRecordDate(after));
      if (CompareDays(after, site) < 0) {
        // The internet package is fetched only when InternetDownloadPermitted allows it against
        // Norton's due value. Otherwise the record shows the live update's result.
        if (InternetDownloadPermitted(rc, rc.InternetDownloadDue.norton, "Norton")) {
          WriteLog(rc, "MSG : Calling Norton Intelligent Update");
          WriteLog(rc, "MSG : Downloading Norton Exe");
          if (fncNortonDownload(rc)) {
            const std::string package = SitePackagePath(rc);
            rc.Outcomes.norton.internetPackageDownloaded = true;
            // The size is taken from the saved file before any check, so the outcome keeps it even
            // when the package is refused afterwards.
            rc.Outcomes.norton.internetPackageSize = fncGetFileSize(rc, package);
            // A package fetched over FTP has no page to size-check: the
            // transfer's own completeness stands for it.
            if (!rc.NortonPackageUrl.empty()) fncGetNortonDefSize(rc, rc.NortonPackageUrl, rc.NortonDownloadPage);
            // Recorded once the package has had its run (or was refused as
            // incomplete), whatever came of it: a run cut short before then
            // fetches it again instead of waiting a day.
            if (rc.Outcomes.norton.incompleteDownload) {
              // An incomplete package is deleted without being run and no read follows, so the
              // record keeps the live update's date.
              DeleteUnrunPackage(rc, package);
              RecordInternetDownload(rc, "Norton");
            } else {
              WriteLog(rc, "MSG : Executing Norton Exe");
              fncRunNortonIntelligentUpdate(rc);
              RecordInternetDownload(rc, "Norton");
              ReadAfterPackage(rc);
            }
          }
        }
      }
    }

    // 8
    RecordAfter(rc, true);
  } catch (...) {
    LogTrap(rc, "in NortonSite_Updation   ", "  ");
    // A package that was not run is never left for a later run to find.
    const std::string package = SitePackagePath(rc);
    DeleteUnrunPackage(rc, package);
  }
}
