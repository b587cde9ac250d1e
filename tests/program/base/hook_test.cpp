#include "program/base/hook.h"

#include <gtest/gtest.h>

#include <string>

#include "program/base/log.h"
#include "program/base/program.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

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
  EXPECT_FALSE(points.plain.set([](int n) { return n * 3; }));
  EXPECT_EQ(points.plain(5), 10);
  EXPECT_TRUE(points.plain.set([](int n) { return n * 3; }, Replace::Yes));
  EXPECT_EQ(points.plain(5), 15);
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
    if (p.name.rfind("SamplePoints.", 0) != 0) continue;
    ++listed;
    EXPECT_EQ(p.filled, p.name == "SamplePoints.withValue") << p.name;
    if (p.name == "SamplePoints.result") {
      EXPECT_EQ(p.fill, Fill::Vehicles);
    }
  }
  EXPECT_EQ(listed, 5);
  EXPECT_EQ(program.waitingSummary(),
            "4 points wait: 1 for the senses, 1 for the companions, 1 for the vehicles, 1 for the phone");
  // A program's points are its own: a later program lists none of an earlier one's.
  {
    Program inner;
    for (const auto& p : inner.points()) EXPECT_NE(p.name.rfind("SamplePoints.", 0), 0u) << p.name;
  }
}

TEST(Hook, TheFirstCallToAnEmptyPointIsLoggedOnceInTheRunningProgram) {
  test::TempFolder folder("hook");
  Program program;
  auto& points = program.part<SamplePoints>();
  openMainLog(folder.path());
  points.plain(1);
  points.plain(2);
  points.withValue(1);
  auto log = test::readFile(folder / "logs/Corvane.log");
  const std::string plain = "SamplePoints.plain was called but nothing fills it yet (it waits for the senses)";
  ASSERT_NE(log.find(plain), std::string::npos) << log;
  EXPECT_EQ(log.find(plain), log.rfind(plain)) << "logged more than once: " << log;
  EXPECT_NE(log.find("SamplePoints.withValue was called but nothing fills it yet (it waits for the personas)"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace corvane
