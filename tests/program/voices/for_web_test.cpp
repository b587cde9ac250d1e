// What the dashboard gets from the voices, through its own routes with the voices installed: the library
// table and a preview, a person's voice in the inspector, forgetting a designed voice, the recordings and
// clones made from them, the setup list's look for a first recording and the state map's word on the
// game's own lines.
#include "program/voices/for_web.h"

#include <filesystem>

#include "program/voices/clones.h"
#include "program/voices/harvest.h"
#include "program/voices/library.h"
#include "program/voices/reference.h"
#include "tests/program/voices/account_fixture.h"
#include "tests/support/temp_folder.h"

namespace corvane::voices {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ForTheDashboard : public test::AccountTest {
 protected:
  // One request with a raw body (a recording), through the same route table.
  std::pair<int, Json> upload(const std::string& key, const std::string& bytes) {
    auto request = web::Request::make("POST", "/api/fw/voice-samples/upload?key=" + key, bytes);
    request.remoteAddress = "127.0.0.1:50000";
    web::Reply reply;
    routes->dispatch(request, reply);
    return {reply.status(), Json::parse(reply.body(), nullptr, false)};
  }
  // The raw reply of a GET, for a file the route sends.
  std::pair<int, std::string> fetch(const std::string& target) {
    auto request = web::Request::make("GET", target, "");
    web::Reply reply;
    routes->dispatch(request, reply);
    return {reply.status(), reply.body()};
  }
  static Json todoItem(const Json& list, const std::string& id) {
    for (const auto& item : list)
      if (item.value("id", "") == id) return item;
    return nullptr;
  }
};

TEST_F(ForTheDashboard, TheLibraryAndTheInspectorReadTheRealLibraryAndForgetADesign) {
  npcs::NPC rosa = test::person("npc:rosa", "Rosa", false, 30, "warm and slow");
  rosa.GameVoice = 0x00C0FFEE;
  test::store(rosa);
  const fs::path recordings = folder / "voices" / "game" / "00C0FFEE";
  fs::create_directories(recordings);
  test::makeTone(recordings / "harvest-1.wav", 180, 1.0);
  const fs::path preview = folder / "voices" / "previews" / "rosa.wav";
  fs::create_directories(preview.parent_path());
  corvane::test::writeFile(preview, "RIFF-rosa");
  {
    LibraryLock lib;
    DesignedVoice voice;
    voice.Provider = "inworld";
    voice.VoiceID = "rosa-designed";
    voice.For = "Rosa";
    voice.Preview = preview.string();
    lib->voices.push_back(voice);
    lib->assign["inworld|npc:rosa"] = VoiceAssign{"rosa-designed", 0.75, "Rosa", timeNow()};
  }

  auto [tableStatus, table] = call("GET", "/api/voices/designed");
  ASSERT_EQ(tableStatus, 200) << table.dump();
  EXPECT_EQ(table["engine"], "inworld");
  ASSERT_EQ(table["voices"].size(), 1u) << table.dump();
  EXPECT_EQ(table["voices"][0]["voice_id"], "rosa-designed");
  EXPECT_EQ(fetch("/api/voices/library/preview?id=rosa-designed"), (std::pair<int, std::string>{200, "RIFF-rosa"}));

  auto [personStatus, person] = call("GET", "/api/fw/npc?id=npc:rosa");
  ASSERT_EQ(personStatus, 200) << person.dump();
  EXPECT_EQ(person["voice"]["reference"], "game:00C0FFEE");
  EXPECT_EQ(person["voice"]["files"], Json(sampleFiles("00C0FFEE")));
  EXPECT_EQ(person["voice"]["files"].size(), 1u);
  EXPECT_EQ(person["voice"]["speech_style"], "warm and slow");
  EXPECT_EQ(person["voice"]["designed"], "rosa-designed");
  EXPECT_EQ(person["voice"]["designed_fit"], 0.75);

  // No provider: the engine in use.
  auto [forgetStatus, forgot] = call("POST", "/api/voices/designed/forget", R"({"key":"npc:rosa"})");
  EXPECT_EQ(forgetStatus, 200) << forgot.dump();
  EXPECT_FALSE(designedFor("inworld", "npc:rosa").Found);
  auto [afterStatus, after] = call("GET", "/api/fw/npc?id=npc:rosa");
  ASSERT_EQ(afterStatus, 200);
  EXPECT_FALSE(after["voice"].contains("designed")) << after["voice"].dump();
}

// A clone made from the dashboard forgets the one cached for that key first, so that it is made anew
// from the recordings: a person's own upload and a game voice's folder.
TEST_F(ForTheDashboard, TheRecordingsAreListedAndClonedAnew) {
  updateConfig([](Config& c) { c.VoiceCloning = true; });
  auto refs = [&] { return todoItem(call("GET", "/api/fw/todo").second, "refs"); };
  ASSERT_TRUE(refs().is_object());
  EXPECT_EQ(refs()["done"], false) << "no recording yet";

  const fs::path game = folder / "voices" / "game" / "00C0FFEE";
  fs::create_directories(game);
  test::makeTone(game / "harvest-1.wav", 120, 6.0);
  test::makeTone(folder / "own.wav", 220, 6.0);
  auto [uploaded, named] = upload("npc:pc:1A2B", corvane::test::readFile(folder / "own.wav"));
  ASSERT_EQ(uploaded, 200) << named.dump();
  EXPECT_EQ(named["file"], "pc_1A2B.wav");
  EXPECT_TRUE(fs::is_regular_file(folder / "voices" / "npc" / "pc_1A2B.wav"));

  auto [listStatus, list] = call("GET", "/api/fw/voice-samples");
  ASSERT_EQ(listStatus, 200) << list.dump();
  std::map<std::string, std::size_t> files;  // row key -> its recordings
  for (const auto& row : list["rows"])
    if (row["files"].is_array()) files[row["key"]] = row["files"].size();
  EXPECT_EQ(files["game:00C0FFEE"], 1u) << list["rows"].dump();
  EXPECT_EQ(list["harvest"], harvestStatus());
  EXPECT_TRUE(list["harvest"].is_object());
  EXPECT_EQ(refs()["done"], true);

  struct Case {
    std::string key, made;
  } cases[] = {{"game:00C0FFEE", "clone-of-game"}, {"npc:pc:1A2B", "clone-of-own"}};
  for (const auto& c : cases) {
    {
      auto& store = cloneStore();
      std::lock_guard lock(store.mutex);
      store.table["inworld|" + c.key] = "stale-clone";
    }
    server.addRule({{"api", "inworld_clone"}, {"voice_id", c.made}, {"times", 1}});
    const std::size_t before = requestsOf("inworld_clone").size();
    auto [status, answer] =
        call("POST", "/api/fw/voice-samples/clone", Json{{"provider", "inworld"}, {"key", c.key}}.dump());
    ASSERT_EQ(status, 200) << c.key << " " << answer.dump();
    EXPECT_EQ(answer["voice_id"], c.made) << c.key;
    EXPECT_EQ(cloneTable()["inworld|" + c.key], c.made) << c.key;
    EXPECT_EQ(requestsOf("inworld_clone").size(), before + 1) << c.key;
    advance(1h);  // past the clone gate's pacing
  }

  // The file-key form names the store key's clone; the other clone stays.
  auto [forgetStatus, forgot] =
      call("POST", "/api/fw/voice-samples/forget-clone", R"({"provider":"inworld","key":"npc:pc_1A2B"})");
  EXPECT_EQ(forgetStatus, 200) << forgot.dump();
  const auto clones = cloneTable();
  EXPECT_FALSE(clones.contains("inworld|npc:pc:1A2B"));
  EXPECT_EQ(clones.at("inworld|game:00C0FFEE"), "clone-of-game");
}

TEST_F(ForTheDashboard, TheStateMapSaysWhyTheGamesLinesAreNotWrittenDown) {
  updateConfig([](Config& c) { c.TranscribeVanilla = false; });
  auto [status, state] = call("GET", "/api/state");
  ASSERT_EQ(status, 200);
  EXPECT_EQ(state["vanilla_text"], "off (Settings → Game audio → Write down what game lines say)");
}

}  // namespace
}  // namespace corvane::voices
