// HTTP client on libcurl. An easy handle and the multi handle that drives it (so that a stop request can
// wake the wait at once) form a pair whose multi keeps the pair's open connections. Idle pairs wait in
// one pool of the process: a call takes the pair that last spoke to the same server, so a connection
// opened by one task (the model warm-up, another dialogue task) serves the next call from any task. A
// pair is used by one thread at a time, as libcurl requires; connections are never shared across pairs.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/http_client.h"

namespace corvane::platform {
namespace {

using Steady = std::chrono::steady_clock;

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Handles {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  std::string origin;  // scheme, host and port of the last call, whose connection the multi may keep
  Handles() : easy(curl_easy_init()), multi(curl_multi_init()) {}
  ~Handles() {
    if (multi) curl_multi_cleanup(multi);
    if (easy) curl_easy_cleanup(easy);
  }
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;
};

// More idle pairs than calls run at once would only keep sockets open.
constexpr std::size_t kIdleHandles = 8;

struct HandlePool {
  std::mutex mutex;                            // guards idle
  std::vector<std::unique_ptr<Handles>> idle;  // most recently returned last
};

// Never destroyed: a call may still return its pair while the process exits.
HandlePool& handlePool() {
  static auto* pool = new HandlePool;
  return *pool;
}

std::string originOf(std::string_view url) {
  auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  auto end = url.find_first_of("/?#", scheme + 3);
  return std::string(url.substr(0, end));
}

// The idle pair that last spoke to that origin, else a new pair: taking another server's pair would
// leave the next call to that server without its open connection.
std::unique_ptr<Handles> takeHandles(const std::string& origin) {
  {
    HandlePool& pool = handlePool();
    std::lock_guard lock(pool.mutex);
    auto it = std::find_if(pool.idle.rbegin(), pool.idle.rend(), [&](const auto& p) { return p->origin == origin; });
    if (it != pool.idle.rend()) {
      auto at = std::prev(it.base());
      std::unique_ptr<Handles> h = std::move(*at);
      pool.idle.erase(at);
      return h;
    }
  }
  return std::make_unique<Handles>();
}

void giveBack(std::unique_ptr<Handles> h) {
  // No option may point into the finished call's frame (its buffers, its header list) while the pair
  // waits; the reset leaves the multi's connections open.
  curl_easy_reset(h->easy);
  std::unique_ptr<Handles> oldest;  // closed outside the lock
  HandlePool& pool = handlePool();
  std::lock_guard lock(pool.mutex);
  pool.idle.push_back(std::move(h));
  if (pool.idle.size() > kIdleHandles) {
    oldest = std::move(pool.idle.front());
    pool.idle.erase(pool.idle.begin());
  }
}

// Returns the pair to the pool however the call ends.
struct Borrowed {
  std::unique_ptr<Handles> handles;
  ~Borrowed() {
    if (handles) giveBack(std::move(handles));
  }
};

// Runs the transfer on the pair's multi handle; CURLE_ABORTED_BY_CALLBACK when stop came first.
CURLcode perform(CURLM* multi, CURL* easy, std::stop_token stop) {
  if (stop.stop_requested()) return CURLE_ABORTED_BY_CALLBACK;
  curl_multi_add_handle(multi, easy);
  std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left))
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) result = msg->data.result;
      break;
    }
    if (stop.stop_requested()) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  curl_multi_remove_handle(multi, easy);
  return result;
}

struct Exchange {
  std::size_t maxBody = 0;
  HttpResponse response;
  Steady::time_point sent;
  bool sawHeaders = false;
  CURL* easy = nullptr;
  const std::function<Result<void>(const HttpResponse&, std::string_view)>* sink = nullptr;
  std::optional<Error> sinkError;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* x = static_cast<Exchange*>(user);
  std::size_t n = size * count;
  if (x->sink) {
    if (x->response.status == 0) {
      long status = 0;
      curl_easy_getinfo(x->easy, CURLINFO_RESPONSE_CODE, &status);
      x->response.status = static_cast<int>(status);
    }
    if (auto taken = (*x->sink)(x->response, std::string_view(data, n)); !taken) {
      x->sinkError = taken.error();
      return 0;
    }
    return n;
  }
  std::size_t room = x->maxBody - std::min(x->maxBody, x->response.body.size());
  if (n > room) {
    x->response.body.append(data, room);
    x->response.bodyCut = true;
    return 0;  // ends the transfer: the rest is never read
  }
  x->response.body.append(data, n);
  return n;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* x = static_cast<Exchange*>(user);
  std::size_t n = size * count;
  std::string_view line(data, n);
  if (!x->sawHeaders) {
    x->sawHeaders = true;
    x->response.headersAfter = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - x->sent);
  }
  if (line.starts_with("HTTP/")) {
    x->response.headers.clear();  // a new status line (after 100 Continue or a redirect) starts afresh
    return n;
  }
  auto colon = line.find(':');
  if (colon != std::string_view::npos)
    x->response.headers.push_back(
        {std::string(trimmed(line.substr(0, colon))), std::string(trimmed(line.substr(colon + 1)))});
  return n;
}

}  // namespace

Result<HttpResponse> httpSend(const HttpRequest& request) {
  initCurlOnce();
  const std::string origin = originOf(request.url);
  Borrowed borrowed{takeHandles(origin)};
  Handles& handles = *borrowed.handles;
  CURL* curl = handles.easy;
  if (!curl || !handles.multi) {
    borrowed.handles.reset();  // a pair that failed to start is not kept
    return fail(request.method + " " + urlForMessages(request.url) + ": can't start an HTTP client");
  }
  handles.origin = origin;

  const auto cap = request.sink ? kHttpDownloadTimeout : kHttpMaxTimeout;
  auto timeout = std::min(request.timeout, cap);
  if (timeout.count() <= 0) timeout = cap;

  Exchange x;
  x.maxBody = request.maxBody;
  x.easy = curl;
  if (request.sink) x.sink = &request.sink;

  curl_slist* headers = nullptr;
  for (const auto& h : request.headers) headers = curl_slist_append(headers, (h.name + ": " + h.value).c_str());
  headers = curl_slist_append(headers, "Expect:");  // no 100-continue round trip for large bodies

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min(timeout, kHttpMaxTimeout).count()));
  if (request.followRedirects && !request.noRedirects) {
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  }
  if (request.sink) curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  // Local engines on this PC must never be sent through a proxy.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &x);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &x);
  if (request.method == "GET") {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);

  x.sent = Steady::now();
  CURLcode code = perform(handles.multi, curl, request.stop);
  curl_slist_free_all(headers);
  if (code == CURLE_ABORTED_BY_CALLBACK)
    return fail(request.method + " " + urlForMessages(request.url) + ": " + std::string(kHttpCancelled),
                static_cast<int>(code));

  if (x.sinkError) return std::unexpected(std::move(*x.sinkError));
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && x.response.bodyCut)) {
    std::string reason = errorText[0] ? errorText : curl_easy_strerror(code);
    return fail(request.method + " " + urlForMessages(request.url) + ": " + reason, static_cast<int>(code));
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  x.response.status = static_cast<int>(status);
  return std::move(x.response);
}

}  // namespace corvane::platform
