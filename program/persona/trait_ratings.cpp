/*
 * Has the model rate a person's traits and stores the result on their record. ensureTraits is the
 * entry that does not block: it claims the person's key, then a background task waits for the
 * single slot and runs writeTraits. That builds the prompt, parses the reply, fills the gaps from
 * the seed, adjusts the values and saves. A missing or unusable reply is no error, since the seed
 * then stands in for the rating.
 */
#include "program/persona/trait_ratings.h"

#include <mutex>
#include <set>

#include "program/ai/llm.h"
#include "program/ai/messages.h"
#include "program/ai/roles.h"
#include "program/base/background.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/npcs/npcfile.h"
#include "program/npcs/npcstore.h"
#include "program/persona/bios.h"
#include "program/persona/persona_text.h"
#include "program/persona/places.h"
#include "program/persona/textutil.h"
#include "program/persona/traits.h"

namespace corvane::persona {

// The trait ratings of a program (a part).
struct TraitRatings {
  std::mutex mutex;  // guards inFlight
  // Keys of the people whose rating is waiting or running; a key must leave the set when its task
  // ends, or that person could not be queued again.
  std::set<std::string, std::less<>> inFlight;
  Slots slots{1};
};

namespace {
TraitRatings& ratings() { return part<TraitRatings>(); }
}  // namespace

std::string traitPrompt(const npcs::NPC& npc) {
  // Sighting and archetype lines are added only when they have text, so the prompt has no blank
  // entries.
  std::string person = bioText(npc);
  if (std::string seen = firstSeenText(npc); !seen.empty()) person += "\n" + seen;
  if (std::string truth = archetypeTruth(archetypeOf(npc)); !truth.empty()) person += "\n" + truth;
  return "Rate this person's traits for a GTA VI role-play.\n\n## The person\n" + person +
         "\n\n## Traits\nEach line is key: +trait / -opposite. Give every key a whole number from -100 (all the way to "
         "the opposite) to +100 (all the way to the trait); 0 is neither. "
         "Most people are moderate (-40 to +40) with a handful of strong traits that make them who they are. This is "
         "Vice City: ordinary people are a little crazy, crude and rough around the edges; friendly enough, but "
         "proper, patient and respectful are rarely high, judgmental and humorous often are; hotheads are common. "
         "Criminals, gang members and addicts are much worse. Perverted is negative for almost everyone. "
         "social_media_obsessed is neutral or negative for most people (0 to -70): only a few clout-chasers and "
         "influencer types are positive. Fit the values to their job, money, age, sex and group. Someone first seen "
         "dancing, twerking or partying, or met in a bar or club, is very social: friendly, talkative and extroverted "
         "well above +40; someone who works in a bar, club or restaurant is used to chatting with strangers.\n" +
         traitKeysText() + "\nReply with one JSON object only: {\"key\": number, ...} with every key.";
}

std::optional<TraitMap> writeTraits(std::string_view key, std::stop_token stop) {
  // Works on a copy, so no store lock is held during the slow model call.
  auto found = npcs::personaOrNPC(key);
  if (!found) return std::nullopt;
  npcs::NPC npc = std::move(*found);
  std::optional<TraitMap> rating;
  // The model is asked only when there is a biography to judge from; otherwise the rating stays
  // empty and the seed is used.
  if (ai::roleUsable("meta") && (npc.Bio || npc.Quick)) {
    const char* role = ai::roleUsable("CharacterProfileGeneration") ? "CharacterProfileGeneration" : "meta";
    auto reply = ai::chatMin(role, {ai::Msg{"user", traitPrompt(npc)}}, npc.Name + " (traits)", 1500, stop);
    if (reply) {
      // The thinking part is stripped first, since braces inside it would widen the span and spoil
      // the parse.
      std::string span = jsonSpan(ai::stripThinking(*reply));
      if (!span.empty()) rating = parseTraits(span);
    }
  }
  TraitMap values = fillTraits(rating, npc);
  socialFloor(values, npc);
  values = *alignTraits(values, npc);
  // Replaces just the traits on the live record, so other changes made to the person during the
  // model call survive.
  npcs::withNPC(npc.Key, [&](npcs::NPC& live) { live.TraitVals = values; });
  // A failed save is logged only; the new values stay in memory and are still returned.
  if (auto saved = npcs::saveNPCStore(); !saved)
    logf("traits for {}: saving the people: {}", npc.Name, saved.error().message);
  return values;
}

void ensureTraits(std::string_view key) {
  npcs::NPC npc = npcs::npcSnapshot(key);
  // Stored values of any origin end it here, including a seed that writeTraits stored after a
  // failed reply.
  if (npc.Key.empty() || !npc.TraitVals.empty()) return;
  auto& r = ratings();
  {
    std::lock_guard lock(r.mutex);
    // insert reports whether the key was new, so checking and claiming happen in one step under
    // the lock.
    if (!r.inFlight.insert(npc.Key).second) return;
  }
  std::string k = npc.Key;
  // The key is captured by value because the task outlives this call and the caller's view.
  bool started = runInBackground("traits", [k](std::stop_token stop) {
    auto& r = ratings();
    if (r.slots.acquire(stop)) {
      (void)writeTraits(k, stop);
      r.slots.release();
    }
    // Reached also when the wait for the slot was stopped, so the claim is released either way.
    std::lock_guard lock(r.mutex);
    r.inFlight.erase(k);
  });
  // The task that would have released the claim never runs, so it is released here.
  if (!started) {
    std::lock_guard lock(r.mutex);
    r.inFlight.erase(k);
  }
}

}  // namespace corvane::persona
