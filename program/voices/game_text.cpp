/*
 * Turns a clip of a spoken game line into text for the dialogue log, the history, the subtitles
 * and the events. addVanillaPending parks a reported line under its speaker; transcribeVanilla
 * later has a clip transcribed, filters the text through cleanVanillaText and takes the parked
 * line for its context. A parked line that is replaced, goes unheard or grows too old ends as a
 * placeholder in the log. The shared state sits behind one mutex, which is released before
 * anything is logged or published.
 */
#include "program/voices/game_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include "program/ai/roles.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/nearby.h"
#include "program/events/bus.h"
#include "program/link/commands.h"
#include "program/link/snapshot.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/sessionlog/doclog.h"
#include "program/speech/gains.h"
#include "program/speech/local/stt.h"
#include "program/speech/local/whisper_server.h"
#include "program/speech/loopback.h"
#include "program/speech/ui_port.h"
#include "program/voices/game_lines.h"
#include "program/voices/harvest.h"
#include "program/voices/pitch.h"

namespace corvane::voices {
namespace {

using namespace std::chrono_literals;

constexpr int kSlots = 3;
constexpr Duration kSlotHeld = 12s;
constexpr Duration kPendingKept = 20s;
constexpr Duration kRepeatGap = 120s;
// Has to stay at least as long as kRepeatGap, or the clean-up would drop keys that still hold back
// a repeat.
constexpr Duration kKeyForgotten = 300s;
// The size at which old keys are cleared, not a cap: 400 keys accepted within the last 300 s would
// all stay.
constexpr std::size_t kKeysKept = 300;
constexpr std::size_t kShortestRepeatKey = 9;
constexpr std::uint32_t kGameLineGrey = 0xd8d8d8ffu;

// Compared whole with the result of keyOf, so an entry must be in lower case and must not begin or
// end with a space or one of . ! ? and the comma.
constexpr std::array<std::string_view, 9> kHallucinations{
    "you", "thank you", "thanks for watching", "subtitles", "bye", "[music]", "(music)", "[silence]", "♪"};
// mentionsMusic compares single runs of letters and digits in lower case, so an entry with a space
// or a hyphen would never match.
constexpr std::array<std::string_view, 11> kMusicWords{"music",  "song",  "singing", "sings", "instrumental", "beat",
                                                       "melody", "lyric", "lyrics",  "radio", "humming"};

struct GameText {
  std::mutex mutex;  // the game-line mutex: guards pending, recent and slots
  std::map<std::string, dialogue::VanillaPending, std::less<>> pending;  // by speaker
  std::map<std::string, SystemTime, std::less<>> recent;                 // key -> last accepted
  std::deque<SystemTime> slots;                                          // when each slot was taken
  // Also read and set under the mutex. It is never set back, so the notice comes at most once in a
  // run.
  bool noted = false;                                                    // the status notice was given
};
GameText& gameText() { return part<GameText>(); }

std::string_view trimChars(std::string_view s, std::string_view chars) {
  while (!s.empty() && chars.find(s.front()) != std::string_view::npos) s.remove_prefix(1);
  while (!s.empty() && chars.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}
// Only the ends are trimmed: "Hey, you!" becomes "hey, you".
std::string keyOf(std::string_view text) { return lowerAscii(trimChars(text, ".!?, ")); }

std::string pendingKey(const std::string& id, bool player) { return player ? std::string("player") : id; }

bool mentionsMusic(std::string_view part) {
  std::string lower = lowerAscii(part);
  std::size_t i = 0;
  while (i < lower.size()) {
    while (i < lower.size() && !std::isalnum(static_cast<unsigned char>(lower[i]))) ++i;
    std::size_t start = i;
    while (i < lower.size() && std::isalnum(static_cast<unsigned char>(lower[i]))) ++i;
    // Whole words count, so "radio-static" mentions music and "heartbeat" does not.
    std::string_view word(lower.data() + start, i - start);
    if (!word.empty() && std::find(kMusicWords.begin(), kMusicWords.end(), word) != kMusicWords.end()) return true;
  }
  return false;
}

bool isOpen(char c) { return c == '(' || c == '[' || c == '{'; }
bool isClose(char c) { return c == ')' || c == ']' || c == '}'; }

// The line is moved out and erased under one lock, so of two callers with the same key only one
// gets it.
std::optional<dialogue::VanillaPending> takePending(const std::string& key) {
  auto& state = gameText();
  std::lock_guard lock(state.mutex);
  auto it = state.pending.find(key);
  if (it == state.pending.end()) return std::nullopt;
  dialogue::VanillaPending line = std::move(it->second);
  state.pending.erase(it);
  return line;
}

bool providerReady(const ConfigRef& c) {
  if (c->STTProvider == "whisper_local") {
    Json status = speech::whisperStatus();
    // A status without "running" counts as not running.
    return status.value("running", false);
  }
  auto provider = providerByID(c->STTProvider);
  return provider && (!provider->NeedKey || !ai::providerKey(*provider).empty());
}

}  // namespace

bool transcribeWanted() {
  ConfigRef c = C();
  if (!c->TranscribeVanilla || !c->LogVanillaSpeech || c->STTProvider.empty()) return false;
  return providerReady(c);
}

bool speakerNear(const std::string& id) {
  if (npcs::isPlayerID(id)) return true;
  SnapshotPtr world = currentWorld();
  if (!world) return false;
  double radius = C()->NearbyRadius;
  // A radius below 5 is replaced by 16, and the test adds 5 more: a setting of 3 reaches 21, a
  // setting of 10 reaches 15. A person who isn't in the current snapshot counts as not near.
  if (radius < 5) radius = 16;
  const auto& p = world->PlayerState;
  for (const auto& ped : world->Peds) {
    if (ped.ID == id) return dialogue::toPlayer(ped, p) <= radius + 5;
  }
  return false;
}

bool sttSlot() {
  auto& state = gameText();
  const SystemTime now = clock().now();
  std::lock_guard lock(state.mutex);
  while (!state.slots.empty() && now - state.slots.front() >= kSlotHeld) state.slots.pop_front();
  // Nobody gives a slot back; it frees itself by age. With slots taken at 0, 1 and 2 s, a request
  // at 5 s is refused and one at 12 s gets through. A true answer has already used up a slot.
  if (state.slots.size() >= kSlots) return false;
  state.slots.push_back(now);
  return true;
}

void addVanillaPending(const dialogue::VanillaPending& line) {
  // Must come before the lock below, because it takes the same mutex and a std::mutex can't be
  // locked twice by one thread.
  noteVanillaTextStatus();
  std::optional<dialogue::VanillaPending> older;
  {
    auto& state = gameText();
    std::lock_guard lock(state.mutex);
    // One line is parked per speaker. try_emplace leaves an existing entry alone, so the older
    // line can still be moved out and logged after the lock.
    auto [it, added] = state.pending.try_emplace(line.speaker, line);
    if (!added) {
      older = std::move(it->second);
      it->second = line;
    }
  }
  if (older) logVanillaPlaceholder(*older);
}

void vanillaUnheard(const std::string& id, bool player) {
  if (auto line = takePending(pendingKey(id, player || npcs::isPlayerID(id)))) logVanillaPlaceholder(*line);
}

void logVanillaPlaceholder(const dialogue::VanillaPending& line) {
  logf("game line not written down: {} [{}]", npcs::npcName(line.speaker), line.ctx);
}

void flushVanillaPending() {
  std::vector<dialogue::VanillaPending> old;
  {
    auto& state = gameText();
    const SystemTime now = clock().now();
    std::lock_guard lock(state.mutex);
    for (auto it = state.pending.begin(); it != state.pending.end();) {
      // Old lines are only collected here and are logged after the lock is released.
      if (now - it->second.at.at() > kPendingKept) {
        old.push_back(std::move(it->second));
        it = state.pending.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const auto& line : old) logVanillaPlaceholder(line);
}

std::size_t vanillaPendingCount() {
  auto& state = gameText();
  std::lock_guard lock(state.mutex);
  return state.pending.size();
}

std::pair<std::string, bool> cleanVanillaText(const std::string& id, const std::string& transcript) {
  for (std::string_view note : {"♪", "♫", "♬", "♩"})
    if (transcript.find(note) != std::string::npos) return {{}, false};
  // Bracketed parts: one that mentions music rejects the line; every one becomes a space.
  std::string text;
  for (std::size_t i = 0; i < transcript.size();) {
    if (isOpen(transcript[i])) {
      std::size_t j = i + 1;
      while (j < transcript.size() && !isClose(transcript[j]) && !isOpen(transcript[j])) ++j;
      // Any closing bracket ends any opening one. If another opening bracket or the end of the
      // text comes first, the bracket stays as plain text and the scan goes on behind it: in "(a
      // [music] b)" the inner part is still found and rejects the line.
      if (j < transcript.size() && isClose(transcript[j])) {
        if (mentionsMusic(std::string_view(transcript).substr(i + 1, j - i - 1))) return {{}, false};
        text += ' ';
        i = j + 1;
        continue;
      }
    }
    text += transcript[i++];
  }
  std::string clean;
  // Runs of white space shrink to one space, including those left by removed brackets: "Hey
  // [cough] there" becomes "Hey there".
  for (char ch : trimSpace(text)) {
    bool space = std::isspace(static_cast<unsigned char>(ch));
    if (space && (clean.empty() || clean.back() == ' ')) continue;
    clean += space ? ' ' : ch;
  }
  // At least two bytes must be left without the outer punctuation, so "I." is rejected.
  if (trimChars(clean, ".!?,- ").size() <= 1) return {{}, false};

  if (SnapshotPtr world = currentWorld();
      world && world->PlayerState.Veh && speech::radioOn(world->PlayerState.Radio)) {
    for (const auto& ped : world->Peds)
      if (ped.ID == id && ped.InPV) return {{}, false};
  }

  auto& state = gameText();
  const std::string key = keyOf(clean);
  const SystemTime now = clock().now();
  std::lock_guard lock(state.mutex);
  // Keys under 9 bytes may repeat freely: "hey" passes each time, "over here" only once in 120 s.
  // A rejected repeat doesn't renew the time, so a line heard every 60 s is accepted at 0 s and
  // again at 120 s.
  if (auto it = state.recent.find(key);
      it != state.recent.end() && now - it->second < kRepeatGap && key.size() >= kShortestRepeatKey)
    return {{}, false};
  // Noted only after the other checks have passed, so a text rejected above doesn't block a later
  // one.
  state.recent[key] = now;
  if (state.recent.size() > kKeysKept)
    std::erase_if(state.recent, [&](const auto& entry) { return now - entry.second > kKeyForgotten; });
  return {clean, true};
}

void transcribeVanilla(const std::string& id, const std::string& hash, const std::string& name, bool player,
                       const speech::PCM& clip) {
  auto heard = speech::transcribeHint(resample(clip, 16000), "");
  const std::string t(heard ? trimSpace(*heard) : std::string_view{});
  const std::string key = keyOf(t);
  const bool hallucination = std::find(kHallucinations.begin(), kHallucinations.end(), key) != kHallucinations.end();
  // Tested before cleanVanillaText, so these texts never enter the recent keys. "Thank you."
  // becomes "thank you" and is dropped. The limits of 2 and 240 count bytes, not letters.
  if (!heard || key.size() < 2 || t.size() > 240 || hallucination || key.find("subtitles by") != std::string::npos)
    return vanillaUnheard(id, player);
  auto [clean, accepted] = cleanVanillaText(id, t);
  if (!accepted) return vanillaUnheard(id, player);

  // Taken only once the text is accepted, since vanillaUnheard needs the parked line for its
  // placeholder. Without a parked line the text is still recorded, under the context "game line".
  auto line = takePending(pendingKey(id, player || npcs::isPlayerID(id)));
  const std::string context = line && !line->ctx.empty() ? line->ctx : std::string("game line");
  const std::string speaker = player ? std::string("player") : id;
  const std::string speakerName = npcs::npcName(speaker);
  dialogue::addDialogue(speaker, "", clean, "vanilla", true, context);
  if (!player) {
    npcs::addHistory(id, speakerName, clean);
    saveVoiceLine(hash, speakerName.empty() ? name : speakerName, clean);
  }
  publish("vanilla", speakerName, quote(clean) + " [" + context + "]");
  // wasGameLine uses up the request, so it is asked once, and only for an accepted text. A line
  // the program asked for is shown whatever OverheadVanilla says; other lines need that setting
  // and a speaker other than the player, and are shown in grey.
  if (wasGameLine(id)) portOf<speech::UiPort>()->showSubtitle(id, speakerName, clean, 0, "");
  else if (C()->OverheadVanilla && !player)
    portOf<speech::UiPort>()->showSubtitle(id, speakerName, clean, kGameLineGrey, "");
  docDialogue("[game] " + speakerName + ": " + clean);
  events::EventArgs event;
  event.Type = "vanilla_line";
  event.Data = Json{{"speaker", speakerName}, {"text", clean}, {"context", context}};
  event.Originator = speaker;
  event.Text = speakerName + " said: \"" + clean + "\"";
  event.Importance = 3;
  event.ShortLived = true;
  event.Source = "game";
  events::emitEvent(std::move(event));
}

std::string vanillaTextStatus() {
  ConfigRef c = C();
  if (!c->TranscribeVanilla) return "off (Settings → Game audio → Write down what game lines say)";
  if (!c->LogVanillaSpeech) return "off (Log the game's own NPC lines is off)";
  if (c->STTProvider.empty()) return "no speech-to-text provider (Voice input page / Whisper page)";
  // The settings were checked above, so a false answer here normally comes down to the provider
  // not being ready.
  if (!transcribeWanted())
    return c->STTProvider == "whisper_local" ? "local Whisper isn't running (Whisper page)"
                                             : "the speech-to-text provider has no API key";
  // noteVanillaTextStatus compares with exactly "on"; any other text is announced as a problem.
  if (speech::loopbackRunning()) return "on";
  return "game audio capture isn't running (it needs Windows 10 2004+; see the log)";
}

void noteVanillaTextStatus() {
  if (!C()->TranscribeVanilla) return;
  auto& state = gameText();
  {
    std::lock_guard lock(state.mutex);
    if (state.noted) return;
  }
  // Every game line asks: while lines are written down, the status is not worked out from the disk.
  if (transcribeWantedLately() && speech::loopbackRunning()) return;
  std::string status = vanillaTextStatus();
  if (status == "on") return;
  {
    std::lock_guard lock(state.mutex);
    // The lock was released while the status was worked out, so another caller may have come this
    // far too. The exchange lets only the first one announce it.
    if (std::exchange(state.noted, true)) return;
  }
  notify("Game lines can't be written down: " + status);
  publish("system", "", "Game lines aren't written down: " + status);
}

}  // namespace corvane::voices
