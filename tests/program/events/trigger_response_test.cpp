// Trigger responses: who reacts (scopes, radius, the player's own weapon, the nearest speaker), and the
// response types that go through the bus, the speech turn queue and the in-game notice point.
#include <gtest/gtest.h>

#include <mutex>

#include "program/base/port.h"
#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/install.h"
#include "program/dialogue/turns.h"
#include "program/events/persona_port.h"
#include "program/events/trigger.h"
#include "program/events/trigger_response.h"
#include "program/link/commands.h"
#include "program/link/game_state.h"
#include "program/npcs/npcstore.h"
#include "tests/program/config/test_models.h"
#include "tests/program/events/events_fixture.h"
#include "tests/program/events/trigger_fixture.h"
#include "tests/support/notice_stand_in.h"
#include "tools/model-server/model_server.h"

namespace corvane::events::test {
namespace {

// Runs triggers in a fixed scene and checks both what they return and what they cause elsewhere.
// world() has to come first, as it places the people; make() then builds the trigger and makeEvent
// the event that sets it off. audienceActors turns scope, radius and event into a list of ids, and
// runTrigger renders the content and carries out the response. Its effects are read where they
// arrive: notices, the speech queue, the bus, memories or the persona port.
class TriggerResponses : public EventsTest {
 protected:
  // The player at the origin; people along the x axis at these distances (metres).
  void world(const std::vector<SnapPerson>& extra = {}) {
    SnapshotLine line;
    line.player(SnapPlayer().at(0, 0, 0)).people();
    // By distance the order is 3, 1, 5, 2, 6, 4, which differs from the order of the ids. A test
    // can therefore tell "nearest" from "first in the list".
    const std::pair<int, double> at[] = {{1, 5}, {2, 12}, {3, 3}, {4, 40}, {5, 9}, {6, 20}};
    for (const auto& [id, x] : at) {
      SnapPerson person(entity(id));
      person.human().set("x", x);
      if (id == 5) person.follower();
      line.person(person);
    }
    for (const auto& person : extra) line.person(person);
    snap(line);
  }
  static Trigger make(const std::string& type, const std::string& scope, double radius = 0,
                      const std::string& content = "something happens") {
    Trigger t;
    t.Name = "t";
    t.Response.Type = type;
    t.Response.Content = content;
    t.Response.TargetScope = scope;
    t.Response.NearbyRadius = radius;
    // Audience stays "player" for every scope, so the people found in these tests come from
    // TargetScope.
    t.Audience = "player";
    return t;
  }
};

TEST_F(TriggerResponses, TheScopesChooseTheAudience) {
  // Both extras stand closer to the player than anyone else, so they would turn up in the nearby
  // rows if the dead or the non-human were let in.
  world({SnapPerson(entity(7)).human().set("x", 2).dead(), SnapPerson(entity(8)).set("x", 1)});
  updateConfig([](Config& c) { c.HearingRadius = 10; });
  npcs::withNPC(entity(2), [](npcs::NPC& n) { n.Name = "Lance Vance"; });
  npcs::withNPC(entity(4), [](npcs::NPC& n) { n.Name = "lance vance"; });
  npcs::withNPC(entity(5), [](npcs::NPC& n) { n.Following = true; });
  const std::string zero(32, '0');
  struct Case {
    const char* scope;
    double radius;
    EventSpec event;
    std::vector<int> people;  // entity numbers; -1 is "player"
  };
  // A radius of 0 falls back to the hearing radius, and a scope that isn't known, such as
  // "anything", works like nearby. A weapon drawn by the player leaves out the follower, person 5
  // at 9 m, but one drawn by person 1 doesn't. In that row distances count from x = 5: person 2 is
  // 7 m away and included, person 6 is 15 m away and not. The originator belongs to their own
  // circle.
  const Case cases[] = {
      {"player", 0, {.type = "death"}, {-1}},
      {"nearby", 0, {.type = "death"}, {1, 3, 5}},  // hearing radius 10: the dead and the non-human left out
      {"nearby_npcs", 13, {.type = "death"}, {1, 2, 3, 5}},
      {"anything", 700, {.type = "death"}, {1, 2, 3, 4, 5, 6}},  // metres, however large
      {"everyone", 4, {.type = "death"}, {3, -1}},
      {"nearby", 4, {.type = "death", .originator = entity(4)}, {4}},  // centred on the originator
      {"nearby", 10, {.type = "weapon_drawn", .originator = "player"}, {1, 3}},
      {"nearby", 10, {.type = "weapon_drawn", .originator = entity(1)}, {1, 2, 3, 5}},  // centred on 1
      {"target", 0, {.type = "death", .target = entity(2)}, {2}},
      {"target", 0, {.type = "death", .target = "player"}, {}},
      {"target", 0, {.type = "death", .target = zero}, {}},
      {"originator", 0, {.type = "death", .originator = entity(3)}, {3}},
      {"triggering_actor", 0, {.type = "death", .originator = ""}, {}},
      {"originator_or_target", 0, {.type = "death", .originator = "player", .target = entity(6)}, {6}},
      {"followers", 0, {.type = "death"}, {5}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> want;
    for (int n : c.people) want.push_back(n < 0 ? "player" : entity(n));
    auto got = audienceActors(make("notification", c.scope, c.radius), makeEvent(c.event));
    // The order is compared too: people come in the order of the snapshot, and the player last.
    EXPECT_EQ(got, want) << c.scope << " " << c.radius << " " << c.event.originator;
  }
  // A name is matched whatever its capitals and at any distance: person 4 is 40 m away, far beyond
  // the hearing radius of 10.
  Trigger named = make("notification", "named");
  named.Response.TargetName = "LANCE VANCE";
  auto got = audienceActors(named, makeEvent({.type = "death"}));
  // Sorted because the order of people sharing a name isn't part of what is checked.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{entity(2), entity(4)}));

  EXPECT_EQ(closestTo({entity(4), entity(2), entity(3), entity(1)}), entity(3));
  // An id without a known position loses to one that has it, even when listed first. If none has
  // one, the first id is returned, so a list with entries still gives an answer.
  EXPECT_EQ(closestTo({"unknown", entity(6)}), entity(6));
  EXPECT_EQ(closestTo({"unknown", "other"}), "unknown");
  // A UUID stands for its person as much as the entity id does.
  const std::string uuid2 = npcs::npcSnapshot(entity(2)).UUID, uuid3 = npcs::npcSnapshot(entity(3)).UUID;
  // An empty UUID would make the two comparisons below say nothing about finding a person by it.
  ASSERT_FALSE(uuid3.empty());
  EXPECT_EQ(closestTo({uuid2, uuid3}), uuid3);
  EXPECT_EQ(closestTo({entity(2), uuid3}), uuid3);
}

TEST_F(TriggerResponses, ANotificationIsShownInTheGameWithItsIcon) {
  world();
  std::vector<std::string> shown;
  // The views are copied into strings, because the text behind them need not outlast the call.
  corvane::test::catchNotices([&](std::string_view kind, std::string_view title, std::string_view text) {
    shown.push_back(std::string(kind) + "|" + std::string(title) + "|" + std::string(text));
  });
  // The spaces around the content are there to be trimmed, and originator becomes the person's
  // name, not the id.
  auto outcome = runTrigger(make("notification", "nearby", 10, "  {{ originator }} wants a ride  "),
                            makeEvent({.type = "death", .originator = entity(1)}));
  EXPECT_FALSE(outcome.error.has_value()) << outcome.error->message;
  const std::string name = npcs::npcName(entity(1));
  EXPECT_EQ(outcome.output, name + " wants a ride");
  EXPECT_EQ(shown, std::vector<std::string>{"car|Corvane|" + name + " wants a ride"});
}

TEST_F(TriggerResponses, ASpokenResponseQueuesAnUrgentTurnForTheNearestPerson) {
  dialogue::install(*program_);
  // The speaker's reply is written by the model test server.
  tools::ModelServer server;
  server.addRule({{"api", "chat"}, {"reply", "What was that?"}});
  DashboardHold hold;
  updateConfig([&](Config& c) {
    c.QuickBios = false;
    c.DecisionMoods = false;
    c.Providers = {corvane::test::chatProvider("local", "Local", server.url("/v1"), "sk-test-0123456789")};
    const Role r = corvane::test::modelRole("local", "chat-model");
    // Both roles lead to the same model on the test server, so the reply comes from there
    // whichever is used.
    c.Roles = {{"default", r}, {"combat", r}};
  });
  world();
  // Within 15 m are 1, 2, 3 and 5. Person 3 speaks, being nearest at 3 m, though person 1 comes
  // first in the audience.
  Trigger t = make("npc_dialogue", "nearby", 15, "*{{ event.type }} happened*");
  auto outcome = runTrigger(t, makeEvent({.type = "death"}));
  EXPECT_FALSE(outcome.error.has_value());
  EXPECT_EQ(outcome.output, npcs::npcName(entity(3)) + ": *death happened*");
  // runTrigger only queues the turn. Nothing is said until run() is called on it below, so the
  // turn's fields can be looked at first.
  auto turn = dialogue::nextTurn();
  ASSERT_TRUE(turn.has_value());
  EXPECT_EQ(turn->prio, 2);
  // The key is made from the trigger's name, here "t".
  EXPECT_EQ(turn->key, "trigger:t");
  EXPECT_EQ(turn->text, "*death happened*");
  turn->run(std::make_shared<dialogue::SpeechTurn>());
  // The nearest person answered the player, prompted with the trigger's text.
  std::vector<std::string> replies;
  for (const auto& line : dialogue::dialogueLog())
    if (line.Source == "ai") replies.push_back(line.SpeakerID + ">" + line.TargetID + ": " + line.Text);
  EXPECT_EQ(replies, std::vector<std::string>{entity(3) + ">player: What was that?"});
  std::vector<std::string> triggers;
  for (const auto& r : server.requests()) {
    const Json body = r.json();
    // Requests of another shape are passed over, so only chats that open with a system message are
    // counted.
    if (r.api != "chat" || !body.contains("messages") || body["messages"][0]["role"] != "system") continue;
    const std::string prompt = body["messages"].back()["content"].get<std::string>();
    // The text must stand on a line of its own. If it doesn't, the whole prompt is kept instead,
    // so a failing comparison shows what was sent.
    triggers.push_back(prompt.find("\n*death happened*\n") != std::string::npos ? "*death happened*" : prompt);
  }
  EXPECT_EQ(triggers, std::vector<std::string>{"*death happened*"});
  // A first line: its follow-up is asked at depth 1.
  auto followUp = dialogue::nextTurn();
  ASSERT_TRUE(followUp.has_value());
  EXPECT_EQ(followUp->depth, 1);

  // The player can't be the speaker, so this audience has nobody to talk. The rendered text is
  // returned along with the error.
  auto nobody = runTrigger(make("npc_dialogue", "player"), makeEvent({.type = "death"}));
  EXPECT_EQ(nobody.error->message, "no NPC in the audience");
  EXPECT_EQ(nobody.output, "something happens");
}

TEST_F(TriggerResponses, ResponsesThatEmitEventsOrFail) {
  world();
  // Subscribed before the first trigger runs, since the events are read from this stream after
  // each row.
  auto stream = subscribeEvents();
  struct Case {
    const char* type;
    const char* content;
    std::string output;
    std::string error;
    const char* emitted;  // the type of the event it puts on the bus, or ""
  };
  // The content is rendered before the type is looked at: "shout" with text is an unknown type,
  // but with blank text it ends quietly with no output and no error. An error of "..." accepts any
  // message, as the template engine words that one.
  const Case cases[] = {
      {"short_lived_event", "a {{ event_type }} nearby", "a death nearby", "", "short_lived_event"},
      {"persistent_generic", "remember {{ originator_uuid }}", "remember " + entity(1), "", "persistent_generic"},
      {"activate_voice_effect", "x", "", "activate_voice_effect isn't supported in Corvane yet", ""},
      {"shout", "x", "", "unknown response type \"shout\"", ""},
      {"notification", "{{ broken(", "", "...", ""},
      {"shout", "{{ '  ' }}", "", "", ""},
  };
  for (const auto& c : cases) {
    auto outcome =
        runTrigger(make(c.type, "nearby", 10, c.content), makeEvent({.type = "death", .originator = entity(1)}));
    EXPECT_EQ(outcome.output, c.output) << c.type;
    if (c.error.empty()) EXPECT_FALSE(outcome.error.has_value()) << c.type << ": " << outcome.error->message;
    else if (c.error == "...") EXPECT_TRUE(outcome.error.has_value()) << c.type;
    else EXPECT_EQ(outcome.error ? outcome.error->message : "", c.error) << c.type;
    // Emptied after every row, so an event of one row can't be counted for the next.
    auto emitted = drain(stream);
    if (*c.emitted) {
      ASSERT_EQ(emitted.size(), 1u) << c.type;
      EXPECT_EQ(emitted[0].Type, c.emitted);
      EXPECT_EQ(emitted[0].Text, c.output);
      EXPECT_EQ(emitted[0].Originator, entity(1));
      // The event that set off the trigger has importance 2, the default of EventSpec, so the 3 is
      // given by the response.
      EXPECT_EQ(emitted[0].Importance, 3);
    } else {
      EXPECT_TRUE(emitted.empty()) << c.type;
    }
  }
  // Remembered by every person of the audience.
  for (int id : {1, 3, 5}) {
    const auto memories = npcs::npcSnapshot(entity(id)).Memories;
    ASSERT_FALSE(memories.empty()) << id;
    EXPECT_NE(memories.back().find("remember " + entity(1)), std::string::npos);
  }
}

TEST_F(TriggerResponses, NewProfilesForTheFirstTwoOnTasksOfTheirOwn) {
  world();
  std::mutex m;
  std::vector<std::string> updated;
  // The personas are above the triggers: ones that note each profile asked for stand in for them.
  struct Profiles : PersonaPort {
    void updateBio(const std::string& id, const std::string& guidance) override {
      // Profiles are asked for on background tasks, so the shared list is written under a lock.
      std::lock_guard lock(*m);
      updated->push_back(id + ":" + guidance);
    }
    std::mutex* m = nullptr;
    std::vector<std::string>* updated = nullptr;
  };
  auto profiles = std::make_shared<Profiles>();
  profiles->m = &m;
  profiles->updated = &updated;
  portOf<PersonaPort>().replace(profiles);
  // All six people are within 100 m. The two chosen are the first of the audience, 1 and 2, not
  // the nearest, which would be 3 and 1.
  auto outcome = runTrigger(make("dynamic_bio_update", "nearby", 100, "grew up fast"), makeEvent({.type = "death"}));
  EXPECT_EQ(outcome.output, "grew up fast");
  EXPECT_FALSE(outcome.error.has_value());
  // Has to come before the lock below: a task still waiting for that mutex could never finish
  // while the test held it.
  ASSERT_TRUE(backgroundIdle());
  std::lock_guard lock(m);
  // The tasks may finish in either order.
  std::sort(updated.begin(), updated.end());
  EXPECT_EQ(updated, (std::vector<std::string>{entity(1) + ":grew up fast", entity(2) + ":grew up fast"}));
}

TEST_F(TriggerResponses, TheVariablesOfAnEvent) {
  world();
  auto vars = triggerVars(
      makeEvent({.type = "item_given", .text = "a gift", .data = {{"item", "a rose"}}, .originator = entity(1)}));
  // Pins the whole set of names a template can use, so adding or removing a variable means
  // changing this number.
  EXPECT_EQ(vars.size(), 14u);
  EXPECT_EQ(templates::jString(vars.at("originator")), npcs::npcName(entity(1)));
  EXPECT_EQ(templates::jString(vars.at("target")), "");
  EXPECT_EQ(templates::jString(templates::jGet(vars.at("event_json"), "item")), "a rose");
  EXPECT_EQ(templates::jString(templates::jGet(vars.at("event"), "text")), "a gift");
  // Without a target, the target text is empty but target_actor falls back to the player, so a
  // template can still read a name from it.
  EXPECT_EQ(templates::jString(templates::jGet(vars.at("target_actor"), "name")),
            templates::jString(templates::jGet(vars.at("player"), "name")));
}

}  // namespace
}  // namespace corvane::events::test
