#pragma once
// Speech from espeak-ng (Debian's program, run without a shell): the engine behind the system voice on
// POSIX and behind the model test server's speech endpoints.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::tools {

struct ToolRun {
  int status = -1;  // the exit status; 127 when the program could not be started, -1 when it was killed
  std::string out;
  std::string err;
};

// Runs a program found on PATH with the arguments, without a shell, the input on its standard input;
// collects both outputs. Any thread.
ToolRun runTool(const std::string& program, std::vector<std::string> arguments, std::string_view input);

struct EspeakRequest {
  std::string text;
  std::string voice = "en";      // an espeak-ng voice name, optionally "+variant"; empty: "en"
  int rate = 0;                  // SAPI-style -10 ... 10
  std::string pitch = "medium";  // SSML pitch word
};

// A WAV file (mono 16-bit, 22,050 Hz) with correct chunk sizes, or the error espeak-ng printed.
std::pair<std::string, std::string> espeakWav(const EspeakRequest& request);

// The samples of a WAV that espeak-ng made (its data chunk's bytes) and, in rate, its sample rate (22,050
// when it names none); empty when it has no data chunk.
std::string wavSamples(const std::string& wav, int& rate);

// The installed espeak-ng voices for English as (name, gender) pairs: each voice as "Male" and its
// "+f3" variant as "Female".
std::vector<std::pair<std::string, std::string>> espeakVoices();

}  // namespace corvane::tools
