/*
 * These tests cover reading the vendor site settings: built-in URLs, overrides from
 * VendorSites.ini in the app folder, and the logging of refused values and unusable files. Sited
 * writes the optional file before the simulated machine starts, so the run reads it. Its log
 * counter proves each complaint appears exactly once. Further tests check splitting an ftp URL
 * into host, folder and pattern, the plain-file-name check, and the timestamp
 * RecordInternetDownload writes into the run gate's INI.
 */
#include "update/sites.h"

#include <gtest/gtest.h>

#include "tests/support/sim_machine.h"

namespace {

const std::string kSitesPath = std::string(SimMachine::kAppFolder) + "\\VendorSites.ini";

// Holds one simulated run; a null file means the machine has no VendorSites.ini at all.
struct Sited {
  SimMachine m;
  RunContext rc;
  explicit Sited(const std::string* file) {
    if (file != nullptr) m.File(kSitesPath, *file);
    m.Start(rc);
    // The gate path is set after Start, so RecordInternetDownload writes to LastAVDefUpd.ini in
    // the app folder.
    rc.RunGateIniPath = rc.AppFolder + "\\LastAVDefUpd.ini";
  }
  // Counts log lines that contain the text, where Logged checks for a whole line; a count of 1
  // shows a message was not repeated.
  size_t LoggedContaining(const std::string& part) const {
    size_t n = 0;
    for (const std::string& line : m.LogMessages()) n += line.find(part) != std::string::npos;
    return n;
  }
};

TEST(SiteUrl, DefaultsAreTheVendorsPathsAndTheFileReplacesThemByKeyInAnyCase) {
  Sited none(nullptr);
  EXPECT_EQ(SiteUrl(none.rc, Site::kTrendMicro), "http://www.trendmicro.com/ftp/products/aupattern/ent95/");
  EXPECT_EQ(SiteUrl(none.rc, Site::kMcAfeeFtp), "ftp://ftp.nai.com/pub/antivirus/superdat/intel");

  // The [Other] value is ignored, and the key is matched in any case with blanks trimmed. Of the
  // two MSEPage lines the first is used. Keys the file lacks, such as kMsePackage64, keep their
  // built-in URL.
  const std::string file =
      "[Other]\r\nMSEPage=http://elsewhere/\r\n"
      "[sites]\r\n  msepage = http://127.0.0.1:8080/mse/ADL.aspx \r\n"
      "MSEPAGE=http://second/\r\nMcAfeeFTP=ftp://127.0.0.1:2121/superdat\r\nNortonPublisher=Signer Inc.\r\n";
  Sited mirrored(&file);
  EXPECT_EQ(SiteUrl(mirrored.rc, Site::kMsePage), "http://127.0.0.1:8080/mse/ADL.aspx");  // first line wins
  EXPECT_EQ(SiteUrl(mirrored.rc, Site::kMcAfeeFtp), "ftp://127.0.0.1:2121/superdat");
  EXPECT_EQ(SiteUrl(mirrored.rc, Site::kMsePackage64), "https://go.microsoft.com/fwlink/?LinkID=87341");
  // SiteSetting reads any key of [Sites] in any case and gives "" when the key is absent.
  EXPECT_EQ(SiteSetting(mirrored.rc, "nortonpublisher"), "Signer Inc.");
  EXPECT_EQ(SiteSetting(mirrored.rc, "McAfeePublisher"), "");
}

TEST(SiteUrl, AValueThatIsNoSiteUrlMakesThatSiteUnreachableAndIsLoggedOnce) {
  struct Case {
    const char* line;
    Site site;
  };
  // A UNC path, a file URL, an empty host, a blank, a control character and an empty value are all
  // refused.
  const Case cases[] = {
      {"TrendMicro=file:///C:/mirror/", Site::kTrendMicro},
      {"TrendMicro=\\\\server\\share\\", Site::kTrendMicro},
      {"TrendMicro=http://", Site::kTrendMicro},
      {"TrendMicro=http:///path", Site::kTrendMicro},
      {"TrendMicro=http://host/a b", Site::kTrendMicro},
      {"TrendMicro=", Site::kTrendMicro},
      {"AVGXml=http://host/\x01x.xml", Site::kAvgXml},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string file = std::string("[Sites]\r\n") + c.line + "\r\n";
    Sited s(&file);
    EXPECT_EQ(SiteUrl(s.rc, c.site), "");  // never the public default
    // A second lookup of the same refused site must not log again.
    EXPECT_EQ(SiteUrl(s.rc, c.site), "");
    EXPECT_EQ(s.LoggedContaining("is not an http, https or ftp URL"), 1u);
  }
}

// Notepad's "Unicode": UTF-16LE with its byte-order mark, read as the
// profile calls read it.
TEST(SiteUrl, AUtf16FileWithItsByteOrderMarkIsReadAsText) {
  // Each byte is followed by a zero, which makes UTF-16LE text for these one-byte characters; 0xE9
  // becomes the same code point.
  std::string file = "\xFF\xFE";
  for (const char c : std::string("[Sites]\r\nTrendMicro=http://mirror.intra/trend/\r\nNortonPublisher=Caf\xE9\r\n")) {
    file += c;
    file += '\0';
  }
  file += std::string("\x01\x26", 2);  // one character outside the code page
  Sited s(&file);
  EXPECT_EQ(SiteUrl(s.rc, Site::kTrendMicro), "http://mirror.intra/trend/");
  EXPECT_EQ(SiteSetting(s.rc, "NortonPublisher"), "Caf\xE9");
  // No line names the file, so neither the byte-order mark nor the unmappable character causes a
  // complaint.
  EXPECT_EQ(s.LoggedContaining(std::string(kVendorSitesFile)), 0u);
}

// A present file that gives no usable key says so in one line naming it and
// why; the vendors' own hosts are then used, as without a file.
TEST(SiteUrl, AFileThatGivesNoUsableKeyIsNamedOnceWithTheReason) {
  struct Case {
    const char* what;
    std::string file;
    std::string why;
  };
  // The size is 9 bytes of "[Sites]\r\n", plus 22 for the TrendMicro line, plus 1 for ';', plus
  // 70000, giving 70032.
  const Case cases[] = {
      {"too large", "[Sites]\r\nTrendMicro=http://m/\r\n;" + std::string(70000, 'x'),
       "holds 70032 bytes, more than 65536, not read"},
      {"binary", std::string("[Sites]\r\nTrendMicro=http://m/\r\n\0\x01\x02", 34), "is not text (it holds a NUL byte)"},
      {"no section", "TrendMicro=http://m/\r\n[Other]\r\nTrendMicro=http://m/\r\n", "has no [Sites] section"},
      {"an empty section", "[Sites]\r\n; nothing yet\r\n[Other]\r\nx=y\r\n", "has no key in its [Sites] section"},
      // Windows' profile calls read the first section of a name only.
      {"keys under a second [Sites] only", "[Sites]\r\n[Other]\r\nx=y\r\n[Sites]\r\nTrendMicro=http://m/\r\n",
       "has no key in its [Sites] section"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sited s(&c.file);
    // Whatever made the file unusable, the built-in URL is used and one line names the file and
    // the reason.
    EXPECT_EQ(SiteUrl(s.rc, Site::kTrendMicro), "http://www.trendmicro.com/ftp/products/aupattern/ent95/");
    EXPECT_EQ(s.LoggedContaining("vendor sites are the built-in ones"), 1u);
    EXPECT_TRUE(s.m.Logged("ERR : " + s.rc.AppFolder + "\\VendorSites.ini " + c.why +
                           "; vendor sites are the built-in ones"));
  }
  // Refused values are named each in its own line, the file with them.
  const std::string refused = "[Sites]\r\nTrendMicro=\\\\server\\share\r\n";
  Sited r(&refused);
  // A refused value leaves its site empty instead of falling back, and it does not count as an
  // unusable file.
  EXPECT_EQ(SiteUrl(r.rc, Site::kTrendMicro), "");
  EXPECT_EQ(r.LoggedContaining("VendorSites.ini [Sites] TrendMicro is not an http, https or ftp URL"), 1u);
  EXPECT_EQ(r.LoggedContaining("vendor sites are the built-in ones"), 0u);
  // A second [Sites] section is named even when the first gives keys, and
  // its keys stay unread.
  const std::string twice = "[Sites]\r\nMSEPage=http://m/ADL.aspx\r\n[Sites]\r\nTrendMicro=http://m/\r\n";
  Sited s(&twice);
  // Keys of the first [Sites] apply, and TrendMicro from the second keeps its built-in URL.
  EXPECT_EQ(SiteUrl(s.rc, Site::kMsePage), "http://m/ADL.aspx");
  EXPECT_EQ(SiteUrl(s.rc, Site::kTrendMicro), "http://www.trendmicro.com/ftp/products/aupattern/ent95/");
  EXPECT_TRUE(s.m.Logged("ERR : " + s.rc.AppFolder +
                         "\\VendorSites.ini line 3: a second [Sites] section; its keys are not read, only the "
                         "first section's"));
  EXPECT_EQ(s.LoggedContaining("vendor sites are the built-in ones"), 0u);
}

TEST(FtpTargetFromUrl, SplitsHostAndFolderAndRefusesWhatIsNoAnonymousFolder) {
  FtpTarget t;
  // The port stays with the host, and the pattern is stored as given.
  ASSERT_TRUE(FtpTargetFromUrl("ftp://127.0.0.1:2121/pub/intel", "*xdat.exe", &t));
  EXPECT_EQ(t.host, "127.0.0.1:2121");
  EXPECT_EQ(t.directory, "/pub/intel");
  EXPECT_EQ(t.pattern, "*xdat.exe");
  // The scheme is matched in any case, and a URL with no path gets the root folder.
  ASSERT_TRUE(FtpTargetFromUrl("FTP://host", "*", &t));
  EXPECT_EQ(t.directory, "/");
  // Other schemes, credentials, an empty host, a query and an empty URL are refused.
  for (const char* url : {"http://host/pub", "ftp://user:pw@host/pub", "ftp:///pub", "ftp://host/pub?x", ""}) {
    EXPECT_FALSE(FtpTargetFromUrl(url, "*", &t)) << url;
  }
}

TEST(IsPlainFileName, OnlyANameThatStaysInItsFolder) {
  for (const char* ok : {"5800xdat.exe", "lpt1723.zip", "20261207-003-v5i64.exe", "a.b"}) {
    EXPECT_TRUE(IsPlainFileName(ok)) << ok;
  }
  // Any "..", slash, backslash, drive colon, control character or wildcard is refused, even
  // "x..exe" where it is not a path step.
  for (const char* bad : {"", ".", "..", "..\\x.exe", "../x.exe", "a/b.exe", "a\\b.exe", "C:x.exe",
                          "x..exe", "x\r.exe", "x\".exe", "<x>.exe", "x|y", "x?.exe", "x*.exe"}) {
    EXPECT_FALSE(IsPlainFileName(bad)) << bad;
  }
  // 260 characters is the longest name accepted.
  EXPECT_FALSE(IsPlainFileName(std::string(261, 'a')));
  EXPECT_TRUE(IsPlainFileName(std::string(260, 'a')));
}

TEST(RecordInternetDownload, StoresTheTimeInTheRunGatesFileAndLogsIt) {
  Sited s(nullptr);
  ASSERT_TRUE(RecordInternetDownload(s.rc, "Trendmicro"));
  const std::string ini = s.m.Read(std::string(SimMachine::kAppFolder) + "\\LastAVDefUpd.ini");
  EXPECT_NE(ini.find("[LastInternetDownload]"), std::string::npos) << ini;
  const size_t at = ini.find("Trendmicro=");
  ASSERT_NE(at, std::string::npos) << ini;
  // 11 is the length of "Trendmicro=". The 20 characters are "Mon/dd/yyyy hh:mm:ss", with slashes
  // at 3 and 6.
  const std::string when = ini.substr(at + 11, 20);  // Mon/dd/yyyy hh:mm:ss
  EXPECT_EQ(when.size(), 20u);
  EXPECT_EQ(when[3], '/');
  EXPECT_EQ(when[6], '/');
  EXPECT_TRUE(s.m.Logged("MSG : Updated " + s.rc.RunGateIniPath + ", Trendmicro with " + when));
}

}  // namespace
