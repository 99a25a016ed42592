/*
 * Runs loopback servers that a scenario's program talks to. An HTTP server serves a folder;
 * per-path rules can force a status, a delay, a cut-off body or a slow send. Redirects and file
 * overrides can be added while it runs, and every request is logged. The constructor binds a port
 * the kernel picks and starts a Serve thread. Serve accepts connections and hands each one to its
 * own worker thread running Handle. mutex_ guards the request log, the redirects and the
 * overrides, and stop_ winds every loop down. The FTP server is a python3 child process that
 * reports its port on stdout.
 */
#include "tests/scenario/servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

namespace scenario {

namespace {

// Returns true when poll reports any event, and hang-up or error counts as one, so callers still
// check recv for zero or a negative result.
bool WaitReadable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) > 0;
}

std::string LowerText(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Loops over partial sends. MSG_NOSIGNAL makes a vanished peer show up as a false return instead
// of raising SIGPIPE.
bool SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Only a '%' followed by two hex digits is decoded: "/a%20b" becomes "/a b". An invalid escape
// such as "%zz" is copied through as it stands.
std::string PercentDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Standard Base64 with '=' padding. Each full three-byte group gives four characters, and the
// leftover one or two bytes give two or three characters padded to four. So 7 input bytes give two
// groups plus "==", 12 characters in all.
std::string Base64(const std::string& in) {
  static const char* const kChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
    out += {kChars[v >> 18], kChars[(v >> 12) & 63], kChars[(v >> 6) & 63], kChars[v & 63]};
  }
  if (i + 1 == in.size()) {
    const uint32_t v = uint8_t(in[i]) << 16;
    out += {kChars[v >> 18], kChars[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == in.size()) {
    const uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
    out += {kChars[v >> 18], kChars[(v >> 12) & 63], kChars[(v >> 6) & 63], '='};
  }
  return out;
}

// Any status not listed still gets a well-formed status line, with the phrase "Status".
std::string Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 407: return "Proxy Authentication Required";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

}  // namespace

void HttpFolderServer::ServeFile(const std::string& path, const fs::path& file) {
  std::lock_guard<std::mutex> lock(mutex_);
  files_[path] = file;
}

void HttpFolderServer::Redirect(const std::string& path, const std::string& location) {
  std::lock_guard<std::mutex> lock(mutex_);
  redirects_[path] = location;
}

// Rules are set only here and never changed later, so Handle reads rules_ without taking the lock.
HttpFolderServer::HttpFolderServer(fs::path root, std::map<std::string, HttpRule> rules, std::string proxyAuth)
    : root_(std::move(root)), rules_(std::move(rules)), proxyAuth_(std::move(proxyAuth)) {
  // sendfile has no MSG_NOSIGNAL: a client killed mid-download (the sweeps
  // kill at every change, downloads included) must not end the test process.
  ::signal(SIGPIPE, SIG_IGN);
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("socket");
  // The zeroed address leaves the port at 0, so bind picks a free port and getsockname reads back
  // the one chosen.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || ::listen(listener_, 16) != 0) {
    ::close(listener_);
    throw std::runtime_error("cannot listen on loopback");
  }
  port_ = ntohs(addr.sin_port);
  // The thread starts last, so Serve only ever sees members that are fully set up.
  thread_ = std::thread([this] { Serve(); });
}

// Serve is joined before the workers, so workers_ has stopped growing before it is walked. A
// worker waiting on a quiet client can hold up destruction for as long as its 5-second read wait.
HttpFolderServer::~HttpFolderServer() {
  stop_ = true;
  thread_.join();
  for (std::thread& t : workers_) t.join();
  ::close(listener_);
}

// Returns a copy taken under the lock, because workers append to the log concurrently.
std::vector<std::string> HttpFolderServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

// The 20 ms poll is what lets Serve notice stop_. A failed accept is simply retried. Each worker
// closes its own socket after Handle, and the threads are joined only in the destructor.
void HttpFolderServer::Serve() {
  while (!stop_) {
    if (!WaitReadable(listener_, 20)) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    workers_.emplace_back([this, client] {
      Handle(client);
      ::close(client);
    });
  }
}

// A body at bytesPerSecond, one second's share at a time; it ends when the
// server stops or the client goes away.
void HttpFolderServer::SendSlowly(int client, const std::string& body, int bytesPerSecond) {
  // Sends one bytesPerSecond chunk, then sleeps up to a second in 10 ms steps so stop_ can cut the
  // wait short. For example, 2500 bytes at 1000 per second go out as 1000, a pause, 1000, a pause,
  // then 500 with no pause after it.
  size_t sent = 0;
  while (!stop_ && sent < body.size()) {
    const size_t n = std::min(body.size() - sent, static_cast<size_t>(bytesPerSecond));
    if (!SendAll(client, body.substr(sent, n))) return;
    sent += n;
    for (int i = 0; i < 100 && !stop_ && sent < body.size(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Handles one request in this order: proxy credentials, rule delay and status, redirects, "..",
// file overrides, {HTTP} pages, then plain files.
void HttpFolderServer::Handle(int client) {
  std::string data;
  size_t headerEnd = std::string::npos;
  char buf[8192];
  // Reads until the blank line that ends the headers, giving up at 1 MiB of data or after 5
  // seconds without new data. An incomplete header gets no answer; the worker just closes the
  // socket.
  while (!stop_ && headerEnd == std::string::npos && data.size() < (1 << 20) && WaitReadable(client, 5000)) {
    const ssize_t n = ::recv(client, buf, sizeof buf, 0);
    if (n <= 0) return;
    data.append(buf, static_cast<size_t>(n));
    headerEnd = data.find("\r\n\r\n");
  }
  if (headerEnd == std::string::npos) return;
  const std::string head = data.substr(0, headerEnd);
  const std::string lowerHead = LowerText(head);
  // Read and drop a request body.
  const size_t cl = lowerHead.find("\r\ncontent-length:");
  if (cl != std::string::npos) {
    // 17 is the length of "\r\ncontent-length:", and strtoul skips the blanks after the colon. The
    // body is read and dropped so that the socket is not closed while request data is still
    // unread.
    const size_t want = std::strtoul(lowerHead.c_str() + cl + 17, nullptr, 10);
    while (!stop_ && data.size() < headerEnd + 4 + want && WaitReadable(client, 5000)) {
      const ssize_t n = ::recv(client, buf, sizeof buf, 0);
      if (n <= 0) break;
      data.append(buf, static_cast<size_t>(n));
    }
  }

  const std::string firstLine = head.substr(0, head.find("\r\n"));
  const size_t sp1 = firstLine.find(' ');
  const size_t sp2 = firstLine.find(' ', sp1 + 1);
  // A request line missing either of its two spaces, as in "GET /x HTTP/1.1", is dropped without
  // an answer.
  if (sp1 == std::string::npos || sp2 == std::string::npos) return;
  const std::string method = firstLine.substr(0, sp1);
  std::string target = firstLine.substr(sp1 + 1, sp2 - sp1 - 1);
  const bool proxied = target.find("://") != std::string::npos;
  if (proxied) {
    const size_t slash = target.find('/', target.find("://") + 3);
    target = slash == std::string::npos ? "/" : target.substr(slash);
  }
  // The query is removed before decoding, so rules, redirects, overrides and the log all key on
  // the bare decoded path.
  const std::string path = PercentDecode(target.substr(0, target.find('?')));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Logged as, for example, "GET /entity/a.txt (proxy)", which is the form CheckRequests matches
    // against.
    requests_.push_back(method + " " + path + (proxied ? " (proxy)" : ""));
  }

  // A HEAD request gets the same headers, including the body's Content-Length, but no body.
  auto answer = [&](int status, const std::string& body, const std::string& extra = "") {
    SendAll(client, "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
                        "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\n" + extra + "Connection: close\r\n\r\n" + (method == "HEAD" ? "" : body));
  };
  auto errorPage = [](int status) {
    return "<html><body><h1>" + std::to_string(status) + " " + Reason(status) + "</h1></body></html>";
  };

  // Only proxied requests are checked. Both the header and the expected Base64 text are
  // lowercased, so the comparison ignores case in the encoded credentials too.
  if (proxied && !proxyAuth_.empty()) {
    const std::string wanted = "proxy-authorization: basic " + LowerText(Base64(proxyAuth_));
    if (lowerHead.find(wanted) == std::string::npos) {
      answer(407, errorPage(407), "Proxy-Authenticate: Basic realm=\"proxy\"\r\n");
      return;
    }
  }

  HttpRule rule;
  const auto it = rules_.find(path);
  if (it != rules_.end()) rule = it->second;
  // Waits in 10 ms steps so that stopping the server interrupts a long delay.
  if (rule.delayMs > 0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(rule.delayMs);
    while (!stop_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (stop_) return;
  // A forced status takes precedence over redirects and files; 204 and 304 are sent with an empty
  // body.
  if (rule.status != 0) {
    answer(rule.status, rule.status == 204 || rule.status == 304 ? std::string() : errorPage(rule.status));
    return;
  }
  std::string location;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto moved = redirects_.find(path);
    if (moved != redirects_.end()) location = moved->second;
  }
  if (!location.empty()) {
    answer(302, errorPage(302), "Location: " + location + "\r\n");
    return;
  }
  // Refuses any path containing "..", including harmless names such as "/a..b".
  if (path.find("..") != std::string::npos) {
    answer(403, errorPage(403));
    return;
  }
  // relative_path drops the leading "/" so the path joins onto root_ instead of replacing it; an
  // override from ServeFile replaces the result.
  fs::path file = root_ / fs::path(path).relative_path();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto served = files_.find(path);
    if (served != files_.end()) file = served->second;
  }
  // A page names this server as {HTTP}, as machine files do: links in vendor
  // pages are full URLs, and the port is known only now.
  std::string ext = file.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Only these extensions are scanned for {HTTP}. Each occurrence is replaced with BaseUrl(), and
  // the search moves past the inserted text so it is never rescanned. Pages without the marker
  // fall through to the byte-for-byte path below.
  if ((ext == ".html" || ext == ".htm" || ext == ".xml" || ext == ".asp") && fs::is_regular_file(file)) {
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.find("{HTTP}") != std::string::npos) {
      for (size_t at = 0; (at = text.find("{HTTP}", at)) != std::string::npos; at += BaseUrl().size()) {
        text.replace(at, 6, BaseUrl());
      }
      const std::string header = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                 std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n";
      // A cutAfter below the page length shortens the body, while Content-Length still states the
      // full substituted length.
      const size_t limit = rule.cutAfter >= 0 && static_cast<size_t>(rule.cutAfter) < text.size()
                               ? static_cast<size_t>(rule.cutAfter)
                               : text.size();
      if (SendAll(client, header) && method != "HEAD") {
        if (rule.slowBytesPerSecond > 0) {
          SendSlowly(client, text.substr(0, limit), rule.slowBytesPerSecond);
        } else {
          SendAll(client, text.substr(0, limit));
        }
      }
      ::shutdown(client, SHUT_RDWR);
      return;
    }
  }
  // A file that cannot be opened, or that is not a regular file (a directory, for example), gets a
  // 404.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st{};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    answer(404, errorPage(404));
    return;
  }
  const int64_t size = st.st_size;
  const std::string header = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                             std::to_string(size) + "\r\nConnection: close\r\n\r\n";
  // Content-Length always announces the full file size. The slow path reads up to the limit with a
  // single pread; the fast path uses sendfile in chunks of at most 4 MiB, and sendfile itself
  // advances offset.
  if (rule.slowBytesPerSecond > 0 && SendAll(client, header) && method != "HEAD") {
    const int64_t limit = rule.cutAfter >= 0 && rule.cutAfter < size ? rule.cutAfter : size;
    std::string body(static_cast<size_t>(limit), '\0');
    const ssize_t got = ::pread(fd, body.data(), body.size(), 0);
    body.resize(got > 0 ? static_cast<size_t>(got) : 0);
    SendSlowly(client, body, rule.slowBytesPerSecond);
  } else if (SendAll(client, header) && method != "HEAD") {
    const int64_t limit = rule.cutAfter >= 0 && rule.cutAfter < size ? rule.cutAfter : size;
    off_t offset = 0;
    while (!stop_ && offset < limit) {
      const ssize_t n = ::sendfile(client, fd, &offset, static_cast<size_t>(std::min<int64_t>(limit - offset, 1 << 22)));
      if (n <= 0) break;
    }
  }
  ::close(fd);
  // A cut-off body ends with the connection, short of its announced length.
  ::shutdown(client, SHUT_RDWR);
}

namespace {

// Anonymous, read-only, passive; prints the port it listens on.
const char* const kFtpScript = R"(
import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.basicConfig(level=logging.ERROR)
authorizer = DummyAuthorizer()
authorizer.add_anonymous(sys.argv[1])
FTPHandler.authorizer = authorizer
FTPHandler.permit_foreign_addresses = False
server = FTPServer(("127.0.0.1", 0), FTPHandler)
print(server.address[1], flush=True)
server.serve_forever()
)";

}  // namespace

// Failures are recorded in error_ instead of thrown, and port_ is set only once a valid port line
// has been read.
FtpFolderServer::FtpFolderServer(const fs::path& root) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    error_ = "pipe failed";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The dup2 onto stdout clears close-on-exec for fd 1 only, so the child keeps its stdout while
  // both original pipe ends close at exec.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const std::string rootText = fs::absolute(root).string();
  // Debian's own python3, where python3-pyftpdlib is installed.
  std::vector<std::string> args{"/usr/bin/python3", "-c", kFtpScript, rootText};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    error_ = "cannot start /usr/bin/python3";
    return;
  }
  // The parent closed its copy of the write end above, so if the child dies the read sees end of
  // file instead of waiting out the timeout.
  pid_ = pid;
  std::string line;
  char ch;
  while (WaitReadable(out[0], 15000) && ::read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
  ::close(out[0]);
  // An empty line or any non-digit is a failed start; pid_ is already set, so the destructor still
  // stops the child.
  if (line.empty() || line.find_first_not_of("0123456789") != std::string::npos) {
    error_ = "pyftpdlib did not start (is python3-pyftpdlib installed? scripts/setup.sh)";
    return;
  }
  port_ = std::stoi(line);
}

// SIGTERM stops the serve_forever loop, and waitpid reaps the child so it does not linger as a
// zombie.
FtpFolderServer::~FtpFolderServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

}  // namespace scenario
