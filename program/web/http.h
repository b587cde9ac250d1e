#pragma once
// The server's request and reply, free of any socket: handlers are functions from a Request to a Reply,
// so that they run the same under the HTTP adapter and in tests.
#include <cstddef>
#include <functional>
#include <map>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace corvane::web {

// Header fields in arrival order; names compare without regard to ASCII case.
class Headers {
 public:
  // The first value of the field, or "" when absent.
  std::string get(std::string_view name) const;
  bool has(std::string_view name) const;
  // How many fields have that name.
  int count(std::string_view name) const;
  // Replaces every field of that name by one.
  void set(std::string_view name, std::string value);
  void add(std::string_view name, std::string value);
  void remove(std::string_view name);
  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// Reads up to limit bytes of a request body; fails with kBodyTooLarge when the body is longer, without
// reading the rest. Called at most once per request.
using BodyReader = std::function<Result<std::string>(std::size_t limit)>;

inline constexpr std::string_view kBodyTooLarge = "http: request body too large";

// The most a JSON body may hold.
inline constexpr std::size_t kJsonBodyLimit = 4 * 1024 * 1024;

struct Request {
  std::string method;  // "GET", "POST", ...
  std::string target;  // path and query as sent (or the absolute form "http://host/path")
  int version = 11;    // HTTP/1.x as 10 or 11
  std::string path;    // decoded path without the query
  std::string query;   // the text after "?", undecoded
  // The peer as "host:port" ("[host]:port" for IPv6), as the socket gives it; empty when unknown.
  std::string remoteAddress;
  Headers headers;
  // Values of the route pattern's {name} segments, set by the route table.
  std::map<std::string, std::string, std::less<>> pathValues;
  // The most body its route reads, set when the route table places the request; 0 before.
  std::size_t bodyLimit = 0;
  // Stops when the client has gone away while a reply streams, or when the server stops.
  std::stop_token cancelled;

  // A request with a body held in memory (tests).
  static Request make(std::string_view method, std::string_view target, std::string body = {}, Headers headers = {});

  std::string header(std::string_view name) const { return headers.get(name); }
  // The value of the pattern segment {name}, or "".
  std::string pathValue(std::string_view name) const;
  // Sets target, path and query from a request target as sent: origin form ("/path?query") or absolute
  // form ("http://host/path?query", whose path is kept).
  void setTarget(std::string_view sent);
  // One decoded query parameter, or "".
  std::string queryValue(std::string_view name) const;
  // The body, read at most once; see BodyReader.
  Result<std::string> readBody(std::size_t limit);
  bool bodyConsumed() const { return bodyRead_; }

  BodyReader bodyReader;
  // What the route table found when it placed the request, so that its dispatch need not look again;
  // set and read only by that table (placedBy says which one looked).
  const void* placedBy = nullptr;
  const void* placedRoute = nullptr;

 private:
  bool bodyRead_ = false;
};

// The adapter's side of a reply that is sent part by part (event streams).
class ReplyStream {
 public:
  virtual ~ReplyStream() = default;
  // Sends the status line and headers; false when the client is gone.
  virtual bool sendHead(int status, const Headers& headers) = 0;
  // Sends body bytes at once; false when the client is gone.
  virtual bool sendPart(std::string_view bytes) = 0;
};

// What a handler answers: status (200 unless set), headers and body. The body is buffered and sent when
// the handler returns, unless the handler flushes, which sends what is buffered at once (only where the
// adapter offers a ReplyStream). Used by one handler thread at a time.
class Reply {
 public:
  explicit Reply(ReplyStream* stream = nullptr) : stream_(stream) {}

  void setStatus(int status) { status_ = status; }
  int status() const { return status_; }
  void setHeader(std::string_view name, std::string value) { headers_.set(name, std::move(value)); }
  std::string header(std::string_view name) const { return headers_.get(name); }
  const Headers& headers() const { return headers_; }
  Headers& headers() { return headers_; }

  void write(std::string_view bytes) {
    settle();
    body_.append(bytes);
  }
  // The same for bytes the caller gives up: taken without a copy when nothing was written yet.
  void writeOwned(std::string bytes) {
    settle();
    if (body_.empty()) body_ = std::move(bytes);
    else body_.append(bytes);
  }
  // The same for bytes that outlive every reply (a file built into the program): sent from where they
  // lie when nothing else is written, so that a large page costs no copy per request.
  void writeLasting(std::string_view bytes) {
    if (body_.empty() && lasting_.empty()) lasting_ = bytes;
    else write(bytes);
  }
  // The bytes written and not yet flushed.
  const std::string& body() const {
    settle();
    return body_;
  }
  // The same without a copy, for sending.
  std::string_view bodyBytes() const { return lasting_.empty() ? std::string_view(body_) : lasting_; }
  std::string takeBody() {
    settle();
    return std::move(body_);
  }
  void clearBody() {
    body_.clear();
    lasting_ = {};
  }

  bool canFlush() const { return stream_ != nullptr; }
  // Sends the head (first time) and the buffered body. Write errors are not reported: a gone client
  // shows as the request's cancellation.
  void flush();
  bool flushed() const { return headSent_; }

 private:
  ReplyStream* stream_;
  int status_ = 200;
  // Lasting bytes become a copy in body_ once they are read as a string or written to.
  void settle() const {
    if (lasting_.empty()) return;
    body_.assign(lasting_);
    lasting_ = {};
  }

  Headers headers_;
  mutable std::string body_;
  mutable std::string_view lasting_;  // written by writeLasting; then body_ is empty
  bool headSent_ = false;
};

using Handler = std::function<void(Request&, Reply&)>;

// Where the server runs a request's handler. The socket threads are few and shared by every client, so
// only work that never waits may run on them.
enum class Runs {
  // May wait (a model call, the game, a file write, a long poll): on one of the server's handler
  // threads. The default.
  Waiting,
  // Reads memory under short locks and answers at once: on the socket thread, without two thread
  // hand-offs. A request that carries a body still goes to a handler thread, which reads it.
  Quick,
  // An event stream: on a stream thread, counted against the stream connections, not the others.
  Streaming,
};
// Places a request before its body is read: says where its handler runs and sets its bodyLimit.
using Placement = std::function<Runs(Request&)>;

// What a route takes as its request body, and the most it reads. The server reads a body of up to limit
// bytes before the route runs, on the connection's own thread, so that a client that sends slowly holds
// up no handler thread and so no other client's route.
struct RouteBody {
  enum class Kind {
    Json,   // a JSON value: sent as JSON or without a Content-Type
    Bytes,  // bytes of the route's own kind (a recording); never a form or plain text
  };
  Kind kind = Kind::Json;
  std::size_t limit = kJsonBodyLimit;
};

// A request that changes something (any method but GET, HEAD and OPTIONS) whose Content-Type its route
// does not take: a JSON route takes JSON (application/json, or a type ending in "+json") and a request
// without a Content-Type; no route takes the types a web page may send anywhere without asking
// (text/plain, a form). Such a request would reach a route a page on another site aimed at it.
bool refusedContentType(const Request& request, const RouteBody& body);

// The host and port of an absolute-form target ("http://host:port/path"), or "" for any other form.
std::string_view targetAuthority(std::string_view target);

// Decodes %XX escapes ("+" stays a plus); invalid escapes are kept as they are.
std::string percentDecode(std::string_view text);

}  // namespace corvane::web
