// AVG: the updater finder and the live update; the daily gate, the site's
// definition and the site update step.
#include "update/launchers.h"

#include "base/dates.h"
#include "base/version.h"
#include "platform/transfer.h"
#include "platform/xml.h"
#include "products/record.h"
#include "products/tool_readers.h"
#include "update/avg.h"
#include "update/outcome.h"
#include "update/sites.h"
#include "update/updates.h"

#include "base/error.h"
#include "base/text.h"
#include "platform/commandline.h"
#include "platform/filewrite.h"
#include "platform/log.h"
#include "platform/process.h"
#include "platform/regfiles.h"
#include "platform/trap.h"
#include "update/packages.h"

namespace {

// Root key whose subkeys are enumerated; each subkey path is built as this key, a backslash and
// the subkey name.
constexpr const char* kAvgKey = "SOFTWARE\\AVG";

}  // namespace

// Walks the subkeys of kAvgKey in index order and stops at the first one StartsWithNoCase matches
// to "AVG". It returns that subkey's AvgDir value after CleanFolder. A missing root key and other
// open errors are logged separately, and any exception is logged through LogTrap; each of these
// returns false with folder untouched.
bool fncGetAVGLiveUpdateDir(RunContext& rc, std::string* folder) {
  constexpr const char* kName = "fncGetAVGLiveUpdateDir";
  try {
    os::RegKey avg;
    const long err = os::RegOpenKeyEx(kAvgKey, os::kKeyRead, &avg);
    if (err == os::kErrorFileNotFound) {
      WriteLog(rc, std::string("ERR : ") + kName + " - Could not find registry key " + kAvgKey);
      return false;
    }
    if (err != 0) {
      WriteLog(rc, std::string("ERR : ") + kName + " - Could not open registry key " + kAvgKey + ". " +
                       fncFormatMessage(rc, static_cast<uint32_t>(err)));
      return false;
    }
    // The loop has no bound of its own; it ends when RegEnumKey returns nonzero, which is also how
    // an empty key falls through to the "not found" log.
    for (uint32_t index = 0;; ++index) {
      std::string name;
      if (os::RegEnumKey(avg, index, 256, &name) != 0) break;
      name = TrimAtNull(name);
      if (!StartsWithNoCase(name, "AVG")) continue;
      const std::string subkey = std::string(kAvgKey) + "\\" + name;
      std::string value;
      // The return of ReadValue is not tested; the emptiness check after CleanFolder decides
      // whether the subkey gave a path.
      ReadValue(subkey, os::kKeyRead, "AvgDir", &value);
      value = CleanFolder(value);
      // Only the first matching subkey is consulted: a blank path there returns false without
      // trying any later "AVG" subkey.
      if (value.empty()) {
        WriteLog(rc, std::string("ERR : ") + kName + " - AVGInstPath found blank in " + subkey);
        return false;
      }
      *folder = value;
      return true;
    }
    // Reached when no subkey name matches, including when the key has no subkeys at all.
    WriteLog(rc, std::string("ERR : ") + kName + " - Live Update Dir Path Not Found ");
    return false;
  } catch (...) {
    LogTrap(rc, std::string(kName) + ". ", " ");
    return false;
  }
}

// Locates the install folder, then runs avgmfapx.exe from it with no arguments and waits. The
// result is exactly fncShellExecuteWait's answer, so true means the tool ran and reported success,
// not that definitions changed. A missing folder, a missing tool or a refused path returns false
// before anything starts.
bool fncAVGLiveUpdate(RunContext& rc) {
  constexpr const char* kName = "fncAVGLiveUpdate";
  try {
    WriteLog(rc, std::string("MSG : Executing Function ") + kName);
    WriteLog(rc, "------------");
    std::string folder;
    if (!fncGetAVGLiveUpdateDir(rc, &folder)) return false;
    const std::string tool = folder + "\\avgmfapx.exe";
    if (!os::FileExists(tool)) {
      LogFileNotFound(rc, kName, tool);
      return false;
    }
    // The refusal check runs on the short path, the same string that is executed.
    const std::string file = GetShortpath(rc, tool);
    if (RefusedFile(rc, kName, file)) return false;
    WriteLog(rc, "MSG : Executing " + file);
    std::string code, text;
    uint32_t timeout = 0;  // its default, 300 seconds
    // The exit code and output filled in here are not examined; only the boolean is logged and
    // returned.
    const bool ok = fncShellExecuteWait(rc, file, "", &code, &text, &timeout);
    LogOutcome(rc, kName, file, ok);
    return ok;
  } catch (...) {
    LogTrap(rc, std::string(kName) + ". ", " ");
    return false;
  }
}

// ---- Daily gate ----------------------------------------------------------------------------

bool ChkAVGUpdatedToday(RunContext& rc) {
  // A true answer does not refresh the stored time; AVGSite_Updation deletes the file and calls
  // this again to stamp the current time.
  try {
    const std::string path = rc.AppFolder + "\\" + "LastAVGUpdated.ini";
    // A missing file is written with the current time and answers true, so the very first check
    // lets the update run. A write failure throws FileSystemError, which the catch below turns
    // into false.
    if (!os::FileExists(path)) {
      const long err = ReplaceFileAtomically(path, "[LASTAVGUPDATED]\r\nUpdatedon=" + FormatLogTime(os::Now()) + "\r\n");
      if (err != 0) {
        WriteLog(rc, "ERR : Could not write " + path + ". ErrDesc: " + ErrorCause(rc, err));
        throw FileSystemError(err);
      }
      return true;
    }
    WriteLog(rc, "MSG : Checking For Last AVG Updated date time...");
    std::string stored;
    (void)os::GetPrivateProfileString("LASTAVGUPDATED", "Updatedon", "", 255, path, &stored);
    os::LocalTime updatedOn;
    // A stamp that does not parse throws, and the catch returns false, so the update is held back
    // as if it had run today.
    if (!ParseDateTime(TrimAtNull(stored), &updatedOn)) throw RtError::TypeMismatch();
    // True once DayBoundariesBetween counts at least one boundary between the stamp and now; a
    // stamp written earlier on the same day gives 0 and false.
    const bool result = DayBoundariesBetween(updatedOn, os::Now()) > 0;
    if (!result) WriteLog(rc, "MSG : AVG Has Been Updated For The Day..\"");
    return result;
  } catch (...) {
    CurrentError();
    WriteLog(rc, "ERR : Error While Checking For Last AVG Updated date time...");
    return false;
  }
}

// ---- Site ----------------------------------------------------------------------------------

namespace {

// Searched with a plain, case-sensitive find, so "iavi:" would not match.
constexpr const char* kIaviMarker = "Iavi:";
// The cut taken from a page and the validity test both use this length.
constexpr size_t kAvgVersionDigits = 5;
// Five seconds between starting the info tool and reading its report.
constexpr uint32_t kAvgReadWaitMs = 5000;
// Forty-five seconds for the live update to settle before the definition is read again.
constexpr uint32_t kAvgSettleMs = 45000;

// Only "2014" selects the XML file, and only together with the request-object transport (see
// AvgDefinitionTry).
bool IsXmlWord(const std::string& word) { return word == "2014"; }

// The WinINet tries and the other words read the update page: the plain one
// for the current products, the one named after the word for older ones.
std::string AvgPageUrl(RunContext& rc, const std::string& word) {
  // An empty site URL passes through empty so the caller gives up. For example, word "2013" yields
  // the page URL followed by "-2013".
  const std::string page = SiteUrl(rc, Site::kAvgPage);
  if (page.empty()) return page;
  if (word == "2014" || word == "2015" || word == "2016") return page;
  return page + "-" + word;
}

// The first load only serves to log a refused document type; AvgVersionFromXml loads the text
// again and also demands a product category from "AVG 2013" to "AVG 2015". As a result, a
// well-formed document for another category still returns false.
bool fncParseAVG(RunContext& rc, const std::string& xmlText, std::string* version) {
  WriteLog(rc, "MSG : In fncParseAVG");
  xml::Document doc;
  if (!doc.Load(xmlText)) {
    if (doc.RefusedDocumentType()) LogRefusedDocumentType(rc, "fncParseAVG");
    WriteLog(rc, "ERR : Failed to load xml for AVG");
    return false;
  }
  return AvgVersionFromXml(xmlText, rc.AVGCategory, version);
}

// One attempt over one transport. It picks the XML file or the update page, reads it, cuts the
// version and requires five digits. version is written only on success, so a failed try leaves
// what an earlier try left. The operation name reflects the transport so logs tell the tries
// apart.
bool AvgDefinitionTry(RunContext& rc, Transport transport, const std::string& word, std::string* version) {
  const bool request = transport == Transport::kRequestObject;
  const std::string operation = request ? "fncAVGWINHTTPDefinition" : "fncAVGHTTPDefinition";
  try {
    const bool xmlFile = request && IsXmlWord(word);
    const std::string url = xmlFile ? SiteUrl(rc, Site::kAvgXml) : AvgPageUrl(rc, word);
    if (url.empty()) return false;
    std::string page;
    if (!ReadPageBy(rc, request, operation, url, &page)) return false;
    std::string cut;
    const bool found = xmlFile ? fncParseAVG(rc, page, &cut) : AvgVersionFromPage(page, &cut);
    if (!found) {
      LogParseFailure(rc, operation, url);
      return false;
    }
    // Both sources must pass this test; for example, an XML iavi of "12 345" becomes "12345" and
    // passes, but "1234" is refused.
    if (!IsAvgSiteVersion(cut)) {
      LogRefusedText(rc, operation, "the definition cut", url, cut);
      return false;
    }
    WriteLog(rc, "MSG : AVG Definition - " + cut);
    *version = cut;
    return true;
  } catch (...) {
    LogTrap(rc, operation + " ", " ");
    return false;
  }
}

// The tool run and its report read, the report then deleted; true with
// AVGCategory and AVGDefVersion.
bool ReadAvgDefinition(RunContext& rc) {
  // The report is deleted whether or not it could be read, so a stale report is never read by a
  // later call.
  if (!fncGetAVGInfo(rc)) return false;
  os::Sleep(kAvgReadWaitMs);
  const bool read = fncReadAVGDef(rc);
  DeleteWorkingFile(rc, AvgOutputPath(rc));
  return read;
}

// The before value of the record: the number after the "/" of the AVI text.
std::string AvgBeforeVersion(const std::string& definition) {
  // Example: "A/12345/B" has slash 1 and next 7, so substr(2, 5) gives "12345". "A/12345" takes
  // everything after the slash, and text without a slash gives an empty string.
  const size_t slash = definition.find('/');
  if (slash == std::string::npos) return {};
  const size_t next = definition.find('/', slash + 1);
  return definition.substr(slash + 1, next == std::string::npos ? std::string::npos : next - slash - 1);
}

// The flag is only ever set here, never cleared; AVGSite_Updation resets it to false at its start.
void RunAvgLiveUpdate(RunContext& rc) {
  WriteLog(rc, "MSG : Calling AVG LiveUpdate");
  if (fncAVGLiveUpdate(rc)) {
    rc.Outcomes.avg.liveUpdateRan = true;
    WriteLog(rc, std::string("MSG : AVG Live update flag :") + "True");
  }
}

// An empty after value means the definition could not be read again, so only failure text is added
// and no record is written. Otherwise updateBranchTaken becomes the status digit.
void WriteAvgRecord(RunContext& rc, const std::string& product, const std::string& before, const std::string& after,
                    bool updateBranchTaken) {
  if (after.empty()) {
    rc.StatusDescription += "Failed to read AVG AV Definition.";
    return;
  }
  (void)WriteRecord(rc, product, before, "", after, "", "", UpdateStatusDigit(updateBranchTaken));
}

}  // namespace

// Example: "xyzIavi: 12345 more" has the marker at 3, so the window is substr(0, 14) = "xyzIavi:
// 12345" and its last 5 give "12345". A page that ends sooner gives a shorter window whose tail
// may include marker letters, which IsAvgSiteVersion then turns away.
bool AvgVersionFromPage(const std::string& page, std::string* version) {
  const size_t at = page.find(kIaviMarker);
  // at < 3 would make at - 3 wrap around, so such a page is rejected before the subtraction.
  if (at == std::string::npos || at < 3) return false;
  const std::string window = page.substr(at - 3, 14);
  *version = window.size() > kAvgVersionDigits ? window.substr(window.size() - kAvgVersionDigits) : window;
  return true;
}

bool IsAvgSiteVersion(const std::string& version) {
  // "12345" passes; "1234", "123456" and "12a45" do not.
  return version.size() == kAvgVersionDigits && version.find_first_not_of("0123456789") == std::string::npos;
}

bool AvgVersionFromXml(const std::string& xmlText, const std::string& product, std::string* version) {
  // The product must equal one of the three strings exactly; "AVG 2016" or "avg 2014" returns
  // false before any parsing.
  if (product != "AVG 2013" && product != "AVG 2014" && product != "AVG 2015") return false;
  xml::Document doc;
  if (!doc.Load(xmlText)) return false;
  std::string core, iavi;
  if (!doc.FirstChildText("avgversion2013", "coreupd32", &core)) return false;
  if (!doc.FirstChildText("avgversion2013", "iavi", &iavi)) return false;
  *version = ReplaceAll(iavi, " ", "");
  return true;
}

// version is cleared first, so a caller sees an empty value after every try has failed.
// RunRetryOrder drives AvgDefinitionTry with each transport of the kAvgDefinition order.
bool fncAVGDefinition(RunContext& rc, const std::string& versionWord, std::string* version) {
  try {
    WriteLog(rc, "MSG : Executing Function fncAVGDefinition ");
    version->clear();
    return RunRetryOrder(Wrapper::kAvgDefinition, [&](Transport transport) {
      return AvgDefinitionTry(rc, transport, versionWord, version);
    });
  } catch (...) {
    LogTrap(rc, "in fncAVGDefinition ", " ");
    return false;
  }
}

// Compares the installed AVG definition with the site's and runs the live update when the site is
// newer and the daily gate allows. If the site cannot be read, it runs the update without any
// comparison. Every branch that gets an after value writes one record through WriteAvgRecord,
// except AVG 8 and 9, which are recorded as they stand.
void AVGSite_Updation(RunContext& rc) {
  try {
    rc.Outcomes.avg.liveUpdateRan = false;
    rc.Outcomes.avg.alreadyUpdated = false;
    WriteLog(rc, "MSG : Checking In AVGSite_Updation..");
    // The installation check differs by OS bitness; without an installation nothing is logged or
    // recorded.
    const bool installed = rc.Is64BitOs ? fncCheckforAVGAV64Bit(rc) : fncCheckforAVGAV(rc);
    if (!installed) return;
    if (!fncGetAVGInfo(rc)) return;
    os::Sleep(kAvgReadWaitMs);
    if (!fncReadAVGDef(rc)) return;
    // ProductFound is set only after the current definition has been read.
    rc.ProductFound = true;
    const std::string product = rc.AVGCategory;
    const size_t blank = product.find(' ');
    // The word is the text after the first blank; for example, "AVG 2014" gives "2014", and a name
    // without a blank gives an empty word.
    const std::string word = blank == std::string::npos ? std::string() : TrimSpaces(product.substr(blank + 1));

    // These two versions get no site check and no live update: before and after are the same
    // value, with status "0".
    if (product == "AVG 8" || product == "AVG 9") {
      DeleteWorkingFile(rc, AvgOutputPath(rc));
      (void)WriteRecord(rc, product, rc.AVGDefVersion, "", rc.AVGDefVersion, "", "", "0");
      return;
    }
    DeleteWorkingFile(rc, AvgOutputPath(rc));

    WriteLog(rc, "MSG : AVG Before Live Update Def Version:" + rc.AVGDefVersion);
    // The raw definition and the number cut from it are both logged under the same label.
    std::string before = AvgBeforeVersion(rc.AVGDefVersion);
    WriteLog(rc, "MSG : AVG Before Live Update Def Version:" + before);

    std::string site;
    // When the site cannot be read, the definition is read again, the live update runs
    // unconditionally, and the result is recorded as an update branch. A failed first read ends
    // the step with no record.
    if (!fncAVGDefinition(rc, word, &site)) {
      WriteLog(rc, "ERR : Unable To Get AVG Latest Definition");
      if (!ReadAvgDefinition(rc)) return;
      rc.ProductFound = true;
      before = AvgBeforeVersion(rc.AVGDefVersion);
      WriteLog(rc, "MSG : AVG INI File Def Version:" + LogExcerpt(rc.GatewayIndex.McAfeeDefVersion));
      WriteLog(rc, "MSG : AVG Before Live Update Def Version:" + before);
      RunAvgLiveUpdate(rc);
      WriteLog(rc, "MSG : Sleeping for 45 Secs");
      os::Sleep(kAvgSettleMs);
      const std::string after = ReadAvgDefinition(rc) ? rc.AVGDefVersion : std::string();
      WriteLog(rc, "MSG : AVG Definition After Live Update :" + after);
      WriteAvgRecord(rc, product, before, after, true);
      return;
    }
    rc.GatewayIndex.McAfeeDefVersion = site;

    // The gate goes first and always runs, so that its file exists after
    // the first check whatever the comparison says.
    const bool mayRunToday = ChkAVGUpdatedToday(rc);
    // A site value whose leading number is zero names no newest version, so no comparison is made.
    const bool noNewest = LeadingNumberIsZero(site);
    // Example: before "12340" and site "12345" give a negative comparison, so the installed
    // definition is older.
    const bool older = !noNewest && CompareLeadingNumbers(before, site) < 0;
    if (mayRunToday && older) {
      WriteLog(rc, "MSG : Updating LastAVGUpdated.ini..");
      // Deleting the file lets the second gate call recreate it with the current time, so the
      // day's one run is recorded before the update starts.
      DeleteWorkingFile(rc, rc.AppFolder + "\\" + "LastAVGUpdated.ini");
      (void)ChkAVGUpdatedToday(rc);
      RunAvgLiveUpdate(rc);
      WriteLog(rc, "MSG : Sleeping for 45 Secs");
      os::Sleep(kAvgSettleMs);
      std::string after;
      if (ReadAvgDefinition(rc)) {
        WriteLog(rc, "MSG : AVG After Live Update Def Version:" + rc.AVGDefVersion);
        after = rc.AVGDefVersion;
        WriteLog(rc, "MSG : AVG Definition After Live Update :" + after);
      }
      WriteAvgRecord(rc, product, before, after, true);
      return;
    }

    // Even without an update, the definition is read again so the record carries an after value.
    const std::string after = ReadAvgDefinition(rc) ? rc.AVGDefVersion : std::string();
    // Only a comparison that was made says the definition is current: a
    // gate that held the update back, or a site value of zeros, says nothing.
    if (noNewest) LogNoNewestVersion(rc, "AVG");
    // Example: before "12345" and site "12345" give older false, so with an after value the
    // product counts as already updated.
    if (!after.empty() && !noNewest && !older) rc.Outcomes.avg.alreadyUpdated = true;
    WriteAvgRecord(rc, product, before, after, false);
  } catch (...) {
    LogTrap(rc, "in AVGSite_Updation. ", ":");
  }
}
