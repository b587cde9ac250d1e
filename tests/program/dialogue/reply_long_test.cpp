// Megabyte replies through the reply road: the model test server answers with a megabyte, and the road
// (the call, the cut where the reply is read, the marker splits, the guardrails, the speech queue) runs
// on a thread with the stack a Windows thread gets. Nothing may recurse per character of the reply.
#include "tests/program/dialogue/model_fixture.h"

#include "program/base/log.h"
#include "program/base/text.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/reply_parse.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/replying.h"
#include "tests/support/small_stack.h"

namespace corvane::dialogue::test {
namespace {

using corvane::test::waitUntil;

constexpr std::size_t kMegabyte = 1u << 20;

// A text of at least kMegabyte bytes: piece repeated.
std::string megabyteOf(std::string_view piece) {
  std::string out;
  out.reserve(kMegabyte + piece.size());
  while (out.size() < kMegabyte) out += piece;
  return out;
}

struct LongReply {
  std::string name;
  std::string reply;
  bool spoken;  // a line reaches the speech queue
};

void PrintTo(const LongReply& c, std::ostream* out) { *out << c.name; }

class LongReplies : public ModelDialogueTest, public ::testing::WithParamInterface<LongReply> {
 protected:
  void SetUp() override {
    ModelDialogueTest::SetUp();
    publish({{.id = b, .x = 0, .y = 5}});
  }
  std::string b = entity(2);
};

std::size_t cutsLogged() {
  std::size_t n = 0;
  for (const auto& line : recentLog())
    if (line.find("'s reply of ") != std::string::npos && line.find(" is cut to its first 4000") != std::string::npos)
      ++n;
  return n;
}

TEST_P(LongReplies, AMegabyteReplyIsCutWhereItIsReadAndNeverOverflowsTheStack) {
  const LongReply& tc = GetParam();
  server.addRule({{"api", "chat"}, {"reply", tc.reply}});
  const std::size_t cutsBefore = cutsLogged();
  corvane::test::runOnStack(corvane::test::kWindowsStack,
                            [&] { npcRespond(b, "player", "Jason says to you: \"Talk.\"", 0); });
  ASSERT_TRUE(waitUntil([] { return !npcs::speaking(); }));
  EXPECT_EQ(cutsLogged(), cutsBefore + 1);
  if (tc.spoken) {
    auto line = nextSpokenLine();
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->text.empty());
    EXPECT_LE(codePoints(line->text), speech::kMaxLineChars);
  } else {
    EXPECT_EQ(speech::speechWaiting(), 0u);
  }
  for (const auto& t : npcs::npcSnapshot(b).Thoughts) EXPECT_LE(codePoints(t.Text), kMaxReplyChars);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, LongReplies,
    ::testing::Values(LongReply{"letters", std::string(kMegabyte, 'a'), true},
                      LongReply{"wordsAndTone", "Sure.\n" + megabyteOf("fine words here, ") + "\nTONE: angry", true},
                      LongReply{"linesOfMarkers",
                                megabyteOf("**Tone:** angry\nTHOUGHT: hm\nVIBE: +2\nEMOTE: wave\nGo.\n"), true},
                      LongReply{"thoughtLine", "THOUGHT: " + std::string(kMegabyte, 'x') + "\nFine.", false},
                      // Cut where it is read, the reply is stars alone, which tidy away to nothing to say.
                      LongReply{"asterisks", std::string(kMegabyte, '*') + "Hi.", false},
                      LongReply{"wordsThenAsterisks", "Hi. " + std::string(kMegabyte, '*'), true},
                      LongReply{"brackets", megabyteOf("([") + " Okay.", true},
                      LongReply{"blanks", "Well" + megabyteOf(" \t") + "done.", true},
                      LongReply{"sentences", megabyteOf("No. Angry. Fine? "), true},
                      LongReply{"fillersAndNumbers", megabyteOf("bro, literally 305 555 0147, "), true},
                      LongReply{"accents", megabyteOf("caf\xC3\xA9 \xE2\x80\x94 "), true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace corvane::dialogue::test
