#pragma once
// What the phone needs of the plug-ins above it: a port (program/base/port.h) that
// program/plugins/for_phone.cpp implements.
#include <string>
#include <string_view>

#include "program/base/fill.h"

namespace corvane::phone {

struct PluginsPort {
  static constexpr Fill kFiller = Fill::Plugins;
  static constexpr std::string_view kName = "phone.PluginsPort";
  virtual ~PluginsPort() = default;

  // The stage of the story-errand plug-in's errand for the person (record key): "going", "returning",
  // "waiting", ... Asked by a reply's prompt notes, on any task. Absent: empty, no errand.
  virtual std::string storyErrandStage(const std::string& /*key*/) { return {}; }
};

}  // namespace corvane::phone
