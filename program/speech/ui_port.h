#pragma once
// What the speech needs of the in-game UI above it, which shows the subtitles and the HUD's status line and
// knows what the game-UI script can do: a port (program/base/port.h) that program/ui/for_speech.cpp implements.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "program/base/fill.h"

namespace corvane::speech {

struct UiPort {
  static constexpr Fill kFiller = Fill::UI;
  static constexpr std::string_view kName = "speech.UiPort";
  virtual ~UiPort() = default;

  // Subtitles, called by the speech player; a line's subtitle also from the narrator, the mod API's say
  // route and the game lines' transcription. Absent: no subtitles.
  // A line's subtitle: speaker id, name, text, colour as RRGGBBAA or 0 for the default, volume class.
  virtual void showSubtitle(const std::string& /*id*/, const std::string& /*name*/, const std::string& /*text*/,
                            std::uint32_t /*colour*/, const std::string& /*kind*/) {}
  // Keeps the newest subtitle for at least this long.
  virtual void subtitleUntil(std::chrono::milliseconds /*atLeast*/) {}

  // The game-UI script reported that it can play sounds in the world (its "aud" flag). Called by the speech
  // player. Absent: false, so the program plays every line itself.
  virtual bool scriptPlaysSounds() { return false; }

  // Push-to-talk's view of the UI, called on the line consumer (the game's keys), the mod API's hotkey route
  // and the shared pool's transcription.
  // The person picked for voice chat (an entity id, "" for none). Absent: nobody picked.
  virtual std::string voicePicked() { return {}; }
  // The HUD's status line for so long; "" clears it. Absent: no status.
  virtual void setStatus(const std::string& /*text*/, std::chrono::milliseconds /*lasts*/) {}
};

}  // namespace corvane::speech
