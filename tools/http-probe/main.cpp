// http-probe METHOD URL [BODY] [TIMEOUT_MS] [MAX_BODY]: one request through the program's HTTP client.
// Prints "status <n> bytes <n> cut <0|1>" and the body, or "error <message>". Used to check the
// Windows backend under wine against the model test server.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/http_client.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: http-probe METHOD URL [BODY] [TIMEOUT_MS] [MAX_BODY]\n");
    return 2;
  }
  corvane::platform::HttpRequest request;
  request.method = argv[1];
  request.url = argv[2];
  if (argc > 3 && argv[3][0]) {
    request.body = argv[3];
    request.headers.push_back({"Content-Type", "application/json"});
  }
  if (argc > 4) request.timeout = std::chrono::milliseconds(std::atol(argv[4]));
  if (argc > 5) request.maxBody = static_cast<std::size_t>(std::atoll(argv[5]));
  auto answer = corvane::platform::httpSend(request);
  if (!answer) {
    std::printf("error %s\n", answer.error().message.c_str());
    return 1;
  }
  std::printf("status %d bytes %zu cut %d\n", answer->status, answer->body.size(), answer->bodyCut ? 1 : 0);
  std::fwrite(answer->body.data(), 1, answer->body.size() > 2000 ? 2000 : answer->body.size(), stdout);
  std::printf("\n");
  return 0;
}
