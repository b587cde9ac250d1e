#pragma once
// What the phone needs of the areas above the NPC store: the senses' fights, stealth, prompt notes
// and encounters, the actions' money, the companions and the vehicles that carry a plan out (a part of
// the program, phonePoints()). The points live here, below all of those areas, so that each fills its
// own from its install step; until then a call answers what the comment says for "absent".
// Every point may be called from any task with no lock of the phone held; a provider takes its own.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "program/base/hook.h"
#include "program/base/timestamp.h"
#include "program/gamedata/data.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::npcs {

// A person's visit to someone, as the phone reads it.
struct VisitState {
  std::string Target;  // "player" or an entity id
  std::string State;   // the visit's state ("arrived" and "failed" end it)
  std::string Entity;  // the visitor's entity id
  Time Started;        // when the visit began; zero when not known
};

// What the game answers about an entity.
struct EntityFacts {
  bool Answered = false;  // an answer came in time
  bool Exists = false;
  double X = 0, Y = 0, Z = 0;
  std::string ModelKey;
  std::string Driver;
  bool InVehicle = false;
};

// Whether the person is hurt as the record and the current snapshot tell it: marked deceased, or its ped
// dead, down or at 1 to 149 health. False when its ped is not in the world.
bool hurtInWorld(const NPC& npc);
// The stealth setting is on and the current snapshot says the player sneaks.
bool sneakingUnseen();
// The bare ACT place command for the entity at a point.
bool sendPlace(const std::string& id, const std::string& point);

// One planned meet-up's icon on the map.
struct MeetupIcon {
  double X = 0, Y = 0, Z = 0;
  std::string Label;
};

struct PhonePoints {
  // --- Senses ---
  // The person is hurt now (also from a fight that ended less than 5 minutes ago). Filled by the senses'
  // combat state. Absent: hurtInWorld (what a fight did waits for it).
  Hook<bool(const NPC& npc)> injuredNow{Fill::Senses, "PhonePoints.injuredNow", [](const NPC& npc) { return hurtInWorld(npc); }};
  // The player hides from the people around: the stealth setting is on and the player sneaks. Filled by
  // the senses' stealth. Absent: the same, from the configuration and the current snapshot.
  Hook<bool()> playerHidden{Fill::Senses, "PhonePoints.playerHidden", [] { return sneakingUnseen(); }};
  // One prompt sentence on how the person gets around. Filled by the senses' prompt notes. Absent: none.
  Hook<std::vector<std::string>(const NPC& npc)> transportNote{Fill::Senses, "PhonePoints.transportNote"};
  // The lines said in person with the person since a time, at most n, as prompt text. Filled by the
  // senses' encounters. Absent: empty.
  Hook<std::string(const Time& since, int n, const NPC& npc)> inPersonSince{Fill::Phone, "PhonePoints.inPersonSince"};
  // Records how the next in-person encounter with the person came about ("meeting"). Filled by the
  // senses' encounters. Absent: nothing.
  Hook<void(const std::string& key, const std::string& how)> encounterHow{Fill::Phone, "PhonePoints.encounterHow"};

  // --- Plug-ins ---
  // The stage of the story-errand plug-in's errand for the person (record key): "going", "returning",
  // "waiting", ... Filled by the built-in plug-ins. Absent: empty, no errand.
  Hook<std::string(const std::string& key)> storyErrandStage{Fill::Plugins, "PhonePoints.storyErrandStage"};

  // --- Actions ---
  // The person sends the player money (amount above 0); the feed line it published. Filled by the
  // actions' money. Absent: an error, nothing is sent.
  Hook<Result<std::string>(const std::string& key, std::int64_t amount)> bucksPlayer{
      Fill::Actions, "PhonePoints.bucksPlayer",
      [](auto&&...) -> Result<std::string> { return fail("money isn't available in this build (it waits for the actions' money)"); }};

  // --- Companions ---
  // Makes the person (entity id) the player's companion; false when empty or following already. Filled
  // by the companions. Absent: false.
  Hook<bool(const std::string& id, const std::string& reason)> makeCompanion{Fill::Companions, "PhonePoints.makeCompanion"};
  // A group meet-up at the place: the open meetings of the others there, made within 10 minutes of the
  // person's, close as met and those people become companions. Filled by the companions. Absent: nothing.
  Hook<void(const std::string& key, const std::string& place)> companionMeetGroup{Fill::Companions,
                                                                                 "PhonePoints.companionMeetGroup"};
  // The host (entity id) brings someone along; what was done. Filled by the companions. Absent: an error.
  Hook<Result<std::string>(const std::string& host, const std::string& who, const NPC& npc)> bringAlong{
      Fill::Companions, "PhonePoints.bringAlong",
      [](auto&&...) -> Result<std::string> { return fail("bringing someone along isn't available in this build"); }};
  // Places the entity at the point ("x,y,z"); whether it was sent. Filled by the companions. Absent: the
  // bare ACT place command, sent.
  Hook<bool(const std::string& id, const std::string& point)> placePed{
      Fill::Companions, "PhonePoints.placePed", [](const std::string& id, const std::string& point) { return sendPlace(id, point); }};
  // The companion part of a phone prompt; empty for a person who is no companion. Filled by the
  // companions. Absent: empty.
  Hook<std::string(const NPC& npc)> companionPhoneNote{Fill::Companions, "PhonePoints.companionPhoneNote"};
  // Meet-up icons are on the map. Filled by the companions. Absent: false.
  Hook<bool()> meetBlipsOn{Fill::Companions, "PhonePoints.meetBlipsOn"};
  // The planned meet-ups' map icons in their order (position and label), for the fallback blips of the
  // in-game UI. Filled by the meet-ups. Absent: none.
  Hook<std::vector<MeetupIcon>()> meetupIcons{Fill::Companions, "PhonePoints.meetupIcons"};
  // The meet-up icons are drawn through the game UI bridge (the fallback blips stay off). Filled by the
  // meet-ups. Absent: false.
  Hook<bool()> meetBlipsThroughBridge{Fill::Companions, "PhonePoints.meetBlipsThroughBridge"};
  // Sends the companions' blip look when it changed (every blip pass). Filled by the meet-ups. Absent:
  // nothing.
  Hook<void()> sendCompBlipLook{Fill::Companions, "PhonePoints.sendCompBlipLook"};

  // --- Vehicles ---
  // A visit of the person to the target ("player" or an entity id); a status text. Filled by the
  // vehicles. Absent: the error that visits wait for the vehicles.
  Hook<Result<std::string>(const std::string& target, bool urgent, const std::string& reason, const std::string& bring,
                           const std::string& mode, const NPC& npc, bool hostile)>
      startVisitFull{Fill::Vehicles, "PhonePoints.startVisitFull",
                     [](auto&&...) -> Result<std::string> { return fail("visits are not available in this build"); }};
  // The person would come to hurt the player. Filled by the vehicles. Absent: false.
  Hook<bool(const NPC& npc)> hostileToPlayer{Fill::Vehicles, "PhonePoints.hostileToPlayer"};
  // The person's running visit. Filled by the vehicles. Absent: none.
  Hook<std::optional<VisitState>(const std::string& key)> visitOf{Fill::Vehicles, "PhonePoints.visitOf"};
  // Prompt lines for a person who drives or rides with the player. Filled by the vehicles. Absent: none.
  Hook<std::vector<std::string>(const std::string& key)> rideNote{Fill::Vehicles, "PhonePoints.rideNote"};
  // Sends the person towards the point (run: not walking); how it goes. Filled by the vehicles. Absent:
  // nothing is sent, empty.
  Hook<std::string(bool run, double x, double y, double z, const NPC& npc)> travel{Fill::Vehicles, "PhonePoints.travel"};
  // Asks the game where the entity is (up to 3 s). Filled by the vehicles. Absent: no answer.
  Hook<EntityFacts(const std::string& id)> entityInfo{Fill::Vehicles, "PhonePoints.entityInfo"};
};
PhonePoints& phonePoints();

}  // namespace corvane::npcs
