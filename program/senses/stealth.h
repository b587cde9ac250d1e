#pragma once
// The hidden player: while the player sneaks, who knows the player is there (those who see or target
// them, or saw them moments ago), who knows the player's voice from an earlier encounter, how the hidden
// player's words reach the people in earshot, the player's name hidden in texts meant for someone
// unaware, the player object templates see instead, and the sides of the fight a person is in.
//
// The stealth mutex guards the last-seen and voice maps; it is held only for one pass over them, never
// while a record key is looked up (the store lock), a command is sent or an event goes out.
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "program/dialogue/senses_port.h"
#include "program/link/snapshot.h"
#include "program/templates/jinja_value.h"

namespace corvane::senses {

// The stealth setting is on and the current snapshot's player sneaks. Any task.
bool playerHidden();
// Whether the person knows the hidden player is there (true whenever the player does not hide, and for
// "" and "player"). Any task.
bool awareOfPlayer(std::string_view id);
// While the player sneaks, notes who sees or targets them now. The snapshot-handling task.
void noteStealth(const Snapshot& current);
// These people (entity ids) heard the player's voice now. Any task.
void noteVoiceHeard(const std::vector<std::string>& ids);
// The person heard the player's voice in an earlier encounter, within voice_memory_days game days. Any
// task.
bool recognisesVoice(std::string_view id);
// "someone out of sight", with "(you know that voice: " + the player's name + ")" when it knows it.
std::string unseenPlayerLabel(std::string_view id);
// The object templates see as the player for a person who does not know the player is there.
templates::Value hiddenPlayerInfo(std::string_view id);

// The hidden player's words delivered to the people in earshot (4 m for a whisper): who answers and the
// line it answers; bystanders get a history line and a memory, turn to the voice when speech_noise is
// on, and one unseen_voice event goes out. None while the player does not hide. The player-line task.
std::optional<dialogue::HiddenHeard> hiddenSpeech(const Snapshot& world, const std::string& target,
                                                  const std::string& words, bool whisper);
// The person turns towards the voice (ACT face) and, on a 0.4 chance, walks up to it 1.5 s later (ACT
// approach). Waits: runs on a task of its own.
void seekVoice(const std::string& id, bool whisper, std::stop_token stop = {});
// The text with the player's name as "someone unseen" when it is meant for a person (id) who does not
// know the hidden player is there; otherwise unchanged. Any task.
std::string hidePlayerName(const std::string& text, const std::string& id);

// Who is on which side of the person's fight, in words; empty when it is not fighting. Any task.
std::string fightSides(const Snapshot& world, const std::string& id);

}  // namespace corvane::senses
