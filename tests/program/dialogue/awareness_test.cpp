// Small happenings from snapshot sequences published as the link publishes them, on the injected
// clock: cars and scenarios, what a person is told of them, the companions' names sent to the plug-in and
// the animals people walk.
#include "program/base/port.h"
#include "program/dialogue/awareness.h"

#include "program/dialogue/context_text.h"
#include "program/dialogue/player_lines.h"
#include "program/npcs/npcstore.h"
#include "program/templates/companions_port.h"
#include "tests/program/dialogue/narration_fixture.h"

namespace corvane::dialogue::test {
namespace {

using corvane::test::waitUntil;

// The fixture's vehicle table names this model "Truffade Adder (super)"; its scenario table hash 0xABC
// "WORLD_HUMAN_SMOKING".
constexpr const char* kAdder = "00ABCDEF12345678";

// Happenings pile up across a whole test, so each check here either compares the full list or cuts
// off what was there before.
class Awareness : public NarrationTest {
 protected:
  // Copies the text of each stored happening in the order the ring holds them, so a test can
  // compare plain strings. It gives the whole ring, not just what the last snapshot added.
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const auto& h : happenings()) out.push_back(h.text);
    return out;
  }
  // Thirty-one letters and a digit make 32 characters, the length entity() gives people. The
  // letter V keeps the car's id apart from those, which are padded with C.
  std::string a = entity(1), b = entity(2), v = std::string(31, 'V') + "1";
};

TEST_F(Awareness, SnapshotSequencesGiveTheirHappenings) {
  // Each case has people and a vehicle of its own; what its first frame adds is its starting point.
  struct Case {
    std::string name;
    std::vector<std::pair<std::vector<corvane::test::SnapPerson>, std::vector<corvane::test::SnapVehicle>>>
        frames;                         // people, vehicles
    std::vector<std::string> expected;  // "@" is the person's name
  };
  int n = 0;
  // Reads n when called, and the arguments of add() are built before add() raises n, so each id in
  // a case ends in that case's index: the first case's person is 31 times A and then 0. With ten
  // cases or more the ids would grow past 32 characters.
  auto id = [&](char c) { return std::string(31, c) + std::to_string(n); };
  std::vector<Case> cases;
  // Raising n after the push keeps it equal to the index of the case being written. The loop below
  // rebuilds the person's id from that index, so cases must be added through here.
  auto add = [&](Case c) {
    cases.push_back(std::move(c));
    ++n;
  };
  // The model hash on the person is what gives the car its name. The next case sets none, and its
  // text falls back to "a car".
  add({"got into",
       {{{person(id('A'), 5, 0)}, {}}, {{person(id('A'), 5, 0).inVehicle().set("vmk", kAdder)}, {}}},
       {"@ got into a Truffade Adder (super)"}});
  add({"got out", {{{person(id('A'), 5, 0).inVehicle()}, {}}, {{person(id('A'), 5, 0)}, {}}}, {"@ got out of a car"}});
  // The second change, to 0x999, must add no line, so one line is expected from two changes.
  add({"scenario",
       {{{person(id('A'), 5, 0)}, {}},
        {{person(id('A'), 5, 0).set("scnt", 0xABC)}, {}},
        {{person(id('A'), 5, 0).set("scnt", 0x999)}, {}}},
       {"@ started world human smoking"}});
  // A speed of 0.1 already counts as stopped, so the car need not reach exactly zero.
  add({"pulled up and stopped",
       {{{}, {car(id('V'), 20, 0, 8)}}, {{}, {car(id('V'), 20, 0, 0.1)}}},
       {"a car pulled up and stopped"}});
  add({"pulled away",
       {{{}, {car(id('V'), 20, 0, 0).set("mk", kAdder)}}, {{}, {car(id('V'), 20, 0, 5).set("mk", kAdder)}}},
       {"a Truffade Adder (super) pulled away"}});
  // The siren is still on in the third frame and one line is expected: the switch from off to on
  // is told, not the state.
  add({"siren",
       {{{}, {car(id('V'), 70, 0, 0)}},
        {{}, {car(id('V'), 70, 0, 0).set("siren", true)}},
        {{}, {car(id('V'), 70, 0, 0).set("siren", true)}}},
       {"a car came by with its siren on"}});
  // The car slows from 8 to 0 as in the case that pulls up, but it is marked as the player's. A
  // gets into a vehicle 75 m away, which is too far. B is already in one when first seen, so there
  // is no earlier state to compare with.
  add({"the player's own car, a far person and a newcomer say nothing",
       {{{person(id('A'), 75, 0)}, {car(id('V'), 5, 0, 8).set("mine", true)}},
        {{person(id('A'), 75, 0).inVehicle(), person(id('B'), 3, 0).inVehicle()},
         {car(id('V'), 5, 0, 0).set("mine", true)}}},
       {}});
  world({}, {});  // the first snapshot only marks what is around
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    world(c.frames[0].first, c.frames[0].second);
    // Counted after the first frame, so a line which that frame itself causes, such as an unseen
    // moving car driving up, is not held against the case.
    std::size_t before = happenings().size();
    for (std::size_t f = 1; f < c.frames.size(); ++f) world(c.frames[f].first, c.frames[f].second);
    std::vector<std::string> added = texts();
    // Cutting by position works only while the ring has not begun to drop its oldest entries; the
    // few lines of these cases stay well below its limit of 80.
    added.erase(added.begin(), added.begin() + static_cast<std::ptrdiff_t>(before));
    std::vector<std::string> expected;
    for (std::string e : c.expected) {
      // Rebuilds the id that id('A') gave this case and puts that person's name in place of the
      // "@".
      if (e.starts_with("@")) e = npcs::npcName(std::string(31, 'A') + std::to_string(i)) + e.substr(1);
      expected.push_back(e);
    }
    EXPECT_EQ(added, expected);
  }
}

TEST_F(Awareness, ACarDrivesUpOnlyAfterTwoMinutesOutOfSight) {
  // The first snapshot marks the cars around as seen: this one never "drove up".
  world({}, {car(v, 20, 0, 6)});
  world({}, {});
  // Sixty seconds out of sight is under the limit, so the car's return at the same place and speed
  // stays silent.
  testClock().advance(60s);
  world({}, {car(v, 20, 0, 6)});
  EXPECT_TRUE(texts().empty());
  world({}, {});
  // The car was seen again just before, so its absence counts from there. 121 seconds is just past
  // the two minutes.
  testClock().advance(121s);
  world({}, {car(v, 20, 0, 6)});
  EXPECT_EQ(texts(), (std::vector<std::string>{"a car drove up"}));
  // Too far, too slow: nothing.
  std::string w = std::string(31, 'W') + "1", x = std::string(31, 'X') + "1";
  // Both cars are new, so absence is not what holds them back: w is as fast as the car that drove
  // up but 50 m away, x is only 10 m away but moves at 0.5.
  world({}, {car(w, 50, 0, 6), car(x, 10, 0, 0.5)});
  EXPECT_EQ(texts().size(), 1u);
}

TEST_F(Awareness, APersonIsToldWhatHappenedNearThemLately) {
  // Sets the starting state, both on foot and the car standing, against which the later frames are
  // compared.
  world({person(a, 0, 0), person(b, 3, 0)}, {car(v, 30, 0, 0)});
  // Twelve happenings about b near a, one 46 m away, one about a itself.
  for (int i = 0; i < 6; ++i) {
    // Each pass gives two lines, b getting in and b getting out, so six passes give the twelve.
    world({person(a, 0, 0), person(b, 3, 0).inVehicle()}, {car(v, 30, 0, 0)});
    world({person(a, 0, 0), person(b, 3, 0)}, {car(v, 30, 0, 0)});
  }
  // Here b only moves to 46 m, on foot, and the one new line is a's own. The next frame adds b's
  // at that distance, which makes 12 + 1 + 1 = 14.
  world({person(a, 0, 0).inVehicle(), person(b, 46, 0)}, {car(v, 30, 0, 0)});
  world({person(a, 0, 0).inVehicle(), person(b, 46, 0).inVehicle()}, {car(v, 30, 0, 0)});
  ASSERT_EQ(happenings().size(), 14u);
  auto lines = happeningsFor(a, 2min);
  // Twelve lines qualify and ten is the most a person is told. The oldest two, one getting in and
  // one getting out, fall away, so the list still begins with a getting in.
  ASSERT_EQ(lines.size(), 10u);
  const std::string name = npcs::npcName(b);
  EXPECT_EQ(lines.front(), name + " got into a car (just now)");  // the third of the twelve
  EXPECT_EQ(lines.back(), name + " got out of a car (just now)");
  // What a did is in the ring but must not be told back to a.
  for (const auto& l : lines) EXPECT_EQ(l.find(npcs::npcName(a)), std::string::npos) << l;
  // Two minutes later it is all too old.
  testClock().advance(121s);
  EXPECT_TRUE(happeningsFor(a, 2min).empty());
  // The ring keeps the last 80.
  for (int i = 0; i < 40; ++i) {
    // b is still in a vehicle from the frames above, so the first pass changes only once. That
    // gives 79 new lines on top of the 14, enough to overflow the ring.
    world({person(b, 3, 0).inVehicle()}, {});
    world({person(b, 3, 0)}, {});
  }
  EXPECT_EQ(happenings().size(), kHappenings);
}

TEST_F(Awareness, TheNextPromptCarriesTheHappenings) {
  server.addRule({{"api", "chat"}, {"reply", "Saw that.\nTONE: neutral"}});
  world({person(a, 2, 0), person(b, 6, 0)});
  // Only b's state differs from the frame before, and b is 4 m from a, close enough for a to be
  // told.
  world({person(a, 2, 0), person(b, 6, 0).inVehicle().set("vmk", kAdder)});
  playerSays(a, "Did you see that?", "api");
  // Getting the spoken line first means the reply has run before the server's requests are
  // searched for its prompt.
  ASSERT_NE(nextSpokenLine(), nullptr);
  auto prompts = chatsWith("Did you see that?");
  ASSERT_FALSE(prompts.empty());
  EXPECT_NE(prompts.back().dump().find("Just happened around you"), std::string::npos);
  EXPECT_NE(prompts.back().dump().find(npcs::npcName(b) + " got into a Truffade Adder (super) (just now)"),
            std::string::npos);
}

TEST_F(Awareness, FollowersGetTheirNameInTheGameEveryTenSeconds) {
  PipeCommands pipe(program);
  ASSERT_TRUE(pipe.served());
  // Counts a's exact command among the lines taken from the pipe. The later count of zero relies
  // on take() not handing out earlier lines again.
  auto compnames = [&] {
    int n = 0;
    for (const auto& line : pipe.take())
      if (line == "COMPNAME\t" + a + "\t" + npcs::npcName(a)) ++n;
    return n;
  };
  world({person(a, 2, 0).follower(), person(b, 3, 0)});
  EXPECT_EQ(compnames(), 1);
  testClock().advance(5s);
  world({person(a, 2, 0).follower(), person(b, 3, 0)});
  EXPECT_EQ(compnames(), 0);
  // Together with the 5 seconds before, this is 11 since the name was last sent, past the
  // ten-second interval.
  testClock().advance(6s);
  world({person(a, 2, 0).follower(), person(b, 3, 0)});
  EXPECT_EQ(compnames(), 1);
}

TEST_F(Awareness, PeopleOutTogetherLearnEachOthersNumbers) {
  // Stands in for the real companions and answers in one direction only: a is out with b, while b
  // is given nobody. Both must still end up with the other's number.
  struct OutTogether : templates::CompanionsPort {
    std::string a, b;
    std::vector<std::string> companionsOf(const Snapshot&, std::string_view id) override {
      return id == a ? std::vector<std::string>{b} : std::vector<std::string>{};
    }
  };
  auto together = std::make_shared<OutTogether>();
  together->a = a;
  together->b = b;
  portOf<templates::CompanionsPort>().replace(together);
  world({person(a, 2, 0), person(b, 3, 0)});
  const std::string keyA = npcs::npcSnapshot(a).Key, keyB = npcs::npcSnapshot(b).Key;
  // The exchange need not be finished when world() returns, so the test polls for it.
  ASSERT_TRUE(waitUntil([&] {
    // The list is kept in a local so that both iterators come from the same vector; two separate
    // npcSnapshot calls could give iterators of different ones.
    auto numbers = npcs::npcSnapshot(a).Numbers;
    return std::find(numbers.begin(), numbers.end(), keyB) != numbers.end();
  }));
  auto numbers = npcs::npcSnapshot(b).Numbers;
  EXPECT_NE(std::find(numbers.begin(), numbers.end(), keyA), numbers.end());
}

TEST_F(Awareness, AnimalsArePetsOnALeash) {
  const std::string dog = std::string(31, 'D') + "1";
  // At (1, 1) the dog is about 1.4 m away. The owner's movement then chooses between "walking" and
  // "with"; a running owner with the dog at 2.7 m, or a dead dog, gives no text.
  struct Case {
    corvane::test::SnapPerson owner;
    corvane::test::SnapPerson animal;
    std::string expected;
  } cases[] = {
      {person(a, 0, 0).set("mv", "walk"), person(dog, 1, 1).human(false), "walking a dog on a leash"},
      {person(a, 0, 0), person(dog, 1, 1).human(false), "with a dog (yours, on a leash)"},
      {person(a, 0, 0).set("mv", "run"), person(dog, 2.7, 0).human(false), ""},
      {person(a, 0, 0).set("mv", "walk"), person(dog, 1, 1).human(false).dead(), ""},
  };
  for (const auto& c : cases) {
    world({c.owner, c.animal});
    // Holding the pointer keeps the snapshot alive while the person looked up in it is used.
    SnapshotPtr now = currentWorld();
    EXPECT_EQ(animalWith(now.get(), *now->ped(a)), c.expected) << c.owner.fields.dump();
    if (!c.expected.empty()) {
      EXPECT_NE(pedState(*now->ped(a)).find(c.expected), std::string::npos);
    }
  }
  // Without a snapshot there is nothing to search, and the answer is empty text.
  EXPECT_EQ(animalWith(nullptr, Ped{}), "");
}

TEST(AnimalModels, NamesThatAreAnimals) {
  // The prefix is matched in either case and needs something after it: "cra_" alone is no animal.
  // The third letter matters too, since "crz_x" is refused, and names shorter than a prefix must
  // be handled.
  const std::pair<const char*, bool> cases[] = {
      {"a_c_shepherd", true}, {"A_C_Cat_01", true},     {"cra_bird", true}, {"crd_x", true}, {"crz_x", false},
      {"cra_", false},        {"a_m_y_hipster", false}, {"", false},        {"cr", false},   {"crm_dog", true},
  };
  for (const auto& [name, animal] : cases) EXPECT_EQ(isAnimalModel(name), animal) << name;
}

}  // namespace
}  // namespace corvane::dialogue::test
