// The Security Essentials gateway step and its version comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/os.h"
#include "tests/platform/sim_machine_fixture.h"
#include "tests/products/product_fixture.h"
#include "update/updates.h"

namespace {

using namespace producttest;

constexpr const char* kNoNewest =
    "MSG : No newest Microsoft Security essential Definition to compare with; Definition not updated";
constexpr const char* kCompareError = "Err: Error in FN_CompareDefn : ";

bool Has(const Lines& log, const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); }
bool HasPrefix(const Lines& log, const std::string& prefix) {
  return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

std::string Mse(const std::string& version) {
  return Entry(kUninstall64, "Microsoft Security Client", "Microsoft Security Essentials") +
         Value("SOFTWARE\\Microsoft\\Microsoft Antimalware\\Signature Updates", "AVSignatureVersion", version);
}

using MseGateway = ProductTest;

// The first differing component decides, a missing one counts as 0, and
// what is not a number is reported and updates nothing.
TEST_F(MseGateway, CompareDefn) {
  const struct {
    const char* gateway;
    const char* agent;
    bool update;
    bool reported;
  } cases[] = {
      {"1.201.0.0", "1.200.5.0", true, false},
      {"1.200.5.0", "1.201.0.0", false, false},  // a newer agent component ends the comparison
      {"1.2.3", "1.2", true, false},             // the agent's missing component counts as 0
      {"1.2", "1.2.3", false, false},
      {"1.2.0", "1.2", false, false},
      {"1.381.2.0", "1.381.2.0", false, false},
      {"10.0", "9.9", true, false},  // numbers, not texts
      {"", "1.2", false, false},
      {"1.x.0", "1.2.0", false, true},
      {"1.3.0", "1.2a.0", false, true},
  };
  for (const auto& c : cases) {
    Start("");
    EXPECT_EQ(FN_CompareDefn(rc, c.gateway, c.agent), c.update) << c.gateway << " " << c.agent;
    EXPECT_EQ(HasPrefix(Log(), kCompareError), c.reported) << c.gateway << " " << c.agent;
  }
}

// What the step does with the gateway's version: the update branch (live
// update, then the package for the system's bitness, 30 seconds after each)
// or a record of the definition as it is.
TEST_F(MseGateway, UpdatesOnlyWhenOlderThanTheGateway) {
  const struct {
    const char* name;
    const char* agent;
    const char* gateway;
    bool is64;
    bool update;
    bool noNewest;
    const char* package;  // the download, when the update branch reaches it
  } cases[] = {
      {"older, 64-bit", "1.381.1.0", "1.381.2.0", true, true, false, "MSEDefinition64.exe"},
      {"older, 32-bit", "1.381.1.0", "1.381.2.0", false, true, false, "MSEDefinition32.exe"},
      {"same", "1.381.2.0", "1.381.2.0", true, false, false, nullptr},
      {"newer agent component", "1.201.0.0", "1.200.5.0", true, false, false, nullptr},
      {"no gateway version", "1.381.1.0", "", true, false, true, nullptr},
  };
  for (const auto& c : cases) {
    Start(Mse(c.agent));
    rc.Is64BitOs = c.is64;
    rc.GatewayBaseUrl = "file:///C:/gateway/";  // holds no package
    rc.GatewayIndex.MSEDefVersion = c.gateway;
    const int64_t startMs = simtest::VirtualMs(os::Now());
    MESCheck_Updation(rc);
    const int64_t waitedMs = simtest::VirtualMs(os::Now()) - startMs;
    // 30 seconds after each update step.
    if (c.update) {
      EXPECT_GE(waitedMs, 60000) << c.name;
    } else {
      EXPECT_LT(waitedMs, 30000) << c.name;
    }
    const Lines log = Log();
    EXPECT_TRUE(Has(log, std::string("MSG : Microsoft Security essential INI File Def Version:") + c.gateway)) << c.name;
    EXPECT_TRUE(Has(log, std::string("MSG : Microsoft Security essential Before Live Update Def Version:") + c.agent))
        << c.name;
    EXPECT_EQ(Has(log, "MSG : Calling Microsoft Security essential LiveUpdate"), c.update) << c.name;
    EXPECT_EQ(Has(log, "[MES Antivirus Update]"), c.update) << c.name;
    EXPECT_EQ(Has(log, "MSG : Microsoft Security essential Definition After Live Update :" + std::string(c.agent)),
              c.update)
        << c.name;
    if (c.package) {
      EXPECT_TRUE(Has(log, std::string("MSG : Downloading : file:///C:/gateway/") + c.package)) << c.name;
      EXPECT_TRUE(Has(log, "MSG : Microsoft Security essential Definition After Intelligent Update :" +
                               std::string(c.agent)))
          << c.name;
    }
    EXPECT_FALSE(HasPrefix(log, kCompareError)) << c.name;
    EXPECT_EQ(Has(log, kNoNewest), c.noNewest) << c.name;
    EXPECT_EQ(rc.AntivirusElements,
              Element("Microsoft Security Essentials", c.agent, "", c.agent, "", "", c.update ? "1" : "0"))
        << c.name;
    EXPECT_EQ(rc.StatusDescription, "") << c.name;
    EXPECT_TRUE(rc.ProductFound) << c.name;
  }
}

TEST_F(MseGateway, NotInstalled) {
  Start(Value("SOFTWARE\\Microsoft\\Microsoft Antimalware\\Signature Updates", "AVSignatureVersion", "1.1.1.1"));
  rc.GatewayIndex.MSEDefVersion = "1.381.2.0";
  MESCheck_Updation(rc);
  EXPECT_TRUE(Has(Log(), "Err: Microsoft Security essential product not installed."));
  EXPECT_FALSE(rc.ProductFound);
  EXPECT_EQ(rc.AntivirusElements, "");
}

}  // namespace
