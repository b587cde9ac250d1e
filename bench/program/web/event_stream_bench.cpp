// The mod API's event stream through real HTTP: 50 clients on GET /api/v1/events/stream while the
// program emits bursts of 500 events. Counts the CPU the process spends per event and stream (the
// clients' own threads left out), the delivery time from emit to a client's read (median and 99th
// percentile over every event of every client), the streams the server closed and the events they lost.
//
// Arguments: the handler (0: the stream as it was, one public form, one text and one write per event
// and stream; 1: the program's route) and the server's stream limit.
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

#include "bench/program/web/route_bench.h"
#include "program/base/clock.h"
#include "program/events/bus.h"
#include "program/events/event.h"
#include "program/web/modapi/mod_event_routes.h"
#include "tests/program/web/server_fixture.h"
#include "tests/support/temp_folder.h"

namespace corvane::web {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr int kStreams = 50;
constexpr int kBurst = 500;

std::int64_t steadyNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double cpuSeconds(clockid_t id) {
  timespec t{};
  clock_gettime(id, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The stream handler as it was before frames were shared and batched.
void oldStreamEvents(Request& request, Reply& reply) {
  reply.setHeader("Content-Type", "text/event-stream");
  reply.setHeader("Cache-Control", "no-cache");
  events::EventStream stream = events::subscribeEvents();
  reply.write(streamGreeting());
  reply.flush();
  SteadyTime nextPing = clock().steadyNow() + std::chrono::seconds(15);
  while (!request.cancelled.stop_requested()) {
    SteadyTime now = clock().steadyNow();
    if (now >= nextPing) {
      reply.write(": ping\n\n");
      reply.flush();
      while (nextPing <= now) nextPing += std::chrono::seconds(15);
      continue;
    }
    auto event = stream->popFor(nextPing - now, request.cancelled);
    if (!event) continue;
    const events::Event& e = **event;
    reply.write(fmt::format("event: {}\ndata: {}\n\n", e.Type, events::publicJson(e).dump()));
    reply.flush();
  }
  stream.end();
}

struct Program100 {
  Program100() {
    routes = installedRoutes(folder.path());
    snapHundredPeople();
    routes.handle("GET /bench/old-stream", oldStreamEvents, Runs::Streaming);
  }
  corvane::test::TempFolder folder{"stream-bench"};
  Routes routes;
};

Program100& program() {
  static Program100 p;
  return p;
}

// What every client has read, shared with the benchmark's thread.
struct Tally {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<double> latencies;  // milliseconds
  int framesThisBurst = 0;
  int closed = 0;
};

// One client reading its stream on a thread of its own; each event's text carries its emit time.
class Client {
 public:
  Client(int port, const std::string& path, Tally& tally) : tally_(tally), socket_(io_) {
    socket_.connect(tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)));
    std::string request = fmt::format("GET {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n\r\n", path, port);
    net::write(socket_, net::buffer(request));
    thread_ = std::thread([this] { run(); });
  }
  ~Client() {
    boost::system::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    thread_.join();
  }
  double cpu() const {
    clockid_t id;
    pthread_getcpuclockid(const_cast<std::thread&>(thread_).native_handle(), &id);
    return cpuSeconds(id);
  }
  bool greeted() const { return greeted_.load(); }

 private:
  void run() {
    std::string pending;
    char buffer[65536];
    for (;;) {
      boost::system::error_code ec;
      std::size_t n = socket_.read_some(net::buffer(buffer), ec);
      if (ec) break;
      const std::int64_t now = steadyNanos();
      pending.append(buffer, n);
      if (!greeted_ && pending.find("event stream") != std::string::npos) greeted_ = true;
      std::size_t start = 0;
      int frames = 0;
      std::vector<double> latencies;
      for (std::size_t end; (end = pending.find("\n\n", start)) != std::string::npos; start = end + 2) {
        std::size_t at = pending.find("\"text\":\"b", start);
        if (at == std::string::npos || at > end) continue;
        at += 9;
        std::int64_t sent = 0;
        std::from_chars(pending.data() + at, pending.data() + end, sent);
        latencies.push_back(static_cast<double>(now - sent) * 1e-6);
        ++frames;
      }
      pending.erase(0, start);
      if (frames) {
        std::lock_guard lock(tally_.mutex);
        tally_.framesThisBurst += frames;
        tally_.latencies.insert(tally_.latencies.end(), latencies.begin(), latencies.end());
        tally_.changed.notify_all();
      }
    }
    std::lock_guard lock(tally_.mutex);
    ++tally_.closed;
    tally_.changed.notify_all();
  }

  Tally& tally_;
  net::io_context io_;
  tcp::socket socket_;
  std::atomic<bool> greeted_{false};
  std::thread thread_;
};

void BM_Burst500To50Streams(benchmark::State& state) {
  const bool shared = state.range(0) == 1;
  auto& p = program();
  HttpServer::Options options;
  options.maxStreams = static_cast<int>(state.range(1));
  test::Site site(std::make_shared<const Routes>(p.routes), options);
  Tally tally;
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < kStreams; ++i) {
    clients.push_back(
        std::make_unique<Client>(site.port(), shared ? "/api/v1/events/stream" : "/bench/old-stream", tally));
    // In order of arrival, as a burst of mods starting up would connect.
    while (!clients.back()->greeted()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // evictions settle
  int open;
  {
    std::lock_guard lock(tally.mutex);
    open = kStreams - tally.closed;
  }
  auto serverCpu = [&] {
    double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    for (const auto& c : clients) cpu -= c->cpu();
    return cpu;
  };
  double cpu = 0;
  long lost = 0, bursts = 0;
  for (auto _ : state) {
    {
      std::lock_guard lock(tally.mutex);
      tally.framesThisBurst = 0;
    }
    const double before = serverCpu();
    for (int i = 0; i < kBurst; ++i)
      events::emitEvent({.Type = "bench_burst",
                         .Originator = fmt::format("{:032}", 1 + i % 100),
                         .Text = fmt::format("b{}", steadyNanos())});
    {
      std::unique_lock lock(tally.mutex);
      tally.changed.wait_for(lock, std::chrono::seconds(20), [&] { return tally.framesThisBurst >= open * kBurst; });
      lost += open * kBurst - tally.framesThisBurst;
    }
    cpu += serverCpu() - before;
    ++bursts;
  }
  std::sort(tally.latencies.begin(), tally.latencies.end());
  auto quantile = [&](double q) {
    if (tally.latencies.empty()) return 0.0;
    return tally.latencies[static_cast<std::size_t>(q * static_cast<double>(tally.latencies.size() - 1))];
  };
  state.counters["cpu_us_per_event_stream"] = cpu * 1e6 / static_cast<double>(bursts * kBurst * std::max(open, 1));
  state.counters["p50_ms"] = quantile(0.5);
  state.counters["p99_ms"] = quantile(0.99);
  state.counters["max_ms"] = quantile(1.0);
  state.counters["closed_streams"] = kStreams - open;
  state.counters["lost_events"] = static_cast<double>(lost);
  clients.clear();
}
BENCHMARK(BM_Burst500To50Streams)
    ->ArgNames({"shared", "maxStreams"})
    ->Args({0, 32})
    ->Args({0, 64})
    ->Args({1, 64})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace corvane::web
