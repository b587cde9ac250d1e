// vise_plugin_init lives at the top of the plug-in library, not in the host area, because it calls every
// area's install step and host, the lowest area, includes no area above it.
#include "plugin/game/install.h"
#include "plugin/host/exports.h"
#include "plugin/host/install.h"
#include "plugin/scripts/install.h"
#include "plugin/world/install.h"

namespace corvane::plugin {

CORVANE_EXPORT std::int32_t vise_plugin_init(const HostTable* host, PluginInfo* info) {
  if (!takeHostTable(host, info)) return kInitBadHostTable;
  host::install();
  world::install();
  game::install();
  scripts::install();
  return startPlugin(host);
}

}  // namespace corvane::plugin
