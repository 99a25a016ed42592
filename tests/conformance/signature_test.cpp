// Authenticode checks: what a package launcher sees of a signed, an unsigned,
// an altered and a missing file, and the signer's name it compares.
#include "tests/conformance/conformance.h"

namespace conformance {
namespace {

using SignatureConformance = ConformanceTest;

struct Verified {
  uint32_t code = 0;
  std::string reason, signer;
};

Verified Verify(const std::string& path) {
  Verified v;
  v.signer = "left over";
  v.code = os::VerifyFileSignature(path, &v.reason, &v.signer);
  return v;
}

TEST_F(SignatureConformance, ASignedFileGivesItsSignersName) {
  const Verified v = Verify(kSignedFolder + "\\signed.exe");
  ASSERT_EQ(v.code, 0u) << v.reason << " (scripts/wine-conformance.sh signs this file)";
  // The whole CN, "/" and "," included, as CertGetNameString gives it.
  EXPECT_EQ(v.signer, kSignerName);
}

TEST_F(SignatureConformance, UnsignedAndMissingFilesFailWithNoSigner) {
  const struct {
    const char* name;
    std::string path;
    uint32_t code;
  } cases[] = {
      {"unsigned", kSignedFolder + "\\unsigned.exe", os::kTrustNoSignature},
      {"missing file", kSignedFolder + "\\absent.exe", os::kErrorFileNotFound},
      {"missing folder", kSignedFolder + "\\absent\\signed.exe", os::kErrorPathNotFound},
      {"a folder", kSignedFolder, os::kErrorFileNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Verified v = Verify(c.path);
    EXPECT_EQ(v.code, c.code) << v.reason;
    EXPECT_NE(v.reason, "");
    EXPECT_EQ(v.signer, "");
  }
}

TEST_F(SignatureConformance, ACopyIsCheckedByItsContent) {
  const std::string bytes = ReadFile(kSignedFolder + "\\signed.exe");
  ASSERT_GT(bytes.size(), 4096u);
  const std::string copy = Scratch("copy.exe"), altered = Scratch("altered.exe");
  WriteFile(copy, bytes);
  std::string changed = bytes;
  changed[4096] = static_cast<char>(changed[4096] ^ 0x5A);  // in the code, which the signature covers
  WriteFile(altered, changed);

  // A signature belongs to the bytes it signs: a copy keeps it everywhere.
  const Verified same = Verify(copy);
  EXPECT_EQ(same.code, 0u) << same.reason;
  EXPECT_EQ(same.signer, kSignerName);

  // TRUST_E_BAD_DIGEST: the signature is there, the file's hash does not match
  // it. The sim keeps no signature inside a file, so an altered copy under a
  // name [Signatures] does not list has none there.
  constexpr uint32_t kBadDigest = 0x80096010;
  const Verified bad = Verify(altered);
  EXPECT_EQ(bad.code, (PerBackend<uint32_t>{os::kTrustNoSignature, kBadDigest, kBadDigest}.Get())) << bad.reason;
  EXPECT_NE(bad.reason, "");
  EXPECT_EQ(bad.signer, "");
}

}  // namespace
}  // namespace conformance
