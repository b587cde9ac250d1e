// The Game Master's timing, who may take part, the pairs and the reading of a scene reply.
#include "program/base/port.h"
#include "program/dialogue/companions_port.h"
#include "program/dialogue/gamemaster.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/base/regex.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/dialogue/gamemaster_state.h"
#include "program/dialogue/nearby.h"
#include "program/dialogue/turns.h"
#include "program/link/game_state.h"
#include "program/persona/familiarity.h"
#include "program/persona/points.h"
#include "program/persona/roles.h"
#include "program/speech/speaker_state.h"
#include "program/speech/tone.h"
#include "program/speech/utterances.h"

namespace corvane::dialogue {
namespace {

using namespace std::chrono_literals;

constexpr auto kTick = 2s;
// Counted from the start of the task; a wake-up does not wait for it.
constexpr auto kFirstScene = 45s;

std::string_view trimQuotes(std::string_view text) {
  text = trimSpace(text);
  std::size_t begin = text.find_first_not_of("\"*' ");
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of("\"*' ") - begin + 1);
}

// Queues one scene turn; the work tells the log when a request found nobody.
void queueScene(bool requested) {
  requestSpeak(kDirected, "gm", "Game Master scene", 0, [requested](const std::shared_ptr<SpeechTurn>& turn) {
    if (!gmConversation(turn) && requested) logf("Game Master: nobody nearby to start a conversation");
  });
}

}  // namespace

GameMasterState& gameMasterState() { return part<GameMasterState>(); }

void triggerGameMasterTopic(const std::string& topic, const std::string& idA, const std::string& idB) {
  auto& gm = gameMasterState();
  {
    std::lock_guard lock(gm.requestMutex);
    // Stored before the wake signal, so the request is in place when the task wakes. Its lock is
    // released first; the two mutexes are never held together.
    gm.request = gmTopicRequest{topic, idA, idB};
  }
  wakeGameMaster();
}

void wakeGameMaster() {
  auto& gm = gameMasterState();
  {
    std::lock_guard lock(gm.wakeMutex);
    gm.wake = true;  // a second signal while one waits is the same signal
  }
  gm.wakeCv.notify_all();
}

void runGameMaster(std::stop_token stop) {
  auto& gm = gameMasterState();
  SteadyTime next = clock().steadyNow() + kFirstScene;
  SteadyTime tick = clock().steadyNow() + kTick;
  while (!stop.stop_requested()) {
    bool woken = false;
    {
      std::unique_lock lock(gm.wakeMutex);
      // The predicate makes a signal count even when it was set before the wait began.
      clock().waitFor(lock, gm.wakeCv, tick - clock().steadyNow(), stop, [&gm] { return gm.wake; });
      // Read and cleared under one lock, so several signals before this point give one scene.
      woken = std::exchange(gm.wake, false);
    }
    if (stop.stop_requested()) return;
    SteadyTime now = clock().steadyNow();
    // Only a timed look must pass the switch, the time and the connection; a wake-up skips all
    // three. Ticks missed during a long pass are stepped over, not made up.
    if (!woken) {
      while (tick <= now) tick += kTick;
      ConfigRef c = C();
      if (!c->GameMaster || now < next || !isConnected()) continue;
    }
    ConfigRef c = C();
    double interval = static_cast<double>(std::max<std::int64_t>(10, c->GMInterval));
    // A chatty place shortens the gap: 60 s at a chatter of 2 becomes 30 s. The clamp allows at
    // most 2.5 times the setting, and 8 s is the floor before the random spread.
    if (SnapshotPtr world = currentWorld())
      interval = std::max(8.0, interval / std::clamp(persona::placeChatterAround(*world), 0.4, 3.0));
    // A draw from 0 to 1 turns 30 s into 21 to 39 s. This is set before the busy check, so a timed
    // scene that meets speech is dropped until the next time, and a woken one restarts the timer
    // too.
    next = now + std::chrono::seconds(static_cast<std::int64_t>(interval * (0.7 + 0.6 * randomUnit())));
    if (!woken && speech::speechBusy()) continue;
    queueScene(woken);
  }
}

bool eligibleForGM(const Snapshot& world, const Ped& ped) {
  if (!ped.Human || ped.Dead || ped.Combat || ped.Flee || ped.Ragdoll || ped.Shoot || ped.Prot) return false;
  if (speech::unconsciousPed(ped)) return false;
  double d = toPlayer(ped, world.PlayerState);
  if (d > nearbyRadiusOf(*C())) return false;
  // Within 6 of the player the placement is not asked about; farther out, a person just placed is
  // left out.
  return d <= 6 || !portOf<CompanionsPort>()->justPlacedNear(ped.ID);
}

// The pairs point into the snapshot's people, so the caller must keep the world alive while using
// them.
std::vector<gmPair> gmPairs(const Snapshot& world) {
  std::vector<const Ped*> candidates;
  for (const Ped& p : world.Peds)
    if (eligibleForGM(world, p)) candidates.push_back(&p);
  std::vector<double> chat(candidates.size()), away(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    chat[i] = persona::chattiness(*candidates[i]);
    away[i] = toPlayer(*candidates[i], world.PlayerState);
  }
  std::vector<gmPair> pairs;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    for (std::size_t j = i + 1; j < candidates.size(); ++j) {
      const Ped& a = *candidates[i];
      const Ped& b = *candidates[j];
      double apart = distance3(a, b);
      // Someone in a vehicle is not paired with someone on foot.
      if (apart > 9 || a.Veh != b.Veh) continue;
      if (persona::isolatedFromPed(a, b) || persona::isolatedFromPed(b, a)) continue;
      // Distances 4 and 6 from the player and 2 apart give (3 + 2) / 1 = 5 at a mean chattiness of
      // 1, and 2.5 at 2. The floor of 0.2 keeps the divisor above zero.
      double score = ((away[i] + away[j]) * 0.3 + apart) / std::max(0.2, (chat[i] + chat[j]) / 2);
      pairs.push_back({&a, &b, score});
    }
  }
  std::stable_sort(pairs.begin(), pairs.end(), [](const gmPair& x, const gmPair& y) { return x.d < y.d; });
  return pairs;
}

std::vector<gmLine> parseGMLines(std::string_view reply, std::size_t max) {
  static const Regex thoughtLine(R"((?i)^\s*\**\s*([AB])\s*[-–( ]\s*(?:thought|thinks)\s*\)?\s*[:\-–]\s*(.+)$)");
  static const Regex spokenLine(R"(^\s*\**\s*([AB])\s*\**\s*[:\-–]\s*\**\s*(.+)$)");
  std::vector<gmLine> out;
  std::string pending[2];
  std::size_t start = 0;
  while (start <= reply.size() && out.size() < max) {
    std::size_t end = reply.find('\n', start);
    if (end == std::string_view::npos) end = reply.size();
    std::string_view line = reply.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (auto m = thoughtLine.fullMatch(line)) {
      // This pattern ignores case, so a small b counts as B; the spoken pattern takes capitals
      // only.
      int who = (m->view(1) == "B" || m->view(1) == "b") ? 1 : 0;
      // A second thought before the person's next line replaces the first.
      pending[who] = std::string(trimQuotes(m->view(2)));
      continue;
    }
    if (auto m = spokenLine.fullMatch(line)) {
      int who = m->view(1) == "B" ? 1 : 0;
      auto [text, tone] = speech::splitTone(m->view(2));
      std::string cleaned(trimSpace(persona::personaPoints().cleanSpeech(text)));
      // A line with nothing left after cleaning is dropped, and the thought waits for that
      // person's next line.
      if (cleaned.empty()) continue;
      out.push_back({who == 1, std::move(cleaned), tone, std::move(pending[who])});
      // A moved-from string has no promised content; clearing it keeps the thought from showing up
      // again.
      pending[who].clear();
    }
    if (end == reply.size()) break;
  }
  return out;
}

}  // namespace corvane::dialogue
