// Microsoft Security Essentials: the live update and the definition package,
// both run through a batch file; the gateway update step and its version
// comparison; the site discovery and the site update step.
#include "update/mse.h"

#include "update/launchers.h"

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
#include "products/record.h"
#include "products/registry_readers.h"
#include "update/gateway_index.h"
#include "update/outcome.h"
#include "update/packages.h"
#include "update/sites.h"
#include "update/updates.h"

namespace {

// Registry key whose InstallLocation value names the folder holding MpCmdRun.exe; it is read with
// the 64-bit view flag.
constexpr const char* kAntimalwareKey = "SOFTWARE\\Microsoft\\Microsoft Antimalware";

}  // namespace

// Finds MpCmdRun.exe under the installed location and runs it with /signatureupdate through
// LiveUpdate.bat; the result is the batch run's result, and any exception is logged and gives
// false.
bool fncMESLiveUpdate(RunContext& rc) {
  constexpr const char* kName = "fncMESLiveUpdate";
  try {
    WriteLog(rc, std::string("MSG : Executing Function ") + kName);
    std::string location;
    ReadValue(kAntimalwareKey, os::kKeyRead | os::kKeyWow64_64Key, "InstallLocation", &location);
    location = CleanFolder(location);
    // With no location the bare tool name is built only so the not-found log has something to
    // name; the step still ends false.
    const std::string tool = location.empty() ? std::string("MpCmdRun.exe") : location + "\\MpCmdRun.exe";
    if (location.empty() || !os::FileExists(tool)) {
      LogFileNotFound(rc, kName, tool);
      return false;
    }
    std::string quoted;
    // The short path is quoted for a batch line; if quoting fails the step ends false and no batch
    // file runs.
    if (!QuoteArgument(rc, GetShortpath(rc, tool), QuoteFor::kBatchLine, kName, &quoted)) return false;
    return RunThroughBatch(rc, kName, "LiveUpdate.bat", quoted + " /signatureupdate");
  } catch (...) {
    LogTrap(rc, std::string(kName) + ". ", " ");
    return false;
  }
}

// Runs MSEDefinition.exe from the program folder with -q through IntelligentUpdate.bat; the
// package must already be there, fetched by the gateway or site update step.
bool fncRunMESIntelligentUpdate(RunContext& rc) {
  constexpr const char* kName = "fncRunMESIntelligentUpdate";
  try {
    WriteLog(rc, std::string("MSG : Executing Function ") + kName);
    const std::string package = rc.AppFolder + "\\MSEDefinition.exe";
    if (!os::FileExists(package)) {
      LogFileNotFound(rc, kName, package);
      return false;
    }
    // Held from its check until the batch file that starts it has ended.
    os::FileHandle hold;
    if (!VerifyPackageSignature(rc, kName, package, Publisher::kMse, DeleteForm::kA, &hold)) return false;
    bool ok = false;
    std::string quoted;
    if (QuoteArgument(rc, package, QuoteFor::kBatchLine, kName, &quoted))
      ok = RunThroughBatch(rc, kName, "IntelligentUpdate.bat", quoted + " -q");
    // The hold is released before the delete, and the package is deleted whether or not quoting or
    // the batch run succeeded.
    hold.Close();
    DeletePackage(rc, package, DeleteForm::kA);
    return ok;
  } catch (...) {
    LogTrap(rc, std::string(kName) + ". ", " ");
    return false;
  }
}

// ---- Gateway update ----------------------------------------------------------------------

namespace {

// Thirty seconds to wait after an update before the definition version is read again.
constexpr uint32_t kMESSettleMs = 30000;

// A failed read leaves DefVersionAfter empty, never the value of an earlier
// read (the reader keeps its slot when the key does not open).
bool ReadMESAfter(RunContext& rc) {
  rc.DefVersionAfter.clear();
  return GetMESVirusDef(rc, false);
}

// With no after-version, failure text is appended to StatusDescription instead of writing a
// record; otherwise the record carries the before and after versions, the engine version and a
// status digit from whether the update branch ran.
void WriteMESRecord(RunContext& rc, bool updateBranchTaken) {
  if (rc.DefVersionAfter.empty()) {
    rc.StatusDescription += "Failed to read Microsoft Security essential AV Definition.";
    return;
  }
  (void)WriteRecord(rc, "Microsoft Security Essentials", rc.DefVersionBefore, "", rc.DefVersionAfter, "",
                    rc.ScanEngineVersion, UpdateStatusDigit(updateBranchTaken));
}

void LogAfterUpdate(RunContext& rc, const char* step) {
  WriteLogTwoLines(rc, "[MES Antivirus Update]",
                   std::string("MSG : Microsoft Security essential Definition After ") + step + " :" +
                       rc.DefVersionAfter);
}

}  // namespace

// True only when the agent's version compares as kOlder against the gateway's, so any other order,
// or text that is not a version, skips the update.
bool FN_CompareDefn(RunContext& rc, const std::string& gateway, const std::string& agent) {
  std::string offending;
  const VersionOrder order = CompareDottedVersions(agent, gateway, &offending);
  if (order == VersionOrder::kUnknown) {
    // Not a version: said so, and nothing is updated on it.
    WriteLog(rc, "Err: Error in FN_CompareDefn : 13 Type mismatch: " + LogExcerpt(offending));
    return false;
  }
  return order == VersionOrder::kOlder;
}

// Gateway flow: product check, before-version, then a live update only if the gateway version is
// newer, a 30-second wait and a re-read; if still behind, the bitness-matched package is
// downloaded and run, followed by another wait and re-read before the record.
void MESCheck_Updation(RunContext& rc) {
  try {
    if (!FN_MES_product(rc)) {
      WriteLog(rc, "Err: Microsoft Security essential product not installed.");
      return;
    }
    if (!GetMESVirusDef(rc, true)) return;
    rc.ProductFound = true;
    const std::string& gateway = rc.GatewayIndex.MSEDefVersion;
    WriteLog(rc, "MSG : Microsoft Security essential INI File Def Version:" + LogExcerpt(gateway));
    WriteLog(rc, "MSG : Microsoft Security essential Before Live Update Def Version:" + rc.DefVersionBefore);
    if (gateway.empty()) LogNoNewestVersion(rc, "Microsoft Security essential");
    // An empty gateway version short-circuits before FN_CompareDefn and is recorded as no update
    // taken.
    if (gateway.empty() || !FN_CompareDefn(rc, gateway, rc.DefVersionBefore)) {
      (void)ReadMESAfter(rc);
      WriteMESRecord(rc, false);
      return;
    }

    WriteLog(rc, "MSG : Calling Microsoft Security essential LiveUpdate");
    (void)fncMESLiveUpdate(rc);
    os::Sleep(kMESSettleMs);
    // A failed read skips the package step and leaves DefVersionAfter empty, so the record becomes
    // the failure text.
    if (ReadMESAfter(rc)) {
      LogAfterUpdate(rc, "Live Update");
      if (FN_CompareDefn(rc, gateway, rc.DefVersionAfter)) {
        const char* package = rc.Is64BitOs ? "MSEDefinition64.exe" : "MSEDefinition32.exe";
        // The wait and re-read below happen even when the download failed and the package never
        // ran.
        if (DownloadFile(rc, rc.GatewayBaseUrl + package, "MSEDefinition.exe")) (void)fncRunMESIntelligentUpdate(rc);
        os::Sleep(kMESSettleMs);
        (void)ReadMESAfter(rc);
        LogAfterUpdate(rc, "Intelligent Update");
      }
    }
    WriteMESRecord(rc, true);
  } catch (...) {
    LogTrap(rc, "in MESCheck_Updation. ", ":");
  }
}

// ---- Site discovery ----------------------------------------------------------------------

PageCut MseVersionFromPage(const std::string& page, std::string* version) {
  // Markers are searched in a lowered copy, but the cut is taken from the original page at those
  // positions. A page with the phrase but no colon gives kCutFailed, not kNoMarker.
  const std::string lower = ToLower(page);
  if (lower.find("the latest definitions are") == std::string::npos) return PageCut::kNoMarker;
  const size_t marker = lower.find("the latest definitions are:");
  if (marker == std::string::npos) return PageCut::kCutFailed;
  const size_t open = page.find('>', marker);
  if (open == std::string::npos) return PageCut::kCutFailed;
  const size_t close = page.find('<', open + 1);
  if (close == std::string::npos) return PageCut::kCutFailed;
  *version = TrimBlanks(page.substr(open + 1, close - open - 1));
  return PageCut::kFound;
}

// Accepts 1 to 64 characters of digit groups joined by single dots: "1.2.3" and "12" pass; "",
// ".1", "1." and "1..2" fail.
bool IsDottedVersion(const std::string& text) {
  if (text.empty() || text.size() > 64) return false;
  bool digitBefore = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digitBefore = true;
    } else if (c == '.' && digitBefore) {
      digitBefore = false;
    } else {
      return false;
    }
  }
  return digitBefore;
}

namespace {

constexpr const char* kMsePackageFile = "MSEDefinition.exe";
// Forty-five seconds, the wait the site update's log lines announce.
constexpr uint32_t kMESSiteWaitMs = 45000;

// One try of the definition wrapper: the page through one transport, cut, and
// the cut checked before it is stored.
bool MseDefinitionTry(RunContext& rc, Transport transport, const std::string& url) {
  // The transport picks the reader and the operation name every log line of this try carries.
  const bool request = transport == Transport::kRequestObject;
  const std::string operation = request ? "fncMESWINHTTPDefinition" : "fncMESHTTPDefinition";
  try {
    std::string page;
    if (!ReadPageBy(rc, request, operation, url, &page)) return false;
    std::string version;
    switch (MseVersionFromPage(page, &version)) {
      case PageCut::kNoMarker:
        LogParseFailure(rc, operation, url);
        return false;
      case PageCut::kCutFailed:
        // Thrown so the catch below logs a trap, keeping a failed cut apart from a page with no
        // marker.
        throw RtError::InvalidCall();
      case PageCut::kFound:
        break;
    }
    // Only a dotted version reaches GatewayIndex.MSEDefVersion; a failed try leaves the stored
    // value untouched.
    if (!IsDottedVersion(version)) {
      LogRefusedText(rc, operation, "the definition version", url, version);
      return false;
    }
    rc.GatewayIndex.MSEDefVersion = version;
    return true;
  } catch (...) {
    LogTrap(rc, operation + " ", " ");
    return false;
  }
}

// Writes the package to path through the chosen transport; for URLDownloadToFile an error of zero
// is the only success.
bool MseDownloadTry(RunContext& rc, Transport transport, const std::string& url, const std::string& path) {
  WriteLog(rc, "MSG : Downloading from URL : " + UrlForLog(url));
  // The package link answers without the agent's proxy.
  if (transport == Transport::kRequestObject)
    return HttpRequestDownload(rc, "fncMESWINHTTPDownload", url, path, false);
  try {
    if (UrlDownloadToFileSafely(rc, url, path).error == 0) return true;
    WriteLog(rc, "ERR : Function - fncMESHTTPDownload - URLDownloadToFile - Failed to get the HTTP File " +
                     UrlForLog(url));
    return false;
  } catch (...) {
    LogTrap(rc, "fncMESHTTPDownload ", " ");
    return false;
  }
}

}  // namespace

// Reads the page URL from the sites file and lets RunRetryOrder hand transports to
// MseDefinitionTry; true means one try stored a version.
bool fncMESDefinition(RunContext& rc) {
  constexpr const char* kName = "fncMESDefinition";
  try {
    WriteLog(rc, std::string("MSG : Executing Function ") + kName + " ");
    const std::string url = SiteUrl(rc, Site::kMsePage);
    if (url.empty()) return false;  // refused where the sites file was read
    return RunRetryOrder(Wrapper::kMseDefinition,
                         [&](Transport transport) { return MseDefinitionTry(rc, transport, url); });
  } catch (...) {
    LogTrap(rc, std::string("in ") + kName + " ", " ");
    return false;
  }
}

bool fncMESDownload(RunContext& rc) {
  constexpr const char* kName = "fncMESDownload";
  try {
    WriteLog(rc, std::string("MSG : Executing Function ") + kName + " ");
    // The package URL follows the OS bitness, but both are saved under the one file name the
    // intelligent update runs.
    const std::string url = SiteUrl(rc, rc.Is64BitOs ? Site::kMsePackage64 : Site::kMsePackage32);
    if (url.empty()) return false;
    const std::string path = rc.AppFolder + "\\" + kMsePackageFile;
    return RunRetryOrder(Wrapper::kMseDownload,
                         [&](Transport transport) { return MseDownloadTry(rc, transport, url, path); });
  } catch (...) {
    LogTrap(rc, std::string("in ") + kName + " ", " ");
    return false;
  }
}

// ---- Site update -------------------------------------------------------------------------

namespace {

// The site could not be read: the live update runs without a comparison.
void MESSiteUnreachable(RunContext& rc) {
  WriteLog(rc, "ERR : Unable To Get Microsoft Security essential Latest Definition");
  // The logged INI version is whatever GatewayIndex already held, since the failed tries stored
  // none.
  if (!GetMESVirusDef(rc, true)) return;
  rc.ProductFound = true;
  WriteLog(rc, "MSG : Microsoft Security essential INI File Def Version:" + LogExcerpt(rc.GatewayIndex.MSEDefVersion));
  WriteLog(rc, "MSG : Microsoft Security essential Before Live Update Def Version:" + rc.DefVersionBefore);
  (void)fncMESLiveUpdate(rc);
  WriteLog(rc, "MSG : Spleeing for 45 Secs");
  os::Sleep(kMESSiteWaitMs);
  // Unlike the gateway flow, a failed read here ends with no record and no failure text.
  if (!ReadMESAfter(rc)) return;
  WriteLog(rc, "MSG : Microsoft Security essential Definition After Live Update :" + rc.DefVersionAfter);
  WriteMESRecord(rc, true);
}

}  // namespace

// Site flow: before-version, then the site's version; if the site is unreadable only the live
// update runs. If the site is newer, the live update runs, then after a 45-second wait, if still
// behind and a download is permitted, the package is fetched and run, and the after-version is
// recorded.
void MESSite_Updation(RunContext& rc) {
  try {
    if (!FN_MES_product(rc)) {
      WriteLog(rc, "Err: Microsoft Security essential Product not installed.");
      return;
    }
    if (!GetMESVirusDef(rc, true)) return;
    rc.ProductFound = true;
    WriteLog(rc, "MSG : Microsoft Security essential Before Live Update Def Version:" + rc.DefVersionBefore);
    if (!fncMESDefinition(rc)) {
      MESSiteUnreachable(rc);
      return;
    }
    // Copied so later steps compare against the version the site gave.
    const std::string site = rc.GatewayIndex.MSEDefVersion;
    if (!FN_CompareDefn(rc, site, rc.DefVersionBefore)) {
      (void)ReadMESAfter(rc);
      WriteMESRecord(rc, false);
      return;
    }

    WriteLog(rc, "MSG : Calling Microsoft Security essential LiveUpdate");
    (void)fncMESLiveUpdate(rc);
    WriteLog(rc, "MSG : Sleeping for 45 Secs");
    os::Sleep(kMESSiteWaitMs);
    // A failed read after the live update ends the step without a record.
    if (!ReadMESAfter(rc)) return;
    WriteLog(rc, "MSG : Microsoft Security essential Definition After Live Update :" + rc.DefVersionAfter);
    if (FN_CompareDefn(rc, site, rc.DefVersionAfter)) {
      // When the download is not permitted, the version read after the live update is the one
      // recorded.
      if (InternetDownloadPermitted(rc, rc.InternetDownloadDue.mse, "MES")) {
        if (fncMESDownload(rc)) {
          (void)fncRunMESIntelligentUpdate(rc);
          // Recorded once the package has had its run, whatever came of it: a
          // run cut short before then fetches it again instead of waiting a day.
          (void)RecordInternetDownload(rc, "MSE");
          WriteLog(rc, "MSG : Spleeing for 45 Secs");
          os::Sleep(kMESSiteWaitMs);
        } else {
          // An older copy a failed fetch left in place is never run later.
          const std::string package = rc.AppFolder + "\\" + kMsePackageFile;
          DeleteUnrunPackage(rc, package);
        }
        (void)ReadMESAfter(rc);
        WriteLog(rc, "MSG : MES Definition After Intelligent Update :" + rc.DefVersionAfter);
      }
    }
    WriteMESRecord(rc, true);
  } catch (...) {
    LogTrap(rc, "in MESSite_Updation. ", ":");
  }
}
