#pragma once
// The game's own voices around Corvane.exe's: the muting of the people chosen by MUTE, MUTEIDS, NEEDPEDS
// and NEEDVOICE, the silent stock lines that keep the game's lip sync going for people who speak with
// Corvane.exe's voices, voice samples (SAMPLE) with their 6 s shield, the reports of game speech
// ("vspeech", "vspeechend"), facial clips (FACE, JAW) and paired animations (PAIR). Game thread only.
#include <cstddef>
#include <cstdint>

#include "common/link_args.h"

namespace corvane::plugin::game {

using link::EntityId;

// The 72-byte speech-line record the game's speech native reads, naming the line cut to limit bytes (at
// most 63). One static record: valid until the next call.
const void* gameSpeechRecord(const char* name, std::size_t limit);

// mute true: every listed person that is not parked or protected gets game-speech volume 1.0 when
// exempt (needed by id or by a non-zero voice, or outside the list in list mode), else 0.0. mute false:
// every unprotected listed person gets 1.0 and the speech reset. Nothing while the volume native is off.
void applyMuteList(bool mute);
// Stops the game speech of every muted listed person while muting is on (the slow-frame pass).
void stopMutedPeople();
// SAMPLE: makes the person say the game line and shields it from the muting for 6 s.
void playSpeechSample(const EntityId& person, const char* line);
bool isParkedIdBusy(const EntityId& person);

// The game-speech reports of one frame (section 18): the player and the people around.
void sampleAllSpeech();
// The speech tracking table emptied (for tests of the static plug-in).
void resetSpeechReports();

// FACE and JAW, and the deferred FACE retry of every frame.
void registerFaceCommands();
void retryPendingFace();

// The paired-animation work of every ready frame (section 11d), and its end on request.
void pairedAnimationFrame();
void endPairedAnimation();

// Installs all of the above: the commands, the frame sections and the routines of game control.
void installGameVoices();

}  // namespace corvane::plugin::game
