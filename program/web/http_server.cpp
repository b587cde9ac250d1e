#include "program/web/http_server.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <atomic>
#include <condition_variable>
#include <future>
#include <limits>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "platform/listen.h"
#include "program/base/background.h"
#include "program/base/log.h"

namespace corvane::web {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using ErrorCode = beast::error_code;

constexpr std::uint32_t kHeaderLimit = 64 * 1024;
constexpr std::size_t kFirstRead = 4096;
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

std::int64_t steadyNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// What a connection is doing: which connection gives up its slot when all are taken.
enum class Phase : int { Idle, Reading, Handling, Streaming };

struct Connection : std::enable_shared_from_this<Connection> {
  explicit Connection(tcp::socket s) : socket(std::move(s)) {}

  tcp::socket socket;  // its executor is the one socket thread that serves the connection
  std::string peer;    // "host:port" ("[host]:port" for IPv6); empty when the system did not say
  beast::flat_buffer buffer;
  std::stop_source cancel;          // the request's cancellation: client gone, slot taken back or server stopping
  std::atomic<bool> broken{false};  // a streamed write failed; nothing more is sent
  // Set by the thread that moves the connection on (its socket thread, or the handler reading the body);
  // read by the acceptor when it looks for a slot to take back.
  std::atomic<Phase> phase{Phase::Idle};
  std::atomic<std::int64_t> phaseSince{0};
  // When the operation under way must have ended (steady nanoseconds), 0 for none. The server's sweep
  // closes a connection past it: cheaper than a timer per operation.
  std::atomic<std::int64_t> deadline{0};
  // Guarded by the server's connection mutex.
  bool isStream = false;
  bool evicted = false;

  void setPhase(Phase p) {
    phaseSince.store(steadyNanos(), std::memory_order_relaxed);
    phase.store(p, std::memory_order_relaxed);
  }
  void expiresAfter(std::chrono::milliseconds timeout) {
    deadline.store(steadyNanos() + std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count(),
                   std::memory_order_relaxed);
  }
  void expiresNever() { deadline.store(0, std::memory_order_relaxed); }

  // From a handler thread: runs initiate(done) on the socket thread and waits for done. The socket
  // threads run until every connection has ended, and operations have deadlines, so the wait ends.
  template <class Initiate>
  std::pair<ErrorCode, std::size_t> await(Initiate initiate) {
    std::promise<std::pair<ErrorCode, std::size_t>> done;
    auto result = done.get_future();
    net::dispatch(socket.get_executor(), [&, self = shared_from_this()] {
      initiate([&done](ErrorCode ec, std::size_t n) { done.set_value({ec, n}); });
    });
    return result.get();
  }

  // On the socket thread.
  void close() {
    ErrorCode ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
  }

  // On the socket thread, once a stream's head is out: reads until the client closes, so that a client
  // that left is noticed at once rather than at the next write. Bytes sent on a stream are unused.
  void watchForClose() {
    if (buffer.size() > kHeaderLimit) buffer.consume(buffer.size());
    socket.async_read_some(buffer.prepare(1024), [self = shared_from_this()](ErrorCode ec, std::size_t n) {
      if (ec) {
        self->cancel.request_stop();
        return;
      }
      self->buffer.commit(n);
      self->watchForClose();
    });
  }
};

// The reply's head as Beast would write it: the status line, the handler's headers in order, then
// Content-Length and, where the version's default differs, Connection. The body follows it in the same
// write, from where the handler left it.
std::string formatHead(int status, unsigned version, const Headers& headers, std::size_t length, bool keepAlive) {
  std::string out;
  out.reserve(256);
  out += version >= 11 ? "HTTP/1.1 " : "HTTP/1.0 ";
  char number[24];
  out.append(number, std::to_chars(number, number + sizeof number, status).ptr);
  out += ' ';
  auto reason = http::obsolete_reason(static_cast<http::status>(status));
  out.append(reason.data(), reason.size());
  out += "\r\n";
  for (const auto& [name, value] : headers.fields()) {
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
  }
  // A 304 has no body and must not give a length other than the full answer's: it gives none.
  if (status != 304) {
    out += "Content-Length: ";
    out.append(number, std::to_chars(number, number + sizeof number, length).ptr);
    out += "\r\n";
  }
  if (version >= 11 && !keepAlive) out += "Connection: close\r\n";
  if (version < 11 && keepAlive) out += "Connection: keep-alive\r\n";
  out += "\r\n";
  return out;
}

// Streams a reply from a handler thread: chunked on HTTP/1.1, plain bytes until the connection closes on
// HTTP/1.0. Each write must complete within the write time-out, else the connection closes.
class ConnectionStream final : public ReplyStream {
 public:
  ConnectionStream(Connection& connection, unsigned version, std::chrono::milliseconds timeout)
      : c_(connection), version_(version), timeout_(timeout) {}

  bool sendHead(int status, const Headers& headers) override {
    started_ = true;
    http::response<http::empty_body> head{static_cast<http::status>(status), version_};
    for (const auto& [name, value] : headers.fields()) head.insert(name, value);
    head.keep_alive(false);
    if (version_ >= 11) head.chunked(true);
    http::response_serializer<http::empty_body> serializer{head};
    auto [ec, n] = c_.await([&](auto done) {
      c_.expiresAfter(timeout_);
      http::async_write_header(c_.socket, serializer, std::move(done));
    });
    c_.expiresNever();
    if (!check(ec)) return false;
    net::dispatch(c_.socket.get_executor(), [self = c_.shared_from_this()] { self->watchForClose(); });
    return true;
  }

  bool sendPart(std::string_view bytes) override {
    if (c_.broken || bytes.empty()) return !c_.broken;
    auto [ec, n] = c_.await([&](auto done) {
      c_.expiresAfter(timeout_);
      if (version_ >= 11)
        net::async_write(c_.socket, http::make_chunk(net::const_buffer(bytes.data(), bytes.size())), std::move(done));
      else net::async_write(c_.socket, net::const_buffer(bytes.data(), bytes.size()), std::move(done));
    });
    c_.expiresNever();
    return check(ec);
  }

  void finish() {
    if (!started_ || c_.broken || version_ < 11) return;
    auto [ec, n] = c_.await([&](auto done) {
      c_.expiresAfter(timeout_);
      net::async_write(c_.socket, http::make_chunk_last(), std::move(done));
    });
    c_.expiresNever();
    check(ec);
  }

 private:
  bool check(const ErrorCode& ec) {
    if (!ec) return true;
    c_.broken = true;
    c_.cancel.request_stop();
    return false;
  }

  Connection& c_;
  unsigned version_;
  std::chrono::milliseconds timeout_;
  bool started_ = false;
};

// Runs work on a pool thread and resumes the coroutine on its own strand when the work is done; false
// when the pool refused it (the server is stopping).
template <class Work>
net::awaitable<bool> offload(BackgroundPool& pool, Work& work) {
  co_return co_await net::async_initiate<decltype(net::use_awaitable), void(bool)>(
      [&pool, &work](auto handler) {
        // The pool takes copyable work; the coroutine's handler is move-only.
        auto done = std::make_shared<decltype(handler)>(std::move(handler));
        auto finish = [done](bool ran) {
          auto executor = net::get_associated_executor(*done);
          net::post(executor, [done, ran] { (*done)(ran); });
        };
        if (!pool.submit("web request", [&work, finish](std::stop_token) {
              work();
              finish(true);
            }))
          finish(false);
      },
      net::use_awaitable);
}

bool isParseError(const ErrorCode& ec) {
  return ec.category() == http::make_error_code(http::error::bad_method).category() &&
         ec != http::error::end_of_stream && ec != http::error::partial_message;
}

}  // namespace

struct HttpServer::Impl {
  Impl(Handler h, Options o)
      : handler(std::move(h)),
        options(std::move(o)),
        sockets(socketThreads(options.ioThreads)),
        handlerPool(std::max(1, options.handlerThreads),
                    2 * static_cast<std::size_t>(options.maxConnections + options.maxStreams), "web handlers"),
        streamPool(std::max(1, options.maxStreams), 2 * static_cast<std::size_t>(options.maxStreams) + 8,
                   "web streams") {}

  // One socket thread with a context of its own: a connection stays on one thread, so its operations
  // need no strand and the contexts no locking between threads.
  struct SocketThread {
    net::io_context io{1};
    net::executor_work_guard<net::io_context::executor_type> work{io.get_executor()};
    std::jthread thread;
  };
  static std::vector<std::unique_ptr<SocketThread>> socketThreads(int count) {
    std::vector<std::unique_ptr<SocketThread>> out;
    for (int i = 0; i < std::max(1, count); ++i) out.push_back(std::make_unique<SocketThread>());
    return out;
  }

  Handler handler;
  Options options;
  std::vector<std::unique_ptr<SocketThread>> sockets;  // the first also runs the acceptor and the sweep
  tcp::acceptor acceptor{sockets.front()->io};
  net::steady_timer roomTimer{sockets.front()->io};
  net::steady_timer sweepTimer{sockets.front()->io};
  std::size_t nextSocketThread = 0;  // acceptor only
  bool running = false;              // threads started; listen and stop only
  BackgroundPool handlerPool;
  BackgroundPool streamPool;
  std::atomic<int> port{0};
  std::atomic<bool> waitingForRoom{false};

  mutable std::mutex
      mutex;  // guards connections, the counts below, stopping, and each connection's isStream and evicted
  std::condition_variable allClosed;
  std::list<std::shared_ptr<Connection>> connections;
  int ordinary = 0, streams = 0;                // open connections of each kind
  int ordinaryEvicted = 0, streamsEvicted = 0;  // of those, told to close and not yet gone
  bool stopping = false;

  net::io_context& acceptorContext() { return sockets.front()->io; }

  net::awaitable<void> acceptLoop() {
    for (;;) {
      ErrorCode ec;
      auto& io = sockets[nextSocketThread++ % sockets.size()]->io;
      tcp::socket socket = co_await acceptor.async_accept(io, net::redirect_error(net::use_awaitable, ec));
      if (ec == net::error::operation_aborted || !acceptor.is_open()) co_return;
      if (ec) {
        // Out of descriptors or buffers passes; anything else ends the serving.
        if (ec == net::error::no_descriptors || ec == net::error::no_buffer_space ||
            ec == net::error::connection_aborted || ec == net::error::no_memory) {
          roomTimer.expires_after(std::chrono::milliseconds(50));
          co_await roomTimer.async_wait(net::redirect_error(net::use_awaitable, ec));
          continue;
        }
        if (options.failed) options.failed(ec.message());
        co_return;
      }
      // While every slot is busy the newcomer waits here and later ones wait in the listen queue: slots
      // come free as requests end or time out.
      while (!makeRoom()) {
        waitingForRoom = true;
        roomTimer.expires_after(std::chrono::milliseconds(250));
        co_await roomTimer.async_wait(net::redirect_error(net::use_awaitable, ec));
        waitingForRoom = false;
        if (!acceptor.is_open()) co_return;
      }
      start(std::move(socket));
    }
  }

  // Closes the connections whose operation has outlived its deadline, ten times a second.
  net::awaitable<void> sweepLoop() {
    for (;;) {
      ErrorCode ec;
      sweepTimer.expires_after(std::chrono::milliseconds(100));
      co_await sweepTimer.async_wait(net::redirect_error(net::use_awaitable, ec));
      if (ec) co_return;
      std::int64_t now = steadyNanos();
      std::lock_guard lock(mutex);
      if (stopping) co_return;
      for (const auto& c : connections) {
        std::int64_t deadline = c->deadline.load(std::memory_order_relaxed);
        if (deadline == 0 || deadline > now) continue;
        c->expiresNever();
        net::post(c->socket.get_executor(), [c] {
          c->cancel.request_stop();
          c->close();
        });
      }
    }
  }

  // On the acceptor's thread: true when there is a slot for one more ordinary connection. When all are
  // in use, the connection that has kept the server waiting longest gives its slot up, if it has been
  // idle or reading a single request for stalledAfter: a keep-alive client between two requests is
  // idle only for a moment, and a client that holds a request back has stalled.
  bool makeRoom() {
    std::lock_guard lock(mutex);
    if (stopping || ordinary - ordinaryEvicted < options.maxConnections) return true;
    std::int64_t stalled = std::chrono::duration_cast<std::chrono::nanoseconds>(options.stalledAfter).count();
    auto spare = [stalled](const Connection& c, std::int64_t now) {
      Phase phase = c.phase.load(std::memory_order_relaxed);
      return (phase == Phase::Idle || phase == Phase::Reading) &&
             now - c.phaseSince.load(std::memory_order_relaxed) >= stalled;
    };
    std::int64_t now = steadyNanos();
    std::shared_ptr<Connection> victim;
    for (const auto& c : connections) {
      if (c->isStream || c->evicted || !spare(*c, now)) continue;
      if (!victim || c->phaseSince.load(std::memory_order_relaxed) < victim->phaseSince.load(std::memory_order_relaxed))
        victim = c;
    }
    if (!victim) return false;
    victim->evicted = true;
    ++ordinaryEvicted;
    net::post(victim->socket.get_executor(), [this, victim, spare] {
      // It may have started a request since it was chosen (or its bytes are here); then it stays.
      ErrorCode ignored;
      if (spare(*victim, steadyNanos()) && !(victim->phase == Phase::Idle && victim->socket.available(ignored) > 0)) {
        victim->cancel.request_stop();
        return victim->close();
      }
      std::lock_guard lock(mutex);
      victim->evicted = false;
      --ordinaryEvicted;
    });
    return true;
  }

  void start(tcp::socket socket) {
    ErrorCode ignored;
    socket.set_option(tcp::no_delay(true), ignored);  // replies are small and written whole
    socket.non_blocking(true, ignored);               // replies are first written at once (writeAll)
    auto connection = std::make_shared<Connection>(std::move(socket));
    // The peer is asked once: a system call per request was a visible share of a small reply's cost.
    ErrorCode peerError;
    if (const auto peer = connection->socket.remote_endpoint(peerError); !peerError) {
      const std::string host = peer.address().to_string();
      connection->peer = (peer.address().is_v6() ? "[" + host + "]" : host) + ":" + std::to_string(peer.port());
    }
    connection->setPhase(Phase::Idle);  // idle since it was accepted, in the order of arrival
    {
      std::lock_guard lock(mutex);
      if (stopping) return;  // the socket closes with the connection
      connections.push_back(connection);
      ++ordinary;
    }
    net::co_spawn(connection->socket.get_executor(), session(connection), net::detached);
  }

  // The connection's slot is given back however the coroutine ends (also when it is destroyed
  // unfinished because the server stops).
  struct SessionEnd {
    Impl& server;
    std::shared_ptr<Connection> c;
    ~SessionEnd() {
      c->cancel.request_stop();
      c->close();
      server.release(c);
    }
  };

  void release(const std::shared_ptr<Connection>& c) {
    {
      std::lock_guard lock(mutex);
      connections.remove(c);
      (c->isStream ? streams : ordinary) -= 1;
      if (c->evicted) (c->isStream ? streamsEvicted : ordinaryEvicted) -= 1;
      if (connections.empty()) allClosed.notify_all();
    }
    if (waitingForRoom) net::post(acceptorContext(), [this] { roomTimer.cancel(); });
  }

  // Moves the connection from the ordinary slots to the stream slots, closing the oldest stream when
  // those are all taken: a stream client that never reads must not keep a dashboard from its stream.
  void becomeStream(const std::shared_ptr<Connection>& c) {
    std::lock_guard lock(mutex);
    if (streams - streamsEvicted >= options.maxStreams) {
      for (const auto& other : connections) {
        if (!other->isStream || other->evicted) continue;
        other->evicted = true;
        ++streamsEvicted;
        other->cancel.request_stop();
        net::post(other->socket.get_executor(), [other] { other->close(); });
        break;  // the list is in order of arrival: the first is the oldest
      }
    }
    c->isStream = true;
    --ordinary;
    ++streams;
    if (waitingForRoom) net::post(acceptorContext(), [this] { roomTimer.cancel(); });
  }

  net::awaitable<void> session(std::shared_ptr<Connection> c) {
    SessionEnd end{*this, c};
    try {
      while (co_await serveOne(c)) {
      }
    } catch (const std::exception& e) {
      logf("web: connection ended: {}", e.what());
    }
  }

  // Writes head and body, at once when the socket takes them all (most replies: one system call for
  // both), else as the client reads them, each wait bounded by the write time-out; false when the
  // client is gone.
  net::awaitable<bool> writeAll(Connection& c, std::string_view head, std::string_view body = {}) {
    std::array<net::const_buffer, 2> parts{net::buffer(head.data(), head.size()),
                                           net::buffer(body.data(), body.size())};
    const std::size_t total = head.size() + body.size();
    // Leaves in parts what is still to be written.
    auto advance = [&parts](std::size_t n) {
      for (auto& part : parts) {
        std::size_t used = std::min(n, part.size());
        part += used;
        n -= used;
      }
    };
    ErrorCode ec;
    std::size_t written = c.socket.write_some(parts, ec);
    if (ec == net::error::would_block || ec == net::error::try_again) {
      written = 0;
      ec = {};
    }
    advance(written);
    while (!ec && written < total) {
      c.expiresAfter(options.writeTimeout);
      std::size_t n = co_await c.socket.async_write_some(parts, net::redirect_error(net::use_awaitable, ec));
      c.expiresNever();
      written += n;
      advance(n);
    }
    co_return !ec;
  }

  // Feeds the parser from the buffer, reading more until done() holds; the read waits are bounded by
  // timeout. Returns the parser's error, end_of_stream when the client closed before a request began.
  template <class Parser, class Done>
  net::awaitable<ErrorCode> parse(Connection& c, Parser& parser, Done done, std::chrono::milliseconds timeout) {
    ErrorCode ec;
    for (;;) {
      if (c.buffer.size() > 0) {
        std::size_t used = parser.put(c.buffer.data(), ec);
        c.buffer.consume(used);
        if (ec == http::error::need_more) ec = {};
        if (ec || done()) co_return ec;
        if (used > 0 && c.buffer.size() > 0) continue;  // the body comes part by part
      } else if (done()) {
        co_return ec;
      }
      c.expiresAfter(timeout);
      std::size_t n =
          co_await c.socket.async_read_some(c.buffer.prepare(kFirstRead), net::redirect_error(net::use_awaitable, ec));
      c.expiresNever();
      if (ec == net::error::eof) {
        if (!parser.got_some()) co_return http::error::end_of_stream;
        ec = {};
        parser.put_eof(ec);
        co_return ec ? ec : ErrorCode(http::error::partial_message);
      }
      if (ec) co_return ec;
      c.buffer.commit(n);
    }
  }

  // A request that is not HTTP gets an answer before the connection closes.
  net::awaitable<void> answerMalformed(Connection& c, const ErrorCode& why) {
    bool tooLarge = why == http::error::header_limit;
    Headers headers;
    headers.set("Content-Type", "application/json");
    headers.set("Cache-Control", "no-store");
    std::string_view body =
        tooLarge ? "{\"error\":\"request headers too large\"}\n" : "{\"error\":\"malformed request\"}\n";
    co_await writeAll(c, formatHead(tooLarge ? 431 : 400, 11, headers, body.size(), false), body);
  }

  // Reads and answers one request; false when the connection is to be closed.
  net::awaitable<bool> serveOne(const std::shared_ptr<Connection>& connection) {
    Connection& c = *connection;
    ErrorCode ec;
    if (c.phase != Phase::Idle) c.setPhase(Phase::Idle);
    http::request_parser<http::string_body> parser;
    parser.header_limit(kHeaderLimit);
    // The handler chooses the limit when it reads the body. (Not boost::none: this Beast compares the
    // length with the empty optional and refuses every body.)
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    parser.eager(false);
    if (c.buffer.size() == 0) {
      c.expiresAfter(options.headerTimeout);  // the wait for a request and its headers together
      std::size_t n =
          co_await c.socket.async_read_some(c.buffer.prepare(kFirstRead), net::redirect_error(net::use_awaitable, ec));
      if (ec) co_return false;
      c.buffer.commit(n);
    }
    c.setPhase(Phase::Reading);
    ec = co_await parse(
        c, parser, [&] { return parser.is_header_done(); }, options.headerTimeout);
    if (ec) {
      if (isParseError(ec)) co_await answerMalformed(c, ec);
      co_return false;
    }

    auto& head = parser.get();
    Request request;
    request.method = std::string(head.method_string());
    request.setTarget(std::string_view(head.target().data(), head.target().size()));
    request.version = static_cast<int>(head.version());
    for (const auto& f : head) request.headers.add(std::string(f.name_string()), std::string(f.value()));
    request.cancelled = c.cancel.get_token();
    request.remoteAddress = c.peer;

    // The body is read here, before the handler runs, so that a client that never sends it, or sends it
    // slowly, holds a slot that can be taken back rather than a handler thread that other clients' routes
    // wait for. The read-ahead covers the most the route reads; a longer body is left for the handler,
    // which refuses it without reading it.
    Runs runs = options.placement ? options.placement(request) : Runs::Waiting;
    const std::size_t readAhead = request.bodyLimit > 0 ? request.bodyLimit : options.bodyReadAhead;
    bool bodyFailed = false;
    bool tooLarge = false;
    if (!parser.is_done() && parser.content_length().value_or(0) <= readAhead) {
      if (beast::iequals(head[http::field::expect], "100-continue") && !(co_await writeAll(c, kContinue)))
        co_return false;
      parser.body_limit(readAhead);
      parser.eager(true);
      ec = co_await parse(
          c, parser, [&] { return parser.is_done(); }, options.bodyTimeout);
      if (ec != http::error::body_limit && ec) co_return false;  // gone, or too slow: nobody to answer
      tooLarge = bodyFailed = ec == http::error::body_limit;
    }
    if (runs == Runs::Quick && !parser.is_done() && !tooLarge)
      runs = Runs::Waiting;  // the body is read off this thread
    if (runs == Runs::Streaming) becomeStream(connection);

    // Called on the handler's thread; only a body past the read-ahead is read from the socket. What it
    // needs sits behind one pointer, so that the reader fits the function's own storage: no allocation.
    struct BodyState {
      Impl& server;
      Connection& c;
      http::request_parser<http::string_body>& requestParser;
      bool& tooLarge;
      bool& bodyFailed;
    } bodyState{*this, c, parser, tooLarge, bodyFailed};
    request.bodyReader = [state = &bodyState](std::size_t limit) -> Result<std::string> {
      Connection& c = state->c;
      auto& parser = state->requestParser;
      bool& bodyFailed = state->bodyFailed;
      const auto& options = state->server.options;
      const bool tooLarge = state->tooLarge;
      auto& head = parser.get();
      if (tooLarge) return corvane::fail(std::string(kBodyTooLarge));
      if (parser.is_done()) {
        if (parser.get().body().size() > limit) return corvane::fail(std::string(kBodyTooLarge));
        return std::move(parser.get().body());
      }
      if (auto length = parser.content_length(); length && *length > limit) {
        bodyFailed = true;
        return corvane::fail(std::string(kBodyTooLarge));
      }
      c.setPhase(Phase::Reading);
      if (beast::iequals(head[http::field::expect], "100-continue")) {
        auto [e, m] = c.await([&](auto done) {
          c.expiresAfter(options.writeTimeout);
          net::async_write(c.socket, net::const_buffer(kContinue.data(), kContinue.size()), std::move(done));
        });
        if (e) {
          bodyFailed = true;
          return corvane::fail(e.message());
        }
      }
      parser.body_limit(limit);
      auto [e, m] = c.await([&](auto done) {
        c.expiresAfter(options.bodyTimeout);
        http::async_read(c.socket, c.buffer, parser, std::move(done));
      });
      c.expiresNever();
      c.setPhase(Phase::Handling);
      if (e) bodyFailed = true;
      if (e == http::error::body_limit) return corvane::fail(std::string(kBodyTooLarge));
      if (e) return corvane::fail(e.message());
      return std::move(parser.get().body());
    };

    ConnectionStream streamed(c, head.version(), options.writeTimeout);
    Reply reply(runs == Runs::Quick ? nullptr : &streamed);
    auto run = [&] {
      try {
        handler(request, reply);
      } catch (const std::exception& e) {
        logf("web: {} {} failed: {}", request.method, request.path, e.what());
        if (!reply.flushed()) {
          reply = Reply(&streamed);
          reply.setStatus(500);
          reply.setHeader("Content-Type", "text/plain; charset=utf-8");
          reply.write("internal server error\n");
        }
      }
      if (reply.flushed()) {
        reply.flush();
        streamed.finish();
      }
    };
    c.setPhase(runs == Runs::Streaming ? Phase::Streaming : Phase::Handling);
    if (runs == Runs::Quick) run();
    else if (!co_await offload(runs == Runs::Streaming ? streamPool : handlerPool, run)) co_return false;
    if (reply.flushed()) co_return false;  // a streamed reply ends the connection

    bool keepAlive = head.keep_alive() && parser.is_done() && !bodyFailed && !c.cancel.stop_requested();
    bool isHead = request.method == "HEAD";
    const std::string_view body = reply.bodyBytes();
    bool written =
        co_await writeAll(c, formatHead(reply.status(), head.version(), reply.headers(), body.size(), keepAlive),
                          isHead ? std::string_view() : body);
    if (written && !parser.is_done()) co_await drainBeforeClose(c);
    co_return written&& keepAlive;
  }

  // Closing a socket with unread bytes resets the connection, and a client still sending its body may
  // then lose the reply before reading it; so after such a reply the rest is read and dropped, briefly.
  net::awaitable<void> drainBeforeClose(Connection& c) {
    constexpr std::size_t kDrainLimit = 16 * 1024 * 1024;
    ErrorCode ec;
    c.socket.shutdown(tcp::socket::shutdown_send, ec);
    std::array<char, 65536> scratch;
    c.expiresAfter(std::chrono::seconds(2));
    for (std::size_t drained = 0; !ec && drained < kDrainLimit;)
      drained += co_await c.socket.async_read_some(net::buffer(scratch), net::redirect_error(net::use_awaitable, ec));
    c.expiresNever();
  }
};

HttpServer::HttpServer(Handler handler) : HttpServer(std::move(handler), Options{}) {}

HttpServer::HttpServer(Handler handler, Options options)
    : impl_(std::make_unique<Impl>(std::move(handler), std::move(options))) {}

HttpServer::~HttpServer() { stop(); }

Result<void> HttpServer::listen(int port) {
  ErrorCode ec;
  tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port));
  auto& s = *impl_;
  auto& a = s.acceptor;
  a.open(endpoint.protocol(), ec);
  // Without it a program started again within a minute of a stop that closed open dashboard streams
  // would find its port taken by their TIME_WAIT and move to the next one, out of the page's reach.
  if (!ec && platform::reuseListenAddress()) a.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) a.bind(endpoint, ec);
  if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    ErrorCode ignored;
    a.close(ignored);
    return corvane::fail(ec.message(), ec.value());
  }
  s.port = a.local_endpoint().port();
  net::co_spawn(s.acceptorContext(), s.acceptLoop(), net::detached);
  net::co_spawn(s.acceptorContext(), s.sweepLoop(), net::detached);
  s.running = true;
  for (auto& t : s.sockets) t->thread = std::jthread([&io = t->io] { io.run(); });
  return {};
}

int HttpServer::port() const { return impl_->port; }

int HttpServer::openConnections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->ordinary + impl_->streams;
}

int HttpServer::openStreams() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->streams;
}

std::vector<std::thread::id> HttpServer::handlerThreads() const { return impl_->handlerPool.runningThreads(); }

void HttpServer::stop() {
  if (!impl_) return;
  auto& s = *impl_;
  {
    std::lock_guard lock(s.mutex);
    if (s.stopping) return;
    s.stopping = true;
  }
  if (!s.running) return;  // never listened
  std::promise<void> closed;
  net::dispatch(s.acceptorContext(), [&] {
    ErrorCode ignored;
    s.acceptor.close(ignored);
    s.roomTimer.cancel();
    s.sweepTimer.cancel();
    closed.set_value();
  });
  closed.get_future().wait();
  std::vector<std::shared_ptr<Connection>> open;
  {
    std::lock_guard lock(s.mutex);
    open.assign(s.connections.begin(), s.connections.end());
  }
  for (const auto& c : open) {
    c->cancel.request_stop();
    net::post(c->socket.get_executor(), [c] { c->close(); });
  }
  open.clear();
  // Handlers that are running see their request cancelled and are waited for.
  s.handlerPool.stop();
  s.streamPool.stop();
  {
    std::unique_lock lock(s.mutex);
    if (!s.allClosed.wait_for(lock, std::chrono::seconds(10), [&] { return s.connections.empty(); }))
      logf("web: {} connections did not close in time", s.connections.size());
  }
  for (auto& t : s.sockets) {
    t->work.reset();
    t->io.stop();
    if (t->thread.joinable()) t->thread.join();
  }
}

}  // namespace corvane::web
