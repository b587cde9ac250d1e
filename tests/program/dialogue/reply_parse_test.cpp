// Splitting a model's reply into thought, vibe, tone, emote, action and the spoken line.
#include <gtest/gtest.h>

#include "program/dialogue/reply_parse.h"

namespace corvane::dialogue {
namespace {

TEST(ReplyParse, MarkersAreFoundAnywhereInAnyCaseWithEmphasis) {
  struct Case {
    std::string reply;
    ParsedReply want;
  } cases[] = {
      {"THOUGHT: They seem fine.\nSure, let's go.\nTONE: happy",
       {.thought = "They seem fine.", .tone = "happy", .spoken = "Sure, let's go."}},
      {"**Inner thought:** \"not again\"\nFine.\nVIBE: -5",
       {.thought = "not again", .vibe = -3, .hasVibe = true, .spoken = "Fine."}},
      {"Over here!\n*Emote:* Wave hello\nvibe: +2",
       {.vibe = 2, .hasVibe = true, .emote = "wave", .spoken = "Over here!"}},
      {"Let's roll.\nACTION: FollowPlayer PARAMS: {\"pace\": \"run\", \"stops\": [1, 2]}",
       {.action = "FollowPlayer", .params = {{"pace", "run"}, {"stops", "1,2"}}, .spoken = "Let's roll."}},
      {"ACTION: GiveItem\nPARAMS: {\"item\": \"keys\"}",
       {.action = "GiveItem", .params = {{"item", "keys"}}, .spoken = ""}},
      {"(thought – he's lying)\nSure you did.", {.thought = "he's lying", .spoken = "Sure you did."}},
      {"No thoughts here: just talk.", {.spoken = "No thoughts here: just talk."}},
  };
  for (const auto& c : cases) {
    ParsedReply got = parseReply(c.reply);
    EXPECT_EQ(got.thought, c.want.thought) << c.reply;
    EXPECT_EQ(got.vibe, c.want.vibe) << c.reply;
    EXPECT_EQ(got.hasVibe, c.want.hasVibe) << c.reply;
    EXPECT_EQ(got.tone, c.want.tone) << c.reply;
    EXPECT_EQ(got.emote, c.want.emote) << c.reply;
    EXPECT_EQ(got.action, c.want.action) << c.reply;
    EXPECT_EQ(got.params, c.want.params) << c.reply;
    EXPECT_EQ(got.spoken, c.want.spoken) << c.reply;
  }
}

// Every marker takes markdown emphasis around its keyword the same way: before it, after it, around
// the colon, and around the whole line.
TEST(ReplyParse, EmphasisAroundAnyMarkerIsAcceptedAlike) {
  struct Case {
    std::string reply;
    ParsedReply want;
  } cases[] = {
      {"Buddy.\n**Tone:** angry", {.tone = "angry", .spoken = "Buddy."}},
      {"**Thought**: he lies\nSure.", {.thought = "he lies", .spoken = "Sure."}},
      {"__Thought:__ he lies\nSure.", {.thought = "he lies", .spoken = "Sure."}},
      {"*THOUGHT* \xE2\x80\x93 he lies\nSure.", {.thought = "he lies", .spoken = "Sure."}},
      {"Sure.\n**Vibe:** +2", {.vibe = 2, .hasVibe = true, .spoken = "Sure."}},
      {"Sure.\n__VIBE__: -1", {.vibe = -1, .hasVibe = true, .spoken = "Sure."}},
      {"Sure.\n**VIBE: 3**", {.vibe = 3, .hasVibe = true, .spoken = "Sure."}},
      {"Over here!\n**Emote**: wave", {.emote = "wave", .spoken = "Over here!"}},
      {"Over here!\n__Emote:__ wave", {.emote = "wave", .spoken = "Over here!"}},
      {"Let's go.\n**Action**: FollowPlayer", {.action = "FollowPlayer", .spoken = "Let's go."}},
      {"Let's go.\n__ACTION:__ FollowPlayer", {.action = "FollowPlayer", .spoken = "Let's go."}},
      {"Fine.\nTONE: angry, clipped", {.tone = "angry", .spoken = "Fine."}},
      // A keyword inside a sentence is no marker, with or without emphasis.
      {"The **vibe**: 2 of it.", {.spoken = "The **vibe**: 2 of it."}},
  };
  for (const auto& c : cases) {
    ParsedReply got = parseReply(c.reply);
    EXPECT_EQ(got.thought, c.want.thought) << c.reply;
    EXPECT_EQ(got.vibe, c.want.vibe) << c.reply;
    EXPECT_EQ(got.hasVibe, c.want.hasVibe) << c.reply;
    EXPECT_EQ(got.tone, c.want.tone) << c.reply;
    EXPECT_EQ(got.emote, c.want.emote) << c.reply;
    EXPECT_EQ(got.action, c.want.action) << c.reply;
    EXPECT_EQ(got.spoken, c.want.spoken) << c.reply;
  }
}

TEST(ReplyParse, ThoughtLinesLeaveTheSpokenPart) {
  struct Case {
    std::string reply, spoken, thought;
  };
  const Case cases[] = {
      {"THOUGHT: he looks tired\nGood evening, Vic.", "Good evening, Vic.", "he looks tired"},
      {"*(thought: not this again)*\nSure.", "Sure.", "not this again"},
      {"Inner thought \xE2\x80\x93 \"keep calm\"\nFine.\nthinks - he lies", "Fine.", "keep calm\" he lies"},
      {"> Thinking: first\nHi.\n- thought: second", "Hi.", "first second"},
      {"He said thought: nope\nThought the rain was nice", "He said thought: nope\nThought the rain was nice", ""},
      {"Just words.", "Just words.", ""},
      // The spoken lines keep their own line ends.
      {"Hi there.\r\nTHOUGHT: tired\r\nSee you.\r\n", "Hi there.\r\nSee you.", "tired"},
      {"Hey.\r\nYou again.\r\nthought: great", "Hey.\r\nYou again.", "great"},
  };
  for (const auto& c : cases) {
    auto [spoken, thought] = splitThought(c.reply);
    EXPECT_EQ(spoken, c.spoken) << c.reply;
    EXPECT_EQ(thought, c.thought) << c.reply;
  }
}

TEST(ReplyParse, TheVibeLineIsFoundRemovedAndClamped) {
  struct Case {
    std::string reply, rest;
    int score;
    bool found;
  } cases[] = {
      {"Sure thing.\n**Vibe**: +2", "Sure thing.", 2, true},
      {"Nope.\nVIBE: -7\n", "Nope.", -3, true},
      {"vibe:3\nAnd more.", "And more.", 3, true},
      {"I felt the VIBE: 2 of it.", "I felt the VIBE: 2 of it.", 0, false},
      {"Hm.\nVIBE: 12", "Hm.\nVIBE: 12", 0, false},
      {"Hm.\n  VIBE : - 1 **", "Hm.", -1, true},
      {"Sure.\nVIBE: + 2", "Sure.", 2, true},
      {"Sure.\r\nVIBE: 1\r\n", "Sure.", 1, true},
      // Only the line's own text goes: the line end before it stays.
      {"Fine.\nVIBE: -1\nBye.", "Fine.\n\nBye.", -1, true},
      // Emphasis after the colon, as around every marker's keyword; no blanks inside the asterisks
      // around the word (that is no emphasis).
      {"Sure.\nVIBE: **+2**", "Sure.", 2, true},
      {"Sure.\n** VIBE: 2", "Sure.\n** VIBE: 2", 0, false},
      // Every vibe line goes, a second one too; the first one's score counts.
      {"VIBE: 1\nOk.\nVIBE: 3", "Ok.", 1, true},
      {"Ok.\nVIBE: -2\nTONE: angry\nVIBE: -5", "Ok.\n\nTONE: angry", -2, true},
      // The lead of a list or a quotation, a full-width colon and a no-break space, as for every marker.
      {"Ok.\n- Vibe: +1", "Ok.", 1, true},
      {"Ok.\n> VIBE\uFF1A 2", "Ok.", 2, true},
      {"Ok.\nVIBE:\u00A0-1", "Ok.", -1, true},
  };
  for (const auto& c : cases) {
    VibeSplit v = splitVibe(c.reply);
    EXPECT_EQ(v.text, c.rest) << c.reply;
    EXPECT_EQ(v.vibe, c.score) << c.reply;
    EXPECT_EQ(v.found, c.found) << c.reply;
  }
}

TEST(ReplyParse, QuietMeansNothingIsSaid) {
  for (std::string_view s : {"[QUIET]", "[quiet]", "  ", "Hmm [Quiet] hmm"}) EXPECT_TRUE(isQuiet(s)) << s;
  for (std::string_view s : {"Quiet down.", "[quiet"}) EXPECT_FALSE(isQuiet(s)) << s;
}

}  // namespace
}  // namespace corvane::dialogue
