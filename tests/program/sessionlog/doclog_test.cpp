#include "program/sessionlog/doclog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>

#include "program/base/clock.h"
#include "program/config/config.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

// 2027-01-15 08:30:05.042 UTC.
const SystemTime kStart = SystemTime(std::chrono::milliseconds(1'800'001'805'042));

// A home folder of its own, local time in UTC and a fixed clock for each test.
class DocLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* h = std::getenv("HOME")) oldHome_ = h;
    ::setenv("HOME", home_.path().c_str(), 1);
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    setClock(&clock_);
    std::filesystem::create_directories(home_ / "Documents");
  }
  void TearDown() override {
    closeDocLog();
    setClock(nullptr);
    ::setenv("HOME", oldHome_.c_str(), 1);
  }
  std::filesystem::path logs() const { return home_ / "Documents" / "Corvane-logs"; }

  test::TempFolder home_{"doclog"};
  ManualClock clock_{kStart};
  std::string oldHome_;
};

TEST_F(DocLogTest, SessionFilesAppearUnderDocumentsWithAMaskedConfigCopy) {
  test::TempFolder program;
  loadConfig(program.path());
  updateConfig([](Config& c) {
    c.Providers[0].APIKey = "  sk-or-v1-abcdef123456 ";
    c.Providers[3].APIKey = "short";
    c.HFToken = "hf_abcdefghijk";
  });
  initDocLog();
  EXPECT_EQ(sessionName(), "session-2027-01-15_083005");
  EXPECT_EQ(sessionLogFolder(), logs());
  for (const char* suffix : {".log", "-ai.jsonl", "-dialogue.log", "-config.json"})
    EXPECT_TRUE(std::filesystem::exists(logs() / ("session-2027-01-15_083005" + std::string(suffix)))) << suffix;

  std::string copy = test::readFile(logs() / "session-2027-01-15_083005-config.json");
  EXPECT_EQ(copy.find("sk-or-v1"), std::string::npos);
  EXPECT_EQ(copy.find("short"), std::string::npos);
  EXPECT_EQ(copy.find("hf_abc"), std::string::npos);
  Json j = Json::parse(copy);
  EXPECT_EQ(j["providers"][0]["api_key"], "\u2022\u2022\u2022\u20223456");
  EXPECT_EQ(j["providers"][3]["api_key"], "\u2022\u2022\u2022\u2022");
  EXPECT_EQ(j["providers"][4]["api_key"], "");
  EXPECT_EQ(j["hf_token"], "\u2022\u2022\u2022\u2022hijk");
  EXPECT_EQ(j["elevenlabs_key"], "");
  EXPECT_EQ(C()->Providers[0].APIKey, "  sk-or-v1-abcdef123456 ");  // the live record keeps the key
  EXPECT_NE(test::readFile(logs() / "session-2027-01-15_083005.log")
                .find("[log] session logs: " + (logs() / "session-2027-01-15_083005.*").string()),
            std::string::npos);
}

TEST_F(DocLogTest, EntryFormatsAndNothingAfterClosing) {
  initDocLog();
  clock_.advance(std::chrono::milliseconds(1000));
  docWrite("speech", "first\nsecond\nthird");
  logf("main log {}", 7);
  publish("emote", "Ann", "waves");
  docJSON(Json{{"role", "meta"}, {"ms", 12}});
  docDialogue("Ann: hello");
  closeDocLog();
  docWrite("speech", "late");
  docJSON(Json{{"late", true}});
  docDialogue("late");

  std::string log = test::readFile(logs() / "session-2027-01-15_083005.log");
  EXPECT_NE(log.find("08:30:06.042 [speech] first\n    second\n    third\n"), std::string::npos);
  EXPECT_NE(log.find("08:30:06.042 [log] main log 7\n"), std::string::npos);
  EXPECT_NE(log.find("08:30:06.042 [emote] Ann: waves\n"), std::string::npos);
  EXPECT_EQ(log.find("late"), std::string::npos);
  EXPECT_EQ(test::readFile(logs() / "session-2027-01-15_083005-ai.jsonl"), "{\"role\":\"meta\",\"ms\":12}\n");
  EXPECT_EQ(test::readFile(logs() / "session-2027-01-15_083005-dialogue.log"), "08:30:06 Ann: hello\n");
}

TEST_F(DocLogTest, ModsSubfolderIsUsedOnlyWhenItIsAFolder) {
  test::writeFile(home_ / "Documents" / "GTA VI Mods", "not a folder");
  initDocLog();
  EXPECT_EQ(sessionLogFolder(), logs());
  closeDocLog();

  std::filesystem::remove(home_ / "Documents" / "GTA VI Mods");
  std::filesystem::create_directories(home_ / "Documents" / "GTA VI Mods");
  initDocLog();
  EXPECT_EQ(sessionLogFolder(), home_ / "Documents" / "GTA VI Mods" / "Corvane-logs");
  EXPECT_TRUE(std::filesystem::exists(sessionLogFolder() / (sessionName() + ".log")));
}

TEST_F(DocLogTest, AFolderThatCannotBeMadeLeavesTheRunWithoutSessionLogs) {
  test::writeFile(logs(), "a file where the folder should be");
  initDocLog();
  docWrite("speech", "dropped");
  EXPECT_TRUE(sessionName().empty());
  bool reported = false;
  for (const auto& line : recentLog()) reported |= line.find("can't create the log folder") != std::string::npos;
  EXPECT_TRUE(reported);
}

TEST_F(DocLogTest, FortyFiveSessionsArePrunedToForty) {
  std::filesystem::create_directories(logs());
  std::vector<std::string> sessions;
  for (int day = 1; day <= 44; ++day) {
    char name[32];
    std::snprintf(name, sizeof name, "session-2026-%02d-%02d_120000", day % 12 + 1, day % 28 + 1);
    sessions.push_back(name);
  }
  std::sort(sessions.begin(), sessions.end());
  sessions.erase(std::unique(sessions.begin(), sessions.end()), sessions.end());
  ASSERT_EQ(sessions.size(), 44u);
  for (const auto& s : sessions)
    for (const char* suffix : {".log", "-ai.jsonl", "-VeviVari.log", "-ruruzuvad-latest.jpg"})
      test::writeFile(logs() / (s + suffix), "x");
  const std::vector<std::string> strangers = {"notes.txt", "session-short.log", "session-2026-01-0",
                                              "Session-2020-01-01_000000.log"};
  for (const auto& f : strangers) test::writeFile(logs() / f, "x");

  initDocLog();  // the new session is the 45th

  for (std::size_t i = 0; i < sessions.size(); ++i)
    EXPECT_EQ(std::filesystem::exists(logs() / (sessions[i] + ".log")), i >= 5) << sessions[i];
  EXPECT_FALSE(std::filesystem::exists(logs() / (sessions[0] + "-ruruzuvad-latest.jpg")));
  EXPECT_TRUE(std::filesystem::exists(logs() / (sessionName() + ".log")));
  for (const auto& f : strangers) EXPECT_TRUE(std::filesystem::exists(logs() / f)) << f;
}

TEST_F(DocLogTest, ScriptHookLogIsCopiedAtClose) {
  test::TempFolder game;
  std::filesystem::create_directories(game / "mods" / "Corvane");
  auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(game / "mods" / "Corvane");  // the program folder of the tests is "."
  initDocLog();
  test::writeFile(game / "mods" / "VeviVari.log", "hook one above");
  copyVeviVariLog();
  auto copy = sessionLogFolder() / (sessionName() + "-VeviVari.log");
  EXPECT_EQ(test::readFile(copy), "hook one above");
  test::writeFile(game / "vise.log", "hook two above");
  closeDocLog();
  EXPECT_EQ(test::readFile(copy), "hook two above");
  std::filesystem::current_path(cwd);
}

}  // namespace
}  // namespace corvane
