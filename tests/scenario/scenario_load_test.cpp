// The scenario loader refuses what it does not know, so that a misspelt line
// fails the scenario on both runners instead of being ignored by one.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "tests/scenario/scenario.h"

namespace fs = std::filesystem;

namespace {

// Makes a scenario folder under the temporary directory, named by process id, with an empty
// machine subfolder and scenario.ini holding the given text; the folder is removed both before it
// is made and when the object goes away.
class ScenarioFolder {
 public:
  explicit ScenarioFolder(const std::string& ini) {
    folder_ = fs::temp_directory_path() / ("avdef-load-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "machine");
    // Written in binary mode so the "\n" line ends of the test text reach the loader unchanged.
    std::ofstream(folder_ / "scenario.ini", std::ios::binary) << ini;
  }
  ~ScenarioFolder() { fs::remove_all(folder_); }
  const fs::path& path() const { return folder_; }

 private:
  fs::path folder_;
};

// Each case follows "[run]\n[backends]\n"; a null wineReason means Load must throw, and an empty
// reason means the backend is supported. The case "Wine = No : real waits of 8 minutes" shows that
// key and "no" are matched without regard to case and the reason is trimmed. A repeated key, a
// missing reason, "yes" or an unknown backend name are all refused.
TEST(ScenarioLoad, BackendsTakeOnlyKnownBackendsWithAReason) {
  const struct {
    const char* lines;
    const char* wineReason;  // nullptr: the load fails
    const char* simReason;
  } cases[] = {
      {"", "", ""},
      {"wine=no: services that never stop", "services that never stop", ""},
      {"Wine = No : real waits of 8 minutes", "real waits of 8 minutes", ""},
      {"sim=no: needs a real signature", "", "needs a real signature"},
      {"wine=no: a\nsim=no: b", "a", "b"},
      // What the Wine runner used to skip or run without a word:
      {"wine=yes", nullptr, nullptr},
      {"wine=no", nullptr, nullptr},
      {"wine=no:", nullptr, nullptr},
      {"wine=maybe: why not", nullptr, nullptr},
      {"wnie=no: misspelt", nullptr, nullptr},
      {"windows=no: not a backend", nullptr, nullptr},
      {"wine=no: a\nwine=no: b", nullptr, nullptr},
      {"no key at all", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    // The [run] section is included so that the only thing left to reject is the [backends] line
    // under test.
    ScenarioFolder folder(std::string("[run]\n[backends]\n") + c.lines + "\n");
    if (c.wineReason == nullptr) {
      EXPECT_THROW((void)scenario::Load(folder.path()), std::runtime_error);
      continue;
    }
    const scenario::Scenario s = scenario::Load(folder.path());
    EXPECT_EQ(scenario::UnsupportedReason(s, scenario::kWineBackend), c.wineReason);
    EXPECT_EQ(scenario::UnsupportedReason(s, scenario::kSimBackend), c.simReason);
  }
}

// Every loadable case lists the same two paths, "/pkgs/a.exe" then "/b.exe", so one expected
// vector checks both the http-tool and the ftp-tool lists.
TEST(ScenarioLoad, ServedToolNeedsItsServerAndAPathInsideIt) {
  const struct {
    const char* servers;
    bool loads;
  } cases[] = {
      {"http=server\nhttp-tool=/pkgs/a.exe\nhttp-tool=/b.exe", true},
      {"http-tool=/pkgs/a.exe", false},
      {"http=server\nhttp-tool=pkgs/a.exe", false},
      {"http=server\nhttp-tool=", false},
      {"ftp=ftp\nftp-tool=/pkgs/a.exe\nftp-tool=/b.exe", true},
      {"ftp-tool=/pkgs/a.exe", false},
      {"http=server\nftp-tool=/pkgs/a.exe", false},
      {"ftp=ftp\nftp-tool=pkgs/a.exe", false},
      {"ftp=ftp\nftp-tool=/", false},
      {"ftp=ftp\nftp-tool=/../a.exe", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.servers);
    ScenarioFolder folder(std::string("[servers]\n") + c.servers + "\n");
    if (!c.loads) {
      EXPECT_THROW((void)scenario::Load(folder.path()), std::runtime_error);
      continue;
    }
    const scenario::ServersSpec servers = scenario::Load(folder.path()).servers;
    const std::vector<std::string> expected{"/pkgs/a.exe", "/b.exe"};
    // Only one of the two lists is filled in a loadable case, so the test compares whichever one
    // is not empty.
    EXPECT_EQ(servers.httpTools.empty() ? servers.ftpTools : servers.httpTools, expected);
  }
}

}  // namespace

namespace {

// A request for a path the scenario says the server must never see fails it,
// with or without a query; other paths, and paths that only start alike, do not.
TEST(ScenarioLoad, RequestsAbsentNameEveryRequestForTheirPaths) {
  // A path without a leading slash is refused at load time rather than at check time.
  ScenarioFolder bad("[requests-absent]\nentity.txt\n");
  EXPECT_THROW(scenario::Load(bad.path()), std::runtime_error);

  ScenarioFolder folder("[requests-absent]\n/entity/a.txt\n/b\n");
  const scenario::Scenario s = scenario::Load(folder.path());
  // Worked through: "GET /entity/a.txt" fails, and so does "GET /entity/a.txt?x=1 (proxy)". "/bb"
  // and "/entity/a.txt.bak" only begin like a listed path, and the POST is for an unlisted path,
  // so exactly two failures come back, in request order.
  const std::vector<std::string> failures = scenario::CheckRequests(
      s, {"GET /entity/a.txt", "POST /wp/x.asp", "GET /entity/a.txt?x=1 (proxy)", "GET /bb", "GET /entity/a.txt.bak"});
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_NE(failures[0].find("GET /entity/a.txt"), std::string::npos);
  EXPECT_NE(failures[1].find("?x=1"), std::string::npos);
}

}  // namespace
