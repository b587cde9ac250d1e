// The model test server checked by a client we did not write: the npm "openai" package sends its
// requests to the server and parses the answers. The package is installed under the build folder on the
// first run; the test is skipped only when npm cannot reach its registry.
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
import OpenAI from "openai";
const client = new OpenAI({ apiKey: "sk-test-key", baseURL: process.argv[2], maxRetries: 0 });
const out = {};
const chat = await client.chat.completions.create({
  model: "test-model-a", messages: [{ role: "user", content: "ping" }], max_tokens: 50 });
out.chat = chat.choices[0].message.content;
out.usage = chat.usage.total_tokens;
const models = await client.models.list();
out.models = models.data.map((m) => m.id);
const emb = await client.embeddings.create({ model: "embed", input: ["a", "b"] });
out.embeddings = emb.data.map((e) => e.embedding.length);
const stream = await client.chat.completions.create({
  model: "test-model-a", messages: [{ role: "user", content: "ping" }], stream: true });
let streamed = "";
for await (const chunk of stream) streamed += chunk.choices[0]?.delta?.content ?? "";
out.streamed = streamed;
try {
  await client.chat.completions.create({ model: "denied", messages: [{ role: "user", content: "x" }] });
  out.denied = "no error";
} catch (e) {
  out.denied = `${e.status} ${e.message}`;
}
console.log(JSON.stringify(out));
)JS";

fs::path npmFolder() {
  // tests/tools/model-server under the build folder: the package lives in <build>/npm-openai.
  return fs::path(test::testBinaryFolder()).parent_path().parent_path().parent_path() / "npm-openai";
}

TEST(OpenAINpmClient, TalksToTheModelServer) {
  fs::path folder = npmFolder();
  const NpmInstall npm = installOnce(folder, "openai@6");
  if (npm.status != 0 && looksOffline(npm.output)) GTEST_SKIP() << "npm has no network: " << npm.output.substr(0, 300);
  ASSERT_EQ(npm.status, 0) << npm.output;
  // Names of this run's own: copies of the test run from one build folder at the same time share it.
  const std::string run = "check-" + std::to_string(::getpid());
  const fs::path script = folder / (run + ".mjs");
  test::writeFile(script, kScript);

  ModelServer server(Json{{"rules", Json::array({{{"model", "denied"}, {"status", 401}, {"reply", "Incorrect API key"}},
                                                 {{"api", "chat"}, {"reply", "pong"}}})},
                          {"models", Json::array({"alpha", "beta"})}});
  fs::path result = folder / (run + ".out");
  test::ChildProcess node("/usr/bin/env", {"node", script.string(), server.url("/v1")}, {}, result.string());
  ASSERT_EQ(node.wait(std::chrono::seconds(60)), 0) << test::readFile(result);

  Json out = Json::parse(test::readFile(result));
  fs::remove(script);
  fs::remove(result);
  EXPECT_EQ(out["chat"], "pong");
  EXPECT_GT(out["usage"].get<int>(), 0);
  EXPECT_EQ(out["models"], Json::array({"alpha", "beta"}));
  EXPECT_EQ(out["embeddings"], Json::array({8, 8}));
  EXPECT_EQ(out["streamed"], "pong");
  EXPECT_EQ(out["denied"].get<std::string>().substr(0, 3), "401");
  EXPECT_NE(out["denied"].get<std::string>().find("Incorrect API key"), std::string::npos);

  auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().header("authorization"), "Bearer sk-test-key");
  EXPECT_EQ(requests.front().json()["max_tokens"], 50);
}

}  // namespace
}  // namespace corvane::tools
