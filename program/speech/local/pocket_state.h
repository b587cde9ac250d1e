#pragma once
// Pocket TTS's state, shared by the engine's files (pocket.cpp, pocket_voices.cpp). The engine's lock
// (state.mutex) guards every field.
#include <map>
#include <string>

#include "program/speech/local/engine_server.h"

namespace corvane::speech {

struct PocketEngine {
  EngineState state;
  bool cloning = false;                 // the running server said "ready" and "cloning" at the last pass
  std::map<std::string, double> pitch;  // stock voice -> median pitch in Hz
  bool measuring = false;
  EngineTasks tasks;
};
PocketEngine& pocketEngine();

void setPocketProgress(std::string_view step, std::int64_t done, std::int64_t total);

}  // namespace corvane::speech
