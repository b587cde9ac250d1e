#pragma once
// The game's own people UI through the plug-in: the TALK prompt on the person the player faces, the map
// blips of planned meet-ups and contacts' homes, the voice pick, and the Manage interaction on
// companions (an offer group and two manage pages through the game UI bridge). The HUD task settles
// them on every tick and sends only what changed.
//
// Locks: the native-UI lock (capabilities, what was last shown, the Manage state), the prompt lock and
// the pick lock, each taken alone; the UI lock is taken before or after, never inside them.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/clock.h"
#include "program/base/jsonfields.h"
#include "program/link/snapshot.h"

namespace corvane::ui {

struct NativeUiState {
  std::mutex mutex;  // the native-UI lock
  bool labels = false, promptText = false, reported = false;
  std::optional<bool> decorators;
  std::string promptTarget, promptLabel;
  std::map<int, std::string> blips;  // slot -> text last sent
  // Manage.
  std::string offered, offeredLabel, chosen, openPage;

  std::mutex promptMutex;  // guards promptYieldAt
  SystemTime promptYieldAt{};

  std::mutex pickMutex;  // guards picked and pickedAt
  std::string picked;
  SystemTime pickedAt{};

  SteadyTime lastBlipPass{};  // HUD task only
};
NativeUiState& nativeUiState();

void nativeUIReport(bool labels, bool promptText);
void decorReport(bool ok);
Json nativeUIStatus();
void promptPressed(const std::string& id);
void syncNativeUI();
void syncBlips(bool showHomes);
std::string promptLabel(const std::string& id);
double playerFacing(const Snapshot& world, const Ped& person);
void promptYield();
void pickForVoice(const std::string& id);
std::string voicePicked();
// Forgets the shown prompt label so that the next tick sends it again (a name changed).
void refreshPromptLabel();

// Manage.
bool isCompanionNow(const Snapshot* world, std::string_view id);
std::string prompt2Label(const std::string& id);
std::string shortName(const std::string& id);
std::string npcFull(const std::string& id);
std::string ctxTarget(const Snapshot* world, const std::string& promptTarget);
void syncPrompt2(const std::string& person);
void onPrompt2(const std::string& id);
void npcManagePage(const std::string& id, int page);
void onGaveGun(const std::string& id, bool ok, bool armed);
void showCtxGroup(const std::string& title, const std::vector<std::string>& options, std::function<void(int)> answer);
void closeCtxGroup();

}  // namespace corvane::ui
