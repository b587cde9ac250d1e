/*
 * Handles a death in two independent ways. One path marks a character that is set to stay dead as
 * deceased in the NPC store, then passes the news on as an event, memories, narration and notices.
 * The other path queues deaths in the shared PendingDeaths, and repeated calls of
 * checkCompanionDeaths wait until the batch is due and start flushCompanionDeaths. That function
 * gives every companion near enough a memory and has one of them speak. The mutex covers only
 * changes to the queue, never the telling.
 */
#include "program/senses/deaths.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "platform/localtime.h"
#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/dialogue/narration.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/turns.h"
#include "program/events/bus.h"
#include "program/events/event.h"
#include "program/events/ui_port.h"
#include "program/gamedata/data.h"
#include "program/memory/memory_store.h"
#include "program/memory/relations.h"
#include "program/npcs/npcfile.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/senses/phone_port.h"
#include "program/senses/vehicles_port.h"
#include "program/senses/world_events.h"

namespace corvane::senses {
namespace {

using namespace std::chrono_literals;

constexpr Duration kBatchPause = 2500ms;
constexpr Duration kWitnessPause = 1500ms;
constexpr double kWitnessReach = 60;
constexpr double kMournFamiliarity = 0.3;

// The deaths waiting for the companions (a part).
struct PendingDeaths {
  std::mutex mutex;  // guards ids and timer
  std::vector<std::string> ids;
  // Like due, read and written only under the mutex. The batch needs it because onPedDied may have
  // cleared Following by the time the batch is told.
  std::vector<std::string> crew;  // the ids that were companions when they died
  // Set by the first death of a batch and cleared just before the telling task starts.
  bool timer = false;             // a batch is waiting for its time
  SteadyTime due{};               // when the waiting batch is told
};
PendingDeaths& pending() { return part<PendingDeaths>(); }

// "Jan 2" of a time, in local time.
std::string dayText(SystemTime t) {
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm = platform::localTime(std::chrono::system_clock::to_time_t(t));
  // A month outside 0 to 11 falls back to January, which keeps the index inside the table.
  const int month = tm.tm_mon >= 0 && tm.tm_mon < 12 ? tm.tm_mon : 0;
  return fmt::format("{} {}", months[month], tm.tm_mday);
}

bool staysDead(const npcs::NPC& npc) { return npc.KeepAfterDeath.value_or(C()->PersistAfterDeath); }

// Everyone close to the dead person remembers the death.
void mourners(const npcs::NPC& dead, const std::string& cause) {
  // The cause reads like "was killed by X at the pier"; without its "was " it fits the brackets,
  // as in "Y died (killed by X at the pier, Mar 5)."
  std::string how = cause;
  if (how.starts_with("was ")) how.erase(0, 4);
  const std::string line = fmt::format("{} died ({}, {}).", dead.Name, how, dayText(clock().now()));
  for (const templates::Map& relation : memory::relationsOf(dead.Key, kMournFamiliarity)) {
    auto other = relation.find("with");
    // A relation whose "with" is missing or is not a string is skipped, as are an empty name and
    // the player below.
    if (other == relation.end() || other->second.kind() != templates::Value::Kind::String) continue;
    const std::string who = other->second.asString();
    if (who.empty() || who == "player") continue;
    npcs::addMemory(who, line);
  }
}

}  // namespace

void onPedDied(const std::string& id, bool byPlayer, double x, double y, double z) {
  // A copy from before the change: the checks, the name and the companion flag below all rest on
  // it, whatever is written to the record later.
  const npcs::NPC npc = npcs::npcSnapshot(id);
  if (npc.CVID.empty() || npc.Deceased || !staysDead(npc)) return;
  const std::string player = npcs::playerName();
  const std::string place = describeLocation(false, x, y);
  // Starts with the verb and leaves the subject out, so that the name can be put in front of it
  // for the event text.
  const std::string cause = (byPlayer ? "was killed by " + player : std::string("died")) + " at " + place;
  const bool wasCompanion = npc.Following || npc.Guard;
  const Time now = timeNow();
  npcs::withNPC(npc.Key.empty() ? id : npc.Key, [&](npcs::NPC& n) {
    n.Deceased = true;
    n.DiedAt = now;
    n.DiedHow = cause;
    n.Following = false;
    n.Waiting = false;
  });
  if (wasCompanion) npcs::setFollowing(id, false);
  // A failed save is only logged; the event, the memories and the notices still go out.
  if (auto saved = npcs::saveNPCStore(); !saved) logf("deaths: the NPC store was not saved: {}", saved.error().message);

  const std::string text = npc.Name + " " + cause;
  events::EventArgs args;
  args.Type = "npc_death";
  args.Originator = id;
  args.Target = byPlayer ? "player" : "";
  args.Text = text;
  args.Importance = 5;
  args.Data =
      Json{{"cv_id", npc.CVID}, {"name", npc.Name}, {"cause", cause}, {"by_player", byPlayer}, {"place", place}};
  events::emitEvent(std::move(args));

  npcs::addMemory(id, "You " + cause + ".");
  mourners(npc, cause);
  // The task may run after this function has returned, so it owns copies. The time is the one
  // taken above, which gives the narrated event the moment of the death rather than that of the
  // task.
  runInBackground("death narration", [text, at = now](std::stop_token) {
    events::Event e;
    e.Kind = "npc_death";
    e.Text = text;
    e.Time = at;
    e.Importance = 5;
    dialogue::narrate(e);
  });
  (void)afterDelay("death witnesses", kWitnessPause,
                   [id, text, x, y, z] { portOf<VehiclesPort>()->witnessesReact(id, text, x, y, z); });
  portOf<PhonePort>()->phoneNote(npc.Key, npc.Name + " died.");
  portOf<events::UiPort>()->gameUI(events::GameNotice{"toast", "", npc.Name + " is dead", 5});
  publish("event", npc.Name, text + " (persist after death: they stay dead)");
  writeSessionLog("death", text);
}

void companionsSeeDeath(const std::string& id) {
  // Whether the dead was a companion is read now: a persistent companion's record stops following as
  // soon as its death is recorded, well before the batch is told.
  const std::optional<npcs::NPC> npc = npcs::personaOrNPC(id);
  // A person without a record counts as no companion here; the flush still checks the snapshot's
  // own flags.
  const bool companion = npc && (npc->Following || npc->Guard);
  auto& state = pending();
  std::lock_guard lock(state.mutex);
  state.ids.push_back(id);
  if (companion) state.crew.push_back(id);
  // A later death joins the waiting batch without moving its time: with deaths at 0 s and 2 s,
  // both are told from 2.5 s on.
  if (state.timer) return;
  state.timer = true;
  state.due = clock().steadyNow() + kBatchPause;
}

void checkCompanionDeaths() {
  auto& state = pending();
  {
    std::lock_guard lock(state.mutex);
    if (!state.timer || clock().steadyNow() < state.due) return;
    // Cleared under the lock before the task starts, so the next snapshot cannot start a second
    // one. A death queued from here on starts a timer of its own, even if the running flush still
    // picks it up.
    state.timer = false;
  }
  // Started with the lock released. A refused start leaves the queued ids in place and due in the
  // past, so setting timer again is enough for a retry.
  if (!runInBackground("companion deaths", [](std::stop_token) { flushCompanionDeaths(); })) {
    std::lock_guard lock(state.mutex);
    state.timer = true;  // a full pool: the next snapshot tries again
  }
}

void flushCompanionDeaths() {
  std::vector<std::string> ids, crew;
  {
    auto& state = pending();
    std::lock_guard lock(state.mutex);
    // Swapping empties the queue in one step, and the slow work below runs without the lock.
    ids.swap(state.ids);
    crew.swap(state.crew);
  }
  const SnapshotPtr world = currentWorld();
  // Without a snapshot the batch is dropped, as its ids have already left the queue. The ids are
  // empty when an earlier flush took a death whose own timer ran out later.
  if (!world || ids.empty()) return;
  const std::string player = npcs::playerName();
  std::vector<std::string> names;
  bool crewDied = false;
  double deathX = 0, deathY = 0, deathZ = 0;
  for (const std::string& id : ids) {
    std::optional<npcs::NPC> npc = npcs::personaOrNPC(id);
    std::string name = npc && !npc->Name.empty() ? npc->Name : std::string("someone");
    // The crew list, the record and, below, the snapshot's flags are all asked, because the record
    // alone may have stopped following once the death was stored.
    bool companion = std::find(crew.begin(), crew.end(), id) != crew.end() || (npc && (npc->Following || npc->Guard));
    if (const Ped* p = world->ped(id)) {
      // Each dead person found overwrites the position, so witnesses are measured from the last
      // one of the batch that is still in the snapshot.
      deathX = p->X, deathY = p->Y, deathZ = p->Z;
      if (!npc || npc->Name.empty()) name = events::pedLabel(*p);
      companion = companion || p->Follower || p->Guard;
    }
    if (companion) {
      name += " (one of your crew, out with " + player + " like you)";
      crewDied = true;
    }
    names.push_back(std::move(name));
  }
  std::string dead;
  for (const std::string& name : names) dead += (dead.empty() ? "" : " and ") + name;
  // Zero for both x and y stands for "no position found"; the player's position is used instead.
  const bool known = deathX != 0 || deathY != 0;
  const Player& me = world->PlayerState;
  const double fromX = known ? deathX : me.X, fromY = known ? deathY : me.Y, fromZ = known ? deathZ : me.Z;

  std::vector<const Ped*> witnesses;
  for (const Ped& p : world->Peds) {
    if (p.Dead || !(p.Follower || p.Guard)) continue;
    // Someone in this batch is no witness, even if the snapshot does not yet flag them as dead.
    if (std::find(ids.begin(), ids.end(), p.ID) != ids.end()) continue;
    if (distance3(p.X, p.Y, p.Z, fromX, fromY, fromZ) > kWitnessReach) continue;
    // Points into the snapshot that world keeps alive, so these pointers must not leave this
    // function.
    witnesses.push_back(&p);
  }
  if (witnesses.empty()) return;

  const std::string memoryText =
      fmt::format("{} just died right in front of you while you were out with {}.", dead, player);
  const Ped* speaker = nullptr;
  for (const Ped* w : witnesses) {
    // Each witness gets the plain memory; only one with a record also gets the stored memory,
    // which weighs more (0.95 against 0.75) when a companion was among the dead.
    npcs::addMemory(w->ID, memoryText);
    if (npcs::personaOrNPC(w->ID))
      memory::storeMemory(w->ID, memoryText, crewDied ? 0.95 : 0.75, crewDied ? "grief" : "shaken",
                          {"death", "witnessed"}, "death", ids);
    // Nearest to the player, not to the dead; at equal distance the earlier one in the list stays.
    if (!speaker || fromPlayer(*world, *w) < fromPlayer(*world, *speaker)) speaker = w;
  }
  const std::string instruction =
      crewDied
          ? fmt::format("({} just died right next to you - someone who was with you and {}. This hits hard. React "
                        "out loud NOW: shock, grief, rage, saying their name. One or two short sentences.)",
                        dead, player)
          : fmt::format("({} just died right next to you. React out loud NOW, in your own way: shock, grief, anger, "
                        "fear, a curse, their name - whatever you really feel. One or two short sentences.)",
                        dead);
  // The callback takes a copy of the speaker's ID, since the pointer is only good while this
  // function holds the snapshot.
  dialogue::requestSpeak(dialogue::kDirected, "companion-death", instruction, 0,
                         [id = speaker->ID, instruction](const std::shared_ptr<dialogue::SpeechTurn>& turn) {
                           dialogue::npcRespondT(id, "player", instruction, 1, turn);
                         });
  writeSessionLog("death",
                  fmt::format("companions react: {} just died ({} companion(s) saw it)", dead, witnesses.size()));
}

}  // namespace corvane::senses
