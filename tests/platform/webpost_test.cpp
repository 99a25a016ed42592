/*
 * Tests the agent's web-post layer against a local mock server: how FncWebPost posts XML and
 * reports a reply or a failure, its use of a configured proxy, how post URLs are built and their
 * query encoded, how the latest-version reply is split, the once-a-day definition query that
 * stores its results in the state ini, and the XML reader behind it. Each test builds an Agent, a
 * sim machine with the agent installed, started and given its identity, aimed at the mock server.
 * It then checks what the server recorded and what the sim log holds. ShortTimeout scopes a
 * shorter post time-out to one test through the environment.
 */
#include "platform/webpost.h"

#include <stdlib.h>

#include <chrono>

#include <gtest/gtest.h>

#include "platform/xml.h"
#include "tests/support/agent_machine.h"
#include "tests/support/mock_server.h"

namespace {

// The double slash is kept, as the URL test below requires.
const char* const kVersionPage = "/wp//tfr_wpgetavversion.asp";
const char* const kViprePage = "/wp//tfr_wpavvendef.asp";

// Shortens the sim backend's time-outs for the life of one test.
class ShortTimeout {
 public:
  // The variable is overwritten for the test's life and removed on destruction, so later tests get
  // the default time-out.
  explicit ShortTimeout(const char* ms) { setenv("AVDEFUPDATE_WEBPOST_TIMEOUT_MS", ms, 1); }
  ~ShortTimeout() { unsetenv("AVDEFUPDATE_WEBPOST_TIMEOUT_MS"); }
};

struct Agent {
  SimMachine m;
  RunContext rc;
  // With no ini the agent is installed with defaults; an ini also needs the fixed install time
  // that the other overload takes.
  explicit Agent(const std::string& serverBase, const std::string& kovaMobileIni = "") {
    if (kovaMobileIni.empty()) {
      InstallAgent(m, serverBase);
    } else {
      InstallAgent(m, serverBase, "2026-12-07 00:41:50", kovaMobileIni);
    }
    m.Start(rc);
    SetIdentity(rc);
  }
};

// ---- FncWebPost --------------------------------------------------------------------

TEST(FncWebPost, PostsTheBodyAsXmlAndReturnsTheReply) {
  MockServer server;
  server.On("/wp/page.asp", {"42"});
  Agent a(server.BaseUrl());
  // Preset so the test can show a successful post leaves the error untouched.
  std::string error = "untouched";
  const std::string url = server.BaseUrl() + "wp/page.asp?x=1";
  EXPECT_EQ(FncWebPost(a.rc, "<q>1</q>", url, &error), "42");
  EXPECT_EQ(error, "untouched");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/wp/page.asp?x=1");
  EXPECT_EQ(requests[0].body, "<q>1</q>");
  EXPECT_EQ(requests[0].headers.at("content-type"), "text/xml");
  const std::vector<std::string> log = a.m.LogMessages();
  // The post logs the body, then the URL, then the reply, as its last three lines in that order.
  const std::vector<std::string> tail(log.end() - 3, log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"MSG : Webpost string : <q>1</q>", "MSG : Webpost url : " + url,
                                            "MSG : WebPost Return Status: 42"}));
}

TEST(FncWebPost, FailuresGiveAnEmptyReplyAndSayWhy) {
  struct Case {
    const char* name;
    MockServer::Reply reply;
    bool refused;
    // The error text starts with two parts joined by a dash, and " - " follows them.
    std::string errorPrefix;  // "first-second"
  };
  const Case cases[] = {
      {"error status", {"0", 500}, false, "HTTP/1.1 500 Internal Server Error-500"},
      {"not found", {"", 404}, false, "HTTP/1.1 404 Not Found-404"},
      {"closed without reply", {"", 200, 0, true}, false, "Empty reply from server-52"},
      {"slow reply", {"1", 200, 3000}, false, "-28"},
      {"refused", {}, true, "-7"},
  };
  // 400 ms is far below the slow case's 3,000 ms delay, so that case fails on time-out and every
  // case finishes within the 2-second check.
  ShortTimeout shortTimeout("400");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MockServer server;
    // The 404 case registers no route; its status only marks that, and the mock answers the
    // unknown path itself.
    if (c.reply.status != 404) server.On("/p", c.reply);
    const std::string base =
        c.refused ? "http://127.0.0.1:" + std::to_string(MockServer::RefusingPort()) + "/" : server.BaseUrl();
    Agent a(base);
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(FncWebPost(a.rc, "<q/>", base + "p", &error), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_NE(error.find(c.errorPrefix + " - "), std::string::npos) << error;
    EXPECT_TRUE(a.m.Logged("MSG : WebPost Return Status: "));
    // The ERR line carries the same error text that was returned.
    EXPECT_TRUE(a.m.Logged("ERR : WebPost Failed : " + error));
    EXPECT_EQ(server.Requests().size(), c.refused ? 0u : 1u);
  }
}

TEST(FncWebPost, GoesThroughTheConfiguredProxyWithItsCredentials) {
  MockServer proxy;
  proxy.On("/wp/page.asp", {"7"});
  // "user" and "pw" as the agent stores them.
  const std::string ini = "[ProxySettings]\r\nProxyIP=127.0.0.1\r\nProxyPort=" + std::to_string(proxy.port()) +
                          "\r\nProxyUserName=117H115H101H114\r\nProxyPassword=112H119\r\n";
  // The agent gets no server base; posting to a host under .invalid can succeed only through the
  // proxy.
  Agent a("", ini);
  EXPECT_EQ(FncWebPost(a.rc, "<q/>", "http://avserver.invalid/wp/page.asp?a=b", nullptr), "7");
  const auto requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The proxy sees the absolute URL, as proxies receive requests.
  EXPECT_EQ(requests[0].target, "http://avserver.invalid/wp/page.asp?a=b");
  // The stored user and password must reach the proxy as this Basic header.
  EXPECT_EQ(requests[0].headers.at("proxy-authorization"), "Basic dXNlcjpwdw==");
}

// ---- URLs and the latest-version post ----------------------------------------------

TEST(WebPostUrl, KeepsTheDoubleSlashAndEncodesOnlyWhatWouldChangeTheQuery) {
  RunContext rc;
  SetIdentity(rc);
  // The base's trailing slash plus "/tfr_" gives the double slash; the query takes mmid, sid, rid
  // and rty from the identity SetIdentity gives.
  EXPECT_EQ(WebPostUrl(rc, "http://srv/kova/", "wpavupdtexclude"),
            "http://srv/kova//tfr_wpavupdtexclude.asp?mmid=3301&sid=17&rid=100245&rty=QRTA");
  rc.RegId = "12 3&x=#y";
  rc.AgentType = "Q-R_T.A~";
  rc.MemberId = "\xe9/%";
  // Space, &, =, #, / and % become %20, %26, %3D, %23, %2F and %25, the byte \xe9 becomes %E9, and
  // -, _, . and ~ stay as they are.
  EXPECT_EQ(WebPostUrl(rc, "http://srv/", "wpavvendef"),
            "http://srv//tfr_wpavvendef.asp?mmid=%E9%2F%25&sid=17&rid=12%203%26x%3D%23y&rty=Q-R_T.A~");
  // The body carries the value as it is.
  EXPECT_EQ(ExclusionPostBody(rc), "<wpavupdtexclude><regid>12 3&x=#y</regid></wpavupdtexclude>");
}

TEST(FncGetLatestAvVersion, SplitsTheReplyAtEveryDoubleAt) {
  struct Case {
    const char* reply;
    bool ok;
    std::vector<std::string> fields;
  };
  // A trailing "@@" yields an empty last field, and a reply with no "@@" fails.
  const Case cases[] = {
      {"2026-12-01@@6123.0000", true, {"2026-12-01", "6123.0000"}},
      {"2026-12-01@@", true, {"2026-12-01", ""}},
      {"a@@b@@c", true, {"a", "b", "c"}},
      {"2026-12-01", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    MockServer server;
    server.On(kVersionPage, {c.reply});
    Agent a(server.BaseUrl() + "wp/");
    std::vector<std::string> fields;
    EXPECT_EQ(FncGetLatestAvVersion(a.rc, "MCAFEE", &fields), c.ok);
    // The raw reply is kept in rc.WebPostReply whether or not it splits.
    EXPECT_EQ(a.rc.WebPostReply, c.reply);
    if (c.ok) {
      EXPECT_EQ(fields, c.fields);
    }
    // The failure line appears only for a reply that does not split.
    EXPECT_EQ(a.m.Logged(std::string("MSG : failed to received Webpost return val :: ") + c.reply), !c.ok);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].body, "<wpgetavversion>MCAFEE</wpgetavversion>");
    EXPECT_EQ(server.Requests()[0].target, std::string(kVersionPage) + "?mmid=3301&sid=17&rid=100245&rty=QRTA");
  }
}

// ---- VIPRE query -------------------------------------------------------------------

std::string VipreValue(const char* key) {
  std::string value;
  (void)os::GetPrivateProfileString("AVVipreDataFromDC", key, "", 255, kStateIni, &value);
  return value;
}

TEST(FncVipreDefinitionFromDC, AsksOncePerCalendarDay) {
  MockServer server;
  server.On(kViprePage, {"<?xml version=\"1.0\"?>\n<wpavvendef>\n  <vdate>12/06/2026</vdate>\n"
                         "  <defver> 53012 </defver>\n</wpavvendef>"});
  Agent a(server.BaseUrl() + "wp/");
  std::string version = "stale";
  // The old value is overwritten, and defver comes back without the spaces around it.
  ASSERT_TRUE(fncVipreDefinitionFromDC(a.rc, &version));
  EXPECT_EQ(version, "53012");
  EXPECT_EQ(VipreValue("OnDate"), "12/7/2026 12:41:50 AM");
  EXPECT_EQ(VipreValue("DefDate"), "12/06/2026");
  EXPECT_EQ(VipreValue("DefVer"), "53012");
  EXPECT_TRUE(a.m.Logged("MSG : Vipre GetData From DC Webpost Successful"));
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].target, std::string(kViprePage) + "?mmid=3301&sid=17&rid=100245&rty=QRTA");
  EXPECT_EQ(server.Requests()[0].body,
            "<wpavvendef><regid>100245</regid><mntime>12/7/2026 12:41:50 AM</mntime>"
            "<avcategory>vipre</avcategory></wpavvendef>");

  // Later the same day: no post, the not-due line once per pass.
  os::Sleep(23 * 3600 * 1000);  // 23:41:50
  EXPECT_FALSE(fncVipreDefinitionFromDC(a.rc, &version));
  // When the query is not due, the version is cleared and nothing is posted.
  EXPECT_EQ(version, "");
  EXPECT_EQ(server.Requests().size(), 1u);
  int notDue = 0;
  for (const std::string& line : a.m.LogMessages()) {
    notDue += line == "MSG : Vipre GetData From DC DoProcess Flag : False" ? 1 : 0;
  }
  // The count covers every not-due line in the whole log, not only the last call's.
  EXPECT_EQ(notDue, 2);

  // After midnight it is due again.
  os::Sleep(20 * 60 * 1000);
  EXPECT_TRUE(fncVipreDefinitionFromDC(a.rc, &version));
  EXPECT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(VipreValue("OnDate"), "12/8/2026 12:01:50 AM");
}

TEST(FncVipreDefinitionFromDC, UnusableRepliesAreRetriedOnceAndLeaveNoState) {
  struct Case {
    MockServer::Reply reply;
    std::string line;
  };
  // Error replies, broken XML, a wrong root element and an HTTP 500 all count as unusable.
  const Case cases[] = {
      {{"<error>norecords</error>"}, "MSG : Vipre GetData From DC Webpost <error>norecords</error>"},
      {{"<error>Invalid Root Tag</error>"}, "MSG : Vipre GetData From DC Webpost <error>Invalid Root Tag</error>"},
      {{"<error>Invalid XML</error>"}, "MSG : Vipre GetData From DC Webpost <error>Invalid XML</error>"},
      {{"<wpavvendef><vdate>1</vdate>"}, "MSG : Vipre GetData From DC Webpost LoadXML Invalid <wpavvendef><vdate>1</vdate>"},
      {{"<reply><wpavvendef><vdate>1</vdate><defver>2</defver></wpavvendef></reply>"},
       "MSG : Vipre GetData From DC Webpost XML Node wpavvendef Not Found"},
      {{"<wpavvendef/>", 500}, "MSG : Vipre GetData From DC Webpost Failure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    MockServer server;
    server.On(kViprePage, c.reply);
    Agent a(server.BaseUrl() + "wp/");
    std::string version;
    EXPECT_FALSE(fncVipreDefinitionFromDC(a.rc, &version));
    // Two requests: the first try and one retry.
    EXPECT_EQ(server.Requests().size(), 2u);
    int seen = 0;
    for (const std::string& line : a.m.LogMessages()) seen += line == c.line ? 1 : 0;
    // Each of the two tries logs its line.
    EXPECT_EQ(seen, 2);
    // No OnDate is written, so no day is recorded as asked.
    EXPECT_EQ(VipreValue("OnDate"), "");
  }
}

TEST(FncVipreDefinitionFromDC, AReplyWithoutDefverIsAnErrorAfterOnDateIsWritten) {
  MockServer server;
  server.On(kViprePage, {"<wpavvendef><vdate>12/06/2026</vdate></wpavvendef>"});
  Agent a(server.BaseUrl() + "wp/");
  std::string version;
  EXPECT_FALSE(fncVipreDefinitionFromDC(a.rc, &version));
  // A missing defver is logged as error 91 instead of a failed reply.
  EXPECT_TRUE(a.m.Logged("ERR : fncVipreDefinitionFromDC, 91:Object variable or With block variable not set"));
  // This error is not retried: one request only.
  EXPECT_EQ(server.Requests().size(), 1u);
  // DefDate and OnDate are written before the missing defver is found; DefVer stays empty.
  EXPECT_EQ(VipreValue("DefDate"), "12/06/2026");
  EXPECT_EQ(VipreValue("DefVer"), "");
  EXPECT_NE(VipreValue("OnDate"), "");
}

// ---- XML reader --------------------------------------------------------------------

TEST(XmlDocument, FindsTheFirstChildOfTheNamedParentAnywhere) {
  xml::Document doc;
  ASSERT_TRUE(doc.Load("<a><vdate>top</vdate><b><wpavvendef><vdate> x &amp; <i>y</i> </vdate>"
                       "<vdate>second</vdate></wpavvendef></b></a>"));
  // HasRoot checks only the document's root element.
  EXPECT_FALSE(doc.HasRoot("wpavvendef"));
  EXPECT_TRUE(doc.HasRoot("a"));
  std::string text;
  // The parent is found nested under b, and its first vdate is used, not the top-level vdate
  // outside it.
  ASSERT_TRUE(doc.FirstChildText("wpavvendef", "vdate", &text));
  // The text decodes the entity, takes in the nested element's text and trims the outer spaces: "
  // x &amp; <i>y</i> " gives "x & y".
  EXPECT_EQ(text, "x & y");
  EXPECT_FALSE(doc.FirstChildText("wpavvendef", "defver", &text));
  // Mismatched tags and an empty string both fail, and a failed load leaves no root from the
  // earlier document.
  EXPECT_FALSE(doc.Load("<a><b></a>"));
  EXPECT_FALSE(doc.Load(""));
  EXPECT_FALSE(doc.HasRoot("a"));
}

// Nesting is bounded: a reply at the limit is read (its text gathered without
// recursion), one nested far deeper than the stack would allow, which once
// ended the run, is refused.
TEST(XmlDocument, ReadsRepliesUpToTheDepthLimitAndRefusesDeeperOnes) {
  // nested(n) yields exactly n levels: wpavvendef, vdate and n - 2 elements named i.
  auto nested = [](int depth) {
    // wpavvendef and vdate are two of the levels.
    std::string text = "<wpavvendef><vdate>";
    for (int i = 2; i < depth; ++i) text += "<i>";
    text += "x";
    for (int i = 2; i < depth; ++i) text += "</i>";
    return text + "</vdate></wpavvendef>";
  };
  xml::Document doc;
  // A reply exactly at the limit loads and its innermost text is gathered.
  ASSERT_TRUE(doc.Load(nested(xml::Document::kMaxElementDepth)));
  std::string vdate;
  ASSERT_TRUE(doc.FirstChildText("wpavvendef", "vdate", &vdate));
  EXPECT_EQ(vdate, "x");
  for (const int depth : {xml::Document::kMaxElementDepth + 1, 200000}) {
    EXPECT_FALSE(doc.Load(nested(depth))) << depth;
    // The refusal is for depth, not for a document type declaration.
    EXPECT_FALSE(doc.RefusedDocumentType()) << depth;
    // A refused load leaves no root behind.
    EXPECT_FALSE(doc.HasRoot("wpavvendef")) << depth;
  }
}

}  // namespace
