/*
 * Keeps the game's own talk prompt, manage group and map blips in step with the world.
 * syncNativeUI picks the person for the talk prompt, passes that choice through ctxTarget to
 * syncPrompt2 for the manage group, and from time to time lets syncBlips refresh the map.
 * NativeUiState remembers what was last sent, so commands go out on a difference; clearing those
 * records makes the next pass send again. Its main mutex guards these records, while the yield
 * time and the voice pick have mutexes of their own. Player answers return through promptPressed,
 * onPrompt2 and the callbacks stored by showCtxGroup.
 */
#include "program/ui/native_ui.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include <fmt/format.h>

#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/companions/meetups/meetblips.h"
#include "program/config/config.h"
#include "program/dialogue/player_lines.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/link/game_state.h"
#include "program/memory/relations.h"
#include "program/npcs/homes.h"
#include "program/npcs/names.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/sessionlog/doclog.h"
#include "program/ui/game_ui.h"
#include "program/ui/keynames.h"
#include "program/ui/pages.h"
#include "program/ui/quick_commands.h"
#include "program/ui/state.h"

namespace corvane::ui {

using namespace std::chrono_literals;

NativeUiState& nativeUiState() { return Program::current().part<NativeUiState>(); }

namespace {

// How long promptCandidate refuses everyone after promptYield.
constexpr auto kPromptBackoff = 20s;
constexpr auto kBlipPass = 5s;
// Counted from the last successful voicePicked, not just from the pick itself.
constexpr auto kPickLife = 120s;
// Meet-ups take at most the first 10 slots; homes follow directly after them, so with 3 meet-ups
// up to 13 homes fit.
constexpr int kBlipSlots = 16, kMeetupSlots = 10;

double dist3(const Snapshot& w, const Ped& p) {
  const Player& me = w.PlayerState;
  return std::sqrt((p.X - me.X) * (p.X - me.X) + (p.Y - me.Y) * (p.Y - me.Y) + (p.Z - me.Z) * (p.Z - me.Z));
}

bool menuOpenNow() {
  UiState& state = uiState();
  std::lock_guard lock(state.mutex);
  return state.menuOpen;
}

void sendPromptOff() { sendCmd(cmd::promptNone()); }

// Typographic marks as plain ASCII, other characters outside printable ASCII dropped.
std::string plainAscii(std::string_view s) {
  // Keys are whole UTF-8 sequences, compared at the current byte, so a mark is replaced as a unit
  // before the byte filter below can drop it.
  static const std::pair<std::string_view, std::string_view> kMarks[] = {
      {"\u2018", "'"}, {"\u2019", "'"}, {"\u201C", "\""}, {"\u201D", "\""},
      {"\u2013", "-"}, {"\u2014", "-"}, {"\u2026", "..."}};
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    bool mark = false;
    for (auto [from, to] : kMarks)
      if (s.substr(i).starts_with(from)) {
        out += to;
        i += from.size();
        mark = true;
        break;
      }
    if (mark) continue;
    auto b = static_cast<unsigned char>(s[i++]);
    // Bytes of other multi-byte characters all lie above 0x7F and vanish together, so "José"
    // becomes "Jos".
    if (b >= 0x20 && b < 0x7F) out += static_cast<char>(b);
  }
  return out;
}

// The strict test for a new prompt. promptKept uses wider limits for one already shown, so it does
// not flicker at the edge: at distance 3.0 a person cannot gain a prompt (limit 2.6) but can keep
// one (limit 3.4).
bool promptCandidate(const Snapshot& w, const Config& c, const std::string& id) {
  const Player& me = w.PlayerState;
  if (!c.NativePrompt || me.Veh || me.Shooting || me.Combat || id.empty()) return false;
  const Ped* p = w.ped(id);
  if (!p || p->Dead || p->Combat || p->Flee || p->Veh || !p->Human) return false;
  if (dist3(w, *p) >= 2.6 || p->PC != 0 || playerFacing(w, *p) >= 40 || me.Speed >= 2.5) return false;
  {
    auto& s = nativeUiState();
    std::lock_guard lock(s.promptMutex);
    // A default SystemTime means that no yield has happened yet, so the pause does not apply.
    if (s.promptYieldAt != SystemTime{} && clock().now() - s.promptYieldAt <= kPromptBackoff) return false;
  }
  if (p->Scen) return false;
  // Anyone living with Scen set within a distance of 3 blocks the prompt, even if the candidate is
  // someone else.
  for (const Ped& q : w.Peds)
    if (q.Scen && !q.Dead && dist3(w, q) <= 3) return false;
  return true;
}

// Does not look at the yield time. That works because promptYield also clears promptTarget, which
// leaves syncNativeUI no shown person to keep.
bool promptKept(const Snapshot& w, const Config& c, const std::string& id) {
  const Player& me = w.PlayerState;
  if (!c.NativePrompt || me.Veh || me.Shooting || me.Combat) return false;
  const Ped* p = w.ped(id);
  if (!p || p->Dead || p->Combat || p->Flee || p->Veh) return false;
  return dist3(w, *p) < 3.4 && playerFacing(w, *p) < 70 && me.Speed < 3.5;
}

std::uint32_t blipSprite(std::string_view name) {
  if (name == "objective") return 0x1857a152u;
  if (name == "dot") return 0x9a7fb0bfu;
  // An unknown icon name gets this sprite instead of failing.
  return 0xe4229e31u;
}
constexpr std::uint32_t kYellow = 0xa0f3c9b8u;

}  // namespace

void nativeUIReport(bool labels, bool promptText) {
  auto& s = nativeUiState();
  {
    std::lock_guard lock(s.mutex);
    s.labels = labels;
    s.promptText = promptText;
    s.reported = true;
    // Forgetting what was sent makes the next passes send the prompt and blips again. The time of
    // the last blip pass stays, so blips can take until the next one is due.
    s.promptTarget.clear();
    s.blips.clear();
  }
  logf("native UI: text labels {}, prompt text {}", labels, promptText);
}

void decorReport(bool ok) {
  auto& s = nativeUiState();
  {
    std::lock_guard lock(s.mutex);
    s.decorators = ok;
  }
  logf("game decorators on entities: {}", ok);
}

Json nativeUIStatus() {
  auto& s = nativeUiState();
  std::lock_guard lock(s.mutex);
  Json out{{"reported", s.reported},
           {"text_labels", s.labels},
           {"prompt_text", s.promptText},
           {"prompt_on", s.promptTarget}};
  // Left out until decorReport has set a value, so a missing entry means unknown and not false.
  if (s.decorators) out["entity_decorators"] = *s.decorators;
  return out;
}

// Returns the angle in degrees, 0 to 180, between the player's heading and the direction to the
// person, ignoring height. Heading 0 points along +Y and 90 along -X, so a player at heading 90
// with someone straight along -X gets 0.
double playerFacing(const Snapshot& world, const Ped& person) {
  const Player& me = world.PlayerState;
  double h = me.H * std::numbers::pi / 180.0;
  double fx = -std::sin(h), fy = std::cos(h);
  double dx = person.X - me.X, dy = person.Y - me.Y;
  double len = std::hypot(dx, dy);
  // Two people on the same spot have no direction between them; this counts as facing and avoids a
  // division by almost zero.
  if (len < 0.01) return 0;
  // Rounding can push the cosine slightly past 1, where acos would return NaN.
  return std::acos(std::clamp((dx * fx + dy * fy) / len, -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

std::string promptLabel(const std::string& id) {
  std::string name = npcs::npcName(id);
  if (name.empty() || name == "someone") return "TALK";
  std::string label = "TALK - " + upperAscii(plainAscii(name));
  // plainAscii has already run, so the cut cannot split a multi-byte character.
  if (label.size() > 60) label.resize(60);
  return label;
}

void syncNativeUI() {
  ConfigRef config = C();
  SnapshotPtr world = currentWorld();
  // Nothing is recorded as sent while the link is down, so the records still hold the last state
  // that was passed on.
  if (!world || !isConnected()) return;
  auto& s = nativeUiState();
  std::string shown, shownLabel;
  {
    std::lock_guard lock(s.mutex);
    if (!s.reported) return;
    shown = s.promptTarget;
    shownLabel = s.promptLabel;
  }
  std::string candidate = dialogue::lookingAt(*world);
  if (!candidate.empty() && (menuOpenNow() || !promptCandidate(*world, *config, candidate))) candidate.clear();
  std::string target = candidate;
  // A shown prompt that still passes promptKept wins even over a new valid candidate, so it does
  // not jump between two people standing together. An open menu ends it.
  if (!shown.empty() && target != shown && promptKept(*world, *config, shown) && !menuOpenNow()) target = shown;
  std::string label;
  // The label of an unchanged target is reused, which avoids a name lookup on each pass;
  // refreshPromptLabel clears it when the name has to be read again.
  if (!target.empty()) label = target == shown && !shownLabel.empty() ? shownLabel : promptLabel(target);
  bool changed;
  {
    std::lock_guard lock(s.mutex);
    // Without a target the label left from before does not count: no second "off".
    changed = target != s.promptTarget || (!target.empty() && label != s.promptLabel);
    s.promptTarget = target;
    s.promptLabel = label;
  }
  // Sent after the lock is released, from the local copies.
  if (changed) {
    if (target.empty()) sendPromptOff();
    else sendCmd(cmd::prompt(target, label));
  }
  syncPrompt2(ctxTarget(world.get(), target));
  SteadyTime now = clock().steadyNow();
  // A default time means no pass has run yet, so the first one happens at once.
  if (s.lastBlipPass == SteadyTime{} || now - s.lastBlipPass > kBlipPass) {
    s.lastBlipPass = now;
    syncBlips(config->NativeBlips);
  }
}

// Builds the wanted text for all 16 slots, then compares it with what each slot last received.
// Slots are filled in list order, so when an early icon goes, the later ones move up and are sent
// again.
void syncBlips(bool showHomes) {
  ConfigRef config = C();
  companions::sendCompBlipLook();
  std::vector<std::string> slots(kBlipSlots);
  int next = 0;
  // Meet-ups are drawn here only while the other way of showing them is not working, or they would
  // appear twice.
  if (config->MeetupBlips && !companions::viseMeetBlipsWorking()) {
    std::uint32_t sprite = blipSprite(config->MeetupIcon);
    for (const auto& icon : companions::meetupIcons()) {
      if (next >= kMeetupSlots) break;
      slots[next++] =
          fmt::format("{:.1f},{:.1f},{:.1f},{:08x},{:08x}\t{}", icon.X, icon.Y, icon.Z, sprite, kYellow, icon.Label);
    }
  }
  if (showHomes) {
    auto withHome = [](const npcs::NPC& npc) -> std::optional<npcs::Address> {
      if (!npc.Bio) return std::nullopt;
      auto home = npcs::storedAddress(npc.Bio->Address);
      // No stored address, or a homeless one, means there is no place to mark.
      if (!home || home->Homeless) return std::nullopt;
      return home;
    };
    for (const auto& npc : npcs::npcsWhere([&](const npcs::NPC& npc) { return withHome(npc).has_value(); })) {
      if (next >= kBlipSlots) break;
      auto home = withHome(npc);
      // Homes are shown just for people whose relation with the player has Contact set.
      if (!memory::getRelation(npc.Key, "player").Contact) continue;
      slots[next++] = fmt::format("{:.1f},{:.1f},{:.1f}", home->X, home->Y, home->Z);
    }
  }
  auto& s = nativeUiState();
  // Held over comparing, sending and storing, so a nativeUIReport cannot clear the records between
  // a send and its entry and leave a stale one behind.
  std::lock_guard lock(s.mutex);
  for (int slot = 0; slot < kBlipSlots; ++slot) {
    const std::string& text = slots[slot];
    auto it = s.blips.find(slot);
    std::string last = it == s.blips.end() ? "" : it->second;
    if (text == last) continue;
    std::string number = std::to_string(slot);
    if (text.empty()) {
      sendCmd(cmd::blipOff(slot));
      s.blips.erase(slot);
    } else {
      auto tab = text.find('\t');
      // A home has no tab: find then returns npos, substr takes the whole text as the position,
      // and the name stays empty. A meet-up puts its label after the tab.
      std::string pos = text.substr(0, tab), name = tab == std::string::npos ? "" : text.substr(tab + 1);
      sendCmd({link::commandWord(link::CommandWord::Blip), number, pos, name});
      s.blips[slot] = text;
    }
  }
}

// Takes the prompt away and starts the 20 s pause. The pause is set first, so a pass that begins
// after the target is cleared already finds it. The two mutexes are taken one after the other,
// never nested.
void promptYield() {
  auto& s = nativeUiState();
  {
    std::lock_guard lock(s.promptMutex);
    s.promptYieldAt = clock().now();
  }
  bool hadTarget;
  {
    std::lock_guard lock(s.mutex);
    hadTarget = !s.promptTarget.empty();
    s.promptTarget.clear();
  }
  if (hadTarget) sendPromptOff();
}

// With both cleared, the next syncNativeUI sees no shown person and reads the name afresh; whoever
// passes promptCandidate then counts as changed and gets a newly sent prompt.
void refreshPromptLabel() {
  auto& s = nativeUiState();
  std::lock_guard lock(s.mutex);
  s.promptLabel.clear();
  s.promptTarget.clear();
}

void promptPressed(const std::string& id) {
  if (id.empty() || id == kPlayerId) return;
  {
    UiState& state = uiState();
    std::lock_guard lock(state.mutex);
    if (state.menuOpen) return;
    // A press shortly after lastEnterAt is ignored: with that time at 10.0 s, a press at 11.2 s
    // does nothing and one at 11.5 s counts.
    if (state.lastEnterAt != SystemTime{} && clock().now() - state.lastEnterAt < 1500ms) return;
  }
  if (SnapshotPtr world = currentWorld(); world && world->PlayerState.Phone) return;
  ConfigRef config = C();
  // In voice mode the press only chooses whom the player speaks to and shows the key to hold; any
  // other mode opens the text box.
  if (config->TalkPromptMode == "voice") {
    {
      UiState& state = uiState();
      std::lock_guard lock(state.mutex);
      state.talkTarget = id;
    }
    pickForVoice(id);
    uiTip("talkpick",
          "Voice chat: talking to " + npcs::npcName(id) + " (hold " + keyName(config->KeyPtt) + " and speak)", 4);
  } else {
    // One step: once the menu shows as open, the text box already has whom it addresses.
    openMenu(kTextBox, id);
  }
  docWrite("ui", "TALK prompt pressed on " + npcs::npcName(id));
}

void pickForVoice(const std::string& id) {
  auto& s = nativeUiState();
  std::lock_guard lock(s.pickMutex);
  s.picked = id;
  s.pickedAt = clock().now();
}

// Returns the picked person while the pick is valid, and each success renews it: picked at 0 s and
// asked for at 100 s, it lasts until 220 s. A person who is dead, absent from the snapshot or out
// of range loses the pick for good, so coming back does not restore it.
std::string voicePicked() {
  auto& s = nativeUiState();
  SnapshotPtr world = currentWorld();
  double radius = C()->NearbyRadius;
  // A configured radius under 5 is replaced by 16, not raised to 5.
  if (radius < 5) radius = 16;
  std::lock_guard lock(s.pickMutex);
  SystemTime now = clock().now();
  if (s.picked.empty() || now - s.pickedAt > kPickLife || !world) return "";
  const Ped* p = world->ped(s.picked);
  if (!p || p->Dead || dist3(*world, *p) > radius) {
    s.picked.clear();
    return "";
  }
  s.pickedAt = now;
  return s.picked;
}

// ---- Manage ----

bool isCompanionNow(const Snapshot* world, std::string_view id) {
  if (!world || id.empty()) return false;
  const Ped* p = world->ped(id);
  if (!p) return false;
  // The snapshot flags answer first; the stored record is fetched only when neither is set. Either
  // source is enough, but the person must be in the snapshot.
  if (p->Follower || p->Guard) return true;
  npcs::NPC npc = npcs::npcSnapshot(id);
  return npc.Following || npc.Guard;
}

// An empty result means that no group is offered, which syncPrompt2 relies on.
std::string prompt2Label(const std::string& id) {
  if (id.empty() || pedProtected(id)) return "";
  SnapshotPtr world = currentWorld();
  return isCompanionNow(world.get(), id) ? "MANAGE" : "";
}

std::string shortName(const std::string& id) {
  // The lock has to outlast the use of the pointer from lookup; the name is copied into the result
  // before it is released.
  std::lock_guard lock(npcs::storeMutex());
  const npcs::NPC* npc = npcs::lookup(id);
  return npc && !npc->Name.empty() ? npc->Name : "Local";
}

std::string npcFull(const std::string& id) {
  std::lock_guard lock(npcs::storeMutex());
  const npcs::NPC* npc = npcs::lookup(id);
  if (!npc) return "They";
  std::string full = npcs::fullName(*npc);
  // Someone with a record but no full name is shown by the plain name; "They" stands for someone
  // without a record.
  return full.empty() ? npc->Name : full;
}

// Chooses whom the manage group is for: first the person of the talk prompt, then the one already
// offered or chosen, then the nearest companion in view. The limits widen for someone already
// current: with a range of 2.5, a newcomer must be closer than 2.5, the prompt's person closer
// than 3.0 and the current one closer than 4.0.
std::string ctxTarget(const Snapshot* world, const std::string& promptTarget) {
  if (!world) return "";
  const Player& me = world->PlayerState;
  if (me.Veh || me.Shooting || me.Speed > 3.5) return "";
  double configured = C()->NPCManageRange;
  // A range outside 1 to 8 is replaced by 2.5, not clamped to the nearer end.
  double r = configured >= 1 && configured <= 8 ? configured : 2.5;
  if (!promptTarget.empty() && isCompanionNow(world, promptTarget))
    if (const Ped* p = world->ped(promptTarget); p && dist3(*world, *p) < r + 0.5) return promptTarget;
  if (menuOpenNow()) return "";
  std::string current;
  {
    auto& s = nativeUiState();
    std::lock_guard lock(s.mutex);
    // After "Manage" is chosen, offered is empty and chosen holds the person, so the open page
    // keeps its target.
    current = !s.offered.empty() ? s.offered : s.chosen;
  }
  if (!current.empty())
    if (const Ped* p = world->ped(current);
        p && !p->Dead && !p->Veh && dist3(*world, *p) < r + 1.5 && playerFacing(*world, *p) < 75)
      return current;
  std::string best;
  double bestD = r;
  for (const Ped& p : world->Peds) {
    if (p.Dead || p.Veh || !p.Human || p.PC != 0) continue;
    double d = dist3(*world, p);
    // bestD shrinks with each match, so the nearest person wins. The stored record is looked up
    // last, for people whose snapshot flags do not settle it.
    if (d < bestD && playerFacing(*world, p) <= 50 && (p.Follower || p.Guard || isCompanionNow(world, p.ID))) {
      best = p.ID;
      bestD = d;
    }
  }
  return best;
}

// Labels are joined with "|", so none may contain it. The callback receives the option's number
// from 1, or a negative number when the game refuses the group. The answer is stored under a fixed
// tag so that closeCtxGroup can drop it.
void showCtxGroup(const std::string& title, const std::vector<std::string>& options, std::function<void(int)> answer) {
  std::string id = storeAnswer(std::move(answer), Duration::zero(), "cvctx");
  std::string joined;
  for (const auto& o : options) joined += (joined.empty() ? "" : "|") + o;
  sendCmd({link::commandWord(link::CommandWord::Ui), "group", uiText(title), "", "600", joined, "",
           std::string(kCtxTag) + "/" + id});
}

void closeCtxGroup() {
  // The plug-in never answers a group it removed: its callback goes now.
  dropTagged("cvctx");
  sendCmd({link::commandWord(link::CommandWord::Ui), "cancel", "", "", "0", "", "", kCtxTag});
}

void syncPrompt2(const std::string& person) {
  std::string want = C()->NPCManage && guiOK() ? person : "";
  auto& s = nativeUiState();
  bool close = false, changed;
  std::string label;
  {
    std::lock_guard lock(s.mutex);
    // The page belongs to one person, so it closes when the target becomes someone else or nobody.
    if (!s.openPage.empty() && s.openPage != want) {
      s.openPage.clear();
      close = true;
    }
    // While the chosen person stays the target, the offer is held back; once the target changes,
    // the choice is forgotten, so turning back to that person offers "Manage" again.
    if (want != s.chosen) s.chosen.clear();
    else want.clear();
  }
  if (close) closeCtxGroup();
  if (!want.empty()) {
    // Looked up between the two locked sections, so the state mutex is not held during calls into
    // the NPC code.
    label = prompt2Label(want);
    if (label.empty()) want.clear();
  }
  {
    std::lock_guard lock(s.mutex);
    changed = want != s.offered || label != s.offeredLabel;
    s.offered = want;
    s.offeredLabel = label;
  }
  if (!changed) return;
  if (want.empty()) {
    closeCtxGroup();
    return;
  }
  showCtxGroup(shortName(want), {"Manage"}, [want](int answer) {
    if (answer < 0) {
      if (!errorRepeat("ctx group refused"))
        logf(
            "Persist/Manage: DOVU refused the game's interaction group (vise.gameui.group); the reason is in DOVU's vise.log");
      return;
    }
    if (answer != 1) return;
    {
      auto& st = nativeUiState();
      std::lock_guard lock(st.mutex);
      // Emptying the offer along with setting chosen matters: the next pass also wants nothing
      // offered, sees no change, and so does not call closeCtxGroup, which would remove the page
      // opened below.
      st.chosen = want;
      st.offered.clear();
      st.offeredLabel.clear();
    }
    runDetached("npcManage", [want] { npcManagePage(want, 1); });
  });
}

// Goes straight to the first manage page without the "Manage" group; npcManagePage still checks
// that the person is a companion.
void onPrompt2(const std::string& id) {
  if (!id.empty()) runDetached("npcManage", [id] { npcManagePage(id, 1); });
}

namespace {

struct ManageOption {
  std::string label;
  std::function<std::string()> run;
};

// Builds the options of one page; any page but 1 gives the second set. The run functions are
// called later, when the player answers, so they capture copies and not the references passed
// here. The text they return is shown as a toast, and an empty one shows nothing.
std::vector<ManageOption> manageOptions(const std::string& id, const npcs::NPC& record, const Ped& ped, int page) {
  std::string name = record.Name;
  std::vector<ManageOption> out;
  if (page == 1) {
    out.push_back({"Fix Follow", [id, name, key = record.Key] {
                     fixFollow(id, key);
                     return name + ": follow restarted";
                   }});
    out.push_back({"Fix Combat", [id, name] {
                     sendCmd(cmd::act(ActVerb::CompFix, id, kPlayerId, "combat"));
                     return name + ": combat reset";
                   }});
    // Only the one that changes the current state is offered, so both share the same place in the
    // list.
    if (record.Waiting) out.push_back({"Follow", [id] { return runNamedAction("ComeAlong", id); }});
    else out.push_back({"Wait Here", [id] { return runNamedAction("WaitHere", id); }});
    out.push_back({"More", [id] {
                     runDetached("npcManage", [id] { npcManagePage(id, 2); });
                     return std::string();
                   }});
    return out;
  }
  out.push_back({"Follow in Car", [id] { return runNamedAction("FollowInCar", id); }});
  out.push_back({"Follow on Foot", [id] { return runNamedAction("FollowOnFoot", id); }});
  // Offered only to someone on foot. It returns no text because onGaveGun reports the outcome once
  // the plug-in answers.
  if (!ped.Veh)
    out.push_back({"Give Gun", [id] {
                     sendCmd(cmd::act(ActVerb::GiveGun, id, kPlayerId, ""));
                     npcs::addMemory(
                         id, npcs::playerName() + " gave you a gun (a police-issue loadout) to have their back.");
                     return std::string();
                   }});
  out.push_back({"Remove Companion", [id] { return runNamedAction("StopFollowing", id); }});
  return out;
}

}  // namespace

void npcManagePage(const std::string& id, int page) {
  SnapshotPtr world = currentWorld();
  // Checked again because the person may have left or stopped following since the group was
  // offered.
  if (!world || !isCompanionNow(world.get(), id)) return;
  const Ped* ped = world->ped(id);
  if (!ped) return;
  npcs::NPC record = npcs::npcSnapshot(id);
  if (record.Key.empty()) return;
  // Shared ownership keeps the options alive until the answer arrives, long after this function
  // has returned.
  auto options = std::make_shared<std::vector<ManageOption>>(manageOptions(id, record, *ped, page));
  std::vector<std::string> labels;
  std::string joined;
  for (const auto& o : *options) {
    labels.push_back(o.label);
    joined += (joined.empty() ? "" : ", ") + o.label;
  }
  docWrite("ui", "MANAGE on " + record.Name + ": " + joined);
  {
    auto& s = nativeUiState();
    std::lock_guard lock(s.mutex);
    // Set before the group is shown, so syncPrompt2 can close the page as soon as the target
    // changes.
    s.openPage = id;
  }
  std::string name = record.Name;
  showCtxGroup(npcFull(id), labels, [id, name, options](int answer) {
    {
      auto& s = nativeUiState();
      std::lock_guard lock(s.mutex);
      // Compared first, because a page for another person may have been opened meanwhile and its
      // entry must stay.
      if (s.openPage == id) s.openPage.clear();
    }
    if (answer < 0) {
      uiNote("alert", "Corvane", "The game's interaction menu isn't available (needs DOVU's game UI bridge)");
      return;
    }
    // 0 means nothing was chosen, and a number past the list is ignored. Answers count from 1, so
    // answer 2 runs the option at index 1.
    if (answer == 0 || answer > static_cast<int>(options->size())) return;
    const ManageOption& option = (*options)[static_cast<std::size_t>(answer - 1)];
    docWrite("ui", "MANAGE " + name + ": " + option.label);
    if (std::string text = option.run(); !text.empty()) uiToast(text);
  });
}

// Completes the "Give Gun" option with the plug-in's result; armed goes to the log and does not
// change what the player sees.
void onGaveGun(const std::string& id, bool ok, bool armed) {
  std::string name = shortName(id);
  if (ok) {
    uiToast(name + " got a gun");
    logf("Give Gun: {} given the police-officer loadout (armed right away: {})", name, armed);
  } else {
    uiNote("alert", "Corvane",
           "Couldn't give " + name + " a gun: the game's loadout call isn't available in this build");
  }
}

}  // namespace corvane::ui
