/*
 * Starts the loopback HTTP and FTP servers that a scenario's [servers] section names and puts
 * their addresses in place of the {HTTP}, {HTTP_PORT}, {FTP} and {FTP_PORT} placeholders.
 * ScenarioServers owns the servers for a run and collects the address map. WriteServerAddresses
 * then applies that map to the machine's .ini files, and ExpandServerAddresses applies it to the
 * scenario's expectations and run arguments. When tool paths are served over FTP, a temporary copy
 * of the folder is served instead and deleted after both servers stop.
 */
#include "tests/scenario/network.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace scenario {

namespace {

// Replaces every occurrence of each name and continues the search after the inserted value, so a
// value that contains its own name cannot loop. "{FTP}" is not part of "{FTP_PORT}" because of its
// closing brace, so the two never clash.
std::string Replaced(std::string text, const std::map<std::string, std::string>& addresses) {
  for (const auto& [name, value] : addresses) {
    size_t at = 0;
    while ((at = text.find(name, at)) != std::string::npos) {
      text.replace(at, name.size(), value);
      at += value.size();
    }
  }
  return text;
}

}  // namespace

ScenarioServers::ScenarioServers(const Scenario& s, const fs::path& toolBinary) {
  const ServersSpec& spec = s.servers;
  if (!spec.httpFolder.empty()) {
    std::map<std::string, HttpRule> rules;
    // Each rule is a kind (status, delay or cut) with a "/path|number" value split at its last
    // bar. For example, status with "/a.exe|404" gives /a.exe a 404, and several rules for one
    // path merge into one HttpRule.
    for (const auto& [kind, value] : spec.httpRules) {
      const size_t bar = value.rfind('|');
      const std::string path = value.substr(0, bar);
      const long long n = std::stoll(value.substr(bar + 1));
      HttpRule& rule = rules[path];
      if (kind == "status") rule.status = static_cast<int>(n);
      else if (kind == "delay") rule.delayMs = static_cast<int>(n);
      else rule.cutAfter = n;
    }
    http_ = std::make_unique<HttpFolderServer>(s.folder / spec.httpFolder, rules, spec.proxyAuth);
    for (const std::string& path : spec.httpTools) http_->ServeFile(path, toolBinary);
    addresses_["{HTTP}"] = http_->BaseUrl();
    addresses_["{HTTP_PORT}"] = std::to_string(http_->port());
  }
  if (!spec.ftpFolder.empty()) {
    fs::path root = s.folder / spec.ftpFolder;
    if (!spec.ftpTools.empty()) {
      // The scenario's own folder stays as it is in the tree.
      std::string pattern = (fs::temp_directory_path() / "avdef-ftp-XXXXXX").string();
      if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error(s.name + ": no folder for the FTP copy");
      ftpCopy_ = pattern;
      fs::copy(root, ftpCopy_, fs::copy_options::recursive);
      // The leading slash of each tool path is dropped to place the tool under the copy,
      // overwriting any file already there.
      for (const std::string& path : spec.ftpTools) {
        const fs::path target = ftpCopy_ / path.substr(1);
        fs::create_directories(target.parent_path());
        fs::copy_file(toolBinary, target, fs::copy_options::overwrite_existing);
      }
      root = ftpCopy_;
    }
    ftp_ = std::make_unique<FtpFolderServer>(root);
    // A port of 0 means the server did not start.
    if (ftp_->port() == 0) throw std::runtime_error(s.name + ": FTP server: " + ftp_->error());
    addresses_["{FTP}"] = "127.0.0.1:" + std::to_string(ftp_->port());
    addresses_["{FTP_PORT}"] = std::to_string(ftp_->port());
  }
}

std::vector<std::string> ScenarioServers::HttpRequests() const {
  return http_ ? http_->Requests() : std::vector<std::string>();
}

ScenarioServers::~ScenarioServers() {
  // The servers first: the FTP server still serves the copy.
  ftp_.reset();
  http_.reset();
  // The error_code form keeps a failed removal from throwing out of the destructor.
  if (!ftpCopy_.empty()) {
    std::error_code ec;
    fs::remove_all(ftpCopy_, ec);
  }
}

void WriteServerAddresses(const fs::path& machine, const std::map<std::string, std::string>& addresses) {
  // Reads only files whose extension is .ini in any case, and rewrites a file only when a
  // placeholder changed it, in binary so its line ends are kept.
  if (addresses.empty() || !fs::exists(machine / "drive_c")) return;
  for (const auto& entry : fs::recursive_directory_iterator(machine / "drive_c")) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".ini") continue;
    std::string text = ReadFile(entry.path());
    const std::string replaced = Replaced(text, addresses);
    if (replaced != text) std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << replaced;
  }
}

void ExpandServerAddresses(Scenario* s, const std::map<std::string, std::string>& addresses) {
  // fileCounts, fileAbsent and requestsAbsent keep their text; only these lines, the expected file
  // lines and the run arguments change.
  for (std::vector<std::string>* lines : {&s->log, &s->logAbsent, &s->logSim, &s->stderrTexts}) {
    for (std::string& line : *lines) line = Replaced(line, addresses);
  }
  for (ExpectedFile& f : s->files) {
    for (std::string& line : f.lines) line = Replaced(line, addresses);
  }
  for (Run& run : s->runs) {
    for (std::string& arg : run.args) arg = Replaced(arg, addresses);
  }
}

}  // namespace scenario
