#pragma once
// The one road by which a person says a line written by the language model: whether the person speaks
// at all, the busy mark, the prompt variables, the model call through the role, and the hand-over to
// the reply handling that parses, checks, logs and speaks the line.
#include <memory>
#include <string>
#include <vector>

#include "program/ai/messages.h"
#include "program/base/jsonfields.h"
#include "program/config/config.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::dialogue {

struct SpeechTurn;

inline constexpr std::array<std::string_view, 6> kGroanReplies = {
    "*groans* Nnngh...", "*groans*", "Ugh... hhh...", "*coughs* Mmmh...", "Aaah... *wheezes*", "Hnnngh..."};

// The depth of a combat shout: a line from a fight itself, which no follow-up speaker answers.
inline constexpr int kShoutDepth = 99;

// Runs the whole pipeline in the caller's task (normally a speech turn's); may block for seconds (busy
// retries, one or two model calls). Every outcome is an effect: a spoken line, a log line, or nothing.
// A speaker farther from the player than the nearby radius + 3 m says nothing, unless the line carries
// farther: carries is the distance in metres a shout or a call-out is heard from (0: no farther).
void npcRespondT(const std::string& speaker, const std::string& target, const std::string& trigger, int depth,
                 const std::shared_ptr<SpeechTurn>& turn, double carries = 0);
// The same without a speech turn.
void npcRespond(const std::string& speaker, const std::string& target, const std::string& trigger, int depth);

// What the first half hands to the reply handling.
struct ReplyContext {
  std::string speaker, target, trigger;
  int depth = 0;
  std::shared_ptr<SpeechTurn> turn;
  npcs::NPC npc;
  Ped ped;
  SnapshotPtr world;
  ConfigRef config;
  Json vars;
  std::string role;
  std::vector<std::string> actions;
  std::string targetName;
  bool fighting = false, onPhone = false, alone = false, embeddedActions = false;
};

// The prompt variables of one reply (the sixty entries, those of unbuilt subsystems empty).
Json replyVariables(const ReplyContext& context, const std::string& scene);

// The second half: parses the raw reply, checks it, records and speaks the line, asks for follow-ups.
void handleReply(ReplyContext& context, const std::string& reply);

}  // namespace corvane::dialogue
