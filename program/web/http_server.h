#pragma once
// The HTTP/1.1 server on the loopback interface: the one place that speaks sockets (Boost.Beast). Each
// connection is a coroutine on a small pool of socket threads. A handler runs where the placement puts
// it (see Runs): quick ones on the socket thread, the others on bounded pools of handler and stream
// threads, so that model calls, long polls and event streams never hold up other clients.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "program/web/http.h"

namespace corvane::web {

class HttpServer {
 public:
  struct Options {
    // Waiting for a request and reading its headers; an idle keep-alive connection closes after it.
    std::chrono::milliseconds headerTimeout{10'000};
    // Reading a request's body.
    std::chrono::milliseconds bodyTimeout{10'000};
    // Bodies up to the request's bodyLimit (its route's, once placed), else up to this size, are read
    // before the handler runs; a longer one is left to the handler, which refuses it unread.
    std::size_t bodyReadAhead = 4 * 1024 * 1024;
    // A write that makes no progress (a client that stopped reading).
    std::chrono::milliseconds writeTimeout{10'000};
    // When every connection slot is taken, a newcomer gets the slot of the connection that has been idle,
    // or reading a single request, for longest, once that is at least this long; until then it waits.
    std::chrono::milliseconds stalledAfter{1'000};
    int ioThreads = 2;
    int handlerThreads = 32;   // for Runs::Waiting
    int maxConnections = 256;  // open connections that are not event streams
    int maxStreams = 64;       // event streams; a new one past this closes the oldest
    Placement placement;       // absent: every handler runs on a handler thread
    // Called once, from a socket thread, when accepting fails for good (the server then stops taking
    // new connections); the text is the system's.
    std::function<void(const std::string&)> failed;
  };

  explicit HttpServer(Handler handler);
  HttpServer(Handler handler, Options options);
  ~HttpServer();  // stop()
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds 127.0.0.1:port (0 for any free port) and starts serving. Fails with the system's text when the
  // port cannot be bound; may then be called again with another port.
  Result<void> listen(int port);
  // The bound port, or 0.
  int port() const;
  // Closes the listener and every connection (streams see their request cancelled), waits for the
  // handlers that are running and joins every thread. Safe to call twice.
  void stop();
  // Connections open now, event streams included (for tests and the load figures). Any thread.
  int openConnections() const;
  // Of those, the event streams.
  int openStreams() const;
  // The threads running a handler that may wait (see Runs::Waiting) now: lets a test on a manual clock
  // ask whether one sleeps on it. Any thread.
  std::vector<std::thread::id> handlerThreads() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvane::web
