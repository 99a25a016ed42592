// Vendor pages as a site or a mirror served them: any bytes at all, cut as
// the Security Essentials page and the McAfee listing and other page are.
// Whatever a cut returns and its check accepts is a plain name or version.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "update/mcafee.h"
#include "update/mse.h"

namespace {

void MustBePlain(const std::string& text) {
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F || ch == '/' || ch == '\\' || ch == ':' || ch == '"' || ch == '<' || ch == '>')
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string page(reinterpret_cast<const char*>(data), size);
  std::string version;
  if (MseVersionFromPage(page, &version) == PageCut::kFound && IsDottedVersion(version)) MustBePlain(version);

  std::string name;
  if (McAfeeListingPackage(page, &name)) {
    if (name.size() < 8 || name.compare(name.size() - 8, 8, "xdat.exe") != 0) std::abort();
    if (IsMcAfeeListingName(name)) MustBePlain(name + McAfeeVersionFromName(name));
  }
  if (McAfeeOtherPagePackage(page, "http://mirror.example/intel", &name) && IsMcAfeeSuperdatName(name)) {
    MustBePlain(name);
    if (McAfeeVersionFromName(name).empty()) std::abort();
  }
  return 0;
}
