// The model test server answered through the program's own HTTP client, as every later test will use it.
#include "tools/model-server/model_server.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <future>

#include "platform/http_client.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"
#include "tools/voice-helper/espeak.h"

namespace corvane::tools {
namespace {

using platform::HttpRequest;
using platform::httpSend;

// Sends one request to the server and hands back its answer, whatever the HTTP status, so tests
// can check a 404 or 503 themselves. A null body sends neither a body nor a Content-Type. When no
// answer comes at all, the test is marked failed and an empty response is returned, so the caller
// runs on to its own checks.
platform::HttpResponse send(const ModelServer& s, std::string method, std::string path, Json body = nullptr,
                            std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  HttpRequest r;
  r.method = std::move(method);
  r.url = s.url(path);
  if (!body.is_null()) {
    r.body = body.dump();
    r.headers.push_back({"Content-Type", "application/json"});
  }
  r.timeout = timeout;
  auto answer = httpSend(r);
  EXPECT_TRUE(answer) << (answer ? "" : answer.error().message);
  return answer ? *answer : platform::HttpResponse{};
}

// A chat request of one user message. The scripted rules of the tests below pick requests by its
// text ("match") or by its model.
Json chatRequest(std::string text, std::string model = "m") {
  return {{"model", model}, {"messages", Json::array({{{"role", "user"}, {"content", text}}})}};
}

// One choice question named "mood"; the answer is looked up under the same name, with a
// probability for each criterion, as in /answers/mood/probabilities/angry.
Json decisionRequest() {
  Json question = {{"type", "choice"}, {"criteria", {{"calm", "x"}, {"angry", "y"}}}};
  return {{"model", "d"}, {"state", Json::object()}, {"questions", {{"mood", question}}}};
}

// Table-driven: each row is one request and a JSON pointer that must resolve in the answer. An
// index in the pointer also checks a length: /data/1/embedding/7 needs a second embedding with at
// least eight numbers, for the two inputs sent.
TEST(ModelServer, EveryApiAnswersInItsWireShape) {
  ModelServer s;
  struct Case {
    const char* method;
    const char* path;
    Json body;
    const char* pointer;  // a member the real service's answer has
  } cases[] = {
      {"POST", "/v1/chat/completions", chatRequest("hi"), "/choices/0/message/content"},
      {"GET", "/v1/models", nullptr, "/data/0/id"},
      {"POST", "/v1/embeddings", {{"model", "e"}, {"input", Json::array({"a", "b"})}}, "/data/1/embedding/7"},
      {"POST",
       "/v1beta/models/gemini-x:generateContent",
       {{"contents", Json::array({{{"role", "user"}, {"parts", Json::array({{{"text", "hi"}}})}}})}},
       "/candidates/0/content/parts/0/text"},
      {"POST",
       "/v1beta/models/emb:embedContent",
       {{"content", {{"parts", Json::array({{{"text", "hi"}}})}}}},
       "/embedding/values/0"},
      {"GET", "/v1beta/models", nullptr, "/models/0/name"},
      {"POST", "/api/chat", {{"model", "llama"}, {"stream", false}, {"messages", Json::array()}}, "/message/content"},
      {"GET", "/api/tags", nullptr, "/models/0/details/family"},
      {"POST", "/api/pull", {{"model", "llama"}, {"stream", false}}, "/status"},
      {"POST", "/api/embeddings", {{"model", "e"}, {"prompt", "hi"}}, "/embedding/0"},
      {"POST", "/api/embed", {{"model", "e"}, {"input", "hi"}}, "/embeddings/0/0"},
      {"POST", "/api/alpha/decisions", decisionRequest(), "/answers/mood/probabilities/angry"},
  };
  for (const auto& c : cases) {
    auto r = send(s, c.method, c.path, c.body);
    EXPECT_EQ(r.status, 200) << c.path;
    // Parsing without exceptions turns a body that is not JSON into a discarded value, so the
    // failure names the path and shows the body.
    Json j = Json::parse(r.body, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << c.path << ": " << r.body;
    EXPECT_TRUE(j.contains(Json::json_pointer(c.pointer))) << c.path << ": " << r.body;
  }
  // One request per row is recorded, in the order sent. Index 11 below is therefore the twelfth
  // row, the decisions call, and must move with it when rows are added or reordered.
  EXPECT_EQ(s.requestCount(), std::size(cases));
  EXPECT_EQ(s.requests()[11].api, "decisions");
}

// The same chat request goes to three paths, and the usage block must carry the field particular
// to each: a cost, the cache-hit tokens, or the prompt token details.
TEST(ModelServer, FlavoursOfUsage) {
  ModelServer s;
  Json asked = chatRequest("hi");
  asked["usage"] = {{"include", true}};
  EXPECT_TRUE(
      Json::parse(send(s, "POST", "/openrouter/api/v1/chat/completions", asked).body)["usage"].contains("cost"));
  EXPECT_TRUE(Json::parse(send(s, "POST", "/deepseek/chat/completions", asked).body)["usage"].contains(
      "prompt_cache_hit_tokens"));
  EXPECT_TRUE(
      Json::parse(send(s, "POST", "/v1/chat/completions", asked).body)["usage"].contains("prompt_tokens_details"));
}

TEST(ModelServer, StreamsAsTheServicesDo) {
  ModelServer s(Json{{"rules", Json::array({{{"reply", "abcdef"}}})}});
  Json streamed = chatRequest("hi");
  streamed["stream"] = true;
  auto sse = send(s, "POST", "/v1/chat/completions", streamed);
  EXPECT_EQ(sse.header("content-type"), "text/event-stream");
  EXPECT_TRUE(sse.body.ends_with("data: [DONE]\n\n"));
  std::string text;
  // Joins the text of the streamed events. The brace in the search string leaves out the closing
  // "data: [DONE]". The JSON starts 6 characters after the match and runs to the blank line, hence
  // the length of end - at - 6; ++at then keeps the same event from being found twice.
  for (std::size_t at = 0; (at = sse.body.find("data: {", at)) != std::string::npos; ++at) {
    Json chunk = Json::parse(sse.body.substr(at + 6, sse.body.find("\n\n", at) - at - 6));
    // A chunk whose delta has no content adds nothing instead of throwing.
    text += chunk["choices"][0]["delta"].value("content", "");
  }
  EXPECT_EQ(text, "abcdef");
  auto lines = send(s, "POST", "/api/chat", chatRequest("hi"));  // Ollama streams unless told not to
  // One JSON object per line, each ended by a newline: four in all for this reply.
  EXPECT_EQ(std::count(lines.body.begin(), lines.body.end(), '\n'), 4);
  // Takes the last line: the search starts at size - 2 to step over the final newline. For
  // "a\nb\n", of size 4, it finds the newline at 1, and the line starts at 2.
  EXPECT_TRUE(Json::parse(lines.body.substr(lines.body.rfind('\n', lines.body.size() - 2) + 1))["done"].get<bool>());
}

// One script serves the whole test, so the order of the sends matters: the rule with "times" 1 is
// spent by the first plain chat request and is gone for those after it.
TEST(ModelServer, ScriptedRules) {
  ModelServer s(Json{{"rules", Json::array({
                                   {{"match", "secret"}, {"status", 401}, {"reply", "bad key"}},
                                   {{"api", "chat"}, {"model", "echo-model"}, {"echo", true}},
                                   {{"api", "chat"}, {"times", 1}, {"reply", "first only"}},
                                   {{"path", "^/broken"}, {"malformed", true}},
                                   {{"path", "^/raw"}, {"body", "plain words"}, {"status", 503}},
                               })}});
  // The word only has to occur in the message. The rule's reply becomes the message of an error
  // object because its status is 401.
  auto unauthorised = send(s, "POST", "/v1/chat/completions", chatRequest("my secret"));
  EXPECT_EQ(unauthorised.status, 401);
  EXPECT_EQ(Json::parse(unauthorised.body)["error"]["message"], "bad key");
  // Were the echo rule passed over, the once-only rule after it would answer "first only" here.
  EXPECT_EQ(Json::parse(send(s, "POST", "/v1/chat/completions", chatRequest("say this", "echo-model"))
                            .body)["choices"][0]["message"]["content"],
            "say this");
  EXPECT_EQ(
      Json::parse(send(s, "POST", "/v1/chat/completions", chatRequest("x")).body)["choices"][0]["message"]["content"],
      "first only");
  // The same request again: with the once-only rule used up, the server falls back to its built-in
  // reply.
  EXPECT_EQ(
      Json::parse(send(s, "POST", "/v1/chat/completions", chatRequest("x")).body)["choices"][0]["message"]["content"],
      "Hello from the model test server.");
  EXPECT_TRUE(
      Json::parse(send(s, "POST", "/broken/chat/completions", chatRequest("x")).body, nullptr, false).is_discarded());
  // "body" is sent as it stands, with no JSON around it, and goes together with a status of the
  // rule's choice.
  auto raw = send(s, "POST", "/raw/chat/completions", chatRequest("x"));
  EXPECT_EQ(raw.status, 503);
  EXPECT_EQ(raw.body, "plain words");
  EXPECT_EQ(send(s, "GET", "/nothing/here").status, 404);
}

TEST(ModelServer, DelayDropAndRecording) {
  ModelServer s(
      Json{{"rules", Json::array({{{"path", "^/slow"}, {"delay_ms", 3000}}, {{"path", "^/drop"}, {"drop", true}}})}});
  // The client gives up after 300 ms, well before the 3000 ms delay is over, so httpSend returns
  // an error and no response.
  HttpRequest slow{.method = "POST",
                   .url = s.url("/slow/chat/completions"),
                   .headers = {},
                   .body = chatRequest("x").dump(),
                   .timeout = std::chrono::milliseconds(300),
                   .maxBody = 1024};
  EXPECT_FALSE(httpSend(slow));
  HttpRequest dropped = slow;
  dropped.url = s.url("/drop/chat/completions");
  // The copy would keep the 300 ms limit, and a mere timeout could then pass for a dropped
  // connection; 20 s leaves room for the drop itself to end the request.
  dropped.timeout = std::chrono::seconds(20);
  EXPECT_FALSE(httpSend(dropped));
  // The slow request does not hold up another connection.
  EXPECT_EQ(send(s, "POST", "/v1/chat/completions", chatRequest("y")).status, 200);

  HttpRequest withHeaders{.method = "POST",
                          .url = s.url("/v1/chat/completions"),
                          .headers = {{"Authorization", "Bearer k1"}, {"X-Title", "t"}},
                          .body = "{}",
                          .timeout = std::chrono::seconds(20),
                          .maxBody = 1 << 20};
  ASSERT_TRUE(httpSend(withHeaders));
  // The latest request is the one just sent. Its headers are found by lower-case names although
  // they went out as "Authorization" and "X-Title".
  auto last = s.requests().back();
  EXPECT_EQ(last.header("authorization"), "Bearer k1");
  EXPECT_EQ(last.header("x-title"), "t");
  EXPECT_EQ(last.body, "{}");
}

TEST(ModelServer, ControlRoutesForOtherProcesses) {
  ModelServer s;
  // A rule is posted as a bare object, without the "rules" array a whole script has, and holds for
  // the chat request that follows.
  EXPECT_EQ(send(s, "POST", "/_control/rules", Json{{"reply", "from control"}}).status, 200);
  send(s, "POST", "/v1/chat/completions", chatRequest("x"));
  Json recorded = Json::parse(send(s, "GET", "/_control/requests").body);
  // Exactly one: the calls to the control routes are not recorded themselves, neither the rule
  // posted before nor this one.
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0]["api"], "chat");
  EXPECT_EQ(send(s, "POST", "/_control/reset", Json::object()).status, 200);
  EXPECT_EQ(s.requestCount(), 0u);
}

// A rule's "clip" answers exact audio in each speech kind's own form: the rate, the number of samples and
// their values (a tone, or a steady level with hz 0), in place of espeak-ng's speech.
TEST(ModelServer, SpeechClipsAreExactAudio) {
  // The expected sample count is the clip's own "samples", or rate times seconds: 16000 * 0.5 =
  // 8000 and 22050 * 2 = 44100. The first row gives no "hz" and expects a 220 Hz tone: at sample
  // 100 it has run 220 * 100 / 16000 = 1.375 turns, so the value is 3000 * sin(135 degrees), cut
  // to 2121.
  struct Case {
    const char* path;
    Json body;
    Json clip;
    int rate;
    std::size_t samples;
    std::int16_t at100;  // the 101st sample
  } cases[] = {
      {"/v1/audio/speech",
       {{"input", "Evening."}, {"voice", "alloy"}},
       {{"rate", 16000}, {"seconds", 0.5}, {"amplitude", 3000}},
       16000,
       8000,
       static_cast<std::int16_t>(3000 * std::sin(2 * 3.14159265358979 * 220 * 100 / 16000))},
      {"/v1/audio/speech",
       {{"input", "x"}},
       {{"rate", 1}, {"samples", 12000}, {"amplitude", 1000}, {"hz", 0}},
       1,
       12000,
       1000},
      {"/v1/audio/speech",
       {{"input", "x"}},
       {{"rate", 400000}, {"samples", 400000}, {"amplitude", -20}, {"hz", 0}},
       400000,
       400000,
       -20},
      {"/eleven/v1/text-to-speech/v1",
       {{"text", "x"}},
       {{"rate", 22050}, {"seconds", 2}, {"amplitude", 500}, {"hz", 0}},
       22050,
       44100,
       500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + (" " + c.clip.dump()));
    // A fresh server per row, so no clip rule of an earlier row can answer this one.
    ModelServer s(Json{{"rules", Json::array({{{"path", "speech"}, {"clip", c.clip}}})}});
    auto answer = send(s, "POST", c.path, c.body);
    ASSERT_EQ(answer.status, 200);
    int rate = c.rate;
    std::string samples = answer.body;
    // This route answers a WAV file, whose rate is read from the file; it is zeroed first so that
    // the row's own number cannot pass the check. The other route sends bare samples without a
    // header, where the number of samples shows the rate: 2 s at 22050 make 44100.
    if (std::string_view(c.path).ends_with("/audio/speech")) {
      ASSERT_TRUE(answer.body.starts_with("RIFF"));
      rate = 0;
      samples = wavSamples(answer.body, rate);
    }
    EXPECT_EQ(rate, c.rate);
    ASSERT_EQ(samples.size(), 2 * c.samples);
    // Joins two bytes, low one first, into a signed 16-bit sample. The casts to unsigned char stop
    // a byte of 0x80 or more from spreading its sign over the high half: EC FF becomes 0xFFEC,
    // which is -20.
    auto sample = [&](std::size_t k) {
      return static_cast<std::int16_t>(static_cast<unsigned char>(samples[2 * k]) |
                                       static_cast<unsigned char>(samples[2 * k + 1]) << 8);
    };
    EXPECT_EQ(sample(100), c.at100);
  }
}

// A held answer goes out only once the test releases its name; other requests are answered meanwhile,
// and a released name stays released.
TEST(ModelServer, HeldAnswersWaitForTheirRelease) {
  ModelServer s(Json{{"rules", Json::array({{{"match", "held"}, {"hold", "h"}, {"reply", "let go"}}})}});
  // On a thread of its own, since send blocks until the release. The future is declared after the
  // server and so is destroyed first, and its destructor waits for the send: even when an
  // assertion leaves early, the server outlives the request.
  auto first =
      std::async(std::launch::async, [&] { return send(s, "POST", "/v1/chat/completions", chatRequest("held")); });
  // The held request must have arrived before the next one is sent, or the two might not overlap
  // and the count of 2 below would depend on timing.
  ASSERT_TRUE(test::waitUntil([&] { return s.requestCount() == 1; }));
  EXPECT_EQ(Json::parse(
                send(s, "POST", "/v1/chat/completions", chatRequest("free")).body)["choices"][0]["message"]["content"],
            "Hello from the model test server.");
  // A zero wait only asks for the state: the held request is still open although a later one has
  // been answered.
  EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_EQ(s.mostAtOnce("chat"), 2);
  // Must come before first.get(), which would otherwise block until the client's 20 s ran out.
  s.release("h");
  auto answer = first.get();
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(Json::parse(answer.body)["choices"][0]["message"]["content"], "let go");
  // Released for good: the next one is not held (the client's 20 s would end first).
  EXPECT_EQ(send(s, "POST", "/v1/chat/completions", chatRequest("held again")).status, 200);
  ASSERT_TRUE(s.answerStarted("chat"));

  // Through the control route, as a test in another process releases it.
  ModelServer other(Json{{"rules", Json::array({{{"hold", "h2"}}})}});
  // This rule has no "match", so it holds this plain request too.
  auto waiting =
      std::async(std::launch::async, [&] { return send(other, "POST", "/v1/chat/completions", chatRequest("x")); });
  ASSERT_TRUE(test::waitUntil([&] { return other.requestCount() == 1; }));
  // The request is recorded while its answer has not begun, so arrival and answer can be told
  // apart.
  EXPECT_FALSE(other.answerStarted("chat"));
  EXPECT_EQ(send(other, "POST", "/_control/release", {{"hold", "h2"}}).status, 200);
  EXPECT_EQ(waiting.get().status, 200);
}

// The speech services' account voices: designs become voices only once published or created, lists show
// what the account holds, deletes take them away, and the services' limits answer in their own words.
TEST(ModelServer, AccountVoicesAsBothServicesKeepThem) {
  // Two slots for made voices. The voice the account starts with takes none of them: Corvane_x and
  // the clone both fit beside it further down, and only the third publish is refused.
  ModelServer s(Json{{"voice_slots", 2}});
  auto body = [](const platform::HttpResponse& r) { return Json::parse(r.body, nullptr, false); };
  auto design = send(s, "POST", "/inworld/voices/v1/voices:design", {{"designPrompt", "calm"}, {"previewText", "Hi."}});
  ASSERT_EQ(design.status, 200);
  std::string preview = body(design)["previewVoices"][0]["voiceId"];
  EXPECT_FALSE(body(design)["previewVoices"][0]["previewAudio"].get<std::string>().empty());
  EXPECT_EQ(body(send(s, "GET", "/inworld/voices/v1/voices"))["voices"].size(), 1u);  // a preview is no voice yet
  auto published = send(s, "POST", "/inworld/voices/v1/voices/" + preview + ":publish", {{"displayName", "Corvane_x"}});
  ASSERT_EQ(published.status, 200);
  // The voice id is built from the display name, which is why the delete near the end can spell it
  // out.
  EXPECT_EQ(body(published)["voiceId"], "corvane-test__Corvane_x");
  // Publishing uses the preview up, so the same id is unknown the second time.
  EXPECT_EQ(send(s, "POST", "/inworld/voices/v1/voices/" + preview + ":publish", {{"displayName", "again"}}).status,
            404);
  EXPECT_EQ(body(send(s, "GET", "/inworld/voices/v1/voices"))["voices"][1]["displayName"], "Corvane_x");

  auto el = send(s, "POST", "/eleven/v1/text-to-voice/design", {{"voice_description", "gruff"}});
  // Creating the voice needs this id from the design's answer; the design alone adds nothing to
  // the account.
  std::string generated = body(el)["previews"][0]["generated_voice_id"];
  auto created =
      send(s, "POST", "/eleven/v1/text-to-voice", {{"voice_name", "Gruff"}, {"generated_voice_id", generated}});
  ASSERT_EQ(created.status, 200);
  std::string id = body(created)["voice_id"];
  Json v2 = body(send(s, "GET", "/eleven/v2/voices"));
  // The opening voice and Gruff: the voice published to Inworld above is not among them, as each
  // service keeps its own list.
  EXPECT_EQ(v2["voices"].size(), 2u);
  EXPECT_EQ(v2["has_more"], false);
  EXPECT_EQ(body(send(s, "GET", "/eleven/v1/voices"))["voices"][1]["name"], "Gruff");
  EXPECT_EQ(send(s, "DELETE", "/eleven/v1/voices/" + id).status, 200);
  // Deleting twice is an error of its own here, a 400 with a status word and not a 404.
  auto gone = send(s, "DELETE", "/eleven/v1/voices/" + id);
  EXPECT_EQ(gone.status, 400);
  EXPECT_EQ(body(gone)["detail"]["status"], "voice_does_not_exist");

  // The second Inworld slot, then the plan's limit.
  ASSERT_EQ(send(s, "POST", "/inworld/voices/v1/voices:clone", {{"displayName", "Clone"}}).status, 200);
  // Designing still works with both slots taken; the limit is met only on publishing.
  std::string next =
      body(send(s, "POST", "/inworld/voices/v1/voices:design", {{"designPrompt", "x"}}))["previewVoices"][0]["voiceId"];
  auto full = send(s, "POST", "/inworld/voices/v1/voices/" + next + ":publish", {{"displayName", "Third"}});
  EXPECT_EQ(full.status, 400);
  EXPECT_NE(full.body.find("maximum number of custom voices"), std::string::npos) << full.body;
  EXPECT_EQ(send(s, "DELETE", "/inworld/voices/v1/voices/corvane-test__Corvane_x").status, 200);
  // The refused publish left the preview in place, so the same id goes through once the delete has
  // freed a slot.
  EXPECT_EQ(send(s, "POST", "/inworld/voices/v1/voices/" + next + ":publish", {{"displayName", "Third"}}).status, 200);

  struct Case {
    const char* error;
    int status;
    const char* text;
  } cases[] = {{"rate_limit", 429, "try again in 7 seconds"},
               {"voice_limit", 400, "maximum number of custom voices"},
               {"forbidden", 403, "voices_write"}};
  for (const auto& c : cases) {
    // setScript puts a new script in place of the last, so each pass sees only its own error. The
    // 7 comes back in the wording of the rate limit.
    s.setScript({{"rules", Json::array({{{"api", "elevenlabs_design"}, {"error", c.error}, {"retry_seconds", 7}}})}});
    auto answer = send(s, "POST", "/eleven/v1/text-to-voice/design", {{"voice_description", "x"}});
    EXPECT_EQ(answer.status, c.status) << c.error;
    EXPECT_NE(answer.body.find(c.text), std::string::npos) << answer.body;
  }
  // With no preview the answer still has the field, as an empty array.
  s.setScript({{"rules", Json::array({{{"api", "inworld_design"}, {"no_preview", true}}})}});
  EXPECT_EQ(body(send(s, "POST", "/inworld/voices/v1/voices:design", {{"designPrompt", "x"}}))["previewVoices"],
            Json::array());
}

}  // namespace
}  // namespace corvane::tools

namespace corvane::tools {
namespace {

// The program other processes use: a script file, a port file, and the same answers.
TEST(ModelServerProgram, RunsFromAScriptFile) {
  // Declared before the child process, so the folder with its script, port and output files is
  // removed only after the process object is gone.
  test::TempFolder dir;
  test::writeFile(dir / "script.json", R"({"rules": [{"api": "chat", "reply": "from the file"}]})");
  // Three levels up from the test binary's folder, then down to the tool: from build/a/b/c this
  // gives build/tools/model-server/model-server.
  auto program = std::filesystem::path(test::testBinaryFolder()).parent_path().parent_path().parent_path() / "tools" /
                 "model-server" / "model-server";
  test::ChildProcess server(program.string(),
                            {"--script", (dir / "script.json").string(), "--port-file", (dir / "port").string()}, {},
                            (dir / "out").string());
  // A file can exist before anything is written to it, so its size is checked as well.
  ASSERT_TRUE(test::waitUntil(
      [&] { return std::filesystem::exists(dir / "port") && std::filesystem::file_size(dir / "port") > 0; }));
  std::string port = test::readFile(dir / "port");
  // Cuts the trailing newline, which would break the URL: in "8123\n" the last other character is
  // at 3, so the erase starts at 4.
  port.erase(port.find_last_not_of("\n") + 1);
  auto answer = platform::httpSend({.method = "POST",
                                    .url = "http://127.0.0.1:" + port + "/v1/chat/completions",
                                    .headers = {},
                                    .body = R"({"model":"m","messages":[]})"});
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(Json::parse(answer->body)["choices"][0]["message"]["content"], "from the file");
  server.kill();
}

}  // namespace
}  // namespace corvane::tools
