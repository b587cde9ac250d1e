#pragma once
// Who fills a point: one of the program's areas, in the order the entry installs them (program/areas.cpp).
// A point names its filler in code so that the program can list what still waits, and a test can fail
// when an installed area leaves one of its points empty or an area other than the named one fills it.
#include <string_view>

namespace corvane {

enum class Fill {
  Config,
  GameData,
  Link,
  SessionLog,
  Chains,
  Ai,
  Npcs,
  Templates,
  Events,
  Speech,
  Memory,
  Persona,
  Dialogue,
  Senses,
  Actions,
  Companions,
  Vehicles,
  Web,
  Phone,
  UI,
  Voices,
  Plugins,
};

// The filler as the log names it ("memory", "NPC store").
std::string_view fillName(Fill fill);
// The install name of the area that fills it ("memory"), which is also its folder under program/.
std::string_view fillArea(Fill fill);

}  // namespace corvane
