// The game's own voices in a running simulated game with the real plug-in, over the real pipe: the mute
// settings against the people around, voice samples and their shield, the silent stock lines of people
// who speak with Corvane.exe's voices, pain sounds, people calmed near the player, and the reports of
// game speech as a Python reader reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/joaat.h"
#include "tests/plugin/support/linked_game.h"
#include "tests/plugin/support/python_json.h"

namespace corvane::test {
namespace {

using link::EntityId;
using simhost::Person;

constexpr std::uint64_t kSayLine = 0xd72bdb9d71fb0122ull;
constexpr std::uint64_t kCalm = 0x9268240b607556b2ull;

// Four people near the player: three of them ordinary, the last a story character (protected).
simhost::World fourPeople() {
  simhost::World w = simhost::World::standard();
  w.addPerson({98.0f, 204.0f, 30.0f});
  w.people[3].storyCharacter = 0x2b26f456u;
  return w;
}

TEST(GameVoices, MuteTablesSetTheVolumesOfThePeopleAround) {
  LinkedGame s(fourPeople());
  struct Case {
    const char* what;
    std::vector<std::string> lines;  // {0}, {1}: the ids of people 0 and 1
    float volumes[3];                // of people 0 to 2
  };
  const Case cases[] = {
      {"all: only the needed person keeps a voice", {"NEEDPEDS\t{0}", "MUTEIDS\t-", "MUTE\t1\t0\tall"}, {1, 0, 0}},
      {"list: needed beats muted, people off the list keep theirs",
       {"NEEDPEDS\t{0}", "MUTEIDS\t{1},{0}", "MUTE\t1\t0\tlist"},
       {1, 0, 1}},
      {"list with an empty list mutes nobody", {"NEEDPEDS\t-", "MUTEIDS\t-", "MUTE\t1\t0\tlist"}, {1, 1, 1}},
      {"a 0 in NEEDVOICE spares nobody whose voice is unknown", {"NEEDVOICE\t0", "MUTE\t1\t0\tall"}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.person(3).speechVolume = 0.5f;
    std::vector<std::string> lines;
    for (std::string line : c.lines) {
      for (int i = 0; i < 2; ++i)
        for (std::size_t at; (at = line.find("{" + std::to_string(i) + "}")) != std::string::npos;)
          line.replace(at, 3, s.id(i));
      lines.push_back(line);
    }
    s.send(lines);
    s.snapshots(2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.person(i).speechVolume, c.volumes[i]) << "person " << i;
    EXPECT_EQ(s.person(3).speechVolume, 0.5f) << "a protected person is left alone";
  }

  // The end-of-frame pass stops the muted people's game speech, not the others'.
  s.send({"NEEDVOICE\t-", "NEEDPEDS\t" + s.id(0), "MUTE\t1\t0\tall"});
  std::uint64_t later = simhost::SimHost::now() + 60000;
  for (int i : {0, 1, 3}) s.person(i).speakingUntil = later;
  s.host->runFrames(2);
  EXPECT_EQ(s.person(0).speakingUntil, later);
  EXPECT_EQ(s.person(1).speakingUntil, 0u);
  EXPECT_EQ(s.person(3).speakingUntil, later);

  // Unmuting gives the unprotected people their voice back with the reset, once.
  s.send({"MUTE\t0\t0\tall"});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s.person(i).speechVolume, 1.0f);
    EXPECT_EQ(s.person(i).speechResets, 1);
  }
  EXPECT_EQ(s.person(3).speechVolume, 0.5f);
  EXPECT_EQ(s.person(3).speechResets, 0);
}

TEST(GameVoices, ASampleIsHeardAndShieldedForSixSecondsAndNothingHappensToAProtectedPerson) {
  LinkedGame s(fourPeople());
  s.host->world().lineMs = 60000;
  s.send({"MUTE\t1\t0\tall"});
  s.snapshots(1);
  ASSERT_EQ(s.person(1).speechVolume, 0.0f);
  s.send({"SAMPLE\t" + s.id(1) + "\tGENERIC_HI"});
  std::uint64_t sampled = simhost::SimHost::now();
  EXPECT_EQ(s.person(1).saying, "GENERIC_HI");
  EXPECT_EQ(s.person(1).speechVolume, 1.0f);
  std::uint64_t speaking = s.person(1).speakingUntil;

  s.send({"SAMPLE\t" + s.id(3) + "\tGENERIC_BYE"});
  EXPECT_EQ(s.person(3).saying, "") << "a protected person says nothing";
  EXPECT_TRUE(runFramesUntil(*s.host, [&] { return simhost::SimHost::now() - sampled >= 5900; }));
  EXPECT_EQ(s.person(1).speechVolume, 1.0f) << "the shield holds through the snapshots";
  EXPECT_EQ(s.person(1).speakingUntil, speaking) << "and through the stop passes";
  EXPECT_TRUE(runFramesUntil(*s.host, [&] { return s.person(1).speechVolume == 0.0f; }));
  EXPECT_GE(simhost::SimHost::now() - sampled, 6000u);
  EXPECT_EQ(s.person(1).speakingUntil, 0u);
}

TEST(GameVoices, StockLinesAlternateBetweenTwoSpeakersAtMostEvery150Ms) {
  LinkedGame s;
  s.host->world().lineMs = 200;
  s.send({"LIPSYNC\t1"});
  s.server.send("SPEAK\t" + s.id(0) + "\t1\nSPEAK\t" + s.id(1) + "\t1\n");  // taken by a frame of the loop
  struct Line {
    std::uint64_t at;
    int who;
    std::string name;
  };
  std::vector<Line> lines;
  std::size_t seen = s.host->callCount(kSayLine);
  EXPECT_TRUE(runFramesUntil(*s.host, [&] {
    std::uint64_t at = simhost::SimHost::now() - s.host->frameMs();  // the frame that just ran
    auto calls = s.host->calls();
    std::size_t count = 0;
    for (const auto& call : calls) {
      if (call.hash != kSayLine || ++count <= seen) continue;
      EntityId who{call.arguments[0], call.arguments[1]};
      int index = who == s.person(0).id ? 0 : who == s.person(1).id ? 1 : -1;
      lines.push_back({at, index, index < 0 ? "" : s.person(index).saying});
    }
    seen = count;
    return lines.size() >= 12;
  })) << "the stock lines stopped";
  const char* cycle[] = {"CHAT_STATE", "CHAT_RESP", "GENERIC_HOWS_IT_GOING", "CHAT_STATE", "GENERIC_WHATEVER"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].name, cycle[i % 5]) << "line " << i;
    EXPECT_EQ(lines[i].who, static_cast<int>(i % 2)) << "line " << i;
    if (i > 0) {
      EXPECT_GE(lines[i].at - lines[i - 1].at, 150u) << "line " << i;
    }
  }
  EXPECT_EQ(s.person(0).speechVolume, 0.0f) << "nobody hears them";
  EXPECT_EQ(s.person(1).speechVolume, 0.0f);

  // Without the game's lip sync their game speech is stopped instead.
  s.send({"LIPSYNC\t0"});
  std::size_t said = s.host->callCount(kSayLine);
  s.person(0).speakingUntil = simhost::SimHost::now() + 60000;
  s.host->runFrames(2);
  EXPECT_EQ(s.person(0).speakingUntil, 0u);
  EXPECT_EQ(s.host->callCount(kSayLine), said);
}

TEST(GameVoices, InSlowFramesEveryFourthFrameStopsTheMutedPeople) {
  LinkedGame s;
  s.send({"NEEDPEDS\t" + s.id(0), "MUTE\t1\t0\tall"});
  s.host->world().player.phoneOut = true;  // the slow test holds: frames end after the snapshot cadence
  s.runFor(500);
  std::uint64_t later = simhost::SimHost::now() + 60000;
  s.person(0).speakingUntil = later;
  s.person(1).speakingUntil = later;
  s.host->runFrames(4);
  EXPECT_EQ(s.person(1).speakingUntil, 0u);
  EXPECT_EQ(s.person(0).speakingUntil, later) << "a needed person speaks on";
}

TEST(GameVoices, PainSoundsAreMutedInEveryPassAndGivenBack) {
  LinkedGame s(fourPeople());
  s.send({"MUTE\t0\t1\tall"});
  for (int pass = 0; pass < 3; ++pass) {
    for (int i = 0; i < 4; ++i) s.person(i).painSounds = true;
    s.snapshots(1);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(s.person(i).painSounds) << "pass " << pass << ", person " << i;
    EXPECT_TRUE(s.person(3).painSounds) << "a protected person keeps them";
  }
  s.send({"MUTE\t0\t0\tall"});
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(s.person(i).painSounds);
}

// The player stands at the origin, so that the distances are the floats as written.
simhost::World playerAtOrigin() {
  simhost::World w = simhost::World::standard();
  w.player.position = {0.0f, 0.0f, 30.0f};
  w.people[0].position = {40.0f, 0.0f, 30.0f};
  w.people[1].position = {0.0f, 40.0f, 30.0f};
  w.people[2].position = {-40.0f, 0.0f, 30.0f};
  return w;
}

TEST(GameVoices, PeopleNearTheUnarmedPlayerAreCalmedAndReleased) {
  LinkedGame s(playerAtOrigin());
  Person& p = s.person(0);
  simhost::World& w = s.host->world();
  struct Step {
    const char* what;
    float x;
    bool armed, aiming, fighting;
    bool calm;
  };
  const Step steps[] = {
      {"2.81 m: not calmed", 2.81f, false, false, false, false},
      {"2.8 m: calmed", 2.8f, false, false, false, true},
      {"5.9 m: kept", 5.9f, false, false, false, true},
      {"6.0 m: released", 6.0f, false, false, false, false},
      {"close again", 1.0f, false, false, false, true},
      {"the player draws", 1.0f, true, false, false, false},
      {"holstered", 1.0f, false, false, false, true},
      {"the player aims", 1.0f, false, true, false, false},
      {"aim lowered", 1.0f, false, false, false, true},
      {"the person fights", 1.0f, false, false, true, false},
      {"the fight is over", 1.0f, false, false, false, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    p.position.x = step.x;
    w.player.armed = step.armed;
    w.playerAim = step.aiming ? w.people[2].id : EntityId{};
    p.inCombat = step.fighting;
    s.snapshots(2);
    EXPECT_EQ(p.blockEvents, step.calm);
  }
  // With the setting off every slot is released.
  s.send({"CALMNEAR\t0"});
  s.snapshots(2);
  EXPECT_FALSE(p.blockEvents);
  std::size_t calls = s.host->callCount(kCalm);
  s.snapshots(2);
  EXPECT_EQ(s.host->callCount(kCalm), calls) << "nothing left to release";
}

TEST(GameVoices, GameSpeechIsReportedOncePerLineAsPythonReadsIt) {
  LinkedGame s;
  simhost::World& w = s.host->world();
  w.lineMs = 500;
  s.send({"LIPSYNC\t1", "BARK\t" + s.id(0) + "\tGENERIC_HI"});
  w.player.speakingUntil = simhost::SimHost::now() + 300;
  w.player.lineHash = 0x9a1b2c3du;
  s.runFor(1000);
  // Someone who speaks with Corvane.exe's voices mouths stock lines: no game speech to report.
  s.send({"SPEAK\t" + s.id(1) + "\t1"});
  s.person(1).speakingUntil = simhost::SimHost::now() + 300;
  s.runFor(1000);
  std::vector<std::string> lines;
  for (const std::string& line : s.server.lines())
    if (line.find("\"vspeech") != std::string::npos) lines.push_back(line);
  std::string bark = std::to_string(joaat("GENERIC_HI"));
  EXPECT_EQ(readByPython(lines),
            (std::vector<std::string>{
                R"({"t": "vspeech", "id": ")" + s.id(0) + R"(", "h": )" + bark + R"(, "player": false})",
                R"({"t": "vspeech", "id": ")" + idText(w.player.id) + R"(", "h": 2585472061, "player": true})",
                R"({"t": "vspeechend", "id": ")" + idText(w.player.id) + R"("})",
                R"({"t": "vspeechend", "id": ")" + s.id(0) + R"("})",
            }));
}

// The people list holds the 32 nearest; the table remembers speakers who left it for 600 frames.
TEST(GameVoices, AFullSpeechTableReportsNoNewSpeakerAndAReturnInSilenceEndsTheLine) {
  simhost::World w = simhost::World::standard();
  w.people.clear();
  const simhost::Position away{5000.0f, 5000.0f, 30.0f};
  auto near = [](int i) {
    return simhost::Position{100.0f + static_cast<float>(i % 8), 205.0f + static_cast<float>(i / 8 % 4), 30.0f};
  };
  for (int i = 0; i < 48; ++i) w.addPerson(i < 32 ? near(i) : away);
  LinkedGame s(std::move(w));
  simhost::World& world = s.host->world();
  std::uint64_t later = simhost::SimHost::now() + 600000;
  world.player.speakingUntil = later;
  for (int i = 0; i < 48; ++i) s.person(i).speakingUntil = later;
  s.runFor(300);
  EXPECT_EQ(s.server.linesOfType("vspeech").size(), 33u) << "the player and the 32 listed people";
  for (int i = 0; i < 48; ++i) s.person(i).position = i < 32 ? away : near(i);
  s.snapshots(2);
  auto starts = [&](int i) {
    std::size_t n = 0;
    for (const std::string& line : s.server.linesOfType("vspeech")) n += line.find(s.id(i)) != std::string::npos;
    return n;
  };
  EXPECT_EQ(s.server.linesOfType("vspeech").size(), 48u) << "15 more fill the table";
  EXPECT_EQ(starts(46), 1u);
  EXPECT_EQ(starts(47), 0u) << "the last person finds no entry";

  // A speaker who left the list and comes back silent: the end is sent on the return.
  s.person(0).speakingUntil = 0;
  s.person(0).position = near(0);
  s.snapshots(2);
  EXPECT_EQ(s.server.linesOfType("vspeechend"),
            std::vector<std::string>{R"({"t":"vspeechend","id":")" + s.id(0) + R"("})"});

  // 600 frames later the entries of the people who stayed away are free again.
  s.runFor(10000);
  EXPECT_EQ(starts(47), 1u);
}

}  // namespace
}  // namespace corvane::test
