#pragma once
// Registration points through which the actor objects and the template function catalogue reach the
// phone above them: a part of the program, cataloguePoints(). Each of those
// fills its points from its install step; until then a call answers what the comment says for
// "absent", which is what the catalogue answers when that subsystem knows nothing. The other areas above
// answer through one port each (program/templates/<area>_port.h). The records and helpers here are the
// catalogue's own, whoever fills them.
//
// Every point may be called from any task, many at once, with no lock of ours held; a provider takes
// its own locks and must not render a template while holding one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "program/base/hook.h"
#include "program/base/jsonfields.h"
#include "program/base/timestamp.h"
#include "program/gamedata/runtimedata.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"
#include "program/npcs/npclines.h"
#include "program/templates/jinja_value.h"

namespace corvane::templates {

// Where a person is, as get_location shows it.
struct LocInfo {
  std::string Country;
  std::string State;
  std::string Region;
  std::string District;
  std::string Street;
  std::string Crossing;
  std::string Landmark;
  double LandmarkM = 0;
  std::string Building;
  bool Indoors = false;

  static constexpr auto jsonFields() {
    return std::tuple{field("country", &LocInfo::Country),   field("state", &LocInfo::State),
                      field("region", &LocInfo::Region),     field("district", &LocInfo::District),
                      field("street", &LocInfo::Street),     field("crossing", &LocInfo::Crossing, Omit::Empty),
                      field("landmark", &LocInfo::Landmark), field("landmark_m", &LocInfo::LandmarkM),
                      field("building", &LocInfo::Building, Omit::Empty), field("indoors", &LocInfo::Indoors)};
  }
};

// The weather of a snapshot in words, whether rain falls now, and the words for the weather to come
// (", turning cloudy"; empty when none is coming), which the world block puts right after the text.
struct WeatherNow {
  std::string Text;
  bool Raining = false;
  std::string Next;
};

// One contact on the player's phone.
struct PhoneContact {
  std::string CVID;
  std::string Key;  // the person's store key
  std::string Name;
  std::string Level;  // the relation level word
  std::int64_t Unread = 0;
  std::string Last;  // the last text, "You: " in front when the player sent it
};

// One text of a phone thread.
struct PhoneMessage {
  std::string From;  // "player", or the sender's key
  std::string Text;
  corvane::Time Time;
};

// A meeting agreed over the phone that is still open.
struct PhoneMeeting {
  std::string Place;
  std::string State;
  corvane::Time Created;
};

// What the catalogue answers while the relations, the senses' place model and the senses' weather are
// not there: the stranger's empty relation of b seen from a; only the country and the state; the
// current weather's name (the coming one's once the blend is half way), raining from 0.05 of rain.
Value strangerRelation(std::string_view a, std::string_view b);
LocInfo locationUnknown(std::string_view id);
// A location as the one prompt line the replies read ("Country: …; Area: …; Street: …; …; outdoors").
std::string locationText(const LocInfo& at);
WeatherNow weatherOfSnapshot(const Snapshot& world);

struct CataloguePoints {
  // --- Phone ---
  // The player's contacts, newest last text first. Filled by the phone. Absent: none.
  Hook<std::vector<PhoneContact>()> phoneContacts{Fill::Phone, "CataloguePoints.phoneContacts"};
  // The texts under a relation key, oldest first. Filled by the phone. Absent: none.
  Hook<std::vector<PhoneMessage>(const std::string& key)> textThread{Fill::Phone, "CataloguePoints.textThread"};
  // The open meeting with the person of a relation key. Filled by the phone. Absent: none.
  Hook<std::optional<PhoneMeeting>(const std::string& key)> pendingMeeting{Fill::Phone, "CataloguePoints.pendingMeeting"};
};
CataloguePoints& cataloguePoints();

}  // namespace corvane::templates
