#pragma once
// What the event bus and its triggers need of the web area above them, which keeps the dashboard's bus
// log and the mod registry: a port (program/base/port.h) that program/web/for_events.cpp implements.
#include <string>
#include <string_view>

#include "program/base/fill.h"
#include "program/events/event.h"

namespace corvane::events {

struct WebPort {
  static constexpr Fill kFiller = Fill::Web;
  static constexpr std::string_view kName = "events.WebPort";
  virtual ~WebPort() = default;

  // The dashboard's bus log (the event's public view). Called in the task that emits the event (any
  // task), so it must not wait. Absent: nothing.
  virtual void logBus(const Event& /*event*/) {}
  // A mod registered something (triggers, actions). Called on the mod API's routes. Absent: nothing.
  virtual void noteMod(const std::string& /*mod*/) {}
};

}  // namespace corvane::events
