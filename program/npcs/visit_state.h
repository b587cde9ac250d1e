#pragma once
// A person's visit to someone, as the areas below the vehicles read it (the companions' port answers it).
// It lives in the NPC store, below all of them.
#include <string>

#include "program/base/timestamp.h"

namespace corvane::npcs {

struct VisitState {
  std::string Target;  // "player" or an entity id
  std::string State;   // the visit's state ("arrived" and "failed" end it)
  std::string Entity;  // the visitor's entity id
  Time Started;        // when the visit began; zero when not known
};

}  // namespace corvane::npcs
