#pragma once
// The catalogue of built-in template functions, registered by category in catalogue order (the order in
// which the listing describes them; an alias follows its function, and the senses register their own
// functions after these). Shared by the files of the catalogue only.
#include <string>

#include "program/templates/actors.h"
#include "program/templates/decorators.h"
#include "program/templates/function_args.h"

namespace corvane::templates {

// Every function of the catalogue, in catalogue order. Once per program, at start.
void registerCatalogue();

void registerActorFunctions();
void registerPersistentFunctions();
// "Relationships" and "Phone", interleaved as the catalogue lists them.
void registerRelationshipFunctions();
// The first three of "World": the place functions.
void registerLocationFunctions();
void registerPackageFunctions();
void registerEquipmentFunctions();
void registerPlayerFunctions();
// The rest of "World": weather, clocks and the world block.
void registerWorldFunctions();
void registerSceneFunctions();
void registerMemoryFunctions();
void registerMoodFunctions();
void registerActionFunctions();
void registerGameSystemFunctions();

// Argument i as a person's id (see actorID); absent gives "".
inline std::string argActor(const List& args, std::size_t i) { return actorID(argOr(args, i)); }

// The entry under key in the actor object of argument i, built once per render.
inline Value actorKey(const List& args, std::size_t i, std::string_view key) {
  Value object = actorObjectOnce(argActor(args, i));
  if (object.kind() != Value::Kind::Map) return Value();
  auto it = object.asMap().find(key);
  return it == object.asMap().end() ? Value() : it->second;
}

}  // namespace corvane::templates
