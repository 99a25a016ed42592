// The sim's Authenticode check: a signature belongs to the bytes it was made
// for, so a package replaced by an error page or cut off in transit fails as
// WinVerifyTrust's hash comparison makes it fail, whatever its name.
#include <stdlib.h>

#include <gtest/gtest.h>

#include "platform/os.h"
#include "tests/platform/sim/sim_fixture.h"

namespace {

constexpr uint32_t kBadDigest = 0x80096010;  // TRUST_E_BAD_DIGEST
// kPackageHost is the same file as kPackage, named relative to the temporary machine's folder,
// where drive_c stands for C:.
const std::string kPackage = "C:\\Program Files (x86)\\Agent\\AVUpdate\\NortonDefinition.exe";
const std::string kPackageHost = "drive_c/Program Files (x86)/Agent/AVUpdate/NortonDefinition.exe";

struct Checked {
  uint32_t code = 0;
  std::string reason, signer;
};

// Returns the verification code together with the reason and signer that os::VerifyFileSignature
// fills in, so one assertion can show the reason when the code is wrong.
Checked Check(const std::string& path) {
  Checked c;
  c.code = os::VerifyFileSignature(path, &c.reason, &c.signer);
  return c;
}

class SimSignatures : public ::testing::Test {
 protected:
  // Clears the served-tool variable after every test so a case that set it cannot reach later
  // tests in the same process.
  void TearDown() override { unsetenv("AVDEFUPDATE_SIGNED_DOWNLOAD"); }
  simtest::TempMachine machine;
};

TEST_F(SimSignatures, ASignatureBelongsToTheContentItWasMadeFor) {
  const std::string tool = "MZ\x7f" "ELF the served stand-in tool " + std::string(4096, 't');
  const std::string html = "<html><body>503 Service Unavailable</body></html>";
  const struct {
    const char* name;
    bool atLoad;           // the package is in the machine when it loads (else downloaded later)
    bool servedDeclared;   // AVDEFUPDATE_SIGNED_DOWNLOAD names the served tool
    std::string later;     // what the file holds when it is checked
    uint32_t code;
  } cases[] = {
      {"as it was at load", true, false, tool, 0},
      {"replaced by an error page", true, false, html, kBadDigest},
      {"cut short", true, false, tool.substr(0, 1000), kBadDigest},
      {"downloaded whole", false, true, tool, 0},
      {"downloaded cut off", false, true, tool.substr(0, tool.size() - 1), kBadDigest},
      {"downloaded error page", false, true, html, kBadDigest},
      {"downloaded, nothing declared served", false, false, tool, kBadDigest},
  };
  // Each case gets a fresh machine so the signature listing and files of one case cannot carry
  // into the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    simtest::TempMachine m;
    // The listing marks the package valid with a signer, but the check passes only when the bytes
    // present at check time are the bytes the signature was bound to: the file present at load, or
    // the served tool named by the variable.
    m.Ini("[Signatures]\r\n" + kPackage + "=valid|Symantec Corporation\r\n");
    m.Write("served.exe", tool);
    // An atLoad case binds the signature to the tool as it stood at load; other cases have no
    // package until the write below, as a download would leave it.
    if (c.atLoad) m.Write(kPackageHost, tool);
    if (c.servedDeclared) {
      setenv("AVDEFUPDATE_SIGNED_DOWNLOAD", (m.dir() + "/served.exe").c_str(), 1);
    } else {
      unsetenv("AVDEFUPDATE_SIGNED_DOWNLOAD");
    }
    ASSERT_EQ(m.Load(), "");
    // The package is overwritten with the case's content after load, so the check sees only that;
    // the last case writes the whole tool yet still fails, because no served file was declared to
    // bind the signature to.
    ASSERT_EQ(os::WriteWholeFile(kPackage, c.later), 0);
    const Checked checked = Check(kPackage);
    EXPECT_EQ(checked.code, c.code) << checked.reason;
    // A signer is reported only on success; a failed check leaves it empty.
    EXPECT_EQ(checked.signer, c.code == 0 ? "Symantec Corporation" : "");
    if (c.code == kBadDigest) {
      EXPECT_EQ(checked.reason, "The digital signature of the object did not verify.");
    }
  }
}

TEST_F(SimSignatures, ACopyKeepsItsSignatureAndAnUnlistedFileHasNone) {
  machine.Ini("[Signatures]\r\nC:\\signed\\a.exe=valid|Contoso Ltd\r\nC:\\signed\\b.exe=invalid: revoked\r\n");
  machine.Write("drive_c/signed/a.exe", "MZ a");
  machine.Write("drive_c/signed/b.exe", "MZ b");
  ASSERT_EQ(machine.Load(), "");
  ASSERT_EQ(os::CopyFile("C:\\signed\\a.exe", "C:\\copy-a.exe", false), 0);
  ASSERT_EQ(os::CopyFile("C:\\signed\\b.exe", "C:\\copy-b.exe", false), 0);
  ASSERT_EQ(os::WriteWholeFile("C:\\other.exe", "MZ other"), 0);

  Checked c = Check("C:\\copy-a.exe");
  EXPECT_EQ(c.code, 0u) << c.reason;
  EXPECT_EQ(c.signer, "Contoso Ltd");
  c = Check("C:\\copy-b.exe");
  EXPECT_EQ(c.code, os::kTrustSubjectNotTrusted);
  EXPECT_EQ(c.reason, "revoked");
  c = Check("C:\\other.exe");
  EXPECT_EQ(c.code, os::kTrustNoSignature);
  EXPECT_EQ(c.reason, "No signature was present in the subject.");
}

}  // namespace
