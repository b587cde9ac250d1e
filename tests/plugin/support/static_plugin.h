#pragma once
// The plug-in's static twin in the test's own process, against a simulated world: its natives go to the
// simulated host's world, its clock is the simulated host's, and every area's commands are installed.
// Lines it would send stay readable as the line writer built them (the link is closed). One at a time.
#include <string>

#include "tools/simhost/sim_host.h"

namespace corvane::test {

class StaticPlugin {
 public:
  StaticPlugin();
  ~StaticPlugin();
  StaticPlugin(const StaticPlugin&) = delete;
  StaticPlugin& operator=(const StaticPlugin&) = delete;

  simhost::World& world() { return host.world(); }
  // Dispatches one command line (without its line end).
  void command(std::string line);
  // The line the last reply built (without its line end).
  std::string lastLine() const;
  // Builds a snapshot pass, which makes the people list from the world.
  void samplePeople();

  simhost::SimHost host;
};

// The static twin started as the library's init starts it: its frame callback registered with the
// simulated host, so that host.runFrame() runs its frames, its link included. Shut down at the end.
class RunningStaticPlugin : public StaticPlugin {
 public:
  RunningStaticPlugin();
  ~RunningStaticPlugin();
};

}  // namespace corvane::test
