/*
 * Connects the game-memory and world code to the plug-in's host. install() registers the per-frame
 * work, then hands over a table of function pointers through which the host side reaches the
 * game's HUD and blip naming. The signature checks run later, as frame work, and set the flags
 * those functions test.
 */
#include "plugin/world/install.h"

#include "plugin/host/extensions.h"
#include "plugin/host/link.h"
#include "plugin/host/points.h"
#include "plugin/world/game_memory.h"
#include "plugin/world/world.h"

namespace corvane::plugin::world {
namespace {

// The game's own HUD and blip functions wait for the game-memory readers.
void listWorldPoints(WaitingVisitor visit, void* context) {
  // An entry is visited only while its pointer is null; install() sets all seven.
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

// Section 11a: the two group checks on the first ready frame, each only until it has run once.
void runSignatureChecks() {
  // False keeps the first outcome: repeating the check each frame could switch a feature back on
  // after a fault had cleared its flag.
  checkHudSignatures(false);
  checkBlipSignatures();
}

// These forwarders test nothing themselves: until the HUD check has set a feature's flag, the game
// function behind them returns at once.
void showText(const char* text, float seconds) { gameShowText(text, seconds); }
void showTitled(const char* title, const char* body, float seconds) { gameShowTitled(title, body, seconds); }
void addSubtitle(const char* text, std::uint32_t milliseconds) { gameAddSubtitle(text, milliseconds); }
void removeSubtitle(std::uint32_t number) { gameRemoveSubtitle(number); }

}  // namespace

void install() {
  clearPeopleList();  // nothing read in an earlier session is carried into this one
  registerSettingsCommands();
  registerFrameWork(FrameSection::Readiness, updateReadiness);
  registerFrameWork(FrameSection::Pause, updatePause);
  registerFrameWork(FrameSection::SnapshotCadence, updateSnapshotCadence);
  registerFrameWork(FrameSection::FrameCount, emptyPeopleWhenNotReady);
  registerFrameWork(FrameSection::SignatureChecks, runSignatureChecks);
  GameFunctions functions;
  // Handed over with its rearm parameter, so a caller of the table can pass true to repeat the
  // check after a fault.
  functions.checkHudSignatures = checkHudSignatures;
  functions.clearText = gameClearText;
  functions.showText = showText;
  functions.addSubtitle = addSubtitle;
  functions.removeSubtitle = removeSubtitle;
  functions.showTitled = showTitled;
  functions.blipName = blipName;
  setGameFunctions(functions);
  addHelloFollower(resendMemoryReports);
  registerPointLister(listWorldPoints);
}

}  // namespace corvane::plugin::world
