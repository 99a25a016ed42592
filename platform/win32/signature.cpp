// Authenticode checks through WinVerifyTrust, and the signer's name from the
// state the check keeps (the certificate it verified, not one read again).
#include <cstdio>
#include <string>

#include "platform/win32/win32_api.h"

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

namespace os {

namespace {

// Converts with the ANSI code page: the first call counts the wide characters and the second fills
// them. An empty path gives n == 0, which skips the second call and yields an empty string.
std::wstring WidenPath(const std::string& text) {
  const int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// System message texts end in a carriage return and line feed, which the substr drops. A code with
// no text, say 0x80001234, falls back to "trust error 0x80001234".
std::string ReasonFor(uint32_t code) {
  std::string text;
  if (FormatMessage(code, false, &text) && text.size() >= 2) return text.substr(0, text.size() - 2);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "trust error 0x%08X", static_cast<unsigned>(code));
  return buffer;
}

// The simple display name of the first signer's certificate; "" when the
// state holds none.
std::string SignerName(HANDLE state) {
  // Reads the signer from the state that the verify step leaves open, so it only works between the
  // VERIFY and CLOSE calls in Verify.
  CRYPT_PROVIDER_DATA* provider = ::WTHelperProvDataFromStateData(state);
  if (provider == nullptr) return {};
  CRYPT_PROVIDER_SGNR* signer = ::WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
  if (signer == nullptr || signer->csCertChain == 0 || signer->pasCertChain == nullptr) return {};
  const CERT_CONTEXT* cert = signer->pasCertChain[0].pCert;
  if (cert == nullptr) return {};
  // The first call returns the length including the terminating null, so a size of 1 means an
  // empty name; the resize below drops that null.
  const DWORD size = ::CertGetNameStringA(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
  if (size <= 1) return {};
  std::string name(size, '\0');
  ::CertGetNameStringA(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(), size);
  name.resize(size - 1);
  return name;
}

// WinVerifyTrust on the file at path, or on held (read through the handle)
// when it is given.
uint32_t Verify(const std::string& path, HANDLE held, std::string* reason, std::string* signer) {
  // file.pcwszFilePath points into widePath, so widePath must outlive both WinVerifyTrust calls.
  const std::wstring widePath = WidenPath(path);
  WINTRUST_FILE_INFO file = {};
  file.cbStruct = sizeof(file);
  file.pcwszFilePath = widePath.c_str();
  file.hFile = held;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  WINTRUST_DATA data = {};
  data.cbStruct = sizeof(data);
  data.dwUIChoice = WTD_UI_NONE;
  // No revocation check and only cached URL retrieval, so the check fetches no certificate data
  // over the network.
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
  const LONG status = ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  // The signer is read before the close call below releases hWVTStateData; the close runs whatever
  // the verify status was.
  if (status == ERROR_SUCCESS) *signer = SignerName(data.hWVTStateData);
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  if (status == ERROR_SUCCESS) return 0;
  const uint32_t code = static_cast<uint32_t>(status);
  *reason = ReasonFor(code);
  return code;
}

}  // namespace

uint32_t VerifyFileSignature(const std::string& path, std::string* reason, std::string* signer) {
  signer->clear();
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    // A directory is reported as ERROR_FILE_NOT_FOUND. signer was cleared first, so every failure
    // path leaves it empty.
    const DWORD err = attributes == INVALID_FILE_ATTRIBUTES ? ::GetLastError() : ERROR_FILE_NOT_FOUND;
    *reason = ReasonFor(err);
    return err;
  }
  return Verify(path, nullptr, reason, signer);
}

uint32_t VerifyFileSignature(const FileHandle& held, const std::string& path, std::string* reason,
                             std::string* signer) {
  signer->clear();
  if (!held.valid()) {
    *reason = ReasonFor(ERROR_INVALID_HANDLE);
    return ERROR_INVALID_HANDLE;
  }
  // path goes into WINTRUST_FILE_INFO beside the handle, but the file content is read through the
  // handle.
  return Verify(path, static_cast<HANDLE>(held.get()), reason, signer);
}

}  // namespace os
