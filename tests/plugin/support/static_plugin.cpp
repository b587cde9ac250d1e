/*
 * Connects the plug-in code linked into the test to a simulated host. The host table and the clock
 * are set before the areas are installed, and both are process-wide, which is why one instance may
 * live at a time.
 */
#include "tests/plugin/support/static_plugin.h"

#include "plugin/game/install.h"
#include "plugin/host/dispatch.h"
#include "plugin/host/exports.h"
#include "plugin/host/host.h"
#include "plugin/host/install.h"
#include "plugin/host/line_writer.h"
#include "plugin/scripts/install.h"
#include "plugin/world/install.h"
#include "plugin/world/world.h"

namespace corvane::test {

StaticPlugin::StaticPlugin() {
  plugin::setHostTable(&host.table());
  plugin::corvaneSetTickSource(simhost::SimHost::now);
  plugin::host::install();
  plugin::world::install();
  plugin::game::install();
  plugin::scripts::install();
}

// Runs before the host member is destroyed, so the plug-in is not left with a pointer into it.
StaticPlugin::~StaticPlugin() {
  plugin::corvaneSetTickSource(nullptr);
  plugin::setHostTable(nullptr);
}

void StaticPlugin::command(std::string line) { plugin::dispatchCommand(line.data()); }

std::string StaticPlugin::lastLine() const { return std::string(plugin::lineData(), plugin::lineLength()); }

void StaticPlugin::samplePeople() { plugin::world::buildSnapshot(); }

RunningStaticPlugin::RunningStaticPlugin() { plugin::startPlugin(&host.table()); }

// Shutdown comes before the base destructor clears the table and the clock.
RunningStaticPlugin::~RunningStaticPlugin() { plugin::vise_plugin_shutdown(&host.table()); }

}  // namespace corvane::test
