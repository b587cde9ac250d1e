// Secret affairs: who is in one, who knows of one, who was cheated on; the reveal with its hurt,
// notes, notices, speech and events; and the settlement a divorced spouse asks of the player.
#include <fmt/format.h>

#include <algorithm>

#include "program/actions/belongings/items.h"
#include "program/base/background.h"
#include "program/base/random.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/turns.h"
#include "program/events/bus.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/plugins/hearts.h"
#include "program/plugins/hearts_notices.h"
#include "program/ui/game_ui.h"

namespace corvane::plugins {
namespace {

// Both halves are needed: a couple that is no longer active counts as no affair, even with the
// flag still set.
bool secretAffair(const HrtPair& c) { return c.Secret && hrtActive(c.Status); }

// Empty for the player, for a key the store doesn't hold and for a person without an entity id. It
// takes the NPC store lock, so never call it with that lock held; the hearts lock may be.
std::string entityOfKey(const std::string& key) {
  if (key == kPlayer) return {};
  std::lock_guard lock(npcs::storeMutex());
  const npcs::NPC* npc = npcs::readRecordHeld(key);
  return npc ? npc->ID : std::string();
}

}  // namespace

void bigNotice(std::string title, std::string text) {
  runInBackground("heartsNotice", [title = std::move(title), text = std::move(text)](std::stop_token) {
    ui::gameUI("big", title, text, {}, 5, "");
  });
}

void reactInSpeech(std::string speakerID, std::string target, std::string key, std::string trigger, int depth) {
  runInBackground("heartsSpeak", [=](std::stop_token) {
    dialogue::requestSpeak(1, key, trigger, depth, [=](const std::shared_ptr<dialogue::SpeechTurn>& turn) {
      dialogue::npcRespondT(speakerID, target, trigger, depth, turn);
    });
  });
}

bool hrtHasSecret(const std::string& id) {
  HeartsLock held;
  for (const auto& [key, c] : held.state().Pairs)
    if (secretAffair(c) && (c.A == id || c.B == id)) return true;
  return false;
}

// The two lovers don't count as knowing of their own affair.
bool hrtKnowsSecret(const std::string& id) {
  HeartsLock held;
  for (const auto& [key, c] : held.state().Pairs)
    if (secretAffair(c) && c.A != id && c.B != id && std::ranges::find(c.KnownBy, id) != c.KnownBy.end()) return true;
  return false;
}

bool hrtWasCheated(const std::string& id) {
  HeartsLock held;
  auto it = held.store.cheated.find(id);
  return it != held.store.cheated.end() && it->second.contains(std::string(kPlayer));
}

// Where no entity id is found the speech is aimed at the player instead, so a reaction always has
// a target.
std::string relTargetID(const std::string& key) {
  if (key == kPlayer) return std::string(kPlayer);
  std::string id = entityOfKey(key);
  return id.empty() ? std::string(kPlayer) : id;
}

// The caller holds the hearts lock, and the two filters, where empty means no limit, pick the
// affairs. For each, the lovers' other committed couples are hurt unless they are open. If X has
// an affair with L while married to V at affection 60, the affair stops being secret, the marriage
// falls to 25 and V is marked as cheated on by X.
void hrtRevealLocked(HeartsStore& store, const std::string& cheater, const std::string& knower,
                     const std::string& how) {
  HrtState& state = store.state;
  for (auto& [key, c] : state.Pairs) {
    if (!secretAffair(c)) continue;
    if (!cheater.empty() && cheater != c.A && cheater != c.B) continue;
    if (!knower.empty() && std::ranges::find(c.KnownBy, knower) == c.KnownBy.end()) continue;
    c.Secret = false;
    // Either lover may have a partner, so each is taken as the cheater in turn; one affair can
    // hurt several people, or none.
    for (const std::string* x : {&c.A, &c.B}) {
      const std::string& lover = x == &c.A ? c.B : c.A;
      for (HrtPair* other : hrtPartners(state, *x)) {
        // Both point into state.Pairs, so comparing addresses tells the affair itself from the
        // person's other couples.
        if (other == &c || !hrtCommitted(other->Status) || other->Open) continue;
        const std::string victim = other->A == *x ? other->B : other->A;
        other->Affection = std::max(0.0, other->Affection - 35);
        store.cheated[victim].insert(*x);
        const std::string xName = hrtName(*x), loverName = hrtName(lover), victimName = hrtName(victim);
        const std::string o = fmt::format("{} has been cheating on {} with {} ({})", xName, victimName, loverName, how);
        hrtNote(state, o);
        // The player gets the notice below instead of a memory and a line of speech.
        if (victim != kPlayer) {
          npcs::addMemory(victim, "You found out: " + o + ".");
          if (std::string id = entityOfKey(victim); !id.empty())
            reactInSpeech(
                id, relTargetID(*x), "hearts-caught",
                fmt::format("(You just found out {} has been cheating on you with {}. React.)", xName, loverName), 2);
        }
        if (victim == kPlayer || *x == kPlayer) bigNotice("BUSTED", o);
        events::EventArgs e{.Type = "affair_revealed",
                            .Data = {{"cheater", xName}, {"with", loverName}, {"partner", victimName}, {"how", how}},
                            .Originator = *x,
                            .Target = victim,
                            .Text = o,
                            .Importance = 5};
        // The hearts lock is still held here, and a listener that wanted it would be stuck if the
        // event went out on this task.
        runInBackground("heartsEvent",
                        [e = std::move(e)](std::stop_token) mutable { events::emitEvent(std::move(e)); });
      }
    }
  }
  hrtSave(store);
}

void hrtReveal(const std::string& cheater, const std::string& knower, const std::string& how) {
  HeartsLock held;
  hrtRevealLocked(held.store, cheater, knower, how);
}

void hrtSettle(const npcs::NPC& npc) {
  PluginPtr self = pluginByID("hearts");
  if (!self || !self->on("settlements")) return;
  // Steps of 250 above 500: a draw of 3 asks for 1250.
  const std::int64_t amount = 500 + 250 * randomBetween(0, 9);
  if (hrtWealth(npc) == "high") return;
  {
    HeartsLock held;
    if (HrtPair* c = hrtWithPlayerLocked(held.state(), npc.Key)) {
      c->Settle = amount;
      hrtSave(held.store);
    }
  }
  // The locked scope has closed by now, so a listener may take the hearts lock. The memory and the
  // notice follow even with that plug-in off.
  if (pluginEnabled("sever")) heartsPoints().settlementAsked.emit(npc, amount);
  npcs::addMemory(npc.Key, fmt::format("You want ${} from {} as your divorce settlement.", amount, npcs::playerName()));
  bigNotice("DIVORCED", fmt::format("{} wants a ${} settlement.", npc.Name, actions::commas(amount)));
}

}  // namespace corvane::plugins
