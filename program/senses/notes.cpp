/*
 * Builds short second-person prompt lines about a speaker's situation and tracks which words are
 * in use among the people around. The notes on a person are worked out afresh on each call from
 * the current snapshot and the person's record. The word counts persist between calls:
 * noteWordsUsed reduces a line to its content words and records them, hotWords drops expired uses
 * and returns what is still shared, and both hotWordsNote and seedHotWordMemories start from that
 * result. The functions that touch the counts lock the mutex themselves, and it is not recursive,
 * so hotWords must not be called with it held.
 */
#include "program/senses/notes.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/dialogue/guardrails.h"
#include "program/memory/memory_store.h"
#include "program/npcs/homes.h"
#include "program/npcs/npcstore.h"
#include "program/senses/actions_port.h"
#include "program/senses/player_state.h"
#include "program/senses/world_events.h"
#include "program/speech/utterances.h"

namespace corvane::senses {
namespace {

using namespace std::chrono_literals;

constexpr Duration kWordUseKept = 1800s;
constexpr Duration kPlantGap = 1200s;
constexpr Duration kDoneActionNote = 120s;
constexpr std::size_t kHotWordsShown = 12;
// Counted in bytes, not letters.
constexpr std::size_t kMinWordLength = 5;
constexpr int kFixationLines = 10;
constexpr int kFixationAt = 3;
constexpr std::size_t kFixationShown = 4;
constexpr double kPlantReach = 60;

// Split at single spaces, so every piece of the literal but the last must end with one, or two
// words would fuse. Entries shorter than kMinWordLength have no effect at present, since
// contentWords tests the length first; they start to matter if that limit is lowered.
constexpr std::string_view kStopWords =
    "about after again also always around because been before being could didn doesn don doing going gonna gotta "
    "have here into just know like little look maybe more much need never nothing only other really right said "
    "should some something still sure take than that their them then there these they thing think this those "
    "though through time today tonight want what when where which while with would yeah your you're you'll yours "
    "from were will well okay alright make made every even here's that's what's it's i'm don't can't won't didn't "
    "there's";

const std::unordered_set<std::string_view>& stopWords() {
  // The views point into the literal behind kStopWords, which lives as long as the program, so the
  // set needs no copies of the words.
  static const std::unordered_set<std::string_view> words = [] {
    std::unordered_set<std::string_view> out;
    std::string_view rest = kStopWords;
    while (!rest.empty()) {
      std::size_t end = rest.find(' ');
      out.insert(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return out;
  }();
  return words;
}

// The word counts (a part).
struct WordUse {
  std::string word, speaker;
  // Equals the speaker's mark in WordsState::use only while this is the speaker's latest use of
  // the word; endOldUses relies on that.
  SteadyTime at;
};

struct WordsState {
  std::mutex mutex;  // the "words" mutex: guards every field below
  // A word whose last speaker expires is removed, so there are no empty inner maps after
  // endOldUses has run.
  std::unordered_map<std::string, std::unordered_map<std::string, SteadyTime>> use;  // word -> speaker -> last use
  // Every use in the order made, so that the old ones end from the front without a walk over every word
  // said in the last half hour (each reply asks for the hot words).
  std::deque<WordUse> uses;
  // Must change together with use: noteWordsUsed adds a word at its third speaker, endOldUses
  // takes it out when two or fewer remain.
  std::set<std::string, std::less<>> hot;               // the words of use that more than two speakers used, in order
  std::unordered_map<std::string, SteadyTime> planted;  // word -> when it was last planted as a memory
  bool dropped = false;  // the memories planted earlier were removed while the setting was off
};

WordsState& words() { return part<WordsState>(); }

// One of three body parts, chosen by the length of the entity id modulo 3.
std::string_view fallbackPart(std::string_view id) {
  static constexpr std::string_view kParts[] = {"your ribs and your side", "your leg and your back",
                                                "your head and your shoulder"};
  // The same id gives the same part on every call, so an injury does not wander between prompts.
  // An id of 7 characters gives 7 % 3 = 1, the leg and the back.
  return kParts[id.size() % 3];
}

}  // namespace

std::vector<std::string> contentWords(std::string_view text) {
  std::vector<std::string> out;
  // Lower-casing comes before the stop word test because the stop words are stored in lower case.
  for (auto& word : dialogue::grWords(lowerAscii(speech::spokenPart(text)))) {
    if (word.size() < kMinWordLength || stopWords().contains(word)) continue;
    // Without repeats, a word said three times in one line counts once, which is what makes
    // fixationNote count lines rather than mentions.
    if (std::find(out.begin(), out.end(), word) == out.end()) out.push_back(std::move(word));
  }
  return out;
}

// The result depends on health and on whether a concrete injury is known. From 170 up there is no
// note; from 130 to 169 a mild one, and only with a known injury; from 120 to 129 the severe one,
// again only with a known injury; below 120 the severe one in any case, with a made-up body part
// if need be.
std::vector<std::string> healthNote(const std::string& id) {
  SnapshotPtr world = currentWorld();
  const Ped* p = world ? world->ped(id) : nullptr;
  if (!p || p->Dead || p->HP <= 0) return {};
  const std::string hurt = hurtNote(id);
  if (p->HP >= 170) return {};
  if (p->HP >= 130) {
    if (hurt.empty()) return {};
    return {"You got hurt a bit (" + hurt + "); you'd rather not run. Not worth talking about unless asked."};
  }
  if (p->HP >= 120 && hurt.empty()) return {};
  const std::string where = hurt.empty() ? std::string(fallbackPart(id)) : hurt;
  // Health is shown relative to 100, so 115 reads as about 15%.
  return {fmt::format("You're badly hurt (about {}% health): {}. You don't want to run. Mention it only if it "
                      "matters right now; don't make every line about the pain.",
                      p->HP - 100, where)};
}

std::vector<std::string> wantedNote(const std::string& id) {
  SnapshotPtr world = currentWorld();
  if (!world || world->PlayerState.Wanted <= 0) return {};
  const Ped* p = world->ped(id);
  if (!p || p->Dead) return {};
  const std::int64_t stars = world->PlayerState.Wanted;
  return {fmt::format("{} is currently wanted by the police ({} star{}): cops may show up, it's risky to be seen with "
                      "them, and it's on your mind.",
                      npcs::playerName(), stars, stars == 1 ? "" : "s")};
}

// Both lines can appear in one call, the greeting first. A person without a store key gets none,
// since both lookups go by that key.
std::vector<std::string> backNote(const npcs::NPC& npc) {
  std::vector<std::string> out;
  if (npc.Key.empty()) return out;
  if (gotBackAt(npc.Key))
    out.push_back("You just got back to " + npcs::playerName() +
                  " after being away: greet them before anything else, and don't jump to an unrelated topic.");
  if (auto done = portOf<ActionsPort>()->lastDoneAction(npc.Key); done && clock().now() - done->At < kDoneActionNote)
    out.push_back("You just did " + done->Name +
                  ": respond normally to what's being said now; mention what you did only if it fits.");
  return out;
}

std::vector<std::string> fixationNote(const npcs::NPC& npc) {
  std::map<std::string, int> counts;
  int lines = 0;
  // Walks the history from the newest entry back and stops after ten lines of this person. Lines
  // by others are skipped without using up the ten.
  for (auto it = npc.History.rbegin(); it != npc.History.rend() && lines < kFixationLines; ++it) {
    if (it->Speaker != npc.Name) continue;
    ++lines;
    for (auto& word : contentWords(it->Text)) ++counts[std::move(word)];
  }
  std::vector<std::string> found;
  // The map's order decides which words make the cut: with six words at three lines or more, the
  // four first in the alphabet are named, not the four most frequent.
  for (const auto& [word, count] : counts)  // alphabetical
    if (count >= kFixationAt && found.size() < kFixationShown) found.push_back(word);
  if (found.empty()) return {};
  return {fmt::format("You keep coming back to the same thing ({}). Drop it unless {} brings it up: talk about "
                      "something else, react to what's actually happening.",
                      fmt::join(found, ", "), npcs::playerName())};
}

std::vector<std::string> companionCalmNote(const npcs::NPC& npc) {
  if (!(npc.Following || npc.Guard) || npc.Captive) return {};
  SnapshotPtr world = currentWorld();
  if (!world) return {};
  const Player& player = world->PlayerState;
  // The calm ends as soon as the player aims at this very person. The test for an empty ID keeps a
  // person without an entity from matching an empty aim.
  if (!(player.Armed || player.Shooting) || (!npc.ID.empty() && player.Aim == npc.ID)) return {};
  return {"You're out with " + npcs::playerName() +
          " and you're used to them carrying: a gun in their hand doesn't scare or worry you, and you don't make a "
          "thing of it (unless they point it at you)."};
}

std::vector<std::string> transportNote(const npcs::NPC& npc) {
  if (npc.Car.is_object()) {
    // A missing field and one that is not a string both read as empty, so odd car data cannot
    // throw here.
    auto text = [&](const char* key) {
      auto it = npc.Car.find(key);
      return it != npc.Car.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // A car without a name counts as no car, and the choice falls through to the wealth test. The
    // color may be missing: the outer trim then removes the space left before the name.
    std::string name(trimSpace(text("name")));
    if (!name.empty())
      return {"You have your own car (" + std::string(trimSpace(text("color") + " " + name)) +
              ") and drive everywhere: you never wait for an Uber, a cab or a bus, and you don't talk about them."};
  }
  // Stays 0 when the person is not in the snapshot; wealthOf then has to judge by the record
  // alone.
  std::int64_t cash = 0;
  if (SnapshotPtr world = currentWorld(); world && !npc.ID.empty())
    if (const Ped* p = world->ped(npc.ID)) cash = p->Cash;
  if (npcs::wealthOf(npc, cash) == "low")
    return {"You don't have a car: you get around by bus, on foot or by bumming rides."};
  return {"You don't talk about Ubers, cabs or buses: you get around on your own."};
}

// Lines without content words and unnamed speakers leave no trace. The line is split before the
// lock is taken, which keeps the locked part short.
void noteWordsUsed(const std::string& speaker, std::string_view line) {
  auto found = contentWords(line);
  if (found.empty() || speaker.empty()) return;
  auto& state = words();
  const SteadyTime now = clock().steadyNow();
  std::lock_guard lock(state.mutex);
  for (auto& word : found) {
    auto& speakers = state.use[word];
    speakers[speaker] = now;
    // Counts different speakers, not uses: one person repeating a word ten times never makes it
    // hot, while a third person saying it once does.
    if (speakers.size() > 2) state.hot.insert(word);
    // Has to come last in the loop, because it moves the word away after use and hot have copied
    // it.
    state.uses.push_back({std::move(word), speaker, now});
  }
}

namespace {

// Ends the uses older than they are kept.
void endOldUses(WordsState& state, SteadyTime now) {
  // Stops at the first use that is young enough. Say a speaker uses a word at 0 s and again at
  // 1000 s: at 1801 s the first use leaves the queue, but the mark says 1000 s, so the speaker
  // still counts until the second use expires too.
  while (!state.uses.empty() && now - state.uses.front().at > kWordUseKept) {
    const WordUse& old = state.uses.front();
    auto word = state.use.find(old.word);
    if (word != state.use.end()) {
      auto& speakers = word->second;
      // A later use of the word by the same speaker is further back in the queue and keeps the mark.
      if (auto mark = speakers.find(old.speaker); mark != speakers.end() && mark->second == old.at)
        speakers.erase(mark);
      if (speakers.size() <= 2) state.hot.erase(old.word);
      // Ends the life of the speakers reference, so nothing may read it afterwards. Likewise old
      // refers to the front of the queue, which is why the pop follows last.
      if (speakers.empty()) state.use.erase(word);
    }
    state.uses.pop_front();
  }
}

}  // namespace

std::vector<std::string> hotWords() {
  auto& state = words();
  const SteadyTime now = clock().steadyNow();
  std::lock_guard lock(state.mutex);
  // Expiry happens only here, so hot may hold outdated words until this has run.
  endOldUses(state, now);
  std::vector<std::string> out;
  for (auto it = state.hot.begin(); it != state.hot.end() && out.size() < kHotWordsShown; ++it) out.push_back(*it);
  return out;
}

std::vector<std::string> hotWordsNote() {
  auto hot = hotWords();
  if (hot.empty()) return {};
  return {fmt::format("Words everyone around here has been using lately (use your own words instead): {}.",
                      fmt::join(hot, ", "))};
}

void seedHotWordMemories() {
  auto& state = words();
  if (!C()->HotWordMemories) {
    {
      std::lock_guard lock(state.mutex);
      // The exchange lets one caller through and turns back the rest, even when two tasks arrive
      // together. The lock ends with the block, before the removal starts.
      if (std::exchange(state.dropped, true)) return;
    }
    if (std::int64_t removed = memory::dropHotWordMemories(); removed > 0)
      logf("overused-word memories: {} removed (the setting is off)", removed);
    return;
  }
  auto hot = hotWords();
  SnapshotPtr world = currentWorld();
  if (hot.empty() || !world) return;
  std::vector<std::string> picked;
  {
    const SteadyTime now = clock().steadyNow();
    std::lock_guard lock(state.mutex);
    // A mark older than the gap says nothing any more: the word may be planted again either way.
    std::erase_if(state.planted, [&](const auto& mark) { return now - mark.second > kPlantGap; });
    // With the outdated marks gone, inserting succeeds only for words not planted within the gap.
    // A word planted at 0 s is passed over at 1200 s and picked again at 1201 s. The marks are set
    // before any memory is stored, so a second task running meanwhile does not pick the same
    // words.
    for (const auto& word : hot)
      if (state.planted.try_emplace(word, now).second) picked.push_back(word);
  }
  if (picked.empty()) return;
  std::string list;
  // Quotes each word and puts commas between them, as in "money", "crazy".
  for (const auto& word : picked) list += (list.empty() ? "\"" : ", \"") + word + "\"";
  const std::string text =
      "People have been saying " + list + " a lot lately. Worth saying it your own way instead of repeating it.";
  // Everyone in reach gets the same text, holding all the picked words in one memory rather than
  // one memory per word.
  for (const Ped& p : world->Peds) {
    if (!p.Human || p.Dead || p.PC != 0 || fromPlayer(*world, p) > kPlantReach) continue;
    memory::storeMemory(p.ID, text, 0.3, "", {"hot_word"}, "hot_word", {});
  }
}

}  // namespace corvane::senses
