/*
 * Passes the NPC store's calls on to the event bus, without any state of its own.
 */
#include "program/events/for_npcs.h"

#include "program/events/bus.h"
#include "program/events/trigger_meta.h"

namespace corvane::events {
namespace {

class ForNpcs final : public npcs::EventsPort {
 public:
  // The qualifier is needed: a plain metaEnsure would find this member and call itself forever.
  void metaEnsure(const std::string& id) override { events::metaEnsure(id); }
  void emitEvent(const npcs::Event& e) override {
    // A field added to the store's event reaches the bus only once it is listed here.
    events::emitEvent({.Type = e.Type,
                       .Data = e.Data,
                       .Originator = e.Originator,
                       .Target = e.Target,
                       .Text = e.Text,
                       .Importance = e.Importance,
                       .ShortLived = e.ShortLived});
  }
};

}  // namespace

std::shared_ptr<npcs::EventsPort> forNpcs() { return std::make_shared<ForNpcs>(); }

}  // namespace corvane::events
