/*
 * Answers the template catalogue's request for recent events with the bus's events in their public
 * form.
 */
#include "program/events/for_templates.h"

#include "program/events/bus.h"
#include "program/events/event.h"

namespace corvane::events {
namespace {

class ForTemplates final : public templates::EventsPort {
 public:
  // Unqualified, recentEvents would name this member itself.
  templates::List recentEvents(std::string_view id, int n) override { return eventMaps(events::recentEvents(id, n)); }
};

}  // namespace

std::shared_ptr<templates::EventsPort> forTemplates() { return std::make_shared<ForTemplates>(); }

}  // namespace corvane::events
