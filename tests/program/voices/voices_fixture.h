#pragma once
// Shared set-up of the voice tests: a program of their own with the voices area installed, a manual
// clock, the speech services (Inworld, ElevenLabs) and the chat role at one model test server, the AI
// gate open through the dashboard hold, people in the NPC store, and recordings made at test time with
// espeak-ng and sox.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "program/ai/calllog.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/program.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/npcs/npc.h"
#include "tests/support/temp_folder.h"
#include "tools/model-server/model_server.h"

namespace corvane::voices::test {

// Runs a program of the machine (sox, espeak-ng, praat) and answers its exit status and output.
struct Ran {
  int status = -1;
  std::string output;
};
Ran run(const std::string& program, const std::vector<std::string>& arguments);

// A sine of that pitch, or espeak-ng speaking a sentence in a voice ("en+m3", "en+f4"), written as a
// 16-bit mono WAV at the rate asked for.
void makeTone(const std::filesystem::path& path, double hz, double seconds, int rate = 24000);
void makeSpeech(const std::filesystem::path& path, const std::string& voice, const std::string& text, int rate = 24000);

// A person whose speech style, age and sex decide the voice matches.
npcs::NPC person(const std::string& key, const std::string& name, bool male, std::int64_t age,
                 const std::string& style);
// Puts a copy of the person into the NPC store.
void store(const npcs::NPC& npc);

// Everything written to the session log while it lives.
class SessionCapture {
 public:
  SessionCapture();
  ~SessionCapture();
  std::vector<std::string> of(std::string_view kind) const;

 private:
  mutable std::mutex mutex_;  // guards entries_
  std::vector<std::pair<std::string, std::string>> entries_;
};

class VoicesTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Moves the manual clock.
  void advance(Duration d) { clock.advance(d); }
  // The requests the server got for one kind of call, oldest first.
  std::vector<tools::RecordedRequest> requestsOf(const std::string& api) const;
  // The feed's texts of one kind, oldest first.
  std::vector<std::string> feedOf(const std::string& kind) const;
  void engine(const std::string& name);

  ManualClock clock;
  corvane::test::TempFolder folder{"voices"};
  tools::ModelServer server;
  Program program;
  DashboardHold hold;
};

}  // namespace corvane::voices::test
