// Authenticode checks: [Signatures] of machine.ini says which files are
// validly signed and by whom; any other file is unsigned. A signature
// belongs to the bytes it was made for, so a replaced or cut-off file fails
// the check as WinVerifyTrust's hash comparison would.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/sim/state.h"

namespace sim {

namespace {

// TRUST_E_BAD_DIGEST: a signature is there, the file's hash does not match it.
constexpr uint32_t kTrustBadDigest = 0x80096010;

struct Content {
  uint64_t size = 0;
  uint64_t digest = 0;
};

// FNV-1a over the bytes: the sim needs to tell contents apart, not resist
// anyone forging one.
Content DigestOf(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return {bytes.size(), h};
}

bool ReadBytes(const std::string& host, std::string* bytes) {
  std::ifstream in(host, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *bytes = ss.str();
  return true;
}

uint32_t Missing(const Resolved& file, std::string* reason) {
  const uint32_t code = file.valid && file.parentExists ? os::kErrorFileNotFound : os::kErrorPathNotFound;
  std::string text;
  if (os::FormatMessage(code, false, &text) && text.size() >= 2) text.resize(text.size() - 2);
  *reason = text;
  return code;
}

uint32_t Check(const std::string& path, const std::string& host, std::string* reason, std::string* signer) {
  std::string bytes;
  if (!ReadBytes(host, &bytes)) {
    *reason = "Access is denied.";
    return os::kErrorAccessDenied;
  }
  const Content content = DigestOf(bytes);
  const auto matches = [&](const Machine::Signature& s) {
    return s.bound && s.size == content.size && s.digest == content.digest;
  };
  const auto& signatures = M().signatures;
  const auto own = signatures.find(PathKey(path));
  const Machine::Signature* found = nullptr;
  if (own != signatures.end() && matches(own->second)) found = &own->second;
  // A copy keeps the signature of what it copies.
  for (auto it = signatures.begin(); found == nullptr && it != signatures.end(); ++it) {
    if (matches(it->second)) found = &it->second;
  }
  if (found == nullptr) {
    if (own != signatures.end()) {
      *reason = "The digital signature of the object did not verify.";
      return kTrustBadDigest;
    }
    *reason = "No signature was present in the subject.";
    return os::kTrustNoSignature;
  }
  if (found->valid) {
    *signer = found->text;
    return 0;
  }
  *reason = found->text;
  return os::kTrustSubjectNotTrusted;
}

}  // namespace

std::string BindSignatures() {
  Machine& m = M();
  std::string servedBytes;
  bool served = false;
  if (const char* tool = std::getenv("AVDEFUPDATE_SIGNED_DOWNLOAD"); tool != nullptr && *tool != '\0') {
    if (!ReadBytes(tool, &servedBytes)) return std::string("AVDEFUPDATE_SIGNED_DOWNLOAD=") + tool + ": cannot be read";
    served = true;
  }
  for (auto& [key, signature] : m.signatures) {
    const Resolved file = Resolve(key);
    std::string bytes;
    if (file.exists && !file.isDir) {
      if (!ReadBytes(file.host, &bytes)) return "signed file " + key + " cannot be read";
    } else if (served) {
      bytes = servedBytes;
    } else {
      continue;
    }
    const Content content = DigestOf(bytes);
    signature.bound = true;
    signature.size = content.size;
    signature.digest = content.digest;
  }
  return {};
}

}  // namespace sim

namespace os {

uint32_t VerifyFileSignature(const std::string& path, std::string* reason, std::string* signer) {
  signer->clear();
  const sim::Resolved file = sim::Resolve(path);
  if (!file.valid || !file.exists || file.isDir) return sim::Missing(file, reason);
  return sim::Check(path, file.host, reason, signer);
}

uint32_t VerifyFileSignature(const FileHandle& held, const std::string& path, std::string* reason,
                             std::string* signer) {
  signer->clear();
  const sim::HandleData* h = sim::FindHandle(HandleKind::kFile, held.get());
  if (h == nullptr || !h->held) {
    *reason = "The handle is invalid.";
    return kErrorInvalidHandle;
  }
  (void)path;  // the held file is the one checked, whatever name it is given
  return sim::Check(h->windowsPath, h->hostPath, reason, signer);
}

}  // namespace os
