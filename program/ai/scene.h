#pragma once
// Scene descriptions of the game screen: a screenshot every few seconds (or on request), described by
// the role "vision" and kept as the latest description for other prompts.
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/error.h"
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
