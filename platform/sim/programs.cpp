#include "platform/sim/programs.h"

#include <fstream>
#include <sstream>

namespace sim {
namespace {

bool HasExtension(const std::string& name) { return name.find('.') != std::string::npos; }

bool IsAbsolute(const std::string& path) { return path.size() >= 2 && path[1] == ':'; }

}  // namespace

std::string BaseName(const std::string& path) {
  const size_t sep = path.find_last_of("\\/");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string FolderOf(const std::string& path) {
  const size_t sep = path.find_last_of("\\/");
  return sep == std::string::npos ? std::string() : path.substr(0, sep);
}

std::string Extension(const std::string& path) {
  const std::string base = BaseName(path);
  const size_t dot = base.rfind('.');
  return dot == std::string::npos ? std::string() : Upper(base.substr(dot));
}

std::string StripExe(const std::string& upperName) {
  if (upperName.size() > 4 && upperName.substr(upperName.size() - 4) == ".EXE") {
    return upperName.substr(0, upperName.size() - 4);
  }
  return upperName;
}

namespace {

bool IsBuiltin(const std::string& name) {
  const std::string n = StripExe(Upper(name));
  return n == "REGSVR32" || n == "CMD" || n == "SYSTEMINFO";
}

}  // namespace

std::string Unquote(std::string token) {
  token = Trim(token);
  if (token.size() >= 2 && token.front() == '"' && token.back() == '"') return token.substr(1, token.size() - 2);
  return token;
}

std::string Combine(const std::string& folder, const std::string& relative) {
  if (IsAbsolute(relative)) return relative;
  if (!relative.empty() && relative[0] == '\\') return "C:" + relative;
  std::vector<std::string> parts;
  if (!SplitWindowsPath(folder + "\\" + relative, &parts)) return {};
  std::string out = "C:";
  for (const std::string& p : parts) out += "\\" + p;
  return parts.empty() ? "C:\\" : out;
}

namespace {

// The Windows path of an existing program file: the name as given, then with
// the extensions Windows tries.
std::string ExistingProgram(const std::string& candidate) {
  if (candidate.empty() || PathKey(candidate).empty()) return {};
  if (HasExtension(BaseName(candidate))) return os::FileExists(candidate) ? candidate : std::string();
  for (const char* ext : {".exe", ".bat", ".cmd"})
    if (os::FileExists(candidate + ext)) return candidate + ext;
  return {};
}

}  // namespace

std::string FindProgram(const std::string& rawToken, const std::string& cwd) {
  const std::string token = Unquote(rawToken);
  if (token.empty()) return {};
  const std::string base = BaseName(token);
  const bool bare = base == token;
  if (IsBuiltin(base)) {
    const std::string folder = bare ? M().systemDirectory : FolderOf(token);
    const std::string key = PathKey(folder);
    if (bare || key == PathKey(M().systemDirectory) || key == "C:\\WINDOWS\\SYSWOW64" ||
        key == "C:\\WINDOWS\\SYSTEM32") {
      return folder + "\\" + (HasExtension(base) ? base : base + ".exe");
    }
  }
  if (!bare) return ExistingProgram(cwd.empty() ? token : Combine(cwd, token));
  std::vector<std::string> folders;
  if (!cwd.empty()) folders.push_back(cwd);
  for (const std::string& f : {FolderOf(M().programPath), M().systemDirectory, std::string("C:\\Windows")})
    folders.push_back(f);
  for (const std::string& folder : folders) {
    const std::string found = ExistingProgram(folder + "\\" + token);
    if (!found.empty()) return found;
  }
  return {};
}

ProgramSpec SpecFor(const std::string& image) {
  const auto& programs = M().programs;
  const std::string base = Upper(BaseName(image));
  for (const std::string& key : {PathKey(image), base, StripExe(base)}) {
    auto it = programs.find(key);
    if (it != programs.end()) return it->second;
  }
  return {};
}

// First token of a command line: quoted, or up to the first blank.
std::string FirstToken(const std::string& commandLine, std::string* rest) {
  const std::string t = Trim(commandLine);
  size_t end = 0;
  if (!t.empty() && t[0] == '"') {
    end = t.find('"', 1);
    end = end == std::string::npos ? t.size() : end + 1;
  } else {
    end = t.find_first_of(" \t");
    if (end == std::string::npos) end = t.size();
  }
  if (rest != nullptr) *rest = Trim(t.substr(end));
  return t.substr(0, end);
}

// The arguments of a command line as a C runtime splits them (quotes group
// and are removed; 2n backslashes before a quote are n, 2n+1 escape it).
std::vector<std::string> SplitArguments(const std::string& text) {
  std::vector<std::string> args;
  std::string current;
  bool inQuotes = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      size_t n = 0;
      while (i < text.size() && text[i] == '\\') ++n, ++i;
      if (i < text.size() && text[i] == '"') {
        current.append(n / 2, '\\');
        if (n % 2 == 1) {
          current += '"';
        } else {
          inQuotes = !inQuotes;
        }
        any = true;
      } else {
        current.append(n, '\\');
        --i;
      }
      any = true;
    } else if (c == '"') {
      inQuotes = !inQuotes;
      any = true;
    } else if ((c == ' ' || c == '\t') && !inQuotes) {
      if (any) args.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) args.push_back(current);
  return args;
}

std::string ReadHostFile(const std::string& host) {
  std::ifstream in(host, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string ReadWindowsFile(const std::string& path) {
  const Resolved r = Resolve(path);
  return r.exists && !r.isDir ? ReadHostFile(r.host) : std::string();
}

std::string AgentFolder() { return FolderOf(M().programPath); }

}  // namespace sim
