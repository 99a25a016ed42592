/*
 * Tests the helpers that read a definitions site's HTML and judge what was downloaded from it. The
 * two page readers return NortonCut: kFound with the cut text, kNotFound, or kRefused with the
 * rejected link in the output. IsNortonPackageName holds the name rule that refused links break,
 * and NortonFtpPattern builds the name mask for one day. The size check is a chain: NortonSizeRow
 * finds the table row of the downloaded URL, NortonSiteSizeText cuts the shown size,
 * NortonExpectedBytes turns it into bytes plus one unit of tolerance, and NortonDownloadIncomplete
 * compares the real byte count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/norton_pages.h"

namespace {

// Every accepted link must sit directly under this base; the upper-case cases show the match
// ignores case.
constexpr const char* kBase = "http://defs.example.com/defs/";

// One page, the cut it must give and, unless that cut is kNotFound, the text expected in the
// output.
struct DefinitionCase {
  const char* name;
  std::string page;
  NortonCut cut;
  std::string out;
};

// The first mention of the base is passed over and the second is taken, so a page with a single
// link gives kNotFound. The link ends at a quote, a blank, a tag or the page's end. A name that is
// no valid dated package, climbs out with "..", or is empty gives kRefused with the whole link.
TEST(NortonDefinitionPage, TakesTheFileNameOfTheSecondLinkUnderTheBase) {
  const std::vector<DefinitionCase> cases = {
      {"href and text",
       "<p>Definitions from http://defs.example.com/defs/</p>"
       "<a href=\"http://defs.example.com/defs/20261209-002-v5i64.exe\">x</a><p>more</p>",
       NortonCut::kFound, "20261209-002-v5i64.exe"},
      {"base in another case",
       "HTTP://DEFS.EXAMPLE.COM/DEFS/ then <td>http://defs.example.com/defs/20261209-017-core3sdsv5i64.exe</td>",
       NortonCut::kFound, "20261209-017-core3sdsv5i64.exe"},
      {"link ends at a blank", "x http://defs.example.com/defs/ y http://defs.example.com/defs/20261130-001-i32.exe z",
       NortonCut::kFound, "20261130-001-i32.exe"},
      {"link ends at a single quote",
       "http://defs.example.com/defs/ <a href='http://defs.example.com/defs/20261130-001-i32.exe'>",
       NortonCut::kFound, "20261130-001-i32.exe"},
      {"link at the very end", "http://defs.example.com/defs/ http://defs.example.com/defs/20261130-001-i32.exe",
       NortonCut::kFound, "20261130-001-i32.exe"},
      {"one link only", "<a href=\"http://defs.example.com/defs/20261209-002-v5i64.exe\">x</a>", NortonCut::kNotFound,
       ""},
      {"no link", "<html>maintenance</html>", NortonCut::kNotFound, ""},
      {"other host only",
       "http://evil.example.net/defs/20261209-002-v5i64.exe http://evil.example.net/defs/20261209-002-v5i64.exe",
       NortonCut::kNotFound, ""},
      {"name is no date",
       "http://defs.example.com/defs/ <a href=\"http://defs.example.com/defs/latest-v5i64.exe\">",
       NortonCut::kRefused, "http://defs.example.com/defs/latest-v5i64.exe"},
      {"date that is no day",
       "http://defs.example.com/defs/ <a href=\"http://defs.example.com/defs/20261332-002-v5i64.exe\">",
       NortonCut::kRefused, "http://defs.example.com/defs/20261332-002-v5i64.exe"},
      {"climbs out with ..", "http://defs.example.com/defs/ http://defs.example.com/defs/20261209-1..\\x.exe",
       NortonCut::kRefused, "http://defs.example.com/defs/20261209-1..\\x.exe"},
      {"bare base", "http://defs.example.com/defs/ \"http://defs.example.com/defs/\"", NortonCut::kRefused,
       "http://defs.example.com/defs/"},
  };
  for (const DefinitionCase& c : cases) {
    std::string out;
    EXPECT_EQ(NortonDefinitionFileFromPage(c.page, kBase, &out), c.cut) << c.name;
    // After kNotFound the output is not checked, so its content then is left open.
    if (c.cut != NortonCut::kNotFound) {
      EXPECT_EQ(out, c.out) << c.name;
    }
  }
}

// Like DefinitionCase, plus the package ending to search for, such as "v5i64.exe".
struct PackageCase {
  const char* name;
  std::string page;
  const char* suffixName;
  NortonCut cut;
  std::string out;
};

// The first occurrence of the suffix is found, then the last "http" before it marks the link's
// start. The suffix counts only as the whole end of the name, so "i32.exe" is not found inside
// "v5i32.exe". A link on another host, in a folder below the base, or with a name that is no dated
// package is refused; with no "http" at all, the page text up to the suffix is returned as
// refused.
TEST(NortonDownloadPage, TakesTheFirstLinkWithTheSuffixUnderTheBase) {
  const std::vector<PackageCase> cases = {
      {"the suffix asked for, not the other kinds",
       "<tr><td><a href=\"http://defs.example.com/defs/20261209-002-v5i32.exe\">32</a></td></tr>"
       "<tr><td><a href=\"http://defs.example.com/defs/20261209-002-v5i64.exe\">64</a></td></tr>",
       "v5i64.exe", NortonCut::kFound, "http://defs.example.com/defs/20261209-002-v5i64.exe"},
      {"i32 is not found inside v5i32", "<a href=\"http://defs.example.com/defs/20261209-002-v5i32.exe\">",
       "i32.exe", NortonCut::kNotFound, ""},
      {"the last http before the suffix",
       "<a href=\"http://defs.example.com/x\">http://defs.example.com/defs/20261209-003-i64.exe</a>", "i64.exe",
       NortonCut::kFound, "http://defs.example.com/defs/20261209-003-i64.exe"},
      {"base in upper case", "HTTP://DEFS.EXAMPLE.COM/DEFS/20261209-003-I64.EXE", "i64.exe", NortonCut::kFound,
       "HTTP://DEFS.EXAMPLE.COM/DEFS/20261209-003-I64.EXE"},
      {"another host", "<a href=\"http://evil.example.net/defs/20261209-002-v5i64.exe\">", "v5i64.exe",
       NortonCut::kRefused, "http://evil.example.net/defs/20261209-002-v5i64.exe"},
      {"a host that starts like the base",
       "<a href=\"http://defs.example.com.evil.net/defs/20261209-002-v5i64.exe\">", "v5i64.exe",
       NortonCut::kRefused, "http://defs.example.com.evil.net/defs/20261209-002-v5i64.exe"},
      {"a folder below the base", "<a href=\"http://defs.example.com/defs/old/20261209-002-v5i64.exe\">",
       "v5i64.exe", NortonCut::kRefused, "http://defs.example.com/defs/old/20261209-002-v5i64.exe"},
      {"not the package form", "<a href=\"http://defs.example.com/defs/setup-v5i64.exe\">", "v5i64.exe",
       NortonCut::kRefused, "http://defs.example.com/defs/setup-v5i64.exe"},
      {"no http before the suffix", "file 20261209-002-v5i64.exe", "v5i64.exe", NortonCut::kRefused,
       "file 20261209-002-v5i64.exe"},
      {"no suffix", "<p>no packages today</p>", "v5i64.exe", NortonCut::kNotFound, ""},
  };
  for (const PackageCase& c : cases) {
    std::string out;
    EXPECT_EQ(NortonPackageUrlFromPage(c.page, kBase, c.suffixName, &out), c.cut) << c.name;
    if (c.cut != NortonCut::kNotFound) {
      EXPECT_EQ(out, c.out) << c.name;
    }
  }
}

// A valid name is an eight-digit real calendar date, a dash, one or more digits, a dash, an
// optional "v5", i32 or i64 and ".exe", in any case. 20240229 passes as a leap day while 20230229
// fails, and any prefix, suffix or trailing blank fails.
TEST(NortonPackageName, AcceptsOnlyDatedPackagesOfBothKinds) {
  for (const char* good : {"20261209-002-v5i64.exe", "20261209-002-v5i32.exe", "20240229-1-i64.exe",
                           "20261209-0123456-I32.EXE"}) {
    EXPECT_TRUE(IsNortonPackageName(good)) << good;
  }
  for (const char* bad : {"", "20261209-002-v5i64.exe.bat", "2026120-002-i64.exe", "20230229-002-i64.exe",
                          "20261209--i64.exe", "20261209-002-v4i64.exe", "20261209-002-i64.exe ",
                          "..\\20261209-002-i64.exe", "20261209-00a-i64.exe"}) {
    EXPECT_FALSE(IsNortonPackageName(bad)) << bad;
  }
}

// The first flag picks i64 over i32, the second adds "v5"; month and day are zero-padded, so
// 2027-1-3 gives "20270103".
TEST(NortonFtpPattern, IsTheDayAndTheSuffixOfThisComputer) {
  const os::LocalTime day{2027, 1, 3};
  EXPECT_EQ(NortonFtpPattern(day, true, true), "20270103-*-v5i64.exe");
  EXPECT_EQ(NortonFtpPattern(day, false, true), "20270103-*-v5i32.exe");
  EXPECT_EQ(NortonFtpPattern(day, true, false), "20270103-*-i64.exe");
  EXPECT_EQ(NortonFtpPattern(day, false, false), "20270103-*-i32.exe");
}

// The two links of kTable; the 64-bit row's size cell has an attribute and a lower-case unit,
// which the reader must still handle.
constexpr const char* kI32 = "http://defs.example.com/defs/20261209-002-v5i32.exe";
constexpr const char* kI64 = "http://defs.example.com/defs/20261209-002-v5i64.exe";
const std::string kTable =
    "<table><tr><td><a href=\"http://defs.example.com/defs/20261209-002-v5i32.exe\">20261209-002-v5i32.exe</a>"
    "</td><td>120.61 MB</td></tr>\n"
    "<tr><td><a href=\"http://defs.example.com/defs/20261209-002-v5i64.exe\">20261209-002-v5i64.exe</a>"
    "</td><td align=\"right\">140.25 mb</td></tr></table>";

TEST(NortonSizeCheck, ReadsTheRowOfThePackageThatWasDownloaded) {
  std::string row;
  ASSERT_TRUE(NortonSizeRow(kTable, kI64, &row));
  EXPECT_EQ(NortonSiteSizeText(row), "140.25 mb");
  ASSERT_TRUE(NortonSizeRow(kTable, kI32, &row));
  EXPECT_EQ(NortonSiteSizeText(row), "120.61 MB");

  EXPECT_FALSE(NortonSizeRow(kTable, "http://defs.example.com/defs/20261210-001-v5i64.exe", &row));
  // A page where the URL is only cell text, with no link row around it, gives no row.
  EXPECT_FALSE(NortonSizeRow("<td>http://defs.example.com/defs/20261209-002-v5i64.exe</td>", kI64, &row));
}

// The size is taken from the first cell after the link, and only KB, MB or GB units count:
// "bytes", or text after the unit, gives an empty result.
TEST(NortonSizeCheck, CutsTheShownSizeFromTheRow) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"x.exe</a></td><td>123.45 MB</td></tr>", "123.45 MB"},
      {"x.exe</a></td><td>1.5 KB</td></tr>", "1.5 KB"},
      {"x.exe</a></td><td>2 GB</td><td>3 MB</td></tr>", "2 GB"},
      // Only the last 10 characters are read: a longer number loses its head.
      {"x.exe</a></td><td>12345.678 MB</td></tr>", "345.678 MB"},
      {"x.exe</a></td><td>10 KB</td></tr>", "10 KB"},
      {"x.exe</a></td><td>1234 bytes</td></tr>", ""},
      {"x.exe</a></td><td>99 MB (zip)</td></tr>", ""},
  };
  for (const auto& [row, shown] : cases) EXPECT_EQ(NortonSiteSizeText(row), shown) << row;
}

// Expected bytes are the number times a power of 1024, and the tolerance is one unit. Incomplete
// means fewer bytes than expected minus one unit: for "100 MB", 104,857,600 − 1,048,576 =
// 103,809,024, so one byte fewer is incomplete. Commas in the number are dropped: "1,024 MB" gives
// 1,073,741,824 − 1,048,576 = 1,072,693,248. An empty or unknown unit such as TB is never judged
// incomplete.
TEST(NortonSizeCheck, JudgesThePackageByOneDisplayUnitOfTolerance) {
  struct Case {
    const char* shown;
    uint64_t actual;
    bool incomplete;
  };
  const std::vector<Case> cases = {
      {"100 MB", 103809023, true},  // one byte more than a full unit short
      {"100 MB", 103809024, false},  // 99 x 1,048,576
      {"100 MB", 104857600, false},
      {"100.00 mb", 103809023, true},
      {"1,024 MB", 1072693247, true},
      {"1,024 MB", 1072693248, false},
      {"10 KB", 9215, true},
      {"10 KB", 9216, false},
      {"2 GB", 1073741823, true},
      {"2 GB", 1073741824, false},
      {"", 0, false},  // no unit shown: nothing to judge by
      {"12 TB", 1, false},
  };
  for (const Case& c : cases) {
    const NortonExpectedSize expected = NortonExpectedBytes(c.shown);
    EXPECT_TRUE(expected.numberRead) << c.shown;
    EXPECT_EQ(NortonDownloadIncomplete(expected, c.actual), c.incomplete) << c.shown << " " << c.actual;
  }
  EXPECT_DOUBLE_EQ(NortonExpectedBytes("100 MB").bytes, 104857600.0);
  EXPECT_DOUBLE_EQ(NortonExpectedBytes("100 MB").tolerance, 1048576.0);
  // A missing number, a second dot, a sign or a hex prefix leaves numberRead false.
  for (const char* notNumber : {"n/a MB", " MB", "1.2.3 KB", "-5 MB", "0x10 MB"}) {
    EXPECT_FALSE(NortonExpectedBytes(notNumber).numberRead) << notNumber;
  }
}

}  // namespace
