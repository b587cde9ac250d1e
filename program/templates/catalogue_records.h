#pragma once
// The records the template function catalogue shows of the areas above it (a place, the weather, the
// phone's contacts, texts and meetings), which those areas fill through their ports
// (program/templates/<area>_port.h), and what the catalogue answers while they are not there.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "program/base/jsonfields.h"
#include "program/base/timestamp.h"
#include "program/link/snapshot.h"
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
    return std::tuple{field("country", &LocInfo::Country),
                      field("state", &LocInfo::State),
                      field("region", &LocInfo::Region),
                      field("district", &LocInfo::District),
                      field("street", &LocInfo::Street),
                      field("crossing", &LocInfo::Crossing, Omit::Empty),
                      field("landmark", &LocInfo::Landmark),
                      field("landmark_m", &LocInfo::LandmarkM),
                      field("building", &LocInfo::Building, Omit::Empty),
                      field("indoors", &LocInfo::Indoors)};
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

}  // namespace corvane::templates
