#pragma once
// The meeting record as the phone's store keeps it, for the areas below the phone that read and change
// meetings through their ports (the companions' meet-ups, the vehicles' visits). The store, its file, the
// meetings and the planned meetings are the phone's (program/phone/meetings.h, program/phone/planned.h).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "program/base/jsonfields.h"
#include "program/base/utctime.h"

namespace corvane::npcs {

// One meeting as the phone store keeps it.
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
    return std::tuple{field("id", &Meeting::ID),
                      field("key", &Meeting::Key),
                      field("cv_id", &Meeting::CVID),
                      field("name", &Meeting::Name),
                      field("place", &Meeting::Place),
                      field("x", &Meeting::X),
                      field("y", &Meeting::Y),
                      field("z", &Meeting::Z),
                      field("created", &Meeting::Created),
                      field("state", &Meeting::State),
                      field("kind", &Meeting::Kind, Omit::Empty),
                      field("at", &Meeting::At),
                      field("dest", &Meeting::Dest, Omit::Empty),
                      field("reminded", &Meeting::Reminded, Omit::Empty),
                      field("bring", &Meeting::Bring, Omit::Empty),
                      field("brought", &Meeting::Brought, Omit::Empty),
                      field("plan", &Meeting::Plan, Omit::Empty),
                      field("entity", &Meeting::Entity, Omit::Empty),
                      field("note", &Meeting::Note, Omit::Empty)};
  }
};

// Whether a meeting's state is one that is still stepped (pending, traveling, waiting, scheduled).
bool meetingOpen(std::string_view state);

// A change of the phone store's meetings: the list in creation order and the store's running id. True
// when it changed something (the store is then saved).
using MeetingChange = std::function<bool(std::vector<Meeting>& list, std::int64_t& nextID)>;

}  // namespace corvane::npcs
