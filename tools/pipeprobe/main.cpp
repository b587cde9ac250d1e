// pipeprobe: a stand-in for Corvane.exe's end of the pipe, for end-to-end checks of the plug-in before
// and beside the real program. Installed as the program in the plug-in's folder, it is started by the
// plug-in, serves the pipe (and says so in serving.txt), writes every line it receives to received.txt in
// its working folder and quits after the first "hello" (or after a minute without one; `--wait <seconds>`
// sets that time, for an impostor that must outlive a slow start of the game's host). When its folder
// holds send.txt, it writes that file's lines to the plug-in after the hello (a line "#wait <ms>" holds
// the rest back that long) and keeps recording for 5 s more (or for the seconds that stay.txt holds)
// before it quits.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stop_token>
#include <string>
#include <thread>

#include "platform/pipe.h"

int main(int argc, char** argv) {
  std::string pid = "?";
  int waitSeconds = 60;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--pid") pid = argv[i + 1];
    if (std::string(argv[i]) == "--wait") waitSeconds = std::atoi(argv[i + 1]);
  }
  auto server = corvane::platform::createPipeServer(corvane::platform::kPipeName);
  if (!server) {
    std::fprintf(stderr, "pipeprobe: %s\n", server.error().message.c_str());
    return 1;
  }
  std::ofstream("serving.txt") << "serving\n";  // lets a script wait until the pipe is there
  std::stop_source timeout;
  std::jthread timer([&](std::stop_token stop) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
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
        int stay = 5;
        std::ifstream("stay.txt") >> stay;
        // Records what arrives until the given time.
        auto recordUntil = [&](std::chrono::steady_clock::time_point end) {
          while (std::chrono::steady_clock::now() < end) {
            auto more = (*server)->read(buffer);
            if (!more) return false;
            if (*more == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            else out.write(buffer, static_cast<std::streamsize>(*more)).flush();
          }
          return true;
        };
        for (std::string command; std::getline(commands, command);) {
          if (command.rfind("#wait ", 0) == 0) {
            auto pause = std::chrono::milliseconds(std::atoi(command.c_str() + 6));
            if (!recordUntil(std::chrono::steady_clock::now() + pause)) return 0;
            continue;
          }
          if (!(*server)->write(command + "\n")) return 4;
        }
        recordUntil(std::chrono::steady_clock::now() + std::chrono::seconds(stay));
        return 0;
      }
    }
  }
  return 2;
}
