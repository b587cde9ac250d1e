// The commands that carry the program's settings into the game, and the muted-voice list.
#include <algorithm>
#include <mutex>

#include <fmt/printf.h>

#include "program/core/background.h"
#include "program/core/commands.h"
#include "program/core/config.h"
#include "program/core/game_state.h"
#include "program/core/hook.h"
#include "program/core/snapshot.h"

namespace corvane {
namespace {

std::mutex listMutex;  // guards lastKeys and lastMuteIds
std::string lastKeys;
// The list last sent. A real list is never empty, so an empty string here means that the next one
// must be sent.
std::string lastMuteIds;

Hook<std::vector<int>()> modWatchKeys;
Hook<void()> veviVariLoader;
Hook<MuteInfo(std::string_view)> muteInfo;

constexpr std::size_t kMaxMuted = 64;

std::string keyList(const Config& c) {
  std::string list = fmt::sprintf("%d,%d,%d,%d,%d,%d", c.KeyMenu, c.KeyTalk, c.KeyPtt, c.KeyPhone, c.KeyContinue,
                                  c.KeyGameMenu);
  std::vector<int> watched = modWatchKeys();
  std::sort(watched.begin(), watched.end());
  // The cut follows the sort, so the lowest codes are kept; with the six fixed keys the list has
  // at most 16 numbers.
  if (watched.size() > 10) watched.resize(10);
  for (int k : watched)
    if (k > 0) {
      list += ',';
      list += std::to_string(k);
    }
  return list;
}

}  // namespace

void sendGameSettings() {
  ConfigRef c = C();
  std::string keys = keyList(*c);
  {
    std::lock_guard lock(listMutex);
    lastKeys = keys;
  }
  sendCmd(cmd::keys(keys));
  // "none" gives false and false, "all" gives true and true. Another mode, such as "talked", gives
  // true and false, and sendMuteIDs then names the individual voices.
  sendCmd(cmd::mute(c->VanillaMute != "none", c->MutePain, c->VanillaMute == "all"));
  sendCmd(cmd::lipsync(c->LipsyncGame));
  sendCmd(cmd::headLook(c->HeadLook));
  sendCmd(cmd::voiceLos(c->VoiceOcclusion));
  sendCmd(cmd::threatEv(c->ThreatEvents));
  // On its own thread, so the remaining settings don't wait for the loader.
  if (veviVariLoader.isSet()) runInBackground("maybeLoadVeviVari", [](std::stop_token) { veviVariLoader(); });
  sendCmd(cmd::calmNear(c->CalmNear));
  sendCmd(cmd::overhead(c->OverheadMaxDist, c->OverheadMinAlpha));
  {
    std::lock_guard lock(listMutex);
    // Forgetting the last list makes the next sendMuteIDs send its list even if the same voices
    // are muted.
    lastMuteIds.clear();
  }
  sendCmd(cmd::radius(c->HearingRadius));
  for (const auto& id : c->DisabledNatives) sendCmd(cmd::natOff(id));
}

// Does nothing in the modes "all" and "none", or before there is a world. Otherwise it picks
// known, unprotected peds that are persistent or, in mode "talked", have talked, and stops at 64
// in the order of the snapshot.
void sendMuteIDs() {
  ConfigRef c = C();
  if (c->VanillaMute == "all" || c->VanillaMute == "none") return;
  SnapshotPtr world = currentWorld();
  if (!world) return;
  std::vector<std::string> ids;
  for (const auto& p : world->Peds) {
    if (p.Prot) continue;
    MuteInfo info = muteInfo(p.ID);
    if (info.Known && (info.Persistent || (c->VanillaMute == "talked" && info.Talked))) ids.push_back(p.ID);
    if (ids.size() >= kMaxMuted) break;
  }
  // No voices give "-", so an empty choice is still sent and replaces an earlier list; two ids
  // give "a,b" with no leading comma.
  std::string field(ids.empty() ? 1 : 0, '-');
  for (const auto& id : ids) {
    if (!field.empty()) field += ',';
    field += id;
  }
  {
    std::lock_guard lock(listMutex);
    // Comparing and recording under one lock keeps an unchanged list from being sent again on each
    // call.
    if (field == lastMuteIds) return;
    lastMuteIds = field;
  }
  sendCmd(cmd::muteIds(field));
}

std::string lastKeyList() {
  std::lock_guard lock(listMutex);
  return lastKeys;
}

void setModWatchKeys(std::function<std::vector<int>()> source) { modWatchKeys.set(std::move(source)); }
void setVeviVariLoader(std::function<void()> loader) { veviVariLoader.set(std::move(loader)); }
void setMuteInfoSource(std::function<MuteInfo(std::string_view)> source) { muteInfo.set(std::move(source)); }

}  // namespace corvane
