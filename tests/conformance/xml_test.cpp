// The XML reader the agent reads the management server's replies and the AVG
// version file with: no document type declaration, no external entity, no
// unbounded nesting, on either backend.
#include <optional>
#include <string>

#include "platform/xml.h"
#include "tests/conformance/conformance.h"

namespace conformance {
namespace {

// Each form of DTD a hostile page or reply could carry; none may load, and
// each is refused for its DTD (the agent logs that).
TEST(XmlConformance, RefusesEveryDocumentWithADocumentTypeDeclaration) {
  const ServerAddresses servers = TransferServerAddresses();
  const std::string loopback = servers.http.empty() ? std::string("http://127.0.0.1:9") : servers.http;
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"an external entity naming a URL",
       "<?xml version=\"1.0\"?><!DOCTYPE wpavvendef [<!ENTITY v SYSTEM \"" + loopback +
           "/entity.txt\">]><wpavvendef><vdate>&v;</vdate><defver>1</defver></wpavvendef>"},
      {"an external entity naming a local file",
       "<!DOCTYPE wpavvendef [<!ENTITY v SYSTEM \"file:///C:/Windows/win.ini\">]>"
       "<wpavvendef><vdate>&v;</vdate></wpavvendef>"},
      {"nested internal entities",
       "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
       "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><avgversion2013><iavi>&c;</iavi></avgversion2013>"},
      {"an external DTD", "<!DOCTYPE wpavvendef SYSTEM \"" + loopback + "/x.dtd\"><wpavvendef/>"},
      {"a DTD after a comment and a processing instruction",
       "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- c --><?pi x?>\r\n<!DOCTYPE r><r>x</r>"},
  };
  for (const auto& c : cases) {
    xml::Document doc;
    EXPECT_FALSE(doc.Load(c.text)) << c.what;
    EXPECT_TRUE(doc.RefusedDocumentType()) << c.what;
    std::string text;
    EXPECT_FALSE(doc.FirstChildText("wpavvendef", "vdate", &text)) << c.what;
  }
  // The words in text, a comment or a CDATA section are no declaration.
  xml::Document doc;
  ASSERT_TRUE(doc.Load("<?xml version=\"1.0\"?><!-- <!DOCTYPE x> --><wpavvendef><vdate>&lt;!DOCTYPE x&gt;</vdate>"
                       "<defver><![CDATA[<!DOCTYPE y>]]></defver></wpavvendef>"));
  EXPECT_FALSE(doc.RefusedDocumentType());
  std::string text;
  ASSERT_TRUE(doc.FirstChildText("wpavvendef", "vdate", &text));
  EXPECT_EQ(text, "<!DOCTYPE x>");
  // A failure of another kind is not called a DTD.
  EXPECT_FALSE(doc.Load("<wpavvendef><vdate></wpavvendef>"));
  EXPECT_FALSE(doc.RefusedDocumentType());
}

// The Windows loader sets its parser up before every load; what MSXML
// reports back after a load shows it did. Expat has no such properties (its
// refusals are the test above).
TEST(XmlConformance, TheWindowsParserReportsItsSafetySettings) {
  if (CurrentBackend() == Backend::kSim) GTEST_SKIP() << "expat has no such properties";
  xml::Document doc;
  ASSERT_TRUE(doc.Load("<wpavvendef><vdate>12/06/2026</vdate></wpavvendef>"));
  const xml::Document::ParserSettings s = doc.ReadBackSettings();
  EXPECT_EQ(s.resolveExternals, std::optional<bool>(false));
  EXPECT_EQ(s.validateOnParse, std::optional<bool>(false));
  // Wine 8's msxml3 takes both properties and reports neither.
  const PerBackend<std::optional<bool>> prohibitDtd{std::nullopt, std::nullopt, true};
  EXPECT_EQ(s.prohibitDtd, prohibitDtd.Get());
  const PerBackend<std::optional<long>> depth{std::nullopt, std::nullopt, xml::Document::kMaxElementDepth};
  EXPECT_EQ(s.maxElementDepth, depth.Get());
}

}  // namespace
}  // namespace conformance
