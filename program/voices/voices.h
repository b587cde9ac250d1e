#pragma once
// The voice a person speaks with on the hosted engines: which of the designed, cloned, interim and stock
// voices it is now, the calls speech synthesis makes while it picks one for a line (a design running,
// the wait for it, the interim match, library voices, refusals and their rescue), and the two tasks
// around them: previews of library voices one at a time, and designs started ahead for the people near
// the player.
#include <chrono>
#include <stop_token>
#include <string>
#include <utility>

#include "program/npcs/npc.h"

namespace corvane::voices {

struct EffectiveVoice {
  std::string Voice;
  // "override", "designed", "cloned", "matched (own voice pending)" or "stock"
  std::string Kind;
};
// No side effects: starts neither a clone nor a design.
EffectiveVoice effectiveVoice(const npcs::NPC& npc);

// Whether a design for this engine and person is queued or running.
bool designBusy(const std::string& engine, const npcs::NPC& npc);
// Polls designBusy every 250 ms; once no design runs, designedVoiceReady; "" when the limit passes first.
std::string waitDesigned(const std::string& engine, std::chrono::milliseconds limit, const npcs::NPC& npc);
// The closest library voice of the engine and the person's sex while their own is pending: "" when voice
// design is off or nothing scores 0.4 or more.
std::string interimVoice(const std::string& engine, const npcs::NPC& npc);
// Whether any library entry has this voice id.
bool isLibraryVoice(const std::string& voiceID);
// Whether a synthesis error is the service refusing this voice to the account: HTTP 403 or 404, or 400
// naming the voice. Transport errors, time-outs, 429 and 5xx are not.
bool voiceRefused(const std::string& error);
// Replaces a refused library voice by an Inworld clone of its samples (its entry and assignments follow),
// once per voice id; without samples, or when the service refuses the clone, the voice leaves the library
// and its assignments. A clone that failed for a passing reason is tried again at a later refusal.
std::string rescueVoice(const std::string& voiceID);

// Every 20 s: a preview for the first library voice of the engine that has none.
void runVoiceSamples(std::stop_token stop);
// Every 4 s while playing: designs for the nearest people before they speak, at most two running.
void runVoicePrep(std::stop_token stop);

}  // namespace corvane::voices
