#pragma once
// An event as a trigger test needs it, made without the bus.
#include <string>

#include "program/events/event.h"

namespace corvane::events::test {

struct EventSpec {
  std::string type;
  std::string text{};
  Json data = Json::object();
  std::string originator{};
  std::string target{};
  std::string kind{};
  int importance = 2;
};

inline Event makeEvent(EventSpec spec) {
  Event e;
  e.Type = std::move(spec.type);
  e.Text = std::move(spec.text);
  e.Data = Frozen<Json>(std::move(spec.data));
  e.Originator = std::move(spec.originator);
  e.Target = std::move(spec.target);
  e.Kind = std::move(spec.kind);
  e.Importance = spec.importance;
  return e;
}

}  // namespace corvane::events::test
