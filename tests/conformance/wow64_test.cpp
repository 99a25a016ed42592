// What the 32-bit program is told and sees: under WoW64 on 64-bit Windows,
// and natively on 32-bit Windows.
#include <algorithm>
#include <cctype>
#include <optional>

#include "tests/conformance/conformance.h"

namespace conformance {
namespace {

// Paths compare without regard to case, as Windows names them.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

class Wow64Conformance : public ConformanceTest {
 protected:
  bool OnWow64() const { return MachineBits() == 64; }
  // One value per kind of machine.
  template <typename T>
  const T& ByBits(const T& sixtyFour, const T& thirtyTwo) const {
    return OnWow64() ? sixtyFour : thirtyTwo;
  }
};

TEST_F(Wow64Conformance, IsWow64ProcessSaysWhetherWindowsIs64Bit) {
  bool wow64 = !OnWow64();
  ASSERT_TRUE(os::IsWow64Process(&wow64));
  EXPECT_EQ(wow64, OnWow64());
}

TEST_F(Wow64Conformance, EnvironmentNamesTheProgramFolders) {
  struct Case {
    const char* name;
    std::optional<std::string> sixtyFour, thirtyTwo;  // nullopt: not set
  };
  const Case cases[] = {
      {"ProgramFiles", "C:\\Program Files (x86)", "C:\\Program Files"},
      {"ProgramFiles(x86)", "C:\\Program Files (x86)", std::nullopt},
      {"ProgramW6432", "C:\\Program Files", std::nullopt},
      {"SystemDrive", "C:", "C:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string>& expected = ByBits(c.sixtyFour, c.thirtyTwo);
    std::string value;
    const bool set = os::GetEnvironmentVariable(c.name, &value);
    ASSERT_EQ(set, expected.has_value()) << value;
    if (set) {
      EXPECT_EQ(Lower(value), Lower(*expected));
    }
  }
}

TEST_F(Wow64Conformance, SpecialFoldersAndTheSystemDirectory) {
  struct Case {
    int csidl;
    const char* sixtyFour;
    const char* thirtyTwo;
  };
  // CSIDL_WINDOWS, _SYSTEM, _PROGRAM_FILES, _PROGRAM_FILESX86,
  // _PROGRAM_FILES_COMMON, _PROGRAM_FILES_COMMONX86.
  const Case cases[] = {
      {36, "C:\\Windows", "C:\\Windows"},
      {37, "C:\\Windows\\SysWOW64", "C:\\Windows\\system32"},
      {38, "C:\\Program Files (x86)", "C:\\Program Files"},
      {42, "C:\\Program Files (x86)", "C:\\Program Files"},
      {43, "C:\\Program Files (x86)\\Common Files", "C:\\Program Files\\Common Files"},
      {44, "C:\\Program Files (x86)\\Common Files", "C:\\Program Files\\Common Files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("CSIDL " + std::to_string(c.csidl));
    std::string path;
    ASSERT_TRUE(os::GetSpecialFolderPath(c.csidl, &path));
    EXPECT_EQ(Lower(path), Lower(ByBits(c.sixtyFour, c.thirtyTwo)));
  }
  // System32 by name even under WoW64: the file system redirects it.
  EXPECT_EQ(Lower(os::GetSystemDirectory()), "c:\\windows\\system32");
}

TEST_F(Wow64Conformance, System32IsSysWow64AndSysnativeTheRealOne) {
  const std::string name = "avdef-conformance-redirect.txt";
  const std::string system32 = "C:\\Windows\\System32\\" + name;
  const std::string sysWow64 = "C:\\Windows\\SysWOW64\\" + name;
  const std::string sysnative = "C:\\Windows\\Sysnative\\" + name;
  struct Cleanup {
    std::vector<std::string> paths;
    ~Cleanup() {
      for (const std::string& p : paths) (void)os::DeleteFile(p);
    }
  } cleanup{{system32, sysWow64, sysnative}};

  WriteFile(system32, "through System32");
  if (!OnWow64()) {
    // 32-bit Windows: System32 is itself, and there is no Sysnative.
    EXPECT_EQ(ReadFile(system32), "through System32");
    std::string bytes;
    EXPECT_NE(os::ReadWholeFile(sysnative, &bytes), 0);
    return;
  }
  EXPECT_EQ(ReadFile(sysWow64), "through System32");
  // The real System32 has no such file until one is written through Sysnative,
  // and that one is not what System32 shows the program.
  std::string bytes;
  EXPECT_NE(os::ReadWholeFile(sysnative, &bytes), 0);
  WriteFile(sysnative, "through Sysnative");
  EXPECT_EQ(ReadFile(sysnative), "through Sysnative");
  EXPECT_EQ(ReadFile(system32), "through System32");
  // Windows leaves drivers\etc alone: the same folder through either name.
  const std::string hosts = "drivers\\etc\\avdef-conformance-hosts.txt";
  cleanup.paths.push_back("C:\\Windows\\Sysnative\\" + hosts);
  WriteFile("C:\\Windows\\Sysnative\\" + hosts, "not redirected");
  EXPECT_EQ(ReadFile("C:\\Windows\\System32\\" + hosts), "not redirected");
}

}  // namespace
}  // namespace conformance
