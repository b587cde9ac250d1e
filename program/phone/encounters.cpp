/*
 * Keeps a table of encounters between the player and phone contacts and turns it into thread notes
 * and memories. Each pass compares the contacts with one world snapshot and opens, refreshes or
 * closes their entries; an opening writes a note at once, while a closing hands a copy of the
 * entry to a background task that gathers the spoken lines and sums them up. The table is shared
 * between tasks, so it is touched only under its own lock, which is released before notes are
 * written or the model is asked. The remaining functions build prompt text from recent texts,
 * meetings, visits and the dialogue log.
 */
#include "program/phone/encounters.h"

#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "program/ai/llm.h"
#include "program/ai/roles.h"
#include "program/base/background.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/dialogue/dialogue_log.h"
#include "program/link/game_state.h"
#include "program/memory/relations.h"
#include "program/memory/thoughts.h"
#include "program/npcs/namesknown.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/schedule.h"
#include "program/persona/actions_port.h"
#include "program/phone/meetings.h"
#include "program/phone/plugins_port.h"
#include "program/phone/reply.h"
#include "program/phone/store.h"
#include "program/senses/places.h"
#include "program/templates/catalogue_records.h"
#include "program/vehicles/visit.h"

namespace corvane::phone {
namespace {

using namespace std::chrono_literals;

constexpr Duration kPassEvery = 3s;
constexpr double kTogether = 12;
// Fifteen passes long, so stepping away briefly and coming back continues the same encounter
// instead of opening a second one.
constexpr Duration kPartedAfter = 45s;
constexpr int kSummaryLines = 40;
constexpr int kSummaryTokens = 500;
// The log mixes the lines of other speakers in, so far more lines are read than the summary keeps.
constexpr std::size_t kLogLines = 400;
constexpr double kTextsNear = 30;
constexpr std::size_t kTextsShown = 8;
constexpr Duration kTextsRecent = 3h;
constexpr Duration kMeetingRecent = 6h;
constexpr Duration kTalkedWindow = 20min;
constexpr std::size_t kAskedLines = 80;

// The encounter table, by record key (a part).
struct Encounters {
  std::mutex mutex;  // the encounter lock: guards table
  // An entry whose start is the epoch is not a running encounter; it only holds how the next one
  // will come about.
  std::map<std::string, Encounter, std::less<>> table;
};
Encounters& encounters() { return part<Encounters>(); }

// Any other value of how, empty included, reads as a chance meeting.
std::string openingWords(const std::string& how, const std::string& name, const std::string& player) {
  if (how == "ride") return name + " picked " + player + " up";
  if (how == "visit") return name + " came over to see " + player + " in person";
  if (how == "meeting") return "Met up in person as agreed";
  return "Ran into each other in person";
}

std::string withoutQuotes(std::string text) {
  std::string_view t = trimSpace(text);
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
  return std::string(trimSpace(t));
}

}  // namespace

// Creates the entry if there is none, leaving start at the epoch so that the pass still sees no
// running encounter. The opening note reads how, and the end of the encounter erases it with the
// entry, so one ride does not label the meeting after it.
void encounterHow(const std::string& key, const std::string& how) {
  if (key.empty()) return;
  auto& e = encounters();
  std::lock_guard lock(e.mutex);
  e.table[key].how = how;
}

// Returns a copy, so the caller needs no lock. An entry that only keeps how is returned too; its
// start is then the epoch.
std::optional<Encounter> encounterOf(const std::string& key) {
  auto& e = encounters();
  std::lock_guard lock(e.mutex);
  auto it = e.table.find(key);
  if (it == e.table.end()) return std::nullopt;
  return it->second;
}

// The wait comes before each pass and ends the loop when a stop is asked for. Passes skipped while
// the game is not playing leave the table as it is, so a long pause does not end an encounter if
// both are still together at the next pass.
void runEncounters(std::stop_token stop) {
  while (clock().sleepFor(kPassEvery, stop)) {
    if (gameState() != kPlaying) continue;
    if (const SnapshotPtr world = currentWorld()) encounterPass(*world);
  }
}

void encounterPass(const Snapshot& world) {
  // The contacts with what a pass needs of them, read under the store lock from its index of kept people;
  // the snapshot's people indexed once, so that the pass grows with contacts plus people, not their product.
  struct Watched {
    std::string key, id, name;
  };
  std::vector<Watched> watched;
  {
    std::lock_guard lock(npcs::storeMutex());
    npcs::readIndexedHeld(npcs::Indexed::Kept, [&](const npcs::NPC& npc) {
      if (!npc.Deceased) watched.push_back({npc.Key, npc.ID, npc.Name});
    });
  }
  // Relations are looked up after the store lock is released, on the copied keys.
  std::erase_if(watched, [](const Watched& w) { return !memory::getRelation(w.key, "player").Contact; });
  if (watched.empty()) return;
  // The keys are views into the snapshot's own strings, so the map must not outlive world. If an
  // ID appears twice, the first ped stays.
  std::unordered_map<std::string_view, const Ped*> byID;
  byID.reserve(world.Peds.size());
  for (const Ped& p : world.Peds) byID.try_emplace(p.ID, &p);
  const Player& me = world.PlayerState;
  const std::string player = npcs::playerName();
  auto& e = encounters();
  for (const Watched& contact : watched) {
    // A contact without an ID, or one not in the snapshot, counts as apart, so a running encounter
    // with them can still time out.
    auto found = contact.id.empty() ? byID.end() : byID.find(contact.id);
    const Ped* p = found == byID.end() ? nullptr : found->second;
    // Within 12 units in three dimensions, or in the player's vehicle whatever the distance; a
    // dead ped is never together.
    const bool together = p && !p->Dead && (std::hypot(p->X - me.X, p->Y - me.Y, p->Z - me.Z) < kTogether || p->InPV);
    const SystemTime now = clock().now();
    std::optional<Encounter> opened, ended;
    {
      std::lock_guard lock(e.mutex);
      auto it = e.table.find(contact.key);
      // The start must be checked as well as the entry, because encounterHow may have made the
      // entry beforehand.
      const bool running = it != e.table.end() && it->second.start != SystemTime{};
      if (together && !running) {
        Encounter& rec = e.table[contact.key];
        // Both times are set in the existing entry, which keeps the how stored earlier.
        rec.start = rec.lastNear = now;
        opened = rec;
      } else if (together) {
        it->second.lastNear = now;
      } else if (running && now - it->second.lastNear > kPartedAfter) {
        ended = it->second;
        e.table.erase(it);
      }
    }
    if (opened) {
      const std::string place = templates::locationText(senses::locationAt(
          me.Interior, static_cast<std::uint32_t>(me.Street), static_cast<std::uint32_t>(me.Cross), me.X, me.Y));
      {
        std::lock_guard lock(e.mutex);
        // The place was worked out without the lock, so the entry may have changed meanwhile; the
        // matching start makes sure the place goes to the encounter it belongs to.
        if (auto it = e.table.find(contact.key); it != e.table.end() && it->second.start == opened->start)
          it->second.place = place;
      }
      phoneNote(contact.key,
                fmt::format("{}, {} ({}).", openingWords(opened->how, contact.name, player), place, gameClock()));
    }
    if (ended) {
      // The key and the encounter are captured by value, since the task may outlive this pass and
      // the entry is already erased. The person is read afresh when the task runs.
      runInBackground("endEncounter", [key = contact.key, encounter = *ended](std::stop_token stop) {
        endEncounter(npcs::npcSnapshot(key), encounter, stop);
      });
    }
  }
}

// Tries the model only if something was said and the role is usable. The result goes to the thread
// under the record key and to memory under the key, or the ID when there is no key.
void endEncounter(const npcs::NPC& npc, const Encounter& encounter, std::stop_token stop) {
  const std::vector<std::string> lines = inPersonSince(Time(encounter.start), kSummaryLines, npc);
  const std::string player = npcs::playerName();
  std::string summary;
  if (!lines.empty() && ai::roleUsable("meta")) {
    std::string said;
    for (const std::string& line : lines) said += (said.empty() ? "" : "\n") + line;
    const std::string ask = fmt::format(
        "Sum up in one or two short plain sentences (third person, past tense, max 45 words) what happened when {} and "
        "{} were together in person{}. Facts only: what they talked about, agreed, did or fell out over.\n\n{}",
        npc.Name, player, encounter.place.empty() ? "" : " at " + encounter.place, said);
    if (auto reply = ai::chatMin("meta", {ai::Msg{"user", ask}}, npc.Name + " (in person)", kSummaryTokens, stop))
      summary = withoutQuotes(portOf<persona::ActionsPort>()->cleanSpeech(*reply));
    else logf("encounters: no summary for {}: {}", npc.Name, reply.error().message);
  }
  // Also reached when the model failed or its cleaned reply was empty, so each encounter leaves a
  // note.
  if (summary.empty()) {
    const double minutes = std::chrono::duration<double>(encounter.lastNear - encounter.start).count() / 60;
    // Measured to the last time they were near, so the wait before parting is not counted. 20 s
    // rounds to 0 and is raised to 1; 150 s gives 3.
    const long shown = std::max(1L, std::lround(minutes));
    summary = lines.empty() ? fmt::format("Spent about {} min together in person.", shown)
                            : fmt::format("Spent about {} min together in person; last said: {}", shown,
                                          truncate(lines.back(), 120));
  }
  phoneNote(npc.Key, "In person: " + summary);
  npcs::addMemory(npc.Key.empty() ? npc.ID : npc.Key, "With " + player + " in person: " + summary);
}

std::vector<std::string> inPersonSince(const Time& since, int max, const npcs::NPC& npc) {
  std::vector<std::string> out;
  if (npc.ID.empty()) return out;
  const std::string player = npcs::playerName();
  for (const dialogue::DLine& line : dialogue::lastDialogueLines(kLogLines)) {
    // A zero since means no time limit.
    if (line.Vanilla || (!since.isZero() && line.Time.at() < since.at())) continue;
    const bool fromThem = line.SpeakerID == npc.ID && line.TargetID == "player";
    const bool fromPlayer = line.SpeakerID == "player" && line.TargetID == npc.ID;
    if (!fromThem && !fromPlayer) continue;
    out.push_back((fromPlayer ? player : npc.Name) + ": " + line.Text);
  }
  // Drops the oldest lines: 50 lines with a max of 40 lose the first ten. A negative max keeps
  // them all.
  if (max >= 0 && out.size() > static_cast<std::size_t>(max)) out.erase(out.begin(), out.end() - max);
  return out;
}

std::vector<std::string> textsNote(const npcs::NPC& npc) {
  if (npc.Key.empty()) return {};
  const Nearness near = nearPlayer(npc);
  if (!near.present || near.distance > kTextsNear) return {};
  const std::vector<PhoneMsg> messages = thread(npc.Key);
  const SystemTime now = clock().now();
  std::vector<const PhoneMsg*> recent;
  // Walks from the newest text back and stops at the first one older than 3 hours, which relies on
  // the thread being in time order. The pointers stay valid because messages is a local that is
  // not changed.
  for (auto it = messages.rbegin(); it != messages.rend() && recent.size() < kTextsShown; ++it) {
    if (now - it->Time.at() > kTextsRecent) break;
    recent.push_back(&*it);
  }
  if (recent.empty()) return {};
  std::optional<npcs::Meeting> meeting;
  {
    auto& store = phoneStore();
    std::lock_guard lock(store.mutex);
    // When several meetings match, the last in the stored order wins.
    for (const npcs::Meeting& m : store.data.Meetings)
      if (m.Key == npc.Key && now - m.Created.at() < kMeetingRecent && m.State != "cancelled" && m.State != "expired")
        meeting = m;
  }
  const std::string player = npcs::playerName();
  std::string note;
  if (meeting)
    note = "You're with " + player + " now because of your texts: you arranged to meet at " +
           (meeting->Place.empty() ? std::string("where you said") : meeting->Place) +
           (meeting->Plan.empty() ? std::string() : " (" + meeting->Plan + ")") +
           ". Pick up what the texts were about (why you asked them over, what you wanted to talk about or do): it's "
           "the reason you're both here. The texts:";
  else note = "Your texts with " + player + " just now (what you say in person follows on from them):";
  // recent holds the newest first, so walking it backwards puts the texts in the order they were
  // sent.
  for (auto it = recent.rbegin(); it != recent.rend(); ++it) {
    const PhoneMsg& m = **it;
    if (m.From == "event") {
      note += "\n  (" + truncate(m.Text, 160) + ")";
      continue;
    }
    const std::string sender = m.From == "player" ? player : npc.Name;
    note += "\n  " + sender + " (" + memory::agoText(now - m.Time.at()) + "): " + truncate(trimSpace(m.Text), 220);
    if (!m.Action.empty()) note += " [" + m.Action + "]";
  }
  return {note};
}

// Each early return rules out a case where the person is unknown, already accompanies the player,
// is a stranger or has a planned reason to be here. Only then is a reason taken from the schedule.
std::string chanceMeetNote(const std::string& who) {
  const std::optional<npcs::NPC> found = npcs::personaOrNPC(who);
  if (!found || found->CVID.empty() || found->Following || found->Guard) return "";
  const npcs::NPC& npc = *found;
  if (memory::relationLevel(memory::getRelation(npc.Key, "player")) == "stranger") return "";
  // A visit begun within 45 minutes that has not failed means it was planned (one of unknown start counts).
  if (auto visit = vehicles::visitOf(npc.Key);
      visit && visit->State != "failed" &&
      (visit->Started.isZero() || clock().now() - visit->Started.at() < std::chrono::minutes(45)))
    return "";
  if (pendingMeeting(npc.Key)) return "";
  const std::string errand = portOf<PluginsPort>()->storyErrandStage(npc.Key);
  if (errand == "going" || errand == "returning" || errand == "waiting") return "";
  std::string reason = "your own reasons";
  if (const SnapshotPtr world = currentWorld()) {
    const GameClock& c = world->Clock;
    // The schedule takes the hour as a fraction: 14:30 becomes 14.5.
    if (auto item =
            npcs::scheduleNow(static_cast<int>(c.DOW), static_cast<double>(c.H) + static_cast<double>(c.M) / 60, npc);
        item && !item->LocationName.empty())
      reason =
          lowerAscii(item->Category.empty() ? "your own business" : item->Category) + " (" + item->LocationName + ")";
  }
  const std::string player = npcs::playerName();
  const bool knows = npcs::knowsPlayerName(npc.Key);
  const std::string them = knows ? player : "them";
  // The first word of the name; a name without a space is used whole, since substr then runs to
  // the end.
  const std::string greeting = knows ? player.substr(0, player.find(' ')) : "you";
  const SystemTime now = clock().now();
  int talked = 0;
  for (const npcs::Line& line : npc.History)
    if (now - line.Time.at() < kTalkedWindow && line.Speaker != npc.Name) ++talked;
  // After two or more recent lines by others in the person's history, the surprise has passed, so
  // the note only says the meeting was unplanned.
  if (talked > 1)
    return fmt::format("You're here for {}; you didn't come here to see {}, you just ran into each other.", reason,
                       them);
  return fmt::format(
      "Nobody planned this: you're here for {}, NOT to see {}, and you didn't expect them. This is a chance run-in: "
      "react like one (surprised, e.g. \"Oh, hey {}! Didn't expect to see you here. What's up?\"), and if it comes up, "
      "say what brings you here. Never act as if you came to visit them.",
      reason, them, greeting);
}

bool playerAskedRecently(const std::string& id, Duration within) {
  const SystemTime now = clock().now();
  for (const dialogue::DLine& line : dialogue::lastDialogueLines(kAskedLines))
    if (line.SpeakerID == "player" && line.TargetID == id && now - line.Time.at() < within) return true;
  return false;
}

}  // namespace corvane::phone
