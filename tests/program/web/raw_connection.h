#pragma once
// A bare TCP client for the web tests: sends bytes exactly as given (malformed requests, duplicate
// headers, requests that never finish) and reads what comes back with a time-out.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace corvane::test {

class RawConnection {
 public:
  // Connects to 127.0.0.1:port; a receive buffer size other than 0 is set before connecting (a client
  // that reads slowly).
  explicit RawConnection(int port, int receiveBuffer = 0);
  void send(std::string_view bytes);
  // Reads until done(everything received) holds, the server closes, or the time-out; returns everything
  // received.
  std::string readUntil(const std::function<bool(const std::string&)>& done,
                        std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Reads one whole reply: headers and the Content-Length body.
  std::string readReply(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // True once the server has closed the connection, reading (and keeping) what comes before.
  bool closedWithin(std::chrono::milliseconds timeout);
  // Whether the server has closed it, without waiting.
  bool closedNow();
  bool closed() const { return closed_; }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  std::string received_;
  bool closed_ = false;
};

// The status code of a reply's first line, or 0.
int statusOf(const std::string& reply);

// Sends one request on a connection of its own and returns the whole reply ("" when none came).
std::string rawExchange(int port, std::string_view request);

}  // namespace corvane::test
