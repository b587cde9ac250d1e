#pragma once
#include "program/base/program.h"

namespace corvane::phone {

// Installs the phone: the store of the save chain (loaded with the chain, saved at the exit when a save
// is owed), the meetings task, the move of a record's threads and meetings to its new key, and the
// phone's answers to the points that wait for it (the NPC store's meetings, the dialogue's own texts,
// the template catalogue's contacts, threads and meetings). Installs the areas it builds on first; a
// second call does nothing.
void install(Program& program);

}  // namespace corvane::phone
