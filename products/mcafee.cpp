// McAfee: each product line keeps its DAT number in a key of its own; the
// reader tries them in a fixed order of precedence.
#include "products/mcafee.h"

#include "base/error.h"
#include "base/text.h"
#include "base/version.h"
#include "platform/log.h"
#include "platform/regfiles.h"
#include "products/file_text.h"
#include "products/products.h"
#include "products/record.h"

namespace {

// Reads an antivirus definition number, and where present a scan engine version, from the first of
// five registry locations that yields one, writing both into the run context. Reader::Run tries
// kVseEngineKey; when that key opens, the newer of its own definition and kVseCurrentKey's is
// kept, and the search goes on only when definition and engine both come out empty. Otherwise, or
// when the key is missing, FromAvEngineOn tries kAvEngineKey, then kManagedKey, then kEndpointKey.
// An open error other than file-not-found ends the search with false. GetMcAfeeVirusDef wraps the
// reader, and McafeeServer_Details turns the before-update reading into a record.
constexpr const char* kVseEngineKey =
    "SOFTWARE\\Network Associates\\TVD\\Shared Components\\VirusScan Engine\\4.0.xx";
constexpr const char* kVseCurrentKey = "SOFTWARE\\Network Associates\\TVD\\VirusScan Enterprise\\CurrentVersion";
constexpr const char* kAvEngineKey = "SOFTWARE\\McAfee\\AVEngine";
constexpr const char* kManagedKey = "SOFTWARE\\MCAFEE\\ManagedServices\\VirusScan";
constexpr const char* kEndpointKey = "SOFTWARE\\McAfee\\AVSolution\\DS\\DS";

std::string ErrText(RunContext& rc, long err) { return fncFormatMessage(rc, static_cast<uint32_t>(err)); }

std::string Text(RunContext& rc, const os::RegKey& key, const char* name) {
  return TrimSpaces(GetRegValue(rc, key, name, os::kRegSz));
}

// A DWORD value in decimal, or empty when the key does not hold it (a missing
// value is no DAT number, not number 0).
std::string DwordIfPresent(RunContext& rc, const os::RegKey& key, const char* name) {
  // Queries with no data buffer only to learn whether the value exists; any nonzero status, not
  // just file-not-found, gives an empty result.
  uint32_t type = 0, size = 0;
  if (os::RegQueryValueEx(key, name, &type, nullptr, &size) != 0) return {};
  return TrimSpaces(GetRegValue(rc, key, name, os::kRegDword));
}

// VirusScan Enterprise's DAT version: szVirDefVer, or szDatVersion when that is empty.
std::string VseDefinition(RunContext& rc, const os::RegKey& key) {
  const std::string def = Text(rc, key, "szVirDefVer");
  return CheckedDefinition(def.empty() ? Text(rc, key, "szDatVersion") : def);
}

class Reader {
 public:
  // slot_ binds to DefVersionBefore or DefVersionAfter once, here; every later assignment to slot_
  // writes straight into the run context, so values set before an exception stay there.
  Reader(RunContext& rc, bool before)
      : rc_(rc), before_(before), slot_(before ? rc.DefVersionBefore : rc.DefVersionAfter) {}

  bool Run() {
    WriteLog(rc_, std::string("MSG : Opening Registry key '") + kVseEngineKey + "'");
    os::RegKey key;
    const long err = os::RegOpenKeyEx(kVseEngineKey, os::kKeyRead, &key);
    if (err == 0) return VirusScanEnterprise(key);
    // Errors other than a missing key end the whole search with false, so no later location is
    // tried.
    if (err != os::kErrorFileNotFound) {
      WriteLog(rc_, std::string("ERR : function GetMcAfeeVirusDef - Could not open Registry Key ") + kVseEngineKey);
      return false;
    }
    if (before_)
      WriteLog(rc_, std::string("ERR : Reading Registry ") + kVseEngineKey + ". ErrDesc: " + ErrText(rc_, err) +
                        " for [MCafee Total Protection]");
    WriteLog(rc_, std::string("MSG : Reading Registry ") + kAvEngineKey +
                      "[ScanEngine:EngineVersionMajor\\EngineVersionMinor || Def:AVDatVersion ]");
    return FromAvEngineOn(/*shortForm=*/false);
  }

 private:
  bool VirusScanEnterprise(const os::RegKey& key) {
    if (before_) WriteLog(rc_, "[McAfee VirusScan Enterprise]");
    std::string engine = CheckedDefinition(Text(rc_, key, "szEngineVer"));
    slot_ = LastPart(VseDefinition(rc_, key));
    WriteLog(rc_, std::string("MSG : Opening Registry key '") + kVseCurrentKey + "'");
    os::RegKey current;
    const long err = os::RegOpenKeyEx(kVseCurrentKey, os::kKeyRead, &current);
    if (err == 0) {
      const std::string newer = LastPart(VseDefinition(rc_, current));
      // The second key wins only with a non-empty definition that CompareLeadingNumbers ranks
      // above the first (result above zero); its engine then replaces the first key's engine, even
      // if that engine is empty.
      if (!newer.empty() && CompareLeadingNumbers(newer, slot_) > 0) {
        slot_ = newer;
        engine = CheckedDefinition(Text(rc_, current, "szEngineVer"));
      }
    }
    // Assigned even when empty, before the fallback below may set it again.
    rc_.ScanEngineVersion = engine;
    if (slot_.empty() && engine.empty()) {
      // err here is the result of opening kVseCurrentKey, and it is 0 when that key opened.
      if (before_)
        WriteLog(rc_, std::string("Err : Reading Registry ") + kVseEngineKey + ". ErrDesc: " + ErrText(rc_, err) +
                          " for [MCafee Total Protection]");
      // Both values empty means this key gave nothing usable, so the search moves on with the
      // shorter logging.
      return FromAvEngineOn(/*shortForm=*/true);
    }
    rc_.McAfeeVseFound = true;
    return true;
  }

  // Branches B, C and D in turn. The short form follows an empty VirusScan
  // Enterprise key and logs less; both reach Endpoint Security, so that a
  // leftover key of an old product does not hide it.
  bool FromAvEngineOn(bool shortForm) {
    os::RegKey key;
    long err = os::RegOpenKeyEx(kAvEngineKey, os::kKeyRead, &key);
    if (err == 0) return AvEngine(key);
    // As in Run, an error other than a missing key returns false without trying the remaining
    // keys.
    if (err != os::kErrorFileNotFound) return false;
    if (before_)
      WriteLog(rc_, shortForm ? std::string("[MCafee Managed VirusScan]")
                              : std::string("ERR : Reading Registry ") + kAvEngineKey + ". ErrDesc: " +
                                    ErrText(rc_, err) + " for [MCafee Managed VirusScan]");
    err = os::RegOpenKeyEx(kManagedKey, os::kKeyRead, &key);
    if (err == 0) return ManagedVirusScan(key);
    if (err != os::kErrorFileNotFound) return false;
    if (shortForm)
      WriteLog(rc_, std::string("ERR : Reading Registry ") + kManagedKey + ". ErrDesc: " + ErrText(rc_, err));
    else if (before_)
      WriteLog(rc_, std::string("ERR : Reading Registry ") + kManagedKey + ". ErrDesc: " + ErrText(rc_, err) +
                        " for [MCafee Managed VirusScan]");
    return EndpointSecurity();
  }

  bool AvEngine(const os::RegKey& key) {
    // The engine text is the major number, a literal ".0", then the minor number: 5 and 8 give
    // "5.08".
    rc_.ScanEngineVersion = GetRegValue(rc_, key, "EngineVersionMajor", os::kRegDword) + ".0" +
                            GetRegValue(rc_, key, "EngineVersionMinor", os::kRegDword);
    // The definition may come out empty while the method still returns true; McafeeServer_Details
    // then appends the failure sentence.
    slot_ = DwordIfPresent(rc_, key, "AVDatVersion");
    rc_.McAfeeVseFound = false;
    return true;
  }

  bool ManagedVirusScan(const os::RegKey& key) {
    const std::string engine = CheckedDefinition(Text(rc_, key, "XmlEngineVersion"));
    const std::string def = LastPart(CheckedDefinition(Text(rc_, key, "XmlDATVersion")));
    slot_ = def;
    // slot_ is assigned before this check, so a failed read leaves it empty; returning false here
    // does not go on to kEndpointKey.
    if (engine.empty() && def.empty()) return false;
    rc_.ScanEngineVersion = engine;
    rc_.McAfeeVseFound = false;
    return true;
  }

  bool EndpointSecurity() {
    WriteLog(rc_, std::string("MSG : Opening Registry key '") + kEndpointKey + "'");
    WriteLog(rc_, "MSG : Reading 64 bit Registry ");
    os::RegKey key;
    long err = os::RegOpenKeyEx(kEndpointKey, os::kKeyRead, &key);
    // The first open uses the default view; only a missing key retries with kKeyWow64_64Key added.
    if (err == os::kErrorFileNotFound) {
      WriteLog(rc_, "MSG : Reading 32 bit Registry ");
      err = os::RegOpenKeyEx(kEndpointKey, os::kKeyRead | os::kKeyWow64_64Key, &key);
    }
    if (err == os::kErrorFileNotFound) {
      WriteLog(rc_, std::string("ERR : Reading Registry ") + kEndpointKey + ". ErrDesc : " + ErrText(rc_, err));
      return false;
    }
    // Other open errors return false without a log entry.
    if (err != 0) return false;
    const std::string value = DwordIfPresent(rc_, key, "dwContentMajorVersion");
    WriteLog(rc_, "MSG : Reading McAfee Endpoint version " + LogExcerpt(value));
    slot_ = LastPart(value);
    // This location gives no engine version, so any earlier one is cleared.
    rc_.ScanEngineVersion.clear();
    rc_.McAfeeVseFound = false;
    rc_.McAfeeEndpointFound = true;
    return true;
  }

  RunContext& rc_;
  bool before_;
  std::string& slot_;
};

}  // namespace

// Catches every exception and returns false; whatever slot_ and the flags received before the
// throw is kept, and CurrentError's result is dropped without logging.
bool GetMcAfeeVirusDef(RunContext& rc, bool before) {
  try {
    return Reader(rc, before).Run();
  } catch (...) {
    // Errors are skipped over; the reader's answer stands as far as it got.
    (void)CurrentError();
    return false;
  }
}

void McafeeServer_Details(RunContext& rc) {
  try {
    // A false reading returns before ProductFound is set; a true reading with an empty definition
    // still marks the product found but appends the failure sentence.
    if (!GetMcAfeeVirusDef(rc, true)) return;
    rc.ProductFound = true;
    if (rc.DefVersionBefore.empty()) {
      rc.StatusDescription += "Failed to read McAfee AV Definition.";
      return;
    }
    const std::string category = rc.McAfeeEndpointFound ? "McAfee Endpoint" : "MCAFEE";
    if (rc.McAfeeEndpointFound) rc.Outcomes.mcafee.alreadyUpdated = true;
    std::string beforeLast, afterLast;
    // The before definition fills both the before and after slots of the record, with empty
    // last-definition texts and "0" as the final argument.
    fncsetLogFile_New(rc, category, rc.DefVersionBefore, beforeLast, rc.DefVersionBefore, afterLast,
                      rc.ScanEngineVersion, "0");
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : in McafeeServer_Details. " + std::to_string(e.number) + ":" + e.description);
  }
}
