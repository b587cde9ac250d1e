// corvane-voice: the system voice on POSIX. It serves the program's speech-helper line protocol on its
// standard input and output: first "VOICES:" and the voices as name|gender joined by ";", then for each
// request line {"t": text, "v": voice, "r": rate, "p": pitch, "o": WAV path} it writes the WAV and
// answers "OK", or "ERR " and the reason. It ends at the end of its input, that is with the program.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/voice-helper/espeak.h"

namespace {

std::string answer(const std::string& line) {
  auto request = nlohmann::json::parse(line, nullptr, false);
  if (!request.is_object()) return "ERR the request is not a JSON object";
  corvane::tools::EspeakRequest speak;
  auto text = [&](const char* key) {
    return request.contains(key) && request[key].is_string() ? request[key].get<std::string>() : std::string();
  };
  speak.text = text("t");
  speak.voice = text("v");
  speak.pitch = text("p");
  if (request.contains("r") && request["r"].is_number()) speak.rate = request["r"].get<int>();
  std::string path = text("o");
  if (path.empty()) return "ERR no output file";
  auto [wav, error] = corvane::tools::espeakWav(speak);
  if (!error.empty()) return "ERR " + error;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(wav.data(), static_cast<std::streamsize>(wav.size()));
  out.close();
  if (!out) return "ERR can't write " + path;
  return "OK";
}

}  // namespace

int main() {
  std::string voices;
  for (const auto& [name, gender] : corvane::tools::espeakVoices()) {
    if (!voices.empty()) voices += ';';
    voices += name + "|" + gender;
  }
  std::cout << "VOICES:" << voices << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty() || line == "\r") continue;
    std::cout << answer(line) << std::endl;
  }
  return 0;
}
