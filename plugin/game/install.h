#pragma once

namespace corvane::plugin::game {

// Registers the game-control area's commands and frame work (the talking upkeep, queued key presses once
// the game is ready) and gives the world sampler the moved-person table. Run by the plug-in's init after
// the world's step; running it again changes nothing.
void install();

}  // namespace corvane::plugin::game
