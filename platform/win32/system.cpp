/*
 * Wraps Win32 calls so results come back as ANSI strings, booleans or error codes instead of raw
 * buffers. Strings of unknown length go through FetchString or a retry loop that grows the buffer
 * whenever a call reports that the text was cut. Native handles are closed by kind, and internet
 * handles are passed to CloseInternetHandle so that its table of open times is cleared too.
 * EnsureCom initialises COM once, on the thread of its first caller.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/win32/win32_api.h"

namespace os {

namespace win32 {

// The function-local static runs CoInitializeEx only on the first caller's thread; later calls,
// from any thread, do nothing.
void EnsureCom() {
  // Never uninitialised: COM stays up until the process ends.
  static const HRESULT initialised =
      ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  (void)initialised;
}

// Returns false both when the IsWow64Process query fails and when the process is not running under
// WOW64.
bool On64BitWindows() {
  bool wow64 = false;
  return os::IsWow64Process(&wow64) && wow64;
}

}  // namespace win32

namespace {

// Grows the buffer until an "ANSI string into buffer" call fits; the call
// returns the length written, 0 on failure, or at least the size given when
// the text was cut.
template <typename Call>
bool FetchString(Call call, std::string* out) {
  // Starts at MAX_PATH + 1 = 261 characters. A call that returns 300 (cut) grows the buffer to
  // max(301, 522) = 522 and retries; after 8 attempts that never fit, the result is false.
  std::vector<char> buffer(MAX_PATH + 1);
  for (int attempt = 0; attempt < 8; ++attempt) {
    const DWORD length = call(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return false;
    // A length equal to or above the size given means the text was cut, so only a strictly smaller
    // length is accepted.
    if (length < buffer.size()) {
      out->assign(buffer.data(), length);
      return true;
    }
    buffer.resize(std::max<size_t>(static_cast<size_t>(length) + 1, buffer.size() * 2));
  }
  return false;
}

}  // namespace

bool Startup(int argc, char** argv, std::string* error) {
  // The real machine needs no preparation.
  return true;
}

void CloseInternetHandle(void* raw);  // transfer.cpp: InternetCloseHandle

void CloseNativeHandle(HandleKind kind, void* raw) {
  switch (kind) {
    case HandleKind::kRegKey:
      ::RegCloseKey(static_cast<HKEY>(raw));
      break;
    case HandleKind::kProcess:
    case HandleKind::kFile:
    case HandleKind::kJob:
      ::CloseHandle(static_cast<HANDLE>(raw));
      break;
    case HandleKind::kService:
      ::CloseServiceHandle(static_cast<SC_HANDLE>(raw));
      break;
    case HandleKind::kInternet:
      CloseInternetHandle(raw);
      break;
  }
}

bool GetEnvironmentVariable(const std::string& name, std::string* value) {
  auto read = [](const std::string& variable, std::string* text) {
    // A first call that returns 0 ends in false. A return below size is the length copied; one at
    // or above size is the larger size now needed, so the loop retries with it, at most four
    // times.
    DWORD size = ::GetEnvironmentVariableA(variable.c_str(), nullptr, 0);
    for (int attempt = 0; size != 0 && attempt < 4; ++attempt) {
      std::vector<char> buffer(size);
      const DWORD length = ::GetEnvironmentVariableA(variable.c_str(), buffer.data(), size);
      if (length < size) {
        text->assign(buffer.data(), length);
        return true;
      }
      size = length;  // the variable grew between the calls
    }
    return false;
  };
  return read(name, value);
}

std::string GetSystemDirectory() {
  std::string folder;
  FetchString([](char* buffer, DWORD size) { return ::GetSystemDirectoryA(buffer, size); }, &folder);
  return folder;
}

bool GetSpecialFolderPath(int csidl, std::string* path) {
  // CSIDL_SYSTEM: the 32-bit program's system folder is SysWOW64 on 64-bit
  // Windows.
  if (csidl == CSIDL_SYSTEM && win32::On64BitWindows()) {
    std::string folder;
    if (FetchString([](char* buffer, DWORD size) { return ::GetSystemWow64DirectoryA(buffer, size); },
                    &folder)) {
      *path = folder;
      return true;
    }
  }

  // The shell allocates the ID list, and CoTaskMemFree releases it whether or not a path was
  // found.
  LPITEMIDLIST list = nullptr;
  if (::SHGetSpecialFolderLocation(nullptr, csidl, &list) != S_OK ||
      list == nullptr) {
    return false;
  }
  char buffer[MAX_PATH + 1] = {};
  const bool found = ::SHGetPathFromIDListA(list, buffer) != FALSE;
  ::CoTaskMemFree(list);
  if (!found) return false;
  *path = buffer;
  return true;
}

std::string GetModuleFileName() {
  std::string path;
  // A cut path comes back as exactly `size` characters, so FetchString grows.
  FetchString([](char* buffer, DWORD size) { return ::GetModuleFileNameA(nullptr, buffer, size); },
              &path);
  return path;
}

std::string GetCommandLineArgs() {
  // Skips the program name: up to the closing quote when it is quoted, otherwise up to the first
  // space or tab, then the blanks after it. For a quoted "C:\a b\p.exe" followed by -x y, the
  // result is -x y.
  const char* line = ::GetCommandLineA();
  if (line == nullptr) return {};
  const char* p = line;
  if (*p == '"') {
    ++p;
    while (*p != '\0' && *p != '"') ++p;
    if (*p == '"') ++p;
  } else {
    while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
  }
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

bool IsWow64Process(bool* wow64) {
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
  // IsWow64Process is looked up at run time, so the program still loads where kernel32 lacks it;
  // in that case the function returns false.
  HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
  if (kernel == nullptr) return false;
  auto call = reinterpret_cast<IsWow64ProcessFn>(
      reinterpret_cast<void*>(::GetProcAddress(kernel, "IsWow64Process")));
  if (call == nullptr) return false;
  BOOL result = FALSE;
  if (!call(::GetCurrentProcess(), &result)) return false;
  *wow64 = result != FALSE;
  return true;
}

bool GetVersionEx(uint32_t* major, uint32_t* minor) {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!::GetVersionExA(&info)) return false;
  *major = info.dwMajorVersion;
  *minor = info.dwMinorVersion;
  return true;
}

bool FormatMessage(uint32_t code, bool wininet, std::string* text) {
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS;
  HMODULE module = nullptr;
  bool loaded = false;
  if (wininet) {
    module = ::GetModuleHandleA("wininet.dll");
    if (module == nullptr) {
      // By full path, so that no wininet.dll beside the program is taken.
      module = ::LoadLibraryA((GetSystemDirectory() + "\\wininet.dll").c_str());
      loaded = module != nullptr;
    }
    if (module == nullptr) return false;
    flags |= FORMAT_MESSAGE_FROM_HMODULE;
  } else {
    flags |= FORMAT_MESSAGE_FROM_SYSTEM;
  }

  char* message = nullptr;
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the call store an allocated pointer in message, hence the
  // cast of &message and the LocalFree. A library loaded here is freed after use; one that was
  // already loaded is not.
  const DWORD length = ::FormatMessageA(flags, module, code, 0, reinterpret_cast<char*>(&message),
                                        0, nullptr);
  if (length != 0 && message != nullptr) text->assign(message, length);
  if (message != nullptr) ::LocalFree(message);
  if (loaded) ::FreeLibrary(module);
  return length != 0;
}

std::string AnsiToUtf8(const std::string& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // ANSI to UTF-8 goes through UTF-16, each step sizing first and filling second; a failed
  // conversion yields an empty string.
  const int wideLength = ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  if (wideLength <= 0) return {};
  std::wstring wide(static_cast<size_t>(wideLength), L'\0');
  (void)::MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), wideLength);
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string utf8(static_cast<size_t>(length), '\0');
  (void)::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

LocalTime Now() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  LocalTime t;
  t.year = now.wYear;
  t.month = now.wMonth;
  t.day = now.wDay;
  t.hour = now.wHour;
  t.minute = now.wMinute;
  t.second = now.wSecond;
  t.millisecond = now.wMilliseconds;
  return t;
}

void Sleep(uint32_t milliseconds) { ::Sleep(milliseconds); }

bool AcquireSingleInstance() {
  // Global: a copy started in another session (the service's or a user's)
  // counts too. The handle is kept open until the process ends.
  HANDLE mutex = ::CreateMutexA(nullptr, FALSE, "Global\\avdefupdate-single-instance");
  // GetLastError is read at once, before any other call can change it. ERROR_ALREADY_EXISTS with a
  // valid handle means another copy holds the name, so this handle is closed and false is
  // returned.
  const DWORD error = ::GetLastError();
  if (mutex == nullptr) {
    // The name exists but belongs to a copy running as someone else.
    return error != ERROR_ACCESS_DENIED;
  }
  if (error == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(mutex);
    return false;
  }
  return true;
}

uint32_t GetLastError() { return ::GetLastError(); }

}  // namespace os
