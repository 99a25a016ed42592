// Security Essentials' site discovery: the cut of its definitions page, a
// plain function of the page text.
#pragma once

#include <string>

#include "platform/context.h"

enum class PageCut {
  kFound,      // *version holds the cut text (still to be checked)
  kNoMarker,   // the page is not the definitions page
  kCutFailed,  // the marker is there but the cut finds nothing to take
};
// The text after "the latest definitions are:", between the next ">" and the
// "<" after it, without surrounding blanks and line breaks. Markers match
// without regard to case.
PageCut MseVersionFromPage(const std::string& page, std::string* version);
// Digits in dot-separated groups ("1.381.2.0"): what may be compared and stored.
bool IsDottedVersion(const std::string& text);

// Newest version from the vendor's page into GatewayIndex.MSEDefVersion.
bool fncMESDefinition(RunContext& rc);
// The package for this system's bitness into the program folder as
// "MSEDefinition.exe".
bool fncMESDownload(RunContext& rc);
