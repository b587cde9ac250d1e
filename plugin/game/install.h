#pragma once

namespace corvane::plugin::game {

// Registers the game-control area's commands, ACT verbs and frame sections (deferred weapon steps, the
// moved-person guard, the placement hold, the package upkeep, the talking upkeep), fills the routines
// of game control it carries out and gives the world sampler the moved-person table, the people the
// plug-in keeps and the companion slots. Run by the plug-in's init after the world's step; running it
// again changes nothing.
void install();

}  // namespace corvane::plugin::game
