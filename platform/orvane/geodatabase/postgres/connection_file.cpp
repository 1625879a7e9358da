#include "connection_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>

#include "failure.h"
#include "orvane/geodatabase/factory.h"

namespace orvane::geodatabase::detail::pg {
namespace {

constexpr const char* kSection = "[drav]";

// A line break or other control character in a value would start a new key
// of the file; such values are refused rather than written.
void check_value(const std::string& what, const std::string& value) {
  for (unsigned char c : value)
    if (c < 0x20 || c == 0x7f) fail(E_INVALIDARG, "The connection property " + what + " holds a control character");
}

// The password file's fields escape ':' and '\'.
std::string pgpass_escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == ':' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// An empty server, port, database or user matches any.
std::string pgpass_field(const std::string& s) { return s.empty() ? "*" : pgpass_escaped(s); }

// Writes a file readable by its owner only: a fresh temporary beside it,
// then renamed over the old one so a reader never sees half a file.
void write_private(const std::string& path, const std::string& text) {
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  ::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) fail(E_FAIL, "Cannot write the connection file \"" + path + "\": " + std::strerror(errno));
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      fail(E_FAIL, "Cannot write the connection file \"" + path + "\": " + std::strerror(e));
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    fail(E_FAIL, "Cannot write the connection file \"" + path + "\": " + std::strerror(e));
  }
}

std::map<std::string, std::string> read_section(const std::string& path) {
  std::ifstream in(path);
  if (!in) fail(E_FAIL, "Cannot read the connection file \"" + path + "\"");
  std::map<std::string, std::string> out;
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inside = line == kSection;
      continue;
    }
    auto eq = line.find('=');
    if (!inside || eq == std::string::npos) continue;
    out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  if (out.empty()) fail(E_INVALIDARG, "\"" + path + "\" is not a connection file");
  return out;
}

}  // namespace

void write_connection_file(const std::string& path, const ConnectionProperties& props,
                           const std::optional<std::string>& password) {
  check_value("SERVER", props.server);
  check_value("INSTANCE", props.instance);
  check_value("DATABASE", props.database);
  check_value("USER", props.user);
  if (props.database.empty()) fail(E_INVALIDARG, "The connection property DATABASE is empty");
  // The port is the server's own when left out; one that is no port would
  // be written and fail only at every later open.
  if (!props.instance.empty()) {
    unsigned long port = 0;
    const bool digits =
        props.instance.size() <= 5 && props.instance.find_first_not_of("0123456789") == std::string::npos;
    if (digits) port = std::stoul(props.instance);
    if (!digits || port < 1 || port > 65535)
      fail(E_INVALIDARG,
           "The connection property INSTANCE is no port: \"" + props.instance + "\" (a whole number from 1 to 65535)");
  }
  std::string text = std::string(kSection) + "\n";
  if (!props.server.empty()) text += "host=" + props.server + "\n";
  if (!props.instance.empty()) text += "port=" + props.instance + "\n";
  text += "dbname=" + props.database + "\n";
  if (!props.user.empty()) text += "user=" + props.user + "\n";
  if (password) {
    check_value("PASSWORD", *password);
    std::string passfile = path + ".pgpass";
    write_private(passfile, pgpass_field(props.server) + ":" + pgpass_field(props.instance) + ":" +
                                pgpass_field(props.database) + ":" + pgpass_field(props.user) + ":" +
                                pgpass_escaped(*password) + "\n");
    text += "passfile=" + passfile + "\n";
  }
  write_private(path, text);
}

ConnectionProperties read_connection_file(const std::string& path) {
  auto keys = read_section(path);
  return {keys["host"], keys["port"], keys["dbname"], keys["user"]};
}

std::vector<std::pair<std::string, std::string>> connection_keywords(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& [k, v] : read_section(path)) {
    // Only the keys this file is made of; a password written into it by
    // hand is not used.
    if (k == "host" || k == "port" || k == "dbname" || k == "user" || k == "passfile") out.emplace_back(k, v);
  }
  return out;
}

bool holds_password(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos || line.find_first_not_of(" \t") == line.find('#')) continue;
    std::string key;
    for (char c : line.substr(0, eq))
      if (c != ' ' && c != '\t') key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (key == "password") return true;
  }
  return false;
}

}  // namespace orvane::geodatabase::detail::pg

namespace orvane::geodatabase {

bool connection_file_holds_password(std::u16string_view path) {
  return detail::pg::holds_password(com::to_utf8(path));
}

}  // namespace orvane::geodatabase
