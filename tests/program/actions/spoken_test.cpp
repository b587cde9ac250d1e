// What a reply leaves to be said: the action line taken out, the speech cleaned, conspiracy talk cut,
// and the words of numbers and plans. The tables are shared with patterns_check.py, which checks every
// expected answer with Python's re and the patterns the road matches by.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "program/actions/people.h"
#include "program/actions/spoken.h"
#include "program/base/jsonfields.h"
#include "tests/support/build_paths.h"

namespace corvane::actions {
namespace {

const Json& cases() {
  static const Json table = [] {
    auto text =
        platform::readWholeFile(corvane::test::testsRoot() / "program" / "actions" / "fixtures" / "spoken_cases.json");
    return text ? Json::parse(*text) : Json::object();
  }();
  return table;
}

TEST(Spoken, SplitActionTakesTheFirstActionLineOut) {
  ASSERT_FALSE(cases()["splitAction"].empty());
  for (const auto& c : cases()["splitAction"]) {
    const std::string reply = c["reply"];
    ChosenAction got = splitAction(reply);
    EXPECT_EQ(got.speech, c["speech"].get<std::string>()) << reply;
    EXPECT_EQ(got.name, c["name"].get<std::string>()) << reply;
    EXPECT_EQ(got.params, c["params"].get<Params>()) << reply;
  }
}

TEST(Spoken, CleanSpeechLeavesWhatIsSaid) {
  ASSERT_FALSE(cases()["cleanSpeech"].empty());
  for (const auto& c : cases()["cleanSpeech"])
    EXPECT_EQ(cleanSpeech(c["text"].get<std::string>()), c["clean"].get<std::string>()) << c["text"];
}

TEST(Spoken, NoConspiracyDropsTheSentencesThatHoldTheWords) {
  ASSERT_FALSE(cases()["noConspiracy"].empty());
  for (const auto& c : cases()["noConspiracy"])
    EXPECT_EQ(noConspiracy(c["text"].get<std::string>()), c["kept"].get<std::string>()) << c["text"];
}

TEST(Spoken, NumbersAndPlansAreWholeWords) {
  ASSERT_FALSE(cases()["numbersOrPlans"].empty());
  for (const auto& c : cases()["numbersOrPlans"])
    EXPECT_EQ(mentionsNumbersOrPlans(c["text"].get<std::string>()), c["number"].get<bool>() || c["plans"].get<bool>())
        << c["text"];
}

}  // namespace
}  // namespace corvane::actions
