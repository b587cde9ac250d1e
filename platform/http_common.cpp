// The backend-neutral helpers of the HTTP client.
#include <cctype>

#include "platform/http_client.h"

namespace corvane::platform {

std::string HttpResponse::header(std::string_view name) const {
  for (const auto& h : headers) {
    // Equal lengths keep h.name[i] in range below.
    if (h.name.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(h.name[i])) == std::tolower(static_cast<unsigned char>(name[i]));
    if (same) return h.value;
  }
  return {};
}

Result<void> httpWarm(std::string_view url, std::chrono::milliseconds timeout, std::stop_token stop) {
  HttpRequest request;
  request.method = "HEAD";
  request.url = std::string(url);
  request.timeout = timeout;
  // A redirect counts as the answer, so the exchange stays with the URL's own server.
  request.noRedirects = true;
  request.stop = std::move(stop);
  auto answer = httpSend(request);
  if (!answer) return std::unexpected(std::move(answer.error()));
  return {};
}

std::string urlForMessages(std::string_view url) {
  // With neither character present, cut is npos and substr keeps everything; "/a?k=1#x" gives cut
  // 2 and "/a".
  auto cut = url.find_first_of("?#");
  return std::string(url.substr(0, cut));
}

}  // namespace corvane::platform
