/*
 * Describes the contacts who could text in one prompt, lets the model pick one, and turns its JSON
 * answer into a stored text or into nothing. gmText is the whole decision and takes its prompt
 * from gmPrompt; gmTextsOnce puts the setting, spacing and chance checks in front of it for the
 * background loop, and a direct call skips them. The two share LastGM in the phone store: gmText
 * writes it and gmTextsOnce reads it, so a text asked for on demand also delays the next automatic
 * one.
 */
#include "program/phone/gm_texts.h"

#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "program/ai/i18n.h"
#include "program/ai/llm.h"
#include "program/ai/messages.h"
#include "program/ai/roles.h"
#include "program/base/hub.h"
#include "program/base/jsonfields.h"
#include "program/base/log.h"
#include "program/base/random.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/dialogue/context_text.h"
#include "program/events/bus.h"
#include "program/events/event.h"
#include "program/link/game_state.h"
#include "program/memory/recall.h"
#include "program/memory/relations.h"
#include "program/npcs/gameclock.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/phone/gametimes.h"
#include "program/phone/meetings.h"
#include "program/phone/reply.h"
#include "program/phone/run_action.h"
#include "program/phone/store.h"
#include "program/phone/text_tools.h"
#include "program/phone/texting.h"
#include "program/phone/topics.h"
#include "program/senses/combat.h"
#include "program/sessionlog/doclog.h"
#include "program/templates/prompts.h"
#include "program/vehicles/spawn_requests.h"

namespace corvane::phone {
namespace {

using namespace std::chrono_literals;

// The model's words as they came, untrimmed and unchecked; a member it left out is "", so a
// missing contact later reads as nobody.
struct GMAnswer {
  std::string contact, message, meet, reason;
};

// A text member by its key in any letter case; "" when missing or not a text.
std::string member(const Json& object, std::string_view key) {
  for (auto it = object.begin(); it != object.end(); ++it)
    if (jsondetail::equalFoldAscii(it.key(), key) && it->is_string()) return it->get<std::string>();
  return {};
}

// Takes what lies between the first '{' and the last '}', so talk around the object does no harm:
// 'Sure: {"contact":"none"} ok' is read as {"contact":"none"}. Only text that doesn't parse to an
// object is an error; missing members are not.
Result<GMAnswer> readAnswer(std::string_view reply) {
  std::string text = ai::stripThinking(reply);
  std::string_view body = text;
  const std::size_t first = body.find('{'), last = body.rfind('}');
  if (first != std::string_view::npos && last != std::string_view::npos && first < last)
    body = body.substr(first, last - first + 1);
  auto json = parseJsonText(body);
  if (!json || !json->is_object()) return fail("Game Master answer wasn't JSON: " + truncate(reply, 120));
  return GMAnswer{member(*json, "contact"), member(*json, "message"), member(*json, "meet"), member(*json, "reason")};
}

// Both a contact and a message are needed for a text; a reason or a meeting place without them
// still means nobody.
bool nobody(const GMAnswer& a) {
  return trimSpace(a.contact).empty() || jsondetail::equalFoldAscii(trimSpace(a.contact), "none") ||
         trimSpace(a.message).empty();
}

// Joins the facts with "; " and leaves out those that are empty. Building a line isn't free of
// effects: pickTextTopic at the end records the topic it draws.
std::string contactLine(const Contact& c, const npcs::NPC& npc, const std::string& player) {
  std::string line = fmt::format("- {} ({}): {}, {}; {}", c.CVID, c.Name, c.Label, c.Level, npcs::describePersona(npc));
  if (!c.Last.empty()) line += "; last text " + memory::humanAgo(c.LastTime) + ": " + quote(truncate(c.Last, 80));
  else line += "; you have never texted";
  std::vector<std::string> remembered;
  for (const auto& m : memory::recallExplain(npc.Key, player, 2, false)) remembered.push_back(m.Content);
  if (!remembered.empty()) line += "; remembers: " + truncate(fmt::format("{}", fmt::join(remembered, " / ")), 200);
  line += "; right now they're " + npcWhereabouts(npc);
  if (npc.Following || npc.Guard) {
    line += "; they're " + player + "'s companion right now";
    if (SnapshotPtr world = currentWorld()) {
      // The distance is added only when the game answered and the entity exists. It is measured on
      // the ground, from X and Y alone, so a person some floors above can read as 0 m away.
      const vehicles::EntAnswer there = vehicles::entityInfo(npc.ID);
      if (there.answered && there.info.Exists)
        line += fmt::format(" ({:.0f} m from them)",
                            std::hypot(there.info.X - world->PlayerState.X, there.info.Y - world->PlayerState.Y));
    }
    line += ": a text from them fits that (what they're doing together, what just happened)";
  }
  if (auto m = pendingMeeting(npc.Key)) {
    line += "; plan with " + player + ": " + (m->Kind.empty() ? std::string("meet") : m->Kind) + " " + m->Place;
    if (!m->At.isZero()) line += " " + npcs::whenText(gameOfTime(m->At));
  }
  if (const memory::Relation r = memory::getRelation(npc.Key, "player"); !r.Notes.empty()) {
    // The last three notes: of five, the third to the fifth. The min keeps the start inside the
    // vector when there are fewer.
    std::vector<std::string> notes(r.Notes.end() - std::min<std::size_t>(3, r.Notes.size()), r.Notes.end());
    line += "; knows about " + player + ": " + truncate(fmt::format("{}", fmt::join(notes, " / ")), 160);
  }
  if (auto openers = openersOf(npc.Key, 8); !openers.empty()) {
    std::vector<std::string> quoted;
    for (const auto& o : openers) quoted.push_back(quote(truncate(o, 90)));
    line += "; conversations they ALREADY started before (don't bring any of these subjects up again, don't open the "
            "same way): " +
            fmt::format("{}", fmt::join(quoted, " / "));
  }
  line += "; if they text, it would be about: " + pickTextTopic("dm", npc);
  return line;
}

// Whether the person is with the player or hurt: the Game Master leaves them out.
bool withPlayer(const npcs::NPC& npc) {
  if (senses::injuredNow(npc)) return true;
  const Nearness near = nearPlayer(npc);
  // Distance matters only for someone who is neither in the player's vehicle flag InPV nor a
  // Follower; those two count as with the player however far off they are.
  return near.present && (near.distance < 30 || near.ped.InPV || near.ped.Follower);
}

}  // namespace

std::vector<std::string> gmContactLines() {
  std::vector<std::string> lines;
  const std::string player = npcs::playerName();
  for (const Contact& c : contacts()) {
    auto npc = personByKey(c.Key);
    if (!npc || withPlayer(*npc)) continue;
    lines.push_back(contactLine(c, *npc, player));
  }
  return lines;
}

Result<std::string> gmPrompt(bool force) {
  // Checked before the lines are built, because an empty contact list would give no lines either
  // and end in the wrong message.
  if (contacts().empty()) return fail("no contacts yet: ask an NPC for their number");
  const std::vector<std::string> lines = gmContactLines();
  if (lines.empty()) return fail("everyone who could text you is with you right now");
  SnapshotPtr world = currentWorld();
  const std::vector<events::Event> recent = events::recentEvents("", 6);
  Json vars{{"setting", templates::renderPrompt("setting")},
            {"player", npcs::playerName()},
            {"world", world ? dialogue::worldContext(world.get()) : std::string()},
            {"contacts", fmt::format("{}", fmt::join(lines, "\n"))},
            {"events", recent.empty() ? std::string("nothing notable") : events::eventLines(recent)},
            {"force", force}};
  return templates::renderPrompt("gamemaster_text", vars);
}

Result<std::string> gmText(bool force, std::stop_token stop) {
  auto rendered = gmPrompt(force);
  if (!rendered) return rendered;
  std::string prompt = std::move(*rendered);
  // Falls back to the default role when the evaluation role isn't usable, so the decision needs no
  // model of its own.
  const std::string role = ai::roleUsable("gamemaster_evaluation") ? "gamemaster_evaluation" : "default";

  GMAnswer answer;
  std::string refused;  // contactKey's error for the chosen contact
  // Only a repeated opener leads to a second round. Nobody, an unusable contact and a fresh opener
  // all leave the loop at once, and a model or JSON error leaves the function.
  for (int ask = 1; ask <= 2; ++ask) {
    ai::Msg m;
    m.Role = "user";
    m.Content = prompt;
    auto reply = ai::chatMin(role, ai::withLang({m}), "Game Master (texts)", 0, stop);
    if (!reply) return std::unexpected(reply.error());
    auto read = readAnswer(*reply);
    if (!read) return std::unexpected(read.error());
    answer = *read;
    if (nobody(answer)) break;
    ContactRef ref = contactKey(answer.contact);
    if (!ref.error.empty()) break;
    const std::string opener = repeatsOpener(ref.person->Key, answer.message);
    if (opener.empty()) break;
    docWrite("phone", fmt::format("{}'s text {} repeats an earlier opener {}: asked again", ref.person->Name,
                                  quote(truncate(answer.message, 80)), quote(truncate(opener, 80))));
    if (ask == 1) {
      // Added to the same prompt, so the second ask still holds every contact line and the force
      // flag.
      prompt +=
          fmt::format("\n\nNOT this: {} already texted something like {} before. Pick a NEW subject from their life "
                      "(or another contact, or none).",
                      ref.person->Name, quote(truncate(opener, 120)));
    } else {
      // A second repeat is turned into nobody: with the contact empty, nobody() below holds and
      // the text is never sent.
      answer.contact.clear();
      answer.reason = "only had old news";
    }
  }
  // Stamped for nobody and for an unusable contact as well, so these use up the spacing like a
  // sent text. The model's errors returned earlier and leave LastGM alone, so the next check may
  // try again.
  changePhone([](PhoneStore& store) {
    store.data.LastGM = timeNow();
    return true;
  });
  if (nobody(answer)) {
    std::string line = "No text right now";
    if (!trimSpace(answer.reason).empty()) line += ": " + answer.reason;
    publish("gm", "Game Master", line);
    // An empty id is a success; callers must not take it for a failure.
    return std::string();
  }
  ContactRef ref = contactKey(answer.contact);
  if (!ref.error.empty()) return fail(ref.error);
  const npcs::NPC& npc = *ref.person;
  publish("gm", "Game Master", fmt::format("{} texts {} ({})", npc.Name, npcs::playerName(), answer.reason));
  std::string actionText;
  // The meeting is arranged before the text goes out, because the text is stored together with the
  // action's result.
  if (!trimSpace(answer.meet).empty())
    actionText = runPhoneAction("MeetPlayer", {{"place", answer.meet}, {"_reply", answer.message}}, npc);
  npcTexts(npc.Key, answer.message, actionText, "gamemaster");
  return npc.CVID;
}

void gmTextsOnce(std::stop_token stop) {
  const auto config = C();
  if (!config->GMTexts || gameState() != kPlaying) return;
  Time last;
  {
    // LastGM is copied in its own scope, so the lock is released before anything slow such as the
    // model call.
    auto& store = phoneStore();
    std::lock_guard lock(store.mutex);
    last = store.data.LastGM;
  }
  // Settings below 3 count as 3 minutes: 1 gives 3, while 10 stays 10.
  const auto spacing = std::chrono::minutes(std::max<std::int64_t>(config->GMTextMinutes, 3));
  if (!last.isZero() && timeNow().at() - last.at() < spacing) return;
  // About one check in three goes on, which spreads the texts over the minutes after the spacing
  // ends.
  if (randomBelow(3) != 0) return;
  SnapshotPtr world = currentWorld();
  // The world is looked at only after the cheap checks; with no snapshot there is no text, as
  // combat or a wanted level couldn't be ruled out.
  if (!world || world->PlayerState.Combat || world->PlayerState.Wanted > 0 || contacts().empty()) return;
  if (waitingOnPlayer(3h)) return;
  if (auto done = gmText(false, stop); !done) logf("Game Master text: {}", done.error().message);
}

// Sleeps before the first check and ends when the sleep is stopped. An exception costs one check,
// not the task.
void runGMTexts(std::stop_token stop) {
  while (clock().sleepFor(60s, stop)) {
    try {
      gmTextsOnce(stop);
    } catch (const std::exception& e) {
      logf("Game Master text: {}", e.what());
    }
  }
}

}  // namespace corvane::phone
