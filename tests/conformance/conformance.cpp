/*
 * Implements the shared fixture and helpers. SetUp prepares the machine, empties a scratch folder
 * under TEMP and removes the scratch key from both registry views. TearDown deletes the folder and
 * the key again, then releases the machine.
 */
#include "tests/conformance/conformance.h"

namespace conformance {

const char* BackendName() {
  switch (CurrentBackend()) {
    case Backend::kSim:
      return "sim";
    case Backend::kWine:
      return "Wine";
    case Backend::kWindows:
      break;
  }
  // kWindows breaks out to here, so any other value also reports "Windows".
  return "Windows";
}

std::string ChildCommandLine() {
  // Quotes the module path so that spaces survive, then appends the flag, run time and exit code,
  // giving "<path>" --conformance-child 3000 7.
  return "\"" + os::GetModuleFileName() + "\" " + kChildFlag + " " + std::to_string(kChildRunsMs) +
         " " + std::to_string(kChildExitCode);
}

void ConformanceTest::SetUp() {
  PrepareMachine();
  std::string temp;
  ASSERT_TRUE(os::GetEnvironmentVariable("TEMP", &temp));
  folder_ = temp + "\\avdef-conformance";
  // What an earlier run that was killed left behind.
  if (os::FolderExists(folder_)) {
    ASSERT_EQ(os::DeleteFolder(folder_), 0);
  }
  ASSERT_EQ(os::CreateDirectory(folder_), 0) << folder_;
  for (uint32_t view : {os::kKeyWow64_32Key, os::kKeyWow64_64Key}) {
    const long deleted = os::RegDeleteTree(kScratchKey, view);
    // A key that is not there already counts as removed.
    ASSERT_TRUE(deleted == 0 || deleted == os::kErrorFileNotFound) << deleted;
  }
}

void ConformanceTest::TearDown() {
  EXPECT_EQ(os::DeleteFolder(folder_), 0);
  for (uint32_t view : {os::kKeyWow64_32Key, os::kKeyWow64_64Key}) {
    const long deleted = os::RegDeleteTree(kScratchKey, view);
    EXPECT_TRUE(deleted == 0 || deleted == os::kErrorFileNotFound) << deleted;
  }
  ReleaseMachine();
}

void ConformanceTest::WriteFile(const std::string& path, const std::string& bytes) const {
  ASSERT_EQ(os::WriteWholeFile(path, bytes), 0) << path;
}

std::string ConformanceTest::ReadFile(const std::string& path) const {
  std::string bytes;
  EXPECT_EQ(os::ReadWholeFile(path, &bytes), 0) << path;
  return bytes;
}

std::string ConformanceTest::StandIn(const std::string& name, const std::string& behaviour) const {
  const std::string path = Scratch(name);
  // Because the overwrite flag is false, an existing file of that name makes the copy fail.
  EXPECT_EQ(os::CopyFile(kStandInTool, path, false), 0) << kStandInTool;
  // The copy reads its behaviour from "<path>.ini", whose [tool] section holds the given lines.
  EXPECT_EQ(os::WriteWholeFile(path + ".ini", "[tool]\r\n" + behaviour), 0);
  return path;
}

}  // namespace conformance
