// The fourteen romance actions a person can take with the player.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "program/base/background.h"
#include "program/base/text.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/plugins/hearts.h"
#include "program/plugins/hearts_notices.h"
#include "program/plugins/hearts_time.h"
#include "program/ui/game_ui.h"
#include "program/voices/matching.h"

namespace corvane::plugins {
namespace {

using namespace std::chrono_literals;

// Hands out a copy, so that a caller can go on reading the couple after the lock is gone. It takes
// the hearts lock itself, so it must not be called from a scope that already holds a HeartsLock:
// that mutex is not recursive.
std::optional<HrtPair> withPlayer(const npcs::NPC& npc) {
  HeartsLock held;
  if (HrtPair* c = hrtWithPlayerLocked(held.state(), npc.Key)) return *c;
  return std::nullopt;
}
std::string statusWithPlayer(const npcs::NPC& npc) {
  auto c = withPlayer(npc);
  return c ? c->Status : std::string();
}
bool adult(const npcs::NPC& npc) {
  const std::int64_t age = voices::ageOf(npc);
  return age <= 0 || age > 17;
}
// Gates the actions that start or deepen a romance; those that end one don't ask it, so they stay
// open with player_romance off.
bool romanceAllowed(const npcs::NPC& npc) {
  PluginPtr self = pluginByID("hearts");
  return self && self->on("player_romance") && !npc.Police && adult(npc);
}
// A person without an entity id is never near, and the limit is strict: at exactly 25 metres the
// test fails.
bool near(const Ped& ped, const Snapshot& world) { return !ped.ID.empty() && hrtDistance(ped, world) < 25; }
bool affairsOn() {
  PluginPtr self = pluginByID("hearts");
  return self && self->on("affairs");
}

// Changes and saves under the lock, and shows the notice after it. The secret flag is copied out
// first, because c refers into the shared state and may not be read once the lock is released.
void become(const std::string& status, const std::string& why, const npcs::NPC& npc) {
  bool secret = false;
  {
    HeartsLock held;
    HrtPair& c = hrtSet(held.state(), npc.Key, std::string(kPlayer), status, why);
    if (status == "dating" || status == "engaged" || status == "married") hrtGain(c, 8, 100);
    secret = c.Secret;
    hrtSave(held.store);
  }
  // The last branch takes whatever is left as a marriage, so a new status passed to become needs a
  // branch of its own.
  std::string text = status == "hookup"    ? "You and " + npc.Name + " are hooking up"
                     : status == "dating"  ? "You're dating " + npc.Name
                     : status == "engaged" ? "You're engaged to " + npc.Name
                                           : "You married " + npc.Name;
  if (secret) text += " (behind someone's back)";
  bigNotice(upperAscii(hrtLabel(status)), text);
}

// The loss comes on top of whatever hrtSet does to the couple and stops at zero: an affection of
// 80 falls to 50, one of 20 to 0.
void end(const std::string& status, const std::string& why, const npcs::NPC& npc) {
  {
    HeartsLock held;
    HrtPair& c = hrtSet(held.state(), npc.Key, std::string(kPlayer), status, why);
    c.Affection = std::max(0.0, c.Affection - 30);
    hrtSave(held.store);
  }
  bigNotice("IT'S OVER", npc.Name + ": " + hrtLabel(status));
}

// Puts the question on a task of its own and changes nothing until the player picks: 1 makes the
// couple through become, 2 costs affection if there is a couple, and another answer leaves all as
// it was. The lambdas hold copies of status and npc, since the caller's references may be gone by
// then.
void ask(const std::string& status, const std::string& question, const npcs::NPC& npc) {
  runInBackground("heartsAsk", [status, question, npc](std::stop_token) {
    ui::gameUI("choice", upperAscii(npc.Name), question, {"Accept", "Decline"}, 12, "", [status, npc](int answer) {
      const std::string label = hrtLabel(status);
      if (answer == 1) {
        become(status, npc.Name + " asked", npc);
        reactInSpeech(npc.ID, std::string(kPlayer), "hearts-yes",
                      fmt::format("({} said YES to being {} with you. React, in person.)", npcs::playerName(), label),
                      1);
      } else if (answer == 2) {
        {
          HeartsLock held;
          // AskPlayerOut may come from someone with no couple yet; then there is no affection to
          // lower, but the memory and the reaction still follow.
          if (HrtPair* c = hrtWithPlayerLocked(held.state(), npc.Key)) {
            c->Affection = std::max(0.0, c->Affection - 8);
            hrtSave(held.store);
          }
        }
        npcs::addMemory(npc.Key, npcs::playerName() + " turned you down when you asked them to be " + label + ".");
        reactInSpeech(npc.ID, std::string(kPlayer), "hearts-no",
                      fmt::format("({} just turned you down: they don't want to be {} with you. React.)",
                                  npcs::playerName(), label),
                      1);
      }
    });
  });
}

bool oneOf(const std::string& s, std::initializer_list<std::string_view> options) {
  return std::ranges::find(options, s) != options.end();
}

using Eligible = std::function<bool(const Ped&, const npcs::NPC&, const Snapshot&)>;
using Effect = std::function<void(const npcs::NPC&)>;

// Adapts an effect that needs only the person to the action's run signature: the snapshot and the
// params are not passed on, and the result is an empty string whatever the effect did.
actions::ActionDef make(std::string name, std::string description, std::string params, std::string effect,
                        std::string when, Eligible eligible, Effect run) {
  actions::ActionDef a;
  a.Name = std::move(name);
  a.Category = "Romance";
  a.Description = std::move(description);
  a.Params = std::move(params);
  a.Effect = std::move(effect);
  a.When = std::move(when);
  a.eligible = std::move(eligible);
  a.run = [run = std::move(run)](const SnapshotPtr&, const npcs::NPC& npc, const actions::Params&) {
    run(npc);
    return std::string();
  };
  return a;
}

// The romance tests that need the player close by.
bool courting(const Ped& ped, const npcs::NPC& npc, const Snapshot& world) {
  return romanceAllowed(npc) && near(ped, world);
}

}  // namespace

// Each entry pairs a test with an effect that runs later, so the effects look the couple up again.
// Both take the hearts lock for themselves where they need it; neither may be called with it held.
std::vector<actions::ActionDef> hrtActions() {
  std::vector<actions::ActionDef> out;
  out.push_back(make(
      "AgreeToHookUp", "Agree to (or suggest) a casual, no-strings thing with the player: lovers, not a couple.", "",
      "you become casual lovers", "you're into the player",
      [](const Ped& ped, const npcs::NPC& npc, const Snapshot& w) {
        // A fling that ended as "ex_lover" can start again here, but not a couple that ended as
        // "ex": that one goes back through AgreeToDate.
        return courting(ped, npc, w) && oneOf(statusWithPlayer(npc), {"", "ex_lover"});
      },
      [](const npcs::NPC& npc) { become("hookup", "agreed", npc); }));
  out.push_back(make(
      "AgreeToDate", "Say yes when the player asks you out / to be exclusive (or when you two decide to go steady).",
      "", "you start dating the player", "single or casual with the player",
      [](const Ped& ped, const npcs::NPC& npc, const Snapshot& w) {
        // "jilted" and "divorced" are in none of the lists that begin a romance, so these actions
        // offer no way back from them.
        return courting(ped, npc, w) && oneOf(statusWithPlayer(npc), {"", "hookup", "ex", "ex_lover"});
      },
      [](const npcs::NPC& npc) { become("dating", "agreed", npc); }));
  out.push_back(make(
      "AskPlayerOut", "Ask the player to go steady with you (they answer Yes or No).", "",
      "the player gets the question", "you've been seeing them or you really like them",
      [](const Ped& ped, const npcs::NPC& npc, const Snapshot& w) {
        return courting(ped, npc, w) && oneOf(statusWithPlayer(npc), {"", "hookup"});
      },
      [](const npcs::NPC& npc) { ask("dating", npc.Name + " asks you to go steady.", npc); }));
  out.push_back(make(
      "AcceptProposal", "Say yes when the player proposes marriage.", "", "you're engaged", "dating the player",
      [](const Ped& ped, const npcs::NPC& npc, const Snapshot& w) {
        return courting(ped, npc, w) && statusWithPlayer(npc) == "dating";
      },
      [](const npcs::NPC& npc) { become("engaged", "said yes", npc); }));
  out.push_back(make(
      "ProposeToPlayer", "Propose marriage to the player (they answer).", "", "the player gets the proposal",
      "dating a while and happy",
      [](const Ped& ped, const npcs::NPC& npc, const Snapshot& w) {
        if (!courting(ped, npc, w)) return false;
        // One copy serves both tests, so the status and the affection belong to the same moment.
        // An affection of exactly 70 is enough; AcceptProposal, where the player does the asking,
        // sets no such bar.
        auto c = withPlayer(npc);
        return c && c->Status == "dating" && c->Affection >= 70;
      },
      [](const npcs::NPC& npc) { ask("engaged", npc.Name + " is proposing to you.", npc); }));
  out.push_back(make(
      "Marry",
      "Get married to the player, here and now (you've been engaged at least a game day and you both want it).", "",
      "you're married", "engaged a game day or more",
      [](const Ped& ped, const npcs::NPC& npc, const Snapshot& w) {
        if (!courting(ped, npc, w)) return false;
        auto c = withPlayer(npc);
        // Without a recorded game date the day can't be measured, so the wedding isn't offered; an
        // unknown present time ends the same way below.
        if (!c || c->Status != "engaged" || c->SinceGame.isZero()) return false;
        const Time game = hrtGameNow();
        // Counted in hours, not calendar days: engaged at 20:00 on the 5th, they can marry from
        // 20:00 on the 6th.
        return !game.isZero() && game.at() - c->SinceGame.at() >= 24h;
      },
      [](const npcs::NPC& npc) { become("married", "the wedding", npc); }));
  // The effect reads the status again to choose the ending, "ex_lover" after a hookup and "ex"
  // otherwise; that read lets go of the lock before end takes it.
  out.push_back(make(
      "BreakUp", "End it with the player (dating or casual).", "", "you split up",
      "dating or hooking up with the player",
      [](const Ped&, const npcs::NPC& npc, const Snapshot&) {
        return oneOf(statusWithPlayer(npc), {"dating", "hookup"});
      },
      [](const npcs::NPC& npc) { end(statusWithPlayer(npc) == "hookup" ? "ex_lover" : "ex", "broke it off", npc); }));
  out.push_back(make(
      "CallOffEngagement", "Call off your engagement to the player.", "", "the engagement is off",
      "engaged to the player",
      [](const Ped&, const npcs::NPC& npc, const Snapshot&) { return statusWithPlayer(npc) == "engaged"; },
      [](const npcs::NPC& npc) { end("jilted", "called it off", npc); }));
  out.push_back(make(
      "Divorce", "Divorce the player.", "", "you're divorced (and you may want a settlement)", "married to the player",
      [](const Ped&, const npcs::NPC& npc, const Snapshot&) { return statusWithPlayer(npc) == "married"; },
      [](const npcs::NPC& npc) {
        // The couple is already "divorced" when hrtSettle writes the sum to it. Each call takes
        // the hearts lock for itself, so they can't share one locked scope.
        end("divorced", "divorce", npc);
        hrtSettle(npc);
      }));
  out.push_back(make(
      "OpenRelationship", "Agree to (or ask for) an open relationship: you can both see other people.", "",
      "seeing others isn't cheating anymore", "in an exclusive relationship with the player",
      [](const Ped&, const npcs::NPC& npc, const Snapshot&) {
        auto c = withPlayer(npc);
        return c && hrtCommitted(c->Status) && !c->Open && hrtTemper(npc) != "jealous";
      },
      [](const npcs::NPC& npc) {
        {
          HeartsLock held;
          HrtPair* c = hrtWithPlayerLocked(held.state(), npc.Key);
          if (!c) return;
          // hrtRevealLocked passes over open couples, so from here on an affair brought to light
          // costs this one no affection and leaves no mark.
          c->Open = true;
          hrtNote(held.state(), npc.Name + " & " + npcs::playerName() + ": open relationship");
          hrtSave(held.store);
        }
        runInBackground("heartsToast", [name = npc.Name](std::stop_token) {
          ui::gameUI("toast", "", "Open relationship with " + name, {}, 5, "");
        });
      }));
  out.push_back(make(
      "CloseRelationship", "Make it exclusive again: no more seeing other people.", "", "exclusive again",
      "in an open relationship with the player",
      [](const Ped&, const npcs::NPC& npc, const Snapshot&) {
        auto c = withPlayer(npc);
        return c && c->Open;
      },
      [](const npcs::NPC& npc) {
        {
          HeartsLock held;
          HrtPair* c = hrtWithPlayerLocked(held.state(), npc.Key);
          if (!c) return;
          c->Open = false;
          hrtSave(held.store);
        }
        runInBackground("heartsToast", [name = npc.Name](std::stop_token) {
          ui::gameUI("toast", "", "Exclusive again with " + name, {}, 5, "");
        });
      }));
  // ConfessAffair and ExposeAffair share one reveal and narrow it from opposite ends: here by the
  // cheater, there by the one who knows, with an empty string for no limit. Every active secret
  // that fits comes out at once.
  out.push_back(make(
      "ConfessAffair", "Confess that you've been seeing someone behind your partner's back.",
      R"j({"partner": "who you're confessing to (the player, or a name)"})j", "your partner learns about the affair",
      "you're having a secret affair",
      [](const Ped&, const npcs::NPC& npc, const Snapshot&) { return affairsOn() && hrtHasSecret(npc.Key); },
      [](const npcs::NPC& npc) { hrtReveal(npc.Key, "", "confessed"); }));
  out.push_back(make(
      "ExposeAffair", "Tell the player (or someone) that their partner is cheating, if you know it.",
      R"j({"cheater": "who is cheating"})j", "the secret's out", "you know about someone's affair",
      [](const Ped& ped, const npcs::NPC& npc, const Snapshot& w) {
        return affairsOn() && near(ped, w) && hrtKnowsSecret(npc.Key);
      },
      [](const npcs::NPC& npc) { hrtReveal("", npc.Key, "exposed by " + npc.Name); }));
  out.push_back(make(
      "ForgiveAffair", "Forgive your partner (the player) for cheating, and stay together.", "",
      "you stay together, hurt", "you found out the player cheated on you",
      [](const Ped&, const npcs::NPC& npc, const Snapshot&) { return hrtWasCheated(npc.Key); },
      [](const npcs::NPC& npc) {
        {
          HeartsLock held;
          // This comes on top of the 35 lost at the reveal: 60 falls to 25 then, and to 20 here.
          // The couple may be gone by now, which leaves only the mark to clear.
          if (HrtPair* c = hrtWithPlayerLocked(held.state(), npc.Key)) c->Affection = std::max(0.0, c->Affection - 5);
          // Without the mark hrtWasCheated is false, so the action is no longer offered for this
          // affair.
          held.store.cheated.erase(npc.Key);
          hrtSave(held.store);
        }
        npcs::addMemory(npc.Key, "You forgave " + npcs::playerName() + " for cheating on you. You haven't forgotten.");
      }));
  return out;
}

}  // namespace corvane::plugins
