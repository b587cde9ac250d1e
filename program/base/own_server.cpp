/*
 * Keeps one port number per program and tells whether a URL leads back to it. The check cuts the
 * URL into scheme, authority, host and port, and answers false at the first piece that does not
 * fit. Hosts are compared as text, with no name lookup.
 */
#include "program/base/own_server.h"

#include <atomic>
#include <charconv>

#include "program/base/program.h"
#include "program/base/text.h"

namespace corvane {
namespace {

struct OwnServer {
  std::atomic<int> port{0};
};

bool loopbackHost(std::string_view host) {
  const std::string lower = lowerAscii(host);
  return lower == "localhost" || lower == "[::1]" || lower.starts_with("127.");
}

}  // namespace

void setOwnServerPort(int port) { part<OwnServer>().port.store(port); }

int ownServerPort() { return part<OwnServer>().port.load(); }

bool callsOwnServer(std::string_view url) {
  const int own = ownServerPort();
  if (own <= 0) return false;
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return false;
  const std::string name = lowerAscii(url.substr(0, scheme));
  if (name != "http" && name != "https") return false;
  std::string_view authority = url.substr(scheme + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // Drops a user:password@ prefix, which would otherwise be read as part of the host.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority, port;
  if (authority.starts_with('[')) {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    // The host keeps its brackets, as the colons inside them do not start a port: [::1]:8080
    // splits into [::1] and 8080.
    host = authority.substr(0, close + 1);
    if (close + 1 < authority.size() && authority[close + 1] == ':') port = authority.substr(close + 2);
  } else if (std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (!loopbackHost(host)) return false;
  // The scheme's default stands when no port is named. A named port must be digits to its end, so
  // 80a answers false.
  int number = name == "https" ? 443 : 80;
  if (!port.empty() && std::from_chars(port.data(), port.data() + port.size(), number).ptr != port.data() + port.size())
    return false;
  return number == own;
}

}  // namespace corvane
