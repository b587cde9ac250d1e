// child-probe: the child processes of the platform layer seen from inside.
//   child-probe parent <report file> [crash]  starts "child-probe child <report file>" hidden and bound
//       to itself, with CORVANE_PROBE=from-parent and the report's folder as its working folder; waits
//       for the report, prints "child <pid>", then exits (or, with crash, aborts).
//   child-probe child <report file>  writes one line per fact it sees (its variable, its folder, whether
//       it was started hidden) into the report, then waits to be ended.
//   child-probe gone <pid>  waits up to 20 s for the process to end: prints "ended" or "still running".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/child_process.h"
#include "platform/process.h"

namespace {

using namespace std::chrono_literals;

int parent(const std::filesystem::path& self, const std::filesystem::path& report, bool crash) {
  std::error_code ec;
  std::filesystem::remove(report, ec);
  corvane::platform::ChildOptions options;
  options.program = self;
  options.arguments = {"child", report.string()};
  options.workingDirectory = report.parent_path();
  options.environment = {{"CORVANE_PROBE", "from-parent"}};
  options.bindToProgram = true;
  auto child = corvane::platform::startChild(options);
  if (!child) {
    std::printf("error %s\n", child.error().message.c_str());
    return 1;
  }
  for (int i = 0; i < 300 && !std::filesystem::exists(report, ec); ++i) std::this_thread::sleep_for(100ms);
  std::this_thread::sleep_for(200ms);  // the report is written whole
  std::printf("child %lld\n", static_cast<long long>((*child)->pid()));
  std::fflush(stdout);
  if (crash) std::abort();
  return 0;
}

int child(const std::filesystem::path& report) {
  std::ostringstream facts;
  const char* value = std::getenv("CORVANE_PROBE");
  facts << "variable " << (value ? value : "(none)") << "\n";
  facts << "folder " << std::filesystem::current_path().string() << "\n";
  facts << "hidden " << (corvane::platform::startedHidden() ? "yes" : "no") << "\n";
  std::filesystem::path part = report;
  part += ".part";
  { std::ofstream(part) << facts.str(); }
  std::filesystem::rename(part, report);
  std::this_thread::sleep_for(300s);
  return 0;
}

int gone(long long pid) {
  auto watch = corvane::platform::watchProcess(pid);
  if (!watch) {
    std::printf("ended\n");
    return 0;
  }
  std::stop_source stop;
  std::jthread limit([&stop](std::stop_token own) {
    for (int i = 0; i < 200 && !own.stop_requested(); ++i) std::this_thread::sleep_for(100ms);
    stop.request_stop();
  });
  bool ended = (*watch)->waitForExit(stop.get_token());
  std::printf("%s\n", ended ? "ended" : "still running");
  return ended ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "parent")
    return parent(std::filesystem::absolute(argv[0]), std::filesystem::absolute(argv[2]),
                  argc >= 4 && std::string(argv[3]) == "crash");
  if (argc >= 3 && std::string(argv[1]) == "child") return child(argv[2]);
  if (argc >= 3 && std::string(argv[1]) == "gone") return gone(std::atoll(argv[2]));
  std::fprintf(stderr, "usage: child-probe parent <report> [crash] | child <report> | gone <pid>\n");
  return 2;
}
