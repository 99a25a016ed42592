// The Norton definition and download pages as text: the cuts that find the
// newest definition's file name, the package link and the size the page
// shows for it. Plain functions of the page, so that they can be tested and
// fuzzed without a run.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os.h"

// The package's ending for this computer: "v5i64.exe", "v5i32.exe",
// "i64.exe" or "i32.exe". The page is searched for it with a "-" before it.
std::string NortonSuffixName(bool is64BitOs, bool v5Package);
// The FTP search pattern: the day as yyyymmdd, "-*-" and the suffix name.
std::string NortonFtpPattern(const os::LocalTime& day, bool is64BitOs, bool v5Package);

// True for <yyyymmdd>-<digits>-[v5]i32|i64.exe (any letter case) whose first
// eight digits name a real day.
bool IsNortonPackageName(const std::string& name);
// True when the name starts with eight digits that name a real day and a "-":
// the form a definition's file name takes whatever its package kind.
bool IsNortonDefinitionFileName(const std::string& name);

enum class NortonCut {
  kFound,
  kNotFound,  // the marker is not there: the page's "Failed to parse" line
  kRefused,   // a text was cut that may not become a name or URL: *out holds it
};

// Definition page: the link at the second occurrence of base (case-
// insensitive), ended by the first quote, "<", ">" or blank; its last part
// after "/" is the file name. Refused unless that name is a plain file name
// of a definition (IsNortonDefinitionFileName).
NortonCut NortonDefinitionFileFromPage(const std::string& page, const std::string& base, std::string* out);

// Download page: the first occurrence of "-" & suffixName; the link is the
// text from the last "http" before it through the end of the suffix. Refused
// unless it starts with base (case-insensitive) and the rest is a package name.
NortonCut NortonPackageUrlFromPage(const std::string& page, const std::string& base,
                                   const std::string& suffixName, std::string* out);

// The table row of the package: from the package URL's first occurrence
// (case-insensitive) through the end of the first "</tr>" after it. False
// when either is missing.
bool NortonSizeRow(const std::string& page, const std::string& packageUrl, std::string* row);
// The size the row shows, e.g. "123.45 MB": the row up to the first unit
// cell ("KB</td>", "MB</td>" or "GB</td>"), its last 10 characters, and of
// those the text after the last ">". Empty when the row shows no unit.
std::string NortonSiteSizeText(const std::string& row);

struct NortonExpectedSize {
  bool numberRead = true;  // false: a known unit after something not a number
  double bytes = 0;
  double tolerance = 0;
};
// The bytes a size text stands for, with a tolerance of one display unit.
// An unknown unit expects 0 bytes with no tolerance, so every file passes.
NortonExpectedSize NortonExpectedBytes(const std::string& sizeText);
// A package one full display unit or more short of the shown size.
bool NortonDownloadIncomplete(const NortonExpectedSize& expected, uint64_t actualBytes);
