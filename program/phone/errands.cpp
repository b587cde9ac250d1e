/*
 * Sends a companion away until a game time and brings them back. The end time is turned into a
 * deadline, the person stops following, and a job then polls the game clock until the deadline
 * passes. What happens next depends on where the person is: close by they rejoin and speak,
 * otherwise they may text and a visit is started. The job ends after either outcome.
 */
#include "program/phone/errands.h"

#include <cctype>
#include <chrono>

#include <fmt/format.h>

#include "program/actions/act.h"
#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/port.h"
#include "program/base/text.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/turns.h"
#include "program/link/commands.h"
#include "program/link/snapshot.h"
#include "program/link/ui_port.h"
#include "program/memory/relations.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/phone/texting.h"
#include "program/vehicles/visit.h"

namespace corvane::phone {
namespace {

using namespace std::chrono_literals;

constexpr Duration kCheckEvery = 3s;
// Measured on the steady clock, not in game time.
constexpr Duration kGiveUpAfter = 3h;
constexpr double kBackWithin = 250;

std::string keyOf(const npcs::NPC& npc) { return npc.Key.empty() ? npc.ID : npc.Key; }

}  // namespace

npcs::GameWhen errandDeadline(std::string_view endTime, npcs::GameWhen now) {
  if (!now.Ok) return {};
  std::string t(trimSpace(endTime));
  const std::string lower = lowerAscii(t);
  // A leading digit without a, p, m or a colon is taken as a span: "20" becomes "in 20", while "9
  // PM" and "21:30" are left as clock times.
  if (!t.empty() && std::isdigit(static_cast<unsigned char>(t.front())) &&
      lower.find_first_of("apm:") == std::string::npos)
    t = "in " + t;
  npcs::GameWhen parsed = npcs::parseWhen(t, now.Time);
  // An empty time means the text could not be read.
  if (parsed.Time == npcs::GameTime{}) parsed.Time = now.Time + 30min;
  parsed.Ok = true;
  return parsed;
}

// The deadline is settled first, so without a game clock the person simply keeps following. The
// guard role is noted for the watcher, which restores it on return.
void localUntil(const std::string& endTime, const npcs::NPC& npc) {
  const npcs::GameWhen now = npcs::gameNowT();
  const npcs::GameWhen deadline = errandDeadline(endTime, now);
  if (!deadline.Ok) return;
  const bool bodyguard = npc.Guard;
  actions::act(ActVerb::StopFollowing, "", "", npc);
  npcs::setFollowing(npc.ID, false);
  const std::string when = npcs::whenText(deadline.Time, now);
  npcs::addMemory(keyOf(npc), fmt::format("You left {} for a while to do something; you said you'd be done {}.",
                                          npcs::playerName(), when));
  portOf<link::UiPort>()->uiNote("clock", npc.Name, "Back " + when + ".");
  (void)startJob("errand", [npc, deadline = deadline.Time, bodyguard](std::stop_token stop) {
    watchErrand(npc, deadline, bodyguard, stop);
  });
}

// Works from the copy of the person taken at the start, and reads the record again only once the
// deadline has passed.
void watchErrand(const npcs::NPC& npc, npcs::GameTime deadline, bool bodyguard, std::stop_token stop) {
  const SteadyTime began = clock().steadyNow();
  const Time since = timeNow();
  while (clock().sleepFor(kCheckEvery, stop)) {
    if (clock().steadyNow() - began > kGiveUpAfter) return;
    // Only a dismissal after the watcher began counts.
    if (npcs::dismissedSince(npc.ID, since)) return;
    const npcs::GameWhen now = npcs::gameNowT();
    // A game clock that cannot be read just means another wait, up to the 3 hour limit.
    if (!now.Ok || now.Time < deadline) continue;
    const npcs::NPC fresh = npcs::npcSnapshot(keyOf(npc));
    // The current ID is preferred, because the one from the start of the errand may have changed;
    // the old one serves if the fresh record has none.
    const std::string id = fresh.ID.empty() ? npc.ID : fresh.ID;
    const SnapshotPtr world = currentWorld();
    const Ped* p = world ? world->ped(id) : nullptr;
    const std::string player = npcs::playerName();
    // Without a snapshot or a living ped, the person is treated as too far away and takes the path
    // below.
    if (p && !p->Dead &&
        std::hypot(p->X - world->PlayerState.X, p->Y - world->PlayerState.Y, p->Z - world->PlayerState.Z) <=
            kBackWithin) {
      actions::act(bodyguard ? ActVerb::Bodyguard : ActVerb::Follow, "", "", fresh);
      npcs::setFollowing(id, true);
      if (bodyguard) npcs::withNPC(keyOf(fresh), [](npcs::NPC& n) { n.Guard = true; });
      const std::string instruction =
          fmt::format("(You're done with what you went to do and you're back with {}. Say so, short.)", player);
      // The callback takes the ID and the instruction by value, as this function returns right
      // after the request.
      dialogue::requestSpeak(dialogue::kDirected, "errand-back", instruction, 0,
                             [id, instruction](const std::shared_ptr<dialogue::SpeechTurn>& turn) {
                               dialogue::npcRespondT(id, "player", instruction, 1, turn);
                             });
      return;
    }
    const std::string key = !fresh.Key.empty() ? fresh.Key : npc.Key;
    // The text needs a contact or a persistent person; the visit below is tried either way.
    if (memory::getRelation(key, "player").Contact || !fresh.CVID.empty())
      npcTexts(key, "done. where you at? coming to you", "VisitPlayer", "errand");
    // The lookup may answer with another record, so the visit starts only if the key is the same.
    if (std::optional<npcs::NPC> record = npcs::personaOrNPC(key); record && record->Key == key) {
      auto visit = vehicles::startVisitFull("player", false, "done with the errand", "", "", *record, false);
      if (!visit) publish("system", record->Name, "errand: " + visit.error().message);
    }
    return;
  }
}

}  // namespace corvane::phone
