#include "program/dialogue/for_events.h"

#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/narration.h"
#include "program/dialogue/player_lines.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/turns.h"

namespace corvane::dialogue {
namespace {

class ForEvents final : public events::DialoguePort {
 public:
  void narrate(const events::Event& event) override { dialogue::narrate(event); }
  // The witness reacts when the reaction's turn comes, with the event as it was.
  void witnessReaction(const events::Event& event) override {
    requestSpeak(kReaction, "", event.Text, 0, [event](const std::shared_ptr<SpeechTurn>&) { witnessReact(event); });
  }
  // A trigger's "npc_dialogue" response: an urgent turn keyed by the trigger, in which the speaker answers
  // the player with the trigger's text.
  bool speakTrigger(const std::string& speaker, const std::string& key, const std::string& text) override {
    requestSpeak(2, key, text, 0, [speaker, text](const std::shared_ptr<SpeechTurn>& turn) {
      npcRespondT(speaker, "player", text, 0, turn);
    });
    return true;
  }
  bool playerSays(const std::string& line, const std::string& source) override {
    return dialogue::playerSays("", line, source).has_value();
  }
  bool directNarration(const std::string& content, const std::string& originator, const std::string& target,
                       int priority, const std::string& key) override {
    dialogue::directNarration(content, originator, target, priority, key);
    return true;
  }
  void addDialogue(const std::string& speaker, const std::string& target, const std::string& text,
                   const std::string& source) override {
    dialogue::addDialogue(speaker, target, text, source);
  }
};

}  // namespace

std::shared_ptr<events::DialoguePort> forEvents() { return std::make_shared<ForEvents>(); }

}  // namespace corvane::dialogue
