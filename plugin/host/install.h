#pragma once
// The host area's part of the plug-in's init. vise_plugin_init (plugin/init.cpp, the one file that sees
// every area) takes the host table, runs each area's install step in area order, then starts the plug-in:
// the install steps come before anything that reads what they register (script and keyboard hooks,
// frame work, command handlers).
#include <cstdint>

#include "plugin/host/host_table.h"

namespace corvane::plugin {

// Keeps the host table and fills info; false, with nothing kept, when the table is not one we can use.
bool takeHostTable(const HostTable* host, PluginInfo* info);
// Notes the plug-in folder, loads the native guard, writes the scripts, registers the tick and starts the
// keyboard: init's status (the host's status when it refuses the tick).
std::int32_t startPlugin(const HostTable* host);

namespace host {
// Registers the host area's commands (the draw list, keys, settings, queries, UI, menu, voices, vehicles,
// NATOFF, LOG, NOTIFY), the keyboard thread, the per-frame key and voice work and the outside mod bus.
void install();
}  // namespace host

}  // namespace corvane::plugin
