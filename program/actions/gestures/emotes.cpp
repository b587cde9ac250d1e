/*
 * Turns a free-text wish such as "smoke" into a scenario of the catalogue and has a person play
 * it. The query becomes a table of weighted words, which scores the catalogue's rows under their
 * corrected labels; the best rows go to a model that picks one, or the top row is taken directly.
 * An emote that needs furniture first tries a nearby spot and falls back to the next candidate
 * that needs none, while the others are sent at once. Scenarios sent by hash are followed by a
 * vision check, whose findings change the labels of later searches. Searches are kept in a bounded
 * log.
 */
#include "program/actions/gestures/emotes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <deque>
#include <mutex>

#include <fmt/format.h>

#include "program/actions/gestures/emotefix.h"
#include "program/ai/llm.h"
#include "program/ai/roles.h"
#include "program/assets/embedded.h"
#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/link/commands.h"
#include "program/link/snapshot.h"
#include "program/npcs/npcstore.h"
#include "program/persona/roles.h"
#include "program/senses/combat.h"
#include "program/sessionlog/doclog.h"
#include "program/templates/prompts.h"

namespace corvane::actions {
namespace {

// A row's group number is its position in kGroups, so kStandGroup and kPhoneGroup depend on the
// order of that table. Groups with searched false stay in the catalogue but are not offered by the
// search.
struct Group {
  std::string_view name;
  bool searched;
};
constexpr std::array<Group, kEmoteGroupCount> kGroups{{
    {"Stand", true},         {"Sit", true},           {"Lean", true},           {"Lying Down", true},
    {"Dance", true},         {"Smoke & Drink", true}, {"Phone & Camera", true}, {"Workout", true},
    {"Work & Chores", true}, {"Jason", false},        {"Lucia", false},         {"Buddies", true},
    {"Kneel & Squat", true}, {"Cower", true},         {"Props & Items", true},  {"Vehicles", false},
    {"Swim", false},         {"Animals", false},      {"Other", true},
}};
constexpr int kStandGroup = 0;
constexpr int kPhoneGroup = 6;

struct Synonym {
  std::string_view word;
  // Unused places are empty, and the first empty one ends the list.
  std::array<std::string_view, 7> also;
};
// What each query word also asks for (weight 7); phrases are matched as phrases.
constexpr Synonym kSynonyms[] = {
    {"dance", {"dance", "twerk", "hiphop", "techno", "latin", "rock"}},
    {"party", {"dance", "cheer", "drink"}},
    {"celebrate", {"cheer", "dance"}},
    {"cheer", {"cheer"}},
    {"happy", {"cheer", "dance"}},
    {"excited", {"cheer"}},
    {"smoke", {"smoke", "cigarette", "cigar", "joint", "vape"}},
    {"drink", {"drink", "beer", "coffee", "bottle", "cup"}},
    {"eat", {"eat", "food", "sandwich", "burger", "hotdog"}},
    {"phone", {"phone", "text", "call", "selfie"}},
    {"text", {"phone", "text"}},
    {"call", {"phone", "call"}},
    {"selfie", {"selfie", "camera", "photo"}},
    {"photo", {"camera", "photo", "selfie"}},
    {"sit", {"sit", "seat", "bench", "chair"}},
    {"lean", {"lean"}},
    {"lie", {"lying", "lie", "sunbathe"}},
    {"relax", {"sunbathe", "lean", "sit", "lounge"}},
    {"sunbathe", {"sunbathe", "sun", "lotion"}},
    {"tired", {"exhausted", "tired"}},
    {"exhausted", {"exhausted"}},
    {"workout", {"workout", "dumbbell", "pushup", "situp", "yoga", "stretch", "jog"}},
    {"exercise", {"workout", "dumbbell", "pushup", "yoga", "stretch"}},
    {"yoga", {"yoga"}},
    {"stretch", {"stretch"}},
    {"pushups", {"pushup"}},
    {"flex", {"flex", "muscle", "dumbbell"}},
    {"cry", {"cry", "sad"}},
    {"sad", {"cry", "sad", "upset"}},
    {"scared", {"cower", "scared"}},
    {"afraid", {"cower"}},
    {"cower", {"cower"}},
    {"pray", {"pray"}},
    {"kneel", {"kneel"}},
    {"squat", {"squat", "crouch"}},
    {"crouch", {"crouch", "squat"}},
    {"wait", {"generic", "arms crossed", "stand"}},
    {"arms", {"arms crossed"}},
    {"crossed", {"arms crossed"}},
    {"impatient", {"impatient", "arms crossed"}},
    {"bored", {"generic", "lean", "impatient"}},
    {"think", {"think", "generic"}},
    {"browse", {"browse"}},
    {"shop", {"browse"}},
    {"flirt", {"flirty", "flirt"}},
    {"flirty", {"flirty"}},
    {"sexy", {"sexy", "flirty"}},
    {"gang", {"gang"}},
    {"tough", {"gang", "arms crossed"}},
    {"guard", {"guard", "arms crossed"}},
    {"map", {"map"}},
    {"binoculars", {"binoculars"}},
    {"fish", {"fishing"}},
    {"clean", {"clean", "sweep", "mop"}},
    {"work", {"clean", "hammer", "clipboard", "sweep"}},
    {"music", {"guitar", "dance", "drum"}},
    {"guitar", {"guitar"}},
    {"play", {"guitar", "basketball"}},
    {"basketball", {"basketball"}},
    {"money", {"count", "cash", "money"}},
    {"laugh", {"laugh", "cheer"}},
    {"angry", {"impatient", "arms crossed"}},
    {"drunk", {"drunk", "drink"}},
    {"beer", {"beer", "drink"}},
    {"coffee", {"coffee"}},
    {"umbrella", {"umbrella"}},
    {"sweep", {"sweep"}},
};
static_assert(std::size(kSynonyms) == 67);

// Matched against the start of words in a label by needsFurniture. The space in "bar " keeps
// longer words such as "barefoot" from counting.
constexpr std::string_view kFurnitureWords[] = {
    "lean", "sit",     "lying", "lie",  "item", "curb", "chair",       "table", "bench", "steps", "railing", "bar ",
    "wall", "counter", "booth", "sofa", "bed",  "desk", "officechair", "stool", "car",   "bike",  "pool"};
static_assert(std::size(kFurnitureWords) == 23);
// Compared with whole query words: one of them means the person is asked to sit, lean or lie, so
// rows that need furniture lose their penalty.
constexpr std::string_view kAcceptFurniture[] = {"bar",   "lie",   "sit",   "lean",    "rest",    "wall",    "lying",
                                                 "bench", "relax", "chair", "leaning", "sitting", "sunbathe"};
constexpr std::string_view kPhoneWords[] = {"phone", "cellphone", "text", "call"};
constexpr std::string_view kPhoneLabelWords[] = {"phone", "text", "call", "selfie"};

bool isLetter(char c) { return c >= 'a' && c <= 'z'; }

// The runs of a-z in a lower-cased text.
std::vector<std::string_view> letterRuns(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !isLetter(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && isLetter(text[i])) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

struct Weight {
  std::string key;
  int weight;
};
using Weights = std::vector<Weight>;

// Finds the key or adds it with weight 0. The reference holds only until the next entry is added,
// since the vector may move.
Weight& entry(Weights& table, std::string_view key) {
  for (auto& w : table)
    if (w.key == key) return w;
  table.push_back({std::string(key), 0});
  return table.back();
}

int weightOf(const Weights& table, std::string_view key) {
  for (const auto& w : table)
    if (w.key == key) return w.weight;
  return 0;
}

// A word of the query weighs 10 and its synonyms 7. For "dance" the table holds dance 10, then
// twerk, hiphop, techno, latin and rock at 7 each.
Weights weightTable(const std::vector<std::string_view>& words) {
  Weights table;
  for (std::string_view word : words) {
    entry(table, word).weight = 10;
    for (const Synonym& s : kSynonyms) {
      if (s.word != word) continue;
      for (std::string_view also : s.also) {
        if (also.empty()) break;
        Weight& w = entry(table, also);
        // The larger weight wins, so a word that was asked for directly isn't lowered to 7 by
        // being a synonym too.
        w.weight = std::max(w.weight, 7);
      }
    }
    // Synonyms are looked up by the exact word, so "smoking" finds none. Its stem "smok", at
    // weight 9, still matches labels with "smoke" by their beginning.
    if (word.size() > 5 && word.ends_with("ing")) entry(table, word.substr(0, word.size() - 3)).weight = 9;
  }
  return table;
}

std::string lowerGroup(int group) { return lowerAscii(kGroups[static_cast<std::size_t>(group)].name); }

struct CatalogueHolder {
  std::mutex mutex;  // guards rows
  // Replaced as a whole and never changed in place, so a search that holds the old rows can finish
  // on them.
  std::shared_ptr<const EmoteCatalogue> rows;
};

struct EmoteLog {
  std::mutex mutex;  // guards searches and lastID
  std::deque<EmoteSearch> searches;
  std::int64_t lastID = 0;
};

std::string chosenText(const EmoteSearch& s) {
  return s.Chosen ? s.Chosen->Name + " " + s.Chosen->Hash : std::string("nothing");
}

// The model's pick from a numbered list: the first run of digits, 1 when there is none or it is out of
// range.
std::size_t pickedIndex(std::string_view answer, std::size_t count) {
  std::size_t i = 0;
  while (i < answer.size() && (answer[i] < '0' || answer[i] > '9')) ++i;
  std::size_t start = i;
  while (i < answer.size() && answer[i] >= '0' && answer[i] <= '9') ++i;
  unsigned long long n = 0;
  if (i == start) return 0;
  auto [end, error] = std::from_chars(answer.data() + start, answer.data() + i, n);
  if (error != std::errc() || n < 1 || n > count) return 0;
  return static_cast<std::size_t>(n - 1);
}

void sendScenario(const std::string& id, const std::string& hash, std::int64_t ms) {
  sendCmd(cmd::act(ActVerb::Scenario, id, kPlayerId, fmt::format("{}:{}", hash, ms)));
}

void startVerify(const std::string& id, const EmoteHit& hit) {
  // On a task of its own because the check sleeps and waits for a model. The hash and label are
  // copied, since the hit may be gone by then.
  runInBackground("verifyEmote",
                  [id, hash = hit.Hash, label = hit.Name](std::stop_token) { verifyEmote(id, hash, label); });
}

// search.Chosen must be set. The person is first told to use a spot near where they stand; only
// the state seen after the wait tells whether that worked.
void furnitureEmote(const std::string& id, std::int64_t ms, const EmoteSearch& search, std::stop_token stop) {
  SnapshotPtr world = currentWorld();
  const Ped* ped = world ? world->ped(id) : nullptr;
  if (!ped) return;
  sendCmd(
      cmd::act(ActVerb::UseNear, id, kPlayerId, fmt::format("{:.1f},{:.1f},{:.1f},{}", ped->X, ped->Y, ped->Z, ms)));
  // Gives the person time to reach the spot and the snapshots time to show it.
  if (!clock().sleepFor(std::chrono::milliseconds(2500), stop)) return;
  world = currentWorld();
  ped = world ? world->ped(id) : nullptr;
  const std::string name = npcs::npcName(id);
  const std::string chosen = search.Chosen->Name;
  // A scenario now running counts as success, and no other emote is sent.
  if (ped && ped->Scen) {
    docWrite("emote", fmt::format("{}: {} at the nearest spot for it", name, chosen));
    return;
  }
  if (!ped) return;
  // The candidates are in score order, so the first one that needs no furniture is the best of
  // those left.
  for (const EmoteHit& hit : search.Candidates) {
    if (needsFurniture(lowerAscii(hit.Name))) continue;
    sendScenario(id, hit.Hash, ms);
    docWrite("emote", fmt::format("{}: no spot for {} nearby: {} instead", name, chosen, hit.Name));
    startVerify(id, hit);
    return;
  }
  docWrite("emote", fmt::format("{}: no spot for {} nearby, and no standing emote fits", name, chosen));
}

// Guards of playEmote: the session-log line that ends the call, or empty.
std::string refusal(const std::string& id, const std::string& who, const std::string& query) {
  SnapshotPtr world = currentWorld();
  const Ped* ped = world ? world->ped(id) : nullptr;
  if (senses::combatActive(id) || (ped && (ped->Combat || ped->Shoot || ped->Flee)))
    return who + ": no emote in a fight (" + query + ")";
  // Being wanted is not enough to refuse: the player must also move faster than 3, so a wanted
  // player standing still can get an emote.
  if (world && (world->PlayerState.Shooting || (world->PlayerState.Wanted > 0 && world->PlayerState.Speed > 3)))
    return who + ": no emote while you're shooting or on the run (" + query + ")";
  return "";
}

}  // namespace

std::string_view emoteGroupName(int group) {
  if (group < 0 || group >= kEmoteGroupCount) return "Other";
  return kGroups[static_cast<std::size_t>(group)].name;
}

bool emoteGroupSearched(int group) { return group >= 0 && group < kEmoteGroupCount && kGroups[group].searched; }

int emoteGroupIndex(std::string_view name) {
  for (int i = 0; i < kEmoteGroupCount; ++i)
    if (kGroups[static_cast<std::size_t>(i)].name == name) return i;
  return -1;
}

// Eight upper-case digits after 0x, so 0x1F becomes "0x0000001F". The fixes are indexed by exactly
// this form.
std::string emoteHashText(std::uint32_t hash) { return fmt::format("0x{:08X}", hash); }

std::optional<std::uint32_t> parseEmoteHash(std::string_view text) {
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
  std::uint32_t value = 0;
  // from_chars doesn't take the 0x prefix itself, so it starts after it. Text left over behind the
  // digits or a value above 32 bits is refused; lower-case digits are accepted.
  auto [end, error] = std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Expects hash, group name and label separated by tabs. Lines starting with # and lines that are
// incomplete, or have an unreadable hash or an unknown group, are skipped without stopping the
// rest.
EmoteCatalogue parseEmoteCatalogue(std::string_view text) {
  EmoteCatalogue rows;
  while (!text.empty()) {
    std::size_t cut = text.find('\n');
    std::string_view line = text.substr(0, cut);
    text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    std::size_t a = line.find('\t'), b = a == std::string_view::npos ? a : line.find('\t', a + 1);
    if (b == std::string_view::npos) continue;
    auto hash = parseEmoteHash(line.substr(0, a));
    int group = emoteGroupIndex(line.substr(a + 1, b - a - 1));
    if (!hash || group < 0) continue;
    // The label is everything after the second tab, further tabs included.
    rows.push_back({*hash, group, std::string(line.substr(b + 1))});
  }
  return rows;
}

std::shared_ptr<const EmoteCatalogue> emoteCatalogue() {
  auto& holder = part<CatalogueHolder>();
  std::lock_guard lock(holder.mutex);
  // The first call parses the embedded list under the lock, so callers arriving at the same time
  // share one result. Rows set earlier by useEmoteCatalogue are kept.
  if (!holder.rows)
    holder.rows = std::make_shared<const EmoteCatalogue>(
        parseEmoteCatalogue(assets::embeddedFile("emotes/catalogue.tsv").value_or("")));
  return holder.rows;
}

void useEmoteCatalogue(EmoteCatalogue rows) {
  auto& holder = part<CatalogueHolder>();
  std::lock_guard lock(holder.mutex);
  holder.rows = std::make_shared<const EmoteCatalogue>(std::move(rows));
}

Json emoteListRows() {
  Json rows = Json::array();
  for (const EmoteRow& row : *emoteCatalogue())
    rows.push_back(
        {{"hash", emoteHashText(row.Hash)}, {"group", std::string(emoteGroupName(row.Group))}, {"name", row.Name}});
  return rows;
}

// The label must already be lower case. A word counts at the start of the label or after a space,
// and longer words count too: "man sitting" matches "sit", while "transit" doesn't.
bool needsFurniture(std::string_view label) {
  if (label.starts_with("yasmani")) return true;
  for (std::string_view word : kFurnitureWords) {
    if (label.starts_with(word)) return true;
    for (std::size_t at = label.find(word, 1); at != std::string_view::npos; at = label.find(word, at + 1))
      if (label[at - 1] == ' ') return true;
  }
  return false;
}

std::vector<EmoteHit> searchEmotes(const EmoteCatalogue& catalogue, std::string_view query, bool male, int limit) {
  const std::string lowered = lowerAscii(trimSpace(query));
  const std::vector<std::string_view> words = letterRuns(lowered);
  if (words.empty() || limit <= 0) return {};
  const Weights table = weightTable(words);
  bool acceptsFurniture = false;
  for (std::string_view w : words)
    for (std::string_view accept : kAcceptFurniture) acceptsFurniture = acceptsFurniture || w == accept;
  bool phoneQuery = false;
  // Looks in the weight table rather than the query, so synonyms and stems count: "calling" adds
  // "call" and makes this a phone query.
  for (std::string_view w : kPhoneWords) phoneQuery = phoneQuery || weightOf(table, w) > 0;
  std::array<std::string, kEmoteGroupCount> groupNames;
  for (int g = 0; g < kEmoteGroupCount; ++g) groupNames[static_cast<std::size_t>(g)] = lowerGroup(g);

  std::vector<EmoteHit> hits;
  for (const EmoteRow& row : catalogue) {
    if (!emoteGroupSearched(row.Group)) continue;
    // The corrected label replaces the catalogue's name for the scoring and in the result.
    auto [label, wrong] = emoteLabel(row.Hash, row.Name);
    if (wrong) continue;
    const std::string lower = lowerAscii(label);
    // A label marked for the other sex is skipped; one without a mark fits both.
    if (male ? lower.find("(female)") != std::string::npos : lower.find("(male)") != std::string::npos) continue;
    const std::vector<std::string_view> labelWords = letterRuns(lower);
    const std::string& group = groupNames[static_cast<std::size_t>(row.Group)];
    int sum = 0, best = 0;
    // Each key adds its best single match. With weight 10, a whole word gives 13, a phrase 12, the
    // start of a word 10, the group's name 9 and the inside of a word 7. The length limits keep
    // very short keys from matching inside unrelated words.
    for (const Weight& w : table) {
      const std::string& k = w.key;
      int m = 0;
      if (k.find(' ') != std::string::npos) m = lower.find(k) != std::string::npos ? w.weight + 2 : 0;
      for (std::string_view r : labelWords) {
        if (r == k) m = std::max(m, w.weight + 3);
        else if (k.size() > 2 && r.starts_with(k)) m = std::max(m, w.weight);
        else if (k.size() > 3 && r.find(k) != std::string_view::npos) m = std::max(m, w.weight - 3);
      }
      if (group.find(k) != std::string::npos) m = std::max(m, w.weight - 1);
      sum += m;
      best = std::max(best, m);
    }
    // Checked before the bonuses below, so a row can't be listed for being a standing or phone
    // emote alone.
    if (sum == 0) continue;
    // Counting the best match three times more favours one strong hit over several middling ones:
    // matches of 13 and 7 give 20 + 39 = 59, two of 10 give 20 + 30 = 50.
    int score = sum + 3 * best;
    if (!acceptsFurniture && needsFurniture(lower)) score -= 30;
    if (lower.starts_with("stand") || row.Group == kStandGroup) score += 4;
    if (lower.find('#') != std::string::npos) score -= 1;
    if (phoneQuery) {
      bool phoneRow = row.Group == kPhoneGroup;
      for (std::string_view w : kPhoneLabelWords) phoneRow = phoneRow || lower.find(w) != std::string::npos;
      // Scenarios that people in the game were often seen playing with a phone rank above those
      // that merely have a phone label.
      if (phoneRow) score += isPhoneScenario(row.Hash) ? 30 : 25;
      else score -= 20;
    }
    // The label is moved out here, so it must not be read after this line; lower is a copy of its
    // own.
    hits.push_back({emoteHashText(row.Hash), std::move(label), std::string(emoteGroupName(row.Group)), score});
  }
  // A stable sort keeps rows of equal score in catalogue order, so the same query gives the same
  // list.
  std::stable_sort(hits.begin(), hits.end(), [](const EmoteHit& a, const EmoteHit& b) { return a.Score > b.Score; });
  if (hits.size() > static_cast<std::size_t>(limit)) hits.resize(static_cast<std::size_t>(limit));
  return hits;
}

std::vector<EmoteHit> searchEmotes(std::string_view query, bool male, int limit) {
  return searchEmotes(*emoteCatalogue(), query, male, limit);
}

std::int64_t emoteMillis(Duration duration) {
  // Converts nanoseconds to milliseconds and keeps the result between 6 and 20 seconds: 3 s
  // becomes 6000, 45 s becomes 20000.
  return std::clamp<std::int64_t>(duration.count() / 1'000'000, 6000, 20000);
}

// Runs on the caller's task and may wait there for the model's answer. A refused call leaves a
// line in the session log but no entry in the search log.
void playEmote(const std::string& id, const std::string& who, const std::string& line, const std::string& query,
               bool male, Duration duration) {
  if (std::string why = refusal(id, who, query); !why.empty()) {
    docWrite("emote", why);
    return;
  }
  const auto started = clock().steadyNow();
  EmoteSearch search;
  search.Time = timeNow();
  search.Who = who;
  search.Line = line;
  search.Query = query;
  search.Candidates = searchEmotes(query, male, 20);
  ConfigRef config = C();
  if (search.Candidates.empty()) {
    search.Method = "none";
    search.Note = "no emote name matches";
  } else if (search.Candidates.size() == 1 || !config->EmoteMetaPick || !ai::roleUsable("meta")) {
    search.Chosen = search.Candidates.front();
    search.Method = "name match";
  } else {
    std::string list;
    // Numbered from 1, as pickedIndex expects.
    for (std::size_t i = 0; i < search.Candidates.size(); ++i)
      list += fmt::format("{}. [{}] {}\n", i + 1, search.Candidates[i].Group, search.Candidates[i].Name);
    SnapshotPtr world = currentWorld();
    const Ped* ped = world ? world->ped(id) : nullptr;
    Json vars{{"name", who},
              {"line", line},
              {"query", query},
              {"list", std::string(trimSpace(list))},
              {"count", search.Candidates.size()},
              {"posture", ped ? persona::selfNow(*ped) : std::string()}};
    std::string prompt = templates::renderPrompt("emote_pick", vars);
    Result<std::string> answer =
        ai::chatMin("meta", {ai::Msg{"user", prompt, false}}, who, 0, Program::current().stopToken());
    if (answer) {
      search.Chosen = search.Candidates[pickedIndex(*answer, search.Candidates.size())];
      search.Method = "meta LLM";
    } else {
      // A failed request doesn't cost the person the emote: the best name match is played instead.
      search.Chosen = search.Candidates.front();
      search.Method = "name match (meta LLM failed)";
    }
  }
  // Covers the search and the model's answer, not the playing.
  search.MS = std::chrono::duration_cast<std::chrono::milliseconds>(clock().steadyNow() - started).count();
  {
    auto& log = part<EmoteLog>();
    std::lock_guard lock(log.mutex);
    // The id is set before the copy goes into the log, so the log and the broadcast below carry
    // the same one.
    search.ID = ++log.lastID;
    log.searches.push_back(search);
    while (log.searches.size() > kEmoteLogSize) log.searches.pop_front();
  }
  if (search.Chosen) {
    const std::int64_t ms = emoteMillis(duration);
    // The furniture path waits for the person to find a spot, so it runs in the background with
    // its own copy of the search.
    if (needsFurniture(lowerAscii(search.Chosen->Name))) {
      runInBackground("furnitureEmote",
                      [id, ms, search](std::stop_token stop) { furnitureEmote(id, ms, search, stop); });
    } else {
      sendScenario(id, search.Chosen->Hash, ms);
      startVerify(id, *search.Chosen);
    }
  }
  const std::string chosen = chosenText(search);
  docWrite("emote", fmt::format("{} searched {} -> {} ({}, {} candidates, {} ms)", who, quote(query), chosen,
                                search.Method, search.Candidates.size(), search.MS));
  broadcast("emote", toJson(search));
  publish("emote", who, fmt::format("emote {} → {}", quote(query), chosen));
}

std::vector<EmoteSearch> emoteSearches() {
  auto& log = part<EmoteLog>();
  std::lock_guard lock(log.mutex);
  // A copy, oldest search first, so the caller needs no lock.
  return {log.searches.begin(), log.searches.end()};
}

}  // namespace corvane::actions
