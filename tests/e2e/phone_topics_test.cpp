// What the player's contacts would text about, through the real program: Corvane itself over a save with
// two contacts, the Game Master's texts asked for through the mod API, the Game Master the model test
// server. What is read back is the prompt the model got and the text the player's phone shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/real_program.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

// The kinds of text a person may send, as the program offers them.
constexpr std::array<std::string_view, 11> kTopics = {
    "something from their day: work, an errand, someone they ran into, what they're doing right now",
    "a plan or an invitation for later: somewhere they like, something to do together",
    "following up on something they did or talked about with the player before (one of their memories)",
    "something about the player: a tease, a compliment, a question about what the player's been up to",
    "a favour, a problem, or advice they need",
    "gossip about someone they both know, or someone in their life",
    "how they feel about the player and them (what their traits make of it)",
    "a funny or weird thing they just saw or that happened to them",
    "something they're looking forward to or worried about (their plans, their money, their family)",
    "just checking in, in their own way",
    "something in the city or on the news, only because it affects them personally"};

void writeSave(const RealProgram& program) {
  const auto saves = program.folder() / "saves/default";
  std::filesystem::create_directories(saves);
  writeFile(
      saves / "npcs.json",
      R"({"cv:dee": {"key": "cv:dee", "uuid": "0b5e7c1e-2f6a-4c1d-9a55-3f7f2b8c9d11", "name": "Dee", "persistent": true, "cv_id": "cv-0001", "age": 30},
                "cv:rico": {"key": "cv:rico", "uuid": "0b5e7c1e-2f6a-4c1d-9a55-3f7f2b8c9d12", "name": "Rico", "persistent": true, "cv_id": "cv-0002", "age": 41}})");
  writeFile(saves / "relationships.json",
            R"({"cv:dee|player": {"a": "cv:dee", "b": "player", "familiarity": 20, "affinity": 20, "contact": true},
                "cv:rico|player": {"a": "cv:rico", "b": "player", "familiarity": 20, "affinity": 20, "contact": true}})");
}

// The row of the table each contact line of one Game Master prompt names, by the contact's name (-1: a
// topic that is no row).
std::map<std::string, int> topicsAsked(const std::string& prompt) {
  std::map<std::string, int> out;
  constexpr std::string_view marker = "; if they text, it would be about: ";
  std::size_t at = 0;
  while ((at = prompt.find(marker, at)) != std::string::npos) {
    const std::size_t lineStart = prompt.rfind('\n', at) + 1;
    const std::size_t lineEnd = std::min(prompt.find('\n', at), prompt.size());
    const std::string line = prompt.substr(lineStart, lineEnd - lineStart);
    const std::string topic = prompt.substr(at + marker.size(), lineEnd - at - marker.size());
    const auto row = std::find(kTopics.begin(), kTopics.end(), topic);
    const std::string who = line.substr(0, line.find(" ("));  // "- cv-0001"
    out[who] = row == kTopics.end() ? -1 : static_cast<int>(row - kTopics.begin());
    at = lineEnd;
  }
  return out;
}

// Each Game Master text asked names, for every contact, a kind of text of the table, and none of the last
// four it named for that contact; the text the model then writes reaches the contact's thread.
TEST(PhoneTopics, EveryContactLineNamesAKindOfTextNotAmongItsLastFour) {
  // Each text the Game Master writes is a new one, so that none is asked again as a repeat.
  const std::vector<std::string> texts = {"Rent went up again, ugh",  "Guess who I saw at the pier",
                                          "Pizza on Friday?",         "My cat learned to open doors",
                                          "Can you lend me a ladder", "Big storm coming, stay in"};
  Json rules = Json::array();
  for (const auto& text : texts)
    rules.push_back({{"api", "chat"},
                     {"match", "Game Master"},
                     {"times", 1},
                     {"reply", Json{{"contact", "cv-0001"}, {"message", text}, {"reason", "life"}}.dump()}});
  rules.push_back({{"api", "chat"}, {"reply", "Sure.\nTONE: neutral"}});
  RealProgram program;
  program.models().setScript({{"rules", rules}});
  program.configure(
      {{"startup_npc_wipe", "off"}, {"auto_bios", false}, {"dynamic_bios", false}, {"game_master", false}});
  writeSave(program);
  program.start();

  const int kTexts = static_cast<int>(texts.size());
  for (int i = 0; i < kTexts; ++i) {
    const HttpAnswer asked = program.call("POST", "/api/v1/phone/gamemaster");
    ASSERT_EQ(asked.status, 200) << asked.body << program.log();
    EXPECT_EQ(Json::parse(asked.body, nullptr, false), (Json{{"contact", "cv-0001"}}));
  }
  const Json thread = program.json("GET", "/api/v1/phone/threads/dee");
  ASSERT_TRUE(thread.is_object()) << thread.dump();
  std::vector<std::string> shown;
  for (const auto& m : thread.value("messages", Json::array())) shown.push_back(m.value("text", std::string()));
  EXPECT_EQ(shown, texts) << thread.dump();

  std::map<std::string, std::vector<int>> drawn;
  for (const auto& r : program.models().requests()) {
    if (r.api != "chat" || r.body.find("Game Master") == std::string::npos) continue;
    const Json body = r.json();
    std::string prompt;
    for (const auto& m : body.value("messages", Json::array())) prompt += m.value("content", std::string()) + "\n";
    for (const auto& [who, row] : topicsAsked(prompt)) drawn[who].push_back(row);
  }
  ASSERT_EQ(drawn.size(), 2u) << program.models().requests().front().body;
  for (const auto& [who, rows] : drawn) {
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kTexts)) << who;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_GE(rows[i], 0) << who << " was offered a kind of text that is no row of the table";
      for (std::size_t j = i + 1; j < std::min(rows.size(), i + 5); ++j)
        EXPECT_NE(rows[i], rows[j]) << who << ": draw " << j << " repeats draw " << i << " within five";
    }
  }
}

}  // namespace
}  // namespace corvane::test
