#pragma once
// The HUD loop: four times a second, or as soon as something visible changed, a fresh draw list is
// built, hashed, and when the hash differs from the last one handed to the overlay window and sent to
// the plug-in as FRAME, its lines, END. render is the one place that decides what is on screen and in
// which order.
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

#include "program/base/hash.h"

namespace corvane::ui {

// The frame text of this moment. The HUD loop only (renders never overlap).
std::string render();
// One pass of the loop: the game UI's sync, render, the apps' sync, and the frame handed on when it
// changed. The HUD loop only; tests call it to take one step.
void hudTick();
// The HUD task: ticks every 250 ms and on every wake until stop.
void runUI(std::stop_token stop);

}  // namespace corvane::ui
