// Microsoft Forefront and System Center Endpoint Protection. Newer releases
// keep the signature version under the antimalware key, older ones under the
// Client Security key.
#include "products/detection.h"
#include "products/products.h"
#include "products/registry_readers.h"
#include "base/error.h"
#include "platform/log.h"
#include "base/text.h"

namespace {

constexpr const char* kClientSecurityKey =
    "SOFTWARE\\Microsoft\\Microsoft Forefront\\Client Security\\1.0\\AM\\Signature Updates";
constexpr const char* kValueName = "ASSignatureVersion";

// The first two names must match exactly, ignoring case. The other three need only appear within
// the name, so "Microsoft Forefront Endpoint Protection 2010" also matches.
bool IsForefront(const std::string& name) {
  return EqualsNoCase(name, "Microsoft Antimalware") ||
         EqualsNoCase(name, "Microsoft Forefront Client Security Antimalware Service") ||
         ContainsNoCase(name, "Microsoft Forefront Endpoint Protection") ||
         ContainsNoCase(name, "System Center 2012 Endpoint Protection") ||
         ContainsNoCase(name, "System Center Endpoint Protection");
}

// Reads one of the two keys; an unopened key is reported as having no value too.
std::string ReadFrom(RunContext& rc, const std::string& keyPath, const std::string& logKey) {
  std::string raw;
  // Only the kNotOpened outcome adds the no-definition line here; raw is returned as
  // ReadSignatureValue left it.
  if (ReadSignatureValue(rc, keyPath, logKey, kValueName, &raw) == SignatureRead::kNotOpened)
    LogNoDefinition(rc, logKey, kValueName);
  return raw;
}

}  // namespace

bool FN_Forefront_product(RunContext& rc) {
  return SearchUninstallList(
      rc, {"MSG : Executing Function FN_Forefront_product..",
           "MSG : Searching for Forefront Anti-virus in registry key :: ",
           os::kKeyRead | os::kKeyWow64_64Key, OpenFailureDetail::kNumber,
           "ERR : function FN_Forefront_product. ", [&](const std::string& name) {
             if (!IsForefront(name)) return false;
             WriteLog(rc, "MSG : Microsoft Forefront is installed. : " + LogExcerpt(name));
             return true;
           }});
}

bool GetForefrontVirusDef(RunContext& rc) {
  try {
    WriteLog(rc, "MSG : In GetForefrontVirusDef...");
    // The newer antimalware key is read first. Its log name is the bare key path, while the older
    // key is logged with the HKEY_LOCAL_MACHINE prefix.
    std::string raw = ReadFrom(rc, kAntimalwareSignatureKey, kAntimalwareSignatureKey);
    // A value of only spaces counts as missing, so the Client Security key is tried.
    if (TrimSpaces(raw).empty())
      raw = ReadFrom(rc, kClientSecurityKey, std::string("HKEY_LOCAL_MACHINE\\") + kClientSecurityKey);
    // The trimmed value is stored even when empty, so a failed read leaves DefVersionBefore empty
    // and returns false.
    rc.DefVersionBefore = TrimSpaces(raw);
    if (rc.DefVersionBefore.empty()) return false;
    WriteLog(rc, "MSG : Microsoft Forefront definition : " + LogExcerpt(raw));
    return true;
  } catch (...) {
    // Any exception, including one from the registry reads, ends in a logged number and
    // description and false.
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : GetForefrontVirusDef " + std::to_string(e.number) + " " + e.description);
    return false;
  }
}

void ForefrontServer_Details(RunContext& rc) {
  // The detector and the definition reader are passed together with the not-installed line, the
  // product name and the failure text.
  RunRegistryFamily(rc, {"ForefrontServer_Details", FN_Forefront_product, GetForefrontVirusDef,
                         "MSG : No Microsoft Forefront product is installed.",
                         "Microsoft Forefront", "Failed to read Microsoft Forefront AV Definition."});
}
