// The runtime extras from fixture TSV files, the learned object names and their file, and the words
// for a weapon, a vehicle's state and what the player looks at.
#include <cstdlib>
#include <fstream>
#include <thread>

#include "program/ai/senses_port.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/senses/extras.h"
#include "program/dialogue/senses_port.h"
#include "program/speech/senses_port.h"
#include "tests/program/senses/senses_fixture.h"

namespace corvane::senses::test {
namespace {

TEST_F(SensesTest, RadioNamesAndSpotsComeFromTheRuntimeData) {
  EXPECT_EQ(radioName(0x1111), "Flash FM");
  EXPECT_EQ(radioName(0x2222), "Wave 103.3") << "the label table is read last and wins";
  EXPECT_EQ(radioName(0x3333), "") << "a row without a name";
  EXPECT_EQ(radioName(0), "");
  EXPECT_EQ(portOf<speech::SensesPort>()->stationName(0x1111), "Flash FM");
  EXPECT_EQ(portOf<dialogue::SensesPort>()->stationName(0x2222), "Wave 103.3");

  std::vector<std::string> spots;
  // Height is cut to whole metres for the comparison. The list is compared in order, so a change
  // in the order of reading shows up here too.
  for (const auto& s : extraSpots())
    spots.push_back(s.Name + " / " + s.Kind + " / " + std::to_string(static_cast<int>(s.Z)));
  EXPECT_EQ(spots, (std::vector<std::string>{"Vending machine /  / 30", "Park bench /  / 0",
                                             "pool table / pool table / 30", "Corner Pool Table / pool table / 30",
                                             "pickup / pickup / 30", "EV charger / EV charger / 30"}));
}

// The last argument is the reach in metres, and a thing exactly that far away is left out: 2.9 m
// finds the machine, 3 m does not. Height counts as well, which keeps the bench at 0 apart from
// the machine at 30.
TEST_F(SensesTest, ThingsAtAPoint) {
  EXPECT_EQ(thingAt(11, 10, 31, 3), "Vending machine");
  EXPECT_EQ(thingAt(11, 10, 34.5, 3), "") << "4.5 m higher";
  EXPECT_EQ(thingAt(12.9, 10, 30, 3), "Vending machine");
  EXPECT_EQ(thingAt(13, 10, 0, 3), "Park bench");
  EXPECT_EQ(thingAt(10, 13, 30, 3), "") << "3 m is not below 3";
}

// A name is trimmed of blanks, quotes and its final dot before it is judged. It is dropped when
// nothing is left, when it is UNKNOWN, when it is over 60 characters or when the key is empty.
// Keys match in either case and are written in capitals.
TEST_F(SensesTest, LearnedNamesAreKeptInAFileThatJSONReads) {
  learnObject("0000abcd", "  \"Vending Machine.\" ");
  learnObject("0000ABCE", "UNKNOWN");
  learnObject("0000ABCF", std::string(61, 'x'));
  learnObject("", "bench");
  learnObject("0000ABD0", "'.'");
  EXPECT_EQ(learnedName("0000ABCD"), "Vending Machine");
  EXPECT_EQ(learnedName("0000abcd"), "Vending Machine");
  EXPECT_EQ(learnedName("0000ABCE"), "");
  EXPECT_EQ(learnedName("0000ABCF"), "");
  // A refused name leaves the key free, so a later and shorter one is still taken. Sixty
  // characters is the longest that passes.
  learnObject("0000ABCF", std::string(60, 'x'));
  EXPECT_EQ(learnedName("0000ABCF"), std::string(60, 'x'));
  // Writers on many tasks: every one leaves a whole table, the newest last.
  std::vector<std::jthread> writers;
  for (int i = 0; i < 8; ++i)
    writers.emplace_back([i] { learnObject("1000000" + std::to_string(i), "thing " + std::to_string(i)); });
  // Destroying the jthreads joins them, so every write is finished before the file is read.
  writers.clear();
  auto file = folder_.path() / "gamedata" / "learned_objects.json";
  auto script = folder_.path() / "check.py";
  // The stream is a temporary and closes at the end of this statement, so the script is fully on
  // disk before python3 runs it. A failed assert there ends with a status other than 0, which the
  // check below sees.
  std::ofstream(script) << R"(import json, sys
text = open(sys.argv[1]).read()
table = json.loads(text)
assert table["0000ABCD"] == "Vending Machine", table
assert table["0000ABCF"] == "x" * 60, table
assert all(table["1000000%d" % i] == "thing %d" % i for i in range(8)), table
assert "0000ABCE" not in table and "" not in table and "0000ABD0" not in table, table
assert text.startswith('{\n "'), text[:10]
print("ok")
)";
  EXPECT_EQ(std::system(("python3 '" + script.string() + "' '" + file.string() + "'").c_str()), 0);
}

// A broken file must not block learning: lookups find nothing, and a new name can be learned and
// found straight away.
TEST_F(SensesTest, AnUnreadableLearnedFileCountsAsEmpty) {
  std::filesystem::create_directories(folder_.path() / "gamedata");
  std::ofstream(folder_.path() / "gamedata" / "learned_objects.json") << "{not json";
  EXPECT_EQ(learnedName("0000ABCD"), "");
  learnObject("0000ABCD", "bench");
  EXPECT_EQ(learnedName("0000abcd"), "bench");
}

TEST_F(SensesTest, AFailedWriteIsLoggedAndTheNameStaysLearned) {
  // A plain file with the folder's name makes the write fail whatever rights the test runs with.
  // The name must survive in memory, and the failure must reach the log.
  std::ofstream(folder_.path() / "gamedata") << "a file where the folder should be";
  learnObject("0000ABCD", "bench");
  EXPECT_EQ(learnedName("0000ABCD"), "bench");
  auto log = recentLog();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                          [](const std::string& l) { return l.find("learned objects: ") != std::string::npos; }));
}

TEST_F(SensesTest, WhatThePlayerLooksAt) {
  const std::string man = entity(1);
  // Each call feeds a whole new snapshot and returns two answers: the words for the prompt, and
  // the model key of an object that still needs a name, empty when there is nothing to ask.
  auto look = [&](nlohmann::ordered_json fields) {
    snap(SnapshotLine()
             .ms(1)
             .player(SnapPlayer().set("x", 0).set("y", 0).set("look", std::move(fields)))
             .person(SnapPerson(man).human().male().set("x", 4)));
    auto world = currentWorld();
    return std::pair(lookText(world.get()), unknownLook(world.get()));
  };
  EXPECT_EQ(look({{"t", 1}, {"id", man}, {"d", 4.2}}), std::pair(std::string("a man, 4 m away"), std::string()));
  EXPECT_EQ(look({{"t", 1}, {"id", "nobody"}, {"d", 4}}).first, "");
  EXPECT_EQ(look({{"t", 2}, {"mk", "00ABCDEF12345678"}, {"d", 20}}).first, "a Truffade Adder (super), 20 m away");
  EXPECT_EQ(look({{"t", 2}, {"mk", "9999"}, {"d", 20}}).first, "a vehicle, 20 m away");
  EXPECT_EQ(look({{"t", 2}, {"mk", "9999"}, {"d", 31}}).first, "") << "beyond 30 m";
  // The point is half a metre from the vending machine, so the spot's name is used although the
  // model key is unknown. The next look has the same key far from any spot and does ask for a
  // name.
  EXPECT_EQ(look({{"t", 3}, {"mk", "0000DEAD"}, {"x", 10.5}, {"y", 10}, {"z", 30}, {"d", 7}}),
            std::pair(std::string("Vending machine, 7 m away"), std::string()))
      << "a known spot needs no name";
  EXPECT_EQ(look({{"t", 3}, {"mk", "0000DEAD"}, {"x", 100}, {"y", 100}, {"z", 30}, {"d", 7}}),
            std::pair(std::string("an object, 7 m away"), std::string("0000DEAD")));
  EXPECT_EQ(look({{"t", 3}, {"mk", "0000DEAD"}, {"x", 100}, {"y", 100}, {"z", 30}, {"d", 12.5}}).second, "")
      << "too far to name";
  // Learned in small letters through the port and looked up in capitals. Once it has a name, the
  // object is described with it and is no longer reported as unknown.
  portOf<ai::SensesPort>()->learnObject("0000dead", "fire hydrant");
  EXPECT_EQ(look({{"t", 3}, {"mk", "0000DEAD"}, {"x", 100}, {"y", 100}, {"z", 30}, {"d", 7}}),
            std::pair(std::string("a fire hydrant, 7 m away"), std::string()));
  EXPECT_EQ(portOf<ai::SensesPort>()->unknownLook(currentWorld().get()), "");
}

struct VehicleCase {
  const char* json;
  const char* words;
};

TEST_F(SensesTest, AVehiclesStateInWords) {
  // Parked hides waiting at the lights. Engine off needs the flag itself and a speed below 0.5; a
  // missing flag says nothing. A lock of 2 is told only without a driver, and a single person
  // inside is not counted out. Health of 70 is dented, 0.3 badly damaged, yet 1.5 gives no words,
  // so small values are not read on the same scale as 70.
  const VehicleCase cases[] = {
      {R"({"siren":true,"park":true,"lights":true})", "siren on, parked"},
      {R"({"lights":true})", "waiting at the lights"},
      {R"({"eng":false,"sp":0.4})", "engine off"},
      {R"({"eng":false,"sp":0.5})", ""},
      {R"({"sp":0})", ""},
      {R"({"pax":3})", "3 people inside"},
      {R"({"pax":1})", ""},
      {R"({"hp":70})", "dented"},
      {R"({"hp":80})", ""},
      {R"({"hp":0.3})", "badly damaged"},
      {R"({"hp":1.5})", ""},
      {R"({"lock":2})", "locked"},
      {R"({"lock":2,"drv":"5E000000000000000000000000000001"})", ""},
      {R"({"lock":1})", ""},
  };
  for (const auto& c : cases) {
    VehInfo v;
    std::string error;
    // The fields go through the real JSON reader, so absent ones get the defaults they have in a
    // snapshot. A parse error stops the test before the words are compared.
    fromJson(parseJsonLine(c.json), v, error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(vehStateText(v), c.words) << c.json;
  }
  // A known hash gives its name, an unknown one a general word, and 0 an empty text, so having no
  // weapon is never described as one.
  EXPECT_EQ(weaponText(0x1B06D571), "Pistol");
  EXPECT_EQ(weaponText(0x12345), "a weapon");
  EXPECT_EQ(weaponText(0), "");
}

}  // namespace
}  // namespace corvane::senses::test
