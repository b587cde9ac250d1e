// Scene descriptions from a fixture image through the real capture backend, the AI client and the model
// test server.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/capture.h"
#include "program/ai/scene.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "tests/program/ai/ai_fixture.h"
#include "tests/program/ai/scene_prompt.h"
#include "tests/support/build_paths.h"

namespace corvane::ai {
namespace {

std::filesystem::path fixture(std::string_view name) {
  return corvane::test::testsRoot() / "program/ai/fixtures" / name;
}

// A description needs a vision role, a known game process, a picture to capture and a prompt, so
// SetUp provides all four. TearDown undoes the port, the capture file and the process id, which
// would otherwise reach beyond this test.
class Scenes : public test::AIFixture {
 protected:
  void SetUp() override {
    AIFixture::SetUp();
    updateConfig([](Config& c) { c.Roles["vision"] = test::role("openrouter", {{"vision-model", 0}}); });
    Program::current().setGamePid(4242);
    platform::setCaptureFile(fixture("street.png"));
    test::promptScenesWith([](const SceneVars& vars) -> Result<std::string> {
      // Puts the previous description into the prompt, so that a test can see in the request
      // whether it was handed on.
      return "Describe " + vars.Place + (vars.Previous.empty() ? "" : " after: " + vars.Previous);
    });
  }
  void TearDown() override {
    portOf<WebPort>().replace(nullptr);
    platform::setCaptureFile({});
    Program::current().setGamePid(0);
  }
  // The image part of the last request, decoded.
  platform::Image sentImage() {
    // The request carries the prompt text as content part 0 and the picture as part 1.
    Json body = server.requests().back().json();
    std::string url = body["messages"][0]["content"][1]["image_url"]["url"];
    const std::string prefix = "data:image/jpeg;base64,";
    EXPECT_TRUE(url.starts_with(prefix));
    std::string b64 = url.substr(prefix.size()), bytes;
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : b64) {
      if (c == '=') break;
      auto at = std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/").find(c);
      // Each character adds 6 bits, and a byte is taken off the top once 8 are there: after "TW"
      // there are 12 bits, the upper 8 give 77 ('M') and 4 wait for the next character. Older bits
      // stay in acc, which is why the byte is masked; being unsigned, acc can shift them out
      // without harm.
      acc = (acc << 6) | static_cast<std::uint32_t>(at);
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        bytes += static_cast<char>((acc >> bits) & 0xFF);
      }
    }
    auto path = folder / "sent.jpg";
    // The unnamed stream closes at the end of this statement, so the file is complete before it is
    // read back.
    std::ofstream(path, std::ios::binary) << bytes;
    auto image = platform::readImageFile(path);
    EXPECT_TRUE(image);
    // An ASSERT cannot be used in a function that returns a value; the empty image makes the
    // caller's size checks fail instead.
    return image ? *image : platform::Image{};
  }
};

TEST_F(Scenes, AFixtureImageIsDescribedAndKept) {
  // The first rule answers once and the second takes over from then on, so the two descriptions
  // get different replies.
  server.setScript({{"rules", Json::array({{{"reply", "  A sunlit corner of Ocean Drive.\n"}, {"times", 1}},
                                           {{"reply", "Now it rains."}}})}});
  ASSERT_TRUE(describeSceneOnce());
  Scene scene = sceneState();
  EXPECT_EQ(scene.Description, "A sunlit corner of Ocean Drive.");
  EXPECT_FALSE(scene.At.isZero());
  EXPECT_FALSE(scene.Jpeg.empty());
  Json body = server.requests().back().json();
  EXPECT_EQ(body["model"], "vision-model");
  EXPECT_EQ(body["messages"][0]["role"], "user");
  EXPECT_EQ(body["messages"][0]["content"][0]["text"], "Describe Vice City") << "no snapshot yet";
  auto sent = sentImage();
  EXPECT_EQ(sent.Width, 1024);
  EXPECT_EQ(sent.Height, 576);

  ASSERT_TRUE(describeSceneOnce());
  EXPECT_EQ(server.requests().back().json()["messages"][0]["content"][0]["text"],
            "Describe Vice City after: A sunlit corner of Ocean Drive.");
  EXPECT_EQ(sceneDescription(), "Now it rains.");
}

// A failed attempt must leave the last good description in place. The opening call uses up the
// one-time rule, so any later request reaches the rule with status 500.
TEST_F(Scenes, FailuresKeepTheOldDescription) {
  server.setScript({{"rules", Json::array({{{"reply", "The old view."}, {"times", 1}},
                                           {{"status", 500}, {"reply", "overloaded"}}})}});
  ASSERT_TRUE(describeSceneOnce());
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string error;  // its beginning
  } cases[] = {
      {"no game process", [] { Program::current().setGamePid(0); }, "game process unknown"},
      {"no window", [] { platform::setCaptureFile(fixture("missing.png")); }, "game window not found"},
      {"the model fails", [] {}, "HTTP 500"},
  };
  for (const auto& c : cases) {
    // Restores a working setup before each case, so that the case's own change is the only cause
    // of failure. The last case changes nothing and gets as far as the server.
    Program::current().setGamePid(4242);
    platform::setCaptureFile(fixture("street.png"));
    c.arrange();
    auto done = describeSceneOnce();
    ASSERT_FALSE(done) << c.name;
    EXPECT_NE(done.error().message.find(c.error), std::string::npos) << c.name << ": " << done.error().message;
    EXPECT_EQ(sceneDescription(), "The old view.") << c.name;
  }
}

// Pixel i holds the values i*10 to i*10+3. Halving 4x2 keeps pixels 0 and 2 of the first row,
// giving 0..3 and 20..23: pixels are picked, not averaged, as a mean of pixels 0 and 1 would start
// with 5.
TEST(SceneImages, DownscaleAndQueue) {
  platform::Image wide{.Width = 4, .Height = 2, .RGBA = {}};
  for (int i = 0; i < 8; ++i)
    for (int ch = 0; ch < 4; ++ch) wide.RGBA.push_back(static_cast<std::uint8_t>(i * 10 + ch));
  auto half = platform::downscale(wide, 2);
  EXPECT_EQ(half.Width, 2);
  EXPECT_EQ(half.Height, 1);
  EXPECT_EQ(half.RGBA, (std::vector<std::uint8_t>{0, 1, 2, 3, 20, 21, 22, 23}));
  EXPECT_EQ(platform::downscale(wide, 8).Width, 4) << "never wider";
  EXPECT_EQ(base64({'M', 'a', 'n'}), "TWFu");
  EXPECT_EQ(base64({'M', 'a'}), "TWE=");
  EXPECT_EQ(base64({'M'}), "TQ==");

  Program program;
  EXPECT_TRUE(requestScene());
  // Nothing in this test takes the first request, so the second is turned down instead of queued.
  EXPECT_FALSE(requestScene()) << "one request waits at most";
}

}  // namespace
}  // namespace corvane::ai
