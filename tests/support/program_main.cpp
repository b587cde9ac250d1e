// The main of every test program: one program for the whole run, as Corvane.exe has, so that code under
// test finds its parts; a test that needs fresh stores makes a Program of its own inside it.
//
// It also holds the shared pool to its contract: a test during which a piece of the pool or a lane waited
// on the clock past its bound (the log line the pool writes, see background.h) fails, naming the piece.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/base/background.h"
#include "program/base/program.h"

namespace {

class LongWaitCheck : public testing::EmptyTestEventListener {
 public:
  // Runs before the result printer's end of the test (end events go in reverse order), so the failure is
  // the test's own.
  void OnTestEnd(const testing::TestInfo&) override {
    for (const std::string& report : corvane::takeLongWaitReports())
      ADD_FAILURE() << "long work in a shared worker: " << report;
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new LongWaitCheck);
  corvane::Program program;
  return RUN_ALL_TESTS();
}
