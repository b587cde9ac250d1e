#pragma once
// One happening on the event bus, and the views of it that templates, triggers, the dashboard and mods
// read. An Event is a value; its data map and its witness list are shared by every copy and never
// change once the event is made, so receivers on any number of tasks read them without a lock.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "program/base/jsonfields.h"
#include "program/base/timestamp.h"
#include "program/link/snapshot.h"
#include "program/templates/jinja_value.h"

namespace corvane::events {

// An immutable value that every copy of an event shares. Reading is all one can do with it.
template <class T>
class Frozen {
 public:
  Frozen() = default;
  explicit Frozen(T value) : value_(std::make_shared<const T>(std::move(value))) {}
  const T& operator*() const { return value_ ? *value_ : empty(); }
  const T* operator->() const { return &**this; }

 private:
  static const T& empty() {
    static const T none{};
    return none;
  }
  std::shared_ptr<const T> value_;
};

template <class T>
void to_json(Json& j, const Frozen<T>& value) {
  j = toJson(*value);
}

struct Event {
  std::int64_t ID = 0;
  corvane::Time Time;
  std::string Kind;
  std::string Text;
  int Importance = 0;
  double X = 0, Y = 0, Z = 0;  // game-world metres; never written out
  std::vector<std::string> Actors;
  Frozen<std::vector<std::string>> Witnesses;
  corvane::Time Expires;
  bool Narrate = false;
  std::string Type;
  Frozen<Json> Data;  // a JSON object, or null for none
  std::string Originator;
  std::string Target;
  bool ShortLived = false;
  std::string Source;

  // The whole record as the dashboard's event list writes it (eventJson leaves out the empty lists and
  // the empty data map).
  static constexpr auto jsonFields() {
    return std::tuple{field("id", &Event::ID),
                      field("time", &Event::Time),
                      field("kind", &Event::Kind),
                      field("text", &Event::Text),
                      field("importance", &Event::Importance),
                      field("actors", &Event::Actors, Omit::Empty),
                      field("witnesses", &Event::Witnesses),
                      field("expires", &Event::Expires),
                      field("narrate", &Event::Narrate),
                      field("type", &Event::Type),
                      field("data", &Event::Data),
                      field("originator", &Event::Originator, Omit::Empty),
                      field("target", &Event::Target, Omit::Empty),
                      field("short_lived", &Event::ShortLived),
                      field("source", &Event::Source, Omit::Empty)};
  }
};

// The JSON form of the whole record.
Json eventJson(const Event& event);

// The public view of an event (16 keys; names looked up now, so they follow renames). The data map is
// the event's own, shared and read-only.
Json publicJson(const Event& event);
// The same as template values.
templates::Map publicMap(const Event& event);
// What the public view reads at one moment: the event and the age text and names as they read then, so
// that the view can be built later exactly as it read.
struct PublicParts {
  Event event;
  std::string ago, originatorName, targetName;
};
PublicParts publicParts(const Event& event);
Json publicJson(const PublicParts& parts);
// The public maps of events, in the given order (the scene functions of the templates show them).
templates::List eventMaps(const std::vector<Event>& events);
// The fields a trigger condition names: the public view without "data", then every data entry under its
// own key (replacing a public entry of that name). Made from the event without changing it.
templates::Map eventFields(const Event& event);

// How long ago t was, as a short English phrase ("just now", "a minute ago", "5 minutes ago").
std::string ago(const Time& t);
// The prompt text of events, one "- text (ago)" line each, or "nothing notable".
std::string eventLines(const std::vector<Event>& events);
// How an event text names a person of the snapshot: its name once it has talked with the player, else
// "a man" or "a woman". May create the person's record (as the NPC store does for anyone in the world).
std::string pedLabel(const Ped& ped);

// The entity ids of the living humans of the snapshot within radius metres (in three dimensions) of a
// point, in snapshot order.
std::vector<std::string> witnessesOf(const Snapshot& world, double x, double y, double z, double radius);

}  // namespace corvane::events
