// Loopback load: N keep-alive connections each send one GET after another for a fixed time; counts
// requests per second and the median and 99th-percentile latency.
//
// LoadTarget measures the server named by CORVANE_LOAD_URL ("http://127.0.0.1:PORT/path"; loopback
// addresses only), which bench/program/web/vs_nginx.sh sets for our program and for nginx in turn. The
// other two measure a site in this process: a quick route (answered on the socket thread) and a route
// left at the default placement (answered on a handler thread). CORVANE_LOAD_SECONDS is the time of each
// run (1 to 60, default 3).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "tests/program/web/server_fixture.h"

namespace corvane::web {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// A parsed load address. The port stays text because the resolver takes host and service as
// strings, and the path goes into the request line as it stands.
struct Target {
  std::string host;
  std::string port;
  std::string path;
};

// Only addresses on this computer: the load is never sent anywhere else.
std::optional<Target> parseTarget(std::string_view url) {
  constexpr std::string_view scheme = "http://";
  if (!url.starts_with(scheme)) return std::nullopt;
  url.remove_prefix(scheme.size());
  // With no slash, substr takes the whole rest as the authority and the path becomes "/".
  std::size_t slash = url.find('/');
  std::string_view authority = url.substr(0, slash);
  Target t;
  t.path = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
  // The last colon is the one before the port, so "[::1]:8080" splits into "[::1]" and "8080"
  // despite the colons inside the brackets. An address without a port is refused.
  std::size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  t.host = std::string(authority.substr(0, colon));
  t.port = std::string(authority.substr(colon + 1));
  bool loopback = t.host == "localhost" || t.host == "[::1]" || t.host.starts_with("127.");
  if (!loopback) return std::nullopt;
  // The brackets belong to the URL notation; the resolver wants the bare address.
  if (t.host == "[::1]") t.host = "::1";
  return t;
}

// Unset gives 3. Text that is not a number reads as 0 through atoi and is raised to 1.
int loadSeconds() {
  const char* text = std::getenv("CORVANE_LOAD_SECONDS");
  int seconds = text ? std::atoi(text) : 3;
  return std::clamp(seconds, 1, 60);
}

// One per client thread while the load runs, so counting needs no lock; runLoad adds them up after
// the threads have ended. Only replies with status 200 count as requests and leave a latency.
struct Totals {
  std::uint64_t requests = 0;
  std::uint64_t errors = 0;
  std::vector<std::uint32_t> latencies;  // microseconds
};

// One keep-alive connection: sends the request, reads one whole reply (by its Content-Length), again
// until the deadline. A connection the server closes is opened anew.
class Client {
 public:
  Client(net::io_context& io, const tcp::resolver::results_type& endpoints, const std::string& request,
         Clock::time_point deadline, Totals& totals)
      : socket_(io), endpoints_(endpoints), request_(request), deadline_(deadline), totals_(totals) {}

  void start() {
    boost::system::error_code ec;
    net::connect(socket_, endpoints_, ec);
    if (ec) return fail();
    socket_.set_option(tcp::no_delay(true), ec);
    send();
  }

 private:
  // Starts the next round trip, or lets the connection run dry once the deadline has passed: with
  // no new operation pending, io.run() can return. The deadline is checked only here, so a request
  // already sent is still read to its end and counted.
  void send() {
    if (Clock::now() >= deadline_) return;
    buffer_.clear();
    sent_ = Clock::now();
    net::async_write(socket_, net::buffer(request_), [this](boost::system::error_code ec, std::size_t) {
      if (ec) return fail();
      read();
    });
  }

  // A reply may come in several pieces, so each is appended and the read repeated until
  // wholeReply() holds. Another status than 200 counts as an error but keeps the connection going.
  void read() {
    socket_.async_read_some(net::buffer(chunk_), [this](boost::system::error_code ec, std::size_t n) {
      if (ec) return fail();
      buffer_.append(chunk_.data(), n);
      if (!wholeReply()) return read();
      bool ok = buffer_.starts_with("HTTP/1.1 200") || buffer_.starts_with("HTTP/1.0 200");
      ++(ok ? totals_.requests : totals_.errors);
      if (ok)
        totals_.latencies.push_back(static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent_).count()));
      send();
    });
  }

  // Whole means the head, its blank line and as many body bytes as Content-Length says: with the
  // blank line at 120 and a length of 50, 174 bytes. A match past the head's end lies in the body
  // and is ignored; a head without the field counts as a whole reply.
  bool wholeReply() const {
    std::size_t end = buffer_.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    std::size_t at = buffer_.find("ontent-Length: ");
    if (at == std::string::npos || at > end) at = buffer_.find("ontent-length: ");
    if (at == std::string::npos || at > end) return true;
    std::size_t length = 0;
    // 15 is the length of the text searched for, so parsing begins at the first digit and stops at
    // the line's end.
    std::from_chars(buffer_.data() + at + 15, buffer_.data() + end, length);
    return buffer_.size() >= end + 4 + length;
  }

  void fail() {
    ++totals_.errors;
    boost::system::error_code ignored;
    socket_.close(ignored);
    if (Clock::now() < deadline_) start();
  }

  tcp::socket socket_;
  // Endpoints, request and totals are references into runLoad's frame or its worker's, and must
  // outlive the client.
  const tcp::resolver::results_type& endpoints_;
  const std::string& request_;
  Clock::time_point deadline_;
  Totals& totals_;
  std::string buffer_;
  std::array<char, 16384> chunk_;
  Clock::time_point sent_;
};

struct LoadResult {
  double seconds = 0;
  Totals totals;
};

// Runs the load on up to eight client threads, each with its own share of the connections.
LoadResult runLoad(const Target& target, int connections, int seconds) {
  std::string request = "GET " + target.path + " HTTP/1.1\r\nHost: " + target.host + ":" + target.port + "\r\n\r\n";
  int threads = std::min(connections, 8);
  // Sized before any thread starts and never resized, since clients keep references to their
  // thread's element.
  std::vector<Totals> totals(threads);
  auto started = Clock::now();
  auto deadline = started + std::chrono::seconds(seconds);
  {
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; ++t) {
      // The remainder goes to the first threads, one each: 10 connections on 8 threads give 2, 2
      // and then six times 1.
      int mine = connections / threads + (t < connections % threads ? 1 : 0);
      workers.emplace_back([&, t, mine] {
        net::io_context io;
        tcp::resolver resolver(io);
        auto endpoints = resolver.resolve(target.host, target.port);
        // The pending handlers hold the client's address, so clients live on the heap and stay put
        // while the vector grows. Declared after io and endpoints, they are destroyed before them.
        std::vector<std::unique_ptr<Client>> clients;
        for (int i = 0; i < mine; ++i) {
          clients.push_back(std::make_unique<Client>(io, endpoints, request, deadline, totals[t]));
          clients.back()->start();
        }
        io.run();
      });
    }
  }
  // The jthreads were joined at the end of the block above, so the totals are final here. The time
  // is measured rather than taken from the argument, as it includes connecting and the last
  // replies after the deadline.
  LoadResult result;
  result.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  for (auto& t : totals) {
    result.totals.requests += t.requests;
    result.totals.errors += t.errors;
    result.totals.latencies.insert(result.totals.latencies.end(), t.latencies.begin(), t.latencies.end());
  }
  return result;
}

// Reorders the values, which is harmless to a second call as only the set of them matters. Of 200
// values, 0.50 picks index 100 of the sorted order; the min keeps a p of 1 inside the vector. No
// values give 0.
double percentile(std::vector<std::uint32_t>& values, double p) {
  if (values.empty()) return 0;
  std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

void report(benchmark::State& state, LoadResult& result) {
  // The benchmarks here are registered with UseManualTime, so this is the time the library
  // reports.
  state.SetIterationTime(result.seconds);
  state.counters["req_per_s"] = static_cast<double>(result.totals.requests) / result.seconds;
  state.counters["p50_us"] = percentile(result.totals.latencies, 0.50);
  state.counters["p99_us"] = percentile(result.totals.latencies, 0.99);
  state.counters["errors"] = static_cast<double>(result.totals.errors);
}

void LoadTarget(benchmark::State& state) {
  const char* url = std::getenv("CORVANE_LOAD_URL");
  auto target = url ? parseTarget(url) : std::nullopt;
  if (!target) {
    state.SkipWithError("set CORVANE_LOAD_URL to http://127.0.0.1:PORT/path");
    // After SkipWithError the loop makes no pass, so no load is run.
    for (auto _ : state) {
    }
    return;
  }
  for (auto _ : state) {
    auto result = runLoad(*target, static_cast<int>(state.range(0)), loadSeconds());
    report(state, result);
  }
}
// One iteration, because a run already lasts the configured number of seconds; the same holds for
// the two in-process benchmarks.
BENCHMARK(LoadTarget)
    ->ArgName("connections")
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Built on first use and then shared by both in-process benchmarks, so a run of LoadTarget alone
// starts no server here.
test::Site& site() {
  static test::Site s;
  return s;
}

void loadInProcess(benchmark::State& state, const std::string& path) {
  Target target{"127.0.0.1", std::to_string(site().port()), path};
  for (auto _ : state) {
    auto result = runLoad(target, static_cast<int>(state.range(0)), loadSeconds());
    report(state, result);
  }
}

void LoadQuickRoute(benchmark::State& state) { loadInProcess(state, "/api/v1"); }
BENCHMARK(LoadQuickRoute)
    ->ArgName("connections")
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void LoadHandlerThreadRoute(benchmark::State& state) { loadInProcess(state, "/test/small"); }
BENCHMARK(LoadHandlerThreadRoute)
    ->ArgName("connections")
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace corvane::web
