// model-server [--port N] [--script FILE] [--port-file FILE]: runs the model test server until it is
// interrupted or its standard input closes. Prints "model-server listening on http://127.0.0.1:PORT".
#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/model-server/model_server.h"

// Options are read first, then the script, and a bad option or script returns 2 before any socket
// opens. The server lives on main's stack and answers on its own thread while main just waits;
// returning from main runs its destructor, which stops and joins that thread.
int main(int argc, char** argv) {
  unsigned short port = 0;
  std::string scriptFile, portFile;
  bool untilStdinCloses = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Advances i too, so a value is not read as an option; a trailing --script yields an empty
    // name and the script stays empty.
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (a == "--port") port = static_cast<unsigned short>(std::stoi(next()));
    else if (a == "--script") scriptFile = next();
    else if (a == "--port-file") portFile = next();
    else if (a == "--stdin") untilStdinCloses = true;
    else {
      std::cerr << "usage: model-server [--port N] [--script FILE] [--port-file FILE] [--stdin]\n";
      return 2;
    }
  }
  corvane::tools::Json script = corvane::tools::Json::object();
  if (!scriptFile.empty()) {
    std::ifstream in(scriptFile);
    std::stringstream text;
    text << in.rdbuf();
    script = corvane::tools::Json::parse(text.str(), nullptr, false);
    // A file that could not be opened leaves in failed; malformed JSON arrives as a discarded
    // value, since parse is told not to throw.
    if (!in || script.is_discarded() || !script.is_object()) {
      std::cerr << "model-server: " << scriptFile << " is not a JSON object\n";
      return 2;
    }
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // the server's thread inherits the mask

  corvane::tools::ModelServer server(script, port);
  // With port 0 the system picks one, so the bound port is written, not the requested one.
  if (!portFile.empty()) std::ofstream(portFile) << server.port() << "\n";
  std::printf("model-server listening on %s\n", server.url().c_str());
  // Piped stdout is block-buffered: unflushed, the line would not reach a waiting parent.
  std::fflush(stdout);
  if (untilStdinCloses) {
    std::string line;
    while (std::getline(std::cin, line)) {
    }
  } else {
    int got = 0;
    // Takes a signal already pending since the mask was set, and returns normally so the
    // destructor runs.
    sigwait(&signals, &got);
  }
  return 0;
}
