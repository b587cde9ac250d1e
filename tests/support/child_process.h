#pragma once
// Running a program of ours from a test: start it, wait for its exit status with a time-out, end it.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane::test {

class ChildProcess {
 public:
  // Starts program with arguments; extra environment variables are added to ours. stderr and stdout go
  // to the file captureFile when it is given.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment = {}, const std::string& captureFile = {});
  ~ChildProcess();  // kills the child when still running
  int pid() const { return pid_; }
  // The exit status once the child has ended within timeout; nothing on time-out. -signal when killed.
  std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  void kill();
  // Sends the signal number (SIGTERM, SIGINT, ...) to a child still running.
  void signal(int number);

 private:
  int pid_ = -1;
  std::optional<int> status_;
};

// The folder of the running test program (where the build puts sibling programs).
std::string testBinaryFolder();

}  // namespace corvane::test
