/*
 * Runs the once-a-second upkeep of the package stacks.
 */
#include "program/companions/package_task.h"

#include <chrono>
#include <exception>

#include "program/base/clock.h"
#include "program/base/log.h"
#include "program/companions/companionpkgs.h"
#include "program/companions/packages.h"
#include "program/dialogue/listeners.h"
#include "program/link/snapshot.h"

namespace corvane::companions {

void packagesTick() {
  SnapshotPtr world = currentWorld();
  // Must precede duePackages, which looks people up by stack key: a talk package under an outdated
  // key would seem to belong to someone absent and be removed.
  if (world) followPeople(*world);
  syncCompanionPackages(world.get());
  dialogue::noteCarMates(world);
  // The due list is a copy, so removals may change the stacks.
  for (const auto& [key, name] : duePackages(world.get())) unregisterPackage(key, name);
}

void runPackages(std::stop_token stop) {
  while (clock().sleepFor(std::chrono::seconds(1), stop)) {
    try {
      packagesTick();
    } catch (const std::exception& e) {
      logf("package task failed: {}", e.what());
    }
  }
}

}  // namespace corvane::companions
