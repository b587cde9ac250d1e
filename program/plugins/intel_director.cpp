// The Director: the gates of a pass, the chance draw, the shuffled list of story kinds and the register
// of stories already told.
#include <functional>
#include <mutex>

#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/random.h"
#include "program/base/text.h"
#include "program/companions/ambient.h"
#include "program/companions/cameos.h"
#include "program/config/config.h"
#include "program/dialogue/gamemaster.h"
#include "program/dialogue/turns.h"
#include "program/link/game_state.h"
#include "program/npcs/story_peds.h"
#include "program/plugins/intel_state.h"

namespace corvane::plugins {
namespace {

// Runs at most one successful story per Director pass. startDirector puts inDirector on a
// background task; that checks the gates, has storyList turn the plug-in's switches into
// callables, shuffles them and calls them with one shared snapshot until one returns true. The
// stories share a register of normalised keys, guarded by its own lock, in which they mark what
// was told so that it isn't picked again soon. The span here is the age past which inMarkUsed
// drops a mark.
constexpr auto kUsedFor = std::chrono::hours(6);

std::string normalKey(std::string_view key) { return lowerAscii(trimSpace(key)); }

// Answers true without waiting for a scene, so entries that come after it in the shuffled list
// don't run in that pass.
bool gameMasterBeat() {
  dialogue::wakeGameMaster();
  inLogLine("Director: handed a beat to the Game Master");
  return true;
}

using Story = std::function<bool(const Snapshot&)>;

// The kinds in the order of their switches; a switch may stand for several entries.
std::vector<Story> storyList(const Plugin& plugin) {
  std::vector<Story> list;
  // A kind with two entries holds two places in the shuffle and tends to come up earlier; when it
  // returns false, its second entry may try it again in the same pass.
  auto add = [&](const char* key, int entries, Story story) {
    if (!plugin.on(key)) return;
    for (int i = 0; i < entries; ++i) list.push_back(story);
  };
  add("story_seek", 1, inSeek);
  add("story_gossip", 1, inGossip);
  add("story_npc", 1, [](const Snapshot&) { return gameMasterBeat(); });
  const int most = static_cast<int>(plugin.num("ambush_max"));
  add("story_ambush", 1, [most](const Snapshot& w) { return inAmbush(w, most); });
  const bool fights = plugin.on("story_scuffle");
  add("story_argument", 1, [fights](const Snapshot& w) { return inArgument(w, fights); });
  add("story_phone", 1, inPhoneCall);
  add("story_visit", 1, inNPCVisit);
  add("story_cameo", 1, [](const Snapshot& w) { return companions::inPersistentCameo(w); });
  if (plugin.on("story_errand")) {
    list.push_back(inErrand);
    list.push_back(inJoinIn);
    list.push_back(inJoinIn);
  }
  add("story_routine", 2, [](const Snapshot& w) { return companions::inRoutine(w); });
  add("story_carjack", 1, inCarjack);
  add("story_grudge", 1, inGrudge);
  return list;
}

}  // namespace

double nearbyRadius() {
  // A setting below 5 is replaced, not raised to 5: 0 and 4 both give 16, while 5 stays 5.
  const double r = C()->NearbyRadius;
  return r < 5 ? 16.0 : r;
}

void inDirNote(const std::string& text) { inLogLine("Director: " + text); }

bool inUsed(std::string_view key) {
  std::lock_guard lock(intel().usedMutex);
  return intel().usedAt.contains(normalKey(key));
}

void inMarkUsed(std::string_view key) {
  const Time now = timeNow();
  std::lock_guard lock(intel().usedMutex);
  // Old marks go when a new one is written; inUsed just looks the key up.
  std::erase_if(intel().usedAt, [&](const auto& entry) { return now.at() - entry.second.at() > kUsedFor; });
  intel().usedAt[normalKey(key)] = now;
}

std::vector<Ped> storyPeds(const Snapshot& world, double radius) { return npcs::storyPeds(world, radius); }

void inDirector(const Plugin& plugin, bool force) {
  const SnapshotPtr world = currentWorld();
  if (!world || gameState() != "playing" || world->PlayerState.Conv || dialogue::playerTurnsRunning() > 0) return;
  const Player& player = world->PlayerState;
  if (plugin.on("no_story_wanted") && (player.Wanted > 0 || player.Combat)) return;
  // force skips this draw alone; the gates above hold for a forced pass too.
  if (!force && !(randomUnit() < plugin.num("director_chance"))) return;
  std::vector<Story> list = storyList(plugin);
  for (std::size_t i = list.size(); i > 1; --i) std::swap(list[i - 1], list[randomBelow(i)]);
  for (const Story& story : list)
    if (story(*world)) return;
}

void startDirector(bool force) {
  runInBackground("inDirector", [force](std::stop_token) {
    if (PluginPtr self = pluginByID("intel")) inDirector(*self, force);
  });
}

}  // namespace corvane::plugins
