// The command dispatcher's framing: whole-word matching and argument cutting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/host/dispatch.h"
#include "tests/plugin/support/static_plugin.h"

namespace corvane::plugin {
namespace {

// Handlers return nothing, so they leave the arguments they read here for the tests to compare.
std::vector<std::string> seen;

void record(CommandArgs& args) {
  seen.clear();
  // Asks three times however many words the line has, so a handler that ran leaves exactly three
  // entries, empty ones for missing words.
  for (int i = 0; i < 3; ++i) seen.emplace_back(args.next());
}

// Takes one word and then the remainder in one piece, whose tabs must survive.
void recordRest(CommandArgs& args) {
  seen.clear();
  seen.emplace_back(args.next());
  seen.emplace_back(args.rest());
}

// Taking the line by value gives the call a writable buffer of its own. With the list cleared
// first, an empty list afterwards means that no handler ran.
void dispatch(std::string line) {
  seen.clear();
  dispatchCommand(line.data());
}

TEST(Dispatch, EveryWordMapsToItsOwnCommand) {
  for (int i = 0; i < kCommandWordCount; ++i) {
    auto command = static_cast<CommandWord>(i);
    // A round trip through both look-ups, which fails if two commands share a word.
    EXPECT_EQ(commandForWord(commandWord(command)), command) << commandWord(command);
  }
  // Near misses: wrong case, a letter too many or too few, a trailing space. Count doubles as the
  // answer for no match.
  for (const char* word : {"", "frame", "FRAMEX", "MUTEI", "LMENU_", "PROMPT3", "SPAWNV", "Z", "\r", "AB", "NATOFF "})
    EXPECT_EQ(commandForWord(word), CommandWord::Count) << word;
  EXPECT_EQ(commandForWord("MUTEIDS"), CommandWord::MuteIds);
  EXPECT_EQ(commandForWord("MUTE"), CommandWord::Mute);
  EXPECT_EQ(commandForWord("LMENU_CLOSE"), CommandWord::LMenuClose);
  EXPECT_EQ(commandForWord("PROMPT2"), CommandWord::Prompt2);
  EXPECT_EQ(commandForWord("SPAWNVEH"), CommandWord::SpawnVeh);
  EXPECT_EQ(commandForWord("A"), CommandWord::A);
  EXPECT_EQ(commandForWord("ACT"), CommandWord::Act);
}

// A recognised command whose handler is missing (an area that did not install it) is logged once and
// answered with nothing.
TEST(Dispatch, ACommandWithoutItsHandlerIsLoggedOnceAndNotAnswered) {
  test::StaticPlugin plugin;
  // Done after the plug-in is set up, so that this is the registration in force.
  registerCommand(CommandWord::MHash, nullptr);
  plugin.command("MHASH\ta\tadder");
  plugin.command("MHASH\tb\ttaxi");
  EXPECT_EQ(plugin.host.logCount("Corvane: MHASH is not available yet; ignored"), 1u);
  // The wider search shows that the second line was not logged in other words either.
  EXPECT_EQ(plugin.host.logCount("not available"), 1u);
  EXPECT_EQ(plugin.lastLine().find("mhash"), std::string::npos);
}

TEST(Dispatch, HandlersReadWordsAndMissingOnesAreEmpty) {
  registerCommand(CommandWord::Mute, record);
  registerCommand(CommandWord::MuteIds, recordRest);
  dispatch("MUTE\t1\t0\tlist\textra\twords");
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "0", "list"}));
  dispatch("MUTE");
  EXPECT_EQ(seen, (std::vector<std::string>{"", "", ""}));
  dispatch("MUTE\t1");
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "", ""}));
  dispatch("MUTEIDS\tfirst\trest\twith\ttabs");
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "rest\twith\ttabs"}));
  dispatch("MUTEIDS");
  EXPECT_EQ(seen, (std::vector<std::string>{"", ""}));
}

TEST(Dispatch, UnknownWordsRunNothing) {
  registerCommand(CommandWord::Frame, record);
  for (const char* line : {"", "\r", "frame", "FRAMEX\t1", "\tFRAME"}) {
    dispatch(line);
    EXPECT_TRUE(seen.empty()) << line;
  }
  // Shows that the handler was in place all along, so the lines above were turned away by their
  // word alone.
  dispatch("FRAME");
  EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
}  // namespace corvane::plugin
