// The hidden player through the real reader, the installed points and the bus: who knows the sneaking
// player is there, who knows the player's voice, whom the hidden player's words reach and who answers,
// the unseen_voice event, the player's name hidden from the unaware in event texts and templates, the
// sides of a fight, and the bystanders who turn to the voice (the commands reach the plug-in stand-in
// over a real pipe).
#include <atomic>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "program/base/port.h"
#include "program/base/random.h"
#include "program/dialogue/senses_port.h"
#include "program/link/game_state.h"
#include "program/link/link_server.h"
#include "program/npcs/npcstore.h"
#include "program/senses/stealth.h"
#include "program/templates/prompts.h"
#include "tests/program/link/link_fixture.h"
#include "tests/program/senses/fight_fixture.h"
#include "tools/plugin-standin/standin.h"

namespace corvane::senses::test {
namespace {

using namespace std::chrono_literals;

// Passed as the last argument of step for a snapshot in which the player sneaks; the tests pass {}
// there for a player in plain view.
const Me kSneaking{.stealth = true};

// The tests reach the senses through the port that the dialogue code uses, so the installed
// implementation answers. A snapshot has to be stepped in before say, which dereferences the
// current world.
class Stealth : public FightTest {
 protected:
  // The result is empty when the player does not hide. When the player hides but nobody hears,
  // there is a result with an empty answerer.
  static std::optional<dialogue::HiddenHeard> say(const std::string& target, const std::string& words, bool whisper) {
    return portOf<dialogue::SensesPort>()->hiddenSpeech(*currentWorld(), target, words, whisper);
  }
  // The unseen_voice events since the last call.
  std::vector<events::Event> voices() {
    // Reading drains the whole stream: events of other kinds are thrown away here, so a test that
    // wants those too has to call events() itself.
    std::vector<events::Event> out;
    for (auto& e : events())
      if (e.Kind == "unseen_voice") out.push_back(std::move(e));
    return out;
  }
  static bool remembers(const std::string& id, const std::string& line) {
    auto memories = npcs::npcSnapshot(id).Memories;
    // Compares what follows the last part of the prefix, so whatever a memory carries before ": "
    // does not matter to the tests.
    return std::any_of(memories.begin(), memories.end(),
                       [&](const std::string& m) { return m.ends_with(": " + line); });
  }
};

TEST_F(Stealth, WhoKnowsTheSneakingPlayerIsThere) {
  const std::string follower = entity(1), guard = entity(2), aiming = entity(3), seeing = entity(4), blind = entity(5);
  step({});  // a snapshot to compare the next with
  // The first four each have a different ground for knowing: following, guarding, targeting the
  // player, seeing. The fifth has none.
  step({{.id = follower, .follower = true},
        {.id = guard, .guard = true},
        {.id = aiming, .tgt = "player"},
        {.id = seeing, .sees = true},
        {.id = blind, .sees = false}},
       1s, kSneaking);
  // The edges count as well: an empty id and the player's own id are aware, while an id that the
  // snapshot does not hold is not.
  const std::pair<std::string, bool> table[] = {
      {follower, true}, {guard, true},    {aiming, true},
      {seeing, true},   {blind, false},   {entity(6), false},  // not in the snapshot
      {"", true},       {"player", true},
  };
  for (const auto& [id, aware] : table) EXPECT_EQ(awareOfPlayer(id), aware) << id;

  // Sight outlasts the moment. With sees now false, the person still knows after 3 s, and after 2
  // s more no longer does, so the memory of having seen the player ends somewhere above 3 s and by
  // 5 s.
  step({{.id = seeing, .sees = false}}, 3s, kSneaking);
  EXPECT_TRUE(awareOfPlayer(seeing)) << "seen 3 s ago";
  step({{.id = seeing, .sees = false}}, 2s, kSneaking);
  EXPECT_FALSE(awareOfPlayer(seeing)) << "seen 5 s ago";

  step({{.id = blind, .sees = false}}, 1s, {});
  EXPECT_TRUE(awareOfPlayer(blind)) << "the player does not sneak";
  step({{.id = blind, .sees = false}}, 1s, kSneaking);
  // No new snapshot follows: the setting is read when the question is asked, so switching it off
  // uncovers the player at once, although the last snapshot still has them sneaking.
  updateConfig([](Config& c) { c.Stealth = false; });
  EXPECT_FALSE(playerHidden());
  EXPECT_TRUE(awareOfPlayer(blind)) << "the stealth setting is off";
}

TEST_F(Stealth, TheUnawareSeeNoPlayerNameInEventTextsOrTemplates) {
  const std::string seeing = entity(1), blind = entity(2);
  step({{.id = seeing, .sees = true}, {.id = blind, .sees = false}}, 1s, kSneaking);
  // Drops what the snapshot itself caused, so that the list of texts below holds the three events
  // made here and nothing else.
  events();
  // Both events carry the same text; the target alone decides whether the name stays. The unaware
  // one comes first, which fixes the order of the expected texts.
  for (const auto& target : {blind, seeing})
    events::emitEvent(
        {.Type = "player_activity", .Originator = "player", .Target = target, .Text = "Vic waved at Vic's friend"});
  // This event has no target. The unaware person is one of its actors, and that is enough to hide
  // the name.
  events::addEventData(
      {.World = currentWorld().get(), .Kind = "greeting", .Text = "Vic nodded", .Actors = {"player", blind}});
  std::vector<std::string> texts;
  for (const auto& e : events()) texts.push_back(e.Text);
  // Both mentions in one text are replaced, and the possessive ending survives: "Vic's friend"
  // becomes "someone unseen's friend".
  EXPECT_EQ(texts, (std::vector<std::string>{"someone unseen waved at someone unseen's friend",
                                             "Vic waved at Vic's friend", "someone unseen nodded"}));

  templates::loadPrompts();
  // The bars keep the five values apart, so that an empty one still shows. For the unaware reader
  // the items count 0 and player_items is blank, although the caller passes "a phone".
  ASSERT_TRUE(templates::savePrompt("hidden_probe", "{{ player.name }}|{{ player.isHidden }}|{{ player.state }}|"
                                                    "{{ player.items|length }}|{{ player_items }}"));
  EXPECT_EQ(templates::renderPrompt("hidden_probe", Json{{"NpcID", blind}, {"PlayerItems", "a phone"}}),
            "someone out of sight|true|unseen: you can't see them, you don't know who or what they are|0|");
  // The one who sees the player keeps the player object, not hidden, with the player's own state.
  const std::string seen = templates::renderPrompt("hidden_probe", Json{{"NpcID", seeing}, {"PlayerItems", "a phone"}});
  // A flag that is not set renders as nothing, hence the two bars after the name. The state
  // between them is left open here, apart from the next check that it lacks the hidden wording.
  EXPECT_TRUE(seen.starts_with("Vic||") && seen.ends_with("|a phone")) << seen;
  EXPECT_EQ(seen.find("unseen"), std::string::npos) << seen;
}

TEST_F(Stealth, AVoiceIsKnownInALaterEncounterWithinThreeGameDays) {
  // On the clock: early and again hear the voice at minute 0, late and again at minute 1, early
  // and late at minute 145. The checks turn on the gap since the first hearing.
  const std::string early = entity(1), late = entity(2), again = entity(3);
  step({{.id = early}, {.id = late}, {.id = again}}, 1s, kSneaking);
  auto heard = [](const std::vector<std::string>& ids) { portOf<dialogue::SensesPort>()->noteVoiceHeard(ids); };
  heard({early, again});
  EXPECT_FALSE(recognisesVoice(early)) << "the first encounter";
  testClock().advance(1min);
  // The second hearing comes 1 minute after the first. Below the 2 minute gap it belongs to the
  // same encounter, so it proves no acquaintance.
  heard({late, again});
  EXPECT_FALSE(recognisesVoice(again)) << "heard again within 2 minutes: still the first encounter";
  // A game day lasts 48 minutes, so 3 days are 144. Counted from minute 1, late stands exactly on
  // the limit, which still counts; early, counted from minute 0, is one minute past it.
  testClock().advance(144min);
  heard({early, late});  // a second encounter for both
  EXPECT_FALSE(recognisesVoice(early)) << "145 minutes after the first encounter";
  EXPECT_TRUE(recognisesVoice(late)) << "144 minutes (3 game days) after it";
  // The label gives the name to the one who knows the voice, but still says that the speaker is
  // out of sight.
  EXPECT_EQ(unseenPlayerLabel(late), "someone out of sight (you know that voice: Vic)");
  EXPECT_EQ(unseenPlayerLabel(early), "someone out of sight");
  // Four game days are 192 minutes, which covers early's 145. No further hearing is needed: the
  // limit applies when the question is asked.
  updateConfig([](Config& c) { c.VoiceMemoryDays = 4; });
  EXPECT_TRUE(recognisesVoice(early)) << "4 game days";
}

// People are given without ids, so target and answerer are positions in the list; the test fills
// the ids in. With nobody to answer, the trigger is empty.
struct ListenerCase {
  const char* what;
  std::vector<Body> people;
  int target;  // the index of the person addressed, -1 for someone not around
  bool whisper;
  int answerer;  // the index, -1 for nobody
  const char* trigger;
};

// The cases fix an order of choice: the target if aware, then another who is aware, then the
// unaware target, then the nearest. So an aware person at 5 m goes before an unaware target at 2
// m, and an unaware target at 3 m before a bystander at 1 m.
TEST_F(Stealth, WhoAnswersTheHiddenPlayerAndWhatTheyHear) {
  const char* unaware = "A voice from somewhere out of sight says: \"Over here\". You can't see who it is.";
  const std::vector<ListenerCase> cases = {
      {"the target knows",
       {{.x = 2, .sees = true}, {.x = 1, .sees = false}},
       0,
       false,
       0,
       "Vic, hidden, says to you: \"Over here\""},
      {"an aware one before an unaware target",
       {{.x = 2, .sees = false}, {.x = 5, .sees = true}},
       0,
       false,
       1,
       "Vic, hidden, says to you: \"Over here\""},
      {"nobody knows: the target", {{.x = 1, .sees = false}, {.x = 3, .sees = false}}, 1, false, 1, unaware},
      {"nobody knows, the target is not around: the nearest",
       {{.x = 3, .sees = false}, {.x = 1, .sees = false}},
       -1,
       false,
       1,
       unaware},
      {"a whisper to one who knows",
       {{.x = 2, .sees = true}},
       0,
       true,
       0,
       "Vic, hidden, whispers to you: \"Over here\". Answer quietly."},
      {"a whisper to one who does not",
       {{.x = 2, .sees = false}},
       0,
       true,
       0,
       "You hear someone whispering nearby, out of sight; you can't make out the words. You don't know who it is."},
      {"a whisper 5 m away reaches nobody", {{.x = 5, .sees = true}}, 0, true, -1, ""},
      {"nobody in earshot", {{.x = 30, .sees = true}}, 0, false, -1, ""},
  };
  // The ids run on from 11 across the cases. With people of their own, no case inherits what
  // somebody saw or heard in an earlier one.
  int n = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Body> people = c.people;
    for (auto& p : people) p.id = entity(++n);
    step(people, 5s, kSneaking);
    // No case reaches id 99, so -1 stands for a person who is missing from the snapshot.
    const std::string target = c.target < 0 ? entity(99) : people[static_cast<std::size_t>(c.target)].id;
    auto heard = say(target, "Over here", c.whisper);
    // Holds for the two cases without an answerer too: being heard by nobody is a result, not a
    // missing one.
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->answerer, c.answerer < 0 ? "" : people[static_cast<std::size_t>(c.answerer)].id);
    EXPECT_EQ(heard->trigger, c.trigger);
    if (!heard->answerer.empty()) {
      // An aware answerer gets no separate speaker label, since they know who talks. An unaware
      // one gets the anonymous label, without the name, as nobody here has heard the voice before.
      EXPECT_EQ(heard->aware, awareOfPlayer(heard->answerer));
      EXPECT_EQ(heard->heardFrom, heard->aware ? "" : "someone out of sight");
    }
  }
  step({{.id = entity(1)}}, 1s, {});
  EXPECT_FALSE(say(entity(1), "Over here", false)) << "the player does not hide";
}

TEST_F(Stealth, AWhisperReachesTheUnawareWithinFourMetresOnlyAsWhispering) {
  const std::string target = entity(1), near = entity(2), far = entity(3);
  // The two bystanders stand on either side of the 4 m reach of a whisper, at 3.5 m and 6 m.
  step({{.id = target, .x = 1, .sees = false},
        {.id = near, .x = 3.5, .sees = false},
        {.id = far, .x = 6, .sees = false}},
       1s, kSneaking);
  events();
  auto heard = say(target, "Psst, the keys", true);
  ASSERT_TRUE(heard);
  EXPECT_EQ(heard->answerer, target);
  // Read straight after say, without waiting for background work: the bystander's history has to
  // be written by the time the call returns.
  const auto history = npcs::npcSnapshot(near).History;
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(history.back().Speaker, "someone out of sight");
  EXPECT_EQ(history.back().Text, "(whispering)");
  EXPECT_TRUE(remembers(near, "heard someone whispering nearby without seeing who"));
  EXPECT_TRUE(npcs::npcSnapshot(far).History.empty()) << "6 m away";
  // Let background work finish before draining the stream, so that the count of one would also
  // catch a second event that comes late.
  ASSERT_TRUE(backgroundIdle());
  auto seen = voices();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Text, "Someone nearby heard a whisper from out of sight");
  EXPECT_EQ((*seen[0].Data)["whisper"], true);
  // Three minutes is past the 2 minute gap that ends an encounter. Had the whisper counted as
  // hearing the voice, near would know it now, as happens below after the spoken words.
  testClock().advance(3min);
  EXPECT_FALSE(recognisesVoice(near)) << "a whisper is no voice heard";

  // Spoken aloud, the bystander hears the words and later knows the voice.
  step({{.id = target, .x = 1, .sees = false}, {.id = near, .x = 3.5, .sees = false}}, 1s, kSneaking);
  // The answer does not matter here, only what the call leaves behind for the bystander.
  say(target, "Now listen", false);
  EXPECT_EQ(npcs::npcSnapshot(near).History.back().Text, "Now listen");
  EXPECT_TRUE(remembers(near, "heard a voice nearby without seeing who"));
  ASSERT_TRUE(backgroundIdle());
  seen = voices();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Text, "Someone nearby heard a voice from out of sight");
  EXPECT_EQ((*seen[0].Data)["whisper"], false);
  testClock().advance(3min);
  EXPECT_TRUE(recognisesVoice(near));
  // A fresh snapshot, still without sight of the player, since near is about to be addressed and
  // must be unaware.
  step({{.id = target, .x = 1, .sees = false}, {.id = near, .x = 3.5, .sees = false}}, 1s, kSneaking);
  // Knowing the voice adds a last sentence to the wording for the unaware; it does not switch to
  // the "hidden, says to you" form of those who know where the player is.
  EXPECT_EQ(
      say(near, "Again", false)->trigger,
      "A voice from somewhere out of sight says: \"Again\". You can't see who it is. You know that voice: it's Vic.");
}

TEST_F(Stealth, TheSidesOfAFight) {
  const std::string me = entity(1), foe = entity(2), mate = entity(3), rival = entity(4), turncoat = entity(5),
                    buddy = entity(6), pal = entity(7), dead = entity(8);
  auto sides = [](const std::string& id) { return portOf<dialogue::SensesPort>()->fightSides(*currentWorld(), id); };
  // All sides are worked out from targets and groups. Mate shares a target with me and so is an
  // ally; rival aims at me and is an enemy even without the combat flag; turncoat does the same
  // from my own group 5 and is listed apart. The dead one aims at me too but is left out.
  step({{.id = me, .combat = true, .tgt = foe, .grp = 5},
        {.id = foe, .combat = true, .tgt = me},
        {.id = mate, .combat = true, .tgt = foe},
        {.id = rival, .tgt = me},
        {.id = turncoat, .tgt = me, .grp = 5},
        {.id = dead, .dead = true, .tgt = me}});
  auto name = [](const std::string& id) { return npcs::npcName(id); };
  // The current opponent is named twice on purpose of the format: as the one being fought and,
  // because foe aims back, among those against me.
  EXPECT_EQ(sides(me), "You are fighting: " + name(foe) + ". Also against you: " + name(foe) + ", " + name(rival) +
                           ". On your side: " + name(mate) +
                           "; don't warn them about themselves or attack them. "
                           "Turned on you: " +
                           name(turncoat) + " (one of your own, now attacking you).");
  EXPECT_EQ(sides(buddy), "") << "not in the snapshot";

  // Against the player, their people count as enemies. Buddy aims at me and also follows the
  // player, so the name appears once plain and once "(with Vic)"; pal guards the player and is
  // listed without having a target.
  step({{.id = me, .tgt = "player"},
        {.id = buddy, .follower = true, .tgt = me},
        {.id = pal, .guard = true},
        {.id = mate}});
  EXPECT_EQ(sides(me), "You are fighting: Vic. Also against you: " + name(buddy) + ", " + name(buddy) +
                           " (with Vic), " + name(pal) + " (with Vic).");
  EXPECT_EQ(sides(mate), "") << "neither fighting nor with a target";
  // Sneaking does not hide the name here, because targeting the player makes me aware.
  step({{.id = me, .tgt = "player"}, {.id = pal, .guard = true}}, 1s, kSneaking);
  EXPECT_EQ(sides(me), "You are fighting: Vic. Also against you: " + name(pal) + " (with Vic).")
      << "it targets the player";
  // Now me has neither a target nor sight of the player, and the last snapshot with one is 5 s
  // old. The combat flag alone yields no text, and the player's guard is not listed either.
  step({{.id = me, .combat = true, .sees = false}, {.id = pal, .guard = true}}, 5s, kSneaking);
  EXPECT_EQ(sides(me), "");
}

// Bystanders turn to an unseen voice: the commands reach the plug-in stand-in over the real pipe.
class VoiceSeekers : public Stealth {
 protected:
  // The link thread starts last, when the program that receives its snapshots is installed. It
  // gets its own copy of the pipe name.
  void SetUp() override {
    Stealth::SetUp();
    pipe = corvane::test::uniquePipeName();
    link = std::jthread([name = pipe](std::stop_token stop) { runGameLink(stop, name); });
  }
  // The link is stopped and joined before the program goes away beneath it. Clearing the generator
  // matters when a failed assertion leaves the test body early: the generators live on that body's
  // stack.
  void TearDown() override {
    link.request_stop();
    link.join();
    setRandom(nullptr);
    Stealth::TearDown();
  }
  // The stand-in sends a second of snapshots of the sneaking player with these people, then waits for
  // acts ACT commands, while body runs; the commands it received.
  std::string withTheGame(const std::vector<Body>& people, int acts, const std::function<void()>& body) {
    auto file = folder_.path() / "stealth.jsonl";
    {
      std::ofstream out(file);
      for (int i = 0; i < 20; ++i) {
        SnapshotLine line;
        line.ms(1000 + i * 50)
            .gameTimer(5000 + i * 50)
            .focused()
            .player(SnapPlayer().hp(200).set("stealth", true))
            .people();
        for (const Body& b : people) line.person(b.person());
        out << line.line() << "\n";
      }
    }
    // One expect line is added per awaited command, so the script fails if fewer than acts arrive
    // in time.
    std::string script = "connect 10\nhello pid=1\nplay " + file.string() + " every 50\n";
    for (int i = 0; i < acts; ++i) script += "expect ACT within 20000\n";
    std::ostringstream trace;
    // The script blocks until its commands have come, and body is what causes them, so the two
    // have to run side by side.
    auto done = std::async(std::launch::async,
                           [&] { return standin::runScript(script + "wait 100\ndisconnect\n", pipe, trace); });
    // body speaks to the current world, so it has to wait until the link has delivered a snapshot
    // with people in it.
    EXPECT_TRUE(corvane::test::waitUntil([] {
      SnapshotPtr world = currentWorld();
      return gameState() == kPlaying && world && !world->Peds.empty();
    }));
    body();
    // Waiting for the script also ends the other thread's writing, which makes the trace fit to
    // read.
    EXPECT_TRUE(done.get()) << trace.str();
    return trace.str();
  }
  std::string pipe;
  std::jthread link;
};

TEST_F(VoiceSeekers, ABystanderTurnsToTheVoiceAndSometimesWalksUp) {
  updateConfig([](Config& c) { c.SpeechNoise = true; });
  const std::string listener = entity(1), bystander = entity(2), driver = entity(3);
  // Nobody sees the player. The listener is the one addressed, the bystander is free to turn, and
  // the driver is in earshot but in a vehicle.
  const std::vector<Body> people{{.id = listener, .x = 1, .sees = false},
                                 {.id = bystander, .x = 3, .sees = false},
                                 {.id = driver, .x = 4, .veh = true, .sees = false}};
  // The first draw of seed 1 is below 0.4 and that of seed 2 is not: the same road walks up once.
  auto firstDraw = [](std::uint64_t seed) {
    SeededRandom r(seed);
    // The upper 53 bits scaled by 2 to the power of -53 give an even fraction from 0 up to but not
    // including 1, which a double holds exactly.
    return static_cast<double>(r.next() >> 11) * 0x1.0p-53;
  };
  // The seeds are searched for, not written down, so the test keeps one on either side of 0.4 even
  // if the generator's numbers change.
  std::uint64_t walks = 1, stays = 1;
  while (firstDraw(walks) >= 0.4) ++walks;
  while (firstDraw(stays) < 0.4) ++stays;
  // Three commands are awaited: a face from the overheard words, then a face and an approach from
  // the direct call.
  std::string trace = withTheGame(people, 3, [&] {
    SeededRandom first(stays);
    setRandom(&first);
    say(listener, "Who's there", false);
    // The first seeker has to be finished before the generator is exchanged, or it could draw from
    // the second one.
    ASSERT_TRUE(backgroundIdle());
    // A seeker called on its own, on the chance that walks up.
    SeededRandom second(walks);
    setRandom(&second);
    // Holds the seeker's thread id for the clock query below; the default id means that the thread
    // has not started yet.
    std::atomic<std::thread::id> seeker{};
    std::jthread seek([&] {
      seeker = std::this_thread::get_id();
      seekVoice(bystander, false);
    });
    // The manual clock may move only once the seeker is parked on it. Advanced earlier, the time
    // would pass before the wait began and nothing would end that wait.
    ASSERT_TRUE(
        corvane::test::waitUntil([&] { return seeker.load() != std::thread::id() && testClock().parked(seeker); }));
    testClock().advance(1500ms);
    // Joined before the generator is cleared, since the seeker may still be using it.
    seek.join();
    setRandom(nullptr);
  });
  const std::string face = "< ACT\tface\t" + bystander + "\t" + std::string(kPlayerId) + "\t\n";
  const std::string approach = "< ACT\tapproach\t" + bystander + "\t" + std::string(kPlayerId) + "\t\n";
  auto count = [&](const std::string& line) {
    std::size_t n = 0;
    for (auto at = trace.find(line); at != std::string::npos; at = trace.find(line, at + 1)) ++n;
    return n;
  };
  // Two faces and one approach: the bystander turns on both occasions, and the walk follows only
  // from the seed whose draw is below 0.4.
  EXPECT_EQ(count(face), 2u) << trace;
  EXPECT_EQ(count(approach), 1u) << trace;
  EXPECT_EQ(trace.find("\tface\t" + listener), std::string::npos) << "the listener answers instead";
  EXPECT_EQ(trace.find("\tface\t" + driver), std::string::npos) << "someone in a vehicle stays put";
}

}  // namespace
}  // namespace corvane::senses::test
