// Version comparisons, one rule per kind of definition number: Norton's
// dates, leading numbers (Trend Micro patterns, readers that pick the newer of
// two values), dotted versions (Security Essentials) and McAfee DAT numbers.
#pragma once

#include <string>

#include "base/dates.h"

// How two versions compare; kUnknown when one of them is not a version of the
// kind asked for, which callers take as "do not update".
enum class VersionOrder { kOlder, kSame, kNewer, kUnknown };

// Calendar days only: the time of day is ignored. <0, 0, >0.
int CompareDays(const DateTime& a, const DateTime& b);

// The leading digits of a text (after leading spaces), without leading zeros:
// "0042abc" -> "42", "x1" -> "". Compared as whole numbers of any length.
std::string LeadingDigits(const std::string& text);
// <0, 0 or >0 as the leading whole numbers compare ("x" counts as 0).
int CompareLeadingNumbers(const std::string& a, const std::string& b);
bool LeadingNumberIsZero(const std::string& text);

// The number a text starts with, its first decimal point included, so
// "11.5" equals "11.50" and "16.033.00" is older than "16.035.00"; a text
// that starts with no number counts as 0. <0, 0 or >0.
int CompareLeadingDecimals(const std::string& a, const std::string& b);

// Dotted versions: the first differing component decides and a missing
// component counts as 0, so "1.2" and "1.2.0" are the same. An empty text has
// no components. kUnknown when a component is not a whole number; *offending
// (may be null) then receives that text.
VersionOrder CompareDottedVersions(const std::string& a, const std::string& b, std::string* offending);

// DAT numbers: compared as numbers when both texts are whole numbers
// (surrounding spaces ignored), kUnknown otherwise.
VersionOrder CompareDatNumbers(const std::string& a, const std::string& b);
