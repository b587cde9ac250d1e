#pragma once
// The harvest of the game's own voice lines: each line a ped speaks, from its start message to its end
// message, is cut out of the captured game audio when it is clean and wanted, and kept as a clip of the
// game voice (voices/game/<hash>/harvest-<ms>.wav) or handed to the transcription. The harvest lock guards
// the open tracks, the counters, the last clip's description, the last capture failure and the folder
// estimates; the voice-lines lock serialises the lines.txt files.
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "program/base/clock.h"
#include "program/base/jsonfields.h"
#include "program/npcs/npc.h"
#include "program/speech/pcm.h"

namespace corvane::voices {

// One line being spoken.
struct HarvestTrack {
  SystemTime start{};
  bool overlap = false;
  bool player = false;
};

// Whether a line of this ped may become a voice sample.
bool harvestFor(const std::string& pedID);
// "vspeech" and "vspeechend": on the pipe's message task; they never wait on audio work.
void harvestStart(const std::string& pedID, bool player);
void harvestEnd(const std::string& pedID);

// The rules of a finished line: clean (no overlap, 0.5..15 s, the program's own speech ended at least a
// second before it began), saved (clean, at least 0.7 s), written down (0.4..15 s, the same speech rule).
bool cleanLine(const HarvestTrack& track, Duration d, SystemTime now, SystemTime speechEnd);
bool transcribableLine(Duration d, SystemTime now, SystemTime speechEnd);
// Whether a voice folder takes another clip: at most 9 files, under 40 s by their sizes.
bool folderTakesMore(const std::vector<std::string>& files);

// Peak normalisation: every sample scaled so that the largest reaches peak of full scale; silence (a
// peak under 1) unchanged.
speech::PCM normalizePCM(const speech::PCM& pcm, double peak);

// The capture switch: at start and every 2 s, starts the game-audio capture while anything needs it and
// stops it when nothing does; a failed start waits 30 s more.
void runHarvester(std::stop_token stop);

// The harvester's status map ("active", "enabled", "why", "source", "saved", "discarded", "last",
// "capturing").
Json harvestStatus();

// A transcribed line of a game voice, kept in its lines.txt (case-blind, newest last, 30 at most).
void saveVoiceLine(const std::string& hash, const std::string& name, const std::string& line);
// The newest n lines of the person's game voice, newest first.
std::vector<std::string> voiceLines(int n, const npcs::NPC& npc);

// transcribeWanted as the capture switch last found it (every 2 s): cheap enough for the pipe's task.
bool transcribeWantedLately();

// Open tracks (for tests).
std::size_t openHarvestTracks();

}  // namespace corvane::voices
