// The dialogue's MeetPlayer action through the installed program: a person who agreed to meet the player
// files a meeting of the phone (the place resolved), and a refusal of the phone reaches the feed.
#include <gtest/gtest.h>

#include "program/actions/action_files.h"
#include "program/actions/run_action.h"
#include "program/base/hub.h"
#include "program/companions/meetups/meetups.h"
#include "program/gamedata/data.h"
#include "program/npcs/meetings.h"
#include "program/phone/meetings.h"
#include "tests/program/phone/phone_fixture.h"

namespace corvane::phone {
namespace {

class MeetPlayer : public test::PhoneTest {
 protected:
  void SetUp() override {
    PhoneTest::SetUp();
    Place pier;
    pier.X = 300, pier.Y = 0, pier.Z = 3, pier.Name = "Vice Pier";
    addPlaces({pier});
    world({});
    actions::loadActions();  // the action files, as the start-up writes and reads them
    dee = contact(1, "Dee");
  }
  std::vector<std::string> feedLines(const std::string& who) {
    std::vector<std::string> out;
    for (const auto& item : feedSnapshot())
      if (item.Kind == "action" && item.Who == who) out.push_back(item.Text);
    return out;
  }
  std::string dee;
};

TEST_F(MeetPlayer, APlaceGivesAMeetingAndARefusalReachesTheFeed) {
  auto met = companions::meetPlayer(" Vice Pier ", npcs::npcSnapshot(dee));
  ASSERT_TRUE(met) << met.error().message;
  EXPECT_EQ(*met, "Dee will meet you at Vice Pier");
  settle();
  auto list = meetings();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Key, dee);
  EXPECT_EQ(list[0].Place, "Vice Pier");
  EXPECT_EQ(list[0].X, 300);

  world({{.id = test::entity(1), .x = 10}});  // Dee stands right by the player
  running([&] { actions::runAction(currentWorld(), "MeetPlayer", {{"place", "here"}}, npcs::npcSnapshot(dee)); });
  settle();
  const auto lines = feedLines("Dee");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "MeetPlayer: Dee is already with Jason"), lines.end()) << [&] {
    std::string all;
    for (const auto& item : feedSnapshot()) all += item.Kind + " " + item.Who + ": " + item.Text + "\n";
    return all;
  }();
  EXPECT_EQ(meetings().size(), 1u) << "nothing filed";
}

}  // namespace
}  // namespace corvane::phone
