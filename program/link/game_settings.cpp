// The commands that carry the program's settings into the game, and the muted-voice list.
#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "program/base/background.h"
#include "program/link/commands.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/link/npcs_port.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/link/snapshot.h"
#include "program/link/vehicles_port.h"
#include "program/link/web_port.h"

namespace corvane {
namespace {

// The lists last sent (a part of the program).
struct SentLists {
  std::mutex mutex;  // guards keys and muteIds
  std::string keys;
  std::string muteIds;
};
SentLists& sentLists() { return part<SentLists>(); }

constexpr std::size_t kMaxMuted = 64;

// The six configured keys keep this order; watched keys follow in ascending order, so 70 and 65
// end the list as ",65,70".
std::string keyList(const Config& c) {
  std::string list =
      fmt::format("{},{},{},{},{},{}", c.KeyMenu, c.KeyTalk, c.KeyPtt, c.KeyPhone, c.KeyContinue, c.KeyGameMenu);
  std::vector<int> watched = portOf<link::WebPort>()->modWatchKeys();
  std::sort(watched.begin(), watched.end());
  // Sorting came first, so the ten lowest codes are the ones kept.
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
  auto& sent = sentLists();
  {
    std::lock_guard lock(sent.mutex);
    sent.keys = keys;
  }
  sendCmd(cmd::keys(keys));
  sendCmd(cmd::mute(c->VanillaMute != "none", c->MutePain, c->VanillaMute == "all"));
  sendCmd(cmd::lipsync(c->LipsyncGame));
  sendCmd(cmd::headLook(c->HeadLook));
  sendCmd(cmd::voiceLos(c->VoiceOcclusion));
  sendCmd(cmd::threatEv(c->ThreatEvents));
  portOf<link::VehiclesPort>()->startVeviVariLoad();
  sendCmd(cmd::calmNear(c->CalmNear));
  sendCmd(cmd::overhead(c->OverheadMaxDist, c->OverheadMinAlpha));
  {
    // Forgets the last muted list, so the next sendMuteIDs that reaches its comparison sends
    // again: the field it builds is never empty and can't match.
    std::lock_guard lock(sent.mutex);
    sent.muteIds.clear();
  }
  sendCmd(cmd::radius(c->HearingRadius));
  for (const auto& id : c->DisabledNatives) sendCmd(cmd::natOff(id));
}

void sendMuteIDs() {
  ConfigRef c = C();
  // The MUTE command's flags already carry these two settings whole; a list per person is built
  // only for other values.
  if (c->VanillaMute == "all" || c->VanillaMute == "none") return;
  SnapshotPtr world = currentWorld();
  if (!world) return;
  std::vector<std::string> ids;
  for (const auto& p : world->Peds) {
    if (p.Prot) continue;
    link::MuteInfo info = portOf<link::NpcsPort>()->muteInfo(p.ID);
    // Persistent people are listed under every remaining setting, others only under "talked" once
    // they have talked.
    if (info.Known && (info.Persistent || (c->VanillaMute == "talked" && info.Talked))) ids.push_back(p.ID);
    if (ids.size() >= kMaxMuted) break;
  }
  // Starts as "-" when nobody is muted, else empty: ids 12 and 15 give "12,15".
  std::string field(ids.empty() ? 1 : 0, '-');
  for (const auto& id : ids) {
    if (!field.empty()) field += ',';
    field += id;
  }
  {
    auto& sent = sentLists();
    std::lock_guard lock(sent.mutex);
    // Compared and stored under one lock, so two callers with the same list can't both send it.
    // Order counts: the same ids rearranged are sent again.
    if (field == sent.muteIds) return;
    sent.muteIds = field;
  }
  sendCmd(cmd::muteIds(field));
}

std::string watchedKeyText() { return keyList(*C()); }

std::string lastKeyList() {
  auto& sent = sentLists();
  std::lock_guard lock(sent.mutex);
  return sent.keys;
}

}  // namespace corvane
