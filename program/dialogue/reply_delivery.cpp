// The second half of a reply: parse, check, filter, record, speak, and ask for the next speaker.
#include <fmt/format.h>

#include "program/ai/calllog.h"
#include "program/ai/i18n.h"
#include "program/ai/llm.h"
#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/dialogue/actions_port.h"
#include "program/dialogue/decisions.h"
#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/guardrails.h"
#include "program/dialogue/next_speaker.h"
#include "program/dialogue/phone_guard.h"
#include "program/dialogue/prompt_layout.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/reply_actions.h"
#include "program/dialogue/reply_parse.h"
#include "program/dialogue/senses_port.h"
#include "program/dialogue/turns.h"
#include "program/link/snapshot.h"
#include "program/memory/knowledge.h"
#include "program/memory/thoughts.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/persona/actions_port.h"
#include "program/persona/dialect.h"
#include "program/persona/rapport.h"
#include "program/speech/tone.h"
#include "program/speech/roleplay.h"
#include "program/speech/utterances.h"

namespace corvane::dialogue {
namespace {

// Being on the phone outranks a line to oneself, and both outrank the tone, so a shouted line in a
// call is still "phone". The result is a fixed word that handleReply and afterSpokenLine compare
// exactly; any other tone gives the empty string.
std::string volumeFor(const ReplyContext& c, const std::string& tone) {
  if (c.onPhone) return "phone";
  if (c.target == "self") return "self";
  std::string lower = tone;
  for (char& ch : lower)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  if (lower == "shouting") return "shout";
  if (lower == "whispering") return "whisper";
  return "";
}

void keep(const ReplyContext& c, const std::string& thought, const std::string& said) {
  if (!thought.empty()) memory::keepThought(c.speaker, thought, said, c.target);
}

// What a reply leaves to be said once its action line is out: cut before a second action line and
// cleaned for speaking (stage directions, marker lines, speaker labels).
std::string afterActionLine(const std::string& spoken) {
  // The cut has to come before the cleaning: it finds the second action line by its text, and
  // cleaning takes marker lines out.
  return portOf<persona::ActionsPort>()->cleanSpeech(speechBeforeAction(spoken));
}

// The gestures of a line: "phone" for a call (not in a vehicle) and the reply's own emote, each held 70
// ms a byte of the line and 2.5 s more.
void playEmotes(const ReplyContext& c, const std::string& line, const std::string& emote) {
  // A line of 40 bytes is held 70 * 40 + 2500 = 5300 ms. Bytes are counted, not characters, so
  // accented letters lengthen the hold.
  const Duration hold = std::chrono::milliseconds(70 * static_cast<long long>(line.size()) + 2500);
  // Null without a snapshot or when the speaker is not in it; the phone gesture then plays as if
  // the person were on foot.
  const Ped* ped = c.world ? c.world->ped(c.speaker) : nullptr;
  auto start = [&](const std::string& query) {
    // The task captures copies, because it must not depend on the reply context or on this
    // function's locals.
    runInBackground("playEmote",
                    [id = c.speaker, who = c.npc.Name, line, query, male = c.npc.Male, hold](std::stop_token) {
                      portOf<ActionsPort>()->playEmote(id, who, line, query, male, hold);
                    });
  };
  if (c.onPhone && !(ped && ped->Veh)) start("phone");
  if (!emote.empty()) start(emote);
}

bool noAction(std::string_view action) { return action.empty() || lowerAscii(action) == "none"; }

}  // namespace

void handleReply(ReplyContext& c, const std::string& reply) {
  ParsedReply first = parseReply(replyText(reply, c.npc.Name));
  // Quiet is tested again after each step because each can empty the text. With "ACTION: A",
  // "ACTION: B", "Hi" on three lines, parsing removes the first, and the cut before the second
  // leaves nothing to say.
  if (!isQuiet(first.spoken)) first.spoken = afterActionLine(first.spoken);
  // Tidied stars may leave nothing to say (a reply of stars alone).
  if (!isQuiet(first.spoken)) first.spoken = speech::capRoleplay(first.spoken, c.npc);
  if (isQuiet(first.spoken)) {
    keep(c, first.thought, "");
    return;
  }
  // These are working copies that a retry may replace. The thought and the vibe are read from
  // first to the end, whichever line is spoken.
  std::string line = first.spoken, tone = first.tone, action = first.action, emote = first.emote;
  auto params = first.params;
  const std::string name = c.npc.Name;

  if (std::string earlier = repeatOf(c.speaker, line, c.npc); !earlier.empty()) {
    // In a fight a repeat is dropped without a second model call, but the thought is still kept.
    if (c.fighting) {
      writeSessionLog("guardrail", name + " would have repeated (in a fight): " + line);
      keep(c, first.thought, "");
      // With no utterance to wait for, the action runs at once, on the snapshot and record the
      // context already holds.
      if (c.embeddedActions && !noAction(first.action))
        portOf<ActionsPort>()->runAction(c.world, first.action, first.params, c.npc);
      return;
    }
    auto layout = dialogueMessages(c.vars, c.npc);
    if (!layout) return;  // the first call rendered it; a prompt file changed since then
    std::vector<ai::Msg> messages = std::move(*layout);
    // The rejected line goes in as the model's own last turn, so that the "That repeats" message
    // after it has something to refer to.
    messages.push_back({"assistant", line, false});
    messages.push_back({"user",
                        "That repeats \"" + truncate(earlier, 120) +
                            "\", which was already said. Say something new instead (same format), or answer NOTHING "
                            "if there's nothing new to say.",
                        false});
    // The only retry: if the call fails, the person says nothing.
    Result<std::string> again = ai::chatMin(c.role, ai::withLang(messages), name, 0, Program::current().stopToken());
    if (!again) return;
    ParsedReply second = parseReply(replyText(*again, name));
    second.spoken = afterActionLine(second.spoken);
    std::string retried(trimSpace(second.spoken));
    std::string lower = retried;
    for (char& ch : lower)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    // Silence, a bare "nothing" in any case, or another repeat ends the reply. The thought is kept
    // with no words beside it.
    if (retried.empty() || lower == "nothing" || !repeatOf(c.speaker, retried, c.npc).empty()) {
      writeSessionLog("guardrail", name + " would have repeated: " + line);
      keep(c, first.thought, "");
      return;
    }
    line = speech::capRoleplay(second.spoken, c.npc);
    // A marker the retry left out keeps its value from the first reply.
    if (!second.tone.empty()) tone = second.tone;
    if (!second.emote.empty()) emote = second.emote;
    // Name and parameters are replaced together, so the first action's parameters never end up
    // with the second action's name.
    if (c.embeddedActions && !second.action.empty()) {
      action = second.action;
      params = second.params;
    }
  }

  // From here each step rewrites the previous step's output, so their order affects the final
  // text. The dialect pass is left out in a fight.
  if (!c.fighting && c.config->DialectPass) line = persona::dialectPass(c.speaker, line, tone, c.npc);
  line = tameFillers(line, c.npc);
  line = tameSpanish(line, c.npc);
  line = varyOpener(line, c.npc);
  line = stripSpokenNumber(line, c.embeddedActions ? action : std::string(), c.npc);
  // The filters can use up the whole line; stopping here means nothing is recorded or queued.
  if (trimSpace(line).empty()) return;

  std::string volume = volumeFor(c, tone);
  // Closing punctuation gives way to one exclamation mark: "Get out..." becomes "Get out!".
  if (volume == "shout" && !line.ends_with("!")) {
    while (!line.empty() && std::string_view(".?, ").find(line.back()) != std::string_view::npos) line.pop_back();
    line += "!";
  }

  // A line whose turn was replaced while it was being made is neither recorded nor spoken.
  if (c.turn && c.turn->isCancelled()) {
    writeSessionLog("turn", name + "'s line was replaced by a more urgent one before it was spoken");
    return;
  }

  // The line goes to the utterance queue before it is recorded: a line the queue drops (full, or the
  // speaker died meanwhile) was never said, so nobody remembers it.
  speech::UtterancePtr said = speech::sayToneV(c.speaker, name, line, tone, c.npc, volume);
  if (!said || said->dropped || said->done->fired()) {
    writeSessionLog("turn", name + "'s line was dropped before it was spoken");
    keep(c, first.thought, "");
    return;
  }
  keep(c, first.thought, line);
  npcs::addHistory(c.speaker, name, line);
  portOf<SensesPort>()->wordsUsed(c.speaker, line);
  // Another person who is addressed gets the line in their own history too, under the speaker's
  // name; the player has no such entry here.
  if (c.target == "player") memory::noteAskedPlayer(c.speaker, line);
  else if (!c.alone) npcs::addHistory(c.target, name, line);
  addDialogue(c.speaker, c.target, line, "ai");
  // hasVibe tells a score of 0 from a reply without a score. A retry does not change the score,
  // since it rates the player's line and not the answer.
  if (first.hasVibe && c.target == "player" && !c.fighting) {
    std::string id = c.speaker;
    int vibe = first.vibe;
    runInBackground("applyVibe", [id, vibe](std::stop_token) {
      // The record is fetched anew when the task runs, and nothing is applied if there is none by
      // then.
      if (auto npc = npcs::getNPC(id)) persona::applyVibe(id, vibe, *npc);
    });
  }
  speech::toneDef shown = speech::toneOf(tone);
  publish("speech", name + " → " + c.targetName, line,
          Json{{"tone", shown.Name}, {"volume", volume}, {"call", ai::lastCallFor(name)}});

  {
    // Inside this block said is the text and hides the utterance pointer of the same name, which
    // afterSpokenLine needs below.
    std::string id = c.speaker, said = line;
    runInBackground("updateMood", [id, name, said, tone](std::stop_token) { updateMood(id, name, said, tone); });
  }
  if (c.config->Emotes) playEmotes(c, line, emote);
  afterSpokenLine(c, line, volume, said, action, params);

  if (c.alone) return;
  int followUps = static_cast<int>(c.config->SpeakerFollowUps);
  // With SpeakerFollowUps at 2, lines of depth 0 and 1 ask for another speaker and depth 2 ends
  // the exchange. Each follow-up carries depth + 1, which is what keeps the chain finite.
  if (c.depth >= followUps) return;
  int next = c.depth + 1;
  std::string speaker = c.speaker, target = c.target;
  // A whisper goes only to its target, who answers directly with the roles swapped, so no next
  // speaker is chosen. One to the player asks for no follow-up.
  if (volume == "whisper") {
    if (target == "player") return;
    std::string trigger = name + " just whispered to you: \"" + line + "\"";
    requestSpeak(kContinuation, "", line, next, [target, speaker, trigger, next](const std::shared_ptr<SpeechTurn>& t) {
      npcRespondT(target, speaker, trigger, next, t);
    });
    return;
  }
  // The lambda holds copies, as the turn may run after this reply and its context are gone.
  requestSpeak(kContinuation, "", line, next, [speaker, target, line, next](const std::shared_ptr<SpeechTurn>& t) {
    nextSpeakerT(speaker, target, line, next, t);
  });
}

}  // namespace corvane::dialogue
