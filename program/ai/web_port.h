#pragma once
// What the scene descriptions need of the web area above them, which wires the templates to the scene: a
// port (program/base/port.h) that program/web/for_ai.cpp implements.
#include <string>
#include <string_view>

#include "platform/error.h"
#include "program/ai/scene.h"
#include "program/base/fill.h"

namespace corvane {
struct Snapshot;
}

namespace corvane::ai {

struct WebPort {
  static constexpr Fill kFiller = Fill::Web;
  static constexpr std::string_view kName = "ai.WebPort";
  virtual ~WebPort() = default;

  // The scene's prompt and its words, called by the scene task (runRuruzuvad) as it describes the screen.
  // The prompt of the template "ruruzuvad_scene" with these variables. Absent: the description is refused
  // with "no scene prompt".
  virtual Result<std::string> renderPrompt(const SceneVars& /*vars*/) { return fail("no scene prompt"); }
  // The weather and the clock in words, as the templates' catalogue tells them. Absent: empty.
  virtual std::string weatherText(const Snapshot& /*world*/) { return {}; }
  virtual std::string clockText(const Snapshot& /*world*/) { return {}; }
};

}  // namespace corvane::ai
