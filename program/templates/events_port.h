#pragma once
// What the template function catalogue needs of the event bus above it, which keeps the ring of recent
// events: a port (program/base/port.h) that program/events/for_templates.cpp implements.
//
// Called from any task rendering a template, many at once, with no lock of ours held.
#include <string_view>

#include "program/base/fill.h"
#include "program/templates/jinja_value.h"

namespace corvane::templates {

struct EventsPort {
  static constexpr Fill kFiller = Fill::Events;
  static constexpr std::string_view kName = "templates.EventsPort";
  virtual ~EventsPort() = default;

  // Up to n unexpired events of the ring, newest first (for a person: those it took part in or
  // witnessed, and every event of importance 4 or more), as their public objects. Absent: none.
  virtual List recentEvents(std::string_view /*id*/, int /*n*/) { return {}; }
};

}  // namespace corvane::templates
