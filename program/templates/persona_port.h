#pragma once
// What the template function catalogue and the actor objects need of the personas above them, which
// write biographies and know roles, postures, chattiness and the cars around a person: a port
// (program/base/port.h) that program/persona/for_templates.cpp implements.
//
// Every function may be called from any task rendering a template, many at once, with no lock of ours
// held; the implementation takes its own locks and must not render a template while holding one.
#include <string>
#include <string_view>

#include "program/base/fill.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::templates {

struct PersonaPort {
  static constexpr Fill kFiller = Fill::Persona;
  static constexpr std::string_view kName = "templates.PersonaPort";
  virtual ~PersonaPort() = default;

  // The full persona text (biography and quirks). Absent: empty.
  virtual std::string bioText(const npcs::NPC& /*npc*/) { return {}; }
  // Whether a car lies within radius of the person: parked and empty, or (driven) driven slowly by an
  // ordinary person. Absent: false.
  virtual bool nearestCar(const Snapshot& /*world*/, bool /*driven*/, double /*radius*/, const Ped& /*ped*/) {
    return false;
  }
  // The posture from the scenario a person plays. Absent: empty.
  virtual std::string postureOf(const Ped& /*ped*/) { return {}; }
  // The chattiness factor of a person. Absent: 1.
  virtual double chattiness(const Ped& /*ped*/) { return 1.0; }
  // The guard half of a person's role. Absent: false.
  virtual bool guardRole(const Ped& /*ped*/) { return false; }
};

}  // namespace corvane::templates
