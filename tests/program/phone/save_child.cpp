// A program that only writes the phone store, over and over: the store test kills it in the middle of a
// save and reads what it left.
//   phone-save-child <program folder>
#include <cstdio>
#include <string>

#include "program/base/program.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/phone/install.h"
#include "program/phone/store.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  corvane::Program program;
  program.setFolder(argv[1]);
  corvane::loadConfig(argv[1]);
  corvane::phone::install(program);
  corvane::loadChain();
  const std::string filler(400, 'x');
  for (long n = 1;; ++n) {
    corvane::phone::PhoneMsg m;
    m.From = "npc";
    m.Text = "message " + std::to_string(n) + " " + filler;
    m.Time = corvane::timeNow();
    corvane::phone::appendMsg("cv:cv-" + std::to_string(n % 40), std::move(m));
  }
}
