// The configuration routes of the dashboard: providers and keys, the provider and role tests against
// the model test server, the roles and engines, the whole settings record and the player.
#include "program/web/dashboard_provider_routes.h"

#include <gtest/gtest.h>

#include "program/ai/roles.h"
#include "program/base/hub.h"
#include "program/base/program.h"
#include "program/link/commands.h"
#include "program/link/link_server.h"
#include "tests/program/link/link_fixture.h"
#include "tests/program/web/dashboard_fixture.h"

namespace corvane::web {
namespace {

using test::Answer;
using Dashboard = test::DashboardTest;

const std::string kBullets = "\u2022\u2022\u2022\u2022";

const Provider& providerOf(const Config& c, std::string_view id) {
  for (const auto& p : c.Providers)
    if (p.ID == id) return p;
  throw std::runtime_error("no provider " + std::string(id));
}

Json providerRow(const Json& map, std::string_view id) {
  for (const auto& p : map["providers"])
    if (p["id"] == id) return p;
  return nullptr;
}

TEST_F(Dashboard, ProviderMapMasksKeysAndSaysWhatUsesEachProvider) {
  updateConfig([](Config& c) {
    c.STTProvider = "short";
    c.TTSProvider = "spare";
    c.TTSEngine = "gemini";
    c.ElevenlabsKey = "el-secret-98765";
  });
  Answer a = call("GET", "/api/providers");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(providerRow(a.json, "openai")["api_key"], kBullets + "6789");
  EXPECT_EQ(providerRow(a.json, "short")["api_key"], kBullets);
  EXPECT_EQ(providerRow(a.json, "spare")["api_key"], "");
  EXPECT_EQ(a.json["elevenlabs_key"], kBullets + "8765");
  EXPECT_EQ(a.body.find("0123456789"), std::string::npos);
  EXPECT_EQ(a.body.find("abc12345"), std::string::npos);
  EXPECT_EQ(a.json["used"]["short"], Json::array({"speech-to-text"}));
  EXPECT_FALSE(a.json["used"].contains("spare")) << "gemini speech does not use the speech provider";
  EXPECT_EQ(a.json["used"]["decider"], Json::array({"decisions"}));
  EXPECT_TRUE(a.json["tts"]["has_key"]["elevenlabs"]);
  EXPECT_TRUE(a.json["tts"]["has_key"]["openai"]);
  EXPECT_EQ(a.json["roles"].size(), builtinRoles().size());
  EXPECT_EQ(a.json["roles"][0]["name"], builtinRoles()[0].Name);
  EXPECT_EQ(a.json["roles"][0]["usable"], true);

  updateConfig([](Config& c) { c.TTSEngine = "openai"; });
  EXPECT_EQ(call("GET", "/api/providers").json["used"]["spare"], Json::array({"text-to-speech"}));
}

TEST_F(Dashboard, ProviderSaveKeepsRemovesOrReplacesTheKey) {
  const std::string host = server_.url();
  struct Case {
    std::string id, body;
    int status;
    std::string base, key;  // afterwards
  } cases[] = {
      {"short", R"({"api_key":")" + kBullets + R"("})", 200, host + "/short/v1", "abc12345"},
      {"short", R"({"base_url":"   ","api_key":""})", 200, host + "/short/v1", ""},
      {"openai", R"({"base_url":" )" + host + R"(/v2 ","api_key":" Bearer sk-new-1111 "})", 200, host + "/v2",
       "sk-new-1111"},
      {"nobody", R"({"api_key":"x"})", 404, "", ""},
      {"openai", R"({"api_key":)", 400, host + "/v2", "sk-new-1111"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + " " + c.body);
    Answer a = call("POST", "/api/providers/" + c.id, c.body);
    EXPECT_EQ(a.status, c.status) << a.body;
    if (c.id == "nobody") {
      EXPECT_EQ(a.json["error"], "unknown provider");
      continue;
    }
    EXPECT_EQ(providerOf(*C(), c.id).BaseURL, c.base);
    EXPECT_EQ(providerOf(*C(), c.id).APIKey, c.key);
  }
  auto feed = feedSnapshot();
  ASSERT_FALSE(feed.empty());
  EXPECT_EQ(feed.back().Text, "Provider settings saved: openai");
}

// A stored key goes only to the host it was saved for: a new host needs the key again.
TEST_F(Dashboard, AStoredKeyNeverFollowsABaseURLToAnotherHost) {
  tools::ModelServer elsewhere;
  const std::string other = "http://localhost:" + std::to_string(elsewhere.port()) + "/v1";
  for (std::string key : {"\"" + kBullets + "6789\"", std::string()}) {
    std::string body = R"({"base_url":")" + other + "\"" + (key.empty() ? "" : ",\"api_key\":" + key) + "}";
    SCOPED_TRACE(body);
    Answer a = call("POST", "/api/providers/openai", body);
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.json["error"], "enter the API key again to use it with a new base URL");
    EXPECT_EQ(providerOf(*C(), "openai").BaseURL, server_.url("/v1"));
  }
  // The test call still goes to the host the key belongs to, and nothing reached the other one.
  Answer tested = call("POST", "/api/providers/openai/test", R"({"model":"m1"})");
  EXPECT_EQ(tested.status, 200) << tested.body;
  EXPECT_EQ(elsewhere.requestCount(), 0u);

  // Same host, other path: the key stays with it. A new host with a fresh key is taken.
  EXPECT_EQ(call("POST", "/api/providers/openai", R"({"base_url":")" + server_.url("/v9") + R"("})").status, 200);
  EXPECT_EQ(providerOf(*C(), "openai").APIKey, "sk-openai-0123456789");
  EXPECT_EQ(
      call("POST", "/api/providers/openai", R"({"base_url":")" + other + R"(","api_key":"sk-other-2222"})").status,
      200);
  EXPECT_EQ(providerOf(*C(), "openai").BaseURL, other);
  EXPECT_EQ(providerOf(*C(), "openai").APIKey, "sk-other-2222");
}

TEST_F(Dashboard, ProviderTestChoosesAModelAndAsksTheService) {
  server_.addRule(Json{{"api", "chat"}, {"reply", "Corvane OK"}});
  updateConfig([&](Config& c) {
    for (auto& [name, role] : c.Roles)
      if (name != "decisions") role.Provider = "short";
    // Providers no role uses: one whose first chat tier is the per-role placeholder, one with a model.
    c.Providers.push_back(test::chatProvider("openrouter", server_.url("/openrouter/api/v1"), "sk-or-0123456789"));
    c.Providers.push_back(test::chatProvider("groq", server_.url("/groq/v1"), "gsk-0123456789"));
  });
  struct Case {
    std::string id, body;
    int status;
    std::string model;
  } cases[] = {
      {"openai", R"({"model":"picked"})", 200, "picked"},
      {"short", "", 200, ""},  // a role's model; which role is not fixed
      {"spare", "", 400, ""},
      {"openrouter", "{}", 400, ""},
      {"groq", "not json", 200, "llama-3.3-70b-versatile"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + " " + c.body);
    server_.clearRequests();
    Answer a = call("POST", "/api/providers/" + c.id + "/test", c.body);
    EXPECT_EQ(a.status, c.status) << a.body;
    if (c.status == 400) {
      EXPECT_EQ(a.json["error"], "pick a model first");
      EXPECT_EQ(server_.requestCount(), 0u);
      continue;
    }
    EXPECT_EQ(a.json["reply"], "Corvane OK");
    auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    Json sent = requests[0].json();
    if (!c.model.empty()) {
      EXPECT_EQ(sent["model"], c.model);
    }
    EXPECT_EQ(sent.contains("max_tokens") ? sent["max_tokens"] : sent["max_completion_tokens"], 20);
    EXPECT_EQ(sent["messages"][0]["content"], "Reply with exactly: Corvane OK");
  }
}

TEST_F(Dashboard, ModelErrorsAnswer502WithTheirText) {
  server_.addRule(Json{{"api", "chat"}, {"status", 500}, {"body", "{\"error\":{\"message\":\"boom\"}}"}});
  Answer provider = call("POST", "/api/providers/openai/test", R"({"model":"m"})");
  Answer role = call("POST", "/api/roles/default/test");
  for (const Answer& a : {provider, role}) {
    EXPECT_EQ(a.status, 502) << a.body;
    EXPECT_FALSE(a.json["error"].get<std::string>().empty());
    EXPECT_EQ(a.body.find("sk-openai-0123456789"), std::string::npos);
  }
}

TEST_F(Dashboard, DecisionsAreTestedWithTheSampleQuestion) {
  server_.addRule(Json{{"api", "decisions"}, {"choice", "cop"}});
  Answer provider = call("POST", "/api/providers/decider/test", R"({"model":"any"})");
  EXPECT_EQ(provider.status, 200) << provider.body;
  EXPECT_EQ(provider.json["reply"], "Decisions API OK (choice: cop)");
  Answer role = call("POST", "/api/roles/decisions/test");
  EXPECT_EQ(role.json["reply"], "choice: cop");
  Json asked = server_.requests().back().json();
  EXPECT_NE(asked.dump().find("red light"), std::string::npos);
}

TEST_F(Dashboard, RoleTestOfAnUnknownRoleRunsThroughTheDefaultRole) {
  server_.addRule(Json{{"api", "chat"}, {"echo", true}});
  Answer a = call("POST", "/api/roles/no-such-role/test");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.json["reply"], "Reply with exactly: Corvane OK");
  EXPECT_EQ(server_.requests().back().json()["model"], "gpt-default");
}

TEST_F(Dashboard, ModelListIsSortedAndAFailureIs502) {
  server_.addRule(Json{{"api", "models"}, {"models", {"zeta", "alpha", "mid"}}});
  Answer a = call("GET", "/api/providers/openai/models");
  EXPECT_EQ(a.json, Json::array({"alpha", "mid", "zeta"})) << a.body;
  server_.setScript(Json{{"rules", Json::array({Json{{"api", "models"}, {"status", 503}}})}});
  EXPECT_EQ(call("GET", "/api/providers/openai/models").status, 502);
}

TEST_F(Dashboard, RolesSaveTakesCompleteRolesOfKnownNamesOnly) {
  Role before = C()->Roles.at("default");
  Answer a = call("POST", "/api/roles", R"({
    "roles": {"default": {"provider": "short", "models": []},
              "made_up": {"provider": "short", "models": [{"name": "x"}]},
              "decisions": {"provider": "openai", "models": [{"name": "d2", "temperature": 0.2}], "model": "old"}},
    "stt": {"provider": "openai"},
    "tts": {"engine": ""},
    "elevenlabs_key": "  el-key-55555  "})");
  ASSERT_EQ(a.status, 200) << a.body;
  ConfigRef c = C();
  EXPECT_EQ(c->Roles.at("default"), before);
  EXPECT_FALSE(c->Roles.contains("made_up"));
  EXPECT_EQ(c->Roles.at("decisions").Provider, "openai");
  EXPECT_EQ(c->Roles.at("decisions").Model, "");
  EXPECT_EQ(c->STTProvider, "openai");
  EXPECT_EQ(c->STTModel, "");
  EXPECT_EQ(c->TTSEngine, "windows");
  EXPECT_EQ(c->TTSModel, "");
  EXPECT_EQ(c->TTSProvider, "");
  EXPECT_EQ(c->ElevenlabsKey, "el-key-55555");

  EXPECT_EQ(call("POST", "/api/roles", R"({"elevenlabs_key": ")" + kBullets + R"(5555"})").status, 200);
  EXPECT_EQ(C()->ElevenlabsKey, "el-key-55555");
  EXPECT_EQ(call("POST", "/api/roles", R"({"roles": 5})").status, 400);

  EXPECT_EQ(call("POST", "/api/roles/reset").status, 200);
  EXPECT_EQ(C()->Roles.size(), builtinRoles().size());
  EXPECT_EQ(C()->Roles.at("default"), builtinRoles()[0].Default);
}

TEST_F(Dashboard, SettingsAreReadMaskedAndSavedKeyByKey) {
  updateConfig([](Config& c) {
    c.HFToken = "hf_abcdefghijkl";
    c.ElevenlabsKey = "short";
  });
  Answer read = call("GET", "/api/settings");
  ASSERT_EQ(read.status, 200);
  EXPECT_TRUE(read.json["providers"].is_null());
  EXPECT_EQ(read.json["hf_token"], kBullets + "ijkl");
  EXPECT_EQ(read.json["elevenlabs_key"], kBullets);
  EXPECT_EQ(read.json["port"], 8080);
  EXPECT_EQ(read.body.find("sk-openai"), std::string::npos);

  // The plug-in's side of a private pipe, where a save that touched the formation sends FORM.
  const std::string pipe = corvane::test::uniquePipeName();
  Program::current().startTask("gameLink", [pipe](std::stop_token stop) { runGameLink(stop, pipe); });
  corvane::test::RawClient game;
  ASSERT_TRUE(game.connect(pipe));
  ASSERT_TRUE(game.awaitServed());
  auto formsSent = [&] {
    sendCmd({"MARK", "end"});
    std::vector<std::string> forms;
    while (auto line = game.nextLine()) {
      if (*line == "MARK\tend") break;
      if (line->starts_with("FORM\t")) forms.push_back(*line);
    }
    return forms;
  };
  Role before = C()->Roles.at("default");
  EXPECT_EQ(
      call("POST", "/api/settings", R"({"roles": {}, "port": 8090, "hf_token": "new", "subtitles": false})").status,
      200);
  EXPECT_EQ(C()->Port, 8090);
  EXPECT_FALSE(C()->Subtitles);
  EXPECT_EQ(C()->Roles.at("default"), before);
  EXPECT_EQ(C()->HFToken, "hf_abcdefghijkl");
  EXPECT_TRUE(formsSent().empty());

  Answer wrong = call("POST", "/api/settings", R"({"port": "eighty", "formation": "line"})");
  EXPECT_EQ(wrong.status, 400);
  EXPECT_NE(wrong.json["error"].get<std::string>().find("port"), std::string::npos) << wrong.body;
  EXPECT_EQ(C()->Port, 8090);
  EXPECT_EQ(C()->Formation, "line") << "other keys are applied and saved";
  EXPECT_EQ(formsSent().size(), 1u);
  EXPECT_NE(corvane::test::readFile(folder_ / "config.json").find("\"formation\": \"line\""), std::string::npos);

  EXPECT_EQ(call("POST", "/api/settings", "[1,2]").status, 400);
  EXPECT_EQ(call("POST", "/api/settings", "{").status, 400);
}

// A save that does not reach the disk (here config.json.tmp is a folder, which even an administrator
// cannot write over) is answered as a failure with its reason, naming the file but not the folders.
TEST_F(Dashboard, ASettingsSaveThatFailsIsAnsweredWithItsReason) {
  std::filesystem::create_directories(folder_ / "config.json.tmp");
  Answer answer = call("POST", "/api/settings", R"({"subtitles": false})");
  EXPECT_EQ(answer.status, 500);
  std::string error = answer.json.value("error", "");
  EXPECT_TRUE(error.starts_with("the settings were not saved: can't write config.json.tmp: ")) << error;
  EXPECT_EQ(answer.body.find(folder_.path().string()), std::string::npos) << answer.body;
  EXPECT_FALSE(C()->Subtitles) << "in force until the program stops";
}

TEST_F(Dashboard, ErrorRepliesNameFilesWithoutTheComputersFolders) {
  const std::string program = folder_.path().string();
  struct Case {
    std::string message, reply;
  } cases[] = {
      {program + "/saves/default/npcs.json could not be loaded", "saves/default/npcs.json could not be loaded"},
      {"can't write " + program + "/memories.json.tmp: Permission denied",
       "can't write memories.json.tmp: Permission denied"},
      {"can't make the folder " + program + ": No space left",
       "can't make the folder " + folder_.path().filename().string() + ": No space left"},
      {"no voice \"/usr/share/voices/en/x.onnx\" here", "no voice \"x.onnx\" here"},
      {"can't open D:\\Games\\saves\\x.json: denied", "can't open x.json: denied"},
      {"HTTP 404 from http://127.0.0.1:8080/v1/models", "HTTP 404 from http://127.0.0.1:8080/v1/models"},
      {"1/2 done, and/or /nowhere/at/all", "1/2 done, and/or /nowhere/at/all"},
  };
  for (const auto& c : cases) EXPECT_EQ(withoutFolders(c.message), c.reply) << c.message;
}

TEST_F(Dashboard, PlayerSaveChangesOnlyWhatIsGiven) {
  EXPECT_EQ(call("POST", "/api/player", R"({"items": ["a knife", "a phone"], "name": "Vic"})").status, 200);
  EXPECT_EQ(C()->PlayerItems, (StringList{"a knife", "a phone"}));
  EXPECT_EQ(call("POST", "/api/player", R"({"name": ""})").status, 200);
  EXPECT_EQ(C()->PlayerName, "");
  EXPECT_EQ(C()->PlayerItems, (StringList{"a knife", "a phone"}));
  EXPECT_EQ(call("POST", "/api/player", R"({"items": "a knife"})").status, 400);
}

}  // namespace
}  // namespace corvane::web
