/*
 * Runs updateConfig against a config.json in a temporary folder and checks the version comparison
 * with a table. Each ConfigUpdate test loads from its own folder first, then looks at the outcome
 * through C(), through the saved file or through the log. The live configuration and the ports
 * outlast a single test, so the test that installs receivers also takes them out. Counts and
 * positions such as Providers[3] rest on the defaults that loading from a new folder gives.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "program/base/log.h"
#include "program/base/port.h"
#include "program/config/config.h"
#include "program/config/link_port.h"
#include "program/config/ui_port.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

Json savedFile(const test::TempFolder& dir) { return Json::parse(test::readFile(dir / "config.json")); }

bool logged(std::string_view text) {
  for (const auto& line : recentLog())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

TEST(ConfigUpdate, ChangeIsPublishedSavedAndOldSnapshotsStayAsTheyWere) {
  test::TempFolder dir;
  loadConfig(dir.path());
  // Held across the update: it must still show two models while C() shows three, which fails if
  // updateConfig edits the record in place.
  ConfigRef before = C();
  updateConfig([](Config& c) {
    c.AIOn = false;
    c.Roles["default"].Models.push_back({"extra/model", 0.5});
    c.Providers[0].APIKey = "sk-or-123456789";
  });
  EXPECT_TRUE(before->AIOn);
  EXPECT_EQ(before->Roles.at("default").Models.size(), 2u);
  EXPECT_FALSE(C()->AIOn);
  EXPECT_EQ(C()->Roles.at("default").Models.size(), 3u);
  Json file = savedFile(dir);
  EXPECT_EQ(file["ai_on"], false);
  EXPECT_EQ(file["providers"][0]["api_key"], "sk-or-123456789");
  // After a save the backup holds the same bytes as the new file, not the content that was
  // replaced.
  EXPECT_EQ(test::readFile(dir / "config.json.bak"), test::readFile(dir / "config.json"));
}

TEST(ConfigUpdate, ACopyCanBeChangedWithoutTouchingTheLiveRecord) {
  test::TempFolder dir;
  loadConfig(dir.path());
  // The three changes below reach a list element, a map and a whole list, so a copy that shared
  // any of these with the live record would show up.
  Config mine = cloneConfig(*C());
  mine.Providers[0].BaseURL = "http://elsewhere";
  mine.Roles.erase("meta");
  mine.PlayerItems.clear();
  EXPECT_EQ(C()->Providers[0].BaseURL, "https://openrouter.ai/api/v1");
  EXPECT_TRUE(C()->Roles.contains("meta"));
  EXPECT_EQ(C()->PlayerItems.size(), 4u);
}

TEST(ConfigUpdate, ReceiversRunAfterTheSave) {
  test::TempFolder dir;
  loadConfig(dir.path());
  int sends = 0, wakes = 0;
  Json seenBySender;
  // The game link above the configuration: each send counts and reads the file as it is then.
  struct Sender final : config::LinkPort {
    explicit Sender(std::function<void()> sent) : sent(std::move(sent)) {}
    void sendGameSettings() override { sent(); }
    std::function<void()> sent;
  };
  portOf<config::LinkPort>().replace(std::make_shared<Sender>([&] {
    ++sends;
    // Reading the file during the send proves the order: a send ahead of the save would find the
    // old hearing radius here.
    seenBySender = savedFile(dir);
  }));
  // The in-game UI, above the configuration, stands in with its wakes counted.
  struct Ui final : config::UiPort {
    int* wakes;
    explicit Ui(int* wakes) : wakes(wakes) {}
    void wakeUI() override { ++*wakes; }
  };
  portOf<config::UiPort>().replace(std::make_shared<Ui>(&wakes));
  updateConfig([](Config& c) { c.HearingRadius = 42; });
  // Both receivers refer to locals of this test, so they must be gone before it returns.
  portOf<config::LinkPort>().replace(nullptr);
  portOf<config::UiPort>().replace(nullptr);
  EXPECT_EQ(sends, 1);
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(seenBySender["hearing_radius"], 42);
  updateConfig([](Config& c) { c.HearingRadius = 43; });  // no receivers: nothing to call
  EXPECT_EQ(sends, 1);
}

TEST(ConfigUpdate, ProviderByID) {
  test::TempFolder dir;
  loadConfig(dir.path());
  updateConfig([](Config& c) {
    Provider mine;
    mine.ID = "mine";
    mine.Name = "Mine";
    mine.Chat = true;
    c.Providers.push_back(mine);
  });
  auto mine = providerByID("mine");
  // Must stop the test on a miss, because the next line dereferences the result.
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->Name, "Mine");
  EXPECT_TRUE(providerByID("groq"));
  EXPECT_FALSE(providerByID("Groq"));  // ids match exactly
  EXPECT_FALSE(providerByID(""));
}

// A masked key sent back from a form keeps the stored key; bullets in plain text are just text.
TEST(ConfigUpdate, MaskedSecretKeepsTheStoredOneAndBulletsInTextStillSave) {
  test::TempFolder dir;
  loadConfig(dir.path());
  updateConfig([](Config& c) {
    c.Providers[3].APIKey = "sk-openai-abcdefgh";
    c.HFToken = "hf_secret_token";
  });
  updateConfig([](Config& c) {
    // A mask is four bullets and the key's last four characters: "sk-openai-abcdefgh" comes back
    // ending in "efgh".
    c.Providers[3].APIKey = "\u2022\u2022\u2022\u2022efgh";
    c.Providers[4].APIKey = "\u2022\u2022\u2022\u2022";  // groq had no key: stays without one
    c.HFToken = "\u2022\u2022\u2022\u2022oken";
    c.ElevenlabsKey = "\u2022\u2022\u2022\u2022";
    c.PlayerName = "Ann \u2022\u2022\u2022\u2022 the Great";
    c.TranslatorExtra = "use \u2022\u2022\u2022\u2022 for pauses";
  });
  // The refusal covers the masked keys alone: the player name changed in the same update still
  // reaches the file below.
  EXPECT_TRUE(logged("config: refusing to save masked API keys"));
  Json file = savedFile(dir);
  EXPECT_EQ(file["providers"][3]["api_key"], "sk-openai-abcdefgh");
  EXPECT_EQ(file["providers"][4]["api_key"], "");
  EXPECT_EQ(file["hf_token"], "hf_secret_token");
  EXPECT_EQ(file["elevenlabs_key"], "");
  EXPECT_EQ(file["player_name"], "Ann \u2022\u2022\u2022\u2022 the Great");
  EXPECT_EQ(file["translator_extra"], "use \u2022\u2022\u2022\u2022 for pauses");
  EXPECT_EQ(C()->Providers[3].APIKey, "sk-openai-abcdefgh");
  // Later saves are not blocked by the text fields.
  updateConfig([](Config& c) { c.Port = 8181; });
  EXPECT_EQ(savedFile(dir)["port"], 8181);
}

TEST(ConfigVersion, VersionLess) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  // Parts compare as numbers, so 1.9.0 is below 1.10.0 because 9 < 10, and absent parts count as
  // 0, which makes 2.1 equal to 2.1.0. "x.5" is not below "0.4", as fits an unreadable part taken
  // as 0 and then 5 against 4.
  const Case cases[] = {
      {"2.1", "2.1.0", false},     {"2.1.0", "2.1", false},    {"1.9.0", "1.10.0", true},
      {"1.10.0", "1.9.0", false},  {"", "0.0.1", true},        {"", "0", false},
      {"2.0.5", "2.0.31", true},   {"x.5", "0.4", false},      {"1.2.3", "1.2.3", false},
      {"2.1.26", "2.1.12", false}, {"2.1.12", "2.1.16", true}, {"1", "1.0.0.1", true},
  };
  for (const auto& c : cases) EXPECT_EQ(versionLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

}  // namespace
}  // namespace corvane
