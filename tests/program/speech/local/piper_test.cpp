// The Piper engine with a stand-in Piper (espeak-ng's samples, raw) installed from the loopback file
// server: the installer, the arguments a voice string gives, the output's edge, a hung process killed at
// the limit on the program's clock, the accent voices and the names that may become paths.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "program/base/hub.h"
#include "program/npcs/npc.h"
#include "program/speech/local/piper.h"
#include "program/speech/synth.h"
#include "tests/program/speech/local/local_fixture.h"

namespace corvane::speech::test {
namespace {

const std::vector<std::string> kL2Arctic = {"ABA",  "YBAA", "SKA",   "ZHAA", "BWC", "TXHC", "HKK",  "YKWK",
                                            "HQTV", "TLV",  "LXC",   "NCC",  "HJK", "YDCK", "PNV",  "THV",
                                            "EBVS", "ERMS", "MBMPS", "NJS",  "ASI", "RRBI", "SVBI", "TNI"};

class Piper : public LocalFixture {
 protected:
  // The release and voices on the file server, as the real hosts lay them out.
  void SetUp() override {
    // This override replaces the base SetUp, so without the explicit call the base fixture's own
    // preparation would be skipped.
    LocalFixture::SetUp();
    auto& table = downloadTable();
    table.Piper = {files.url("/rhasspy/piper_windows_amd64.zip"),
                   serve("/rhasspy/piper_windows_amd64.zip", {"piper-zip"})};
    table.PiperVoices = files.url("/voices/v1.0.0");
    voice("en_US-l2arctic-medium", kL2Arctic);
    voice("en_US-joe-medium", {});
    voice("en_US-amy-medium", {});
  }
  // Splits the name at its first and last hyphen and builds the folder from the parts:
  // en_US-l2arctic-medium goes to en/en_US/l2arctic/medium. The name needs two hyphens, and an
  // empty speaker list makes a voice without named speakers.
  void voice(const std::string& name, std::vector<std::string> speakers) {
    auto parts = std::vector<std::string>{};
    std::string locale = name.substr(0, name.find('-'));
    // The length leaves out the locale and the hyphen on either side: for en_US-l2arctic-medium
    // the last hyphen is at 14, so 14 - 5 - 1 = 8 characters from position 6 give l2arctic.
    std::string middle = name.substr(locale.size() + 1, name.rfind('-') - locale.size() - 1);
    std::string quality = name.substr(name.rfind('-') + 1);
    auto dir = served.path() / "voices/v1.0.0" / locale.substr(0, 2) / locale / middle / quality;
    std::vector<std::string> args = {"voice", dir.string(), name};
    args.insert(args.end(), speakers.begin(), speakers.end());
    // A fatal failure here is raised during SetUp, so GoogleTest doesn't go on to run the test
    // body without its voices.
    ASSERT_TRUE(fixture(args));
  }
  // Installs and waits for the end. installPiper returns while the work still runs in the
  // background, so its result says just that the job was accepted; success shows in the status,
  // whose error has to be empty once installing is false. A test that expects a failed install
  // can't use this helper.
  void install(const std::vector<std::string>& voices) {
    ASSERT_TRUE(installPiper(voices));
    ASSERT_TRUE(corvane::test::waitUntil([] { return !piperStatus()["installing"].get<bool>(); }, 60s));
    ASSERT_EQ(piperStatus()["error"], "");
  }
  Json lastCall() {
    auto calls = records(piperExe().parent_path() / "calls.jsonl");
    return calls.empty() ? Json() : calls.back();
  }
};

npcs::NPC person(std::string key, bool male, std::string heritage) {
  npcs::NPC n;
  n.Key = std::move(key);
  n.Male = male;
  n.Appearance.Heritage = std::move(heritage);
  return n;
}

TEST_F(Piper, InstallsTheReleaseAndTheVoicesAndReportsThem) {
  EXPECT_EQ(piperStatus()["state"], "not installed");
  // The list mixes a plain name, a name with its file extension and a blank entry. The extension
  // is dropped and the blank is skipped, so two voices are reported, in alphabetical order.
  install({"en_US-l2arctic-medium", "en_US-joe-medium.onnx", "  "});
  Json status = piperStatus();
  EXPECT_EQ(status["state"], "installed");
  EXPECT_EQ(status["voices"], Json::array({"en_US-joe-medium", "en_US-l2arctic-medium"}));
  EXPECT_EQ(status["starter"].size(), 5u);
  EXPECT_EQ(status["more"].size(), 13u);
  EXPECT_FALSE(std::filesystem::exists(folder / "piper" / "piper_windows_amd64.zip"));
  EXPECT_TRUE(piperReady());
  // The feed line follows the end of the install.
  EXPECT_TRUE(corvane::test::waitUntil([] {
    // The feed may still be empty on an early poll, and back() on an empty container is undefined,
    // hence the test before it.
    auto feed = feedSnapshot();
    return !feed.empty() && feed.back().Text == "Piper installed with 2 voice models";
  }));
  // A voice already there is not fetched again.
  int before = files.count("/voices/v1.0.0/en/en_US/joe/medium/en_US-joe-medium.onnx");
  install({"en_US-joe-medium"});
  EXPECT_EQ(files.count("/voices/v1.0.0/en/en_US/joe/medium/en_US-joe-medium.onnx"), before);
}

TEST_F(Piper, ARefusedOrDamagedReleaseIsReportedAndNothingUnpacked) {
  // SetUp has already filled in the table, so replacing the checksum alone keeps the address
  // working: the download completes and the comparison afterwards is what fails.
  downloadTable().Piper.SHA256 = std::string(64, '0');
  // The request itself is accepted even though the install will fail. The reason turns up later in
  // the status, which is why the wait and the check are written out here.
  ASSERT_TRUE(installPiper({}));
  ASSERT_TRUE(corvane::test::waitUntil([] { return !piperStatus()["installing"].get<bool>(); }, 60s));
  EXPECT_EQ(piperStatus()["error"], "downloading Piper (about 22 MB): the download is damaged (checksum mismatch)");
  EXPECT_EQ(piperStatus()["state"], "not installed");
  EXPECT_TRUE(piperExe().empty());
}

TEST_F(Piper, AVoiceStringGivesItsSpeakerAndLengthScale) {
  install({"en_US-l2arctic-medium", "en_US-joe-medium"});
  const std::string model = (folder / "piper/voices/en_US-l2arctic-medium.onnx").string();
  // Pairs a voice string with the complete argument list in order. A speaker name turns into its
  // number, a number passes through as it is, and a speaker the model doesn't have leaves out
  // --speaker instead of failing, as with ABA on the joe voice.
  struct Case {
    std::string voice;
    std::vector<std::string> args;
  } cases[] = {
      {"en_US-l2arctic-medium#ABA|ls=0.77",
       {"--model", model, "--output-raw", "--quiet", "--speaker", "0", "--length_scale", "0.77"}},
      {"en_US-l2arctic-medium#TNI", {"--model", model, "--output-raw", "--quiet", "--speaker", "23"}},
      {"en_US-l2arctic-medium#7", {"--model", model, "--output-raw", "--quiet", "--speaker", "7"}},
      {"en_US-l2arctic-medium#Nobody", {"--model", model, "--output-raw", "--quiet"}},
      {"en_US-joe-medium#ABA",
       {"--model", (folder / "piper/voices/en_US-joe-medium.onnx").string(), "--output-raw", "--quiet"}},
      {"", {"--model", (folder / "piper/voices/en_US-joe-medium.onnx").string(), "--output-raw", "--quiet"}},
  };
  for (const auto& c : cases) {
    auto audio = piperSpeech("Hello there\nfriend", c.voice);
    ASSERT_TRUE(audio) << c.voice << ": " << audio.error().message;
    EXPECT_EQ(audio->Rate, 22050);
    EXPECT_GT(audio->duration(), 0.3) << c.voice;
    Json call = lastCall();
    EXPECT_EQ(call["args"], Json(c.args)) << c.voice;
    // The line break in the spoken text has become a space, so the whole text reaches the process
    // as one line.
    EXPECT_EQ(call["text"], "Hello there friend");
    // The path is resolved first because a process reports its working folder with symbolic links
    // followed.
    EXPECT_EQ(call["cwd"], std::filesystem::canonical(piperExe().parent_path()).string());
  }
}

TEST_F(Piper, TheOutputsEdgeAFailureAndAHungProcess) {
  install({"en_US-joe-medium"});
  auto short99 = piperSpeech("__bytes 99", "en_US-joe-medium");
  ASSERT_FALSE(short99);
  EXPECT_EQ(short99.error().message.rfind("piper made no audio", 0), 0u);
  auto just100 = piperSpeech("__bytes 100", "en_US-joe-medium");
  ASSERT_TRUE(just100);
  EXPECT_EQ(just100->Data.size(), 50u);
  auto failed = piperSpeech("__fail", "en_US-joe-medium");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "piper: exit status 1 piper stand-in: the voice failed");
  // The limit runs on the program's clock, waited for on the caller's thread: the hung process is killed
  // once it has passed.
  std::atomic<std::thread::id> speaking;
  auto hung = std::async(std::launch::async, [&] {
    speaking = std::this_thread::get_id();
    return piperSpeech("__hang", "en_US-joe-medium");
  });
  // Advancing the clock before the worker has begun its wait would start the 60 s from a later
  // time. The worker publishes its thread id, and the test holds on until that thread has exactly
  // 60 s left.
  ASSERT_TRUE(corvane::test::waitUntil([&] { return manual.dueIn(speaking.load()) == 60s; }));
  manual.advance(59s);
  // After 59 s on the manual clock the call must still be waiting; the 300 ms are real time,
  // giving a wrongly early end a chance to show.
  EXPECT_EQ(hung.wait_for(300ms), std::future_status::timeout);
  manual.advance(1s);
  ASSERT_EQ(hung.wait_for(20s), std::future_status::ready);
  auto result = hung.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "piper took over 60 s");
}

TEST_F(Piper, PeopleGetAccentVoicesOnlyFromAnInstalledAccentModel) {
  install({"en_US-joe-medium", "en_US-amy-medium"});
  // Without the accent model there is no accent voice, even for a heritage that gets one further
  // down.
  EXPECT_EQ(piperAccentVoice(person("a", true, "Cuban")), "");
  EXPECT_EQ(piperVoicePool(true), std::vector<std::string>{"en_US-joe-medium"});
  install({"en_US-l2arctic-medium"});
  struct Case {
    std::string heritage;
    bool male;
    std::string accent;
    // The speakers that fit both accent and sex. One of them is chosen, so the test accepts a
    // member of the list and then checks that a second call gives the same one.
    std::vector<std::string> speakers;
  } cases[] = {
      {"Cuban-American", true, "latino", {"EBVS", "ERMS"}},
      {"south asian", false, "indian", {"SVBI", "TNI"}},
      {"East Asian", true, "asian", {"BWC", "TXHC", "HKK", "YKWK", "HQTV", "TLV"}},
      {"Lebanese", false, "arab", {"SKA", "ZHAA"}},
      {"Irish", true, "", {}},
  };
  for (const auto& c : cases) {
    auto p = person("npc:" + c.heritage, c.male, c.heritage);
    EXPECT_EQ(npcAccent(p), c.accent) << c.heritage;
    std::string voice = piperAccentVoice(p);
    if (c.speakers.empty()) {
      EXPECT_EQ(voice, "");
      continue;
    }
    ASSERT_EQ(voice.rfind("en_US-l2arctic-medium#", 0), 0u) << voice;
    std::string speaker = voice.substr(voice.find('#') + 1);
    EXPECT_NE(std::find(c.speakers.begin(), c.speakers.end(), speaker), c.speakers.end()) << voice;
    EXPECT_EQ(piperAccentVoice(p), voice) << "the same person keeps the same speaker";
  }
  auto pool = piperVoicePool(false);
  EXPECT_EQ(pool.front(), "en_US-amy-medium");
  EXPECT_EQ(pool.size(), 1u + 12u);  // amy and the l2arctic women
}

TEST_F(Piper, OnlyAVoiceNameBecomesAPath) {
  install({"en_US-joe-medium"});
  for (std::string bad : {"../../etc/passwd", "en_US-joe-medium/../../x", "en-joe-medium", "joe", "en_US--medium",
                          "en_US-jo e-medium", "..\\..\\x-y-z"}) {
    // The names fail for different reasons: path separators, a locale without a country, too few
    // parts, an empty middle, a space. Both speaking and building the address must refuse them, as
    // each would otherwise turn the name into a path.
    auto spoken = piperSpeech("hi", bad);
    ASSERT_FALSE(spoken) << bad;
    EXPECT_NE(spoken.error().message.find("isn't a piper voice name (like en_US-joe-medium)"), std::string::npos)
        << spoken.error().message;
    EXPECT_FALSE(piperVoiceURL(bad)) << bad;
  }
  ASSERT_TRUE(installPiper({"../../escape-x-y"}));
  ASSERT_TRUE(corvane::test::waitUntil([] { return !piperStatus()["installing"].get<bool>(); }, 60s));
  EXPECT_EQ(piperStatus()["error"], "\"../../escape-x-y\" isn't a piper voice name (like en_US-joe-medium)");
  EXPECT_EQ(*piperVoiceURL("en_GB-northern_english_male-medium"),
            files.url("/voices/v1.0.0/en/en_GB/northern_english_male/medium/en_GB-northern_english_male-medium.onnx"));
  // The model name is the part between the first and last hyphen; a name with a single hyphen has
  // no such part and comes back whole.
  EXPECT_EQ(piperModelName("en_US-hfc_female-medium"), "hfc_female");
  EXPECT_EQ(piperModelName("short-name"), "short-name");
}

TEST_F(Piper, TheDispatchSpeaksThroughPiper) {
  install({"en_US-joe-medium"});
  // The engine is picked from the configuration when the line is spoken, so this has to come
  // before synthesizeTone.
  updateConfig([](Config& c) { c.TTSEngine = "piper"; });
  auto audio = synthesizeTone("A line from the dispatch", "en_US-joe-medium", "");
  ASSERT_TRUE(audio) << audio.error().message;
  EXPECT_GT(audio->duration(), 0.5);
}

}  // namespace
}  // namespace corvane::speech::test
