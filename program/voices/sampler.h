#pragma once
// The voice sampler and the automatic cloner. The sampler tells the plug-in which people near the player
// still lack voice samples (NEEDPEDS) and makes a person say a stock game line (SAMPLE) so that the
// harvest can record it, within a pacing table (any ped, a voice, a ped); the cloner clones each game
// voice whose harvested clips are long enough. One lock, the sampling lock, guards the request times,
// the counts and the last NEEDPEDS list; the limit checks and the updates after them are one step.
#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "program/npcs/npc.h"

namespace corvane::voices {

// The eight contexts asked for in turn, per voice.
std::span<const std::string_view> sampleContexts();

bool samplingWanted();
// Whether the person's game voice still needs samples (under 5 s harvested, fewer than 16 asks).
bool needsSample(const npcs::NPC& npc);
bool voiceNeedsSample(const std::string& pedID);
// A SAMPLE went to this ped less than 8 s ago and its line was not handled yet.
bool sampleRequested(const std::string& pedID);
// Sends SAMPLE when every limit allows; whether it was sent. Any task.
bool requestSample(const std::string& pedID, const npcs::NPC& npc);
// The harvest handled the requested line (saved or not).
void sampleDone(const std::string& pedID, bool saved);
// Sends NEEDPEDS when the list changed.
void sendNeededVoices();

// The sampler task: every second, with the lists every third.
void runVoiceSampler(std::stop_token stop);
// One pass of the automatic cloner: the clone attempts it made (at most 3). Waits for the clone gate's
// pacing; a plan limit ends the pass.
int autoClonePass(std::stop_token stop);
// The automatic cloner task: a pass every 10 s.
void runAutoClone(std::stop_token stop);

// Waits until the clone gate would let a new clone of the engine through: "" then, else the reason the
// run must end (the plan's limit) or that the stop came. A rate-limit pause and the pacing are waited out.
// cancelled, when given, is asked about once a second and ends the wait as a stop does.
std::string waitForCloneGate(const std::string& engine, std::stop_token stop,
                             const std::function<bool()>& cancelled = {});

}  // namespace corvane::voices
