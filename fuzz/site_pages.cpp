// What the Trend Micro and AVG sites send: whatsnew.txt, the update pages and
// the version XML, and the cuts that become versions, file names and URLs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "update/avg.h"
#include "update/sites.h"
#include "update/trend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  std::string value;
  if (TrendDefinitionFromText(text, &value)) {
    if (value.find('.') != std::string::npos) std::abort();
    if (IsTrendSiteVersion(value) && value.find_first_not_of("0123456789") != std::string::npos) std::abort();
  }
  std::string number;
  if (TrendPackageNumberFromText(text, &number)) {
    // The number is the whole last part of a URL and a file name's middle.
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos ||
        (number.size() > 1 && number[0] == '0'))
      std::abort();
    if (!IsPlainFileName("lpt" + number + ".zip")) std::abort();
  }

  std::string version;
  if (AvgVersionFromPage(text, &version)) {
    if (version.size() > 5) std::abort();
    if (IsAvgSiteVersion(version) && version.find_first_not_of("0123456789") != std::string::npos) std::abort();
  }
  std::string iavi;
  if (AvgVersionFromXml(text, "AVG 2014", &iavi) && iavi.find(' ') != std::string::npos) std::abort();
  return 0;
}
