// The model test server's transcription endpoint hears real speech: espeak-ng says a sentence, sox makes
// it the 16 kHz mono WAV a program sends, and Debian's pocketsphinx writes it down.
#include "tools/model-server/transcription.h"

#include <gtest/gtest.h>

#include "platform/http_client.h"
#include "tests/support/temp_folder.h"
#include "tools/model-server/model_server.h"
#include "tools/voice-helper/espeak.h"

namespace corvane::tools {
namespace {

// Builds multipart forms by hand, posts them to a ModelServer running in the test and judges the
// status and text that come back. The speech is made once by spoken() and shared by the cases;
// form() wraps it, transcribe() posts it and heardText() unpacks the answer. A second test hands
// the same kind of body straight to formPart, with no server between. The boundary is shared
// because the header that names it and the body that uses it must agree.
const std::string kBoundary = "scene0123456789";

// The sentence as the microphone would have recorded it.
std::string spoken(const test::TempFolder& folder, const std::string& sentence) {
  const auto raw = folder / "raw.wav", wav = folder / "said.wav";
  EXPECT_EQ(runTool("espeak-ng", {"-w", raw.string(), sentence}, {}).status, 0);
  // The arguments set the rate, the channel count and the bits a sample.
  EXPECT_EQ(runTool("sox", {"-q", raw.string(), "-r", "16000", "-c", "1", "-b", "16", wav.string()}, {}).status, 0);
  return test::readFile(wav);
}

std::string form(const std::string& file) {
  std::string body = "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\nwhisper-1\r\n";
  // An empty file leaves the whole part out instead of sending an empty one; the 400 case and the
  // nullopt check for "file" rest on this.
  if (!file.empty())
    body += "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"speech.wav\"\r\n" +
            "Content-Type: audio/wav\r\n\r\n" + file + "\r\n";
  // The line break before a delimiter belongs to the delimiter, so the file comes back without it.
  return body + "--" + kBoundary + "--\r\n";
}

platform::HttpResponse transcribe(const ModelServer& server, const std::string& file) {
  auto answer = platform::httpSend({.method = "POST",
                                    .url = server.url("/v1/audio/transcriptions"),
                                    .headers = {{"Content-Type", "multipart/form-data; boundary=" + kBoundary}},
                                    .body = form(file)});
  EXPECT_TRUE(answer) << (answer ? "" : answer.error().message);
  // Without an answer the caller gets a default response, and its own checks run on that.
  return answer ? *answer : platform::HttpResponse{};
}

std::string heardText(const platform::HttpResponse& answer) {
  // Parsing without exceptions gives a discarded value for bad JSON, which is no object. The body
  // then comes back in angle brackets, so it can't pass for the empty text of speech that matched
  // no phrase.
  Json j = Json::parse(answer.body, nullptr, false);
  return j.is_object() && j.contains("text") && j["text"].is_string() ? j["text"].get<std::string>()
                                                                      : "<" + answer.body + ">";
}

TEST(Transcription, ThePhraseSaidIsHeardAndNoOtherWords) {
  test::TempFolder folder("heard");
  const std::string said = spoken(folder, "where is the bus station");
  const Json listening = Json::array({"what time is it", "where is the bus station", "good morning"});
  const Json decoys = Json::array({"what time is it", "good morning"});
  struct Case {
    const char* what;
    Json rule;
    std::string audio;
    int status;
    std::string text;
  } cases[] = {
      {"among the phrases", {{"api", "transcription"}, {"phrases", listening}}, said, 200, "where is the bus station"},
      {"not among them", {{"api", "transcription"}, {"phrases", decoys}}, said, 200, ""},
      {"a scripted reply", {{"api", "transcription"}, {"reply", "Scripted words."}}, said, 200, "Scripted words."},
      {"no audio part", {{"api", "transcription"}, {"phrases", listening}}, "", 400, ""},
      {"a phrase that is not words",
       {{"api", "transcription"}, {"phrases", Json::array({"a; public <x> = b"})}},
       said,
       500,
       ""},
  };
  for (const auto& c : cases) {
    // A server for each case, so the request list below holds this case's request alone.
    ModelServer server(Json{{"rules", Json::array({c.rule})}});
    auto answer = transcribe(server, c.audio);
    EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
    if (c.status == 200) {
      EXPECT_EQ(heardText(answer), c.text) << c.what;
    }
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].api, "transcription") << c.what;
  }
}

TEST(Transcription, FormPartsAreFoundByName) {
  const std::string type = "multipart/form-data; boundary=" + kBoundary;
  // A line break inside the contents does not end the part.
  EXPECT_EQ(formPart(type, form("RIFF..bytes\r\nwith a line break"), "file"), "RIFF..bytes\r\nwith a line break");
  EXPECT_EQ(formPart(type, form("x"), "model"), "whisper-1");
  EXPECT_EQ(formPart(type, form(""), "file"), std::nullopt);
  EXPECT_EQ(formPart("multipart/form-data", form("x"), "file"), std::nullopt);
  // With no closing delimiter the part counts as missing; "cut off" is not handed back as if
  // complete.
  EXPECT_EQ(
      formPart(type, "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\ncut off", "file"),
      std::nullopt);
}

}  // namespace
}  // namespace corvane::tools
