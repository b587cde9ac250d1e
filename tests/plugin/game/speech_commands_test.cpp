// SPEAK, BARK, SAMPLE and MUTE against the simulated world: the talking set, the natives played on people
// and what the game's people say and hear afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "plugin/game/game_control.h"
#include "plugin/host/host.h"
#include "plugin/host/settings.h"
#include "plugin/host/talking.h"
#include "plugin/world/world.h"
#include "tests/plugin/support/static_plugin.h"

namespace corvane::test {
namespace {

using link::EntityId;

// The two natives the protected-people test counts: a person who may not play the game's talking
// must leave both at zero.
constexpr std::uint64_t kTalk = 0x37b27ed0e86b4b03ull;
constexpr std::uint64_t kTalk2 = 0xb88626548bb4610bull;
constexpr std::uint64_t kSayLine = 0xd72bdb9d71fb0122ull;

// Writes an id the way the commands take it: 32 hex digits, first half in front, zero-padded. The
// 33rd byte holds the terminator.
std::string idText(const EntityId& id) {
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(id.first),
                static_cast<unsigned long long>(id.second));
  return text;
}

// The hooks below are lambdas without captures, so what they read or record has to live outside
// the tests.
EntityId busy;
std::string sampled;

class SpeechCommands : public ::testing::Test {
 protected:
  // The talking set outlives a single test, so leftover talkers are cleared before anything is
  // counted.
  void SetUp() override {
    for (auto& slot : plugin::talkingSet().people) slot = {};
    plugin.command("LIPSYNC\t1");
  }
  // Puts empty hooks back, or the next test would still run with this one's.
  void TearDown() override { plugin::game::setGameControl({}); }
  // Goes through every slot instead of stopping at the first match, so a person entered twice
  // shows up as 2.
  int talkingCount(const EntityId& id) {
    int n = 0;
    for (const auto& slot : plugin::talkingSet().people) n += slot == id;
    return n;
  }
  simhost::Person& person(int i) { return plugin.world().people[i]; }
  StaticPlugin plugin;
};

TEST_F(SpeechCommands, SpeakKeepsTheTalkingSetAndPlaysTheGamesTalking) {
  std::string ana = idText(person(0).id);
  plugin.command("SPEAK\t" + ana + "\t1");
  // A repeated SPEAK must not take a second slot.
  plugin.command("SPEAK\t" + ana + "\t1");
  EXPECT_EQ(talkingCount(person(0).id), 1);
  EXPECT_TRUE(person(0).talking);
  EXPECT_EQ(plugin::talkingSet().lastTalker, person(0).id);
  EXPECT_EQ(plugin::talkingSet().lastTalkerDeadline, simhost::SimHost::now() + 4000);

  person(0).saying = "GENERIC_HI";
  plugin.command("SPEAK\t" + ana + "\t0");
  EXPECT_EQ(talkingCount(person(0).id), 0);
  EXPECT_EQ(person(0).saying, "") << "the game's own speech stops";
  EXPECT_EQ(person(0).speechVolume, 1.0f) << "with the lip sync on, the game voice is given back";
  // With lip sync off, ending the talk must leave the volume alone, so the 0 set here has to
  // survive.
  person(0).speechVolume = 0.0f;
  plugin.command("LIPSYNC\t0");
  plugin.command("SPEAK\t" + ana + "\t0");
  EXPECT_EQ(person(0).speechVolume, 0.0f);

  // Eight slots: a ninth talker is left out of the set, but the game still plays its talking.
  for (int i = 0; i < 9; ++i) plugin.world().addPerson({100.0f + i, 210.0f, 30.0f});
  // The world starts with three people, so the nine new ones are 3 to 11. Ana's slot is free
  // again: 3 to 10 fill all eight and 11 finds none.
  for (std::size_t i = 3; i < 12; ++i) plugin.command("SPEAK\t" + idText(person(static_cast<int>(i)).id) + "\t1");
  EXPECT_EQ(talkingCount(person(11).id), 0);
  EXPECT_TRUE(person(11).talking);
}

TEST_F(SpeechCommands, ProtectedPeopleAndPeopleSteppingOutTalkWithoutTheGamesTalking) {
  person(0).storyCharacter = 0x2b26f456u;
  // The story character was set after the last sample, so the list is taken again before the
  // command relies on it.
  plugin.samplePeople();
  plugin.command("SPEAK\t" + idText(person(0).id) + "\t1");
  EXPECT_EQ(talkingCount(person(0).id), 1);
  EXPECT_FALSE(person(0).talking);

  plugin::game::GameControl control;
  control.inStepOutRecord = [](const EntityId& id) { return id == busy; };
  plugin::game::setGameControl(control);
  busy = person(1).id;
  plugin.command("SPEAK\t" + idText(person(1).id) + "\t1");
  EXPECT_EQ(talkingCount(person(1).id), 1);
  EXPECT_FALSE(person(1).talking);
  EXPECT_EQ(plugin.host.callCount(kTalk) + plugin.host.callCount(kTalk2), 0u);
}

TEST_F(SpeechCommands, BarkSaysTheGameLineWithItsFirst63Bytes) {
  // 100 bytes go in and 63 must come out.
  std::string line(100, 'L');
  plugin.command("BARK\t" + idText(person(1).id) + "\t" + line);
  EXPECT_EQ(person(1).saying, line.substr(0, 63));
  EXPECT_EQ(person(1).speechParams, plugin::nameHash("SPEECH_PARAMS_FORCE_NORMAL"));

  // Nobody, the dead-and-gone, protected people and people a voice sample keeps busy say nothing.
  plugin::game::GameControl control;
  control.isParkedIdBusy = [](const EntityId& id) { return id == busy; };
  control.playSpeechSample = [](const EntityId& id, const char* text) { sampled = idText(id) + " " + text; };
  plugin::game::setGameControl(control);
  busy = person(0).id;
  person(2).storyCharacter = 1;
  plugin.samplePeople();
  // The BARK above already called the native, so the count starts afresh.
  plugin.host.clearCalls();
  // In order: the zero id, an id nobody has, the busy person and the story character.
  for (std::string who : {std::string(32, '0'), std::string(32, 'f'), idText(person(0).id), idText(person(2).id)})
    plugin.command("BARK\t" + who + "\tGENERIC_HI");
  EXPECT_EQ(plugin.host.callCount(kSayLine), 0u);

  // The text ends at the next tab, so "extra" is dropped. Being busy stops a BARK but not a
  // SAMPLE.
  plugin.command("SAMPLE\t" + idText(person(0).id) + "\tCHAT_STATE\textra");
  EXPECT_EQ(sampled, idText(person(0).id) + " CHAT_STATE");
  // This is kSayLine's hash. Person 1 could speak before, so the count stays at zero because the
  // native is off.
  plugin.command("NATOFF\td72bdb9d71fb0122");
  plugin.command("BARK\t" + idText(person(1).id) + "\tGENERIC_BYE");
  EXPECT_EQ(plugin.host.callCount(kSayLine), 0u);
}

TEST_F(SpeechCommands, UnmutingGivesThePeopleAroundTheirVoicesAndPainBack) {
  plugin.samplePeople();
  // With an empty list the loop further down would check nothing and still pass.
  ASSERT_GT(plugin::world::peopleList().count, 0);
  plugin.command("MUTE\t1\t1\tlist");
  auto& settings = plugin::pluginSettings();
  EXPECT_TRUE(settings.mute && settings.painMute && settings.listMode);
  // Silences everyone by hand, so a restored voice can only come from the unmuting.
  for (auto& p : plugin.world().people) {
    p.speechVolume = 0.0f;
    p.painSounds = false;
  }
  plugin.command("MUTEIDS\t-");  // its own command: the flags stay
  EXPECT_TRUE(settings.mute);
  plugin.command("MUTE\t0\t0\tall");
  EXPECT_FALSE(settings.mute || settings.painMute || settings.listMode);
  const auto& listed = plugin::world::peopleList();
  for (int i = 0; i < listed.count; ++i) {
    simhost::Person* p = plugin.world().findPerson(listed.entries[i]);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->speechVolume, 1.0f);
    EXPECT_TRUE(p->painSounds);
  }
  // Already unmuted: nothing is given back again.
  plugin.host.clearCalls();
  plugin.command("MUTE\t0\t0\tall");
  EXPECT_EQ(plugin.host.totalCalls(), 0u);
}

}  // namespace
}  // namespace corvane::test
