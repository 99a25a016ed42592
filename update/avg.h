// AVG's site: the daily gate, the cuts made in the update pages and the XML
// file, and the definition wrapper.
#pragma once

#include <string>

#include "platform/context.h"

// True when AVG's updater may run now: at most once per calendar day, kept in
// LastAVGUpdated.ini in the program folder (created with the current time
// when it is missing).
bool ChkAVGUpdatedToday(RunContext& rc);

// The version after the first "Iavi:" (case-sensitive) of a page: of the 14
// characters that start 3 before the marker, the last 5. False when the page
// has no marker or the marker stands in its first 3 characters.
bool AvgVersionFromPage(const std::string& page, std::string* version);
// A version as the site gives it: five digits.
bool IsAvgSiteVersion(const std::string& version);
// The version in the version XML for products "AVG 2013" to "AVG 2015": the
// text of avgversion2013/iavi with every space removed. False when the text
// is not a document, the product is another one, or the nodes are missing.
bool AvgVersionFromXml(const std::string& xmlText, const std::string& product, std::string* version);

// The newest definition for the version word of the installed product
// ("2016", "2014", "2013"...); true with it.
bool fncAVGDefinition(RunContext& rc, const std::string& versionWord, std::string* version);
