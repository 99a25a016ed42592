// The cuts of the Security Essentials definitions page, the McAfee listing
// and the other site's McAfee page, and the checks on what they cut.
#include <gtest/gtest.h>

#include <string>

#include "update/mcafee.h"
#include "update/mse.h"

namespace {

TEST(MsePage, VersionCut) {
  const struct {
    const char* page;
    PageCut cut;
    const char* version;
  } cases[] = {
      {"<p>The latest definitions are: <span>1.381.2.0</span></p>", PageCut::kFound, "1.381.2.0"},
      {"THE LATEST DEFINITIONS ARE:<b> 1.401.7.0 </b>", PageCut::kFound, "1.401.7.0"},  // any case, trimmed
      {"the latest definitions are:<b>\r\n\t1.401.7.0\r\n</b>", PageCut::kFound, "1.401.7.0"},  // page layout
      // The first ">" after the marker starts the value, whatever tag it closes.
      {"the latest definitions are:</span><span>1.2.3.4</span>", PageCut::kFound, ""},
      {"<p>Definitions: <span>1.381.2.0</span></p>", PageCut::kNoMarker, ""},
      {"", PageCut::kNoMarker, ""},
      {"the latest definitions are <span>1.381.2.0</span>", PageCut::kCutFailed, ""},  // no colon
      {"the latest definitions are: 1.381.2.0", PageCut::kCutFailed, ""},               // no ">"
      {"the latest definitions are:<span>1.381.2.0", PageCut::kCutFailed, ""},          // no "<" after it
      // A marker without colon first, the colon form later: the later one is cut.
      {"the latest definitions are x; the latest definitions are:<i>1.5.0.0</i>", PageCut::kFound, "1.5.0.0"},
  };
  for (const auto& c : cases) {
    std::string version = "unset";
    EXPECT_EQ(MseVersionFromPage(c.page, &version), c.cut) << c.page;
    if (c.cut == PageCut::kFound) {
      EXPECT_EQ(version, c.version) << c.page;
    } else {
      EXPECT_EQ(version, "unset") << c.page;
    }
  }
}

TEST(MsePage, MarkerBeyondOneWinInetRead) {
  // The cut itself has no limit: what one WinINet read returns decides.
  const std::string page = std::string(60000, ' ') + "The latest definitions are: <b>1.9.8.7</b>";
  std::string version;
  ASSERT_EQ(MseVersionFromPage(page, &version), PageCut::kFound);
  EXPECT_EQ(version, "1.9.8.7");
  EXPECT_EQ(MseVersionFromPage(page.substr(0, 50000), &version), PageCut::kNoMarker);
}

TEST(MsePage, DottedVersionCheck) {
  const struct {
    const char* text;
    bool ok;
  } cases[] = {
      {"1.381.2.0", true}, {"7", true},      {"1.2", true},      {"", false},        {"1..2", false},
      {".1.2", false},     {"1.2.", false},  {"1.2a", false},    {"1.2 .3", false},  {"../1.2", false},
      {"1,2", false},      {"-1.2", false},  {"1.2\r\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDottedVersion(c.text), c.ok) << c.text;
  EXPECT_FALSE(IsDottedVersion(std::string(80, '1')));
}

TEST(McAfeeListing, LastHitAndWholeNumber) {
  const struct {
    const char* page;
    bool hit;
    const char* name;
  } cases[] = {
      // The last hit wins.
      {"<a href=\"5799xdat.exe\">5799xdat.exe</a>\n<a href=\"5800xdat.exe\">5800xdat.exe</a>", true, "5800xdat.exe"},
      // Five digits: all of them, not the last 12 characters.
      {"<a href=\"10001xdat.exe\">10001xdat.exe</a>", true, "10001xdat.exe"},
      {"10001xdat.exe", true, "10001xdat.exe"},  // at the start of the text
      {"href=/pub/intel/9999xdat.exe>", true, "9999xdat.exe"},
      {"see avvxdat.exe", true, "avvxdat.exe"},             // cut, then refused by its form
      {"<a href=\"..\\..\\5800xdat.exe\">", true, "5800xdat.exe"},
      {"<a href=\"5800XDAT.EXE\">", false, ""},              // the marker is case-sensitive
      {"no packages here", false, ""},
  };
  for (const auto& c : cases) {
    std::string name;
    EXPECT_EQ(McAfeeListingPackage(c.page, &name), c.hit) << c.page;
    if (c.hit) {
      EXPECT_EQ(name, c.name) << c.page;
    }
  }
}

TEST(McAfeeListing, NameForms) {
  const struct {
    const char* name;
    bool listing;
    bool superdat;
    const char* version;
  } cases[] = {
      {"5800xdat.exe", true, false, "5800"},
      {"10001xdat.exe", true, false, "10001"},
      {"10001XDAT.EXE", true, false, "10001"},  // as an FTP listing gives it
      {"sdat10002.exe", false, true, "10002"},
      {"SDAT5800.EXE", false, true, "5800"},
      {"xdat.exe", false, false, ""},
      {"avvxdat.exe", false, false, ""},
      {"58a0xdat.exe", false, false, ""},
      {"sdat.exe", false, false, ""},
      {"sdat58x.exe", false, false, ""},
      {"sdat5800.exe.bat", false, false, ""},
      {"5800xdat.exe ", false, false, ""},
      {"1234567890123xdat.exe", false, false, ""},  // more digits than a DAT number has
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsMcAfeeListingName(c.name), c.listing) << c.name;
    EXPECT_EQ(IsMcAfeeSuperdatName(c.name), c.superdat) << c.name;
    EXPECT_EQ(McAfeeVersionFromName(c.name), c.version) << c.name;
  }
}

TEST(McAfeeOtherPage, LinkIntoTheListing) {
  const std::string listing = "http://mirror.example/products/licensed/superdat/english/intel";
  const struct {
    std::string page;
    bool found;
    const char* name;
  } cases[] = {
      {"<a href=\"" + listing + "/sdat10002.exe\">Download</a>", true, "sdat10002.exe"},
      // Any case for the listing URL; the name is taken as written.
      {"<a href='HTTP://MIRROR.EXAMPLE/products/licensed/superdat/english/intel/SDAT5800.EXE'>", true, "SDAT5800.EXE"},
      // The name ends at the first character that cannot be in one.
      {"<a href=" + listing + "/sdat5800.exe>", true, "sdat5800.exe"},
      {listing + "/sdat5800.exe?mirror=2", true, "sdat5800.exe"},
      {listing + "/../../evil.exe", true, ".."},  // cut, then refused
      {listing + "/\"", true, ""},
      {"<a href=\"http://other.example/intel/sdat5800.exe\">", false, ""},
      {"<a href=\"" + listing + "\">listing</a>", false, ""},  // no "/" after it
  };
  for (const auto& c : cases) {
    std::string name;
    EXPECT_EQ(McAfeeOtherPagePackage(c.page, listing, &name), c.found) << c.page;
    if (c.found) {
      EXPECT_EQ(name, c.name) << c.page;
    }
  }
  std::string name;
  EXPECT_FALSE(McAfeeOtherPagePackage("/sdat5800.exe", "", &name));
}

}  // namespace
