// The AI tools' dashboard routes through the route table: model tiers, the embedding switch, the
// interface language (plain-text errors) and the speech-style translator's settings.
#include "program/web/aitools_routes.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "program/ai/embedswitch.h"
#include "program/ai/memory_port.h"
#include "program/ai/translator.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/jsonfields.h"
#include "program/config/config.h"
#include "program/npcs/npcstore.h"
#include "program/web/install.h"
#include "program/web/server.h"
#include "tests/program/config/test_models.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"
#include "tools/model-server/model_server.h"

namespace corvane::web {
namespace {

// Drives the AI tools' handlers in process: a test builds a request, dispatches it through a route
// table and checks the status, the body and the configuration left behind. The fixture points one
// provider at a local model server, so what the handlers send to a model can be scripted and
// counted. Configuration, the people store and the embedding job are reached through free
// functions, not through the fixture. Within a test the requests build on each other, so their
// order matters.
class AIToolsRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    setProgramFolder(folder.path());
    // The temporary folder's configuration is loaded first; the provider's address and key are
    // then changed on top of it.
    loadConfig(folder.path());
    updateConfig([&](Config& c) {
      for (auto& p : c.Providers)
        if (p.ID == "openrouter") {
          p.BaseURL = server.url("/openrouter/api/v1");
          p.APIKey = "sk-or-0123456789";
        }
    });
    // Only the four groups under test are registered here. The last test builds the program's own
    // table instead.
    modelTierRoutes(routes);
    embeddingRoutes(routes);
    i18nRoutes(routes);
    translatorRoutes(routes);
  }
  // The handler runs inside dispatch, with no socket between. Work that a handler leaves running
  // in the background is not finished when this returns, so a test has to wait for it.
  Reply call(std::string_view method, std::string_view path, std::string body = {}) {
    auto request = Request::make(method, path, std::move(body));
    Reply reply;
    routes.dispatch(request, reply);
    return reply;
  }
  // A body that does not parse becomes a null value, so a wrong answer fails a comparison instead
  // of ending in a parse error.
  static Json json(const Reply& reply) { return parseJsonText(reply.body()).value_or(Json()); }

  // Members are destroyed in reverse order: the routes first, then the model server, the folder
  // and last the program.
  Program program;
  test::TempFolder folder{"aitools-routes"};
  tools::ModelServer server;
  Routes routes;
};

struct Exchange {
  const char* method;
  const char* path;
  std::string body;
  int status;
  std::string answer;  // the exact body
  // Compared as a prefix, so a charset after the type is accepted.
  const char* contentType = "application/json";
};

// Sends the rows in order against the same state, so a later row sees what an earlier one changed.
// The sender is passed in because the fixture's call is protected and out of reach for a free
// function.
void expectAnswers(const std::vector<Exchange>& table, const std::function<Reply(const Exchange&)>& send) {
  for (const auto& e : table) {
    SCOPED_TRACE(std::string(e.method) + " " + e.path + " " + e.body);
    Reply reply = send(e);
    EXPECT_EQ(reply.status(), e.status);
    EXPECT_EQ(reply.body(), e.answer);
    EXPECT_TRUE(reply.header("Content-Type").starts_with(e.contentType)) << reply.header("Content-Type");
  }
}

TEST_F(AIToolsRoutes, TiersAreListedAndAppliedAndBadAsksRefused) {
  Json list = json(call("GET", "/api/models/tiers"));
  ASSERT_TRUE(list.is_array());
  // Stops the test before list[0] is read from an empty list.
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0]["provider"], "openrouter");
  EXPECT_EQ(list[0]["name"], "OpenRouter");
  EXPECT_EQ(list[0]["tiers"].size(), 3u);

  // Each role on the provider adds 1, except "decisions", which the chat tier does not count. With
  // three such roles, one of them "decisions", the sum is 2 and the answer starts with
  // {"changed":2.
  int openRouterRoles = 0;
  for (const auto& [name, role] : C()->Roles) openRouterRoles += role.Provider == "openrouter" && name != "decisions";
  // The closing brace is left off because one expected answer ends here and the other goes on with
  // a note.
  const std::string changed = "{\"changed\":" + std::to_string(openRouterRoles);
  // Text that is not JSON and JSON that is not an object get the same refusal; an unknown tier
  // gets its own. Field names match in any case, as "PROVIDER" shows. The last two rows depend on
  // their order: the second apply finds the tier in use and adds the note, yet reports the same
  // count, so "changed" counts the roles covered and not those that differ.
  expectAnswers({{"POST", "/api/models/tiers/apply", "not json", 400, "{\"error\":\"bad request\"}\n"},
                 {"POST", "/api/models/tiers/apply", "[\"openrouter\"]", 400, "{\"error\":\"bad request\"}\n"},
                 {"POST", "/api/models/tiers/apply", R"({"provider":"openrouter","kind":"chat","tier":"mega"})", 400,
                  "{\"error\":\"no such provider / tier\"}\n"},
                 {"POST", "/api/models/tiers/apply", R"({"PROVIDER":"openrouter","Kind":"chat","tier":"low"})", 200,
                  changed + "}\n"},
                 {"POST", "/api/models/tiers/apply", R"({"provider":"openrouter","kind":"chat","tier":"low"})", 200,
                  changed + ",\"note\":\"nothing changed: the settings already use this tier\"}\n"}},
                [this](const Exchange& e) { return call(e.method, e.path, e.body); });
  EXPECT_EQ(C()->Roles.at("default").Models.at(0).Name, "meta-llama/llama-3.1-8b-instruct");
}

TEST_F(AIToolsRoutes, TheEmbeddingSwitchStartsOnceAndShowsItsJob) {
  Json state = json(call("GET", "/api/fw/embedding"));
  EXPECT_EQ(state["presets"].size(), 5u);
  EXPECT_EQ(state["presets"][1]["model"], "granite-embedding:278m");
  EXPECT_EQ(state["provider"], "local");
  // The whole object is compared, so an idle job has no field besides its state.
  EXPECT_EQ(state["job"], (Json{{"state", "idle"}}));

  // The memory store's re-embedding, held until the test lets it finish, so that the second request finds
  // the switch running.
  struct HeldReembed final : ai::MemoryPort {
    // Reports 0 of 2, then blocks until the test sets release. A stop request also ends the wait,
    // so a switch that is being stopped does not hang here.
    Result<int> reembedMemories(const ai::ReembedProgress& progress, std::stop_token stop) override {
      progress(0, 2);
      std::unique_lock lock(mutex);
      released.wait(lock, stop, [&] { return release; });
      return 2;
    }
    std::mutex mutex;
    // The _any variant is needed because its wait takes a stop token; the plain condition variable
    // has no such overload.
    std::condition_variable_any released;
    // Guarded by mutex.
    bool release = false;
  };
  // Shared, because the test still needs the object to release it after handing it to the port.
  auto held = std::make_shared<HeldReembed>();
  portOf<ai::MemoryPort>().replace(held);
  // An empty object and a broken one get the same answer: both leave the provider unset.
  expectAnswers({{"POST", "/api/fw/embedding", "{}", 400, "{\"error\":\"provider is required\"}\n"},
                 {"POST", "/api/fw/embedding", "{oops", 400, "{\"error\":\"provider is required\"}\n"}},
                [this](const Exchange& e) { return call(e.method, e.path, e.body); });
  EXPECT_EQ(ai::embedJob()["state"], "idle") << "a refused request leaves the job as it was";

  // An empty model is accepted, unlike a missing provider. The answer comes at once with the first
  // state while the switch goes on in the background.
  Reply first = call("POST", "/api/fw/embedding", R"({"Provider":"local","model":""})");
  EXPECT_EQ(first.status(), 200);
  EXPECT_EQ(json(first)["state"], "downloading");
  // The second request must not go out before the job has reached the held step; from there it
  // cannot finish by itself.
  ASSERT_TRUE(test::waitUntil([] { return ai::embedJob()["state"] == "re-embedding"; }));
  // Another provider and model are refused as well: one switch runs at a time, whatever it asks
  // for.
  Reply second = call("POST", "/api/fw/embedding", R"({"provider":"openai","model":"text-embedding-3-small"})");
  EXPECT_EQ(second.status(), 409);
  EXPECT_EQ(second.body(), "{\"error\":\"a switch is already running\"}\n");
  {
    // The flag is set under the mutex so that it cannot change between the waiter's check and its
    // sleep, which would lose the wake-up.
    std::lock_guard lock(held->mutex);
    held->release = true;
  }
  held->released.notify_all();
  ASSERT_TRUE(test::waitUntil([] { return ai::embedJob()["state"] == "done"; }));
  Json after = json(call("GET", "/api/fw/embedding"));
  // Agrees with the total that the held store reported and the count it returned.
  EXPECT_EQ(after["job"]["done"], 2);
  EXPECT_EQ(after["model"], "");
}

TEST_F(AIToolsRoutes, TheLanguageRoutesAnswerErrorsAsPlainText) {
  Json english = json(call("GET", "/api/i18n"));
  EXPECT_EQ(english["lang"], "en");
  // An assert, because the next check reads index 7.
  ASSERT_EQ(english["languages"].size(), 15u);
  EXPECT_EQ(english["languages"][7],
            (Json{{"Code", "zh"}, {"Native", "中文（简体）"}, {"English", "Simplified Chinese"}}));
  EXPECT_EQ(english["dict"], Json::object());

  // The language change has to stay last: the first row expects an empty dictionary, and the
  // request count below expects zero, because the language is still English. The code is trimmed
  // before it is looked up, so " es " is stored as "es".
  expectAnswers({{"POST", "/api/i18n/translate", R"({"strings":["Save"]})", 200, "{\"dict\":{}}\n"},
                 {"POST", "/api/i18n/translate", "nope", 400, "bad request\n", "text/plain"},
                 {"POST", "/api/language", R"({"code":"xx"})", 400, "unknown language\n", "text/plain"},
                 {"POST", "/api/language", "nope", 400, "unknown language\n", "text/plain"},
                 {"POST", "/api/language", R"({"code":" es "})", 200, "{\"ok\":true,\"lang\":\"es\"}\n"}},
                [this](const Exchange& e) { return call(e.method, e.path, e.body); });
  EXPECT_EQ(server.requestCount(), 0u) << "English asks the model nothing";
  EXPECT_EQ(C()->Language, "es");

  // Spanish: only new, translatable, distinct texts go to the model, trimmed.
  server.setScript({{"rules", {{{"api", "chat"}, {"reply", R"({"0":"Guardar","1":"Cargar partida"})"}}}}});
  // Of five strings two are left: " Save " and "Save" become one after trimming, while the time
  // and the JSON text are skipped. They are sent as "0" and "1", and the scripted reply's numbers
  // lead back to the texts, so "1" gives "Load game" its translation.
  Reply translated =
      call("POST", "/api/i18n/translate", R"({"strings":[" Save ","Save","12:30","{\"a\":1}","Load game"]})");
  EXPECT_EQ(translated.status(), 200);
  EXPECT_EQ(json(translated)["dict"], (Json{{"Load game", "Cargar partida"}, {"Save", "Guardar"}}));
  // Both texts travel in a single request.
  ASSERT_EQ(server.requestCount(), 1u);
  const std::string prompt = server.requests()[0].json()["messages"][0]["content"];
  EXPECT_TRUE(prompt.ends_with(R"({"0":"Save","1":"Load game"})")) << prompt;
  EXPECT_EQ(json(call("GET", "/api/i18n"))["dict"], (Json{{"Load game", "Cargar partida"}, {"Save", "Guardar"}}));
  // Known texts are not asked again.
  EXPECT_EQ(call("POST", "/api/i18n/translate", R"({"strings":["Save"]})").body(), "{\"dict\":{}}\n");
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(AIToolsRoutes, TranslatorSettingsChangeOnlyWhatIsGiven) {
  updateConfig([](Config& c) {
    // The role starts with a provider but no model, which lets the first row show what a blank
    // model does.
    c.Roles["UniversalTranslator"] = Role{"openrouter", {}, 0, 0, "", 0};
    c.TranslatorExtra = "old";
  });
  // One request and the whole state expected after it. The rows build on each other. A blank model
  // also keeps the provider from changing, so "groq" is not taken until the second row names a
  // model. That row trims the name and fills in 0.7 and 512. The fourth gives a model alone and
  // keeps "groq". The last has a wrong type and must change nothing.
  struct Case {
    std::string body;
    int status;
    Role role;
    bool on, scenes;
    std::string extra;
  } cases[] = {
      {R"({"provider":"groq","model":"  "})", 200, Role{"openrouter", {}, 0, 0, "", 0}, false, true, "old"},
      {R"({"model":" tiny-model ","provider":"groq"})", 200, Role{"groq", {{"tiny-model", 0.7}}, 512, 0, "", 0}, false,
       true, "old"},
      {R"({"extra":"  sound local  "})", 200, Role{"groq", {{"tiny-model", 0.7}}, 512, 0, "", 0}, false, true,
       "sound local"},
      {R"({"on":true,"Scenes":false,"model":"big-model"})", 200, Role{"groq", {{"big-model", 0.7}}, 512, 0, "", 0},
       true, false, "sound local"},
      {R"({"on":"yes"})", 400, Role{"groq", {{"big-model", 0.7}}, 512, 0, "", 0}, true, false, "sound local"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    Reply reply = call("POST", "/api/translator", c.body);
    EXPECT_EQ(reply.status(), c.status);
    EXPECT_EQ(reply.body(), c.status == 200 ? "{\"ok\":true}\n" : "{\"error\":\"bad request\"}\n");
    // Fetched anew after each request and kept, so the four checks read the same configuration.
    auto config = C();
    EXPECT_EQ(config->Roles.at("UniversalTranslator"), c.role);
    EXPECT_EQ(config->DialectPass, c.on);
    EXPECT_EQ(config->TranslatorScenes, c.scenes);
    EXPECT_EQ(config->TranslatorExtra, c.extra);
  }
  // The model is shown as a plain name, not as the role's list, and people is an empty array, not
  // null, when there is nobody to list.
  Json shown = json(call("GET", "/api/translator"));
  EXPECT_EQ(shown, (Json{{"on", true},
                         {"scenes", false},
                         {"extra", "sound local"},
                         {"provider", "groq"},
                         {"model", "big-model"},
                         {"people", Json::array()}}));
}

TEST_F(AIToolsRoutes, TheTranslatorListsPeopleWithBiographiesAndTriesALine) {
  {
    std::lock_guard lock(npcs::storeMutex());
    // Even numbers get a Quick entry (65 of them) and odd multiples of three get a Bio (3, 9 up to
    // 129, so 22). That makes 87 people who qualify, more than the list returns.
    for (int i = 0; i < 130; ++i) {
      auto npc = std::make_shared<npcs::NPC>();
      npc->Key = "cv-" + std::to_string(1000 + i);
      // These ids repeat every ten people. The records are stored by Key, so they do not overwrite
      // each other.
      npc->ID = std::string(31, '0') + std::to_string(i % 10);
      npc->Name = "Person " + std::to_string(i);
      if (i % 2 == 0) npc->Quick.emplace();
      else if (i % 3 == 0) npc->Bio.emplace();
      npcs::storeMaps().records[npc->Key] = npc;
    }
  }
  Json people = json(call("GET", "/api/translator"))["people"];
  // The 87 who qualify are cut to 60.
  EXPECT_EQ(people.size(), 60u);
  for (const auto& p : people) {
    // Recovers the loop number from the key: "cv-1009" gives 9, which is odd but a multiple of
    // three. A 5 here would be a person with neither entry.
    const int n = std::stoi(p["key"].get<std::string>().substr(3)) - 1000;
    EXPECT_TRUE(n % 2 == 0 || n % 3 == 0) << p;
  }

  // Blank text counts as missing, and so does a body that does not parse. An unknown person is a
  // 404 once there is a text.
  expectAnswers(
      {{"POST", "/api/translator/test", R"({"key":"cv-1000","text":"   "})", 400, "{\"error\":\"text needed\"}\n"},
       {"POST", "/api/translator/test", "nope", 400, "{\"error\":\"text needed\"}\n"},
       {"POST", "/api/translator/test", R"({"key":"cv-9999","text":"Hello"})", 404, "{\"error\":\"pick someone\"}\n"}},
      [this](const Exchange& e) { return call(e.method, e.path, e.body); });

  // A line tried for a person with a speech style of their own is rewritten by the translator's model,
  // asked with the style and the line; the answer shows the style as the prompt has it.
  {
    std::lock_guard lock(npcs::storeMutex());
    // Number 2 is even, so this record exists with a Quick entry and no Bio. For an unknown key
    // the map would insert a null pointer, and the next line would crash.
    auto& npc = npcs::storeMaps().records["cv-1002"];
    npc->Bio.emplace();
    npc->Bio->SpeechStyle = "a slow Texas drawl";
  }
  updateConfig(
      [&](Config& c) { c.Roles[std::string(ai::kTranslatorRole)] = test::modelRole("openrouter", "drawl-model"); });
  // Tied to the translator's model name, so a request to another model would not get this reply.
  server.addRule({{"api", "chat"}, {"model", "drawl-model"}, {"reply", "Well hello, y'all"}});
  Json answer = json(call("POST", "/api/translator/test", R"({"key":"cv-1002","text":"hello"})"));
  EXPECT_EQ(answer["out"], "Well hello, y'all");
  // A prefix check, since the style shown may carry more text after the person's own words.
  EXPECT_TRUE(answer["style"].get<std::string>().starts_with("a slow Texas drawl")) << answer;
  std::vector<std::string> asked;
  // Requests of other kinds are left out, so the count below is about chat calls alone.
  for (const auto& r : server.requests())
    if (r.api == "chat") asked.push_back(r.body);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("a slow Texas drawl"), std::string::npos) << asked[0];
  EXPECT_NE(asked[0].find("hello"), std::string::npos) << asked[0];
  EXPECT_NE(asked[0].find("drawl-model"), std::string::npos) << asked[0];
}

TEST_F(AIToolsRoutes, TheServerOffersEveryRoute) {
  // The table is built from the installed program and not taken from the fixture, which registered
  // its routes by hand and would prove nothing here.
  install(program);
  auto patterns = buildRouteTable().patterns();
  for (const char* route : {"GET /api/models/tiers", "POST /api/models/tiers/apply", "GET /api/fw/embedding",
                            "POST /api/fw/embedding", "GET /api/i18n", "POST /api/i18n/translate", "POST /api/language",
                            "GET /api/translator", "POST /api/translator", "POST /api/translator/test"})
    EXPECT_NE(std::find(patterns.begin(), patterns.end(), route), patterns.end()) << route;
}

}  // namespace
}  // namespace corvane::web
