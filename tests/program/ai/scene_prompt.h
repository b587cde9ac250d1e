#pragma once
// Stands in for the web area's scene prompt where a test writes its own: the prompt comes from the test's
// function, and the weather and the clock answer as while the web area is absent.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/error.h"
#include "program/ai/web_port.h"
#include "program/base/port.h"

namespace corvane::ai::test {

class ScenePrompt final : public WebPort {
 public:
  using Render = std::function<Result<std::string>(const SceneVars& vars)>;
  explicit ScenePrompt(Render render) : render_(std::move(render)) {}
  Result<std::string> renderPrompt(const SceneVars& vars) override { return render_(vars); }

 private:
  Render render_;
};

// Puts the stand-in in the current program's web port.
inline void promptScenesWith(ScenePrompt::Render render) {
  portOf<WebPort>().replace(std::make_shared<ScenePrompt>(std::move(render)));
}

}  // namespace corvane::ai::test
