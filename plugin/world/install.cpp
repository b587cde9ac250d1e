#include "plugin/world/install.h"

#include "plugin/host/extensions.h"
#include "plugin/host/points.h"
#include "plugin/world/world.h"

namespace corvane::plugin::world {
namespace {

// The game's own HUD and blip functions wait for the game-memory readers.
void listWorldPoints(WaitingVisitor visit, void* context) {
  const GameFunctions& f = gameFunctions();
  const struct {
    bool filled;
    const char* name;
  } points[] = {
      {f.checkHudSignatures != nullptr, "GameFunctions.checkHudSignatures"},
      {f.clearText != nullptr, "GameFunctions.clearText"},
      {f.showText != nullptr, "GameFunctions.showText"},
      {f.addSubtitle != nullptr, "GameFunctions.addSubtitle"},
      {f.removeSubtitle != nullptr, "GameFunctions.removeSubtitle"},
      {f.showTitled != nullptr, "GameFunctions.showTitled"},
      {f.blipName != nullptr, "GameFunctions.blipName"},
  };
  for (const auto& point : points)
    if (!point.filled) visit(point.name, Filler::GameMemory, context);
}

}  // namespace

void install() {
  registerSettingsCommands();
  registerFrameWork(FrameSection::Readiness, updateReadiness);
  registerFrameWork(FrameSection::Pause, updatePause);
  registerFrameWork(FrameSection::SnapshotCadence, updateSnapshotCadence);
  registerFrameWork(FrameSection::FrameCount, emptyPeopleWhenNotReady);
  registerPointLister(listWorldPoints);
}

}  // namespace corvane::plugin::world
