#pragma once
// What the NPC store needs of the events above it, which run the event bus and the mods' per-person
// fields: a port (program/base/port.h) that program/events/for_npcs.cpp implements.
#include <string>
#include <string_view>

#include "program/base/fill.h"
#include "program/base/jsonfields.h"

namespace corvane::npcs {

// One event as the NPC store hands it to the event bus.
struct Event {
  std::string Type;
  Json Data;
  std::string Originator;
  std::string Target;
  std::string Text;
  int Importance = 0;
  bool ShortLived = false;
};

struct EventsPort {
  static constexpr Fill kFiller = Fill::Events;
  static constexpr std::string_view kName = "npcs.EventsPort";
  virtual ~EventsPort() = default;

  // Per-person fields of mods, after a person spoke. Called on the shared pool. Absent: nothing.
  virtual void metaEnsure(const std::string& /*id*/) {}
  // One event of the bus. Called on the shared pool and in the task of a persisting or a recall.
  // Absent: nothing.
  virtual void emitEvent(const Event& /*event*/) {}
};

}  // namespace corvane::npcs
