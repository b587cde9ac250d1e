// The file server on Beast: one I/O thread, one coroutine per connection, files sent in 256 KiB pieces.
#include "tools/speech-standins/file_server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cctype>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

namespace corvane::tools {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// An answer set with answer(). serve copies it out under the lock, so a later call for the same
// path can't change a response already being written.
struct Fixed {
  int status = 200;
  std::string body;
  std::string contentType;
};

// The detour through unsigned char is needed because tolower is undefined for negative char
// values. Lower-case keys let a test look a header up whichever way the client spelled it.
std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Shared by the I/O thread, which runs all the coroutines, and the threads that call FileServer's
// methods. root and port are set before the I/O thread starts and don't change afterwards, so they
// are read without the mutex.
struct FileServer::State {
  std::filesystem::path root;
  mutable std::mutex mutex;  // guards the tables and the record
  std::set<std::string> unsized;
  std::set<std::string> held;
  std::map<std::string, Fixed> fixed;
  std::map<std::string, std::string> redirects;
  std::vector<FileRequest> recorded;
  unsigned short port = 0;
  std::thread thread;
  asio::io_context io{1};
  // Built from io, so it must stay declared after it.
  tcp::acceptor acceptor{io};

  asio::awaitable<void> sendFile(beast::tcp_stream& stream, const std::filesystem::path& file, bool sized,
                                 unsigned version, bool keepAlive) {
    http::response<http::empty_body> head{http::status::ok, version};
    head.set(http::field::content_type, "application/octet-stream");
    head.keep_alive(keepAlive);
    const auto size = std::filesystem::file_size(file);
    if (sized) head.content_length(size);
    else head.chunked(true);
    http::response_serializer<http::empty_body> serializer{head};
    // Only the header goes out here. The empty body type leaves the file's bytes to the writes
    // below, so the whole file is never in memory.
    co_await http::async_write_header(stream, serializer, asio::use_awaitable);
    std::ifstream in(file, std::ios::binary);
    std::vector<char> buffer(256 * 1024);
    // A short last read sets the end-of-file state but still delivers its bytes: 600 KiB goes out
    // as 256, 256 and 88. At exactly 512 KiB a third read gets nothing and the break ends the
    // loop; a chunk of size zero would mean the end of the body.
    while (in) {
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      auto n = static_cast<std::size_t>(in.gcount());
      if (n == 0) break;
      if (sized) {
        co_await asio::async_write(stream, asio::buffer(buffer.data(), n), asio::use_awaitable);
      } else {
        co_await asio::async_write(stream, http::make_chunk(asio::buffer(buffer.data(), n)), asio::use_awaitable);
      }
    }
    // The closing zero-size chunk tells the client that the body is complete.
    if (!sized) co_await asio::async_write(stream, http::make_chunk_last(), asio::use_awaitable);
  }

  asio::awaitable<void> serve(tcp::socket socket) {
    beast::tcp_stream stream(std::move(socket));
    // Kept across requests, because a read may already take in the start of the next request on
    // the same connection.
    beast::flat_buffer buffer;
    try {
      for (;;) {
        http::request<http::string_body> request;
        co_await http::async_read(stream, buffer, request, asio::use_awaitable);
        FileRequest r;
        r.method = std::string(request.method_string());
        r.target = std::string(request.target());
        // "/a.bin?x=1" gives "/a.bin"; without a query the whole target is the path. The tables
        // are matched on this form, leading slash included.
        r.path = r.target.substr(0, r.target.find('?'));
        for (const auto& h : request)
          r.headers[lower(std::string_view(h.name_string().data(), h.name_string().size()))] = std::string(h.value());
        std::optional<Fixed> fixedAnswer;
        std::optional<std::string> location;
        bool sized = true;
        {
          // Recorded before any waiting, so a held request shows in requests() at once. The answer
          // is also chosen here: changes made to the tables while the request is held don't affect
          // it.
          std::lock_guard lock(mutex);
          recorded.push_back(r);
          if (auto f = fixed.find(r.path); f != fixed.end()) fixedAnswer = f->second;
          if (auto to = redirects.find(r.path); to != redirects.end()) location = to->second;
          sized = !unsized.contains(r.path);
        }
        // A held path answers once it is released; the server's other connections go on meanwhile.
        for (asio::steady_timer pause(io);;) {
          {
            // The lock ends with this block, before the co_await. Held across the wait, it would
            // block release() and the other connections.
            std::lock_guard lock(mutex);
            if (!held.contains(r.path)) break;
          }
          // Polling means a released path is answered at the next check, up to about 10 ms later.
          pause.expires_after(std::chrono::milliseconds(10));
          co_await pause.async_wait(asio::use_awaitable);
        }
        std::filesystem::path file = (root / r.path.substr(1)).lexically_normal();
        std::error_code ec;
        beast::error_code shut;
        const bool keepAlive = request.keep_alive();
        // A fixed answer wins over a redirect, and either wins over a file. With ec a missing file
        // gives false and so a 404, not an exception that would end the connection.
        if (!fixedAnswer && !location && r.method == "GET" && r.path.find("..") == std::string::npos &&
            std::filesystem::is_regular_file(file, ec)) {
          co_await sendFile(stream, file, sized, request.version(), keepAlive);
        } else {
          http::response<http::string_body> response{http::status::not_found, request.version()};
          response.set(http::field::content_type, "text/plain");
          response.body() = "not found";
          if (fixedAnswer) {
            response.result(static_cast<http::status>(fixedAnswer->status));
            response.set(http::field::content_type, fixedAnswer->contentType);
            response.body() = fixedAnswer->body;
          } else if (location) {
            response.result(http::status::found);
            response.set(http::field::location, *location);
            response.body().clear();
          }
          response.keep_alive(keepAlive);
          // Sets Content-Length from the body, so it must come after the body's last change.
          response.prepare_payload();
          co_await http::async_write(stream, response, asio::use_awaitable);
        }
        if (!keepAlive) {
          stream.socket().shutdown(tcp::socket::shutdown_send, shut);
          co_return;
        }
      }
    } catch (const std::exception&) {
      // the client went away: this connection ends
    }
  }

  // Each connection gets its own coroutine, so a held or slow one doesn't keep others from being
  // accepted. A failed accept is skipped unless the acceptor has been closed.
  asio::awaitable<void> acceptLoop() {
    for (;;) {
      beast::error_code ec;
      tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
      if (ec) {
        if (!acceptor.is_open()) co_return;
        continue;
      }
      asio::co_spawn(io, serve(std::move(socket)), asio::detached);
    }
  }
};

FileServer::FileServer(std::filesystem::path root) : state_(std::make_shared<State>()) {
  state_->root = std::move(root);
  // Port 0 lets the system pick a free port, so several servers can run side by side; the number
  // is read back after the bind.
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  state_->acceptor.open(endpoint.protocol());
  state_->acceptor.bind(endpoint);
  state_->acceptor.listen(asio::socket_base::max_listen_connections);
  state_->port = state_->acceptor.local_endpoint().port();
  asio::co_spawn(state_->io, state_->acceptLoop(), asio::detached);
  // Started last: the socket already listens, so clients can connect as soon as the constructor
  // returns. The raw pointer stays valid because the destructor joins the thread before state_ is
  // let go.
  state_->thread = std::thread([s = state_.get()] { s->io.run(); });
}

FileServer::~FileServer() {
  // Posted so that the acceptor is closed on the thread that uses it.
  asio::post(state_->io, [s = state_.get()] {
    beast::error_code ec;
    s->acceptor.close(ec);
    // Makes run() return even while connections are open or requests held, so the join below
    // doesn't wait for them.
    s->io.stop();
  });
  if (state_->thread.joinable()) state_->thread.join();
}

unsigned short FileServer::port() const { return state_->port; }

std::string FileServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(state_->port) + std::string(path);
}

const std::filesystem::path& FileServer::root() const { return state_->root; }

void FileServer::withoutLength(const std::string& path) {
  std::lock_guard lock(state_->mutex);
  state_->unsized.insert(path);
}

// A second call for the same path replaces the first answer.
void FileServer::answer(const std::string& path, int status, std::string body, std::string contentType) {
  std::lock_guard lock(state_->mutex);
  state_->fixed[path] = {status, std::move(body), std::move(contentType)};
}

void FileServer::redirect(const std::string& from, const std::string& to) {
  std::lock_guard lock(state_->mutex);
  state_->redirects[from] = to;
}

// Holds aren't counted: after two calls for a path, one release lets it go.
void FileServer::hold(const std::string& path) {
  std::lock_guard lock(state_->mutex);
  state_->held.insert(path);
}

void FileServer::release(const std::string& path) {
  std::lock_guard lock(state_->mutex);
  state_->held.erase(path);
}

// Returns a copy, which the caller can read while more requests arrive.
std::vector<FileRequest> FileServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->recorded;
}

// Matches the path without its query and includes requests still held.
int FileServer::count(const std::string& path) const {
  std::lock_guard lock(state_->mutex);
  int n = 0;
  for (const auto& r : state_->recorded) n += r.path == path;
  return n;
}

}  // namespace corvane::tools
