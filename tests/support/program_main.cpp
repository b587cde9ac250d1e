// The main of every test program: one program for the whole run, as Corvane.exe has, so that code under
// test finds its parts; a test that needs fresh stores makes a Program of its own inside it.
#include <gtest/gtest.h>

#include "program/base/program.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  corvane::Program program;
  return RUN_ALL_TESTS();
}
