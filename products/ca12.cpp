// CA 12 (Total Defense R12 client).
#include <vector>

#include "products/detection.h"
#include "products/products.h"
#include "products/registry_readers.h"
#include "base/error.h"
#include "platform/log.h"
#include "base/text.h"

namespace {

// ReadSignatureValue opens this key in the 64-bit view, and the same string doubles as the label
// in its log lines.
constexpr const char* kClientKey = "SOFTWARE\\CA\\TDClient";

// Splits at every dot and keeps empty pieces, so "1..2" gives "1", "", "2"; text without a dot
// gives one piece, so the result is never empty.
std::vector<std::string> SplitOnDots(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t dot; (dot = text.find('.', start)) != std::string::npos; start = dot + 1)
    parts.push_back(text.substr(start, dot - start));
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

// Walks the uninstall list in the 64-bit view and stops at the first entry whose trimmed display
// name contains the product name in any case; an open failure is logged with the bare error
// number.
bool FN_CA12_product(RunContext& rc) {
  return SearchUninstallList(
      rc, {"MSG : Executing Function FN_CA12_product..",
           "MSG : Searching for CA12 Anti-virus in registry key :: ",
           os::kKeyRead | os::kKeyWow64_64Key, OpenFailureDetail::kNumber,
           "ERR : function FN_CA12_product. ", [&](const std::string& name) {
             if (!ContainsNoCase(name, "Total defense R12 client")) return false;
             WriteLog(rc, "MSG : CA 12 is installed.");
             return true;
           }});
}

bool GetCA12VirusDef(RunContext& rc) {
  try {
    WriteLog(rc, "MSG : In GetCA12VirusDef...");
    std::string raw;
    // kNotOpened leaves DefVersionBefore as it was, while kBlank (missing or rejected value)
    // clears it so RunRegistryFamily reports the failure sentence.
    const SignatureRead read = ReadSignatureValue(rc, kClientKey, kClientKey, "AMSigsVersion", &raw);
    if (read == SignatureRead::kNotOpened) return false;
    if (read == SignatureRead::kBlank) {
      rc.DefVersionBefore.clear();
      return false;
    }
    // The product reports major.minor.build.signature; the record leaves out the build.
    const std::vector<std::string> parts = SplitOnDots(TrimSpaces(raw));
    // Fewer than four pieces is a format error; pieces after the fourth are ignored.
    if (parts.size() < 4) {
      WriteLog(rc, "MSG : CA 12 definition : " + LogExcerpt(raw));
      WriteLog(rc, "MSG : CA 12 definition (Eg: 37.0.1.5988) Format wrong ");
      return false;
    }
    // Example: "37.0.1.5988" splits into 37, 0, 1, 5988 and is stored as "37.0.5988".
    const std::string definition = parts[0] + "." + parts[1] + "." + parts[3];
    WriteLog(rc, "MSG : CA 12 definition : " + LogExcerpt(definition));
    rc.DefVersionBefore = definition;
    return true;
  } catch (...) {
    const RtError e = CurrentError();
    WriteLog(rc, "ERR : GetCA12VirusDef " + std::to_string(e.number) + " " + e.description);
    return false;
  }
}

void CA12Server_Details(RunContext& rc) {
  // RunRegistryFamily runs the uninstall check, then this reader, and writes the record only when
  // DefVersionBefore ends up non-empty.
  RunRegistryFamily(rc, {"CA12Server_Details", FN_CA12_product, GetCA12VirusDef,
                         "MSG : No CA 12 product is installed.", "CA 12",
                         "Failed to read CA 12 AV Definition."});
}
