// A mod reading and writing a person's character profile through the real program's API: the program is
// Corvane itself, the person one the plug-in stand-in shows beside the player, the profile writer the
// model test server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/e2e/real_program.h"
#include "tests/support/wait.h"
#include "tools/plugin-standin/standin.h"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

// The profile the model writes, with a marker that says which request it answered.
std::string profileReply(const std::string& summary) {
  return Json{{"summary", summary},
              {"personality", "Dry humour, slow to trust."},
              {"background", "Grew up above a laundromat."},
              {"appearance", "Tall, grey at the temples."},
              {"occupation", "bus driver"},
              {"speech_style", "Short sentences."}}
      .dump();
}

struct Person {
  RealProgram program;
  Game game{program.runtime()};
  std::string id = standin::entityId(1, 7);
  std::string path = "/api/v1/actors/" + id + "/bio";

  explicit Person(const Json& config = Json::object()) {
    program.models().setScript(
        {{"rules",
          Json::array(
              {{{"api", "chat"}, {"match", "won the lottery"}, {"reply", profileReply("UPDATED lottery winner")}},
               {{"api", "chat"}, {"match", "moved to the docks"}, {"reply", profileReply("REWRITTEN dock worker")}},
               {{"api", "chat"}, {"reply", "Sure.\nTONE: neutral"}}})}});
    // Profiles are written only when asked (no profile for everyone seen), by the model test server.
    Json settings = {{"auto_bios", false},
                     {"dynamic_bios", false},
                     {"roles",
                      {{"CharacterProfileGeneration",
                        {{"provider", "local"}, {"models", Json::array({{{"name", "load-model"}}})}}}}}};
    settings.merge_patch(config);
    program.configure(settings);
    program.start();
    Scene scene;
    scene.people.push_back({.id = id, .x = 103, .y = 202});
    game.start(scene);
  }

  bool known() const { return program.call("GET", path).status == 200; }
  // The profile the read route answers now (an empty object for none).
  Json bio() const {
    const Json answer = program.json("GET", path);
    return answer.is_object() && answer.value("bio", Json()).is_object() ? answer["bio"] : Json::object();
  }
};

// The main road: a known person without a profile reads as null; a profile a mod gives is kept as the
// API's; an update is written by the model with the mod's words in its prompt and kept; a rewrite too.
TEST(ModBios, AProfileIsReadGivenUpdatedAndRewrittenThroughTheApi) {
  Person person;
  ASSERT_TRUE(waitUntil([&] { return person.known(); }, 60s)) << person.program.log();

  const Json first = person.program.json("GET", person.path);
  EXPECT_TRUE(first.contains("bio") && first["bio"].is_null()) << first.dump();
  EXPECT_EQ(first.value("uuid", std::string()).empty(), false) << first.dump();
  for (const char* key : {"name", "ped_type", "model_name", "quick_bio"}) EXPECT_TRUE(first.contains(key)) << key;

  const HttpAnswer given = person.program.call(
      "POST", person.path, {{"bio", {{"summary", "GIVEN by a mod"}, {"personality", "Calm."}, {"source", "mod"}}}});
  EXPECT_EQ(given.status, 200) << given.body;
  EXPECT_EQ(Json::parse(given.body, nullptr, false), (Json{{"ok", true}}));
  Json bio = person.bio();
  EXPECT_EQ(bio.value("summary", std::string()), "GIVEN by a mod") << bio.dump();
  EXPECT_EQ(bio.value("source", std::string()), "api") << bio.dump();

  const HttpAnswer updated = person.program.call("POST", person.path, {{"update", "She just won the lottery"}});
  ASSERT_EQ(updated.status, 200) << updated.body << person.program.log();
  EXPECT_EQ(Json::parse(updated.body, nullptr, false).value("summary", std::string()), "UPDATED lottery winner")
      << updated.body;
  EXPECT_EQ(person.program.chatsWith("She just won the lottery"), 1);
  bio = person.bio();
  EXPECT_EQ(bio.value("summary", std::string()), "UPDATED lottery winner") << bio.dump();
  EXPECT_EQ(bio.value("source", std::string()), "ai") << bio.dump();

  const HttpAnswer rewritten = person.program.call("POST", person.path + "/regenerate",
                                                   {{"extra", "He moved to the docks"}, {"new_address", true}});
  ASSERT_EQ(rewritten.status, 200) << rewritten.body;
  EXPECT_EQ(Json::parse(rewritten.body, nullptr, false).value("summary", std::string()), "REWRITTEN dock worker");
  EXPECT_EQ(person.program.chatsWith("He moved to the docks"), 1);
  EXPECT_EQ(person.bio().value("summary", std::string()), "REWRITTEN dock worker");
}

// With AI switched off, a rewrite is the user's own work and still reaches the model; an update is not.
TEST(ModBios, ARewriteIsWrittenWithAiOffAndAnUpdateIsRefused) {
  Person person(Json{{"ai_on", false}});
  ASSERT_TRUE(waitUntil([&] { return person.known(); }, 60s)) << person.program.log();

  const HttpAnswer updated = person.program.call("POST", person.path, {{"update", "She just won the lottery"}});
  EXPECT_EQ(updated.status, 502) << updated.body;
  EXPECT_EQ(person.program.chatsWith("She just won the lottery"), 0);
  EXPECT_EQ(person.bio(), Json::object());

  const HttpAnswer rewritten =
      person.program.call("POST", person.path + "/regenerate", {{"extra", "He moved to the docks"}});
  ASSERT_EQ(rewritten.status, 200) << rewritten.body << person.program.log();
  EXPECT_EQ(Json::parse(rewritten.body, nullptr, false).value("summary", std::string()), "REWRITTEN dock worker");
  EXPECT_EQ(person.bio().value("summary", std::string()), "REWRITTEN dock worker");
}

}  // namespace
}  // namespace corvane::test
