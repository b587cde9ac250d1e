/*
 * Has the members of a group write: groupReplyU makes one member's message, and the other
 * functions decide who is asked, in what order and after what pause. A player's text is stored and
 * remembered first, and then a job runs groupReplies; the chatter loop reaches groupReplyU without
 * any player text. The thread in the phone store joins the calls: each prompt is rendered from it
 * anew, so a member sees what the one before has just posted. This holds only while members are
 * asked one after another.
 */
#include "program/phone/group_replies.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "program/actions/gestures/emotefix.h"
#include "program/ai/calllog.h"
#include "program/ai/i18n.h"
#include "program/ai/llm.h"
#include "program/ai/messages.h"
#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/random.h"
#include "program/base/text.h"
#include "program/companions/company/company.h"
#include "program/config/config.h"
#include "program/dialogue/guardrails.h"
#include "program/dialogue/reply_parse.h"
#include "program/link/commands.h"
#include "program/link/game_state.h"
#include "program/memory/relations.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/persona/persona_text.h"
#include "program/persona/traits.h"
#include "program/phone/groups.h"
#include "program/phone/phone_actions.h"
#include "program/phone/reply.h"
#include "program/phone/run_action.h"
#include "program/phone/store.h"
#include "program/phone/text_tools.h"
#include "program/phone/topics.h"
#include "program/phone/ui_port.h"
#include "program/senses/combat.h"
#include "program/senses/notes.h"
#include "program/templates/prompts.h"

namespace corvane::phone {
namespace {

using namespace std::chrono_literals;

// The model declines by writing NOTHING. Only the start is compared, in any letter case, so
// "Nothing." and "NOTHING (busy)" are silence too.
bool staysSilent(const std::string& text) {
  if (text.empty() || jsondetail::equalFoldAscii(text, "nothing")) return true;
  std::string upper = text;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return upper.starts_with("NOTHING");
}

bool gameActive() { return gameState() == kPlaying; }

// Adds 0 to spreadMs - 1 milliseconds: jitter(1500ms, 3000) lies from 1.5 s to just under 4.5 s.
Duration jitter(Duration base, std::uint64_t spreadMs) {
  return base + std::chrono::milliseconds(randomBelow(spreadMs));
}

}  // namespace

// Stores the text and gives every member a memory of it before the replies start, so both are
// there when the first member's prompt is built. A job that can't start is only logged: the text
// is posted by then and the call still succeeds.
Result<void> playerTextsGroup(std::string_view key, std::string_view rawText) {
  auto group = groupByKey(key);
  if (!group) return fail("no such group");
  std::string text(trimSpace(rawText));
  if (text.empty()) return fail("empty message");
  PhoneMsg m = phoneMessage("player", text, true, "phone");
  // A repeat the thread drops was still written: the members note it and answer it.
  appendMsg(groupThreadKey(*group), std::move(m));
  const std::string player = npcs::playerName();
  for (const auto& member : group->Members)
    npcs::addMemory(member, fmt::format("{} wrote in the group \"{}\": {}", player, group->Name, quote(text)));
  publish("phone", player, "\xE2\x86\x92 " + group->Name + ": " + text);
  // Found before the job starts and copied into it with the group, since the job outlives this
  // call and its locals.
  std::vector<std::string> mentioned = groupMentions(*group, text);
  // The members answer one after another with pauses between them, for up to a minute: a job.
  if (auto replying =
          startJob("groupReplies", [g = *group, mentioned](std::stop_token stop) { groupReplies(g, mentioned, stop); });
      !replying)
    logf("phone: no replies in {}: {}", group->Name, replying.error().message);
  return {};
}

// Works on the copy of the group it was given, so members added or removed during the pauses don't
// change the running pass.
void groupReplies(const PhoneGroup& group, const std::vector<std::string>& mentioned, std::stop_token stop) {
  std::vector<std::string> order = mentioned;
  std::vector<std::string> others;
  // Each other member enters once; empty keys, repeats and those already mentioned are passed
  // over.
  for (const auto& member : group.Members)
    if (!member.empty() && std::find(order.begin(), order.end(), member) == order.end() &&
        std::find(others.begin(), others.end(), member) == others.end())
      others.push_back(member);
  // A Fisher-Yates shuffle: each place from the back swaps with one at or before it, so no fixed
  // member is asked first.
  for (std::size_t i = others.size(); i > 1; --i) std::swap(others[i - 1], others[randomBelow(i)]);
  const std::size_t mentionedCount = order.size();
  order.insert(order.end(), others.begin(), others.end());

  int replies = 0;
  // The limit counts posted messages, not members asked: with six members of whom two stay silent,
  // four can still reply.
  for (std::size_t i = 0; i < order.size() && replies < 4; ++i) {
    const bool isMentioned = i < mentionedCount;
    // Mentioned members are never skipped here. The others are asked in turn until someone has
    // replied, and from then on each is passed over with a chance of 45 %.
    if (!isMentioned && replies > 0 && randomUnit() < 0.45) continue;
    if (!clock().sleepFor(jitter(1500ms, 3000), stop)) return;
    if (groupReplyU(group, order[i], isMentioned, false, stop)) ++replies;
  }
  // After two or more replies, half the passes ask one more time, whoever it falls on, even
  // someone who has just written. This comes on top of the limit, so a pass posts five messages at
  // most.
  if (replies >= 2 && !order.empty() && randomUnit() < 0.5) {
    const std::string& who = order[randomBelow(order.size())];
    if (!clock().sleepFor(jitter(2000ms, 3000), stop)) return;
    (void)groupReplyU(group, who, false, false, stop);
  }
}

// Builds the prompt, asks the model, waits as if typing, and only then runs the action and posts.
// An unknown or hurt person, a model error, a silent answer and a stop all return false before
// anything is stored.
bool groupReplyU(const PhoneGroup& group, const std::string& key, bool mentioned, bool unprompted,
                 std::stop_token stop) {
  auto found = personByKey(key);
  if (!found) return false;
  const npcs::NPC& npc = *found;
  if (senses::injuredNow(npc)) return false;
  const std::string threadKey = groupThreadKey(group);
  typingStarted(threadKey);
  // Ends the typing mark on every way out, exceptions included. It holds a reference to threadKey,
  // which must stay declared before it so that it is destroyed later.
  struct TypingMark {
    const std::string& key;
    ~TypingMark() { typingEnded(key); }
  } mark{threadKey};

  // Someone within 40 m and on foot is also seen using a phone; further away or in a vehicle the
  // command isn't sent.
  if (const Nearness near = nearPlayer(npc); near.present && near.distance < 40 && !near.ped.Veh && C()->Emotes) {
    std::uint32_t scenario = actions::bestPhoneScenario();
    sendCmd(cmd::act(ActVerb::Scenario, npc.ID, kPlayerId, fmt::format("{}:{}", scenario, 9000)));
  }

  std::vector<std::string> others;
  for (const auto& member : group.Members)
    if (member != key)
      others.push_back(
          fmt::format("{} ({} to you)", hrtName(member), memory::relationLevel(memory::getRelation(key, member))));
  const std::string actionLines = phoneActionList(eligiblePhoneActionsIn(InGroup::Yes, npc));
  std::string whereabouts = npcWhereabouts(npc);
  if (auto notes = dialogue::repeatedTopicNote(npc, ownTexts(key, 8)); !notes.empty())
    whereabouts += ". " + notes.front();
  if (auto notes = senses::transportNote(npc); !notes.empty()) whereabouts += ". " + notes.front();
  whereabouts += companions::companionPhoneNote(npc);
  const std::string topic = pickTextTopic(threadKey, npc);

  templates::Map vars;
  auto text = [](std::string s) { return templates::Value::string(std::move(s)); };
  vars["setting"] = text(templates::renderPrompt("setting"));
  vars["name"] = text(npc.Name);
  vars["player"] = text(npcs::playerName());
  vars["bio"] = text(persona::bioText(npc));
  vars["group"] = text(group.Name);
  vars["members"] = text(fmt::format("{}", fmt::join(others, ", ")));
  vars["relationship"] = text(memory::playerRelationWords(key));
  vars["thread"] = text(groupThreadText(threadKey, 24));
  vars["time"] = text(gameClock());
  vars["whereabouts"] = text(whereabouts);
  vars["mentioned"] = templates::Value::boolean(mentioned);
  vars["speech_style"] = text(persona::speechStyleFor(npc.ID, npc));
  vars["actions"] = text(actionLines);
  vars["unprompted"] = templates::Value::boolean(unprompted);
  vars["topic"] = text(unprompted ? topic : std::string());
  vars["members_ids"] = text(groupMemberIDs(group));
  // The player counts as quiet only for a member they didn't mention, as a mention calls for an
  // answer.
  vars["player_quiet"] = templates::Value::boolean(!mentioned && playerQuietInGroup(threadKey));
  ai::Msg ask;
  ask.Role = "user";
  ask.Content = templates::renderPrompt("phone_group_text", vars);
  auto answer = ai::chatMin("default", ai::withLang({ask}), npc.Name + " (group text)", 0, stop);
  if (!answer) return false;

  // Thinking is stripped first so that an action named there isn't taken for the answer's own.
  // Silence is judged on the text left after the split, so an action that comes without a message
  // isn't run.
  dialogue::ActionSplit split = dialogue::splitAction(ai::stripThinking(*answer));
  const std::string message = unquotedReply(split.text);
  if (staysSilent(message)) return false;
  // 35 ms for each byte, at most 5 s: 40 bytes take 1.4 s, and from 143 bytes on the limit holds.
  if (!clock().sleepFor(std::min<Duration>(35ms * message.size(), 5000ms), stop)) return false;

  std::string actionText;
  if (!split.name.empty()) {
    // Works on a copy that gains the message, the thread and the player's last text, so the action
    // can tell what it belongs to.
    Params params = split.params;
    params["_reply"] = message;
    params["_group"] = threadKey;
    params["_player"] = lastPlayerGroupText(threadKey);
    actionText = withActionDetails(runPhoneAction(split.name, params, npc), params);
  }
  auto& ui = portOf<UiPort>();
  // Asked once, after the typing pause, so the stored message and the notice below go by the same
  // answer.
  const bool viewing = ui->phoneViewing(threadKey);
  PhoneMsg m = phoneMessage("npc", message, viewing, "group");
  m.Who = key;
  m.Action = actionText;
  // A repeat the thread drops was still written: it is heard, noted and shown, and counts as a reply.
  appendMsg(threadKey, std::move(m));

  // The reaction aloud waits some seconds of its own, so it runs as a job with copies and doesn't
  // hold up the next member.
  if (auto reacting =
          startJob("groupHeardInPerson",
                   [group, key, message](std::stop_token stop) { groupHeardInPerson(group, key, message, stop); });
      !reacting)
    logf("phone: no reaction in person to {}'s group text: {}", npc.Name, reacting.error().message);
  for (const auto& member : group.Members)
    npcs::addMemory(
        member, member == key ? fmt::format("You wrote in the group \"{}\": {}", group.Name, quote(message))
                              : fmt::format("{} wrote in the group \"{}\": {}", npc.Name, group.Name, quote(message)));
  publish("phone", npc.Name, "(" + group.Name + ") " + message, Json{{"call", ai::lastCallFor(npc.Name)}});
  // A notice needs all three: the thread isn't open, notices are on, and the message mentions the
  // player. Other group talk just waits in the thread.
  if (!viewing && C()->GameNotices && mentionsPlayer(message))
    ui->feedNotice(key, npc.Name + " @ " + group.Name, message, "sms");
  return true;
}

// Picks one group and one member to start, then lets the talk go on with falling chances. Each
// early return before LastGroupChatter is set leaves the next check free to try again.
void groupChatterOnce(std::stop_token stop) {
  const auto config = C();
  if (!config->GroupChatter || !gameActive()) return;
  std::vector<PhoneGroup> groups;
  Time last;
  {
    auto& store = phoneStore();
    std::lock_guard lock(store.mutex);
    // Copied under the lock and used after it, because the model calls and pauses below can take
    // long. A group with a single member has nobody to talk to.
    for (const auto& [id, group] : store.data.Groups)
      if (group.Members.size() >= 2) groups.push_back(group);
    last = store.data.LastGroupChatter;
  }
  const auto spacing = std::chrono::minutes(std::max<std::int64_t>(config->GroupChatterMin, 3));
  const Time now = timeNow();
  // The spacing is at least 3 minutes, and beyond it about 40 % of the checks go on.
  if (groups.empty() || (!last.isZero() && now.at() - last.at() < spacing) || randomUnit() > 0.4) return;
  const PhoneGroup group = groups[randomBelow(groups.size())];
  const auto list = thread(groupThreadKey(group));
  // Leaves a thread alone for 4 minutes after its last entry, whoever wrote it, so chatter doesn't
  // break into a running exchange.
  if (!list.empty() && now.at() - list.back().Time.at() < 4min) return;

  std::vector<std::string> candidates;
  for (const auto& member : group.Members) {
    auto npc = personByKey(member);
    if (!npc) continue;
    // People within 30 m don't start a chat, as they could simply speak. They may still answer one
    // below.
    if (const Nearness near = nearPlayer(*npc); near.present && near.distance < 30) continue;
    if (randomUnit() < persona::talkChance(0.6, *npc)) candidates.push_back(member);
  }
  if (candidates.empty()) return;
  // Set before the model is asked, so an opener that fails or stays silent uses up the spacing
  // too.
  changePhone([&](PhoneStore& store) {
    store.data.LastGroupChatter = timeNow();
    return true;
  });
  std::string writer = candidates[randomBelow(candidates.size())];
  if (!groupReplyU(group, writer, false, true, stop)) return;
  // At most three messages follow the opener. Even if every member asked does write, all three
  // come about only 19 % of the time: 0.8 x 0.6 x 0.4 = 0.192.
  constexpr double kGoOn[] = {0.8, 0.6, 0.4};
  for (double chance : kGoOn) {
    std::vector<std::string> others;
    // The last writer is left out, so nobody answers themselves; the one before may write again.
    for (const auto& member : group.Members)
      if (member != writer) others.push_back(member);
    if (others.empty() || randomUnit() >= chance) return;
    if (!clock().sleepFor(jitter(5000ms, 10000), stop)) return;
    writer = others[randomBelow(others.size())];
    if (!groupReplyU(group, writer, false, false, stop)) return;
  }
}

// Pauses inside a check add to the 60 s, so two checks never overlap in this loop.
void runGroupChatter(std::stop_token stop) {
  while (clock().sleepFor(60s, stop)) {
    try {
      groupChatterOnce(stop);
    } catch (const std::exception& e) {
      logf("group chatter: {}", e.what());
    }
  }
}

}  // namespace corvane::phone
