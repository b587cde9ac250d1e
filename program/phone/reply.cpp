/*
 * Turns a player's text into one person's answer and carries out the action that comes with it. An
 * answer passes a chain of gates (hurt, game not playing, pauses, standing beside the player), and
 * each of them can end it before a text is sent. What survives becomes a prompt built from memory,
 * thread, place and plans, and the model's reply is split into words and an action. Answers
 * stopped because the game does not play leave their key in a shared, locked set, and a later
 * snapshot starts them again from the beginning.
 */
#include "program/phone/reply.h"

#include <chrono>
#include <cmath>
#include <mutex>
#include <numbers>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "program/actions/action_registry.h"
#include "program/actions/run_action.h"
#include "program/ai/i18n.h"
#include "program/ai/llm.h"
#include "program/ai/messages.h"
#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/base/regex.h"
#include "program/base/text.h"
#include "program/companions/company/company.h"
#include "program/config/config.h"
#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/guardrails.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/reply_parse.h"
#include "program/dialogue/turns.h"
#include "program/link/game_state.h"
#include "program/memory/knowledge.h"
#include "program/memory/knowledge_entries.h"
#include "program/memory/recall.h"
#include "program/memory/relations.h"
#include "program/npcs/gameclock.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/persona/persona_text.h"
#include "program/phone/encounters.h"
#include "program/phone/gametimes.h"
#include "program/phone/meetings.h"
#include "program/phone/phone_actions.h"
#include "program/phone/run_action.h"
#include "program/phone/store.h"
#include "program/phone/text_tools.h"
#include "program/phone/texting.h"
#include "program/senses/combat.h"
#include "program/senses/notes.h"
#include "program/senses/stealth.h"
#include "program/sessionlog/doclog.h"
#include "program/speech/utterances.h"
#include "program/templates/actions_port.h"
#include "program/templates/catalogue_records.h"
#include "program/templates/prompts.h"
#include "program/templates/senses_port.h"
#include "program/vehicles/ridetexts.h"
#include "program/vehicles/spawn_requests.h"
#include "program/vehicles/visit.h"

namespace corvane::phone {
namespace {

using namespace std::chrono_literals;

// The result points into the snapshot, so the caller must keep that snapshot alive while using it.
// An empty id matches nobody, even a ped whose own ID is empty.
const Ped* pedOf(const Snapshot& world, const std::string& id) {
  if (id.empty()) return nullptr;
  for (const Ped& ped : world.Peds)
    if (ped.ID == id) return &ped;
  return nullptr;
}

// The people whose answer to the player's texts waits for the game to play (a part of the program).
struct HeldTexts {
  std::mutex mutex;  // guards keys
  // A set, so several texts to one person leave one entry and lead to one answer.
  std::set<std::string> keys;
};
HeldTexts& heldTexts() { return part<HeldTexts>(); }

// Whether the model would be refused for now only because the game does not play (AI switched on, no
// dashboard work under way); the answer is then kept for later, and the feed says so.
bool heldForPlay(const npcs::NPC& npc) {
  // With AI off or dashboard work under way nothing is held: the caller goes on, and the model
  // call itself decides what happens.
  if (!C()->AIOn || dashboardAudioHold() > 0 || gameState() == kPlaying) return false;
  bool first = false;
  {
    // The inner block ends the lock before publish runs, so the feed is never written while the
    // mutex is held. insert tells whether the key is new, which limits the feed to one line per
    // waiting person however often they are held.
    auto& held = heldTexts();
    std::lock_guard lock(held.mutex);
    first = held.keys.insert(npc.Key).second;
  }
  if (first) publish("phone", npc.Name, npc.Name + " will answer your text once the game plays again");
  return true;
}

// Height counts, so someone on a roof straight above the player is not taken as standing beside
// them.
double distance3(const Ped& ped, const Player& me) { return std::hypot(ped.X - me.X, ped.Y - me.Y, ped.Z - me.Z); }

// Action names come from the model's text, so case and blanks around them must not matter.
bool sameName(std::string_view a, std::string_view b) { return lowerAscii(trimSpace(a)) == lowerAscii(trimSpace(b)); }

// The reply as the no-reply test reads it: blanks and .!*()[] trimmed from both ends, upper case.
std::string testForm(std::string_view reply) {
  // The cut set also strips brackets and asterisks: "(No reply.)" becomes "NO REPLY", and "..."
  // becomes the empty string, which the caller treats as no reply too.
  constexpr std::string_view cut = " .!*()[]";
  std::size_t first = reply.find_first_not_of(cut);
  if (first == std::string_view::npos) return {};
  std::size_t last = reply.find_last_not_of(cut);
  std::string out(reply.substr(first, last - first + 1));
  // Only ASCII letters are raised, by their fixed distance of 32; bytes of other characters stay
  // as they are.
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

// Gives the words that follow "You planned to", so each result starts with a bare verb. An unknown
// kind gives an empty string.
std::string planOf(const npcs::Meeting& m, const std::string& player) {
  if (m.Kind == "meet") return "meet " + player + " at " + m.Place;
  if (m.Kind == "visit") return "come over to " + player;
  if (m.Kind == "ride") return "pick " + player + " up";
  return {};
}

// The meeting's line of the prompt, the first repeated-topic note, the transport note, then the ride's
// lines or the visit's line; each join trimmed.
std::string meetingText(const npcs::NPC& npc, const std::string& player) {
  std::string text;
  // Trimming the whole text after each join means a first part added to an empty text leaves no
  // leading line break.
  auto add = [&](std::string_view more) { text = std::string(trimSpace(text + "\n" + std::string(more))); };
  if (auto m = pendingMeeting(npc.Key)) {
    if (m->State == "scheduled")
      text = fmt::format("You planned to {} {} (game time). It hasn't happened yet.", planOf(*m, player),
                         npcs::whenText(gameOfTime(m->At)));
    else text = "You agreed to meet " + player + " at " + m->Place + " (" + memory::humanAgo(m->Created) + ").";
  }
  if (auto notes = dialogue::repeatedTopicNote(npc, ownTexts(npc.Key, 8)); !notes.empty()) add(notes.front());
  if (auto notes = senses::transportNote(npc); !notes.empty()) add(notes.front());
  // A ride takes precedence: the visit is looked at only when there is no ride note, so the prompt
  // never tells of both at once.
  if (auto ride = vehicles::rideNote(npc.Key); !ride.empty()) {
    add(fmt::format("{}", fmt::join(ride, " ")));
  } else if (auto visit = vehicles::visitOf(npc.Key);
             visit && visit->Target == "player" && visit->State != "arrived" && visit->State != "failed") {
    // This wording stands when the distance can't be had, because there is no snapshot or the game
    // gave no answer about the vehicle or ped.
    std::string remark =
        " You are NOT there yet: still on your way. Don't say you've arrived or that you're right there.";
    if (SnapshotPtr world = currentWorld()) {
      const vehicles::EntAnswer there = vehicles::entityInfo(visit->Ent);
      if (there.answered && there.info.Exists) {
        double d = std::hypot(there.info.X - world->PlayerState.X, there.info.Y - world->PlayerState.Y);
        // The distance is rounded to tens of metres: 47 m gives round(4.7) * 10 = 50, so the
        // person speaks of it roughly.
        remark = fmt::format(
            " You are NOT there yet: you're about {:.0f} m away, on your way. Don't say you've arrived or that you're "
            "right there until you are.",
            std::round(d / 10) * 10);
      }
    }
    add("You're coming over to " + player + "." + remark);
  }
  return text;
}

templates::List listOf(const std::vector<std::string>& items) {
  templates::List out;
  for (const auto& item : items) out.push_back(templates::Value::string(item));
  return out;
}

}  // namespace

// Without a snapshot, or with the ped missing or dead, the default result has present false and
// distance 0. Callers must test present before distance, since 0 alone would read as right beside
// the player.
Nearness nearPlayer(const npcs::NPC& npc) {
  SnapshotPtr world = currentWorld();
  if (!world) return {};
  const Ped* ped = pedOf(*world, npc.ID);
  if (!ped || ped->Dead) return {};
  return {*ped, true, distance3(*ped, world->PlayerState)};
}

// Turns the offset into the player's own axes: at heading h, forward is (-sin h, cos h) and right
// is (cos h, sin h). With heading 90 the player faces negative x, so a point 5 units that way
// gives ahead = 1, "in front", while one 5 units up the y axis gives ahead = 0 and side = 1, "to
// the right".
std::string directionFrom(double px, double py, double heading, double x, double y) {
  double h = heading * std::numbers::pi / 180;
  double dx = x - px, dy = y - py;
  double dist = std::hypot(dx, dy);
  // Also keeps the divisions by dist below away from zero.
  if (dist < 0.1) return "right there";
  double ahead = (dy * std::cos(h) - dx * std::sin(h)) / dist;
  // After the division ahead is the cosine of the angle to the point; 0.7 lies near 45 degrees, so
  // front and back each take about a quarter of the circle.
  if (ahead > 0.7) return "in front";
  if (ahead < -0.7) return "behind";
  double side = (dy * std::sin(h) + dx * std::cos(h)) / dist;
  return side > 0 ? "to the right" : "to the left";
}

std::string npcWhereabouts(const npcs::NPC& npc) {
  const std::string player = npcs::playerName();
  SnapshotPtr world = currentWorld();
  // ped is set only when world is, so passing the next test also makes the use of world below
  // valid.
  const Ped* ped = world ? pedOf(*world, npc.ID) : nullptr;
  if (!ped) return "somewhere in Vice City, not near " + player;
  const Player& me = world->PlayerState;
  // The distance is measured in 3-D, but the direction uses only x and y. The limits are tested
  // from the nearest up, so each line stands for the band between its limit and the one before: 12
  // m is "close to", 40 m is "nearby".
  double d = distance3(*ped, me);
  std::string dir = directionFrom(me.X, me.Y, me.H, ped->X, ped->Y);
  if (d < 4) return fmt::format("RIGHT NEXT TO {}, in person ({:.0f} m away, {} of them)", player, d, dir);
  if (d < 15) return fmt::format("close to {}, you can see each other ({:.0f} m away, {} of them)", player, d, dir);
  if (d < 80) return fmt::format("nearby: {:.0f} m from {} ({} of them)", d, player, dir);
  return fmt::format("in the same part of town as {} ({:.0f} m away)", player, d);
}

void npcAnswersText(const std::string& key, std::stop_token stop) {
  auto found = personByKey(key);
  if (!found) return;
  const npcs::NPC& npc = *found;
  // Tested before the held check, so a hurt person is not put among the waiting answers.
  if (senses::injuredNow(npc)) {
    docWrite("phone", npc.Name + " is hurt: no reply to the text for now");
    return;
  }
  if (heldForPlay(npc)) return;
  // A pause of at least 1.2 seconds before the typing mark appears; a stop during it ends the
  // answer with no mark shown.
  if (!clock().sleepFor(1200ms + std::chrono::milliseconds(randomBelow(2500)), stop)) return;

  typingStarted(key);
  // The destructor takes the typing mark away on every way out below, so a return added later
  // needs no call of its own. It holds a reference to key, which outlives it as the function's
  // parameter.
  struct TypingMark {
    const std::string& key;
    ~TypingMark() { typingEnded(key); }
  } mark{key};

  const std::vector<PhoneMsg> list = thread(key);
  // The newest message steers the memory search and is later handed to the phone action as the
  // player's words; an empty thread gives an empty string.
  const std::string lastText = list.empty() ? std::string() : truncate(list.back().Text, kTextChars);
  const std::string player = npcs::playerName();

  std::vector<std::string> memories;
  for (const auto& m : memory::recallExplain(key, lastText, 6, false)) memories.push_back(m.Content);
  if (std::string known = memory::playerKnownText(npc); !known.empty()) {
    std::size_t start = 0;
    // Each non-empty line becomes a memory of its own: "a\n\nb" adds "a" and "b". On the last line
    // end is the size, so start passes it and the loop ends.
    while (start <= known.size()) {
      std::size_t end = known.find('\n', start);
      if (end == std::string::npos) end = known.size();
      if (end > start) memories.push_back(known.substr(start, end - start));
      start = end + 1;
    }
  }

  const auto phoneRows = eligiblePhoneActionsIn(InGroup::No, npc);
  std::string actionLines = phoneActionList(phoneRows);
  // Names that are phone actions are kept out of the game's list, so a name found in both is
  // offered once and later runs as a phone action.
  auto isPhoneAction = [&](std::string_view name) {
    for (const PhoneAction* row : phoneRows)
      if (sameName(row->Name, name)) return true;
    return false;
  };

  // A captive may also follow, but is not treated as a companion who takes orders by text.
  const bool companion = (npc.Following || npc.Guard) && !npc.Captive;
  const Nearness near = nearPlayer(npc);
  SnapshotPtr world = currentWorld();
  std::vector<std::string> offered;
  // Game actions need the ped in the world: within 120 m for others, at any distance for a
  // companion.
  if (near.present && (near.distance <= 120 || companion) && C()->ActionsEnabled && world) {
    for (const std::string& name : portOf<templates::ActionsPort>()->eligibleActions(npc.ID))
      if (!isPhoneAction(name)) offered.push_back(name);
    std::vector<actions::ActionPtr> known;
    for (const std::string& name : offered)
      if (actions::ActionPtr a = actions::actionByName(name)) known.push_back(std::move(a));
    std::string list = actions::actionListText(known, npc.ID);
    if (!trimSpace(list).empty()) {
      std::string lines;
      if (companion)
        lines = "You're " + player +
                "'s companion and in the game right now: when their text tells you to do something "
                "you can do (the actions below), do it with the ACTION line, right away, and keep the text short.\n";
      lines += list;
      actionLines = actionLines.empty() ? lines : actionLines + "\n" + lines;
    }
  }
  // A companion fighting at the player's side still answers by text, even from a metre away.
  const bool inPerson = near.present && near.distance <= 10 && !(companion && world && world->PlayerState.Combat);
  const bool hidden = senses::playerHidden();

  // Presence is read again from the current snapshot, since the person may have gone in the
  // meantime. While the player is hidden this branch is passed over, and the prompt below gets
  // both in_person and hidden instead.
  if (inPerson && nearPlayer(npc).present && !hidden) {
    std::string said = fmt::format(
        "({} just texted you \"{}\" while standing right next to you. React out loud, in person; you can call out "
        "that they texted you from two feet away.)",
        player, truncate(lastText, 160));
    dialogue::requestSpeak(1, "text-in-person", said, 0,
                           [id = npc.ID, said](const std::shared_ptr<dialogue::SpeechTurn>& turn) {
                             dialogue::npcRespondT(id, "player", said, 1, turn);
                           });
    return;
  }

  std::string playerLocation;
  if (world) playerLocation = templates::locationText(portOf<templates::SensesPort>()->locationOf("player"));

  templates::Map vars;
  vars["setting"] = templates::Value::string(templates::renderPrompt("setting"));
  vars["name"] = templates::Value::string(npc.Name);
  vars["player"] = templates::Value::string(player);
  vars["bio"] = templates::Value::string(persona::bioText(npc));
  vars["relationship"] = templates::Value::string(memory::playerRelationWords(key));
  vars["relations"] = templates::Value::string(memory::relationText(key));
  vars["memories"] = templates::Value::list(listOf(memories));
  vars["thread"] = templates::Value::string(phoneThreadText(key, 20));
  vars["time"] = templates::Value::string(gameClock());
  vars["whereabouts"] = templates::Value::string(npcWhereabouts(npc) + companions::companionPhoneNote(npc));
  vars["player_location"] = templates::Value::string(playerLocation);
  vars["meeting"] = templates::Value::string(meetingText(npc, player));
  vars["actions"] = templates::Value::string(actionLines);
  vars["in_person"] = templates::Value::boolean(inPerson);
  vars["hidden"] = templates::Value::boolean(hidden);
  const std::vector<std::string> saidInPerson = inPersonSince(lastTextTime(key), 24, npc);
  vars["since_text"] = templates::Value::string(fmt::format("{}", fmt::join(saidInPerson, "\n")));
  // Knowledge is looked up with a shorter stretch of the thread than the prompt shows, so the
  // latest topic decides what is found.
  vars["knowledge"] = templates::Value::list(listOf(memory::knowledgeForText(key, phoneThreadText(key, 4))));
  const std::string prompt = templates::renderPrompt("phone_text", vars);

  ai::Msg ask;
  ask.Role = "user";
  ask.Content = prompt;
  if (heldForPlay(npc)) return;  // the game stopped playing while the answer was prepared
  // An error reaches the feed and ends the answer; nothing is sent in the person's name.
  auto answer = ai::chatMin("default", ai::withLang({ask}), npc.Name + " (text)", 0, stop);
  if (!answer) {
    publish("system", "", "Text reply failed: " + answer.error().message);
    return;
  }
  dialogue::ActionSplit split = dialogue::splitAction(ai::stripThinking(*answer));
  const std::string reply = unquotedReply(split.text);
  const std::string test = testForm(reply);
  // Returning here also drops an action that came with the reply, since actions are run further
  // down.
  if (test == "NO REPLY" || test == "NO_REPLY" || test.empty()) {
    publish("phone", npc.Name, npc.Name + " left it there (no reply)");
    return;
  }

  static const Regex inPersonTest("(?i)^\\s*IN PERSON:");
  static const Regex inPersonPrefix("(?i)^\\s*IN PERSON:\\s*");
  // Reached in person only when the spoken turn above was passed over, as when the player is
  // hidden. The model may then still choose to speak by starting with IN PERSON:, and the words go
  // to history, dialogue and voice instead of the thread.
  if (inPerson && inPersonTest.find(reply)) {
    std::string spoken(trimSpace(inPersonPrefix.replaceAll(reply, "")));
    if (!spoken.empty()) {
      npcs::addHistory(npc.ID, npc.Name, spoken);
      dialogue::addDialogue(npc.ID, "player", spoken, "ai", false, "answered a text in person");
      publish("speech", npc.Name + " \xE2\x86\x92 " + player, spoken + " (answering your text out loud)");
      speech::sayTone(npc.ID, npc.Name, spoken, "", npc);
    }
    if (!split.name.empty() && actions::actionByName(split.name))
      actions::runAction(currentWorld(), split.name, split.params, npc);
    return;
  }

  // Typing time grows with the reply at 40 ms a byte: 50 bytes take 2 seconds, and from 150 bytes
  // on the limit of 6 seconds holds. A stop here leaves both the text unsent and the action
  // undone.
  if (!clock().sleepFor(std::min<Duration>(40ms * reply.size(), 6000ms), stop)) return;

  std::string actionText;
  if (!split.name.empty()) {
    const actions::ActionPtr action = actions::actionByName(split.name);
    const std::string registered = action ? action->Name : std::string();
    // A game action runs only if the prompt offered it; otherwise the text goes out without it.
    // Everything else goes to runPhoneAction, which refuses names that are not allowed.
    if (action && near.present && !isPhoneAction(split.name)) {
      bool wasOffered = false;
      for (const std::string& name : offered) wasOffered = wasOffered || sameName(name, registered);
      if (wasOffered) {
        actions::runAction(currentWorld(), registered, split.params, npc);
        actionText = withActionDetails(registered, split.params);
      }
    } else {
      Params params = split.params;
      // Parameters starting with an underscore carry context for runPhoneAction, which looks in
      // both texts for times, places and refusals.
      params["_reply"] = reply;
      params["_player"] = lastText;
      actionText = withActionDetails(runPhoneAction(split.name, params, npc), params);
    }
  }
  // Sent last, because the message carries the text of what the action really did; a refused phone
  // action adds no result of its own.
  npcTexts(key, reply, actionText, "reply");
}

void answerHeldTexts() {
  auto& held = heldTexts();
  std::set<std::string> keys;
  {
    std::lock_guard lock(held.mutex);
    if (held.keys.empty() || gameState() != kPlaying) return;
    // Taking the whole set under the lock lets the jobs start without it. The mutex must be free
    // by then, because an answer that finds the game stopped again locks it in heldForPlay.
    keys.swap(held.keys);
  }
  // Each answer waits a moment before its model call and again before it is sent: a job.
  for (const std::string& key : keys)
    if (!startJob("npcAnswersText", [key](std::stop_token stop) { npcAnswersText(key, stop); })) {
      std::lock_guard lock(held.mutex);  // tried again with the next snapshot
      held.keys.insert(key);
    }
}

}  // namespace corvane::phone
