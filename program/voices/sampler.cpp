/*
 * Collects voice clips from people in the game and turns them into clones. runVoiceSampler ticks
 * about once a second: it reports which nearby people still need clips and passes the one the
 * player looks at to requestSample, which enforces the gaps and sends the command. runAutoClone
 * works separately, calling autoClonePass to clone the game voices whose folders hold enough
 * audio. The request state sits behind the sampling lock and the clone state behind the clone
 * store's lock; both are released before commands, waits and clone calls.
 */
#include "program/voices/sampler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "program/base/clock.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/config/config.h"
#include "program/dialogue/nearby.h"
#include "program/dialogue/player_lines.h"
#include "program/link/commands.h"
#include "program/link/game_state.h"
#include "program/link/snapshot.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/speech/local/pocket.h"
#include "program/speech/synth.h"
#include "program/speech/utterances.h"
#include "program/voices/clones.h"
#include "program/voices/game_text.h"
#include "program/voices/library.h"
#include "program/voices/reference.h"

namespace corvane::voices {
namespace {

using namespace std::chrono_literals;

// requestSample steps through this list by the voice's count of asks, so the order decides what is
// tried first.
constexpr std::array<std::string_view, 8> kSampleContexts{
    "GENERIC_HI", "GENERIC_HOWS_IT_GOING", "CHAT_STATE",  "GENERIC_THANKS",
    "CHAT_RESP",  "GENERIC_WHATEVER",      "GENERIC_BYE", "GENERIC_HI"};
// Sixteen asks are two rounds through the eight contexts. After that a voice is left alone, even
// if its clips are still too short.
constexpr int kMostAsks = 16;
constexpr double kEnoughSeconds = 5.0;
constexpr Duration kRequestFresh = 8s;
constexpr Duration kAnyGap = 2500ms;
constexpr Duration kVoiceGap = 3s;
constexpr Duration kPedGap = 6s;
constexpr Duration kAfterSpeech = 500ms;
constexpr std::size_t kMostNeeded = 32;
constexpr double kLookRange = 8.0;
constexpr int kClonesPerPass = 3;
constexpr Duration kErrorRest = 10min;
constexpr Duration kClonePassEvery = 10s;

// Requests are kept per ped and removed by sampleDone, while times and counts are kept per voice
// hash, because several people can share a voice.
struct Sampling {
  std::mutex mutex;                                           // the sampling lock: guards every field below
  std::map<std::string, SystemTime, std::less<>> requests;    // ped -> last SAMPLE, until handled
  std::map<std::string, SystemTime, std::less<>> voiceTimes;  // voice hash -> last SAMPLE
  std::map<std::string, int, std::less<>> voiceCounts;        // voice hash -> SAMPLEs sent
  std::optional<SystemTime> last;                             // the last SAMPLE to anyone
  std::string lastNeeded;                                     // the last NEEDPEDS field sent
};
Sampling& sampling() { return part<Sampling>(); }

bool cloneEngine(const std::string& engine) { return engine == "inworld" || engine == "elevenlabs"; }

}  // namespace

std::span<const std::string_view> sampleContexts() { return kSampleContexts; }

bool samplingWanted() {
  ConfigRef c = C();
  if (!c->VoiceSampling || !c->HarvestSamples) return false;
  const std::string& engine = c->TTSEngine;
  // The hosted engines also need cloning switched on, while the two local ones do not look at that
  // setting.
  return (cloneEngine(engine) && c->VoiceCloning) || engine == "qwen3tts" ||
         (engine == "pockettts" && speech::pocketCloneOn());
}

bool needsSample(const npcs::NPC& npc) {
  if (!samplingWanted() || speech::hasVoiceOverride(npc) || npc.GameVoice == 0) return false;
  const std::string hash = npcs::voiceHash(npc.GameVoice);
  {
    auto& state = sampling();
    std::lock_guard lock(state.mutex);
    // The count is checked first because it is cheap; the lock ends with this block, before the
    // folder is read.
    if (auto it = state.voiceCounts.find(hash); it != state.voiceCounts.end() && it->second >= kMostAsks) return false;
  }
  return filesSeconds(sampleFiles(hash)) < kEnoughSeconds;
}

bool voiceNeedsSample(const std::string& pedID) {
  if (!samplingWanted()) return false;
  npcs::NPC npc = npcs::npcSnapshot(pedID);
  if (npc.Key.empty() || pedProtected(pedID)) return false;
  return needsSample(npc);
}

bool sampleRequested(const std::string& pedID) {
  auto& state = sampling();
  std::lock_guard lock(state.mutex);
  auto it = state.requests.find(pedID);
  // A request without an answer stops counting after kRequestFresh, so a lost reply does not keep
  // it open.
  return it != state.requests.end() && clock().now() - it->second < kRequestFresh;
}

bool requestSample(const std::string& pedID, const npcs::NPC& npc) {
  if (pedProtected(pedID) || !needsSample(npc)) return false;
  if (gameState() != kPlaying) return false;
  const SystemTime now = clock().now();
  // Leaves a pause after the program's own speech, so that the game line does not follow directly
  // on it.
  if (now < speech::speechUntil() + kAfterSpeech) return false;
  const std::string hash = npcs::voiceHash(npc.GameVoice);
  std::string_view context;
  {
    auto& state = sampling();
    std::lock_guard lock(state.mutex);
    // The three gaps apply together. After an ask at 0 s, another voice can be asked from 2.5 s,
    // the same voice from 3 s, and the same ped from 6 s unless sampleDone cleared its request
    // earlier.
    if (state.last && now - *state.last < kAnyGap) return false;
    if (auto it = state.voiceTimes.find(hash); it != state.voiceTimes.end() && now - it->second < kVoiceGap)
      return false;
    if (auto it = state.requests.find(pedID); it != state.requests.end() && now - it->second < kPedGap) return false;
    int& count = state.voiceCounts[hash];
    // Checked again because needsSample released the lock after its own check. From here the test
    // and the updates share one lock, so two callers cannot both take the last ask.
    if (count >= kMostAsks) return false;
    // The tenth ask has count 9, and 9 % 8 = 1 picks the second context.
    context = kSampleContexts[static_cast<std::size_t>(count) % kSampleContexts.size()];
    ++count;
    state.last = now;
    state.voiceTimes[hash] = now;
    state.requests[pedID] = now;
  }
  sendCmd(cmd::sample(pedID, context));
  logf("voice sampling: {} (voice {}) says {}", npc.Name, hash, context);
  return true;
}

void sampleDone(const std::string& pedID, bool) {
  auto& state = sampling();
  std::lock_guard lock(state.mutex);
  // Frees the ped from its own gap; the gaps for the voice and for anyone, and the count, still
  // hold.
  state.requests.erase(pedID);
}

void sendNeededVoices() {
  std::vector<std::string> ids;
  SnapshotPtr world = currentWorld();
  // Without a world or with sampling off the list stays empty and is still compared and sent,
  // which replaces an earlier list.
  if (world && samplingWanted()) {
    double radius = C()->NearbyRadius;
    // A radius under 5 is replaced by 16, and people are considered up to twice the radius, here
    // 32.
    if (radius < 5) radius = 16;
    for (const auto& ped : world->Peds) {
      if (!ped.Human || ped.Dead || ped.Prot || dialogue::toPlayer(ped, world->PlayerState) > 2 * radius) continue;
      npcs::NPC npc = npcs::npcSnapshot(ped.ID);
      if (!npc.Key.empty() && needsSample(npc)) ids.push_back(ped.ID);
      if (ids.size() >= kMostNeeded) break;
    }
  }
  std::string field = commandLine(cmd::needPeds(ids));
  {
    auto& state = sampling();
    std::lock_guard lock(state.mutex);
    // Compares the whole command text, so an unchanged list is not sent again.
    if (state.lastNeeded == field) return;
    state.lastNeeded = field;
  }
  sendCmd(cmd::needPeds(ids));
}

void runVoiceSampler(std::stop_token stop) {
  for (long long second = 0; !stop.stop_requested(); ++second) {
    // The count starts at 0, so these run on the first tick and then on every third.
    if (second % 3 == 0) {
      sendNeededVoices();
      sendMuteIDs();
      flushVanillaPending();
    }
    if (samplingWanted() && gameState() == kPlaying) {
      if (SnapshotPtr world = currentWorld()) {
        const std::string id = dialogue::lookingAt(*world);
        for (const auto& ped : world->Peds) {
          if (id.empty() || ped.ID != id) continue;
          // Called on each tick while the player keeps looking; requestSample itself refuses asks
          // that come too early.
          if (!ped.Dead && !ped.Combat && dialogue::toPlayer(ped, world->PlayerState) <= kLookRange)
            requestSample(ped.ID, npcs::npcSnapshot(ped.ID));
          break;
        }
      }
    }
    if (!clock().sleepFor(1s, stop)) return;
  }
}

// Returns an empty string once the gate is open, otherwise why it will not open. The gate is read
// again after each sleep, since other clones may have moved it meanwhile. autoClonePass compares
// the result with the literal "stopped", so the two must stay the same.
std::string waitForCloneGate(const std::string& engine, std::stop_token stop, const std::function<bool()>& cancelled) {
  for (;;) {
    CloneGateWait gate;
    {
      auto& store = cloneStore();
      std::lock_guard lock(store.mutex);
      gate = cloneGateWaitLocked(store, engine);
    }
    if (gate.Reason.empty()) return {};
    if (!gate.Passes) return gate.Reason;
    if (cancelled && cancelled()) return "stopped";
    // With a cancel callback the sleep is cut into steps of at most a second, so a 20-second wait
    // notices a cancel within about one. The 10 ms floor below prevents a busy loop when the wait
    // is zero.
    const Duration step = cancelled ? std::min<Duration>(gate.Wait, 1s) : gate.Wait;
    if (!clock().sleepFor(std::max<Duration>(step, 10ms), stop)) return "stopped";
  }
}

int autoClonePass(std::stop_token stop) {
  ConfigRef c = C();
  const std::string engine = c->TTSEngine;
  if (!c->VoiceCloning || !cloneEngine(engine) || speech::ttsKey(engine).empty()) return 0;
  std::error_code ec;
  std::vector<std::string> hashes;
  for (const auto& entry : std::filesystem::directory_iterator(voicesFolder() / "game", ec))
    if (entry.is_directory(ec)) hashes.push_back(entry.path().filename().string());
  std::sort(hashes.begin(), hashes.end());
  const double need = engine == "inworld" ? 3.0 : 5.0;
  int attempts = 0;
  for (const auto& hash : hashes) {
    if (attempts >= kClonesPerPass || stop.stop_requested()) break;
    const std::string refKey = "game:" + hash, cloneKey = engine + "|" + refKey;
    {
      auto& store = cloneStore();
      std::lock_guard lock(store.mutex);
      // Passes over voices that are already cloned or being cloned, and those whose last failure
      // is under ten minutes old, so one failing voice does not use up every pass.
      if (store.table.contains(cloneKey) || store.inFlight.contains(cloneKey)) continue;
      if (auto it = store.errorTimes.find(cloneKey);
          it != store.errorTimes.end() && store.errors.contains(cloneKey) && clock().now() - it->second < kErrorRest)
        continue;
    }
    std::vector<std::string> files = sampleFiles(hash);
    if (files.empty() || filesSeconds(files) < need) continue;
    // Waiting for the pacing keeps every voice after the first from failing at the gate; a plan limit
    // ends the pass with its reason.
    if (std::string reason = waitForCloneGate(engine, stop); !reason.empty()) {
      if (reason != "stopped") logf("voice auto-clone: {}", reason);
      break;
    }
    // Failed attempts count too, which bounds the clone calls in a pass to three.
    ++attempts;
    auto cloned = cloneFor(engine, refKey, files, "voice " + hash, stop);
    if (!cloned) logf("voice auto-clone {} on {}: {}", hash, engine, cloned.error().message);
  }
  return attempts;
}

void runAutoClone(std::stop_token stop) {
  while (!stop.stop_requested()) {
    SteadyTime began = clock().steadyNow();
    autoClonePass(stop);
    Duration spent = clock().steadyNow() - began;
    // Keeps the starts on a ten-second grid: a pass of 3 s rests 7 s, and one of 23 s also rests 7
    // s and starts again at 30 s. The steady clock keeps changes of the system time out of this.
    Duration rest = spent >= kClonePassEvery ? kClonePassEvery - (spent % kClonePassEvery) : kClonePassEvery - spent;
    if (!clock().sleepFor(rest, stop)) return;
  }
}

}  // namespace corvane::voices
