/*
 * Wraps the Win32 registry calls for keys under HKEY_LOCAL_MACHINE. Each call takes a path
 * relative to that root and returns the Win32 status code. Opened and created keys go to the
 * caller's RegKey, and the handle-based calls return ERROR_INVALID_HANDLE for a RegKey that holds
 * none.
 */
#include <algorithm>
#include <vector>

#include "platform/win32/win32_api.h"

namespace os {
namespace {

HKEY Raw(const RegKey& key) { return static_cast<HKEY>(key.get()); }

}  // namespace

// key is set only on success, so a failed open leaves the caller's RegKey unchanged.
long RegOpenKeyEx(const std::string& path, uint32_t access, RegKey* key) {
  HKEY opened = nullptr;
  const LONG result =
      ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, static_cast<REGSAM>(access), &opened);
  if (result == ERROR_SUCCESS) *key = RegKey(opened);
  return result;
}

long RegOpenKey(const std::string& path, RegKey* key) {
  HKEY opened = nullptr;
  const LONG result = ::RegOpenKeyA(HKEY_LOCAL_MACHINE, path.c_str(), &opened);
  if (result == ERROR_SUCCESS) *key = RegKey(opened);
  return result;
}

// name is taken up to the first null. ERROR_NO_MORE_ITEMS comes back once index passes the last
// subkey.
long RegEnumKey(const RegKey& key, uint32_t index, uint32_t bufferSize, std::string* name) {
  if (!key.valid()) return ERROR_INVALID_HANDLE;
  std::vector<char> buffer(std::max<uint32_t>(bufferSize, 1), '\0');
  const LONG result = ::RegEnumKeyA(Raw(key), index, buffer.data(), bufferSize);
  if (result == ERROR_SUCCESS) name->assign(buffer.data());
  return result;
}

// With data null, this only reports the type and the size needed. Otherwise *size is the byte
// count to read; on ERROR_MORE_DATA it becomes the size needed, so a caller can query the size
// first and then read.
long RegQueryValueEx(const RegKey& key, const std::string& valueName, uint32_t* type,
                     std::string* data, uint32_t* size) {
  if (!key.valid()) return ERROR_INVALID_HANDLE;
  DWORD valueType = REG_NONE;
  if (data == nullptr) {
    DWORD needed = 0;
    const LONG result =
        ::RegQueryValueExA(Raw(key), valueName.c_str(), nullptr, &valueType, nullptr, &needed);
    if (result == ERROR_SUCCESS) {
      if (type != nullptr) *type = valueType;
      if (size != nullptr) *size = needed;
    }
    return result;
  }
  if (size == nullptr) return ERROR_INVALID_PARAMETER;

  DWORD length = *size;
  std::vector<BYTE> buffer(std::max<uint32_t>(length, 1));
  const LONG result =
      ::RegQueryValueExA(Raw(key), valueName.c_str(), nullptr, &valueType, buffer.data(), &length);
  if (result == ERROR_MORE_DATA) {
    *size = length;
  } else if (result == ERROR_SUCCESS) {
    // length is the byte count returned, which for string types can include the terminating null.
    data->assign(reinterpret_cast<const char*>(buffer.data()), length);
    *size = length;
    if (type != nullptr) *type = valueType;
  }
  return result;
}

long RegCreateKeyEx(const std::string& path, uint32_t access, RegKey* key) {
  HKEY created = nullptr;
  const LONG result = ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                                        static_cast<REGSAM>(access), nullptr, &created, nullptr);
  if (result == ERROR_SUCCESS) *key = RegKey(created);
  return result;
}

// Stores data's bytes as given under type; for string types, the caller includes any terminating
// null it wants stored.
long RegSetValueEx(const RegKey& key, const std::string& valueName, uint32_t type,
                   const std::string& data) {
  if (!key.valid()) return ERROR_INVALID_HANDLE;
  // RegSetValueExA counts in a string's NUL on its own when the byte after the
  // data is one; a byte that is not keeps the size exactly as given.
  std::vector<BYTE> bytes(data.begin(), data.end());
  bytes.push_back('x');
  return ::RegSetValueExA(Raw(key), valueName.c_str(), 0, type, bytes.data(),
                          static_cast<DWORD>(data.size()));
}

// Splits path at its last backslash, opens the parent with KEY_ALL_ACCESS added to access, and
// deletes the named key with all its subkeys and values. A path with no backslash opens the root
// itself as parent.
long RegDeleteTree(const std::string& path, uint32_t access) {
  const size_t sep = path.find_last_of('\\');
  const std::string parentPath = sep == std::string::npos ? std::string() : path.substr(0, sep);
  const std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
  HKEY parent = nullptr;
  LONG result = ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, parentPath.c_str(), 0,
                                static_cast<REGSAM>(access | KEY_ALL_ACCESS), &parent);
  if (result != ERROR_SUCCESS) return result;
  result = ::RegDeleteTreeA(parent, name.c_str());
  ::RegCloseKey(parent);
  return result;
}

}  // namespace os
