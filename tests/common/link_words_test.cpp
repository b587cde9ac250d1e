// Both ends of the link in one test program: every command the program's builders make reaches the
// plug-in's handler of that word with its fields intact, and every message type the plug-in's line
// writer can spell is one the program's catalogue reads.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "common/link_words.h"
#include "plugin/host/dispatch.h"
#include "plugin/host/line_writer.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/link/messages.h"

namespace corvane {
namespace {

// Handlers leave here what they were called with, for the test to read after each dispatch. No
// word has the number -1, so it stands for "no handler ran".
int seenWord = -1;
std::string seenRest;

// A handler is given the arguments but not the word it was called for, so each word gets an
// instance of its own with its number built in.
template <int I>
void recordWord(plugin::CommandArgs& args) {
  seenWord = I;
  seenRest = args.rest();
}

// The fold registers one handler for each number in the sequence, which ties every number to the
// word it is cast to.
template <int... I>
void recordEveryWord(std::integer_sequence<int, I...>) {
  (plugin::registerCommand(static_cast<link::CommandWord>(I), recordWord<I>), ...);
}

// A builder is covered only by its row here, so a new one needs a row too. The values need not
// make sense to a game, since only the word and the text after it are compared. needPeds appears
// twice to cover the empty list.
std::vector<Command> everyBuilderOutput() {
  const std::string id(32, 'a'), other(32, 'b');
  const Position at{1.5, -2.25, 30};
  cmd::PairMove move;
  move.Anchor = id;
  move.Mover = other;
  return {
      cmd::act(ActVerb::Follow, id, other, "x"),
      cmd::pkg(id, "guard", other, cmd::Pace::Run),
      cmd::pkgClear(id),
      cmd::spawn("r1", "mk", at, 90, "outfit"),
      cmd::spawnVeh("r2", "mk", at, 180),
      cmd::intoVeh(id, other, -1),
      cmd::fwdSpeed(other, 12.5),
      cmd::takeCar("r3", 10, 20),
      cmd::vehCtl("engine_off"),
      cmd::vehCtlRadio(3),
      cmd::node("r4", at),
      cmd::interior("r5", at),
      cmd::exists("r6", id),
      cmd::wpGet("r7"),
      cmd::waypoint("r8", at),
      cmd::waypointOff("r9"),
      cmd::outfit("r10", id),
      cmd::mhash("r14", {"adder", "taxi"}),
      cmd::vlook("r11", other),
      cmd::vfit(other, "p", "t", "pr", "po"),
      cmd::hasWpn("r12", id, {3, 1}),
      cmd::pair("r13", move),
      cmd::pairStop(),
      cmd::animDicts({1, 2}),
      cmd::form(cmd::Formation{}),
      cmd::face(id, "dict@clip", true),
      cmd::speak(id, true),
      cmd::jaw(id, "0123"),
      cmd::jawOff(id),
      cmd::sample(id, "greet"),
      cmd::bark(id, "hurt"),
      cmd::vplay(1, id, 7, "shout", 1.0),
      cmd::needPeds({id, other}),
      cmd::needPeds({}),
      cmd::compName(id, "Ana"),
      cmd::compBlip(1, 2),
      cmd::blip(2, at, 3, 4, "Meet"),
      cmd::blipPoint(2, at, "Here"),
      cmd::blipOff(2),
      cmd::vblip(1, other, "Car"),
      cmd::vblipOff(1),
      cmd::ui("card", "T", "B", 4, {"yes", "no"}, "pic", "cb1"),
      cmd::nhudTitle(3, "T", "text"),
      cmd::nhudHelp(3, "text"),
      cmd::prompt(id, "Talk"),
      cmd::promptNone(),
      cmd::lmenu(0, {"a", "b"}),
      cmd::lmenuClose(),
      cmd::capture(true),
      cmd::phoneAnim(5),
      cmd::phoneAnimOff(),
      cmd::appSet("{}"),
      cmd::appPhone("{}"),
      cmd::appOpen(),
      cmd::frame(),
      cmd::end(),
      cmd::vkey(65, 0, 1),
      cmd::notifyMod({"mod", "text"}),
      cmd::keys("69,70"),
      cmd::mute(true, false, true),
      cmd::lipsync(true),
      cmd::headLook(false),
      cmd::voiceLos(true),
      cmd::threatEv(true),
      cmd::calmNear(false),
      cmd::overhead(20, 0.5),
      cmd::radius(60),
      cmd::natOff("0x1234"),
      cmd::muteIds(id),
      cmd::loadVH("C:\\vh.json"),
  };
}

TEST(LinkWords, EveryBuiltCommandReachesThePluginHandlerOfItsWord) {
  // Registration comes before the first dispatch, and spans all word numbers, so a command that
  // lands on the wrong word is recorded under that word and not lost.
  recordEveryWord(std::make_integer_sequence<int, link::kCommandWordCount>());
  for (const Command& command : everyBuilderOutput()) {
    ASSERT_FALSE(command.empty());
    const std::string& word = command[0];
    link::CommandWord known = plugin::commandForWord(word.c_str());
    // An unknown word ends the test here, as there would be no number to compare the handler's
    // with.
    ASSERT_NE(known, link::CommandWord::Count) << word << " is sent but the plug-in does not know it";

    std::string line = commandLine(command);
    std::size_t tab = line.find('\t');
    // The rest is everything after the first tab, later tabs included: "A\tb\tc" gives "b\tc", and
    // a word without fields gives an empty text. It is copied before the dispatch gets the
    // writable line, so the comparison holds whatever is done to that buffer.
    std::string expectedRest = tab == std::string::npos ? "" : line.substr(tab + 1);
    // Both are reset for each command, or a dispatch that called nothing could pass on what the
    // previous one left. "unset" also differs from the empty rest of a command without fields.
    seenWord = -1;
    seenRest = "unset";
    plugin::dispatchCommand(line.data());
    EXPECT_EQ(seenWord, static_cast<int>(known)) << word;
    // Turning the number back into its spelling checks that the two directions, word to number and
    // number to word, agree.
    EXPECT_STREQ(link::commandWord(static_cast<link::CommandWord>(seenWord)), word.c_str());
    EXPECT_EQ(seenRest, expectedRest) << word;
  }
}

TEST(LinkWords, EveryTypeThePluginWritesIsOneTheProgramReads) {
  // The loop relies on the message types being numbered from 0 without gaps up to the count.
  for (int i = 0; i < link::kMessageTypeCount; ++i) {
    auto type = static_cast<link::MessageType>(i);
    plugin::lineBegin(type);
    // The line begun for a type is an object still open, so the brace is what makes it complete
    // JSON with no fields beyond those the beginning wrote.
    plugin::lineAppendChar('}');
    // With exceptions turned off, malformed text gives a discarded value, which fails the object
    // check below with the type's name instead of throwing out of the test.
    auto message = nlohmann::json::parse(std::string(plugin::lineData(), plugin::lineLength()), nullptr, false);
    ASSERT_TRUE(message.is_object()) << link::messageType(type);
    // Indexing a missing key adds it as null, so a line without "t" fails this check before get is
    // tried.
    ASSERT_TRUE(message["t"].is_string()) << link::messageType(type);
    EXPECT_TRUE(knownMessageType(message["t"].get<std::string>())) << link::messageType(type);
  }
  // Near misses of real spellings, by an extra letter, another case or a trailing space, show that
  // a type must match whole and exactly.
  for (const char* stranger : {"", "snapx", "SNAP", "hello ", "T"})
    EXPECT_FALSE(knownMessageType(stranger)) << stranger;
}

}  // namespace
}  // namespace corvane
