#pragma once
// The program's one HTTPS client, for every call to an outside service (language models, speech,
// embeddings, voices). libcurl on POSIX, WinHTTP on Windows. Every request is bounded in time (the
// answer's body included) and in the size of the answer it reads, so a broken endpoint can neither hang
// a task nor exhaust memory. Any task may call it; there is no shared state a caller has to lock.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <stop_token>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace corvane::platform {

struct HttpHeader {
  std::string name;
  std::string value;
};

// The limit every request gets at most, also when a caller asks for more.
inline constexpr std::chrono::milliseconds kHttpMaxTimeout{90'000};
// The limit of a download handed to a sink (below).
inline constexpr std::chrono::milliseconds kHttpDownloadTimeout{30 * 60'000};

struct HttpResponse;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<HttpHeader> headers{};
  std::string body{};
  // The whole exchange: connecting, sending, waiting and reading the answer. Capped at kHttpMaxTimeout.
  std::chrono::milliseconds timeout = kHttpMaxTimeout;
  // At most this many bytes of the answer's body are read; the rest is left unread.
  std::size_t maxBody = 4u << 20;
  // A redirect is the answer itself, never followed (the POSIX backend follows one only when asked
  // below; the Windows backend follows them unless this is set).
  bool noRedirects = false;
  // Ends the exchange early (a program that stops, a speech turn that is cut short): the call returns at
  // once with the error kHttpCancelled.
  std::stop_token stop{};
  // The POSIX backend follows redirects too (at most 10, to HTTP and HTTPS only), unless noRedirects
  // is set.
  bool followRedirects = false;
  // A download: each piece of the final answer's body goes to the sink as it arrives, with the answer's
  // status and headers, instead of into body (maxBody does not apply); an error from the sink ends the
  // exchange with that error. The exchange may then take up to kHttpDownloadTimeout.
  std::function<Result<void>(const HttpResponse& head, std::string_view piece)> sink{};
};

// The reason of a transport error whose request's stop token was signalled.
inline constexpr std::string_view kHttpCancelled = "the request was cancelled";

struct HttpResponse {
  int status = 0;
  std::vector<HttpHeader> headers{};  // names as the server sent them
  std::string body;
  bool bodyCut = false;                       // the body went on past maxBody
  std::chrono::milliseconds headersAfter{0};  // from sending the request to the answer's headers

  // The first header of that name (ASCII case ignored), or empty.
  std::string header(std::string_view name) const;
};

// Sends the request and reads the answer. Any HTTP status is a response; a transport failure (no
// connection, TLS, time-out, cancellation) is an Error whose message names the method and the URL
// without its query (a query may hold a key) and the reason.
Result<HttpResponse> httpSend(const HttpRequest& request);

// Opens a connection to the URL's server ahead of a call that is about to come (a session's first model
// reply), so that the call finds it open instead of paying the connect and the TLS handshake: sends HEAD
// for the URL, with no headers of the caller's, and keeps the connection for the next request to that
// server from any task. Any HTTP status counts as done; a transport failure is the Error of httpSend.
Result<void> httpWarm(std::string_view url, std::chrono::milliseconds timeout, std::stop_token stop = {});

// The URL without query and fragment, for messages and logs.
std::string urlForMessages(std::string_view url);

}  // namespace corvane::platform
