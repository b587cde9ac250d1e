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

TEST(ReplyParse, QuietMeansNothingIsSaid) {
  for (std::string_view s : {"[QUIET]", "[quiet]", "  ", "Hmm [Quiet] hmm"}) EXPECT_TRUE(isQuiet(s)) << s;
  for (std::string_view s : {"Quiet down.", "[quiet"}) EXPECT_FALSE(isQuiet(s)) << s;
}

}  // namespace
}  // namespace corvane::dialogue
