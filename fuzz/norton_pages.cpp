// Norton's definition and download pages as a vendor site served them: any
// bytes, cut as the site procedure cuts them. What a cut accepts must be a
// name or link the agent may use.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/text.h"
#include "update/norton_pages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string page(reinterpret_cast<const char*>(data), size);
  const std::string base = "http://defs.example.com/defs/";
  std::string out;
  if (NortonDefinitionFileFromPage(page, base, &out) == NortonCut::kFound) {
    if (!IsNortonDefinitionFileName(out) || out.find_first_of("\\/:") != std::string::npos) std::abort();
  }
  if (NortonPackageUrlFromPage(page, base, "v5i64.exe", &out) == NortonCut::kFound) {
    if (!StartsWithNoCase(out, base) || !IsNortonPackageName(out.substr(base.size()))) std::abort();
    std::string row;
    if (NortonSizeRow(page, out, &row)) {
      const std::string shown = NortonSiteSizeText(row);
      if (shown.size() > 10 || shown.find('>') != std::string::npos) std::abort();
      const NortonExpectedSize expected = NortonExpectedBytes(shown);
      if (expected.bytes < 0 || expected.tolerance < 0) std::abort();
      (void)NortonDownloadIncomplete(expected, size);
    }
  }
  return 0;
}
