#pragma once
// What the NPC store needs of the memory area above it, which keeps what people remember and how they
// stand with each other: a port (program/base/port.h) that program/memory/for_npcs.cpp implements.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/fill.h"

namespace corvane::npcs {

// A relationship as seen from one side.
struct RelationView {
  std::string With;      // the other's store key ("player" for the player)
  std::string WithName;  // the other's display name
  std::string Level;     // the level word ("stranger", "friend", "enemy", ...)
  double Familiarity = 0;
  bool Contact = false;  // they exchanged numbers
};

struct MemoryPort {
  static constexpr Fill kFiller = Fill::Memory;
  static constexpr std::string_view kName = "npcs.MemoryPort";
  virtual ~MemoryPort() = default;

  // Clearing and saving records, without the store lock, in the task that clears or saves them (a
  // dashboard route, a persisting, the store's saver task).
  // Forgets the memories of these store keys. Absent: nothing.
  virtual void deleteMemoriesOf(const std::vector<std::string>& /*keys*/) {}
  // Forgets every relation of these store keys. Absent: nothing.
  virtual void deleteRelationsOf(const std::vector<std::string>& /*keys*/) {}
  // Writes the relations, a failure logged by the save. Absent: nothing.
  virtual void saveRelations() {}

  // Whether the player and the person (store key) exchanged numbers. Called wherever the store asks
  // whether a person knows the player's name (any task). Absent: false.
  virtual bool contactWithPlayer(std::string_view /*key*/) { return false; }

  // Resolving people, in a reply's task (the friend-of-a-friend note) and on an action's run (giving a
  // nickname).
  // A person's relationships with at least that familiarity, most familiar first. Absent: none.
  virtual std::vector<RelationView> relationsOf(std::string_view /*id*/, double /*minimum*/) { return {}; }
  // The relationship of a with b as seen from a. Absent: none (a stranger).
  virtual std::optional<RelationView> relationOf(std::string_view /*a*/, std::string_view /*b*/) {
    return std::nullopt;
  }
  // Adds a memory to a person. Absent: nothing is remembered.
  virtual void addMemory(std::string_view /*id*/, const std::string& /*text*/) {}
};

}  // namespace corvane::npcs
