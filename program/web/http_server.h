#pragma once
// The HTTP/1.1 server on the loopback interface: the one place that speaks sockets (Boost.Beast). Each
// connection is served by a task of its own that runs the handler for each of its requests in turn, so
// handlers may block (model calls, event streams) without holding up other clients.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/error.h"
#include "program/web/http.h"

namespace corvane::web {

class HttpServer {
 public:
  struct Options {
    std::chrono::seconds headerTimeout{10};  // for reading a request's headers; no other time-out
    int ioThreads = 2;                       // socket work only; handlers run on connection tasks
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
  // port cannot be bound. Call once.
  Result<void> listen(int port);
  // The bound port, or 0.
  int port() const;
  // Closes the listener and every connection (streams see their request cancelled) and joins the
  // connection tasks. Handlers that are running are waited for. Safe to call twice.
  void stop();
  // Connections open now (for tests and the load figures).
  int openConnections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvane::web
