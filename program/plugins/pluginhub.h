#pragma once
// The built-in plug-ins' hub: the fixed list of plug-ins (each a record with its settings and hooks),
// the services they read their switch and settings through, the once-a-second pass that switches their
// actions and runs their ticks, and their prompt lines for a person.
//
// The registry is complete before any task starts and is read without a lock afterwards; switches and
// settings live in the configuration (section "plugins") and are read through its immutable snapshot.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <source_location>
#include <stop_token>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/error.h"
#include "program/actions/action_def.h"
#include "program/base/jsonfields.h"
#include "program/link/snapshot.h"

namespace corvane::plugins {

// One setting a plug-in declares for the dashboard. Bounds and steps are the dashboard's; num() keeps a
// reading inside them.
struct PluginSetting {
  std::string Key{};
  std::string Label{};
  std::string Help{};
  std::string Type{};  // "bool", "number", "text" or "textarea"
  Json Default{};
  double Min = 0, Max = 0, Step = 0;
  std::vector<std::string> Options{};

  static constexpr auto jsonFields() {
    return std::tuple{field("key", &PluginSetting::Key),
                      field("label", &PluginSetting::Label),
                      field("help", &PluginSetting::Help, Omit::Empty),
                      field("type", &PluginSetting::Type),
                      field("default", &PluginSetting::Default),
                      field("min", &PluginSetting::Min, Omit::Empty),
                      field("max", &PluginSetting::Max, Omit::Empty),
                      field("step", &PluginSetting::Step, Omit::Empty),
                      field("options", &PluginSetting::Options, Omit::Empty)};
  }
};

struct Plugin;
using CommandArgs = std::map<std::string, std::string>;
// A command's result: a value to send, none for {"ok": true}, or the error the route answers with 400.
using CommandResult = Result<std::optional<Json>>;

// One built-in plug-in. Hooks left empty are skipped by the hub.
struct Plugin {
  std::string ID;
  std::string Name;
  std::string Inspired;
  std::string Description;
  std::vector<PluginSetting> Settings;
  std::function<std::vector<actions::ActionDef>()> Actions;
  std::function<void(const Plugin&)> Tick;
  std::function<std::vector<std::string>(const Plugin&, const std::string& personID)> Context;
  std::function<Json(const Plugin&)> Status;
  std::function<CommandResult(const Plugin&, const std::string& command, const CommandArgs& args)> Command;

  // The stored setting (whatever its type; a stored null is no value), else the declared default, else
  // none. Any task.
  std::optional<Json> val(std::string_view key) const;
  // val as a number (true is 1, anything else not a number 0), clamped into the declared bounds of a
  // number setting that has them, so a stored 0 or negative never reaches a divisor or a rate.
  double num(std::string_view key) const;
  // True only when val is the boolean true.
  bool on(std::string_view key) const;
  // val when it is a text, else "".
  std::string str(std::string_view key) const;
};
using PluginPtr = std::shared_ptr<const Plugin>;

// The registry's order: the dashboard lists, ticks run and prompt lines follow it. One slot a plug-in.
enum class PluginSlot : int { Agency = 1, Drunk, Hearts, Intel, Kidnap, Sever, Syndicate, Weapon };

// Adds a plug-in to its slot, recording the caller's file and line. Install steps only, before any task runs.
void addPlugin(PluginSlot slot, Plugin plugin, std::source_location where = std::source_location::current());
// Every plug-in in registry order.
std::vector<PluginPtr> pluginRegistry();
// The plug-in with exactly this ID; null when none.
PluginPtr pluginByID(std::string_view id);
// The plug-in's configuration switch; false without an entry or for an unknown ID.
bool pluginEnabled(std::string_view id);

// Living, human, unprotected people within radius metres of the player (the bound included) that the
// filter accepts, nearest first; empty before the first snapshot.
std::vector<Ped> pluginNPCsNear(const std::function<bool(const Ped&)>& filter, double radius);
// The prompt lines of every plug-in that is on and has a Context hook, in registry order.
std::vector<std::string> pluginContextFor(const std::string& personID);

// Registers (on) or removes (off) the plug-in's actions in the action registry.
enum class Switch { Off, On };
void pluginActions(const Plugin& plugin, Switch to);

// One pass of the hub: switches each plug-in's actions as its switch changed since the last pass
// (publishing "Plugin on: " / "Plugin off: "), then ticks the plug-ins that are on while the game is
// being played. Only the hub task (and tests standing in for it) calls it.
void pluginPass();
// The hub task: a pass every second on the clock in force, until stop.
void runPlugins(std::stop_token stop);

}  // namespace corvane::plugins
