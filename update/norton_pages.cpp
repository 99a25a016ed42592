/*
 * Cuts and checks the text of the vendor's definition pages and FTP file names, with no I/O of its
 * own. The definition check uses NortonDefinitionFileFromPage on the listing page. The download
 * uses NortonPackageUrlFromPage, and then NortonSizeRow, NortonSiteSizeText, NortonExpectedBytes
 * and NortonDownloadIncomplete, in that order, to judge the saved file. Each cut returns kNotFound
 * when its markers are missing and kRefused when the text it found fails the package-name or
 * definition-name form. Markers are matched without regard to case by searching lowercased copies.
 */
#include "update/norton_pages.h"

#include <charconv>
#include <cstdio>

#include "base/dates.h"
#include "base/text.h"
#include "update/sites.h"

namespace {

size_t FindNoCase(const std::string& haystack, const std::string& needle, size_t from = 0) {
  // An empty needle counts as not found rather than as a match at from.
  if (needle.empty()) return std::string::npos;
  return ToLower(haystack).find(ToLower(needle), from);
}

bool IsDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// yyyymmdd naming a real day.
bool IsDayDigits(const std::string& s) {
  if (s.size() != 8 || !IsDigits(s)) return false;
  const int year = std::stoi(s.substr(0, 4));
  const int month = std::stoi(s.substr(4, 2));
  const int day = std::stoi(s.substr(6, 2));
  // A month outside 1-12 or a day past DaysInMonth fails, so a month of "13" or a day of "00" is
  // rejected.
  return year >= 1900 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

}  // namespace

std::string NortonSuffixName(bool is64BitOs, bool v5Package) {
  return std::string(v5Package ? "v5" : "") + (is64BitOs ? "i64.exe" : "i32.exe");
}

std::string NortonFtpPattern(const os::LocalTime& day, bool is64BitOs, bool v5Package) {
  char digits[16];
  // The modulo keeps each field within its width, so the 16-byte buffer always holds the eight
  // digits. A 64-bit v5 system gets "<yyyymmdd>-*-v5i64.exe".
  std::snprintf(digits, sizeof digits, "%04d%02d%02d", day.year % 10000, day.month % 100, day.day % 100);
  return std::string(digits) + "-*-" + NortonSuffixName(is64BitOs, v5Package);
}

bool IsNortonPackageName(const std::string& name) {
  // <yyyymmdd>-<digits>-[v5]i32|i64.exe
  if (name.size() > 260 || name.size() < 9 || !IsDayDigits(name.substr(0, 8)) || name[8] != '-') return false;
  const size_t dash = name.find('-', 9);
  // The middle group must be made of digits and cannot be empty, since IsDigits refuses an empty
  // string.
  if (dash == std::string::npos || !IsDigits(name.substr(9, dash - 9))) return false;
  std::string kind = ToLower(name.substr(dash + 1));
  // Only a leading "v5" is dropped. The rest is matched in lower case, so "I64.EXE" passes too.
  if (kind.rfind("v5", 0) == 0) kind.erase(0, 2);
  return kind == "i32.exe" || kind == "i64.exe";
}

bool IsNortonDefinitionFileName(const std::string& name) {
  return IsPlainFileName(name) && name.size() > 9 && IsDayDigits(name.substr(0, 8)) && name[8] == '-';
}

NortonCut NortonDefinitionFileFromPage(const std::string& page, const std::string& base, std::string* out) {
  const size_t first = FindNoCase(page, base);
  if (first == std::string::npos) return NortonCut::kNotFound;
  // The second match of base is used, so the first mention on the page is passed over.
  const size_t second = FindNoCase(page, base, first + base.size());
  if (second == std::string::npos) return NortonCut::kNotFound;
  // An href or a table cell: the link ends where its markup does.
  const size_t end = page.find_first_of("\"'<> \t\r\n", second);
  const std::string link = page.substr(second, end == std::string::npos ? std::string::npos : end - second);
  const size_t slash = link.rfind('/');
  *out = slash == std::string::npos ? link : link.substr(slash + 1);
  if (!IsNortonDefinitionFileName(*out)) {
    *out = link;
    return NortonCut::kRefused;
  }
  return NortonCut::kFound;
}

NortonCut NortonPackageUrlFromPage(const std::string& page, const std::string& base,
                                   const std::string& suffixName, std::string* out) {
  const std::string suffix = "-" + suffixName;
  const size_t hit = FindNoCase(page, suffix);
  if (hit == std::string::npos) return NortonCut::kNotFound;
  // The link starts at the last "http" before the suffix, found without regard to case. With none,
  // the cut starts at 0 and is refused.
  const size_t http = ToLower(page.substr(0, hit)).rfind("http");
  const size_t start = http == std::string::npos ? 0 : http;
  *out = page.substr(start, hit + suffix.size() - start);
  // Only a link under the definitions base is fetched: the page is outside
  // input and may name any host.
  if (http == std::string::npos || base.empty() || !StartsWithNoCase(*out, base) ||
      !IsNortonPackageName(out->substr(base.size()))) {
    return NortonCut::kRefused;
  }
  return NortonCut::kFound;
}

bool NortonSizeRow(const std::string& page, const std::string& packageUrl, std::string* row) {
  const size_t start = FindNoCase(page, packageUrl);
  if (start == std::string::npos) return false;
  const size_t end = FindNoCase(page, "</tr>", start + packageUrl.size());
  if (end == std::string::npos) return false;
  *row = page.substr(start, end + 5 - start);
  return true;
}

std::string NortonSiteSizeText(const std::string& row) {
  size_t cell = std::string::npos;
  for (const char* unit : {"KB</td>", "MB</td>", "GB</td>"}) {
    // The earliest of the three unit cells wins.
    cell = std::min(cell, FindNoCase(row, unit));
  }
  if (cell == std::string::npos) return {};
  std::string shown = row.substr(0, cell + 2);
  // For example, a row ending "<td>12.5 MB</td>" keeps "td>12.5 MB", and the text after '>' is
  // "12.5 MB".
  if (shown.size() > 10) shown = shown.substr(shown.size() - 10);
  // The cell's own text: a short size leaves more than one tag in the ten.
  const size_t gt = shown.rfind('>');
  return gt == std::string::npos ? shown : shown.substr(gt + 1);
}

NortonExpectedSize NortonExpectedBytes(const std::string& sizeText) {
  NortonExpectedSize result;
  const std::string unit = sizeText.size() >= 2 ? ToUpper(sizeText.substr(sizeText.size() - 2)) : "";
  double scale = 0;
  if (unit == "KB") scale = 1024.0;
  if (unit == "MB") scale = 1024.0 * 1024.0;
  if (unit == "GB") scale = 1024.0 * 1024.0 * 1024.0;
  if (scale == 0) return result;
  // Thousands separators as the page may write them ("1,024.5 MB").
  const std::string number = ReplaceAll(TrimBlanks(sizeText.substr(0, sizeText.size() - 2)), ",", "");
  double value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  // Signs, exponents, NaN and trailing text all fail and leave numberRead false.
  if (number.empty() || ec != std::errc() || end != number.data() + number.size() || !(value >= 0) ||
      number.find_first_not_of("0123456789.") != std::string::npos) {
    result.numberRead = false;
    return result;
  }
  result.bytes = value * scale;
  // The tolerance is one whole unit: "1,024.5 MB" gives 1074266112 bytes, with 1048576 allowed
  // short.
  result.tolerance = scale;
  return result;
}

bool NortonDownloadIncomplete(const NortonExpectedSize& expected, uint64_t actualBytes) {
  // A file counts as incomplete only when it is more than one unit short of the shown size.
  return expected.bytes - expected.tolerance > static_cast<double>(actualBytes);
}
