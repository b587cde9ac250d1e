// The GPS destination watch in the simulated game: the player drives someone, the map waypoint is set,
// moved and cleared in the game, and the installed watch names it, tells of it as events, keeps the
// last one for the arrival checks and gives the passenger its prompt line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/actions/vehicles_port.h"
#include "program/base/port.h"
#include "program/dialogue/points.h"
#include "program/events/vehicles_port.h"
#include "program/gamedata/data.h"
#include "tests/program/vehicles/moving_game.h"

namespace corvane::vehicles {
namespace {

using namespace std::chrono_literals;

class DestinationWatch : public test::MovingGame {
 protected:
  void SetUp() override {
    MovingGame::SetUp();
    scenario("vehicle 100 200 30\nperson 103 200 30\nenter 1\n");
    startTask("runDestWatch");
  }
  // The player takes the person along: it sits beside the player.
  void takeAlong() {
    scenario("ride 1 1 0\n");
    ASSERT_TRUE(playUntil([this] {
      const Ped* p = currentWorld()->ped(person(1));
      return p && p->InPV && currentWorld()->PlayerState.Drv;
    }));
  }
  std::vector<std::string> destinationTexts() {
    std::vector<std::string> out;
    for (const auto& e : eventsOf("player_destination")) out.push_back(e->Text);
    return out;
  }
  // Plays until the watch told of one more destination than before; its text.
  std::string nextDestination(std::size_t before) {
    EXPECT_TRUE(playUntil([&] { return destinationTexts().size() > before; }));
    auto texts = destinationTexts();
    return texts.size() > before ? texts[before] : std::string();
  }
  std::vector<std::string> noteFor(const std::string& id) {
    dialogue::ReplyAsk ask;
    ask.speaker = id;
    std::vector<std::string> out;
    for (const auto& entry : dialogue::dialoguePoints().promptNotes.entriesOf(dialogue::PromptNote::Destination))
      for (auto& line : entry.run(ask)) out.push_back(line);
    return out;
  }
};

TEST_F(DestinationWatch, TheWaypointIsNamedSetMovedAndCleared) {
  takeAlong();
  // The person set the waypoint to a place it named, a few metres from where the game puts it.
  portOf<actions::VehiclesPort>()->noteDestName("Malibu Club", 303, 236);
  struct Case {
    std::string step;
    std::string event;  // empty: none
  };
  const Case cases[] = {
      {"waypoint 300 205 30", "Jason set the GPS to Vice Pier (Ocean Beach)"},
      {"waypoint 300 225 30", ""},  // 20 m on
      {"waypoint 300 235 30", "Jason changed the GPS to Malibu Club"},
      {"waypoint 300 275 30", "Jason changed the GPS to " + describeLocation(false, 300, 275)},
      {"waypoint-off", "Jason cleared the GPS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    play(6s);  // events of one key come at most every 5 s
    const std::size_t before = destinationTexts().size();
    scenario(c.step + "\n");
    if (c.event.empty()) {
      play(7s);  // two passes of the watch
      EXPECT_EQ(destinationTexts().size(), before) << destinationTexts().back();
    } else {
      EXPECT_EQ(nextDestination(before), c.event);
    }
  }
  play(7s);
  EXPECT_EQ(destinationTexts().size(), 4u) << "one event for the clearing";
  const auto cleared = eventsOf("player_destination").back();
  EXPECT_EQ(cleared->Data->value("destination", "?"), "");

  auto last = portOf<events::VehiclesPort>()->lastDest();
  ASSERT_TRUE(last) << "the cleared destination is still the last one set";
  EXPECT_EQ(last->Name, describeLocation(false, 300, 275));
  EXPECT_NEAR(last->Y, 275, 0.5);
  EXPECT_EQ(
      noteFor(person(1)),
      std::vector<std::string>{"Jason is driving and hasn't put anywhere on the GPS. If where you're going matters to "
                               "you, ask once; otherwise you're just riding along."});
  test::testClock().advance(20min);
  EXPECT_FALSE(portOf<events::VehiclesPort>()->lastDest()) << "twenty minutes after it was set";
}

TEST_F(DestinationWatch, ThePassengerHearsHowFarAndHowLong) {
  takeAlong();
  struct Case {
    std::string step;
    std::string words;
  };
  const Case cases[] = {
      {"waypoint 5100 200 30",
       "(on the GPS): about 3.1 miles away, roughly 7 min. You know where you're going - don't ask."},
      {"waypoint 350 200 30",
       "(on the GPS): about 800 ft away, nearly there. You know where you're going - don't ask."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    play(6s);  // events of one key come at most every 5 s
    const std::size_t before = destinationTexts().size();
    scenario(c.step + "\n");
    const std::string event = nextDestination(before);
    const std::string name = event.substr(event.find(" the GPS to ") + 12);
    auto note = noteFor(person(1));
    ASSERT_EQ(note.size(), 1u);
    EXPECT_EQ(note[0], "You're riding with Jason, heading to " + name + " " + c.words);
  }
  EXPECT_TRUE(noteFor("0000000000000000000000000000abcd").empty()) << "nobody in the car";
}

TEST_F(DestinationWatch, AloneInTheCarNothingIsToldUntilSomeoneRidesAlong) {
  scenario("waypoint 300 205 30\n");
  play(10s);
  scenario("waypoint-off\n");
  play(7s);
  scenario("waypoint 300 225 30\n");
  play(7s);
  EXPECT_TRUE(destinationTexts().empty());
  takeAlong();
  EXPECT_EQ(nextDestination(0), "Jason set the GPS to Vice Pier (Ocean Beach)") << "noticed once someone rides along";
}

}  // namespace
}  // namespace corvane::vehicles
