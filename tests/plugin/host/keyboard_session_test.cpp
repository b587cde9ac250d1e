// The keyboard in the simulated game: keys go through the plug-in's own keyboard thread and come out as
// "key" messages on the real pipe; typing capture hides them from the game; VKEY presses keys in order
// once the game is ready.
#include <gtest/gtest.h>

#include "program/base/jsonfields.h"
#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"

namespace corvane::test {
namespace {

struct KeyboardSession {
  PrivateRuntimeFolder runtime;
  LinkServer server;
  GameFolder folder;
  std::unique_ptr<simhost::SimHost> host = startPlugin(folder);

  bool linked() {
    return runFramesUntil(*host, [&] { return server.connected() && !server.linesOfType("hello").empty(); });
  }
  // Runs frames until count "key" messages arrived; answers them.
  std::vector<Json> keys(std::size_t count) {
    EXPECT_TRUE(runFramesUntil(*host, [&] { return server.linesOfType("key").size() >= count; }));
    std::vector<Json> out;
    for (const auto& line : server.linesOfType("key")) out.push_back(Json::parse(line));
    return out;
  }
};

TEST(KeyboardSession, WatchedKeysReachTheProgramAndCaptureHidesTypingFromTheGame) {
  KeyboardSession s;
  ASSERT_TRUE(s.linked());
  EXPECT_TRUE(s.host->keyDown(0xA0));  // Shift: not watched, but the report asks the system at send time
  EXPECT_TRUE(s.host->keyDown(78));
  s.keys(1);
  EXPECT_TRUE(s.host->keyUp(0xA0));
  EXPECT_TRUE(s.host->keyUp(78));
  auto keys = s.keys(2);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].dump(), R"({"t":"key","vk":78,"down":true,"shift":true,"ch":0,"ctrl":false,"alt":false})");
  EXPECT_EQ(keys[1]["down"], false);

  EXPECT_FALSE(s.host->keyDown(114));  // the menu key opens Corvane's text box
  s.server.send("CAPTURE\t1\n");
  EXPECT_FALSE(s.host->keyDown('H'));
  EXPECT_FALSE(s.host->keyUp('H'));
  EXPECT_TRUE(s.host->keyDown(0xA4));  // Alt still reaches the game
  keys = s.keys(6);
  EXPECT_EQ(keys[3]["vk"], 'H');
  EXPECT_EQ(keys[3]["ch"], 'h');
  // The program closes its text box: the game gets its keys again.
  s.server.send("CAPTURE\t0\n");
  ASSERT_TRUE(runFramesUntil(*s.host, [&] { return s.host->keyDown('H'); }));
}

TEST(KeyboardSession, VirtualKeysArePressedOnceTheGameIsReady) {
  KeyboardSession s;
  ASSERT_TRUE(s.linked());
  s.server.send("VKEY\t69\t1\t0\t100\n");
  s.host->runFrames(30);
  EXPECT_TRUE(s.host->takeSentInputs().empty()) << "not before the game is ready";
  ASSERT_TRUE(runFramesUntil(*s.host, [&] { return !s.server.linesOfType("snap").empty(); }));
  std::vector<platform::KeyInput> inputs;
  ASSERT_TRUE(runFramesUntil(*s.host, [&] {
    for (auto input : s.host->takeSentInputs()) inputs.push_back(input);
    return inputs.size() >= 4;
  }));
  ASSERT_EQ(inputs.size(), 4u);
  std::vector<std::pair<int, bool>> order;
  for (auto input : inputs) order.emplace_back(input.virtualKey, input.up);
  EXPECT_EQ(order, (std::vector<std::pair<int, bool>>{{0x11, false}, {69, false}, {69, true}, {0x11, true}}));
}

}  // namespace
}  // namespace corvane::test
