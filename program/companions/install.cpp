#include "program/companions/install.h"

#include <memory>
#include <optional>

#include "program/actions/install.h"
#include "program/actions/points.h"
#include "program/actions/builtins.h"
#include "program/base/hub.h"
#include "program/base/port.h"
#include "program/base/startup.h"
#include "program/chains/chains.h"
#include "program/companions/ambient.h"
#include "program/companions/cameos.h"
#include "program/companions/companionpkgs.h"
#include "program/companions/company.h"
#include "program/companions/detours.h"
#include "program/companions/friends.h"
#include "program/companions/goover.h"
#include "program/companions/meetblips.h"
#include "program/companions/meetups.h"
#include "program/companions/movement.h"
#include "program/companions/package_task.h"
#include "program/companions/packages.h"
#include "program/companions/restoring.h"
#include "program/companions/together.h"
#include "program/companions/vehicles_port.h"
#include "program/dialogue/install.h"
#include "program/dialogue/narration_points.h"
#include "program/dialogue/points.h"
#include "program/link/messages.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc_points.h"
#include "program/npcs/recall_person.h"
#include "program/npcs/story_points.h"
#include "program/persona/points.h"
#include "program/senses/points.h"
#include "program/templates/catalogue_points.h"
#include "program/templates/jinja_value.h"

namespace corvane::companions {
namespace {

// The packages, the Talk package and who is together, as the lower areas ask for them.
void fillPoints() {
  auto& catalogue = templates::cataloguePoints();
  catalogue.packageNames.set([](std::string_view id) { return packageNames(id); });
  catalogue.hasPackage.set([](std::string_view id, const std::string& name) { return hasPackage(id, name); });
  catalogue.packageList.set([](std::string_view id) {
    templates::List out;
    for (const Package& p : packageList(id)) out.push_back(templates::jValue(toJson(p)));
    return out;
  });
  catalogue.companionsOf.set([](const Snapshot& world, std::string_view id) {
    std::vector<std::string> ids;
    for (const Ped& ped : companionsOf(world, id)) ids.push_back(ped.ID);
    return ids;
  });
  auto& dialogue = dialogue::dialoguePoints();
  dialogue.togetherMark.set([](const std::string& pair) { return togetherMark(pair); });
  dialogue.packageText.set([](std::string_view id) { return packageText(id); });
  dialogue.applyTalkPackage.set(
      [](const std::string& person, const std::string& listener) { applyTalkPackage(person, listener); });
  dialogue::narrationPoints().applyTalkPackage.set(
      [](const std::string& person, const std::string& other) { applyTalkPackage(person, other); });
  persona::personaPoints().isTogether.set([](std::string_view a, std::string_view b) { return isTogether(a, b); });
  auto& npcs = npcs::npcPoints();
  npcs.companionPackages.set(
      [](const std::string& id, bool following, bool bodyguard) { companionPackages(id, following, bodyguard); });
  npcs.forgetTogether.set([](const std::string& id) { forgetTogether(id); });
  auto& actions = actions::actionPoints();
  actions.registerPackage.set([](const actions::PackageSpec& p) {
    return registerPackage(p.Actor, p.Name, p.Priority, p.Flags, p.Persistent, p.Behaviour, p.Target, p.Source)
        .has_value();
  });
  actions.unregisterPackage.set(
      [](const std::string& actor, const std::string& name) { return unregisterPackage(actor, name); });
  actions.scheduleRemoval.set([](const std::string& actor, const std::string& name, Duration after) {
    return scheduleRemoval(actor, name, after);
  });
  actions.releaseForAction.set([](const std::string& actor, Duration length) { releaseForAction(actor, length); });
  senses::sensesPoints().releaseForAction.set(
      [](const std::string& actor, Duration length) { releaseForAction(actor, length); });
  actions.companionDropped.set([](const npcs::NPC& person) { return companionDropped(person); });
  dialogue::narrationPoints().justPlacedNear.set([](const std::string& id) { return justPlacedNear(id); });
  senses::sensesPoints().regroupAfterRespawn.set(
      [](const std::string& reason, double x, double y) { regroupAfterRespawn(reason, x, y); });
  catalogue.lookOf.set([](std::string_view id) { return lookOfId(id); });
  catalogue.otherFor.set([](std::string_view speaker, std::string_view other) { return otherForId(speaker, other); });
  // The typed line reaches the group without its source; the log keeps the text box's.
  dialogue.sayToGroup.set([](const std::string& text, const std::string& source) { return sayToGroup(text, source); });
  dialogue.companionLines.set([](const Snapshot& world, const std::string& id) { return companionsText(world, id); });
  dialogue.crewTail.set([](const Snapshot& world, const std::string& id) { return crewText(world, id); });
  dialogue.groupTag.set(
      [](const Snapshot& world, const std::string& who, const Ped& ped) { return groupTag(world, who, ped); });
  actions.followerTakenOver.set(
      [](const std::string& verb, const std::string& target, const std::string& arg, const npcs::NPC& person) {
        followerTakenOver(verb, target, arg, person);
      });
}

// Companions on the move: the get-out words, detours with arrival, and the things a companion may do.
void fillMovementPoints() {
  (void)goOverPoints();
  dialogue::dialoguePoints().getOutCommand.set(
      [](const std::string& addressee, const std::string& text) { getOutCommand(addressee, text); });
  actions::actionPoints().followerArrives.set([](const npcs::NPC& person) {
    const SnapshotPtr world = currentWorld();
    return world ? followerArrives(*world, person) : std::string();
  });
  auto& senses = senses::sensesPoints();
  senses.startDetour.set([](const std::string& id, const std::string& source, Duration length) {
    // A refused detour is ended again and logged by the home of jobs; the errand itself goes on.
    (void)startDetour(length, source, npcs::npcSnapshot(id));
  });
  senses.followerThingOK.set([](const senses::LocalThing& thing, const npcs::NPC&) {
    const SnapshotPtr world = currentWorld();
    return !world || followerThingOK(*world, thing);
  });
  // Beside the NPC store's, which clears the record's end time: the person's watchers stop too.
  onMessage<DetourEndMsg>("detourEndWatchers", [](const DetourEndMsg& m, const std::string&) { detourEndedByGame(m.ID); });
}

// The friends: the BringFriend action's steps and the bring-along of visits, rides and meetings.
void fillFriendPoints() {
  (void)friendPoints();
  auto& actions = actions::actionPoints();
  actions.bringFriendCooling.set([](const std::string& key) { return bringFriendCooling(key); });
  actions.noteBringFriend.set([](const std::string& key) { noteBringFriend(key); });
  actions.phoneCallEmote.set([](const npcs::NPC& person) { phoneCallEmote(person); });
  actions.fetchNamedFriend.set(
      [](const SnapshotPtr& world, const std::string& name, const std::string& who, const npcs::NPC& person) -> std::string {
        if (!world) return "";
        return fetchNamedFriend(*world, name, who, person);
      });
}

// The reply pipeline's action list, filtered by whom the speaker addresses.
void fillActionFilter() {
  dialogue::dialoguePoints().actionsForTarget.set(
      [](const std::vector<std::string>& names, const std::string& speaker, const std::string& target) {
        std::vector<actions::ActionPtr> list;
        list.reserve(names.size());
        for (const std::string& name : names) {
          auto def = std::make_shared<actions::ActionDef>();
          def->Name = name;
          list.push_back(std::move(def));
        }
        std::vector<std::string> out;
        for (const actions::ActionPtr& a : actionsForTarget(list, speaker, target)) out.push_back(a->Name);
        return out;
      });
}

// The cameos and ambient scenes, as the story director's stories call them.
void fillCameoPoints() {
  (void)cameoPoints();
  auto& story = npcs::storyPoints();
  story.knownArrives.set([](const Snapshot& world, const npcs::NPC& npc) { return knownArrives(world, npc); });
  story.nearHomeOrWork.set(
      [](double x, double y, double radius, const npcs::NPC& npc) { return nearHomeOrWork(x, y, radius, npc); });
  story.persistentCameo.set([](const Snapshot& world) { return inPersistentCameo(world); });
  story.routineStory.set([](const Snapshot& world) { return inRoutine(world); });
}

}  // namespace

void install(Program& program) {
  if (!program.firstInstall("companions")) return;
  (void)portOf<VehiclesPort>();
  actions::install(program);

  describeBuiltinPackages();
  fillPoints();
  fillMovementPoints();
  addMovementActions();
  addGoOverAction();
  fillFriendPoints();
  fillCameoPoints();
  fillActionFilter();
  // Bringing the companions back waits for the game's answers, a few seconds each: a job.
  onHello(HelloPart::AfterConnected, "restoreCompanions", [](const HelloMsg&) { restoreCompanions(); },
          HelloRun::AsJob);
  registerTask("runPackages", [](std::stop_token stop) { runPackages(stop); });
  registerTask("runNPCMeetups", [](std::stop_token stop) { runNPCMeetups(stop); });
  installMeetBlips();
  chainStores().add(ChainStore::Meetups, "meetups", {.save = muSave, .clear = muClear, .load = muLoad});
  actions::addBuiltin(
      actions::BuiltinAction::MeetPlayer,
      actions::builtinRecord(
          "Social", "Agree to meet the player somewhere later: you go there and wait; they get a map waypoint.",
          "not police", "a meeting (Phone & Texts page): walks or drives there, waits; the player's map waypoint is set",
          [](const SnapshotPtr&, const npcs::NPC& person, const actions::Params& params) -> std::string {
            auto place = params.find("place");
            auto met = meetPlayer(place == params.end() ? std::string() : place->second, person);
            if (!met) {
              publish("action", person.Name, "MeetPlayer: " + met.error().message);
              return "";
            }
            return *met;
          },
          false, R"({"place": "a place name: a business, landmark, street or district"})"));
  actions::addBuiltin(
      actions::BuiltinAction::PlanMeetup,
      actions::builtinRecord(
          "Social",
          "Agree with the person you're talking to (not the player) to meet somewhere at a later time. Only when you "
          "both actually agreed on it.",
          "talking to another NPC; not police",
          "an NPC-to-NPC plan: if the player is near the place around that time, both are there together",
          [](const SnapshotPtr&, const npcs::NPC& person, const actions::Params& params) -> std::string {
            auto planned = planMeetup(params, person);
            if (!planned) {
              publish("action", person.Name, "PlanMeetup: " + planned.error().message);
              return "";
            }
            publish("action", person.Name, *planned);
            return *planned;
          },
          false,
          R"({"with": "the name of the person you're talking to (or someone else you both know) you'll meet", )"
          R"("place": "where: a business, landmark, street or district", )"
          R"("time": "when, later: \"tonight at 9\", \"in two hours\", \"tomorrow at noon\""})"));
  program.keep(snapshotPoints().observers.connect(
      [](const SnapshotPtr&, const SnapshotPtr& current) {
        if (current) trackTogether(*current);
      },
      SnapshotObserver::TrackTogether));
}

}  // namespace corvane::companions
