#pragma once
// What the dialogue engine needs of the senses above it, which see the world, the fights and the hidden
// player: a port (program/base/port.h) that program/senses/for_dialogue.cpp implements.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/fill.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"
#include "program/npcs/npcstore.h"

namespace corvane::dialogue {

// A line the hidden player said, as the people around heard it.
struct HiddenHeard {
  std::string answerer;   // who answers; "" when nobody heard it
  std::string trigger;    // the trigger the answerer replies to
  std::string heardFrom;  // how the answerer names the voice ("" for the player's name)
  bool aware = true;      // the answerer knows the player is there
};

struct SensesPort {
  static constexpr Fill kFiller = Fill::Senses;
  static constexpr std::string_view kName = "dialogue.SensesPort";
  virtual ~SensesPort() = default;

  // The three below build the world block of a prompt: called in a reply's task, by the reactions, the
  // narrator and the Game Master, and from the dashboard's and the mod API's routes.
  // A radio station's name by hash. Absent: empty, and no station is named.
  virtual std::string stationName(std::int64_t /*station*/) { return {}; }
  // A vehicle's state in words ("parked, dented") and what the player's camera points at ("a man, 4 m
  // away"). Absent: empty, and nothing is said of them.
  virtual std::string vehicleState(const VehInfo& /*vehicle*/) { return {}; }
  virtual std::string lookText(const Snapshot& /*world*/) { return {}; }

  // The player's line intake, called on the player's lines lane.
  // The hidden player's words as the people around heard them; none while the player is not hidden.
  // Absent: none.
  virtual std::optional<HiddenHeard> hiddenSpeech(const Snapshot& /*world*/, const std::string& /*target*/,
                                                  const std::string& /*line*/, bool /*whisper*/) {
    return std::nullopt;
  }
  // These people heard the player's own voice now (so that they know it when the player hides later).
  // Absent: nothing.
  virtual void noteVoiceHeard(const std::vector<std::string>& /*ids*/) {}

  // Fights and the hidden player on the reply road, called in a reply's task.
  // A person's normal talk is skipped because of a fight it is in. Absent: false.
  virtual bool combatSkipsDialogue(const std::string& /*id*/) { return false; }
  // The one short line from the fight with which such a person answers the player's words (the trigger,
  // whose quoted part holds them); returns at once. Absent: nothing.
  virtual void combatAnswer(const Snapshot& /*world*/, const Ped& /*ped*/, const std::string& /*trigger*/) {}
  // Who is on which side of the fight the person is in, in words; empty when it fights nobody. Absent:
  // empty.
  virtual std::string fightSides(const Snapshot& /*world*/, const std::string& /*id*/) { return {}; }
  // Whether the person knows the hidden player is there. Absent: true (nobody hides).
  virtual bool awareOfPlayer(const std::string& /*id*/) { return true; }
  // How the person names the hidden player. Absent: "someone out of sight".
  virtual std::string unseenPlayerLabel(const std::string& /*id*/) { return "someone out of sight"; }
  // After each line a person spoke: the words it used (for the notes on repeated and overused words).
  // Absent: nothing.
  virtual void wordsUsed(const std::string& /*speaker*/, const std::string& /*line*/) {}

  // Fights on the narration's road; the three below are called in a reaction's speech turn.
  // A person in an active fight state. Absent: false.
  virtual bool combatActive(const std::string& /*id*/) { return false; }
  // A companion who takes part in the player's fight. Absent: false.
  virtual bool companionInFight(const std::string& /*id*/) { return false; }
  // A companion of the player. Absent: the person follows or guards the player by its record or the
  // snapshot.
  virtual bool isCompanionID(const Snapshot& world, const std::string& id) {
    const Ped* p = world.ped(id);
    if (p && (p->Follower || p->Guard)) return true;
    return npcs::readNPC(id, [](const npcs::NPC& npc) { return npc.Following || npc.Guard; });
  }
  // A person hurt right now (bleeding, limping, just hit). Called by the Game Master's followers task.
  // Absent: false.
  virtual bool injuredNow(const Ped& /*ped*/) { return false; }
};

}  // namespace corvane::dialogue
