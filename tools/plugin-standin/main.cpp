// plugin-standin [--pipe NAME] SCRIPT: plays SCRIPT (a file, or "-" for standard input) against the
// pipe of Corvane.exe; exit status 0 when every step passed. See standin.h for the script.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/pipe.h"
#include "tools/plugin-standin/standin.h"

int main(int argc, char** argv) {
  std::string pipe(corvane::platform::kPipeName), file;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--pipe" || a == "-pipe") && i + 1 < argc) pipe = argv[++i];
    else file = a;
  }
  if (file.empty()) {
    std::cerr << "usage: plugin-standin [--pipe NAME] SCRIPT\n";
    return 2;
  }
  std::stringstream script;
  if (file == "-") {
    script << std::cin.rdbuf();
  } else {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::cerr << "can't read " << file << "\n";
      return 2;
    }
    script << in.rdbuf();
  }
  auto r = corvane::standin::runScript(script.str(), pipe, std::cout);
  if (!r) {
    std::cerr << r.error().message << "\n";
    return 1;
  }
  std::cout << "ok" << std::endl;
  return 0;
}
