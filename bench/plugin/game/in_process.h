// The plug-in installed in this process against a simulated game, as the game benchmarks run it.
#pragma once

#include "plugin/game/install.h"
#include "plugin/host/exports.h"
#include "plugin/host/host.h"
#include "plugin/host/install.h"
#include "plugin/world/install.h"
#include "tools/simhost/sim_host.h"

namespace corvane::bench {

// Points the plug-in at host's native table and clock and runs the host, world and game installs.
inline void installPluginOn(simhost::SimHost& host) {
  plugin::setHostTable(&host.table());
  plugin::corvaneSetTickSource(simhost::SimHost::now);
  plugin::host::install();
  plugin::world::install();
  plugin::game::install();
}

// Takes the host's table and clock back from the plug-in.
inline void uninstallPlugin() {
  plugin::corvaneSetTickSource(nullptr);
  plugin::setHostTable(nullptr);
}

}  // namespace corvane::bench
