/*
 * Tests the version comparators and the error trap line. Compare maps each Rule onto one
 * comparator. It turns the integer results of CompareDays, CompareLeadingNumbers and
 * CompareLeadingDecimals into a VersionOrder by their sign, while CompareDottedVersions and
 * CompareDatNumbers return a VersionOrder themselves. The table test runs every case through
 * Compare, and only for dotted cases expected to be kUnknown does it also check the offending
 * component written back. The TrapLine test checks that the chosen separator sits between the
 * error number and its description.
 */
#include "base/version.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace {

enum class Rule { kDays, kLeadingNumbers, kLeadingDecimals, kDotted, kDat };

VersionOrder Compare(Rule rule, const std::string& a, const std::string& b, std::string* offending) {
  // A negative result means a is older, for example CompareLeadingNumbers("9999", "10001"); a
  // positive one means newer, and zero means the same.
  auto sign = [](int c) { return c < 0 ? VersionOrder::kOlder : c > 0 ? VersionOrder::kNewer : VersionOrder::kSame; };
  switch (rule) {
    case Rule::kDays: {
      DateTime x, y;
      // A failed parse marks the test as failed, but CompareDays still runs, so a wrong order may
      // be reported as well.
      EXPECT_TRUE(ParseDateTime(a, &x) && ParseDateTime(b, &y)) << a << " / " << b;
      return sign(CompareDays(x, y));
    }
    case Rule::kLeadingNumbers:
      return sign(CompareLeadingNumbers(a, b));
    case Rule::kLeadingDecimals:
      return sign(CompareLeadingDecimals(a, b));
    case Rule::kDotted:
      return CompareDottedVersions(a, b, offending);
    case Rule::kDat:
      return CompareDatNumbers(a, b);
  }
  // Reached only for a Rule value outside the five the switch covers.
  return VersionOrder::kUnknown;
}

TEST(VersionComparison, EachRuleOrdersItsKindOfVersion) {
  using enum VersionOrder;
  struct Case {
    Rule rule;
    const char* a;
    const char* b;
    VersionOrder order;
    // Empty by default, so a dotted case that names no component, such as "1..3", expects an empty
    // offending string.
    const char* offending = "";
  };
  const Case cases[] = {
      // Norton dates: the calendar day decides, never the time of day.
      {Rule::kDays, "01/15/2024 23:59:00", "01/15/2024 00:00:01", kSame},
      {Rule::kDays, "01/14/2024 23:59:59", "01/15/2024", kOlder},
      {Rule::kDays, "2024-01-01", "12/31/2023", kNewer},
      // Leading whole numbers, of any length.
      {Rule::kLeadingNumbers, "0042abc", "42", kSame},
      {Rule::kLeadingNumbers, "10001", "9999", kNewer},
      {Rule::kLeadingNumbers, "x1", "0", kSame},
      {Rule::kLeadingNumbers, "123456789012345678901234567890", "123456789012345678901234567891", kOlder},
      // Trend Micro: the number the text starts with, first decimal point included.
      {Rule::kLeadingDecimals, "11.5", "11.50", kSame},
      {Rule::kLeadingDecimals, "16.033.00", "16.035.00", kOlder},
      {Rule::kLeadingDecimals, "16.035.00", "16.033.99", kNewer},
      {Rule::kLeadingDecimals, "11.05", "11.5", kOlder},
      {Rule::kLeadingDecimals, "11.5", "11.51", kOlder},
      {Rule::kLeadingDecimals, "9.9", "10", kOlder},
      {Rule::kLeadingDecimals, " 012.", "12", kSame},
      {Rule::kLeadingDecimals, "abc", "0.0", kSame},
      {Rule::kLeadingDecimals, "", "0.1", kOlder},
      // Dotted versions: the first differing component decides, missing is 0.
      {Rule::kDotted, "1.200.5.0", "1.201.0.0", kOlder},
      {Rule::kDotted, "1.201.0.0", "1.200.5.0", kNewer},
      {Rule::kDotted, "1.2.3", "1.2", kNewer},
      {Rule::kDotted, "1.2", "1.2.0.0", kSame},
      {Rule::kDotted, "1.2.0010", "1.2.9", kNewer},
      {Rule::kDotted, "", "1.2", kOlder},
      {Rule::kDotted, "", "", kSame},
      {Rule::kDotted, "1.2b.3", "1.2.3", kUnknown, "2b"},
      {Rule::kDotted, "1.2.3", "1..3", kUnknown, ""},
      {Rule::kDotted, "1.2.3", "1.2.-3", kUnknown, "-3"},
      // McAfee DAT numbers: numbers only, never text order.
      {Rule::kDat, "10001", "9999", kNewer},
      {Rule::kDat, "6000", "6001", kOlder},
      {Rule::kDat, " 05800 ", "5800", kSame},
      {Rule::kDat, "5800.0000", "5800", kUnknown},
      {Rule::kDat, "", "5800", kUnknown},
      {Rule::kDat, "5800", "n/a", kUnknown},
  };
  for (const Case& c : cases) {
    // Seeded with "untouched", so a rejected dotted comparison that never writes the offending
    // component fails the check below.
    std::string offending = "untouched";
    EXPECT_EQ(Compare(c.rule, c.a, c.b, &offending), c.order)
        << static_cast<int>(c.rule) << ": " << c.a << " vs " << c.b;
    // Other cases do not look at offending, since a comparison with a known order may leave it as
    // it was.
    if (c.rule == Rule::kDotted && c.order == kUnknown) {
      EXPECT_EQ(offending, c.offending) << c.a << " vs " << c.b;
    }
  }
}

TEST(TrapLine, PutsTheSeparatorBetweenNumberAndDescription) {
  const RtError e{13, "Type mismatch"};
  // The expected text is "ERR : ", then the context exactly as given with its trailing text, then
  // 13, the separator and "Type mismatch".
  EXPECT_EQ(TrapLine("in sub NortonCheck_Updation. ", e, ":"), "ERR : in sub NortonCheck_Updation. 13:Type mismatch");
  EXPECT_EQ(TrapLine("fncTMLiveUpdate. ", e, "::"), "ERR : fncTMLiveUpdate. 13::Type mismatch");
  EXPECT_EQ(TrapLine("Function DownloadFile ", e, "\t"), "ERR : Function DownloadFile 13\tType mismatch");
}

}  // namespace
