#include "program/web/http.h"

namespace corvane::web {
namespace {

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size()) {
      int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += (plusIsSpace && c == '+') ? ' ' : c;
  }
  return out;
}

}  // namespace

std::string Headers::get(std::string_view name) const {
  for (const auto& [k, v] : fields_)
    if (sameName(k, name)) return v;
  return {};
}

bool Headers::has(std::string_view name) const {
  for (const auto& [k, v] : fields_)
    if (sameName(k, name)) return true;
  return false;
}

int Headers::count(std::string_view name) const {
  int n = 0;
  for (const auto& [k, v] : fields_) n += sameName(k, name);
  return n;
}

void Headers::set(std::string_view name, std::string value) {
  remove(name);
  fields_.emplace_back(std::string(name), std::move(value));
}

void Headers::add(std::string_view name, std::string value) {
  fields_.emplace_back(std::string(name), std::move(value));
}

void Headers::remove(std::string_view name) {
  std::erase_if(fields_, [&](const auto& f) { return sameName(f.first, name); });
}

std::string percentDecode(std::string_view text) { return decode(text, false); }

Request Request::make(std::string_view method, std::string_view target, std::string body, Headers headers) {
  Request r;
  r.method = std::string(method);
  r.setTarget(target);
  r.headers = std::move(headers);
  r.bodyReader = [body = std::move(body)](std::size_t limit) -> Result<std::string> {
    if (body.size() > limit) return fail(std::string(kBodyTooLarge));
    return body;
  };
  return r;
}

std::string_view targetAuthority(std::string_view target) {
  std::size_t scheme = target.find("://");
  if (target.starts_with('/') || scheme == std::string_view::npos) return {};
  std::string_view rest = target.substr(scheme + 3);
  return rest.substr(0, rest.find_first_of("/?"));
}

void Request::setTarget(std::string_view sent) {
  target = std::string(sent);
  std::string_view t = sent;
  if (!t.starts_with('/') && t.find("://") != std::string_view::npos) {
    t = t.substr(t.find("://") + 3);
    std::size_t start = t.find_first_of("/?");
    t = start == std::string_view::npos ? std::string_view("/") : t.substr(start);
    if (t.starts_with('?')) t = "/";  // "http://host?q" has the root path; the query is taken below
  }
  query.clear();
  if (auto q = sent.find('?'); q != std::string_view::npos) query = std::string(sent.substr(q + 1));
  if (auto q = t.find('?'); q != std::string_view::npos) t = t.substr(0, q);
  path = percentDecode(t);
}

std::string Request::pathValue(std::string_view name) const {
  auto it = pathValues.find(name);
  return it == pathValues.end() ? std::string() : it->second;
}

std::string Request::queryValue(std::string_view name) const {
  std::string_view rest = query;
  while (!rest.empty()) {
    std::size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    std::size_t eq = pair.find('=');
    std::string key = decode(pair.substr(0, eq), true);
    if (key == name) return eq == std::string_view::npos ? std::string() : decode(pair.substr(eq + 1), true);
  }
  return {};
}

Result<std::string> Request::readBody(std::size_t limit) {
  if (bodyRead_) return std::string();
  bodyRead_ = true;
  if (!bodyReader) return std::string();
  return bodyReader(limit);
}

void Reply::flush() {
  if (!stream_) return;
  if (!headSent_) {
    headSent_ = true;
    stream_->sendHead(status_, headers_);
  }
  if (const std::string_view bytes = bodyBytes(); !bytes.empty()) {
    stream_->sendPart(bytes);
    clearBody();
  }
}

}  // namespace corvane::web

namespace corvane::web {

bool refusedContentType(const Request& request, const RouteBody& body) {
  if (request.method == "GET" || request.method == "HEAD" || request.method == "OPTIONS") return false;
  if (!request.headers.has("Content-Type")) return false;
  std::string type = request.header("Content-Type");
  type = type.substr(0, type.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
  std::size_t start = type.find_first_not_of(" \t");
  type = start == std::string::npos ? std::string() : type.substr(start);
  for (char& c : type)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  if (body.kind == RouteBody::Kind::Json) return !(type == "application/json" || type.ends_with("+json"));
  return type.empty() || type == "text/plain" || type == "application/x-www-form-urlencoded" ||
         type == "multipart/form-data";
}

}  // namespace corvane::web
