/*
 * Exercises points that one area declares and another fills with a function: what a call answers
 * while a point is empty, who may fill or replace it, and how a Program reports its points. Asking
 * a program for the sample group makes the group's hooks show up in that program's list, so each
 * test that needs them builds its own Program and starts with empty ones. A call goes to the
 * installed function if there is one, otherwise to the point's absence answer. The point's name
 * and its filler feed the error text, the list, the summary and the log, so changing either
 * changes the expected strings.
 */
#include "program/base/hook.h"

#include <gtest/gtest.h>

#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "program/base/log.h"
#include "program/base/program.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

// Covers the kinds of absence: the type's zero, a fixed value, a function of the call's arguments,
// and an error for Result types. Each hook has a different filler so that the waiting summary
// counts them separately. Adding a hook here changes the totals expected below.
struct SamplePoints {
  Hook<int(int)> plain{Fill::Senses, "SamplePoints.plain"};
  Hook<double(int)> withValue{Fill::Persona, "SamplePoints.withValue", answers(1.0)};
  Hook<std::string(int)> withFunction{Fill::Phone, "SamplePoints.withFunction",
                                      [](int n) { return "absent " + std::to_string(n); }};
  Hook<Result<int>()> result{Fill::Vehicles, "SamplePoints.result"};
  Hook<Result<void>()> action{Fill::Companions, "SamplePoints.action"};
};

TEST(Hook, AnEmptyPointAnswersItsDeclaredAbsenceAndAResultPointAnError) {
  Program program;
  auto& points = program.part<SamplePoints>();
  // No absence is declared for this hook, so the int result falls back to 0.
  EXPECT_EQ(points.plain(3), 0);
  EXPECT_EQ(points.withValue(3), 1.0);
  EXPECT_EQ(points.withFunction(3), "absent 3");
  auto value = points.result();
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().message, "SamplePoints.result isn't available in this build (it waits for the vehicles)");
  EXPECT_FALSE(points.action()) << "an empty Result<void> point must never answer success";
}

TEST(Hook, OneProviderUnlessTheSecondSaysItReplaces) {
  Program program;
  auto& points = program.part<SamplePoints>();
  EXPECT_TRUE(points.plain.set([](int n) { return n * 2; }));
  // A refused set() returns false and leaves the first function in place, so 5 still gives 10 and
  // not 15.
  EXPECT_FALSE(points.plain.set([](int n) { return n * 3; }));
  EXPECT_EQ(points.plain(5), 10);
  EXPECT_TRUE(points.plain.set([](int n) { return n * 3; }, Replace::Yes));
  EXPECT_EQ(points.plain(5), 15);
  // Emptying a filled point needs no Replace::Yes; afterwards the call answers its absence again.
  EXPECT_TRUE(points.plain.set(nullptr));
  EXPECT_FALSE(points.plain.isSet());
  EXPECT_EQ(points.plain(5), 0);
}

TEST(Hook, TheProgramListsItsPointsAndSaysWhatWaits) {
  Program program;
  auto& points = program.part<SamplePoints>();
  points.withValue.set([](int) { return 2.0; });
  int listed = 0;
  for (const auto& p : program.points()) {
    // The program may list points besides the sample ones, so rows without this prefix are
    // skipped.
    if (p.name.rfind("SamplePoints.", 0) != 0) continue;
    ++listed;
    EXPECT_EQ(p.filled, p.name == "SamplePoints.withValue") << p.name;
    if (p.name == "SamplePoints.result") {
      EXPECT_EQ(p.fill, Fill::Vehicles);
    }
  }
  EXPECT_EQ(listed, 5);
  // One of the five is filled, which leaves four, and the persona filler drops out of the text.
  // The fillers come in an order of their own, not in the order the hooks are declared.
  EXPECT_EQ(program.waitingSummary(),
            "4 points wait: 1 for the senses, 1 for the companions, 1 for the vehicles, 1 for the phone");
  // A program's points are its own: a later program lists none of an earlier one's.
  {
    // The outer program is still alive here, so a list shared between programs would show its
    // sample points.
    Program inner;
    for (const auto& p : inner.points()) EXPECT_NE(p.name.rfind("SamplePoints.", 0), 0u) << p.name;
  }
}

// The list names the file and line of the set() that filled each point (the last replacement's), and
// for an empty point its filler and what a call answers meanwhile.
TEST(Hook, TheListSaysWhereEachPointWasFilledAndWhatAnEmptyOneAnswers) {
  Program program;
  auto& points = program.part<SamplePoints>();
  // The set() call must stay on the very next line, since the expected text is built from this
  // number.
  const int setLine = __LINE__ + 1;
  points.withValue.set([](int) { return 2.0; });
  // This filling is replaced below, so its line must not be the one listed.
  points.plain.set([](int n) { return n; });
  // As above, the replace() call has to follow directly.
  const int replaceLine = __LINE__ + 1;
  points.plain.replace([](int n) { return n + 1; });
  points.action.set([]() -> Result<void> { return {}; });
  // Filled and then emptied again, the point must be listed as waiting, without the line of either
  // set().
  points.action.set(nullptr);
  const std::string here = "tests/program/base/hook_test.cpp:";
  const std::string lines[] = {
      "SamplePoints.plain \u2190 " + here + std::to_string(replaceLine),
      "SamplePoints.withValue \u2190 " + here + std::to_string(setLine),
      "SamplePoints.withFunction \u2190 empty (it waits for the phone; answers what its absent behaviour gives)",
      "SamplePoints.result \u2190 empty (it waits for the vehicles; answers an error: SamplePoints.result isn't "
      "available in this build (it waits for the vehicles))",
      "SamplePoints.action \u2190 empty (it waits for the companions; answers an error: SamplePoints.action isn't "
      "available in this build (it waits for the companions))",
  };
  const std::string list = program.pointList();
  // The added newline makes each match run to the end of its row, so extra text after the expected
  // part fails.
  for (const auto& line : lines) EXPECT_NE(list.find(line + "\n"), std::string::npos) << line << "\nin\n" << list;
}

// These hooks stand alone, outside any program. Each lives only for its own initializer, so the
// answer is kept as a string of its own. A bool reads "false" while a number reads "zero",
// although both are the type's default.
TEST(Hook, EmptyPointsSayWhatTheyAnswerByType) {
  struct Case {
    std::string answer;
    std::string expected;
  } cases[] = {
      {Hook<void()>{Fill::Config, "T.a"}.answersWhileEmpty(), "nothing (the call does nothing)"},
      {Hook<bool()>{Fill::Config, "T.b"}.answersWhileEmpty(), "false"},
      {Hook<double(int)>{Fill::Config, "T.c"}.answersWhileEmpty(), "zero"},
      {Hook<std::string()>{Fill::Config, "T.d"}.answersWhileEmpty(), "an empty text"},
      {Hook<std::optional<int>()>{Fill::Config, "T.e"}.answersWhileEmpty(), "no value"},
      {Hook<std::vector<std::string>()>{Fill::Config, "T.f"}.answersWhileEmpty(), "an empty list"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.answer, c.expected);
}

// The compiler's spelling of a path depends on how it was called, so leading "../" and "./" parts
// have to go before paths can be compared or listed.
TEST(Hook, SourcePathsAreNamedFromTheSourceTree) {
  struct Case {
    std::string compiled;
    std::string expected;
  } cases[] = {
      {"../../program/vehicles/install.cpp", "program/vehicles/install.cpp"},
      {"./program/phone/errands.cpp", "program/phone/errands.cpp"},
      {"program/ui/install.cpp", "program/ui/install.cpp"},
  };
  for (const auto& c : cases) EXPECT_EQ(sourcePath(c.compiled), c.expected) << c.compiled;
  // This file's own absolute or relative path, as this compile named it.
  EXPECT_EQ(sourcePath(std::source_location::current().file_name()), "tests/program/base/hook_test.cpp");
}

TEST(Hook, TheFirstCallToAnEmptyPointIsLoggedOnceInTheRunningProgram) {
  test::TempFolder folder("hook");
  Program program;
  auto& points = program.part<SamplePoints>();
  // Opened before the first call, so that the lines looked for below land in this folder's file.
  openMainLog(folder.path());
  points.plain(1);
  // A second call with another argument must add no line: the limit goes by point, not by call.
  points.plain(2);
  // A declared absence value does not silence the message, and the line already logged for another
  // point does not use up this one's.
  points.withValue(1);
  auto log = test::readFile(folder / "logs/Corvane.log");
  const std::string plain = "SamplePoints.plain was called but nothing fills it yet (it waits for the senses)";
  ASSERT_NE(log.find(plain), std::string::npos) << log;
  // The first and the last match are at the same place only if the text occurs once.
  EXPECT_EQ(log.find(plain), log.rfind(plain)) << "logged more than once: " << log;
  EXPECT_NE(log.find("SamplePoints.withValue was called but nothing fills it yet (it waits for the personas)"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace corvane
