#pragma once
// Planned meetings: a person agreed to meet the player at a place, to come over or to pick the player up
// at a later game time. The plan is filed, reminds the player half an hour before and turns into the
// real meeting, visit or ride at its time.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/error.h"
#include "program/base/hook.h"
#include "program/base/jsonfields.h"
#include "program/base/utctime.h"
#include "program/npcs/gameclock.h"
#include "program/npcs/npc.h"

namespace corvane::npcs {

// One meeting as the phone store keeps it (the store and its file are the phone's; the record lives here
// because the planned meetings, the meet-ups and the visits below the phone read and change it).
struct Meeting {
  std::int64_t ID = 0;
  std::string Key;
  std::string CVID;
  std::string Name;
  std::string Place;
  double X = 0, Y = 0, Z = 0;  // the meeting point, world metres; Z 0 means the player's height
  Time Created;
  std::string State;  // pending, traveling, waiting, scheduled; then met, expired or cancelled
  std::string Kind;   // a planned meeting's meet, visit or ride
  UtcTime At;         // a planned meeting's game time; the zero time otherwise
  std::string Dest;
  bool Reminded = false;
  std::string Bring;
  bool Brought = false;
  std::string Plan;
  std::string Entity;
  std::string Note;

  static constexpr auto jsonFields() {
    return std::tuple{field("id", &Meeting::ID),          field("key", &Meeting::Key),
                      field("cv_id", &Meeting::CVID),     field("name", &Meeting::Name),
                      field("place", &Meeting::Place),    field("x", &Meeting::X),
                      field("y", &Meeting::Y),            field("z", &Meeting::Z),
                      field("created", &Meeting::Created), field("state", &Meeting::State),
                      field("kind", &Meeting::Kind, Omit::Empty), field("at", &Meeting::At),
                      field("dest", &Meeting::Dest, Omit::Empty), field("reminded", &Meeting::Reminded, Omit::Empty),
                      field("bring", &Meeting::Bring, Omit::Empty), field("brought", &Meeting::Brought, Omit::Empty),
                      field("plan", &Meeting::Plan, Omit::Empty), field("entity", &Meeting::Entity, Omit::Empty),
                      field("note", &Meeting::Note, Omit::Empty)};
  }
};

// Whether a meeting's state is one that is still stepped (pending, traveling, waiting, scheduled).
bool meetingOpen(std::string_view state);

// A change of the phone store's meetings: the list in creation order and the store's running id. True
// when it changed something (the store is then saved).
using MeetingChange = std::function<bool(std::vector<Meeting>& list, std::int64_t& nextID)>;

// What meetings need of the phone and of the areas that carry them out (a part of the program).
struct MeetingPoints {
  // Runs a change on the meetings under the phone lock; when it changed something the store is saved
  // and the HUD woken. Filled by the phone, which owns the store. Absent: nothing runs (without the
  // phone nobody arranges meetings).
  Hook<void(const MeetingChange& change)> editMeetings{Fill::Phone, "MeetingPoints.editMeetings"};
  // Copies of the meetings in creation order. Filled by the phone. Absent: none.
  Hook<std::vector<Meeting>()> meetingList{Fill::Phone, "MeetingPoints.meetingList"};
  // The newest n messages of the person's text thread. Filled by the phone. Absent: empty.
  Hook<std::string(const std::string& key, int n)> threadText{Fill::Phone, "MeetingPoints.threadText"};
  // The person texts the player (source: who asked for it, "visit"); whether it was sent. Filled by the
  // phone. Absent: false, nothing is sent.
  Hook<bool(const std::string& key, const std::string& text, const std::string& source)> npcTexts{Fill::Phone,
                                                                                                  "MeetingPoints.npcTexts"};
  // A note in the person's text thread. Filled by the phone. Absent: nothing.
  Hook<void(const std::string& key, const std::string& text)> phoneNote{Fill::Phone, "MeetingPoints.phoneNote"};
  // The in-game card with the person's picture. Filled by the in-game UI. Absent: nothing.
  Hook<void(const std::string& key, const std::string& title, const std::string& text)> uiCard{Fill::UI, "MeetingPoints.uiCard"};
  // The name of the place a destination spoken in talk means, for the speaker's entity id; none when nothing fits.
  // Filled by the senses' place finder. Absent: none (a ride then starts without one).
  Hook<std::optional<std::string>(const std::string& place, const std::string& actor)> resolvePlace{
      Fill::Senses, "MeetingPoints.resolvePlace", [](auto&&...) -> std::optional<std::string> { return std::nullopt; }};
  // Starting the real thing. Filled by game control and the phone. Absent: the plan cannot start, and
  // the meeting records why.
  Hook<Result<std::string>(const std::string& reason, const std::string& dest, const std::string& bring, const NPC& npc)>
      startRide{Fill::Vehicles, "MeetingPoints.startRide",
                [](auto&&...) -> Result<std::string> { return fail("rides are not available in this build"); }};
  Hook<Result<std::string>(const std::string& reason, const std::string& bring, const NPC& npc)> startVisit{
      Fill::Vehicles, "MeetingPoints.startVisit",
      [](auto&&...) -> Result<std::string> { return fail("visits are not available in this build"); }};
  Hook<Result<void>(const std::string& place, const NPC& npc)> scheduleMeeting{
      Fill::Phone, "MeetingPoints.scheduleMeeting",
      [](auto&&...) -> Result<void> { return fail("meetings are not available in this build"); }};
};
MeetingPoints& meetingPoints();

// Files a plan (cancelling the person's earlier scheduled one) and tells everyone concerned.
Meeting planLater(std::string_view kind, std::string_view place, std::string_view dest, GameTime at, const NPC& npc);
// Advances one scheduled plan.
void stepPlanned(std::int64_t id);
// Sums up the plan from the text thread (one model call).
void notePlan(std::int64_t id, const NPC& npc);
// Sets a meeting's state and, when given, its note; saves.
void setMeeting(std::int64_t id, std::string_view state, std::string_view note);
// Copies of the meetings, in creation order.
std::vector<Meeting> meetings();
std::optional<Meeting> meetingByID(std::int64_t id);

}  // namespace corvane::npcs
