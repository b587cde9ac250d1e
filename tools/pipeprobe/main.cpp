// pipeprobe: a stand-in for Corvane.exe's end of the pipe, for end-to-end checks of the plug-in before
// and beside the real program. Installed as the program in the plug-in's folder, it is started by the
// plug-in, serves the pipe (and says so in serving.txt), writes every line it receives to received.txt in
// its working folder and quits after the first "hello" (or after a minute without one). When its folder
// holds send.txt, it writes that file's bytes to the plug-in after the hello and keeps recording for 5 s
// more before it quits.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stop_token>
#include <string>
#include <thread>

#include "platform/pipe.h"

int main(int argc, char** argv) {
  std::string pid = "?";
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--pid") pid = argv[i + 1];
  auto server = corvane::platform::createPipeServer(corvane::platform::kPipeName);
  if (!server) {
    std::fprintf(stderr, "pipeprobe: %s\n", server.error().message.c_str());
    return 1;
  }
  std::ofstream("serving.txt") << "serving\n";  // lets a script wait until the pipe is there
  std::stop_source timeout;
  std::jthread timer([&](std::stop_token stop) {
    auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!stop.stop_requested() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    timeout.request_stop();
  });
  auto connected = (*server)->waitForClient(timeout.get_token());
  if (!connected || !*connected) return 2;
  std::ofstream out("received.txt", std::ios::binary);
  out << "game pid " << pid << "\n";
  std::string pending;
  char buffer[4096];
  while (!timeout.get_token().stop_requested()) {
    auto n = (*server)->read(buffer);
    if (!n) return 3;
    if (*n == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    pending.append(buffer, *n);
    for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      out << line << "\n";
      out.flush();
      if (line.rfind("{\"t\":\"hello\"", 0) == 0) {
        timer.request_stop();
        std::ifstream commands("send.txt", std::ios::binary);
        if (!commands) return 0;
        std::string text((std::istreambuf_iterator<char>(commands)), std::istreambuf_iterator<char>());
        if (!(*server)->write(text)) return 4;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
          auto more = (*server)->read(buffer);
          if (!more) return 0;
          if (*more == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          else out.write(buffer, static_cast<std::streamsize>(*more)).flush();
        }
        return 0;
      }
    }
  }
  return 2;
}
