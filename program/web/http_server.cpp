#include "program/web/http_server.h"

#include <atomic>
#include <future>
#include <limits>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "program/base/log.h"

namespace corvane::web {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using ErrorCode = beast::error_code;

constexpr std::uint32_t kHeaderLimit = 64 * 1024;
// Each connection has a task of its own; past this many, new connections are closed at once so that a
// runaway local client cannot exhaust the program's threads.
constexpr int kMaxConnections = 256;

// One client connection. Its own task (the thread in the server's slot) runs the requests; socket
// operations run on the connection's strand on the server's socket threads, and the task waits for each.
struct Connection : std::enable_shared_from_this<Connection> {
  explicit Connection(tcp::socket socket) : stream(std::move(socket)) {}

  beast::tcp_stream stream;
  beast::flat_buffer buffer;
  std::stop_source cancel;     // the current request's cancellation: client gone or server stopping
  std::atomic<bool> broken{false};
  std::atomic<bool> finished{false};
  std::promise<void> watchDone;  // set when the disconnect watch has ended (only when one ran)
  bool watching = false;         // task only

  // Runs initiate(handler) on the strand and waits for the handler's result. Never called after the
  // socket threads stopped: the server joins every connection task first.
  template <class Initiate>
  std::pair<ErrorCode, std::size_t> await(Initiate initiate) {
    std::promise<std::pair<ErrorCode, std::size_t>> done;
    auto result = done.get_future();
    net::dispatch(stream.get_executor(), [&, self = shared_from_this()] {
      initiate([&done](ErrorCode ec, std::size_t n) { done.set_value({ec, n}); });
    });
    return result.get();
  }

  void onStrand(std::function<void()> work) {
    std::promise<void> done;
    auto result = done.get_future();
    net::dispatch(stream.get_executor(), [&] {
      work();
      done.set_value();
    });
    result.get();
  }

  // Reads while a reply streams, to notice a client that has gone away.
  void watchForClose() {
    watching = true;
    armWatch();
  }
  void armWatch() {
    // The watch keeps reading into the buffer; bytes a client sends on an event stream are not used.
    if (buffer.size() > kHeaderLimit) buffer.consume(buffer.size());
    stream.socket().async_read_some(buffer.prepare(1024), [self = shared_from_this()](ErrorCode ec, std::size_t n) {
      if (ec) {
        self->cancel.request_stop();
        self->watchDone.set_value();
        return;
      }
      self->buffer.commit(n);
      self->armWatch();
    });
  }

  void close() {
    onStrand([this] {
      ErrorCode ignored;
      stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
      stream.close();
    });
    if (watching) watchDone.get_future().wait();
  }
};

// Streams a reply: chunked on HTTP/1.1, plain bytes until the connection closes on HTTP/1.0.
class ConnectionStream final : public ReplyStream {
 public:
  ConnectionStream(Connection& connection, unsigned version) : c_(connection), version_(version) {}

  bool sendHead(int status, const Headers& headers) override {
    started_ = true;
    http::response<http::empty_body> head{static_cast<http::status>(status), version_};
    for (const auto& [name, value] : headers.fields()) head.insert(name, value);
    head.keep_alive(false);
    if (version_ >= 11) head.chunked(true);
    http::response_serializer<http::empty_body> serializer{head};
    auto [ec, n] = c_.await([&](auto done) { http::async_write_header(c_.stream, serializer, std::move(done)); });
    if (!check(ec)) return false;
    c_.onStrand([this] { c_.watchForClose(); });
    return true;
  }

  bool sendPart(std::string_view bytes) override {
    if (c_.broken || bytes.empty()) return !c_.broken;
    ErrorCode ec;
    if (version_ >= 11) {
      std::tie(ec, std::ignore) = c_.await([&](auto done) {
        net::async_write(c_.stream, http::make_chunk(net::const_buffer(bytes.data(), bytes.size())), std::move(done));
      });
    } else {
      std::tie(ec, std::ignore) = c_.await([&](auto done) {
        net::async_write(c_.stream, net::const_buffer(bytes.data(), bytes.size()), std::move(done));
      });
    }
    return check(ec);
  }

  void finish() {
    if (!started_ || c_.broken || version_ < 11) return;
    auto [ec, n] = c_.await([&](auto done) { net::async_write(c_.stream, http::make_chunk_last(), std::move(done)); });
    check(ec);
  }

  bool started() const { return started_; }

 private:
  bool check(const ErrorCode& ec) {
    if (!ec) return true;
    c_.broken = true;
    c_.cancel.request_stop();
    return false;
  }

  Connection& c_;
  unsigned version_;
  bool started_ = false;
};

std::string pathOfTarget(std::string_view target) {
  // The absolute form ("http://host/path") is allowed by HTTP/1.1; keep its path.
  if (target.starts_with("http://") || target.starts_with("https://")) {
    auto slash = target.find('/', target.find("//") + 2);
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  return std::string(target);
}

}  // namespace

struct HttpServer::Impl {
  Impl(Handler h, Options o) : handler(std::move(h)), options(std::move(o)) {}

  struct Slot {
    std::shared_ptr<Connection> connection;
    std::jthread task;
  };

  Handler handler;
  Options options;
  net::io_context io;
  net::executor_work_guard<net::io_context::executor_type> work{io.get_executor()};
  tcp::acceptor acceptor{net::make_strand(io)};
  std::vector<std::jthread> ioThreads;
  std::atomic<int> port{0};
  std::atomic<int> open{0};

  mutable std::mutex slotsMutex;  // guards slots and stopping
  std::list<Slot> slots;
  bool stopping = false;

  void accept() {
    acceptor.async_accept(net::make_strand(io), [this](ErrorCode ec, tcp::socket socket) {
      if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
      if (ec) {
        // Out of descriptors or buffers passes; anything else ends the serving.
        if (ec == net::error::no_descriptors || ec == net::error::no_buffer_space ||
            ec == net::error::connection_aborted || ec == net::error::no_memory) {
          auto timer = std::make_shared<net::steady_timer>(acceptor.get_executor(), std::chrono::milliseconds(50));
          timer->async_wait([this, timer](ErrorCode) {
            if (acceptor.is_open()) accept();
          });
          return;
        }
        if (options.failed) options.failed(ec.message());
        return;
      }
      start(std::move(socket));
      accept();
    });
  }

  void start(tcp::socket socket) {
    ErrorCode ignored;
    socket.set_option(tcp::no_delay(true), ignored);  // replies are small and written whole
    auto connection = std::make_shared<Connection>(std::move(socket));
    std::lock_guard lock(slotsMutex);
    // Join the tasks of connections that have ended; they are done or about to return.
    for (auto it = slots.begin(); it != slots.end();) {
      if (it->connection->finished) it = slots.erase(it);
      else ++it;
    }
    if (stopping || open.load() >= kMaxConnections) return;  // the socket closes with the connection
    open.fetch_add(1);
    slots.push_back({connection, std::jthread([this, connection] {
                       serve(*connection);
                       open.fetch_sub(1);
                       connection->finished = true;
                     })});
  }

  void serve(Connection& c) {
    try {
      while (!c.broken && serveOne(c)) {
      }
    } catch (const std::exception& e) {
      logf("web: connection ended: {}", e.what());
    }
    c.close();
  }

  // Reads and answers one request; false when the connection is to be closed.
  bool serveOne(Connection& c) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(kHeaderLimit);
    // The handler chooses the limit when it reads the body. (Not boost::none: this Beast compares the
    // length with the empty optional and refuses every body.)
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    auto [ec, n] = c.await([&](auto done) {
      c.stream.expires_after(options.headerTimeout);
      http::async_read_header(c.stream, c.buffer, parser, [&c, done = std::move(done)](ErrorCode e, std::size_t m) mutable {
        c.stream.expires_never();  // only the headers have a time limit
        done(e, m);
      });
    });
    if (ec) return false;

    auto& head = parser.get();
    Request request;
    request.method = std::string(head.method_string());
    request.target = std::string(head.target());
    std::string target = pathOfTarget(request.target);
    if (auto q = target.find('?'); q != std::string::npos) {
      request.query = target.substr(q + 1);
      target.resize(q);
    }
    request.path = percentDecode(target);
    for (const auto& f : head) request.headers.add(std::string(f.name_string()), std::string(f.value()));
    request.cancelled = c.cancel.get_token();
    bool expectContinue = beast::iequals(head[http::field::expect], "100-continue");
    bool bodyFailed = false;
    request.bodyReader = [&](std::size_t limit) -> Result<std::string> {
      if (parser.is_done()) return std::move(parser.get().body());
      if (expectContinue) {
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        auto [e, m] = c.await([&](auto done) {
          net::async_write(c.stream, net::const_buffer(kContinue.data(), kContinue.size()), std::move(done));
        });
        if (e) return corvane::fail(e.message());
      }
      if (auto length = parser.content_length(); length && *length > limit) {
        bodyFailed = true;
        return corvane::fail(std::string(kBodyTooLarge));
      }
      parser.body_limit(limit);
      auto [e, m] = c.await([&](auto done) { http::async_read(c.stream, c.buffer, parser, std::move(done)); });
      if (e == http::error::body_limit) {
        bodyFailed = true;
        return corvane::fail(std::string(kBodyTooLarge));
      }
      if (e) {
        bodyFailed = true;
        return corvane::fail(e.message());
      }
      return std::move(parser.get().body());
    };

    ConnectionStream streamed(c, head.version());
    Reply reply(&streamed);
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
      return false;  // a streamed reply ends the connection
    }

    bool keepAlive = head.keep_alive() && parser.is_done() && !bodyFailed && !c.cancel.stop_requested();
    bool isHead = request.method == "HEAD";
    http::response<http::string_body> response{static_cast<http::status>(reply.status()), head.version()};
    for (const auto& [name, value] : reply.headers().fields()) response.insert(name, value);
    response.content_length(reply.body().size());
    if (!isHead) response.body() = reply.body();
    response.keep_alive(keepAlive);
    http::response_serializer<http::string_body> serializer{response};
    if (isHead) serializer.split(true);
    auto [we, wn] = c.await([&](auto done) {
      if (isHead) http::async_write_header(c.stream, serializer, std::move(done));
      else http::async_write(c.stream, serializer, std::move(done));
    });
    return !we && keepAlive;
  }
};

HttpServer::HttpServer(Handler handler) : HttpServer(std::move(handler), Options{}) {}

HttpServer::HttpServer(Handler handler, Options options)
    : impl_(std::make_unique<Impl>(std::move(handler), std::move(options))) {}

HttpServer::~HttpServer() { stop(); }

Result<void> HttpServer::listen(int port) {
  ErrorCode ec;
  tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port));
  auto& a = impl_->acceptor;
  a.open(endpoint.protocol(), ec);
  // No SO_REUSEADDR: on Windows it would let us share a port that another program listens on.
  if (!ec) a.bind(endpoint, ec);
  if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    ErrorCode ignored;
    a.close(ignored);
    return corvane::fail(ec.message(), ec.value());
  }
  impl_->port = a.local_endpoint().port();
  impl_->accept();
  for (int i = 0; i < std::max(1, impl_->options.ioThreads); ++i)
    impl_->ioThreads.emplace_back([this] { impl_->io.run(); });
  return {};
}

int HttpServer::port() const { return impl_->port; }

int HttpServer::openConnections() const { return impl_->open; }

void HttpServer::stop() {
  if (!impl_) return;
  {
    std::lock_guard lock(impl_->slotsMutex);
    if (impl_->stopping) return;
    impl_->stopping = true;
  }
  if (!impl_->ioThreads.empty()) {
    std::promise<void> closed;
    net::dispatch(impl_->acceptor.get_executor(), [&] {
      ErrorCode ignored;
      impl_->acceptor.close(ignored);
      closed.set_value();
    });
    closed.get_future().wait();
  }
  std::list<Impl::Slot> slots;
  {
    std::lock_guard lock(impl_->slotsMutex);
    slots.swap(impl_->slots);
  }
  for (auto& slot : slots) {
    slot.connection->cancel.request_stop();
    net::post(slot.connection->stream.get_executor(), [c = slot.connection] {
      ErrorCode ignored;
      c->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
      c->stream.close();
    });
  }
  slots.clear();  // joins the connection tasks
  impl_->work.reset();
  impl_->io.stop();
  impl_->ioThreads.clear();
}

}  // namespace corvane::web
