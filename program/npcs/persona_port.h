#pragma once
// What the NPC store needs of the personas above it, which know what a ped model fixes, jobs, traits and
// who knows whom: a port (program/base/port.h) that program/persona/for_npcs.cpp implements.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "program/base/fill.h"
#include "program/gamedata/data.h"
#include "program/npcs/npc.h"

namespace corvane::npcs {

struct PersonaPort {
  static constexpr Fill kFiller = Fill::Persona;
  static constexpr std::string_view kName = "npcs.PersonaPort";
  virtual ~PersonaPort() = default;

  // A new record's fields from its ped model, all under the store lock (they must not take it): the
  // first four on the line consumer, by the snapshot observer; enforceModelJob as the store is loaded.
  // Absent: the fields stay as they are.
  // The model's name for a model key; absent: empty.
  virtual std::string modelNameFor(const std::string& /*modelKey*/) { return {}; }
  // The type text ("ambient civilian · female · ..."); absent: empty, the record's own is kept.
  virtual std::string pedTypeText(const std::string& /*modelName*/, bool /*male*/, const std::string& /*group*/,
                                  std::int64_t /*popType*/) {
    return {};
  }
  // Notes what the person was doing and where when first seen. Absent: nothing.
  virtual void noteFirstSeen(NPC& /*npc*/, const PedFacts& /*ped*/) {}
  // Fits the age and the job to what the model fixes. Absent: nothing.
  virtual void fitToModel(NPC& /*npc*/) {}
  // Gives a loaded record the job its model fixes. Absent: nothing.
  virtual void enforceModelJob(NPC& /*npc*/) {}

  // The persona paragraph's pieces, in the task that describes the persona (a reply's, a route's, any).
  // The strongest traits, at most count, as phrases; absent: empty.
  virtual std::string traitsLens(int /*count*/, const NPC& /*npc*/) { return {}; }
  // The note on the person's flirting; absent: empty.
  virtual std::string sexualNote(const NPC& /*npc*/) { return {}; }

  // How well a knows b, 0 to 1. Called in a reply's task and in the Game Master's scene turn. Absent: 0
  // (a stranger).
  virtual double familiarity(std::string_view /*a*/, std::string_view /*b*/) { return 0; }

  // Writing a usual day: on the shared pool and from the dashboard's route; scheduleFitsJob in
  // ensureSchedule's caller's task.
  // The person's job class ("construction", ...). Absent: empty.
  virtual std::string jobKind(const NPC& /*npc*/) { return {}; }
  // The named place of the person's occupation near (x, y). Absent: none.
  virtual std::optional<Place> jobVenue(const NPC& /*npc*/, double /*x*/, double /*y*/) { return std::nullopt; }
  // Whether a place suits a job class. Absent: every place suits.
  virtual bool jobFits(const std::string& /*jobKind*/, const Place& /*place*/) { return true; }
  // Who the person is, for the prompt. Absent: the biography's summary, else the quick biography's
  // background.
  virtual std::string bioText(const NPC& npc) {
    return npc.Bio ? npc.Bio->Summary : npc.Quick ? npc.Quick->Background : "";
  }
  // Whether a usual day fits the person's job. Absent: it fits.
  virtual bool scheduleFitsJob(const NPC& /*npc*/) { return true; }

  // A new persistent character, in its enrichment on the shared pool.
  // What the person's ped model fixes about them (age band, job, money), for the naming prompt. Absent:
  // empty.
  virtual std::string modelTruth(const NPC& /*npc*/) { return {}; }
  // Writes the biography from its seed text; whether one was written. Absent: false (an empty biography
  // marked "persist" is kept).
  virtual bool writeBio(const std::string& /*key*/, const std::string& /*seed*/) { return false; }

  // The age band of the person's model applied to an age. Called on the shared pool as a new persistent
  // character is filled in, and where a biography is written. Absent: the age unchanged.
  virtual std::int64_t clampAge(const NPC& /*npc*/, std::int64_t age) { return age; }
};

}  // namespace corvane::npcs
