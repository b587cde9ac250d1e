// The model test server's ElevenLabs voice calls checked by a client we did not write: the official npm
// package "@elevenlabs/elevenlabs-js" designs a voice, creates it, lists the account both ways, deletes it
// and meets the plan's limit, parsing every answer with its own schemas. The package is installed under
// the build folder on the first run; the test is skipped only when npm cannot reach its registry.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/model-server/npm_install.h"
#include "tools/model-server/model_server.h"

namespace corvane::tools {
namespace {

namespace fs = std::filesystem;

constexpr const char* kScript = R"JS(
import pkg from "@elevenlabs/elevenlabs-js";
const { ElevenLabsClient } = pkg;
const client = new ElevenLabsClient({ apiKey: "el-test-key", baseUrl: process.argv[2], maxRetries: 0 });
const out = {};
const description = "Male, about 60 years old, from Vice City. How they talk: calm and even.";
const design = await client.textToVoice.design({ voiceDescription: description, autoGenerateText: true });
out.previews = design.previews.length;
out.generated = design.previews[0].generatedVoiceId;
out.audio = design.previews[0].audioBase64.length > 100;
const voice = await client.textToVoice.create({
  voiceName: "Corvane_male_old_calm_marco_en_us", voiceDescription: description, generatedVoiceId: out.generated });
out.voice = voice.voiceId;
out.name = voice.name;
const v2 = await client.voices.search({});
out.v2 = v2.voices.map((v) => v.voiceId);
out.more = v2.hasMore;
const v1 = await client.voices.getAll();
out.v1 = v1.voices.map((v) => v.name);
const deleted = await client.voices.delete(out.voice);
out.deleted = deleted.status;
try {
  await client.textToVoice.design({ voiceDescription: "over the limit" });
  out.limit = "no error";
} catch (e) {
  out.limit = `${e.statusCode} ${JSON.stringify(e.body)}`;
}
console.log(JSON.stringify(out));
)JS";

fs::path npmFolder() {
  return fs::path(test::testBinaryFolder()).parent_path().parent_path().parent_path() / "npm-elevenlabs";
}

TEST(ElevenLabsNpmClient, DesignsCreatesListsAndDeletesAtTheModelServer) {
  fs::path folder = npmFolder();
  const NpmInstall npm = installOnce(folder, "@elevenlabs/elevenlabs-js@2");
  if (npm.status != 0 && looksOffline(npm.output)) GTEST_SKIP() << "npm has no network: " << npm.output.substr(0, 300);
  ASSERT_EQ(npm.status, 0) << npm.output;
  // Names of this run's own: copies of the test run from one build folder at the same time share it.
  const std::string run = "check-" + std::to_string(::getpid());
  const fs::path script = folder / (run + ".mjs");
  test::writeFile(script, kScript);

  ModelServer server(Json{
      {"rules", Json::array({{{"api", "elevenlabs_design"}, {"match", "over the limit"}, {"error", "voice_limit"}}})}});
  fs::path result = folder / (run + ".out");
  test::ChildProcess node("/usr/bin/env", {"node", script.string(), server.url("/eleven")}, {}, result.string());
  ASSERT_EQ(node.wait(std::chrono::seconds(60)), 0) << test::readFile(result);

  Json out = Json::parse(test::readFile(result));
  fs::remove(script);
  fs::remove(result);
  EXPECT_EQ(out["previews"], 1);
  EXPECT_EQ(out["generated"], "generated-1");
  EXPECT_EQ(out["audio"], true);
  EXPECT_EQ(out["voice"], "designed-voice-2");
  EXPECT_EQ(out["name"], "Corvane_male_old_calm_marco_en_us");
  EXPECT_EQ(out["v2"], Json::array({"21m00Tcm4TlvDq8ikWAM", "designed-voice-2"}));
  EXPECT_EQ(out["more"], false);
  EXPECT_EQ(out["v1"], Json::array({"Rachel", "Corvane_male_old_calm_marco_en_us"}));
  EXPECT_EQ(out["deleted"], "ok");
  EXPECT_EQ(out["limit"].get<std::string>().substr(0, 3), "400");
  EXPECT_NE(out["limit"].get<std::string>().find("maximum number of custom voices"), std::string::npos) << out["limit"];

  auto requests = server.requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/eleven/v1/text-to-voice/design");
  EXPECT_EQ(requests[0].header("xi-api-key"), "el-test-key");
  EXPECT_EQ(requests[0].json()["voice_description"],
            "Male, about 60 years old, from Vice City. How they talk: calm and even.");
  EXPECT_EQ(requests[0].json()["auto_generate_text"], true);
  EXPECT_EQ(requests[1].path, "/eleven/v1/text-to-voice");
  EXPECT_EQ(requests[1].json()["generated_voice_id"], "generated-1");
}

}  // namespace
}  // namespace corvane::tools
