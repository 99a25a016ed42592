#include "update/sites.h"

#include <gtest/gtest.h>

#include "tests/support/sim_machine.h"

namespace {

const std::string kSitesPath = std::string(SimMachine::kAppFolder) + "\\VendorSites.ini";

struct Sited {
  SimMachine m;
  RunContext rc;
  explicit Sited(const std::string* file) {
    if (file != nullptr) m.File(kSitesPath, *file);
    m.Start(rc);
    rc.RunGateIniPath = rc.AppFolder + "\\LastAVDefUpd.ini";
  }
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

  const std::string file =
      "[Other]\r\nMSEPage=http://elsewhere/\r\n"
      "[sites]\r\n  msepage = http://127.0.0.1:8080/mse/ADL.aspx \r\n"
      "MSEPAGE=http://second/\r\nMcAfeeFTP=ftp://127.0.0.1:2121/superdat\r\nNortonPublisher=Signer Inc.\r\n";
  Sited mirrored(&file);
  EXPECT_EQ(SiteUrl(mirrored.rc, Site::kMsePage), "http://127.0.0.1:8080/mse/ADL.aspx");  // first line wins
  EXPECT_EQ(SiteUrl(mirrored.rc, Site::kMcAfeeFtp), "ftp://127.0.0.1:2121/superdat");
  EXPECT_EQ(SiteUrl(mirrored.rc, Site::kMsePackage64), "https://go.microsoft.com/fwlink/?LinkID=87341");
  EXPECT_EQ(SiteSetting(mirrored.rc, "nortonpublisher"), "Signer Inc.");
  EXPECT_EQ(SiteSetting(mirrored.rc, "McAfeePublisher"), "");
}

TEST(SiteUrl, AValueThatIsNoSiteUrlMakesThatSiteUnreachableAndIsLoggedOnce) {
  struct Case {
    const char* line;
    Site site;
  };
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
    EXPECT_EQ(SiteUrl(s.rc, c.site), "");
    EXPECT_EQ(s.LoggedContaining("is not an http, https or ftp URL"), 1u);
  }
}

TEST(FtpTargetFromUrl, SplitsHostAndFolderAndRefusesWhatIsNoAnonymousFolder) {
  FtpTarget t;
  ASSERT_TRUE(FtpTargetFromUrl("ftp://127.0.0.1:2121/pub/intel", "*xdat.exe", &t));
  EXPECT_EQ(t.host, "127.0.0.1:2121");
  EXPECT_EQ(t.directory, "/pub/intel");
  EXPECT_EQ(t.pattern, "*xdat.exe");
  ASSERT_TRUE(FtpTargetFromUrl("FTP://host", "*", &t));
  EXPECT_EQ(t.directory, "/");
  for (const char* url : {"http://host/pub", "ftp://user:pw@host/pub", "ftp:///pub", "ftp://host/pub?x", ""}) {
    EXPECT_FALSE(FtpTargetFromUrl(url, "*", &t)) << url;
  }
}

TEST(IsPlainFileName, OnlyANameThatStaysInItsFolder) {
  for (const char* ok : {"5800xdat.exe", "lpt1723.zip", "20261207-003-v5i64.exe", "a.b"}) {
    EXPECT_TRUE(IsPlainFileName(ok)) << ok;
  }
  for (const char* bad : {"", ".", "..", "..\\x.exe", "../x.exe", "a/b.exe", "a\\b.exe", "C:x.exe",
                          "x..exe", "x\r.exe", "x\".exe", "<x>.exe", "x|y", "x?.exe", "x*.exe"}) {
    EXPECT_FALSE(IsPlainFileName(bad)) << bad;
  }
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
  const std::string when = ini.substr(at + 11, 20);  // Mon/dd/yyyy hh:mm:ss
  EXPECT_EQ(when.size(), 20u);
  EXPECT_EQ(when[3], '/');
  EXPECT_EQ(when[6], '/');
  EXPECT_TRUE(s.m.Logged("MSG : Updated " + s.rc.RunGateIniPath + ", Trendmicro with " + when));
}

}  // namespace
