// Interface translation against the model test server: what is worth translating, tr with numbers, the
// background task (AI switch, program stop), the batch's chunks and splits, the dictionary file and
// switching the language.
#include "program/ai/i18n.h"

#include <fstream>

#include "program/link/game_state.h"
#include "tests/program/ai/aitools_fixture.h"
#include "tests/support/wait.h"

namespace corvane::ai {
namespace {

using ::corvane::test::readFile;
using ::corvane::test::waitUntil;

class Translation : public test::AIToolsFixture {
 protected:
  void useSpanish(const Json& dictionary = Json::object()) {
    if (!dictionary.empty()) {
      std::filesystem::create_directories(folder / "i18n");
      std::ofstream(folder / "i18n/es.json") << dictionary.dump();
    }
    ASSERT_TRUE(setLanguage("es"));
  }
  static Lang spanish() { return languageTable()[1]; }
  std::size_t modelCalls() {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.api == "chat";
    return n;
  }
};

TEST(Translatable, OnlyTextsOfWordsAreWorthTranslating) {
  struct Case {
    std::string text;
    bool expected;
  } cases[] = {
      {"3 people nearby", true},
      {"  Save settings  ", true},
      {"Café ouvert", true},
      {"日本語のテキスト", true},
      {std::string(600, 'a'), true},
      {std::string(601, 'a'), false},
      {"", false},
      {"   ", false},
      {"12:30", false},
      {"— · —", false},
      {"{\"a\": 1}", false},
      {"[1, 2]", false},
      {"say {\"x\" now", false},
      {"key \"name\":  \"value\" here", false},
      {"line one\\nline two", false},
      {"openai/gpt-4o", false},
      {"library/llama3.1:8b", false},
      {"either/or choice", true},
      {"THOUGHT: I should leave", false},
  };
  for (const auto& c : cases) EXPECT_EQ(translatable(c.text), c.expected) << c.text.substr(0, 40);
}

TEST_F(Translation, EnglishReturnsEverythingUnchangedAndQueuesNothing) {
  for (const char* text : {"3 people nearby", "Save settings", "12:30"}) EXPECT_EQ(tr(text), text);
  EXPECT_EQ(pendingTranslations(), 0u);
  EXPECT_FALSE(translationTaskRunning());
  EXPECT_TRUE(dictionaryOf("en").empty());
}

TEST_F(Translation, TextsThatDifferOnlyInNumbersShareOneEntry) {
  useSpanish({{"# people nearby", "# personas cerca"},
              {"# items", "artículos"},
              {"# left", "# # restantes"},
              {"Wait until #", "Espera hasta las #"}});
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"3 people nearby", "3 personas cerca"},
      {"12 people nearby", "12 personas cerca"},
      {"  1,000 people nearby \n", "  1,000 personas cerca \n"},
      {"5 items", "artículos"},     // the model dropped the number
      {"2 left", "2 # restantes"},  // an extra mark stays
      {"Wait until 10:30", "Espera hasta las 10:30"},
      {"12:30", "12:30"},  // not translatable: not looked up, not queued
  };
  for (const auto& c : cases) EXPECT_EQ(tr(c.text), c.expected) << c.text;
  EXPECT_EQ(pendingTranslations(), 0u);
}

TEST_F(Translation, TheBackgroundTaskFillsTheDictionaryAndItsFile) {
  useSpanish();
  server.setScript(
      {{"rules",
        {{{"api", "chat"},
          {"reply",
           "Sure:\n{\"0\": \"# personas cerca\", \"1\": \"Hola & bienvenido\", \"2\": \" Abre el <b>mapa</b> \"} Done."}}}}});
  EXPECT_EQ(tr("Hello & welcome"), "Hello & welcome");
  EXPECT_EQ(tr("Open the <b>map</b>"), "Open the <b>map</b>");
  EXPECT_EQ(tr("3 people nearby"), "3 people nearby");
  ASSERT_TRUE(waitUntil([] { return tr("Open the <b>map</b>") == "Abre el <b>mapa</b>"; }));
  EXPECT_EQ(tr("Hello & welcome"), "Hola & bienvenido");
  EXPECT_EQ(tr("12 people nearby"), "12 personas cerca");
  ASSERT_TRUE(waitUntil([] { return !translationTaskRunning(); }));
  EXPECT_EQ(pendingTranslations(), 0u);
  // One call for the three texts, in the prompt's form; the meta role's small limit raised to 3000.
  ASSERT_EQ(modelCalls(), 1u) << server.requests().back().body;
  auto body = server.requests().back().json();
  const std::string prompt = body["messages"][0]["content"];
  EXPECT_NE(prompt.find("from English to Spanish (Español).\n"), std::string::npos);
  EXPECT_NE(
      prompt.find(
          "No explanations.\n\n{\"0\":\"# people nearby\",\"1\":\"Hello & welcome\",\"2\":\"Open the <b>map</b>\"}"),
      std::string::npos)
      << prompt;
  EXPECT_EQ(body["max_tokens"], 3000);
  EXPECT_EQ(readFile(folder / "i18n/es.json"),
            "{\n \"# people nearby\": \"# personas cerca\",\n \"Hello \\u0026 welcome\": \"Hola \\u0026 bienvenido\",\n"
            " \"Open the \\u003cb\\u003emap\\u003c/b\\u003e\": \"Abre el \\u003cb\\u003emapa\\u003c/b\\u003e\"\n}");
}

TEST_F(Translation, BackgroundTranslationWaitsWhileAIIsSwitchedOff) {
  useSpanish();
  server.setScript({{"rules", {{{"api", "chat"}, {"reply", "{\"0\": \"Guardar\"}"}}}}});
  updateConfig([](Config& c) { c.AIOn = false; });
  EXPECT_EQ(tr("Save"), "Save");
  EXPECT_EQ(pendingTranslations(), 1u);
  EXPECT_FALSE(translationTaskRunning());
  updateConfig([](Config& c) { c.AIOn = true; });
  tr("Save");
  ASSERT_TRUE(waitUntil([] { return tr("Save") == "Guardar"; }));
  EXPECT_EQ(modelCalls(), 1u);
}

TEST_F(Translation, TheBackgroundTaskStopsWithTheProgram) {
  useSpanish();
  server.setScript({{"rules", {{{"api", "chat"}, {"delay_ms", 60000}, {"reply", "{\"0\": \"Guardar\"}"}}}}});
  tr("Save");
  ASSERT_TRUE(waitUntil([this] { return modelCalls() == 1; }));
  program.stop();  // returns once the worker, cut short in its model call, has ended
  EXPECT_FALSE(translationTaskRunning());
  EXPECT_EQ(modelCalls(), 1u) << "a stopped call is not split and tried again";
  EXPECT_EQ(tr("Save"), "Save");
}

TEST_F(Translation, FailingChunksAreSplitInHalvesAtMostThreeTimes) {
  struct Case {
    std::size_t texts;
    Json rules;
    std::size_t calls;
    std::vector<std::string> translations;  // of text 0, 1, ...; empty: untranslated
  } cases[] = {
      {12, Json::array({{{"api", "chat"}, {"status", 500}}}), 15, std::vector<std::string>(12)},
      {12,
       Json::array({{{"api", "chat"}, {"status", 500}, {"times", 1}},
                    {{"api", "chat"}, {"reply", R"({"0":"a","1":"b","2":"c","3":"d","4":"e","5":"f"})"}}}),
       3,
       {"a", "b", "c", "d", "e", "f", "a", "b", "c", "d", "e", "f"}},
      {5,
       Json::array({{{"api", "chat"}, {"reply", "not json"}, {"times", 1}},
                    {{"api", "chat"}, {"reply", R"({"0":"a","1":"b","2":"c","9":"x"})"}}}),
       3,
       {"a", "b", "a", "b", "c"}},
      {13,
       Json::array({{{"api", "chat"}, {"reply", R"({"0":"a","1":"  "})"}}}),
       2,
       {"a", "", "", "", "", "", "", "", "", "", "", "", "a"}},
  };
  updateConfig([](Config& c) { c.Language = "es"; });
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.texts) + " texts, " + c.rules.dump());
    ++round;
    server.setScript({{"rules", c.rules}});
    server.clearRequests();
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < c.texts; ++i)
      texts.push_back("Text " + std::string(1, char('A' + i)) + " of round " + std::to_string(round));
    auto results = translateBatch(spanish(), texts);
    EXPECT_EQ(modelCalls(), c.calls);
    for (std::size_t i = 0; i < c.texts; ++i) {
      auto it = results.find(texts[i]);
      EXPECT_EQ(it == results.end() ? "" : it->second, c.translations[i]) << "text " << i;
    }
  }
}

TEST_F(Translation, AnExistingTranslationWins) {
  useSpanish({{"Save", "Guardar"}});
  server.setScript({{"rules", {{{"api", "chat"}, {"reply", R"({"0":"Salvar","1":"Cargar"})"}}}}});
  auto results = translateBatch(spanish(), {"Save", "Load"});
  EXPECT_EQ(results, (Dictionary{{"Save", "Guardar"}, {"Load", "Cargar"}}));
  EXPECT_EQ(dictionaryOf("es"), results);
}

TEST_F(Translation, SwitchingTheLanguageMovesTheSpeechSettingsAlong) {
  struct Case {
    const char* code;
    bool known;
    const char* qwen;
    const char* gemini;
  } cases[] = {{"ko", true, "Korean", "ko"},
               {"hi", true, "Auto", "hi"},
               {"en", true, "English", ""},
               {"xx", false, "English", ""},
               {" es ", false, "English", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(setLanguage(c.code), c.known);
    auto config = C();
    if (c.known) {
      EXPECT_EQ(config->Language, c.code);
      EXPECT_EQ(config->STTLanguage, c.code);
    }
    EXPECT_EQ(config->Qwen3ttsLanguage, c.qwen);
    EXPECT_EQ(config->GeminiTTSLang, c.gemini);
  }
  EXPECT_EQ(curLang().English, "English");
}

TEST_F(Translation, TheLanguageInstructionGoesOnTheLastPlainMessage) {
  const std::vector<Msg> messages = {Msg{"system", "Be brief."}, Msg{"user", "Hello?"}};
  EXPECT_EQ(withLang(messages)[1].Content, messages[1].Content);
  ASSERT_TRUE(setLanguage("de"));
  auto german = withLang(messages);
  EXPECT_EQ(german[0].Content, messages[0].Content);
  EXPECT_EQ(
      *german[1].Content.text(),
      "Hello?\n\n(LANGUAGE: write everything that is said, texted, thought or narrated in German (Deutsch). "
      "Keep names as they are, and keep any JSON keys, action names, tags and the exact reply format in English.)");
  const std::vector<Msg> parts = {Msg{"user", std::vector<Part>{Part{"text", "Look"}}}};
  EXPECT_EQ(withLang(parts)[0].Content, parts[0].Content);
}

}  // namespace
}  // namespace corvane::ai
