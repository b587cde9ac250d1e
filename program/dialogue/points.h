#pragma once
// The dialogue engine's registration points (a part of the program), reached through dialoguePoints().
// The dialogue engine calls speech, memory and personas directly, and asks the senses and the companions
// through their ports (senses_port.h, companions_port.h); these points are for the areas built above it
// (companions, senses, actions, the phone, the UI, voices, narration) and for the parts of the engine that
// its lower files reach (the reply pipeline, the prompt layer). Each fills its points from
// its install step; until then a call answers what the comment says for "absent".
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
#include "program/base/hook.h"
#include "program/base/jsonfields.h"
#include "program/base/registry.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::dialogue {

struct SpeechTurn;

// A closed question for the decision model or the meta role.
struct DecisionAsk {
  std::string kind;                            // "speaker"
  Json state;
  std::string answerField;                     // "choice"
  std::map<std::string, std::string> options;  // option id -> text
  std::string instructions;
  std::string label;                           // "next speaker"
};

// What the contributors of a reply's prompt variables and notes are given. In a reply every pointer is
// set and points at copies the reply owns for the length of the call.
struct ReplyAsk {
  std::string speaker;
  std::string target;
  std::string trigger;
  bool fighting = false;
  const npcs::NPC* npc = nullptr;      // the speaker's record copy
  const Ped* ped = nullptr;            // the speaker in the snapshot
  const Snapshot* world = nullptr;     // the snapshot of the reply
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

  // The reply pipeline (filled by the first half of the dialogue engine).
  // One person's reply: speaker, target, trigger text, depth, the running turn. Called in a speech turn on
  // the turn runner. Absent: nothing is said.
  Hook<void(const std::string& speaker, const std::string& target, const std::string& trigger, int depth,
            const std::shared_ptr<SpeechTurn>& turn)>
      npcRespond{Fill::Dialogue, "DialoguePoints.npcRespond"};
  // The player described for prompts. Called in a reply's task. Absent: empty.
  Hook<std::string(const Snapshot& world)> playerText{Fill::Dialogue, "DialoguePoints.playerText"};

  // A person's own lines in the game's voice, at most n (filled by the game's own voices). Called in a
  // reply's task. Absent: none.
  Hook<Json(const npcs::NPC& npc, int n)> voiceLines{Fill::Voices, "DialoguePoints.voiceLines"};
  // The person's own newest texts on the player's phone, newest first, at most 8 (filled by the phone).
  // Called in a reply's task. Absent: none.
  Hook<std::vector<std::string>(const npcs::NPC& npc)> ownPhoneTexts{Fill::Phone, "DialoguePoints.ownPhoneTexts"};

  // The player's line intake (filled by the command area), called on the player's lines lane.
  // A slash command to one person (give, pay, buck): the text the person hears instead, "" when it
  // leaves nothing to hear. Called on the player's lines lane. Absent: none, the line is no command.
  Hook<std::optional<std::string>(const std::string& target, const std::string& text)> personCommand{Fill::Actions, "DialoguePoints.personCommand"};
  // The player's line as a subtitle (filled by the in-game UI). Called on the player's lines lane.
  // Absent: no subtitle.
  Hook<void(const std::string& name, const std::string& text)> playerSubtitle{Fill::UI, "DialoguePoints.playerSubtitle"};

  // What the mod API's narration and hotkeys hand on (filled by the narrator and the microphone).
  // Absent: the mod API answers 501, the feature isn't available in this build.
  // A direct narration (content, originator, target, priority) in the caller's task: the mod API's route
  // starts it on the shared pool.
  Hook<void(const std::string& content, const std::string& originator, const std::string& target, int priority)>
      directNarration{Fill::Dialogue, "DialoguePoints.directNarration"};
  // Push-to-talk pressed and released, from the line consumer (the game's keys) and the mod API's route.
  Hook<void()> pttDown{Fill::Dialogue, "DialoguePoints.pttDown"};
  Hook<void()> pttUp{Fill::Dialogue, "DialoguePoints.pttUp"};

  // The game's own speech (filled by the speech area's game lines and the in-game UI). All but
  // bridgeLine are called by the line consumer, for the game's speech messages.
  // The program itself made this person say a game line in the last 20 s (true once). Absent: false.
  Hook<bool(const std::string& id)> wasGameLine{Fill::Voices, "DialoguePoints.wasGameLine"};
  // An overhead subtitle over a person (id, name, text, colour as RRGGBBAA). Absent: none.
  Hook<void(const std::string& id, const std::string& name, const std::string& text, std::uint32_t colour)>
      overheadSubtitle{Fill::UI, "DialoguePoints.overheadSubtitle"};
  // The player spoke to this person directly: a short recorded reaction at once when the reply will be
  // slow. Filled by the game voices; called on the player's lines lane. Absent: nothing.
  Hook<void(const Snapshot& world, const npcs::NPC& npc, const Ped& ped)> bridgeLine{Fill::Voices,
                                                                                   "DialoguePoints.bridgeLine"};
  // A game line for the transcription to write down (or to log as not written down). Absent: the line
  // is logged as not written down at once.
  Hook<void(const VanillaPending& line)> vanillaLine{Fill::Voices, "DialoguePoints.vanillaLine"};

  // Actions (filled by the actions area).
  // The prompt list of the actions of these names for the speaker. Called in a reply's task and by the
  // reactions. Absent: the names, one a line.
  Hook<std::string(const std::vector<std::string>& names, const std::string& speaker)> actionList{
      Fill::Actions, "DialoguePoints.actionList", [](const std::vector<std::string>& names, const std::string&) {
        std::string out;
        for (const auto& name : names) out += (out.empty() ? "" : "\n") + name;
        return out;
      }};
  // Runs the action a reply chose for the speaker (the snapshot, the action, its parameters, a copy of the
  // record) on the caller's task: a reply's task, a job or the shared pool after a spoken line, a
  // reaction's speech turn. Absent: nothing runs.
  Hook<void(const SnapshotPtr& world, const std::string& action, const std::map<std::string, std::string>& params,
            const npcs::NPC& person)>
      runAction{Fill::Actions, "DialoguePoints.runAction"};

  // What people wear, for the nearby-people text (filled by the actions' looks). Absent: empty, and
  // nobody's clothes are named. Called where the nearby-people text is built: a reply's task and the
  // dashboard's prompt preview.
  // The player's current outfit in words.
  Hook<std::string()> playerWearing{Fill::Actions, "DialoguePoints.playerWearing"};
  // What the person of this entity id wears.
  Hook<std::string(const std::string& id)> wearingOf{Fill::Actions, "DialoguePoints.wearingOf"};

  // Gestures (filled by the actions' emotes). Plays an emote that fits a person's line (the person's id and
  // name, the line, the emote word, whether the person is a man, how long it should last); it may wait for
  // the model, so callers start it on the shared pool. Absent: nothing is played.
  Hook<void(const std::string& id, const std::string& who, const std::string& line, const std::string& query,
            bool male, Duration hold)>
      playEmote{Fill::Actions, "DialoguePoints.playEmote"};
};
DialoguePoints& dialoguePoints();

}  // namespace corvane::dialogue
