// Where a voice is heard from: the worked values of the gains, the fade beyond the radius, muffle and
// occlusion, the radio boost and the loudness curve of the game's own lines.
#include "tests/program/speech/speech_fixture.h"

#include <cmath>
#include <numbers>

#include "program/base/port.h"
#include "program/link/messages.h"
#include "program/speech/gains.h"
#include "program/speech/senses_port.h"
#include "program/speech/utterances.h"

namespace corvane::speech::test {
namespace {

// The camera stands 3 m behind the player (at 0, 0, 0) and 1 m up, looking along +y; a person's voice
// comes from 0.6 m above its feet, so a person at z 0.4 speaks at the camera's height.
constexpr double kMouth = 0.4;

class Gains : public ::testing::Test {
 protected:
  Game game{[](Config& c) { c.NearbyRadius = 16; }};
  std::string id = entity(1);

  speech::Gains at(double x, double y, double z = kMouth, double base = 1) {
    game.people = {{.id = id, .x = x, .y = y, .z = z}};
    game.snapshot();
    return spatialFor(id, base);
  }
};

TEST_F(Gains, TenMetresStraightAheadIsATenthOfTheBaseGain) {
  auto g = at(0, 7, kMouth, 2.0);  // 10 m from the camera at y -3
  EXPECT_NEAR(g.left, 0.2, 1e-9);
  EXPECT_NEAR(g.right, 0.2, 1e-9);
  EXPECT_NEAR(g.muffle, 0.1, 1e-9);
  // No speaker: the base gain, unchanged.
  auto none = spatialFor("", 1.7);
  EXPECT_EQ(none.left, 1.7);
  EXPECT_EQ(none.right, 1.7);
  EXPECT_EQ(none.muffle, 0);
  EXPECT_EQ(spatialFor("", -1).left, 1);
}

TEST_F(Gains, ASpeakerToTheRightIsPannedRight) {
  auto g = at(5, -3);  // 5 m to the right of the camera: G = 0.2
  EXPECT_NEAR(g.left, 0.3 * 0.2, 1e-9);
  EXPECT_NEAR(g.right, (std::numbers::sqrt2 * 0.7 + 0.3) * 0.2, 1e-9);
  EXPECT_NEAR(g.right / 0.2, 1.29, 0.01);
}

TEST_F(Gains, TheVoiceFadesToSilenceSixMetresBeyondTheRadius) {
  double curve19 = std::pow(10.0, -20 * std::log10(19.0) / 20);
  auto nineteen = at(0, 16);
  EXPECT_NEAR(nineteen.left, 0.5 * curve19, 1e-9);
  EXPECT_EQ(at(0, 19).left, 0.0);  // 22 m
  EXPECT_EQ(at(0, 30).right, 0.0);
  // A radius below 5 counts as 16.
  updateConfig([](Config& c) { c.NearbyRadius = 3; });
  EXPECT_NEAR(at(0, 16).left, 0.5 * curve19, 1e-9);
}

TEST_F(Gains, MuffleFromBehindFromFarAndThroughACar) {
  EXPECT_NEAR(at(0, -9).muffle, 0.25, 1e-9);  // 6 m behind the camera
  EXPECT_NEAR(at(0, 37).muffle, 0.85, 1e-9);  // 40 m ahead
  game.playerVeh = true;
  game.people = {{.id = id, .y = 37, .z = kMouth, .veh = true, .open = false}};
  game.snapshot();
  auto occluded = spatialFor(id, 1);
  EXPECT_NEAR(occluded.muffle, 0.93, 1e-9);
  auto [o, m] = occlusion(id);
  EXPECT_NEAR(o, 0.55 * 0.7, 1e-9);
  EXPECT_NEAR(m, 0.8, 1e-9);
}

TEST_F(Gains, OcclusionByCarsInteriorsAndWalls) {
  struct Case {
    std::string name;
    Person person;
    bool playerVeh;
    std::int64_t playerInterior;
    double o, m;
  };
  const Case cases[] = {
      {"in the open", {.id = id, .y = 5}, false, 0, 1, 0},
      {"closed car", {.id = id, .y = 5, .veh = true}, false, 0, 0.55, 0.5},
      {"open car", {.id = id, .y = 5, .veh = true, .open = true}, false, 0, 1, 0},
      {"passenger of the player", {.id = id, .y = 1, .veh = true, .inpv = true}, true, 0, 1, 0},
      {"car beside the player's", {.id = id, .x = 2, .y = 0, .veh = true}, true, 0, 1, 0},
      {"player in a car", {.id = id, .y = 5}, true, 0, 0.7, 0.35},
      {"other interior", {.id = id, .y = 5, .interior = 77}, false, 0, 0.4, 0.6},
      {"behind a wall", {.id = id, .y = 5, .los = false}, false, 0, 0.75, 0.3},
      {"no sight but close", {.id = id, .y = 1.5, .los = false}, false, 0, 1, 0},
      {"everything at once", {.id = id, .y = 5, .veh = true, .interior = 3}, true, 5, 0.55 * 0.7 * 0.4, 0.8},
  };
  for (const auto& c : cases) {
    game.people = {c.person};
    game.playerVeh = c.playerVeh;
    game.playerInterior = c.playerInterior;
    game.snapshot();
    auto [o, m] = occlusion(id);
    EXPECT_NEAR(o, c.o, 1e-9) << c.name;
    EXPECT_NEAR(m, c.m, 1e-9) << c.name;
  }
  updateConfig([](Config& c) { c.VoiceOcclusion = false; });
  EXPECT_EQ(occlusion(id).first, 1);
}

TEST_F(Gains, AnAbsentSpeakerWithoutFreshFixesIsHeardFaintly) {
  game.people = {};
  game.snapshot();
  auto g = spatialFor(id, 2);
  EXPECT_NEAR(g.left, 0.8, 1e-9);
  EXPECT_NEAR(g.right, 0.8, 1e-9);
  EXPECT_EQ(g.muffle, 0.5);
}

TEST_F(Gains, FreshPositionFixesWinOverTheSnapshot) {
  game.people = {{.id = id, .x = 5, .y = -3, .z = kMouth}};
  game.snapshot();
  // The camera at the origin looks along +y (the player is ahead); the speaker 10 m ahead.
  game.send(fmt::format(
      R"({{"t":"spos","cam":{{"x":0,"y":0,"z":0,"rz":90}},"pl":{{"id":"p","x":0,"y":3,"z":0}},"p":[{{"id":"{}","x":0,"y":10,"z":0}}]}})",
      id));
  ASSERT_TRUE(corvane::test::waitUntil([&] { return speakerFixes(id).speaker.has_value(); }));
  auto fresh = spatialFor(id, 1);
  EXPECT_NEAR(fresh.left, 0.1, 1e-9);
  EXPECT_NEAR(fresh.right, 0.1, 1e-9);
  game.run(400ms);  // the fixes are 400 ms old: the snapshot again (5 m to the right)
  auto stale = spatialFor(id, 1);
  EXPECT_NEAR(stale.left, 0.3 * 0.2, 1e-9);
}

TEST_F(Gains, TheUnconsciousAreSilentExceptWhileTheirGroanPlays) {
  game.people = {{.id = id, .y = 7, .z = kMouth, .down = true}};
  game.snapshot();
  auto silent = spatialFor(id, 1);
  EXPECT_EQ(silent.left, 0);
  EXPECT_EQ(silent.muffle, 1);
  setGroanSpeaker(id);
  EXPECT_NEAR(spatialFor(id, 1).left, 0.1, 1e-9);
  setGroanSpeaker("");
  game.people = {{.id = id, .y = 7, .z = kMouth, .dead = true}};
  game.snapshot();
  EXPECT_EQ(spatialFor(id, 1).right, 0);
}

TEST_F(Gains, IndoorsTheFloorIsLower) {
  game.people = {{.id = id, .x = 5, .y = -3, .z = kMouth, .interior = 9}};
  game.playerInterior = 9;
  game.snapshot();
  EXPECT_TRUE(speakerIndoors(id));
  EXPECT_NEAR(spatialFor(id, 1).left, 0.12 * 0.2, 1e-9);
  game.playerInterior = 0;
  game.people = {{.id = id, .y = 5}};
  game.snapshot();
  EXPECT_FALSE(speakerIndoors(id));
}

TEST_F(Gains, APassengerIsRaisedOverThePlayingRadio) {
  updateConfig([](Config& c) { c.RadioVoiceBoost = 1.5; });
  // The runtime tables' station names, as the senses would give them.
  struct Stations final : SensesPort {
    std::string stationName(std::int64_t station) override {
      return station == 7 ? std::string(" radio off ") : std::string("RADIO_LS_01");
    }
  };
  portOf<SensesPort>().replace(std::make_shared<Stations>());
  game.people = {{.id = id, .y = 1, .veh = true, .inpv = true}};
  game.playerVeh = true;
  game.radio = 5;
  game.snapshot();
  EXPECT_EQ(radioBoost(id, ""), 1.5);
  EXPECT_EQ(radioBoost(id, "whisper"), 1);
  EXPECT_EQ(radioBoost(id, "phone"), 1);
  EXPECT_EQ(radioBoost("", ""), 1);
  game.radio = 7;
  game.snapshot();
  EXPECT_EQ(radioBoost(id, ""), 1);
  EXPECT_FALSE(radioOn(0));
  EXPECT_TRUE(radioOn(12345));
  portOf<SensesPort>().replace(nullptr);
  EXPECT_TRUE(radioOn(12345));  // a station nobody named counts as on
}

TEST_F(Gains, TheCurveIsFittedFromEightGameLines) {
  EXPECT_EQ(speechCurveText(),
            "-23 dBFS at 1 m, -37 dB at 5 m, -47 dB at 15 m (default until 8 game lines are measured (0 so far))");
  // Lines heard at 50 m, or mostly silent, are not kept.
  noteVanillaLevel(toneClip(0.5, 16000, 3000), 50);
  PCM sparse = toneClip(1.0, 16000, 0);
  for (std::size_t k = 0; k < 1000; ++k) sparse.Data[k] = 5000;
  noteVanillaLevel(sparse, 5);
  EXPECT_EQ(speechCurve().samples, 0);
  // Seven lines on a -12 dB per decade curve through -14 dBFS at 1 m: still the default.
  auto lineAt = [](double distance) {
    double level = std::pow(10.0, (-14 - 12 * std::log10(distance)) / 20);
    PCM pcm;
    pcm.Rate = 16000;
    pcm.Data.assign(1600, static_cast<std::int16_t>(level * 32768));
    return pcm;
  };
  const double distances[] = {1, 2, 4, 8, 12, 20, 30, 40};
  for (int i = 0; i < 7; ++i) noteVanillaLevel(lineAt(distances[i]), distances[i]);
  EXPECT_EQ(speechCurve().levelAt1m, -23);
  EXPECT_EQ(speechCurve().slope, -20);
  noteVanillaLevel(lineAt(40), 40);
  SpeechCurve fitted = speechCurve();
  EXPECT_EQ(fitted.samples, 8);
  EXPECT_NEAR(fitted.slope, -12, 0.05);
  EXPECT_NEAR(fitted.levelAt1m, -14, 0.05);
  EXPECT_EQ(dialogueTargetDB(), -18);  // kept to -34 .. -18
  EXPECT_TRUE(speechCurveText().ends_with("(measured from 8 game lines)")) << speechCurveText();
  // The fitted curve places voices.
  EXPECT_NEAR(at(0, 7).left, std::pow(10.0, -12.0 / 20), 1e-3);
}

TEST_F(Gains, ActiveLevelCountsOnlyTheSpokenPart) {
  PCM half = toneClip(1.0, 16000, 0);
  for (std::size_t k = 0; k < 8000; ++k) half.Data[k] = 16384;
  EXPECT_NEAR(activeRMS(&half), 0.5, 1e-9);
  EXPECT_EQ(activeRMS(nullptr), 0);
  EXPECT_NEAR(camHeading(Point{0, 3, 0}, 0, 0, 45), 0, 1e-9);
  EXPECT_NEAR(camHeading(Point{-3, 0, 0}, 0, 0, 45), 90, 1e-9);
  EXPECT_EQ(camHeading(Point{0.5, 0.5, 0}, 0, 0, 45), 45);
  EXPECT_EQ(camHeading(std::nullopt, 0, 0, 12), 12);
}

}  // namespace
}  // namespace corvane::speech::test
