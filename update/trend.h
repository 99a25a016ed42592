// Trend Micro's site: the cuts made in whatsnew.txt, and the site wrappers.
#pragma once

#include <string>

#include "platform/context.h"

// The definition in whatsnew.txt: in the first line holding "Pattern
// Version:" (any case), the text after the marker's length from the start of
// the line, dots removed and trimmed. False when no line holds the marker.
bool TrendDefinitionFromText(const std::string& text, std::string* value);
// The package number in whatsnew.txt: after the first "Pattern Version:"
// (any case), the part between the first and the second "." as a whole
// number, leading zeros dropped ("045" -> "45"). False when that part is not
// all digits or there is no such part.
bool TrendPackageNumberFromText(const std::string& text, std::string* number);
// A pattern version as the site gives it: digits only, not too long to be one.
bool IsTrendSiteVersion(const std::string& value);

// The wrappers of the site: the newest pattern version (true with it), and
// the package saved as TrendMicro.zip in the program folder.
bool fncTrendMicroDefinition(RunContext& rc, std::string* version);
bool fncTrendMicroDownload(RunContext& rc);
