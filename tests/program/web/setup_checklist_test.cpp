// The overview's checklist through the program's route table: which rows exist for a configuration, what
// a borrowed key and each voice engine show, the failed Whisper install, and the clearing of the switched-
// off game functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/base/log.h"
#include "program/dialogue/narration.h"
#include "program/link/snapshot.h"
#include "program/speech/local/transfer.h"
#include "program/speech/local/whisper_server.h"
#include "tests/program/config/test_models.h"
#include "tests/program/web/dashboard_fixture.h"
#include "tests/support/wait.h"

namespace corvane::web {
namespace {

using corvane::test::SnapPerson;
using corvane::test::SnapPlayer;
using corvane::test::SnapshotLine;
using test::Answer;
using namespace std::chrono_literals;

// The helpers send a new request on each use, so a test changes the configuration with
// updateConfig and reads the row again to see the effect. A row kept in a local variable is a copy
// and does not follow later changes.
class Todo : public test::DashboardTest {
 protected:
  // EXPECT is used because gtest's ASSERT macros need a function that returns void. A wrong status
  // is therefore reported here, and the caller goes on with whatever JSON came back.
  Json list() {
    Answer answer = call("GET", "/api/fw/todo");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("Content-Type"), "application/json");
    return answer.json;
  }
  std::vector<std::string> ids() {
    std::vector<std::string> out;
    for (const auto& row : list()) out.push_back(row["id"].get<std::string>());
    return out;
  }
  // A missing row comes back as a null Json, which is what the tests compare with to say that a
  // row must not exist. The match is copied out because the list it sits in is a temporary that
  // ends with the loop.
  Json row(const std::string& id) {
    for (const auto& r : list())
      if (r["id"] == id) return r;
    return Json();
  }
  // The notes carry the provider's name, so a row's key_hint tells which provider it was taken
  // from. The .invalid domain is reserved and does not resolve, so a stray request reaches no real
  // service.
  static Provider named(std::string id, std::string name, std::string key, bool needKey, std::string keyFrom = {}) {
    Provider p = corvane::test::provider(std::move(id), std::move(name), "https://example.invalid/v1", std::move(key),
                                         needKey, false, std::move(keyFrom));
    p.Notes = "notes of " + p.Name;
    return p;
  }
};

TEST_F(Todo, TheDefaultConfigurationGivesTheSevenRowsInOrder) {
  updateConfig([](Config& c) { c = defaultConfig(); });
  EXPECT_EQ(ids(), (std::vector<std::string>{"llm", "decisions", "vision", "whisper", "tts", "game", "chain"}));
  Json tts = row("tts");
  EXPECT_EQ(tts["done"], true);
  EXPECT_EQ(tts["optional"], true);
  EXPECT_EQ(tts["title"], "Voices: Windows voices (free). For cloned NPC voices add an ElevenLabs or Inworld key");
  Json whisper = row("whisper");
  EXPECT_EQ(whisper["title"], "Local Whisper for push-to-talk: not installed");
  EXPECT_EQ(whisper["button"], "Install Whisper");
  EXPECT_EQ(whisper["done"], false);
  EXPECT_EQ(whisper["optional"], false);
  Json game = row("game");
  EXPECT_EQ(game["done"], false) << "no game is connected";
  EXPECT_EQ(game["kind"], "info");
  EXPECT_EQ(row("chain")["title"], "Save chain: default");
  // The keys in their fixed order, empty optional ones left out.
  Answer raw = call("GET", "/api/fw/todo");
  // The raw body is searched because looking up keys in the parsed answer says nothing about their
  // order. The search text itself already requires "id" to come first in the row.
  const std::size_t at = raw.body.find("{\"id\":\"game\"");
  ASSERT_NE(at, std::string::npos) << raw.body;
  // The slice ends at the first closing brace, which is the end of the row as long as the row
  // holds no nested object and no brace in its texts.
  const std::string text = raw.body.substr(at, raw.body.find('}', at) - at);
  // Holds the position of the key found before, so each key must come at or after it. The slice
  // starts with {"id":"game", which puts "id" at 1 and "title" at 13 at the earliest.
  std::size_t last = 0;
  for (const char* key : {"\"id\"", "\"title\"", "\"why\"", "\"done\"", "\"optional\"", "\"kind\""}) {
    const std::size_t found = text.find(key);
    ASSERT_NE(found, std::string::npos) << key;
    EXPECT_GE(found, last) << key;
    last = found;
  }
  // These words are searched without quotes, so they must not occur in the row's title or reason
  // either, not just as keys.
  for (const char* key : {"provider", "key_hint", "link", "button"})
    EXPECT_EQ(text.find(key), std::string::npos) << key;
}

// A stranger who witnesses a shooting answers through the combat role. With that role left without a key
// the reaction is left out, and the checklist and the session log say which role is unusable, the log once.
TEST_F(Todo, ARoleThatWorkCouldNotUseIsListedAndLoggedOnce) {
  std::vector<std::string> logged;
  // Other log lines may be written while the reaction is tried. Keeping those of kind "log" that
  // mention combat makes the count below depend on this role alone.
  sessionLogWriter().set([&logged](std::string_view kind, std::string_view text) {
    if (kind == "log" && text.find("combat") != std::string_view::npos) logged.emplace_back(text);
  });
  // The provider is added to the existing ones instead of replacing them, so the other roles keep
  // what they use and combat alone points at a provider without its key.
  updateConfig([](Config& c) {
    c.Providers.push_back(named("paid", "Paid AI", "", true));
    c.Roles["combat"].Provider = "paid";
  });
  EXPECT_EQ(row("role:combat"), Json()) << "listed only once work asked for it";
  // The player shoots at the origin and a living person stands three units away. The person's id
  // must be the same text that the look-up below uses.
  snap(SnapshotLine()
           .gameTimer(1)
           .focused()
           .player(SnapPlayer().at(0, 0, 0).set("shooting", true))
           .person(SnapPerson("00000000000000000000000000000042").at(3, 0, 0).human().hp(200)));
  const SnapshotPtr world = currentWorld();
  ASSERT_TRUE(world && world->ped("00000000000000000000000000000042"));
  // The second attempt meets the same missing key, so the single log line expected below shows
  // that repeating the work does not repeat the message.
  for (int i = 0; i < 2; ++i)
    dialogue::reactAs(*world, "Shots were fired.", false, *world->ped("00000000000000000000000000000042"));
  // The writer refers to the local vector, so it is taken out before that vector goes away.
  sessionLogWriter().set(nullptr);

  // A fatal check, because the next line reads the first element and an empty vector has none.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("no API key for Paid AI"), std::string::npos) << logged[0];
  // The configuration is the same as when this row was still absent. What brought the row in is
  // the attempted reaction, not the missing key alone.
  Json combat = row("role:combat");
  EXPECT_EQ(combat["title"], "Combat: add your Paid AI key");
  EXPECT_EQ(combat["done"], false);
  EXPECT_EQ(combat["optional"], false);
  EXPECT_EQ(combat["kind"], "key");
  EXPECT_EQ(combat["provider"], "paid");
  // With its key the role can be used, and the row goes.
  updateConfig([](Config& c) {
    for (auto& p : c.Providers)
      if (p.ID == "paid") p.APIKey = "sk-paid-0123456789";
  });
  EXPECT_EQ(row("role:combat"), Json());
}

// The key has to be entered at the lender, so the row's provider, hint and title must all name the
// lender, although the role itself points at the borrower.
TEST_F(Todo, ARoleWhoseProviderBorrowsItsKeyNamesTheLender) {
  struct Case {
    std::string lenderKey;
    bool done;
    std::string title;
  };
  // The borrower stays without a key of its own in both cases. With the lender's key set the row
  // is done and its title has the name in parentheses; with it empty the title asks for that key.
  for (const Case& c : {Case{"sk-lender-0123456789", true, "Dialogue LLM (Lender Service)"},
                        Case{"", false, "Dialogue LLM: add your Lender Service key"}}) {
    SCOPED_TRACE(c.title);
    updateConfig([&](Config& config) {
      config.Providers = {named("borrower", "Borrower", "", true, "lender"),
                          named("lender", "Lender Service", c.lenderKey, true)};
      // The role called "default" feeds the row "llm", whereas the "decisions" role further down
      // feeds a row of the same name.
      config.Roles["default"] = corvane::test::role("borrower", {{"m-1", 0.5}});
    });
    Json llm = row("llm");
    EXPECT_EQ(llm["provider"], "lender");
    EXPECT_EQ(llm["key_hint"], "notes of Lender Service");
    EXPECT_EQ(llm["title"], c.title);
    EXPECT_EQ(llm["done"], c.done);
    EXPECT_EQ(llm["kind"], "key");
    EXPECT_FALSE(llm.contains("link"));
  }
  // A provider that needs no key is opened on the roles page instead.
  updateConfig([&](Config& config) {
    // This replaces the whole provider list, so the default role now names a provider that is
    // gone. That does no harm here, since the decisions row is the one read.
    config.Providers = {named("local", "Local Model", "", false)};
    config.Roles["decisions"] = corvane::test::role("local", {{"m-1", 0.5}});
  });
  Json decisions = row("decisions");
  EXPECT_EQ(decisions["kind"], "link");
  EXPECT_EQ(decisions["link"], "#providers");
  EXPECT_EQ(decisions["button"], "Open LLM Roles");
  EXPECT_EQ(decisions["optional"], true);
}

TEST_F(Todo, EachVoiceEngineLooksUpItsOwnProvider) {
  struct Case {
    std::string engine;
    // The provider the row is expected to show must stand last, because the check of key_hint
    // below takes its name from the end of this list.
    std::vector<Provider> providers;
    // The key kept outside the provider list. It completes the ElevenLabs row although that
    // provider's own key is empty, while the same value leaves the Inworld row asking for its key.
    std::string elevenlabsKey;
    std::string title, kind, provider;
    bool done, optional;
  };
  // In the first Gemini case the chat provider has a key and the voice provider has none, and the
  // row still asks: a key for one does not count for the other. The espeak case shows the same
  // title as the Windows voices.
  const std::vector<Case> cases = {
      {"off", {}, "", "Voices are off (subtitles only)", "link", "", false, true},
      {"gemini",
       {named("gemini", "Gemini Chat", "g-chat-key-1234", true), named("gemini_tts", "Gemini Voices", "", true)},
       "",
       "Voices: Gemini Voices: add your key",
       "key",
       "gemini_tts",
       false,
       false},
      {"gemini",
       {named("gemini_tts", "Gemini Voices", "g-voice-key-1234", true)},
       "",
       "Voices: Gemini Voices",
       "key",
       "gemini_tts",
       true,
       false},
      {"elevenlabs",
       {named("elevenlabs", "ElevenLabs", "", true)},
       "el-key-0123456789",
       "Voices: ElevenLabs",
       "key",
       "elevenlabs",
       true,
       false},
      {"inworld",
       {named("inworld", "Inworld", "", true)},
       "el-key-0123456789",
       "Voices: Inworld: add your key",
       "key",
       "inworld",
       false,
       false},
      {"openai", {named("speechy", "Speechy", "", false)}, "", "Voices: Speechy", "key", "speechy", true, false},
      {"piper", {}, "", "Voices: Piper (free, local): not installed", "link", "", false, false},
      {"pockettts", {}, "", "Voices: Pocket-TTS (free, local, CPU): setting up", "link", "", false, false},
      {"espeak",
       {},
       "",
       "Voices: Windows voices (free). For cloned NPC voices add an ElevenLabs or Inworld key",
       "link",
       "",
       true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.engine + " / " + c.title);
    updateConfig([&](Config& config) {
      config.TTSEngine = c.engine;
      // Set for every case, but only the "openai" engine takes its provider from here. The other
      // engines must find theirs, or none, in spite of it.
      config.TTSProvider = "speechy";
      config.Providers = c.providers;
      config.ElevenlabsKey = c.elevenlabsKey;
    });
    Json tts = row("tts");
    EXPECT_EQ(tts["title"], c.title);
    EXPECT_EQ(tts["kind"], c.kind);
    EXPECT_EQ(tts["done"], c.done);
    EXPECT_EQ(tts["optional"], c.optional);
    // A row without a provider leaves the key out, so the look-up needs a default to compare equal
    // to the empty string in the table.
    EXPECT_EQ(tts.value("provider", ""), c.provider);
    // The cases without a provider mostly have an empty list, and back() on an empty vector is
    // undefined.
    if (!c.provider.empty()) {
      EXPECT_EQ(tts["key_hint"], "notes of " + c.providers.back().Name);
    }
  }
  updateConfig([](Config& config) { config.TTSEngine = "piper"; });
  EXPECT_EQ(row("tts")["button"], "Install Piper");
}

TEST_F(Todo, TheReferenceRowOnlyForTheCloningEngines) {
  struct Case {
    std::string engine;
    bool cloning;
    bool row;
  };
  // The row needs both the switch and an engine that clones. Piper and Windows with the switch on
  // give no row, and neither does ElevenLabs with it off.
  for (const Case& c : {Case{"elevenlabs", true, true}, Case{"inworld", true, true}, Case{"piper", true, false},
                        Case{"elevenlabs", false, false}, Case{"windows", true, false}}) {
    SCOPED_TRACE(c.engine + (c.cloning ? " cloning" : ""));
    updateConfig([&](Config& config) {
      config.TTSEngine = c.engine;
      config.VoiceCloning = c.cloning;
    });
    const std::vector<std::string> all = ids();
    EXPECT_EQ(std::find(all.begin(), all.end(), "refs") != all.end(), c.row);
    if (c.row) {
      Json refs = row("refs");
      EXPECT_EQ(refs["title"], "Voice references for cloning");
      EXPECT_EQ(refs["done"], false) << "no recordings yet";
      EXPECT_EQ(refs["optional"], true);
      EXPECT_EQ(refs["link"], "#voices");
    }
  }
}

TEST_F(Todo, AFailedWhisperInstallSaysSoInItsTitle) {
  // Every release address answers nothing: the installation fails.
  auto& table = speech::downloadTable();
  table.WhisperReleases = "http://127.0.0.1:1/releases";
  table.WhisperCPU = {"http://127.0.0.1:1/whisper-bin-x64.zip", std::string(64, 'f')};
  // Both variants get the same dead address, so the outcome does not depend on which one the
  // installer picks.
  table.WhisperGPU = table.WhisperCPU;
  table.WhisperModels = "http://127.0.0.1:1/models/";
  updateConfig([](Config& c) { c.STTProvider = "whisper_local"; });
  // The value says only that the installation was accepted. It fails later, in the background,
  // which is why the status is polled next.
  ASSERT_TRUE(speech::installWhisper("", false).has_value());
  ASSERT_TRUE(
      corvane::test::waitUntil([] { return speech::whisperStatus().value("state", "") == "install failed"; }, 120s))
      << speech::whisperStatus().dump();
  Json whisper = row("whisper");
  // A failed install changes the title but leaves the same button as before the first try, so it
  // can be started again.
  EXPECT_EQ(whisper["title"],
            "Local Whisper for push-to-talk: not installed (the last install failed: see the Whisper page)");
  EXPECT_EQ(whisper["button"], "Install Whisper");
  EXPECT_EQ(whisper["kind"], "whisper");
  EXPECT_EQ(whisper["link"], "#whisper");
}

// Unlike the dialogue row, this title does not ask for the key when it is missing. The difference
// shows in "done", which turns true once the provider has its key.
TEST_F(Todo, AnotherSpeechRecognitionProviderAsksForItsKey) {
  updateConfig([&](Config& config) {
    config.STTProvider = "hearer";
    config.Providers = {named("hearer", "Hearer", "", true)};
  });
  Json stt = row("stt");
  EXPECT_EQ(stt["title"], "Speech-to-text (Hearer)");
  EXPECT_EQ(stt["done"], false);
  EXPECT_EQ(stt["provider"], "hearer");
  updateConfig([&](Config& config) { config.Providers = {named("hearer", "Hearer", "hk-0123456789", true)}; });
  EXPECT_EQ(row("stt")["done"], true);
}

TEST_F(Todo, KeysDamagedByAnOlderVersionAreAskedForAgain) {
  corvane::test::writeFile(folder_ / "config.json",
                           R"({"config_version": "2.1.26", "providers": [
      {"id": "groq", "name": "Groq", "api_key": "\u2022\u2022\u2022\u20221234"},
      {"id": "openai", "name": "OpenAI", "api_key": "sk-good-key-000"},
      {"id": "mistral", "name": "Mistral", "api_key": "\u2022\u2022\u2022\u2022wxyz"}]})");
  loadConfig(folder_.path());
  // Taking the front element also checks the place: this row comes before the others, and its
  // title names the two damaged providers in file order, without OpenAI.
  Json first = list().front();
  EXPECT_EQ(first["id"], "lostkeys");
  EXPECT_EQ(first["title"], "Paste these API keys once more: Groq, Mistral");
  EXPECT_EQ(first["link"], "#keys");
  EXPECT_NE(first["why"].get<std::string>().find("(\"\u2022\u2022\u2022\u2022abcd\")"), std::string::npos);
  // Pasted again: the row goes.
  updateConfig([](Config& c) {
    for (auto& p : c.Providers) p.APIKey = "key-pasted-" + p.ID;
  });
  EXPECT_NE(list().front()["id"], "lostkeys");
}

TEST_F(Todo, ClearingTheSwitchedOffGameFunctionsRemovesTheirRow) {
  updateConfig([](Config& c) { c.DisabledNatives = {"GET_PED_NEARBY", "SET_WEATHER_NOW"}; });
  Json natives = row("natives");
  EXPECT_EQ(natives["title"], "Game functions switched off: GET_PED_NEARBY, SET_WEATHER_NOW");
  EXPECT_EQ(natives["button"], "Game safety");
  // The row stands at the end of the list, so after the clearing "chain" has to be last again.
  EXPECT_EQ(ids().back(), "natives");
  // The body is not valid JSON on purpose: the route has to do its work without reading it.
  Answer cleared = call("POST", "/api/fw/natives/clear", "not json");
  EXPECT_EQ(cleared.status, 200);
  EXPECT_EQ(cleared.json, (Json{{"ok", true}, {"note", "takes effect the next time the game starts"}}));
  EXPECT_TRUE(row("natives").is_null());
  EXPECT_EQ(ids().back(), "chain");
  // Saved, not only in force.
  auto saved = parseJsonText(corvane::test::readFile(folder_ / "config.json"));
  // Fatal, because the result is dereferenced next and holds nothing when the file could not be
  // parsed.
  ASSERT_TRUE(saved.has_value());
  // Either form of an empty list will do: the key left out of the file, which reads as null here,
  // or an empty array.
  EXPECT_TRUE((*saved)["disabled_natives"].is_null() || (*saved)["disabled_natives"].empty())
      << (*saved)["disabled_natives"];
}

}  // namespace
}  // namespace corvane::web
