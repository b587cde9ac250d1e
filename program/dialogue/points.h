#pragma once
// The dialogue engine's registration points (a part of the program), reached through dialoguePoints().
// The dialogue engine calls speech, memory and personas directly, and asks each area built above it
// through that area's port (senses_port.h, actions_port.h, companions_port.h, phone_port.h, ui_port.h,
// voices_port.h). These points are the lists the areas above add to from their install steps.
// "A reply's task" below is the speech turn on the turn runner in which a person's reply is made, or the
// shared pool for a shout or a follow-up said outside the turn queue.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/base/clock.h"
#include "program/base/fill.h"
#include "program/base/jsonfields.h"
#include "program/base/registry.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::dialogue {

// A closed question for the decision model or the meta role.
struct DecisionAsk {
  std::string kind;  // "speaker"
  Json state;
  std::string answerField;                     // "choice"
  std::map<std::string, std::string> options;  // option id -> text
  std::string instructions;
  std::string label;  // "next speaker"
};

// What the contributors of a reply's prompt variables and notes are given. In a reply every pointer is
// set and points at copies the reply owns for the length of the call.
struct ReplyAsk {
  std::string speaker;
  std::string target;
  std::string trigger;
  bool fighting = false;
  const npcs::NPC* npc = nullptr;   // the speaker's record copy
  const Ped* ped = nullptr;         // the speaker in the snapshot
  const Snapshot* world = nullptr;  // the snapshot of the reply
};

// Writes one subsystem's prompt variables into a reply's map (UpperCamel names); it may refine what a
// contributor before it wrote. Runs in the reply's task.
using ReplyVarsFn = std::function<void(const ReplyAsk& ask, Json& vars)>;

// The notes of a reply's prompt that many subsystems contribute (the variable PluginContext), in the order
// the prompt lists them.
enum class PromptNote {
  PluginContext,  // the enabled plug-ins' context
  ChanceMeet,     // only toward the player
  Variety,
  RepeatedTopic,
  CompanionCalm,
  Captive,
  Transport,
  RecentActs,
  Ride,
  Travel,
  Destination,
  Driving,
  Crash,
  Health,
  Wanted,
  Back,
  Fixation,
  PlayerKnown,
  CarOwn,
  PlayerCar,
  Texts,
  CarArea,
  DriveNag,
  PlayerMoney,
  Area,
  LayingLow,
  CarCondition,
  Formation,
  Story,
  HotWords,
  GroupChat,
  Rapport,  // follows the extras: how the player is doing with a stranger
};
// The lines of one note for one reply, none when it has nothing to say. Runs in the reply's task.
using PromptNoteFn = std::function<std::vector<std::string>(const ReplyAsk& ask)>;

// A typed slash command that takes a player's line before anyone hears it (the companions' formation and
// pace, the player's car lights and windows): true when the text was this command and was carried out.
using SlashCommandFn = std::function<bool(const std::string& text)>;

struct VanillaPending;

struct DialoguePoints {
  // Many contributors, each area adding its own from its install step. A reply's prompt variables, in
  // the order of the areas (every variable is present, empty until its contributor is installed).
  Registry<Fill, ReplyVarsFn> replyVars{"DialoguePoints.replyVars"};
  // A reply's prompt notes, in the order of PromptNote.
  Registry<PromptNote, PromptNoteFn> promptNotes{"DialoguePoints.promptNotes"};
  // The slash commands, in the order added; the first that takes a line ends it (their words differ).
  // Run in the sender's task before the line takes its lane: the line consumer (the text box), the
  // dashboard's and the mod API's routes, the microphone's transcription, a trigger's response.
  Registry<InOrderAdded, SlashCommandFn> slashCommands{"DialoguePoints.slashCommands"};
};
DialoguePoints& dialoguePoints();

}  // namespace corvane::dialogue
