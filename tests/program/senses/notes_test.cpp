// The senses' notes of a reply's prompt, asked through the installed prompt notes with the snapshots
// read by the real reader: injuries, the wanted level, a companion just back or just done with
// something, words the speaker keeps repeating, words everyone overuses (counted through the reply
// road's port), a companion's calm about the player's gun and how the speaker gets around; and the
// hot-word memories planted into the real memory store.
#include "program/actions/install.h"
#include "program/actions/run_action.h"
#include "program/base/port.h"
#include "program/dialogue/points.h"
#include "program/dialogue/prompt_layout.h"
#include "program/dialogue/senses_port.h"
#include "program/memory/memory_store.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/senses/notes.h"
#include "program/senses/player_state.h"
#include "tests/program/senses/fight_fixture.h"

namespace corvane::senses::test {
namespace {

using namespace std::chrono_literals;
using dialogue::PromptNote;

// The tests reach the notes through the prompt points, the way a reply does, so they also cover
// that each note is installed under its key.
class Notes : public FightTest {
 protected:
  // The lines of one installed note for a speaker of the current snapshot (or a record without one).
  static std::vector<std::string> note(PromptNote which, const std::string& id) {
    // The ask holds plain pointers to these locals, so they have to outlive the run of the note.
    // Someone missing from the snapshot, or no snapshot at all, leaves ped at its defaults instead
    // of a null pointer.
    npcs::NPC npc = npcs::npcSnapshot(id);
    SnapshotPtr world = currentWorld();
    Ped ped;
    if (const Ped* p = world ? world->ped(id) : nullptr) ped = *p;
    dialogue::ReplyAsk ask{id, "player", "", false, &npc, &ped, world.get()};
    for (const auto& entry : dialogue::dialoguePoints().promptNotes.entries())
      if (entry.key == which) return entry.run(ask);
    // Without this failure a note that was never installed would look like one with nothing to
    // say, and the many checks for an empty result would pass.
    ADD_FAILURE() << "no such note installed";
    return {};
  }
  static std::string one(PromptNote which, const std::string& id) {
    // For notes that give at most one line. A second line is reported as a failure, but the first
    // is still returned so the caller's own check runs too.
    auto lines = note(which, id);
    EXPECT_LE(lines.size(), 1u);
    return lines.empty() ? std::string() : lines[0];
  }
  static std::vector<std::string> hotMemoryTexts(const std::string& id) {
    std::vector<std::string> out;
    // The Source tells the planted memories from others the person may have.
    for (const auto& m : memory::memoriesOf(id))
      if (m.Source == "hot_word") out.push_back(m.Content);
    return out;
  }
  static std::size_t hotMemories(const std::string& id) { return hotMemoryTexts(id).size(); }
};

// With hurt set, the test records the car injury for this person before the snapshot arrives;
// without it the note has only the health to go by.
struct HealthCase {
  const char* id;
  int hp;
  bool hurt, dead;
};

// Health is counted above 100, so 125 reads as 25% and 110 as 10%. At 175 nothing is said even
// with an injury on record. At 150 and 125 the note needs that record: 150 gives the mild wording
// and 125 the bad one. At 110 it speaks without a record and names a body part by itself. The dead
// say nothing.
TEST_F(Notes, TheHealthNote) {
  const std::string mild =
      "You got hurt a bit (your legs, hip and ribs (a car hit you)); you'd rather not run. Not worth "
      "talking about unless asked.";
  auto badly = [](int percent, const std::string& where) {
    return fmt::format("You're badly hurt (about {}% health): {}. You don't want to run. Mention it only if it matters "
                       "right now; don't make every line about the pain.",
                       percent, where);
  };
  const std::string car = "your legs, hip and ribs (a car hit you)";
  const std::vector<std::pair<HealthCase, std::string>> cases = {
      {{"0000000000000000000000000000A175", 175, true, false}, ""},
      {{"0000000000000000000000000000A150", 150, true, false}, mild},
      {{"0000000000000000000000000000B150", 150, false, false}, ""},
      {{"0000000000000000000000000000B125", 125, false, false}, ""},
      {{"0000000000000000000000000000A125", 125, true, false}, badly(25, car)},
      // Without a note, the part follows the id's length modulo 3: 30, 31 and 32 characters.
      {{"000000000000000000000000000003", 110, false, false}, badly(10, "your ribs and your side")},
      {{"0000000000000000000000000000004", 110, false, false}, badly(10, "your leg and your back")},
      {{"00000000000000000000000000000005", 110, false, false}, badly(10, "your head and your shoulder")},
      {{"00000000000000000000000000000006", 110, false, false}, badly(10, "your head and your shoulder")},
      {{"0000000000000000000000000000DEAD", 110, true, true}, ""},
  };
  // All cases share one snapshot, so a note that mixed up its people would show here. Ids are
  // written out because their length decides the body part.
  std::vector<Body> people;
  for (const auto& [c, expected] : cases) {
    people.push_back({.id = c.id, .hp = c.hp, .dead = c.dead});
    if (c.hurt) noteHurt(c.id, car);
  }
  step(people);
  for (const auto& [c, expected] : cases) EXPECT_EQ(one(PromptNote::Health, c.id), expected) << c.id << " at " << c.hp;
  // This person was in no snapshot, so the note sees a Ped with default values and must not take
  // that for bad health.
  EXPECT_EQ(one(PromptNote::Health, entity(77)), "") << "not in the snapshot";
}

// Both injuries are recorded at the same moment, and only one person stays in the snapshots. That
// one's note survives 61 minutes, so the hour runs from when a person was last seen and not from
// when the note was made.
TEST_F(Notes, HurtNotesOfPeopleGoneForAnHourAreDropped) {
  const std::string here = entity(1), gone = entity(2);
  noteHurt(here, "your arm");
  noteHurt(gone, "your arm");
  step({{.id = here}, {.id = gone}});
  for (int minutes = 0; minutes < 61; ++minutes) step({{.id = here}}, 1min);
  EXPECT_EQ(hurtNote(here), "your arm");
  EXPECT_EQ(hurtNote(gone), "") << "an hour and a minute out of the snapshots";
}

// Each call sends a new snapshot with the given stars, the living and the dead person both in it.
// The text has a singular for 1 star and a plural for more.
TEST_F(Notes, TheWantedNote) {
  const std::string id = entity(1), dead = entity(2);
  auto wanted = [&](int stars) {
    Me me;
    me.wanted = stars;
    step({{.id = id}, {.id = dead, .dead = true}}, 1s, me);
    return one(PromptNote::Wanted, id);
  };
  EXPECT_EQ(wanted(0), "");
  EXPECT_EQ(wanted(1), "Vic is currently wanted by the police (1 star): cops may show up, it's risky to be seen with "
                       "them, and it's on your mind.");
  EXPECT_EQ(wanted(3), "Vic is currently wanted by the police (3 stars): cops may show up, it's risky to be seen with "
                       "them, and it's on your mind.");
  // The last snapshot still has 3 stars, so the empty note comes from the person being dead.
  EXPECT_EQ(one(PromptNote::Wanted, dead), "");
}

// The order matters: one pass of the return loop has to see the companion 200 m off before a later
// pass can see them back at 3 m. The two parts then run out on their own clocks, the greeting
// after 90 s and the finished action after 120 s.
TEST_F(Notes, BackAgainAndJustDone) {
  const std::string id = entity(1);
  step({{.id = id, .x = 200, .follower = true}});
  EXPECT_TRUE(note(PromptNote::Back, id).empty());
  // Away for 25 s, then back at the player's side: the return loop notes it.
  returnsPass();
  // These 25 s are the time away. The next pass runs only after the snapshot that puts the
  // companion near the player.
  step({{.id = id, .x = 200, .follower = true}}, 25s);
  step({{.id = id, .x = 3, .follower = true}});
  returnsPass();
  const std::string back = "You just got back to Vic after being away: greet them before anything else, and don't "
                           "jump to an unrelated topic.";
  EXPECT_EQ(note(PromptNote::Back, id), std::vector<std::string>{back});

  // The actions, installed now, keep what the person did; the note reads it back through their port.
  actions::install(Program::current());
  // What was done is kept under the record's Key, not under the entity id the note is asked with.
  actions::noteDone(npcs::npcSnapshot(id).Key, "Follow", {});
  const std::string done = "You just did Follow: respond normally to what's being said now; mention what you did only "
                           "if it fits.";
  // At 89 s both lines are still there, the greeting first. One second more makes 90 and drops the
  // greeting, and another 30 s make 120 and drop the action.
  step({{.id = id, .x = 3, .follower = true}}, 89s);
  EXPECT_EQ(note(PromptNote::Back, id), (std::vector<std::string>{back, done}));
  step({{.id = id, .x = 3, .follower = true}}, 1s);
  EXPECT_EQ(note(PromptNote::Back, id), std::vector<std::string>{done}) << "90 s after getting back";
  step({{.id = id, .x = 3, .follower = true}}, 30s);
  EXPECT_TRUE(note(PromptNote::Back, id).empty()) << "the action was 120 s ago";
}

// A word is counted once for each line of the speaker that holds it, within their last ten lines,
// and needs three such lines. Lines by others do not count, though they lie in the same history.
TEST_F(Notes, TheFixationNote) {
  const std::string id = entity(1);
  step({{.id = id}});
  const std::string name = npcs::npcName(id);
  // Oldest first: an eleventh line of the person's own, then ten, among lines of others.
  npcs::addHistory(id, name, "pickles pickles pickles");
  // "harbor" and "sandwich" are in the first three lines. "beer" comes three times but in one
  // line, and "weather" three times but in two, so neither is named. "really" is in four lines and
  // is left out as a filler word. The earlier "pickles" line is the eleventh from the end and no
  // longer counts.
  const char* own[] = {
      "The harbor sandwich place, really.",
      "Another sandwich by the harbor, really.",
      "That sandwich, the harbor!",
      "Beer beer beer, really nothing.",
      "Weather weather.",
      "The weather again",
      "pickles here",
      "something really through",
      "Plain words",
      "Almond butter cacao dates eggnog",
  };
  for (const char* line : own) {
    npcs::addHistory(id, name, line);
    // A line of the other side after each one of the speaker's. Were these counted, or did they
    // use up places among the ten, the result would change.
    npcs::addHistory(id, "Vic", "sandwich sandwich harbor");
  }
  EXPECT_EQ(one(PromptNote::Fixation, id),
            "You keep coming back to the same thing (harbor, sandwich). Drop it unless Vic brings it up: talk about "
            "something else, react to what's actually happening.");
  // Two more lines push the first two out, so "harbor" and "sandwich" are left in one line each.
  // The five words of the repeated line now reach three lines each, and "eggnog", the last in the
  // alphabet, is cut by the limit of four.
  for (int i = 0; i < 2; ++i) npcs::addHistory(id, name, "Almond butter cacao dates eggnog");
  EXPECT_EQ(one(PromptNote::Fixation, id),
            "You keep coming back to the same thing (almond, butter, cacao, dates). Drop it unless Vic brings it up: "
            "talk about something else, react to what's actually happening.")
      << "at most four, alphabetically; the older lines fall out of the last ten";
}

// Hot means that three different speakers used the word. "pickles" is said often, but by speakers
// 9 and 1 only: ten uses by one person count as one speaker, and speaker 2's is between asterisks.
// The other words of the shared sentence are too common or too short, which leaves "sandwich".
TEST_F(Notes, WordsEveryoneUsesAreHotWordsOneSpeakersAreNot) {
  auto& port = portOf<dialogue::SensesPort>();
  for (int speaker = 1; speaker <= 3; ++speaker)
    port->wordsUsed(entity(speaker), "*laughs* That sandwich was something, really, through and through. Beer!");
  for (int i = 0; i < 10; ++i) port->wordsUsed(entity(9), "Pickles, my pickles.");
  port->wordsUsed(entity(1), "Pickles");
  port->wordsUsed(entity(2), "*pickles*");  // a roleplay passage is not said
  // Uses are counted in the background, so the count has to be through before hotWords is read.
  ASSERT_TRUE(backgroundIdle());
  EXPECT_EQ(hotWords(), std::vector<std::string>{"sandwich"});
  EXPECT_EQ(one(PromptNote::HotWords, entity(1)),
            "Words everyone around here has been using lately (use your own words instead): sandwich.");
  // One second past the 1800 s that a use lasts.
  testClock().advance(1801s);
  EXPECT_TRUE(hotWords().empty()) << "30 minutes later";
  // Words come out in lower case, each once, in the order they first appear. "gonna" and "say" are
  // dropped, and the apostrophe of "who's" stays part of the word.
  EXPECT_EQ(contentWords("Who's gonna say hello twice? Hello, hello!"),
            (std::vector<std::string>{"who's", "hello", "twice"}));
}

// A use ends 30 minutes after it was made, unless the same speaker said the word again since: the word
// stays hot while three speakers' uses last, and cools when one of them ends.
TEST_F(Notes, HotWordsCoolAsEachSpeakersLastUseEnds) {
  // Speakers 1, 2 and 3 use the word at 0 s, then 1, 2 and 4 at 1000 s. At 1801 s the use of 3 has
  // run out, but 1, 2 and 4 still make three. At 2801 s the later uses are over as well, since
  // they lasted until 2800 s.
  auto& port = portOf<dialogue::SensesPort>();
  for (int speaker = 1; speaker <= 3; ++speaker) port->wordsUsed(entity(speaker), "The harbor.");
  testClock().advance(1000s);
  port->wordsUsed(entity(1), "The harbor again.");
  port->wordsUsed(entity(2), "The harbor again.");
  port->wordsUsed(entity(4), "The harbor too.");
  ASSERT_TRUE(backgroundIdle());
  testClock().advance(801s);
  EXPECT_EQ(hotWords(), std::vector<std::string>{"harbor"}) << "3's use ended; 1's and 2's first ones were renewed";
  testClock().advance(1000s);
  EXPECT_TRUE(hotWords().empty()) << "every use ended";
  // Two new speakers are not enough, which shows that the ended uses are gone for good; the third
  // makes the word hot again.
  port->wordsUsed(entity(5), "Harbor.");
  port->wordsUsed(entity(6), "Harbor.");
  ASSERT_TRUE(backgroundIdle());
  EXPECT_TRUE(hotWords().empty()) << "two speakers since: the old uses count no more";
  port->wordsUsed(entity(7), "Harbor.");
  ASSERT_TRUE(backgroundIdle());
  EXPECT_EQ(hotWords(), std::vector<std::string>{"harbor"});
}

// Four people stand around the player, and only the one at 10 m fits: the others are a story
// character, someone 61 m away and a dead person. The planting follows from words being used, so
// each step hands over uses first and then looks at the memories.
TEST_F(Notes, HotWordsArePlantedOncePerTwentyMinutesAndNeverIntoStoryCharacters) {
  updateConfig([](Config& c) { c.HotWordMemories = true; });
  const std::string near = entity(1), story = entity(2), far = entity(3), dead = entity(4);
  step({{.id = near, .x = 10},
        {.id = story, .x = 5, .pc = 1234},
        {.id = far, .x = 61},
        {.id = dead, .x = 4, .dead = true}});
  auto& port = portOf<dialogue::SensesPort>();
  // Speakers 10 to 12 are not in the snapshot: they make the word hot without being candidates for
  // the memory. The ASSERT leaves only this lambda, so the test goes on after a failure in it.
  auto useEverywhere = [&] {
    for (int speaker = 10; speaker < 13; ++speaker) port->wordsUsed(entity(speaker), "The parade, the parade!");
    ASSERT_TRUE(backgroundIdle());
  };
  useEverywhere();
  EXPECT_EQ(hotMemories(near), 1u);
  EXPECT_EQ(hotMemoryTexts(near).front(),
            "People have been saying \"parade\" a lot lately. Worth saying it your own way instead of repeating it.");
  EXPECT_EQ(hotMemories(story), 0u) << "a story character";
  EXPECT_EQ(hotMemories(far), 0u) << "61 m away";
  EXPECT_EQ(hotMemories(dead), 0u);
  // 1199 s after the first planting the word is still hot, but nothing is added. Two seconds more
  // make 1201 s, past the 20 minutes, and the same uses plant a second memory.
  testClock().advance(1199s);
  useEverywhere();
  EXPECT_EQ(hotMemories(near), 1u) << "within 20 minutes";
  testClock().advance(2s);
  useEverywhere();
  EXPECT_EQ(hotMemories(near), 2u);

  updateConfig([](Config& c) { c.HotWordMemories = false; });
  // One more use is handed over after the setting is turned off, and once it is worked off both
  // planted memories have to be gone.
  port->wordsUsed(entity(10), "parade");
  ASSERT_TRUE(backgroundIdle());
  EXPECT_EQ(hotMemories(near), 0u) << "the setting is off: the planted ones go";
}

// The captive follows the player too, but being held rules out the calm of a companion; the
// stranger is no companion at all. Either a gun in hand or shooting brings the note, and aiming at
// the companion takes it away even though the player is still armed.
TEST_F(Notes, ACompanionIsCalmAboutThePlayersGunUnlessItIsAimedAtThem) {
  const std::string mate = entity(1), stranger = entity(2), captive = entity(3);
  step({{.id = mate, .guard = true}, {.id = stranger}, {.id = captive, .follower = true}});
  npcs::withNPC(captive, [](npcs::NPC& n) { n.Captive = true; });
  const std::string calm = "You're out with Vic and you're used to them carrying: a gun in their hand doesn't scare or "
                           "worry you, and you don't make a thing of it (unless they point it at you).";
  // The three results are in the order mate, stranger, captive, each read from the same new
  // snapshot.
  auto with = [&](Me me) {
    step({{.id = mate, .guard = true}, {.id = stranger}, {.id = captive, .follower = true}}, 1s, me);
    return std::vector<std::string>{one(PromptNote::CompanionCalm, mate), one(PromptNote::CompanionCalm, stranger),
                                    one(PromptNote::CompanionCalm, captive)};
  };
  EXPECT_EQ(with({.armed = true}), (std::vector<std::string>{calm, "", ""}));
  EXPECT_EQ(with({.shooting = true}), (std::vector<std::string>{calm, "", ""}));
  EXPECT_EQ(with({}), (std::vector<std::string>{"", "", ""})) << "unarmed";
  EXPECT_EQ(with({.armed = true, .aim = mate}), (std::vector<std::string>{"", "", ""})) << "aimed at them";
}

// A named car comes first. Without one, the occupation and the cash decide: a cashier takes the
// bus, unless they carry over 2,000, and a lawyer gets around on their own.
TEST_F(Notes, HowTheSpeakerGetsAround) {
  const std::string driver = entity(1), noName = entity(2), cashier = entity(3), richCashier = entity(4),
                    other = entity(5);
  step({{.id = driver}, {.id = noName}, {.id = cashier}, {.id = richCashier}, {.id = other}});
  npcs::withNPC(driver, [](npcs::NPC& n) { n.Car = Json{{"name", "Declasse Sabre"}, {"color", "red"}}; });
  npcs::withNPC(noName, [](npcs::NPC& n) {
    // A name of blanks counts as no car, so this person is judged by the occupation below and ends
    // up on the bus.
    n.Car = Json{{"name", " "}, {"color", "red"}};
    n.Occupation = "cashier";
  });
  npcs::withNPC(cashier, [](npcs::NPC& n) { n.Occupation = "cashier"; });
  npcs::withNPC(other, [](npcs::NPC& n) { n.Occupation = "lawyer"; });
  npcs::withNPC(richCashier, [](npcs::NPC& n) { n.Occupation = "cashier"; });
  // A second snapshot, sent after the records were changed, puts 2,500 in the rich cashier's
  // pocket. The other people carry no cash entry here, so the two cashiers differ in nothing else
  // the note goes by.
  snap(SnapshotLine()
           .ms(1)
           .player(SnapPlayer().hp(200))
           .person(Body{.id = driver}.person())
           .person(Body{.id = noName}.person())
           .person(Body{.id = cashier}.person())
           .person(Body{.id = other}.person())
           .person(SnapPerson(richCashier).human().set("x", 2).hp(200).set("cash", 2500)));
  const std::string bus = "You don't have a car: you get around by bus, on foot or by bumming rides.";
  const std::string own = "You don't talk about Ubers, cabs or buses: you get around on your own.";
  EXPECT_EQ(note(PromptNote::Transport, driver),
            std::vector<std::string>{"You have your own car (red Declasse Sabre) and drive everywhere: you never wait "
                                     "for an Uber, a cab or a bus, and you don't talk about them."});
  EXPECT_EQ(note(PromptNote::Transport, noName), std::vector<std::string>{bus}) << "a car without a name";
  EXPECT_EQ(note(PromptNote::Transport, cashier), std::vector<std::string>{bus});
  EXPECT_EQ(note(PromptNote::Transport, richCashier), std::vector<std::string>{own}) << "carries over 2,000";
  EXPECT_EQ(note(PromptNote::Transport, other), std::vector<std::string>{own});
  // The phone's replies ask the same note of transportNote.
  for (const std::string& id : {driver, noName, cashier, richCashier, other})
    EXPECT_EQ(transportNote(npcs::npcSnapshot(id)), note(PromptNote::Transport, id)) << id;
}

// The one person is set up to get five notes at once: a companion of an armed player, without a
// car, hurt at health 150, with 2 stars on the player and a word three speakers have used.
TEST_F(Notes, TheNotesComeInTheOrderOfThePrompt) {
  const std::string id = entity(1);
  noteHurt(id, "your arm");
  Me me;
  me.wanted = 2;
  me.armed = true;
  step({{.id = id, .hp = 150, .follower = true}}, 1s, me);
  for (int speaker = 10; speaker < 13; ++speaker)
    portOf<dialogue::SensesPort>()->wordsUsed(entity(speaker), "Bananas!");
  ASSERT_TRUE(backgroundIdle());
  npcs::NPC npc = npcs::npcSnapshot(id);
  Ped ped = *currentWorld()->ped(id);
  auto lines = dialogue::promptExtras({id, "player", "", false, &npc, &ped, currentWorld().get()});
  // Gives the place of the first line with this start, or -1 when there is none.
  auto at = [&](std::string_view start) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].starts_with(start)) return static_cast<int>(i);
    return -1;
  };
  const int calm = at("You're out with Vic"), transport = at("You don't talk about Ubers"), health = at("You got hurt"),
            wanted = at("Vic is currently wanted"), hot = at("Words everyone around");
  // Only the first place is checked against 0. Each later one must be greater than the one before,
  // so a missing note, with its -1, fails the chain as well.
  EXPECT_GE(calm, 0);
  EXPECT_LT(calm, transport);
  EXPECT_LT(transport, health);
  EXPECT_LT(health, wanted);
  EXPECT_LT(wanted, hot);
}

}  // namespace
}  // namespace corvane::senses::test
