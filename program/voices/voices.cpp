/*
 * Decides which voice a person speaks with and keeps the library of designed voices usable.
 * effectiveVoice chooses from what is there, waitDesigned waits for a design in flight, and
 * rescueVoice replaces or removes a library voice that can't be used. Two loops run until they are
 * stopped: one records missing previews, the other gets voices ready for people near the player.
 * They all share the library behind LibraryLock, which is released before cloning, recording a
 * preview or sleeping, so entries are copied out first and looked up again by voice id afterwards.
 */
#include "program/voices/voices.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "program/base/clock.h"
#include "program/base/log.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/link/snapshot.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/speech/engines.h"
#include "program/speech/synth.h"
#include "program/voices/clones.h"
#include "program/voices/library.h"
#include "program/voices/matching.h"
#include "program/voices/reference.h"
#include "program/voices/voicedesign.h"
#include "program/voices/voicenames.h"

namespace corvane::voices {
namespace {

using namespace std::chrono_literals;

constexpr auto kPollDesign = 250ms;
constexpr auto kPreviewEvery = 20s;
constexpr auto kPrepEvery = 4s;
// Counts designs in flight among the people near the player, including those begun in an earlier
// round.
constexpr int kPrepRunning = 2;

bool hostedEngine(std::string_view engine) { return engine == "inworld" || engine == "elevenlabs"; }

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// A failure that says nothing about the voice itself: no answer, a time-out, a rate limit, a server fault.
bool passingFailure(std::string_view error) {
  // "HTTP 5" stands for every 5xx status, so "HTTP 503" passes and "HTTP 400" does not. The match
  // depends on capitals.
  return !contains(error, "HTTP ") || contains(error, "HTTP 429") || contains(error, "HTTP 5");
}

}  // namespace

// An override wins over everything, and engines that are not hosted go straight to the stock
// voice. The second text of the result names the rule that decided.
EffectiveVoice effectiveVoice(const npcs::NPC& npc) {
  std::string stock = npcs::voiceFor(npc);
  if (speech::hasVoiceOverride(npc)) return {stock, "override"};
  auto config = C();
  // This is a reference into the configuration held by config, so that local has to outlive it.
  const std::string& engine = config->TTSEngine;
  if (hostedEngine(engine)) {
    std::string designed = config->VoiceDesign ? designedFor(engine, npc.Key).VoiceID : std::string();
    std::string cloned;
    if (config->VoiceCloning) {
      if (ReferenceSet set = referenceFor(npc); !set.Key.empty()) {
        auto& store = cloneStore();
        // The lock ends with this block, before interimVoice takes the library's lock, so the two
        // are not held together here.
        std::lock_guard lock(store.mutex);
        if (auto it = store.table.find(engine + "|" + set.Key); it != store.table.end()) cloned = it->second;
      }
    }
    if (config->VoiceDesignFirst) {
      if (!designed.empty()) return {designed, "designed"};
      if (!cloned.empty()) return {cloned, "cloned"};
    } else {
      if (!cloned.empty()) return {cloned, "cloned"};
      if (!designed.empty()) return {designed, "designed"};
    }
    if (std::string interim = interimVoice(engine, npc); !interim.empty())
      return {interim, "matched (own voice pending)"};
  }
  return {stock, "stock"};
}

bool designBusy(const std::string& engine, const npcs::NPC& npc) {
  LibraryLock lib;
  return lib->designInFlight.contains(engine + "|" + npc.Key);
}

// An empty result means the limit ran out or designedVoiceReady had no voice to give. A limit of
// zero still makes one check.
std::string waitDesigned(const std::string& engine, std::chrono::milliseconds limit, const npcs::NPC& npc) {
  const SteadyTime until = clock().steadyNow() + limit;
  for (;;) {
    if (!designBusy(engine, npc)) return designedVoiceReady(engine, npc);
    SteadyTime now = clock().steadyNow();
    if (now >= until) return {};
    // The last sleep is cut to the time left, so the final check falls at the limit: 600 ms gives
    // sleeps of 250, 250 and 100 ms.
    clock().sleepFor(std::min<Duration>(kPollDesign, until - now));
  }
}

// Finds the best library voice of the same engine and sex without recording an assignment. The
// person's style is worked out before the lock is taken, to hold it only for the scoring.
std::string interimVoice(const std::string& engine, const npcs::NPC& npc) {
  if (!C()->VoiceDesign) return {};
  std::string style = styleTextOf(npc);
  std::int64_t age = ageOf(npc);
  std::string accent = normAccent(accentOf(style));
  std::vector<std::string> words = styleWords(style);
  LibraryLock lib;
  double best = 0;
  // Points into the library, so it is good only under the lock; the id is copied on return while
  // the lock is still held.
  const DesignedVoice* found = nullptr;
  for (const auto& v : lib->voices) {
    if (v.Provider != engine || v.Male != npc.Male) continue;
    double s = voiceScoreNormal(npc.Male, age, accent, words, v, normalAccent(*lib, v.Accent));
    if (s > best) {
      best = s;
      found = &v;
    }
  }
  // A score of 0.4 is just enough. With equal scores the earlier entry stays.
  return found && best >= 0.4 ? found->VoiceID : std::string();
}

bool isLibraryVoice(const std::string& voiceID) {
  if (voiceID.empty()) return false;
  LibraryLock lib;
  return std::any_of(lib->voices.begin(), lib->voices.end(),
                     [&](const DesignedVoice& v) { return v.VoiceID == voiceID; });
}

// 404 and 403 count whatever the text says. A 400 can be about other parts of the request, so it
// must mention the voice: "HTTP 400: unknown voice" counts, "HTTP 400: text too long" does not.
bool voiceRefused(const std::string& error) {
  std::string lower = lowerAscii(error);
  return contains(lower, "http 404") || contains(lower, "http 403") ||
         (contains(lower, "http 400") && contains(lower, "voice"));
}

// Clones the voice again from its stored samples and returns the new id, or "" when there is none.
// The outcome is kept in rescued, so asking again for the same id does not clone it twice.
std::string rescueVoice(const std::string& voiceID) {
  DesignedVoice entry;
  {
    LibraryLock lib;
    if (auto it = lib->rescued.find(voiceID); it != lib->rescued.end()) return it->second;
    // Set before the lock is released: a second caller gets "" meanwhile instead of starting
    // another clone.
    lib->rescued[voiceID] = "";
    bool found = false;
    for (const auto& v : lib->voices)
      if (v.VoiceID == voiceID) {
        entry = v;
        found = true;
      }
    if (!found) return {};
  }
  std::string replacement;
  bool retryLater = false;
  if (!entry.Samples.empty()) {
    // The end of the old id helps tell apart voices made for the same person: "Ann" with
    // "voice-12345678" gives "Ann12345678".
    std::string base = (entry.For.empty() ? std::string("voice") : entry.For) +
                       (voiceID.size() > 8 ? voiceID.substr(voiceID.size() - 8) : voiceID);
    std::string name = corvaneVoiceName(entry.Male, styleTags(entry.Style), base, entry.Accent);
    auto cloned = speech::inworldClone(name, entry.Samples);
    if (cloned) {
      replacement = *cloned;
    } else {
      logf("voice {}: can't be used on this Inworld account and cloning it failed: {}", voiceID,
           cloned.error().message);
      retryLater = passingFailure(cloned.error().message);
    }
  }
  LibraryLock lib;
  if (retryLater) {
    // Nothing is known about the clone yet: the voice stays, and a later refusal tries again.
    lib->rescued.erase(voiceID);
    return {};
  }
  // Voices and assignments change under one lock, so no assignment is left with the old id.
  // Without a replacement both are removed, which also happens when the entry has no samples.
  if (!replacement.empty()) {
    for (auto& v : lib->voices)
      if (v.VoiceID == voiceID) {
        v.VoiceID = replacement;
        v.Kind = "cloned";
      }
    for (auto& [key, a] : lib->assign)
      if (a.VoiceID == voiceID) a.VoiceID = replacement;
  } else {
    std::erase_if(lib->voices, [&](const DesignedVoice& v) { return v.VoiceID == voiceID; });
    std::erase_if(lib->assign, [&](const auto& item) { return item.second.VoiceID == voiceID; });
  }
  lib->rescued[voiceID] = replacement;
  lib.save();
  return replacement;
}

// Handles at most one voice per round, and only voices of the current engine that have neither a
// preview nor samples.
void runVoiceSamples(std::stop_token stop) {
  while (clock().sleepFor(kPreviewEvery, stop)) {
    std::string engine = C()->TTSEngine;
    if (!hostedEngine(engine)) continue;
    DesignedVoice entry;
    {
      LibraryLock lib;
      auto it = std::find_if(lib->voices.begin(), lib->voices.end(), [&](const DesignedVoice& v) {
        return v.Provider == engine && v.Preview.empty() && v.Samples.empty();
      });
      if (it == lib->voices.end()) continue;
      entry = *it;
    }
    npcs::NPC person;
    person.Name = entry.For;
    person.Male = entry.Male;
    person.Age = entry.Age;
    savePreview(entry.Provider, entry.VoiceID, person);
    LibraryLock lib;
    // A preview still empty after the attempt is marked "-". Otherwise the search above would pick
    // the same failing voice in each round and never reach the next.
    for (auto& v : lib->voices)
      if (v.VoiceID == entry.VoiceID && v.Preview.empty()) v.Preview = "-";
  }
}

void runVoicePrep(std::stop_token stop) {
  while (clock().sleepFor(kPrepEvery, stop)) {
    // Held for the whole round because the list of near people points into it.
    auto world = currentWorld();
    auto config = C();
    if (!world || gameState() != kPlaying || !config->VoiceDesign || !hostedEngine(config->TTSEngine)) continue;
    const std::string engine = config->TTSEngine;
    // A radius set below 5 is replaced by 16.
    double radius = config->NearbyRadius < 5 ? 16.0 : config->NearbyRadius;
    const Player& player = world->PlayerState;
    std::vector<std::pair<double, const Ped*>> near;
    for (const Ped& ped : world->Peds) {
      if (!ped.Human || ped.Dead || ped.PC != 0) continue;
      double d = std::sqrt((ped.X - player.X) * (ped.X - player.X) + (ped.Y - player.Y) * (ped.Y - player.Y) +
                           (ped.Z - player.Z) * (ped.Z - player.Z));
      if (d <= radius) near.emplace_back(d, &ped);
    }
    // The nearest people come first, so they get the few design places.
    std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    int running = 0;
    for (const auto& [distance, ped] : near) {
      if (running >= kPrepRunning || stop.stop_requested()) break;
      npcs::NPC npc = npcs::npcSnapshot(ped->ID);
      if (npc.Key.empty() || speech::hasVoiceOverride(npc)) continue;
      // designedVoiceReady has to be called first, as it may start the design that designBusy then
      // sees. An empty answer without a design in flight takes no place, so blocked people don't
      // hold up the rest.
      if (designedVoiceReady(engine, npc).empty() && designBusy(engine, npc)) ++running;
    }
  }
}

}  // namespace corvane::voices
