#pragma once
// What the template function catalogue needs of the web area above it, which holds the vision
// feature's description of the game screen and the mods that registered through the mod API: a port
// (program/base/port.h) that program/web/for_templates.cpp implements.
//
// Called from any task rendering a template, many at once, with no lock of ours held.
#include <string>
#include <string_view>

#include "program/base/fill.h"

namespace corvane::templates {

struct WebPort {
  static constexpr Fill kFiller = Fill::Web;
  static constexpr std::string_view kName = "templates.WebPort";
  virtual ~WebPort() = default;

  // The latest description of the game screen (the vision feature). Absent: empty.
  virtual std::string sceneDescription() { return {}; }
  // A mod of that name (any case) registered itself since the start (the mod API). Absent: false.
  virtual bool modLoaded(const std::string& /*name*/) { return false; }
};

}  // namespace corvane::templates
