/*
 * Holds the registered plug-ins and reads their switches and settings from the configuration at
 * the moment of each call. pluginPass compares every switch with what the previous pass saw, adds
 * or removes the plug-in's actions when it changed, and then runs the ticks. pluginContextFor asks
 * the switch directly, so prompt lines follow a change without waiting for a pass.
 */
#include "program/plugins/pluginhub.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>

#include "program/actions/action_registry.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/registry.h"
#include "program/config/config.h"
#include "program/link/game_state.h"

namespace corvane::plugins {
namespace {

// The hub's part of the program: the registry (filled by install steps before any task runs) and what
// the last pass saw of each switch.
struct PluginHub {
  Registry<PluginSlot, PluginPtr> registry{"PluginHub.registry"};
  std::mutex mutex;                  // guards seen
  std::map<std::string, bool> seen;  // plug-in ID -> on at the previous pass; only the pass touches it
};

PluginHub& hub() { return part<PluginHub>(); }

// The pointer leads into config and lasts no longer than the snapshot the caller holds.
const PluginState* stateOf(const Config& config, std::string_view id) {
  auto it = config.Plugins.find(std::string(id));
  return it == config.Plugins.end() ? nullptr : &it->second;
}

}  // namespace

// A stored null ends the search without a value; the declared default is used only when the key
// isn't stored at all.
std::optional<Json> Plugin::val(std::string_view key) const {
  ConfigRef config = C();
  if (const PluginState* state = stateOf(*config, ID); state && state->Settings) {
    if (auto it = state->Settings->find(std::string(key)); it != state->Settings->end()) {
      if (it->second.is_null()) return std::nullopt;
      return it->second;
    }
  }
  for (const PluginSetting& setting : Settings)
    if (setting.Key == key) return setting.Default;
  return std::nullopt;
}

double Plugin::num(std::string_view key) const {
  auto value = val(key);
  double n = 0;
  if (value && value->is_number()) n = value->get<double>();
  else if (value && value->is_boolean() && value->get<bool>()) n = 1;
  // Must come before the clamp: a NaN compares false with both bounds and would pass through it.
  if (!std::isfinite(n)) n = 0;
  for (const PluginSetting& setting : Settings) {
    // Equal bounds, as in a setting that declares none (0 and 0), mean no limit. With bounds 5 and
    // 100, a stored 250 becomes 100, and a stored text first reads as 0 and then becomes 5.
    if (setting.Key != key || setting.Type != "number" || setting.Min >= setting.Max) continue;
    n = std::clamp(n, setting.Min, setting.Max);
    break;
  }
  return n;
}

bool Plugin::on(std::string_view key) const {
  auto value = val(key);
  return value && value->is_boolean() && value->get<bool>();
}

std::string Plugin::str(std::string_view key) const {
  auto value = val(key);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

void addPlugin(PluginSlot slot, Plugin plugin, std::source_location where) {
  // Copied first because the order in which the arguments below are evaluated isn't fixed: plugin
  // could be moved from before its ID is read.
  std::string id = plugin.ID;
  hub().registry.add(slot, id, std::make_shared<const Plugin>(std::move(plugin)), where);
}

std::vector<PluginPtr> pluginRegistry() {
  std::vector<PluginPtr> out;
  for (auto& entry : hub().registry.entries()) out.push_back(std::move(entry.run));
  return out;
}

PluginPtr pluginByID(std::string_view id) {
  for (auto& plugin : pluginRegistry())
    if (plugin->ID == id) return plugin;
  return nullptr;
}

bool pluginEnabled(std::string_view id) {
  ConfigRef config = C();
  const PluginState* state = stateOf(*config, id);
  return state && state->Enabled && pluginByID(id) != nullptr;
}

std::vector<Ped> pluginNPCsNear(const std::function<bool(const Ped&)>& filter, double radius) {
  SnapshotPtr world = currentWorld();
  if (!world) return {};
  const Player& player = world->PlayerState;
  // The pointers lead into world->Peds and stay valid because world holds the snapshot until the
  // copies are made below.
  std::vector<std::pair<double, const Ped*>> near;
  for (const Ped& ped : world->Peds) {
    if (ped.Dead || !ped.Human || ped.Prot) continue;
    const double d = std::hypot(ped.X - player.X, ped.Y - player.Y, ped.Z - player.Z);
    if (d > radius) continue;
    // Runs last, only on people who passed the tests above; an empty filter accepts them all.
    if (filter && !filter(Ped(ped))) continue;
    near.emplace_back(d, &ped);
  }
  // Stable, so people at equal distance keep the snapshot's order.
  std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Ped> out;
  out.reserve(near.size());
  for (const auto& [d, ped] : near) out.push_back(*ped);
  return out;
}

std::vector<std::string> pluginContextFor(const std::string& personID) {
  std::vector<std::string> out;
  for (const PluginPtr& plugin : pluginRegistry()) {
    if (!plugin->Context || !pluginEnabled(plugin->ID)) continue;
    for (auto& line : plugin->Context(*plugin, personID)) out.push_back(std::move(line));
  }
  return out;
}

void pluginActions(const Plugin& plugin, Switch to) {
  if (!plugin.Actions) return;
  if (to == Switch::Off) {
    actions::removePluginActions(plugin.ID);
    return;
  }
  actions::addPluginActions(plugin.ID, plugin.Name, plugin.Actions());
}

void pluginPass() {
  const bool playing = gameState() == "playing";
  for (const PluginPtr& plugin : pluginRegistry()) {
    const bool now = pluginEnabled(plugin->ID);
    bool before = false;
    {
      std::lock_guard lock(hub().mutex);
      // A plug-in not seen before starts as false, so one that is on at the first pass is switched
      // on like any later change. The lock ends with this block, before actions are registered and
      // news is published.
      auto& seen = hub().seen[plugin->ID];
      before = seen;
      seen = now;
    }
    if (now && !before) {
      pluginActions(*plugin, Switch::On);
      publish("system", "", "Plugin on: " + plugin->Name);
    } else if (!now && before) {
      pluginActions(*plugin, Switch::Off);
      publish("system", "", "Plugin off: " + plugin->Name);
    }
    // Switching above happens in every game state; only ticks wait for "playing". A plug-in just
    // switched on ticks in this same pass, with its actions already registered.
    if (!now || !plugin->Tick || !playing) continue;
    try {
      plugin->Tick(*plugin);
    } catch (const std::exception& e) {
      // The failure stops here, so the plug-ins after this one still get their tick.
      logf("plugin {}: {}", plugin->ID, e.what());
    } catch (...) {
      logf("plugin {}: unknown failure", plugin->ID);
    }
  }
}

void runPlugins(std::stop_token stop) {
  while (clock().sleepFor(std::chrono::seconds(1), stop)) pluginPass();
}

}  // namespace corvane::plugins
