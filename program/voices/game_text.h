#pragma once
// The words of the game's own lines: the lines waiting for them (one per speaker), the decision whether
// to transcribe, the three transcription slots, the cleaning of a transcript, and the line's way into
// the dialogue log, the speaker's history, the voice's examples, the feed, the subtitles and the events.
// One mutex, the game-line mutex, guards the pending lines and the recent texts; it is never held across
// a transcription. Any task unless said.
#include <string>
#include <utility>

#include "program/dialogue/vanilla_speech.h"
#include "program/speech/pcm.h"

namespace corvane::voices {

// Whether game lines are to be written down now.
bool transcribeWanted();
// The player's own character, or a person within the nearby radius + 5 m of the player.
bool speakerNear(const std::string& id);
// Takes one of the 3 transcription slots (each given back 12 s after it was taken); false at once when
// none is free.
bool sttSlot();

// The intake's new game line: it replaces the speaker's pending one (which is logged as not written
// down). Says once per run why lines are not written down when they are not.
void addVanillaPending(const dialogue::VanillaPending& line);
// Gives up on the speaker's pending line (logged as not written down). player: the player's character.
void vanillaUnheard(const std::string& id, bool player = false);
void logVanillaPlaceholder(const dialogue::VanillaPending& line);
// Gives up on the pending lines older than 20 s.
void flushVanillaPending();
// The number of lines waiting (for tests and the status).
std::size_t vanillaPendingCount();

// (clean text, accepted) of a transcript: music, brackets, a radio passenger's lines and the repeat of a
// sentence within 120 s are rejected.
std::pair<std::string, bool> cleanVanillaText(const std::string& id, const std::string& transcript);

// Writes down a harvested game line (a clip at 24 kHz; hash the voice hash text or ""). Blocks for the
// transcription: run it on a task of its own.
void transcribeVanilla(const std::string& id, const std::string& hash, const std::string& name, bool player,
                       const speech::PCM& clip);

// One-line status for the dashboard, and the once-per-run notice when lines aren't written down.
std::string vanillaTextStatus();
void noteVanillaTextStatus();

}  // namespace corvane::voices
