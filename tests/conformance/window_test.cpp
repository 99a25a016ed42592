// Windows and image names: how a launcher finds the process behind a tool's
// window and makes sure it is that tool before ending it.
#include <algorithm>
#include <cctype>

#include "tests/conformance/conformance.h"

namespace conformance {
namespace {

using WindowConformance = ConformanceTest;

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

const std::string kTitle = "Avdef Conformance Window";

TEST_F(WindowConformance, TheWindowLeadsToItsProcessAndProgramUntilTheProcessEnds) {
  const std::string tool = StandIn("windowed.exe", "window=" + kTitle + "\r\nruns=30000\r\n");
  EXPECT_EQ(os::FindWindow(kTitle), 0u) << "a window before its program runs";
  os::ProcessHandle process;
  uint32_t pid = 0;
  ASSERT_EQ(os::CreateProcess("\"" + tool + "\"", true, &process, &pid), 0);

  uintptr_t window = 0;
  ASSERT_TRUE(WaitUntil([&] { return (window = os::FindWindow(kTitle)) != 0; }, 20000)) << "no window";
  // The title matches in any letter case; a longer or shorter one does not.
  EXPECT_EQ(os::FindWindow(Upper(kTitle)), window);
  EXPECT_EQ(os::FindWindow(kTitle + " 2"), 0u);
  EXPECT_EQ(os::FindWindow(kTitle.substr(0, kTitle.size() - 1)), 0u);
  EXPECT_EQ(os::GetWindowThreadProcessId(window), pid);

  os::ProcessHandle byId;
  ASSERT_EQ(os::OpenProcess(pid, os::kProcessQueryLimitedInformation, &byId), 0);
  std::string image;
  ASSERT_EQ(os::QueryFullProcessImageName(byId, &image), 0);
  EXPECT_EQ(Upper(image), Upper(tool));

  ASSERT_TRUE(os::TerminateProcess(process, 0));
  ASSERT_EQ(os::WaitForSingleObject(process, 10000), os::kWaitObject0);
  EXPECT_TRUE(WaitUntil([&] { return os::FindWindow(kTitle) == 0; }, 5000)) << "the window outlived its process";
  EXPECT_EQ(os::GetWindowThreadProcessId(window), 0u);
}

TEST_F(WindowConformance, NoWindowNoProcess) {
  EXPECT_EQ(os::FindWindow("Avdef Conformance No Such Window"), 0u);
  EXPECT_EQ(os::GetWindowThreadProcessId(0), 0u);
}

}  // namespace
}  // namespace conformance
