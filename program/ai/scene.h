#pragma once
// Scene descriptions of the game screen: a screenshot every few seconds (or on request), described by
// the role "vision" and kept as the latest description for other prompts.
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/error.h"
#include "program/base/hook.h"
#include "program/base/timestamp.h"

namespace corvane {
struct Snapshot;
}

namespace corvane::ai {

// The prompt's variables.
struct SceneVars {
  std::string Place;
  bool Indoors = false;
  std::string Weather;
  std::string Time;
  std::string Previous;
};

// The scene's points (a part of the program). Called by the scene task (runRuruzuvad), but for the
// screenshot's side jobs, which run on the shared pool.
struct ScenePoints {
  // The prompt of the template "ruruzuvad_scene" with these variables. Filled by the web area's wiring
  // of the templates; absent: the description is refused with "no scene prompt".
  Hook<Result<std::string>(const SceneVars& vars)> renderPrompt{
      Fill::Web, "ScenePoints.renderPrompt", [](const SceneVars&) -> Result<std::string> { return fail("no scene prompt"); }};
  // The weather and the clock in words, as the templates' catalogue tells them. Filled by the web area's
  // wiring of the templates. Absent: empty.
  Hook<std::string(const Snapshot& world)> weatherText{Fill::Web, "ScenePoints.weatherText"};
  Hook<std::string(const Snapshot& world)> clockText{Fill::Web, "ScenePoints.clockText"};
  // The program's overlay window (may be in front of the game). Filled by the overlay. Absent: none.
  Hook<std::uintptr_t()> overlayWindow{Fill::UI, "ScenePoints.overlayWindow"};
  // The program's in-game menu is open. Filled by the in-game UI. Absent: false.
  Hook<bool()> menuOpen{Fill::UI, "ScenePoints.menuOpen"};
  // The two side jobs of every screenshot, filled by the senses. The inventory of the player's spot from
  // the JPEG bytes, the place text and the indoors flag (may wait for the model; called on the shared pool
  // while ruruzuvad_items is on); absent: nothing. The model key of the object the player looks at that
  // still needs a name (on the scene task); absent: empty. Learning that object's name (on the shared
  // pool); absent: nothing.
  Hook<void(const std::vector<std::uint8_t>& jpeg, const std::string& place, bool indoors, std::stop_token stop)>
      inventoryScene{Fill::Senses, "ScenePoints.inventoryScene"};
  Hook<std::string(const Snapshot* world)> unknownLook{Fill::Senses, "ScenePoints.unknownLook"};
  Hook<void(const std::string& modelKey, const std::string& name)> learnObject{Fill::Senses, "ScenePoints.learnObject"};
};
ScenePoints& scenePoints();

// The scene state: the latest description, when it was made, its JPEG, and the last failure.
struct Scene {
  std::string Description;
  corvane::Time At;
  std::vector<std::uint8_t> Jpeg;
  std::string Failure;
};
Scene sceneState();
// The latest description (empty until the first success).
std::string sceneDescription();
// The latest description while it is at most maxAge old, else empty: an old view of the screen would have people talk
// about what is no longer there.
std::string recentSceneDescription(Duration maxAge);

// Makes one description now. Any thread; one at a time is the runner's job.
Result<void> describeSceneOnce(std::stop_token stop = {});
// Asks the runner for a description now; false when one is already waiting (it is dropped).
bool requestScene();
// The runner: a 5 s ticker and the request queue, until stop.
void runScenes(std::stop_token stop);

// Standard base64.
std::string base64(const std::vector<std::uint8_t>& bytes);

}  // namespace corvane::ai
