// VIPRE: the command-line scanner's definition update, and the site update
// step against the data centre's definition.
#include "update/launchers.h"

#include "base/dates.h"
#include "base/version.h"
#include "platform/webpost.h"
#include "products/record.h"
#include "products/tool_readers.h"
#include "update/outcome.h"
#include "update/updates.h"
#include "update/vipre.h"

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

// The scanner's /updatedefs run is given 120000 ms, two minutes, to finish.
constexpr uint32_t kVipreWaitMs = 120000;

}  // namespace

// Runs the scanner's definition update and returns whether the launch reported success; a missing
// or refused tool, or any exception, gives false.
bool fncVipreLiveUpdate(RunContext& rc) {
  constexpr const char* kName = "fncVipreLiveUpdate";
  try {
    WriteLog(rc, std::string("MSG : Executing Function ") + kName);
    const std::string folder = CleanFolder(rc.VipreInstallPath);
    const std::string tool = folder + "\\SBAMCommandLineScanner.exe";
    if (folder.empty() || !os::FileExists(tool)) {
      LogFileNotFound(rc, kName, tool);
      return false;
    }
    // The existence check above uses the long install path, while the command is built from the
    // folder's short-path form plus the executable name.
    const std::string file = WithSlash(GetShortpath(rc, folder)) + "SBAMCommandLineScanner.exe";
    if (RefusedFile(rc, kName, file)) return false;
    const std::string command = file + " /updatedefs";
    WriteLog(rc, "MSG : Executing " + command);
    std::string code, text;
    uint32_t timeout = kVipreWaitMs;
    const bool ok = fncShellExecuteWait(rc, file, "/updatedefs", &code, &text, &timeout);
    LogOutcome(rc, kName, command, ok);
    return ok;
  } catch (...) {
    LogTrap(rc, std::string(kName) + ". ", " ");
    return false;
  }
}

// ---- Site update ---------------------------------------------------------------------------

namespace {

// After a live update the definition is read again only after this wait, five minutes; the shorter
// wait below is used when the data centre gave no definition.
constexpr uint32_t kVipreSettleMs = 300000;
constexpr uint32_t kVipreUnreachableSettleMs = 45000;
// Caps the length IsVipreSiteVersion accepts, so an overlong reply is refused.
constexpr size_t kMaxVipreVersionChars = 32;

// The definition read into VipreDefVersion; empty when the read failed.
std::string ReadVipreDefinition(RunContext& rc) {
  // Clearing first keeps a stale value from an earlier read from being returned if
  // GetVIPREVirusDef fails.
  rc.VipreDefVersion.clear();
  return GetVIPREVirusDef(rc) ? rc.VipreDefVersion : std::string();
}

// The live update, the wait, the read after and the record (status "1").
void UpdateVipre(RunContext& rc, const std::string& category, const std::string& before, const char* waitLine,
                 uint32_t waitMs) {
  WriteLog(rc, "MSG : Calling Vipre LiveUpdate");
  // The wait and the read afterwards happen even when the live update fails; only liveUpdateRan
  // depends on it.
  if (fncVipreLiveUpdate(rc)) {
    rc.Outcomes.vipre.liveUpdateRan = true;
    WriteLog(rc, std::string("MSG : Vipre  Live update flag :") + "True");
  }
  WriteLog(rc, waitLine);
  os::Sleep(waitMs);
  const std::string after = ReadVipreDefinition(rc);
  if (!after.empty()) WriteLog(rc, "MSG : Vipre Definition After Live Update :" + after);
  if (after.empty()) {
    rc.StatusDescription += "Failed to read VIPRE AV Definition.";
    return;
  }
  (void)WriteRecord(rc, category, before, "", after, "", rc.VipreEngineVersion, UpdateStatusDigit(true));
}

}  // namespace

// For example "5.0.1234" passes, while ".5", "5a" or an empty string fail.
bool IsVipreSiteVersion(const std::string& version) {
  return !version.empty() && version.size() <= kMaxVipreVersionChars &&
         version.front() >= '0' && version.front() <= '9' &&
         version.find_first_not_of("0123456789.") == std::string::npos;
}

bool VipreDefinitionStoredToday(RunContext& rc, std::string* version) {
  const std::string ini = rc.AppFolder + "\\" + "LastAVDefUpd.ini";
  std::string onDate, defVer;
  (void)os::GetPrivateProfileString("AVVipreDataFromDC", "OnDate", "", 255, ini, &onDate);
  (void)os::GetPrivateProfileString("AVVipreDataFromDC", "DefVer", "", 255, ini, &defVer);
  os::LocalTime asked;
  // A date that does not parse, or one on a different day from now, rejects the stored answer.
  if (!ParseDateTime(TrimAtNull(onDate), &asked) || DayBoundariesBetween(asked, os::Now()) != 0) return false;
  defVer = TrimSpaces(TrimAtNull(defVer));
  if (!IsVipreSiteVersion(defVer)) return false;
  *version = defVer;
  return true;
}

void VipreSite_Updation(RunContext& rc) {
  try {
    // Both flags are reset on each run so earlier results do not carry over.
    rc.Outcomes.vipre.liveUpdateRan = false;
    rc.Outcomes.vipre.alreadyUpdated = false;
    std::string before = ReadVipreDefinition(rc);
    // No readable definition means the product is treated as absent, and nothing is recorded.
    if (before.empty()) return;
    rc.ProductFound = true;
    WriteLog(rc, "MSG : Vipre Before Live Update Def Version:" + before);
    const std::string category =
        ToUpper(rc.VipreType) == "MANAGED ANTIVIRUS" ? "GFI MAX Managed Antivirus" : "VIPRE";

    std::string site;
    bool haveSite = fncVipreDefinitionFromDC(rc, &site);
    // A reply that is not a definition is treated as no reply, and it does not fall back to
    // today's stored answer.
    if (haveSite && !IsVipreSiteVersion(site)) {
      WriteLog(rc, "ERR : VipreSite_Updation - Refused the data centre's definition : " + LogExcerpt(site));
      haveSite = false;
    } else if (!haveSite && VipreDefinitionStoredToday(rc, &site)) {
      // Asked already today: that answer still names the newest definition.
      WriteLog(rc, "MSG : Vipre Definition from today's data centre query : " + site);
      haveSite = true;
    }
    // Without a newest definition to compare against, the live update still runs, but with the
    // 45-second wait.
    if (!haveSite) {
      WriteLog(rc, "ERR : Unable To Get Vipre Latest Definition");
      before = ReadVipreDefinition(rc);
      if (before.empty()) return;
      rc.ProductFound = true;
      WriteLog(rc, "MSG : Vipre INI File Def Version:" + LogExcerpt(rc.GatewayIndex.McAfeeDefVersion));
      WriteLog(rc, "MSG : Vipre Before Live Update Def Version:" + before);
      UpdateVipre(rc, category, before, "MSG : Spleeing for 45 Secs", kVipreUnreachableSettleMs);
      return;
    }
    rc.GatewayIndex.McAfeeDefVersion = site;

    // A site definition whose leading number is zero is treated as no newest version: nothing is
    // updated and alreadyUpdated stays false.
    const bool noNewest = LeadingNumberIsZero(site);
    // An installed definition that compares not below the site's counts as already updated, so the
    // record gets status false.
    if (noNewest || CompareLeadingNumbers(before, site) >= 0) {
      if (noNewest) LogNoNewestVersion(rc, "Vipre");
      const std::string after = ReadVipreDefinition(rc);
      if (after.empty()) {
        rc.StatusDescription += "Failed to read VIPRE AV Definition.";
        return;
      }
      if (!noNewest) rc.Outcomes.vipre.alreadyUpdated = true;
      (void)WriteRecord(rc, category, before, "", after, "", rc.VipreEngineVersion, UpdateStatusDigit(false));
      return;
    }
    UpdateVipre(rc, category, before, "MSG : Sleeping for 5 mins", kVipreSettleMs);
  } catch (...) {
    // Any exception ends the step here; flags and records already written stay as they are.
    LogTrap(rc, "in VipreSite_Updation. ", ":");
  }
}
