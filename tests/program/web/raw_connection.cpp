#include "tests/program/web/raw_connection.h"

#include <array>
#include <cstdlib>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

namespace corvane::test {
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// A whole reply has arrived: the head, and as many body bytes as Content-Length says.
bool wholeReply(const std::string& data) {
  auto end = data.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  std::string head = data.substr(0, end);
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto at = head.find("\r\ncontent-length:");
  if (at == std::string::npos) return true;
  std::size_t length = std::strtoull(head.c_str() + at + 17, nullptr, 10);
  return data.size() >= end + 4 + length;
}

}  // namespace

RawConnection::RawConnection(int port, int receiveBuffer) : socket_(io_) {
  socket_.open(tcp::v4());
  if (receiveBuffer > 0) socket_.set_option(net::socket_base::receive_buffer_size(receiveBuffer));
  socket_.connect({net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
}

void RawConnection::send(std::string_view bytes) {
  boost::system::error_code ignored;
  net::write(socket_, net::buffer(bytes.data(), bytes.size()), ignored);
}

std::string RawConnection::readUntil(const std::function<bool(const std::string&)>& done,
                                     std::chrono::milliseconds timeout) {
  if (closed_ || done(received_)) return received_;
  std::array<char, 16384> chunk;
  // Once the time is up no read starts again: a read that completed just as it ran out still has its
  // handler to run, and a new read from there would wait for bytes that may never come.
  bool timeUp = false;
  std::function<void(boost::system::error_code, std::size_t)> onRead = [&](boost::system::error_code ec,
                                                                           std::size_t n) {
    received_.append(chunk.data(), n);
    if (ec) {
      closed_ = ec != net::error::operation_aborted;
      return;
    }
    if (!timeUp && !done(received_)) socket_.async_read_some(net::buffer(chunk), onRead);
  };
  socket_.async_read_some(net::buffer(chunk), onRead);
  io_.restart();
  io_.run_for(timeout);
  if (!io_.stopped()) {
    timeUp = true;
    socket_.cancel();
    io_.restart();
    io_.run();  // lets the cancelled read finish before chunk goes
  }
  return received_;
}

std::string RawConnection::readReply(std::chrono::milliseconds timeout) { return readUntil(wholeReply, timeout); }

bool RawConnection::closedWithin(std::chrono::milliseconds timeout) {
  readUntil([](const std::string&) { return false; }, timeout);
  return closed_;
}

bool RawConnection::closedNow() {
  if (closed_) return true;
  socket_.non_blocking(true);
  std::array<char, 4096> chunk;
  boost::system::error_code ec;
  for (;;) {
    std::size_t n = socket_.read_some(net::buffer(chunk), ec);
    if (ec == net::error::would_block) break;
    received_.append(chunk.data(), n);
    if (ec) {
      closed_ = true;
      break;
    }
  }
  socket_.non_blocking(false);
  return closed_;
}

int statusOf(const std::string& reply) {
  if (!reply.starts_with("HTTP/1.") || reply.size() < 12) return 0;
  return std::atoi(reply.c_str() + 9);
}

std::string rawExchange(int port, std::string_view request) {
  RawConnection connection(port);
  connection.send(request);
  return connection.readReply();
}

}  // namespace corvane::test
