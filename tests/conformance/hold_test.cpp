// Holding a file from its check to its use: a package opened sharing only
// reading can still be read, checked and started, while no write, rename or
// delete (the agent's own included) can change it until the hold ends.
#include "tests/conformance/conformance.h"

namespace conformance {
namespace {

using HoldConformance = ConformanceTest;

TEST_F(HoldConformance, AHeldFileRefusesEveryChangeUntilItsHoldEnds) {
  const std::string original = "MZ the package as it was checked";
  const struct {
    const char* name;
    long (*change)(const std::string& held, const std::string& other);
    long refused;
  } cases[] = {
      {"rewritten", [](const std::string& held, const std::string&) { return os::WriteWholeFile(held, "MZ other"); },
       os::kErrorSharingViolation},
      {"opened to append",
       [](const std::string& held, const std::string&) {
         os::FileHandle f;
         return os::OpenFile(held, os::OpenMode::kAppendExisting, &f);
       },
       os::kErrorSharingViolation},
      {"deleted", [](const std::string& held, const std::string&) { return os::DeleteFile(held); },
       os::kErrorSharingViolation},
      {"renamed away", [](const std::string& held, const std::string& other) { return os::MoveFileEx(held, other); },
       os::kErrorSharingViolation},
      {"copied over", [](const std::string& held, const std::string& other) { return os::CopyFile(other, held, false); },
       os::kErrorSharingViolation},
      // Replacing a file that is open is refused before sharing is looked at.
      {"replaced by a rename", [](const std::string& held, const std::string& other) { return os::MoveFileEx(other, held); },
       os::kErrorAccessDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string held = Scratch("held.exe"), other = Scratch("other.exe");
    WriteFile(held, original);
    WriteFile(other, "MZ planted");
    {
      os::FileHandle hold;
      ASSERT_EQ(os::OpenFileForHold(held, &hold), 0);
      EXPECT_EQ(c.change(held, other), c.refused);
      EXPECT_EQ(ReadFile(held), original) << "reading goes on while it is held";
      // Another reader that shares reading may hold it too.
      os::FileHandle second;
      EXPECT_EQ(os::OpenFileForHold(held, &second), 0);
    }
    EXPECT_EQ(c.change(held, other), 0) << "the hold is over";
    (void)os::DeleteFile(held);
    (void)os::DeleteFile(other);
  }
}

TEST_F(HoldConformance, OnlyAnExistingFileNobodyWritesCanBeHeld) {
  const std::string written = Scratch("written.bat");
  WriteFile(written, "@echo off\r\n");
  os::FileHandle writer;
  ASSERT_EQ(os::OpenFile(written, os::OpenMode::kAppendExisting, &writer), 0);
  const struct {
    const char* name;
    std::string path;
    long expected;
  } cases[] = {
      {"open for writing", written, os::kErrorSharingViolation},
      {"missing file", Scratch("absent.exe"), os::kErrorFileNotFound},
      {"missing folder", Scratch("absent\\x.exe"), os::kErrorPathNotFound},
      {"a folder", folder(), os::kErrorAccessDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    os::FileHandle hold;
    EXPECT_EQ(os::OpenFileForHold(c.path, &hold), c.expected);
    EXPECT_FALSE(hold.valid());
  }
}

TEST_F(HoldConformance, AHeldPackageIsCheckedThroughItsHandleAndStarts) {
  const struct {
    const char* name;
    std::string path;
    uint32_t code;
    std::string signer;
  } checks[] = {
      {"signed", kSignedFolder + "\\signed.exe", 0, kSignerName},
      {"unsigned", kSignedFolder + "\\unsigned.exe", os::kTrustNoSignature, ""},
  };
  for (const auto& c : checks) {
    SCOPED_TRACE(c.name);
    os::FileHandle hold;
    ASSERT_EQ(os::OpenFileForHold(c.path, &hold), 0);
    std::string reason, signer = "left over";
    EXPECT_EQ(os::VerifyFileSignature(hold, c.path, &reason, &signer), c.code) << reason;
    EXPECT_EQ(signer, c.signer);
  }

  // The program started from the held file is the held file; the hold still
  // keeps it while the process runs.
  const std::string tool = StandIn("package.exe", "exit=5\r\nruns=1000\r\n");
  os::FileHandle hold;
  ASSERT_EQ(os::OpenFileForHold(tool, &hold), 0);
  os::ProcessHandle process;
  uint32_t pid = 0;
  ASSERT_EQ(os::CreateProcess("\"" + tool + "\"", true, &process, &pid), 0);
  EXPECT_EQ(os::DeleteFile(tool), os::kErrorSharingViolation);
  ASSERT_EQ(os::WaitForSingleObject(process, 20000), os::kWaitObject0);
  uint32_t code = 0;
  ASSERT_TRUE(os::GetExitCodeProcess(process, &code));
  EXPECT_EQ(code, 5u);
}

}  // namespace
}  // namespace conformance
