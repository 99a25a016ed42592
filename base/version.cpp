/*
 * Compares definition versions of several kinds by treating runs of digits as whole numbers of any
 * length. Digits lose their leading zeros and are then compared first by length and then as text,
 * so no value can overflow. Each public comparer trims or splits its inputs, reduces them to such
 * digit strings and turns the sign into an int or a VersionOrder.
 */
#include "base/version.h"

#include <vector>

#include "base/text.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!IsDigit(c)) return false;
  return true;
}

std::string WithoutLeadingZeros(const std::string& digits) {
  const size_t first = digits.find_first_not_of('0');
  // All zeros or an empty text yields empty, which CompareWholeDigits ranks as zero, below any
  // nonzero number.
  return first == std::string::npos ? std::string() : digits.substr(first);
}

// Whole numbers of any length, given as digits without leading zeros.
int CompareWholeDigits(const std::string& x, const std::string& y) {
  // Without leading zeros a longer digit string is the larger number, so "100" against "99" is
  // decided here, where text order alone would rank "99" higher.
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  const int c = x.compare(y);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

VersionOrder FromSign(int c) {
  return c < 0 ? VersionOrder::kOlder : (c > 0 ? VersionOrder::kNewer : VersionOrder::kSame);
}

std::vector<std::string> SplitDots(const std::string& text) {
  std::vector<std::string> parts;
  // An empty text has no parts, so it compares the same as "0" or "0.0": the shorter side supplies
  // empty strings.
  if (text.empty()) return parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = text.find('.', start);
    // Consecutive or trailing dots give empty parts, which AllDigits rejects, so "1..2" makes the
    // comparison kUnknown.
    parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) return parts;
    start = dot + 1;
  }
}

}  // namespace

int CompareDays(const DateTime& a, const DateTime& b) {
  const int64_t x = DaysFromCivil(a.year, a.month, a.day), y = DaysFromCivil(b.year, b.month, b.day);
  return x < y ? -1 : (x > y ? 1 : 0);
}

std::string LeadingDigits(const std::string& text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return {};
  size_t end = i;
  while (end < text.size() && IsDigit(text[end])) ++end;
  return WithoutLeadingZeros(text.substr(i, end - i));
}

int CompareLeadingNumbers(const std::string& a, const std::string& b) {
  return CompareWholeDigits(LeadingDigits(a), LeadingDigits(b));
}

bool LeadingNumberIsZero(const std::string& text) { return LeadingDigits(text).empty(); }

int CompareLeadingDecimals(const std::string& a, const std::string& b) {
  // Whole part and fraction digits; the fraction without trailing zeros, so
  // that fractions compare digit by digit as text.
  auto split = [](const std::string& text, std::string* whole, std::string* fraction) {
    size_t i = text.find_first_not_of(' ');
    // An empty or all-space text leaves an empty whole part, which counts as 0.
    if (i == std::string::npos) i = text.size();
    size_t end = i;
    while (end < text.size() && IsDigit(text[end])) ++end;
    *whole = WithoutLeadingZeros(text.substr(i, end - i));
    fraction->clear();
    if (end < text.size() && text[end] == '.') {
      size_t f = end + 1;
      while (f < text.size() && IsDigit(text[f])) fraction->push_back(text[f++]);
    }
    while (!fraction->empty() && fraction->back() == '0') fraction->pop_back();
  };
  std::string wa, fa, wb, fb;
  split(a, &wa, &fa);
  split(b, &wb, &fb);
  if (const int c = CompareWholeDigits(wa, wb); c != 0) return c;
  const int c = fa.compare(fb);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

VersionOrder CompareDottedVersions(const std::string& a, const std::string& b, std::string* offending) {
  const std::vector<std::string> x = SplitDots(TrimSpaces(a)), y = SplitDots(TrimSpaces(b));
  // Every part of both versions is checked before any comparison, so one bad part gives kUnknown
  // even when an earlier component already differs.
  for (const std::vector<std::string>* parts : {&x, &y}) {
    for (const std::string& part : *parts) {
      if (AllDigits(part)) continue;
      if (offending) *offending = part;
      return VersionOrder::kUnknown;
    }
  }
  const size_t n = x.size() > y.size() ? x.size() : y.size();
  for (size_t i = 0; i < n; ++i) {
    const std::string p = i < x.size() ? WithoutLeadingZeros(x[i]) : std::string();
    const std::string q = i < y.size() ? WithoutLeadingZeros(y[i]) : std::string();
    if (const int c = CompareWholeDigits(p, q); c != 0) return FromSign(c);
  }
  return VersionOrder::kSame;
}

VersionOrder CompareDatNumbers(const std::string& a, const std::string& b) {
  const std::string x = TrimSpaces(a), y = TrimSpaces(b);
  // Only digits may remain after trimming: a sign, a dot or an inner space makes the result
  // kUnknown.
  if (!AllDigits(x) || !AllDigits(y)) return VersionOrder::kUnknown;
  return FromSign(CompareWholeDigits(WithoutLeadingZeros(x), WithoutLeadingZeros(y)));
}
