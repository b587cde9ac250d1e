/*
 * Once per game day, has a companion's biography rewritten from their recent memories and
 * thoughts. runDynamicBios calls dynamicBioTick every minute; the tick picks a companion whose
 * stored day differs from today and passes them to rewriteBioDynamic, which sends dailyInstruction
 * to generateBioOpts and then puts the fixed fields back. The day stamp in each person's Meta is
 * what keeps a companion from being rewritten twice on one day.
 */
#include "program/persona/daily_bio.h"

#include <chrono>
#include <cstdio>
#include <map>

#include "program/ai/roles.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/npcs/gameclock.h"
#include "program/npcs/npcstore.h"
#include "program/persona/bios.h"
#include "program/persona/textutil.h"

namespace corvane::persona {
namespace {

// Gives the date zero-padded, for example "2024-03-07". Stamps are compared only for equality, so
// a game clock set back to another day also counts as a new day.
std::string gameDay(const npcs::GameTime& t) {
  auto ymd = std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(t));
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return text;
}

void stamp(const std::string& key, const std::string& day) {
  npcs::withNPC(key, [&](npcs::NPC& live) { live.Meta[kBioDayKey] = day; });
}

}  // namespace

std::string dailyInstruction(const npcs::NPC& npc) {
  std::map<std::string, std::string> profile;  // sorted keys: the standard encoding of a text map
  if (npc.Bio) {
    profile["summary"] = npc.Bio->Summary;
    profile["personality"] = npc.Bio->Personality;
    profile["background"] = npc.Bio->Background;
    profile["relationships"] = npc.Bio->Relationships;
    profile["aspirations"] = npc.Bio->Aspirations;
    profile["occupation"] = npc.Bio->Occupation;
    profile["speech_style"] = npc.Bio->SpeechStyle;
  }
  Json so = Json::object();
  for (const auto& [k, v] : profile) so[k] = v;
  std::vector<std::string> memories, thoughts;
  // The lists are walked from the back because the newest entries stand last: of 20 memories, the
  // 20th down to the 6th are quoted.
  for (auto it = npc.Memories.rbegin(); it != npc.Memories.rend() && memories.size() < 15; ++it)
    memories.push_back("- " + *it);
  for (auto it = npc.Thoughts.rbegin(); it != npc.Thoughts.rend() && thoughts.size() < 10; ++it)
    thoughts.push_back("- " + it->Text);
  return "This is a DAILY UPDATE of an existing person, not a new one. Their profile so far: " + dumpJson(so) +
         "\n\nWhat they remember lately (newest first):\n" + join(memories, "\n") +
         "\n\nWhat they've been thinking (newest first):\n" + join(thoughts, "\n") +
         "\n\nRewrite the profile for who they are today: the same person, changed only as far as what they lived "
         "through and thought really changes them (moods, relationships, plans, how they see " +
         npcs::playerName() +
         "). Keep their name, age, date of birth, home and appearance. Keep their job unless their memories say it "
         "changed. Keep how they talk unless something really changed it.";
}

// The instruction asks the model to keep certain facts, but this doesn't rely on it: the old
// biography is copied first, and its fixed fields overwrite the new ones afterwards.
Result<void> rewriteBioDynamic(const npcs::NPC& npc, std::stop_token stop) {
  if (!npc.Bio) return fail("no biography to rewrite");
  npcs::Bio old = *npc.Bio;
  auto written = generateBioOpts(npc.ID.empty() ? npc.Key : npc.ID, dailyInstruction(npc), false, stop);
  if (!written) return std::unexpected(written.error());
  npcs::withNPC(npc.Key, [&](npcs::NPC& live) {
    if (!live.Bio) return;
    npcs::Bio& b = *live.Bio;
    b.FullName = old.FullName;
    b.DateOfBirth = old.DateOfBirth;
    b.Looks = old.Looks;
    b.Tattoos = old.Tattoos;
    b.Address = old.Address;
    b.Appearance = old.Appearance;
    b.PedType = old.PedType;
    b.Public = old.Public;
    b.Schedule = old.Schedule;
    // Unlike the fields above, clothing may change; the old text returns only when the new one is
    // empty.
    if (b.Clothing.empty()) b.Clothing = old.Clothing;
    b.Source = "dynamic";
  });
  publish("bio", npc.Name, npc.Name + "'s bio was updated for today (dynamic bios)");
  return {};
}

void dynamicBioTick(std::stop_token stop) {
  if (!C()->DynamicBios || gameState() != "playing" || !ai::roleUsable("CharacterProfileGeneration")) return;
  npcs::GameWhen now = npcs::gameNowT();
  if (!now.Ok) return;
  std::string today = gameDay(now.Time);
  const auto companions = npcs::npcsWhere([](const npcs::NPC& npc) {
    return (npc.Following || npc.Guard) && !npc.Deceased && !npc.Key.empty() && npc.Bio;
  });
  for (const auto& npc : companions) {
    auto it = npc.Meta.find(kBioDayKey);
    // A missing stamp and one that isn't text are treated alike, as a companion not seen before.
    std::string day = it != npc.Meta.end() && it->second.is_string() ? it->second.get<std::string>() : "";
    if (day == today) continue;
    if (day.empty()) {
      stamp(npc.Key, today);  // the first day seen as a companion is never rewritten
      // Stamping costs no model call, so the walk goes on; one tick can stamp several newcomers
      // and still do a rewrite.
      continue;
    }
    if (auto done = rewriteBioDynamic(npc, stop); !done) logf("dynamic bio for {}: {}", npc.Name, done.error().message);
    // The stamp is set after a failure too. Otherwise the same companion would be tried again
    // every minute and keep those behind them from their turn.
    stamp(npc.Key, today);
    return;
  }
}

// The wait comes first, so the first tick runs a minute after the start; a stop during the wait
// ends the loop.
void runDynamicBios(std::stop_token stop) {
  while (clock().sleepFor(std::chrono::seconds(60), stop)) dynamicBioTick(stop);
}

}  // namespace corvane::persona
