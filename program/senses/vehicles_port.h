#pragma once
// What the senses need of the vehicles and visits above them: a port (program/base/port.h) that
// program/vehicles/for_senses.cpp implements.
#include <string>
#include <string_view>

#include "program/base/fill.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::senses {

struct VehiclesPort {
  static constexpr Fill kFiller = Fill::Vehicles;
  static constexpr std::string_view kName = "senses.VehiclesPort";
  virtual ~VehiclesPort() = default;

  // Keeps the player's current ride from each new snapshot; called by the line consumer only. Absent:
  // nothing.
  virtual void notePlayerCar(const Snapshot& /*current*/) {}
  // Grants the one red-light remark of the current ride; called by the line consumer's detectors. Absent:
  // true (without rides, the event's own window alone keeps it from repeating).
  virtual bool claimRedLight() { return true; }
  // Watches a person who just left the player's car (waits for seconds; called in a job of its own).
  // Absent: nothing.
  virtual void afterLeftPlayersCar(const std::string& /*id*/) {}
  // The two hostility tests are called wherever a prompt or the phone's guard asks whether a person is
  // against the player: any task.
  // The person is the player's enemy by relation. Absent: false.
  virtual bool hostileToPlayer(const npcs::NPC& /*npc*/) { return false; }
  // A hostile visit of the person (by record key) to the player runs and has not failed. Absent: false.
  virtual bool hostileVisit(const std::string& /*key*/) { return false; }
  // The interior at a point (1 and above: inside). Called in a local interaction's job. Absent: 0, outdoors.
  virtual int interiorAt(double /*x*/, double /*y*/, double /*z*/) { return 0; }
  // Up to two bystanders near the point of a death react aloud and remember it (called on a task of its
  // own: a delayed job). Absent: nothing, nobody else reacts.
  virtual void witnessesReact(const std::string& /*id*/, const std::string& /*text*/, double /*x*/, double /*y*/,
                              double /*z*/) {}
};

}  // namespace corvane::senses
