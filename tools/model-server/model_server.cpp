// The sockets side of the model test server: Beast on one I/O thread, one coroutine per connection, so a
// scripted delay never holds up another connection.
#include "tools/model-server/model_server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "tools/model-server/answers.h"
#include "tools/model-server/voice_account.h"

namespace corvane::tools {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t kMaxRecorded = 100'000;
// A held answer goes out after this long even unreleased, so that a test that failed before its release
// leaves no client waiting for ever.
constexpr auto kLongestHold = std::chrono::seconds(60);
constexpr auto kHoldStep = std::chrono::milliseconds(2);

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (sameName(n, name)) return v;
  return {};
}

bool RecordedRequest::hasHeader(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (sameName(n, name)) return true;
  return false;
}

Json RecordedRequest::json() const {
  Json j = Json::parse(body, nullptr, false);
  return j.is_discarded() ? Json() : j;
}

Json RecordedRequest::toJson() const {
  Json h = Json::array();
  for (const auto& [n, v] : headers) h.push_back(Json::array({n, v}));
  return {{"method", method}, {"target", target}, {"path", path}, {"api", api}, {"headers", h}, {"body", body}};
}

struct ModelServer::State {
  mutable std::mutex mutex;  // guards script, uses, recorded, inFlight, mostInFlight, released and answered
  Json script = Json::object();
  std::map<std::string, int, std::less<>> inFlight;      // api -> requests being answered now
  std::map<std::string, int, std::less<>> mostInFlight;  // api -> the most answered at once
  std::vector<int> uses;                                 // answers given per rule, for "times"
  std::set<std::string, std::less<>> released;           // holds released so far: their answers go out
  std::map<std::string, std::chrono::steady_clock::time_point, std::less<>>
      answered;  // api -> when its newest answer started to go out
  std::deque<RecordedRequest> recorded;
  int connections = 0;  // accepted so far
  int heads = 0;        // HEAD requests answered so far (not recorded)
  unsigned short port = 0;
  VoiceAccount account;  // the speech services' account voices (its own lock)
  std::thread thread;
  // Declared last: destroyed first, with the connections' frames, while the fields above still live.
  asio::io_context io{1};
  tcp::acceptor acceptor{io};

  Json pickRule(const RecordedRequest& r) {
    std::lock_guard lock(mutex);
    if (!script.contains("rules") || !script["rules"].is_array()) return nullptr;
    auto& rules = script["rules"];
    uses.resize(rules.size(), 0);
    for (std::size_t i = 0; i < rules.size(); ++i) {
      const Json& rule = rules[i];
      if (!ruleMatches(rule, r)) continue;
      if (rule.contains("times") && rule["times"].is_number_integer() && uses[i] >= rule["times"].get<int>()) continue;
      ++uses[i];
      return rule;
    }
    return nullptr;
  }

  void record(const RecordedRequest& r) {
    std::lock_guard lock(mutex);
    // A HEAD is a client opening its connection ahead of a call: counted, kept out of the records,
    // which hold the calls a test looks at.
    if (r.method == "HEAD") {
      ++heads;
      return;
    }
    if (script.is_object() && !script.value("record", true)) return;
    recorded.push_back(r);
    while (recorded.size() > kMaxRecorded) recorded.pop_front();
  }

  // Control routes; false when the target is not one.
  bool control(const RecordedRequest& r, Answer& a) {
    if (!r.path.starts_with("/_control/")) return false;
    Json body = r.json();
    std::lock_guard lock(mutex);
    if (r.path == "/_control/requests" && r.method == "GET") {
      Json list = Json::array();
      for (const auto& x : recorded) list.push_back(x.toJson());
      // Bodies may be binary (a recording in a form): bytes that are not UTF-8 come out as U+FFFD.
      a.body = list.dump(-1, ' ', false, Json::error_handler_t::replace);
    } else if (r.path == "/_control/script" && r.method == "POST" && body.is_object()) {
      script = body;
      uses.clear();
      a.body = R"({"ok":true})";
    } else if (r.path == "/_control/rules" && r.method == "POST" && (body.is_object() || body.is_array())) {
      if (!script.contains("rules") || !script["rules"].is_array()) script["rules"] = Json::array();
      if (body.is_array())
        for (auto& rule : body) script["rules"].push_back(rule);
      else script["rules"].push_back(body);
      a.body = R"({"ok":true})";
    } else if (r.path == "/_control/reset" && r.method == "POST") {
      script = Json::object();
      uses.clear();
      recorded.clear();
      released.clear();
      a.body = R"({"ok":true})";
    } else if (r.path == "/_control/release" && r.method == "POST" && body.is_object() && body.contains("hold") &&
               body["hold"].is_string()) {
      released.insert(body["hold"].get<std::string>());
      a.body = R"({"ok":true})";
    } else {
      a.status = 400;
      a.body = R"({"error":"unknown control request or bad body"})";
    }
    return true;
  }

  asio::awaitable<void> serve(tcp::socket socket) {
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    try {
      for (;;) {
        http::request_parser<http::string_body> parser;
        parser.body_limit(512u << 20);
        co_await http::async_read(stream, buffer, parser, asio::use_awaitable);
        auto request = parser.release();

        RecordedRequest r;
        r.method = std::string(request.method_string());
        r.target = std::string(request.target());
        r.path = r.target.substr(0, r.target.find('?'));
        for (const auto& h : request) r.headers.emplace_back(std::string(h.name_string()), std::string(h.value()));
        r.body = std::move(request.body());

        Answer a;
        // Counted from the record until the answer is written (also when the client goes away).
        struct InFlight {
          State* state = nullptr;
          std::string api;
          ~InFlight() {
            if (!state) return;
            std::lock_guard lock(state->mutex);
            --state->inFlight[api];
          }
        } answering;
        if (!control(r, a)) {
          r.api = apiOf(r.method, r.path);
          record(r);
          {
            std::lock_guard lock(mutex);
            int now = ++inFlight[r.api];
            mostInFlight[r.api] = std::max(mostInFlight[r.api], now);
          }
          answering.state = this;
          answering.api = r.api;
          Json rule = pickRule(r);
          Json scriptCopy;
          {
            std::lock_guard lock(mutex);
            scriptCopy = script.contains("models") ? Json{{"models", script["models"]}} : Json::object();
            if (script.contains("voice_slots")) scriptCopy["voice_slots"] = script["voice_slots"];
          }
          a = answerFor(r, rule, scriptCopy, &account);
        }
        if (a.delayMs > 0) {
          asio::steady_timer timer(stream.get_executor(), std::chrono::milliseconds(a.delayMs));
          co_await timer.async_wait(asio::use_awaitable);
        }
        if (!a.hold.empty()) {
          // Polled in short steps: the release comes from another thread, and other connections go on.
          asio::steady_timer timer(stream.get_executor());
          const auto until = std::chrono::steady_clock::now() + kLongestHold;
          while (!isReleased(a.hold) && std::chrono::steady_clock::now() < until) {
            timer.expires_after(kHoldStep);
            co_await timer.async_wait(asio::use_awaitable);
          }
        }
        if (a.drop) {
          beast::error_code ec;
          stream.socket().shutdown(tcp::socket::shutdown_both, ec);
          co_return;
        }
        http::response<http::string_body> response{static_cast<http::status>(a.status), request.version()};
        response.set(http::field::server, "corvane-model-server");
        response.set(http::field::content_type, a.contentType);
        for (const auto& [n, v] : a.headers) response.set(n, v);
        response.keep_alive(request.keep_alive());
        response.body() = std::move(a.body);
        response.prepare_payload();
        // Taken before the write: a client may read the answer and act on it before the write's end is seen.
        if (!r.api.empty()) {
          std::lock_guard lock(mutex);
          answered[r.api] = std::chrono::steady_clock::now();
        }
        co_await http::async_write(stream, response, asio::use_awaitable);
        if (!response.keep_alive()) {
          beast::error_code ec;
          stream.socket().shutdown(tcp::socket::shutdown_send, ec);
          co_return;
        }
      }
    } catch (const std::exception&) {
      // the client went away or sent something that is not HTTP: this connection ends
    }
  }

  bool isReleased(std::string_view hold) const {
    std::lock_guard lock(mutex);
    return released.contains(hold);
  }

  asio::awaitable<void> acceptLoop() {
    for (;;) {
      beast::error_code ec;
      tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
      if (ec) {
        if (!acceptor.is_open()) co_return;
        continue;
      }
      {
        std::lock_guard lock(mutex);
        ++connections;
      }
      asio::co_spawn(io, serve(std::move(socket)), asio::detached);
    }
  }
};

ModelServer::ModelServer(Json script, unsigned short port) : state_(std::make_shared<State>()) {
  state_->script = script.is_object() ? std::move(script) : Json::object();
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
  state_->acceptor.open(endpoint.protocol());
  state_->acceptor.set_option(asio::socket_base::reuse_address(true));
  state_->acceptor.bind(endpoint);
  state_->acceptor.listen(asio::socket_base::max_listen_connections);
  state_->port = state_->acceptor.local_endpoint().port();
  asio::co_spawn(state_->io, state_->acceptLoop(), asio::detached);
  state_->thread = std::thread([s = state_.get()] { s->io.run(); });
}

ModelServer::~ModelServer() {
  asio::post(state_->io, [s = state_.get()] {
    beast::error_code ec;
    s->acceptor.close(ec);
    s->io.stop();
  });
  if (state_->thread.joinable()) state_->thread.join();
}

unsigned short ModelServer::port() const { return state_->port; }

std::string ModelServer::url(std::string_view prefix) const {
  return "http://127.0.0.1:" + std::to_string(state_->port) + std::string(prefix);
}

void ModelServer::setScript(Json script) {
  std::lock_guard lock(state_->mutex);
  state_->script = script.is_object() ? std::move(script) : Json::object();
  state_->uses.clear();
}

void ModelServer::addRule(Json rule) {
  std::lock_guard lock(state_->mutex);
  if (!state_->script.contains("rules") || !state_->script["rules"].is_array()) state_->script["rules"] = Json::array();
  state_->script["rules"].push_back(std::move(rule));
}

std::vector<RecordedRequest> ModelServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return {state_->recorded.begin(), state_->recorded.end()};
}

std::size_t ModelServer::requestCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->recorded.size();
}

void ModelServer::clearRequests() {
  std::lock_guard lock(state_->mutex);
  state_->recorded.clear();
}

int ModelServer::connectionCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->connections;
}

int ModelServer::headCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->heads;
}

void ModelServer::release(std::string_view hold) {
  std::lock_guard lock(state_->mutex);
  state_->released.insert(std::string(hold));
}

std::optional<std::chrono::steady_clock::time_point> ModelServer::answerStarted(std::string_view api) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->answered.find(api);
  if (it == state_->answered.end()) return std::nullopt;
  return it->second;
}

int ModelServer::mostAtOnce(std::string_view api) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->mostInFlight.find(api);
  return it == state_->mostInFlight.end() ? 0 : it->second;
}

}  // namespace corvane::tools
