// The dashboard's plug-in routes: the list with settings, values, actions and status, a plug-in's switch
// and settings, and its named commands.
#include "program/plugins/plugin_routes.h"

#include <fmt/format.h>

#include "program/config/config.h"
#include "program/plugins/pluginhub.h"
#include "program/vehicles/worldevents.h"
#include "program/web/json_replies.h"

namespace corvane::plugins {
namespace {

using web::Reply;
using web::Request;

Json listEntry(const Plugin& plugin) {
  const bool enabled = pluginEnabled(plugin.ID);
  Json settings = Json::array();
  Json values = Json::object();
  for (const PluginSetting& setting : plugin.Settings) {
    settings.push_back(toJson(setting));
    auto value = plugin.val(setting.Key);
    values[setting.Key] = value ? *value : Json(nullptr);
  }
  Json actionList = nullptr;
  if (plugin.Actions) {
    for (const auto& action : plugin.Actions()) {
      if (actionList.is_null()) actionList = Json::array();
      actionList.push_back({{"name", action.Name},
                            {"description", action.Description},
                            {"params", action.Params},
                            {"when", action.When}});
    }
  }
  Json status = nullptr;
  if (enabled && plugin.Status) status = plugin.Status(plugin);
  return {{"id", plugin.ID},
          {"name", plugin.Name},
          {"inspired", plugin.Inspired},
          {"description", plugin.Description},
          {"enabled", enabled},
          {"settings", settings},
          {"values", values},
          {"actions", actionList},
          {"status", status},
          {"experimental", true}};
}

void listPlugins(Request&, Reply& reply) {
  Json out = Json::array();
  for (const PluginPtr& plugin : pluginRegistry()) out.push_back(listEntry(*plugin));
  web::writeJSON(reply, out);
}

struct ChangeBody {
  std::optional<bool> Enabled;
  std::optional<std::map<std::string, Json>> Settings;
  static constexpr auto jsonFields() {
    return std::tuple{field("enabled", &ChangeBody::Enabled), field("settings", &ChangeBody::Settings)};
  }
};

// A plug-in's settings are a handful of short values; these bounds are far above them, so that no
// request can grow config.json (and the memory every copy of the configuration takes) without end.
constexpr std::size_t kChangeBodyLimit = 64 * 1024;
constexpr std::size_t kPluginSettingsLimit = 64 * 1024;

void changePlugin(Request& request, Reply& reply) {
  PluginPtr plugin = pluginByID(request.pathValue("id"));
  if (!plugin) return web::fail(reply, 404, "no such plugin");
  ChangeBody body;
  if (auto read = web::readJSON(request, body); !read) {
    if (read.error().message == web::kBodyTooLarge) return web::failBody(reply, read.error());
    return web::fail(reply, 400, "bad request");
  }
  std::size_t size = 0, whole = 0;
  auto saved = updateConfig([&](Config& c) {
    Config before = c;
    PluginState& state = c.Plugins[plugin->ID];
    if (body.Enabled) state.Enabled = *body.Enabled;
    if (!state.Settings) state.Settings.emplace();
    if (body.Settings)
      for (const auto& [key, value] : *body.Settings) (*state.Settings)[key] = value;
    size = Json(*state.Settings).dump().size();
    auto text = size > kPluginSettingsLimit ? Result<std::string>() : encodeConfig(c);
    whole = text ? text->size() : 0;
    if (size > kPluginSettingsLimit || whole > kConfigFileLimit) c = std::move(before);
  });
  if (size > kPluginSettingsLimit)
    return web::fail(reply, 413,
                     fmt::format("the settings of {} would take {} KB, more than the {} KB they may take; "
                                 "nothing was changed",
                                 plugin->Name, size / 1024, kPluginSettingsLimit / 1024));
  if (whole > kConfigFileLimit)
    return web::fail(reply, 413,
                     fmt::format("the settings would make config.json {} KB, more than the {} KB it may "
                                 "take; nothing was changed",
                                 whole / 1024, kConfigFileLimit / 1024));
  if (web::answeredUnsaved(reply, saved)) return;
  web::writeJSON(reply, Json{{"ok", true}});
}

struct CommandBody {
  std::string Cmd;
  std::map<std::string, std::string> Args;
  static constexpr auto jsonFields() {
    return std::tuple{field("cmd", &CommandBody::Cmd), field("args", &CommandBody::Args)};
  }
};

void runCommand(Request& request, Reply& reply) {
  PluginPtr plugin = pluginByID(request.pathValue("id"));
  if (!plugin || !plugin->Command) return web::fail(reply, 404, "no such plugin command");
  if (!pluginEnabled(plugin->ID)) return web::fail(reply, 409, plugin->Name + " is off");
  CommandBody body;
  (void)web::readJSON(request, body);  // an unreadable body runs the command with what was read
  auto result = plugin->Command(*plugin, body.Cmd, body.Args);
  if (!result) return web::fail(reply, 400, result.error().message);
  web::writeJSON(reply, *result ? **result : Json{{"ok", true}});
}

}  // namespace

void pluginAPI(web::Routes& routes) {
  // The road events' fixed table, read-only: the route never fails.
  routes.handle(
      "GET /api/fw/worldevents", [](Request&, Reply& reply) { web::writeJSON(reply, vehicles::worldEventsJson()); },
      web::Runs::Quick);
  routes.handle("GET /api/fw/plugins", listPlugins);
  routes.handle("POST /api/fw/plugins/{id}", changePlugin, web::Runs::Waiting, {.limit = kChangeBodyLimit});
  routes.handle("POST /api/fw/plugins/{id}/run", runCommand);
}

}  // namespace corvane::plugins
