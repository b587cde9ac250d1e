/*
 * Checks a port, a slot that passes calls to the implementation set in it and answers with the
 * interface's own defaults while it holds none. Each test makes a Program before calling portOf,
 * because the port found belongs to the current program and an inner program brings an empty one.
 * The program's list of points shows the same port by name, with its state and the place that
 * filled it.
 */
#include "program/base/port.h"

#include <gtest/gtest.h>

#include <memory>
#include <source_location>
#include <string>

#include "program/base/program.h"

namespace corvane {
namespace {

// What a lower area needs of the vehicles, with its answers while they are not installed.
struct SamplePort {
  static constexpr Fill kFiller = Fill::Vehicles;
  static constexpr std::string_view kName = "sample.SamplePort";
  virtual ~SamplePort() = default;
  virtual std::string describe(int n) { return "absent " + std::to_string(n); }
  virtual Result<int> count() { return fail("counting waits for the vehicles"); }
};

class Answers final : public SamplePort {
 public:
  explicit Answers(int by) : by_(by) {}
  std::string describe(int n) override { return "n=" + std::to_string(n * by_); }
  Result<int> count() override { return by_; }

 private:
  int by_;
};

std::optional<PointState> listed(const Program& program) {
  for (const auto& point : program.points())
    if (point.name == SamplePort::kName) return point;
  return std::nullopt;
}

TEST(Port, AnEmptyPortAnswersItsInterfaceAndIsListedAsWaiting) {
  Program program;
  auto& port = portOf<SamplePort>();
  EXPECT_EQ(port->describe(3), "absent 3");
  EXPECT_FALSE(port->count()) << "an empty port's Result answers an error, never a success";
  const auto state = listed(program);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->fill, Fill::Vehicles);
  EXPECT_FALSE(state->filled);
  EXPECT_NE(program.waitingSummary().find("for the vehicles"), std::string::npos) << program.waitingSummary();
}

TEST(Port, OneImplementationSetWhereTheCallerIsUnlessTheSecondReplaces) {
  Program program;
  auto& port = portOf<SamplePort>();
  // The set call must stay on the next line, as the port records its caller's line and the check
  // below compares the two.
  const int line = std::source_location::current().line() + 1;
  EXPECT_TRUE(port.set(std::make_shared<Answers>(2)));
  EXPECT_FALSE(port.set(std::make_shared<Answers>(3))) << "a second provider is refused";
  EXPECT_EQ(port->describe(5), "n=10");
  auto state = listed(program);
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->filled);
  EXPECT_EQ(state->file, "tests/program/base/port_test.cpp");
  EXPECT_EQ(state->line, line);
  EXPECT_TRUE(port.replace(std::make_shared<Answers>(3)));
  EXPECT_EQ(port->count().value_or(0), 3);
  // Null is accepted even by a filled port, and empties it.
  EXPECT_TRUE(port.set(nullptr));
  EXPECT_FALSE(port.isSet());
  EXPECT_EQ(port->describe(5), "absent 5");
}

TEST(Port, ACallInFlightKeepsItsImplementationWhenAnotherTakesOver) {
  Program program;
  auto& port = portOf<SamplePort>();
  port.set(std::make_shared<Answers>(2));
  // Calling the operator by name keeps what it returns. That handle holds the first implementation
  // after the port drops it, so describe(1) still gives 1 * 2.
  const auto held = port.operator->();
  port.replace(nullptr);
  EXPECT_EQ(held->describe(1), "n=2");
  EXPECT_EQ(port->describe(1), "absent 1");
}

TEST(Port, EachProgramHasItsOwn) {
  Program outer;
  portOf<SamplePort>().set(std::make_shared<Answers>(2));
  {
    Program inner;
    EXPECT_FALSE(portOf<SamplePort>().isSet()) << "a test's fresh program starts from nothing";
  }
  EXPECT_EQ(portOf<SamplePort>()->describe(1), "n=2");
}

}  // namespace
}  // namespace corvane
