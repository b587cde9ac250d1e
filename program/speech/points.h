#pragma once
// The speech area's registration points (a part of the program), reached through speechPoints(). The
// utterance queue and its player call into areas built above this one (the in-game UI, the runtime tables
// of the senses, the dialogue engine); each fills its points from its install step, and until then a call
// answers what the comment says for "absent". The voices are reached through their port (voices_port.h).
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/base/hook.h"
#include "program/link/snapshot.h"

namespace corvane::speech {

struct SpeechPoints {
  // Subtitles (filled by the in-game UI): a line's subtitle (speaker id, name, text, colour as RRGGBBAA
  // or 0 for the default, volume class), and the newest subtitle kept for at least a duration. Absent:
  // no subtitles. Called by the speech player; a line's subtitle also from the narrator, the mod API's say
  // route and the game lines' transcription.
  Hook<void(const std::string& id, const std::string& name, const std::string& text, std::uint32_t colour,
            const std::string& kind)>
      showSubtitle{Fill::UI, "SpeechPoints.showSubtitle"};
  Hook<void(std::chrono::milliseconds atLeast)> subtitleUntil{Fill::UI, "SpeechPoints.subtitleUntil"};

  // The game-UI script reported that it can play sounds in the world (its "aud" flag; filled by the
  // in-game UI's bridge). Called by the speech player. Absent: false, so the program plays every line itself.
  Hook<bool()> scriptPlaysSounds{Fill::UI, "SpeechPoints.scriptPlaysSounds"};

  // A radio station's name by hash, from the runtime tables (filled by the senses). Absent: empty (an
  // unknown station counts as on). Called by the speech player and the game lines' transcription.
  Hook<std::string(std::int64_t station)> stationName{Fill::Senses, "SpeechPoints.stationName"};

  // Push-to-talk hands the transcribed words on as the player's line (target, text, source, and the
  // recording's loudness per 250 ms piece; filled by the dialogue engine). Absent: the words are dropped
  // with the error "the dialogue isn't available". Called on the shared pool, after the transcription.
  Hook<Result<void>(const std::string& target, const std::string& text, const std::string& source,
                    const std::vector<double>& loudness)>
      playerSays{Fill::Dialogue, "SpeechPoints.playerSays"};
  // The person picked for voice chat in the in-game UI (an entity id, "" for none), and the HUD's status
  // line (text, how long; "" clears it). Filled by the in-game UI; absent: nobody picked, no status.
  // Called by push-to-talk: on the line consumer (the game's keys), the mod API's hotkey route and the
  // shared pool's transcription.
  Hook<std::string()> voicePicked{Fill::UI, "SpeechPoints.voicePicked"};
  Hook<void(const std::string& text, std::chrono::milliseconds lasts)> setStatus{Fill::UI, "SpeechPoints.setStatus"};

  // Whether a person is knocked out (filled by the senses). Absent: down but not dead by the snapshot
  // alone (the game's dying state), without the ragdoll and knock-down history. Any task: the senses keep
  // that history under their own lock.
  Hook<bool(const Ped& ped)> unconscious{Fill::Senses, "SpeechPoints.unconscious",
                                         [](const Ped& ped) { return !ped.Dead && ped.Down; }};
};
SpeechPoints& speechPoints();

}  // namespace corvane::speech
