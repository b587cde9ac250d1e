#pragma once
// Meet-ups two people the player knows agreed on: a place and a game time. The plans live in
// npc_meetups.json in the folder of the current save chain; a pass every 3 s starts those the player
// comes by (both people are brought to the place and sent off together) and expires the missed ones.
//
// One mutex, the meet-up lock, guards the list, the running id and which chain's file was loaded; it is
// released while a meet-up is staged (that waits for the game). The talk targets have a lock of their own.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "program/actions/action_def.h"
#include "program/base/jsonfields.h"
#include "program/base/timestamp.h"
#include "program/base/utctime.h"
#include "program/link/snapshot.h"
#include "program/npcs/gameclock.h"
#include "program/npcs/npc.h"
#include "platform/error.h"

namespace corvane::companions {

struct NPCMeetup {
  std::int64_t ID = 0;
  std::string AKey, AName;  // the one who proposed it
  std::string BKey, BName;
  std::string Place;
  double X = 0, Y = 0, Z = 0;
  UtcTime At;  // the agreed game time
  Time Created;
  std::string State;  // planned, happening; then happened, expired or cancelled
  std::string Note;

  static constexpr auto jsonFields() {
    return std::tuple{field("id", &NPCMeetup::ID),
                      field("a_key", &NPCMeetup::AKey),
                      field("a_name", &NPCMeetup::AName),
                      field("b_key", &NPCMeetup::BKey),
                      field("b_name", &NPCMeetup::BName),
                      field("place", &NPCMeetup::Place),
                      field("x", &NPCMeetup::X),
                      field("y", &NPCMeetup::Y),
                      field("z", &NPCMeetup::Z),
                      field("at", &NPCMeetup::At),
                      field("created", &NPCMeetup::Created),
                      field("state", &NPCMeetup::State),
                      field("note", &NPCMeetup::Note, Omit::Empty)};
  }
};

inline constexpr std::size_t kMeetupsKept = 60;

// The file of the current save chain.
std::filesystem::path meetupFile();
// Copies of all meet-ups, newest first (loads the file on first use).
std::vector<NPCMeetup> npcMeetups();
// Loads the current chain's file unless it is loaded already; a meet-up an exit left "happening" is
// "planned" again.
void muLoad();
// Writes the list (cut to its newest 60 first); a failure is logged, and the next pass tries again.
Result<void> muSave();
// Forgets the list in memory; the next use loads the current chain's file.
void muClear();

// The filter of a speaker's actions towards a target ("player", "self", "phone", "" or a person's id);
// remembers whom the speaker addresses.
std::vector<actions::ActionPtr> actionsForTarget(const std::vector<actions::ActionPtr>& list,
                                                 const std::string& speaker, const std::string& target);
// The person a speaker is addressing now; empty when none.
std::string talkTargetOf(std::string_view speaker);

// The persistent character a name stands for, made persistent when needed.
Result<npcs::NPC> personaFor(std::string_view name);
// Plans a meet-up of the speaker with "with" at "place", "time"; the text for the feed, or the refusal.
Result<std::string> planMeetup(const actions::Params& params, const npcs::NPC& npc);

// The work of MeetPlayer: a meeting with the player at the place (the phone's meetings); the text
// "<name> will meet you at <place>", or the refusal.
Result<std::string> meetPlayer(const std::string& place, const npcs::NPC& npc);

// One pass at the given game time: expires the missed plans and returns those that start now (their
// state "happening"), saving when anything changed.
std::vector<NPCMeetup> meetupPass(const Snapshot& world, npcs::GameTime now);
// Brings both people to the place and sends them off together.
Result<void> stageMeetup(const Snapshot& world, const NPCMeetup& meetup);
// Marks a staged meet-up happened, or expired with the error.
void finishMeetup(const NPCMeetup& meetup, const Result<void>& staged);
// The task: a pass every 3 s while the game plays.
void runNPCMeetups(std::stop_token stop);

}  // namespace corvane::companions
