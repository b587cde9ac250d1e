/*
 * Keeps corrections of emote labels in memory, mirrored in a JSON file, together with counts of
 * scenarios taken from snapshots. A change made through setEmoteFix runs under the store's mutex,
 * rebuilds the hash index the search reads and takes a numbered copy of the file's text; the disk
 * write follows once that mutex is released. Changes come from the dashboard and from a vision
 * check, which captures the screen after an emote was played and asks a model about it. The counts
 * are not saved and steer the choice of phone emotes.
 */
#include "program/actions/gestures/emotefix.h"

#include <cmath>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "platform/capture.h"
#include "platform/files.h"
#include "program/actions/gestures/emotes.h"
#include "program/actions/gestures/vision_ask.h"
#include "program/ai/roles.h"
#include "program/ai/ui_port.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/link/snapshot.h"

namespace corvane::actions {
namespace {

constexpr std::string_view kFileName = "emote_fixes.json";
constexpr auto kCheckGap = std::chrono::seconds(20);
constexpr auto kCheckWait = std::chrono::milliseconds(3500);

struct Label {
  std::string Name;
  bool Wrong = false;
};

struct FixStore {
  std::mutex mutex;  // guards fixes, byHash, seen, onPhone and pending
  std::map<std::string, EmoteFix> fixes;
  std::unordered_map<std::uint32_t, Label> byHash;  // the fixes whose key is a hash text, for the search
  std::unordered_map<std::uint32_t, std::int64_t> seen, onPhone;
  // Raised under mutex for each text made for the file, so a higher number means a later state of
  // the fixes.
  std::uint64_t version = 0;

  std::mutex fileMutex;  // guards written; held for the file write only, never with mutex
  std::uint64_t written = 0;
};

struct CheckGate {
  std::mutex mutex;  // guards last
  std::optional<SteadyTime> last;
};

FixStore& store() { return part<FixStore>(); }

std::filesystem::path fixFile() { return programFolder() / kFileName; }

// Under the store's mutex.
void reindex(FixStore& s) {
  s.byHash.clear();
  // Only keys in the exact form of emoteHashText are indexed: "0xA98783F1" is, "0xa98783f1" is
  // not. Other keys stay in the store and the file but don't reach the search.
  for (const auto& [key, fix] : s.fixes)
    if (auto hash = parseEmoteHash(key); hash && emoteHashText(*hash) == key) s.byHash[*hash] = {fix.Name, fix.Wrong};
}

// Under the store's mutex: the file's text and its version.
std::pair<std::string, std::uint64_t> fileText(FixStore& s) {
  Json out = Json::object();
  for (const auto& [key, fix] : s.fixes) out[key] = toJson(fix);
  return {out.dump(2), ++s.version};
}

// Writes the text unless a newer one was written meanwhile. Write errors are ignored: the store in
// memory stays right and the next change writes again.
void writeFile(FixStore& s, const std::pair<std::string, std::uint64_t>& text) {
  std::lock_guard lock(s.fileMutex);
  // Two changes can arrive here in the other order, since the store's mutex is already released.
  // If version 5 was written first, version 4 is dropped, or the file would fall back to the older
  // state.
  if (text.second <= s.written) return;
  s.written = text.second;
  (void)platform::writeFileAtomic(fixFile(), text.first + "\n");
}

bool boolOf(const Json& j, std::string_view key) {
  auto it = j.find(key);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}
std::string textOf(const Json& j, std::string_view key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The gate of the vision check: true for at most one caller in any 20 s.
bool passGate() {
  auto& gate = part<CheckGate>();
  std::lock_guard lock(gate.mutex);
  SteadyTime now = clock().steadyNow();
  if (gate.last && now - *gate.last < kCheckGap) return false;
  // The slot is taken on passing, so a check that gives up later still holds off the next one for
  // the full gap.
  gate.last = now;
  return true;
}

}  // namespace

// The phrases match anywhere in the text, whatever its case. The bare words count only as the
// whole text, so "standing" is idle while "standing on one leg" is not.
bool describesStandingIdle(std::string_view text) {
  const std::string lower = lowerAscii(text);
  static constexpr std::string_view kIdle[] = {
      "stand still", "standing still",   "idle",    "standing and looking", "standing with arms", "stand idle",
      "idle stand",  "standing looking", "walking", "standing facing",      "standing near",      "standing in"};
  for (std::string_view phrase : kIdle)
    if (lower.find(phrase) != std::string::npos) return true;
  return lower == "standing" || lower == "stand";
}

void loadEmoteFixes() {
  auto text = platform::readWholeFile(fixFile());
  if (!text) return;
  Json parsed = Json::parse(*text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return;
  // Everything is decoded into a separate map first, so one bad entry leaves the store untouched
  // instead of half merged.
  std::map<std::string, EmoteFix> read;
  for (const auto& [key, value] : parsed.items()) {
    EmoteFix fix;
    if (!decodeInto(value, fix)) return;  // not the store's form: left as it was
    read[key] = std::move(fix);
  }
  FixStore& s = store();
  int undone = 0;
  std::optional<std::pair<std::string, std::uint64_t>> save;
  {
    std::lock_guard lock(s.mutex);
    for (auto& [key, fix] : read) s.fixes[key] = std::move(fix);
    for (auto it = s.fixes.begin(); it != s.fixes.end();) {
      const EmoteFix& fix = it->second;
      // Entries made on the dashboard are exempt. A vision entry without a new name goes only if
      // that name test hits, so a check that found a match and noted an idle pose is kept.
      bool idleRelabel = fix.By == "vision" &&
                         (describesStandingIdle(fix.Name) || (!fix.Name.empty() && describesStandingIdle(fix.Seen)));
      if (idleRelabel) {
        it = s.fixes.erase(it);
        ++undone;
      } else {
        ++it;
      }
    }
    reindex(s);
    // The text is taken under the lock but written after it, so readers of the store don't wait
    // for the disk.
    if (undone > 0) save = fileText(s);
  }
  if (save) {
    writeFile(s, *save);
    logf("emotes: {} relabel(s) by the vision check undone (they only saw the emote not starting)", undone);
  }
}

std::pair<std::string, bool> emoteLabel(std::uint32_t hash, std::string_view catalogueName) {
  FixStore& s = store();
  std::lock_guard lock(s.mutex);
  auto it = s.byHash.find(hash);
  if (it == s.byHash.end()) return {std::string(catalogueName), false};
  // A fix may only mark the scenario as wrong; the catalogue's name then stands and the flag goes
  // with it.
  return {it->second.Name.empty() ? std::string(catalogueName) : it->second.Name, it->second.Wrong};
}

void setEmoteFix(const std::string& hashText, const std::function<void(EmoteFix&)>& change) {
  FixStore& s = store();
  std::pair<std::string, std::uint64_t> text;
  {
    std::lock_guard lock(s.mutex);
    EmoteFix& fix = s.fixes[hashText];
    // The callback runs with the store locked, so it must not call anything here that takes the
    // same mutex, such as emoteLabel or emoteFixes.
    change(fix);
    // EmoteFix::empty ignores Checked and By, so an entry holding nothing but those is dropped.
    // The reference fix is dead after this line.
    if (fix.empty()) s.fixes.erase(hashText);
    reindex(s);
    text = fileText(s);
  }
  writeFile(s, text);
}

std::map<std::string, EmoteFix> emoteFixes() {
  FixStore& s = store();
  std::lock_guard lock(s.mutex);
  return s.fixes;
}

void noteScenarios(const Snapshot& world) {
  FixStore& s = store();
  std::lock_guard lock(s.mutex);
  for (const Ped& ped : world.Peds) {
    if (ped.Scnt == 0 || ped.PC != 0) continue;
    const auto hash = static_cast<std::uint32_t>(ped.Scnt);
    // These are sightings, not people: one person seen in three snapshots adds three.
    ++s.seen[hash];
    if (ped.Ph) ++s.onPhone[hash];
  }
}

bool isPhoneScenario(std::uint32_t hash) {
  FixStore& s = store();
  std::lock_guard lock(s.mutex);
  auto it = s.onPhone.find(hash);
  return it != s.onPhone.end() && it->second > 2;
}

std::uint32_t bestPhoneScenario() {
  // Fetched before the store is locked, so the catalogue's mutex and the store's are not held
  // together.
  auto catalogue = emoteCatalogue();
  FixStore& s = store();
  std::lock_guard lock(s.mutex);
  std::uint32_t best = kStandCellphone;
  // Starting at 2 keeps the same threshold as isPhoneScenario: a row needs at least 3 phone
  // sightings to replace the default. On a tie the earlier catalogue row stays.
  std::int64_t most = 2;
  for (const EmoteRow& row : *catalogue) {
    if (!row.Name.starts_with("Stand")) continue;
    auto it = s.onPhone.find(row.Hash);
    if (it != s.onPhone.end() && it->second > most) {
      most = it->second;
      best = row.Hash;
    }
  }
  return best;
}

void verifyEmote(const std::string& id, const std::string& hashText, const std::string& label) {
  if (!C()->EmoteVerify || !ai::roleUsable("vision")) return;
  // Asked after the settings, so a check that is switched off doesn't use up the slot.
  if (!passGate()) return;
  std::stop_token stop = Program::current().stopToken();
  if (!clock().sleepFor(kCheckWait, stop)) return;
  // The world is read after the wait, because the person may have moved or gone since the emote
  // was sent. Without a screen position, or farther than 15 units from the player, there is
  // nothing useful to ask about.
  SnapshotPtr world = currentWorld();
  const Ped* ped = world ? world->ped(id) : nullptr;
  if (!ped || !ped->SX || !ped->SY) return;
  const Player& player = world->PlayerState;
  if (std::hypot(ped->X - player.X, ped->Y - player.Y, ped->Z - player.Z) > 15) return;
  auto screen = platform::captureGame(Program::current().gamePid(), portOf<ai::UiPort>()->overlayWindow());
  if (!screen) return;
  auto jpeg = platform::encodeJpeg(platform::downscale(*screen, 1024), 80);
  if (!jpeg) return;
  // The doubled braces come out as single ones after formatting. The head's position goes in as
  // percentages: an SX of 0.25 becomes 25% from the left.
  const std::string text = fmt::format(
      "In this Grand Theft Auto VI screenshot, look at the person whose head is at about {:.0f}% from the left and "
      "{:.0f}% from the top.\nThey are supposed to be playing the animation \"{}\".\nReply with JSON only: "
      "{{\"visible\": true/false, \"doing\": \"what their body is doing, 3-8 words\", \"matches\": true/false, "
      "\"label\": \"a corrected animation name in the same style as the one above, if it doesn't match\"}}\n"
      "\"matches\" is false if the main action differs (e.g. the label says cellphone but no phone is in their "
      "hands, or the label says dancing but they stand still).",
      *ped->SX * 100, *ped->SY * 100, label);
  Result<std::string> answer = askVision(text, *jpeg, "Emote check", stop);
  if (!answer) return;
  auto reply = jsonSpan(*answer);
  // A missing or non-boolean "visible" reads as false and ends the check with nothing stored.
  if (!reply || !boolOf(*reply, "visible")) return;
  // Both texts reach prompts and the search: kept short whatever the model wrote.
  const std::string doing = cutAtCharacter(trimSpace(textOf(*reply, "doing")), kSeenChars);
  const std::string newLabel = cutAtCharacter(trimSpace(textOf(*reply, "label")), kSeenChars);
  const bool matches = boolOf(*reply, "matches");
  // Someone just standing there means the emote never started, which says nothing about its label.
  // Nothing is stored, by the same test loadEmoteFixes uses to undo such entries.
  if (!matches && describesStandingIdle(doing)) {
    publish("emote", "Emote check",
            fmt::format("{} {}: seen {}: the emote didn't play (no relabel)", label, hashText, quote(doing)));
    return;
  }
  std::string outcome = "matches";
  setEmoteFix(hashText, [&](EmoteFix& fix) {
    fix.Seen = doing;
    fix.Checked = timeNow();
    // A label set on the dashboard is kept; the check only updates what was seen and when.
    if (fix.By == "you") {
      if (!matches) outcome = "doesn't match (your label kept)";
      return;
    }
    fix.By = "vision";
    // The label that was checked is the one the search showed, corrections included, so a match
    // leaves an earlier name in place.
    if (matches) return;
    if (!newLabel.empty()) {
      fix.Name = newLabel;
      outcome = "doesn't match: relabelled " + newLabel;
    } else {
      // Without a better name the scenario is marked wrong, and the search then skips it.
      fix.Wrong = true;
      outcome = "doesn't match: relabelled (marked wrong)";
    }
  });
  publish("emote", "Emote check", fmt::format("{} {}: seen {}, {}", label, hashText, quote(doing), outcome));
}

Json emoteFixRows() {
  auto catalogue = emoteCatalogue();
  std::map<std::string, EmoteFix> fixes;
  // Copied under the lock so that the rows are built without holding it.
  std::unordered_map<std::uint32_t, std::int64_t> seen, onPhone;
  {
    FixStore& s = store();
    std::lock_guard lock(s.mutex);
    fixes = s.fixes;
    seen = s.seen;
    onPhone = s.onPhone;
  }
  Json rows = Json::array();
  for (const EmoteRow& row : *catalogue) {
    const std::string hash = emoteHashText(row.Hash);
    auto fix = fixes.find(hash);
    const std::int64_t seenCount = seen.contains(row.Hash) ? seen[row.Hash] : 0;
    if (fix == fixes.end() && seenCount == 0) continue;
    Json item{{"hash", hash}, {"original", row.Name}, {"group", std::string(emoteGroupName(row.Group))}};
    if (fix != fixes.end()) item["fix"] = toJson(fix->second);
    item["seen_ambient"] = seenCount;
    item["seen_on_phone"] = onPhone.contains(row.Hash) ? onPhone[row.Hash] : 0;
    rows.push_back(std::move(item));
  }
  return rows;
}

Result<void> postEmoteFix(const Json& body) {
  const std::string hash = body.is_object() ? std::string(trimSpace(textOf(body, "hash"))) : std::string();
  if (hash.empty()) return fail("hash is required");
  if (boolOf(body, "clear")) {
    // Resetting the fix makes it empty, and setEmoteFix then removes the entry.
    setEmoteFix(hash, [](EmoteFix& fix) { fix = EmoteFix{}; });
    return {};
  }
  const std::string name(trimSpace(textOf(body, "name")));
  const bool wrong = boolOf(body, "wrong");
  // Seen and Checked from an earlier vision check are left alone. Setting By to "you" protects the
  // name from later checks.
  setEmoteFix(hash, [&](EmoteFix& fix) {
    fix.Name = name;
    fix.Wrong = wrong;
    fix.By = "you";
  });
  return {};
}

}  // namespace corvane::actions
