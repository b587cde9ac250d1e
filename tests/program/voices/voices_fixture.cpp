/*
 * Prepares the program, people and recordings a voice test runs on. run starts command-line tools,
 * and makeTone and makeSpeech make clips with it and assert on its exit status. SetUp installs the
 * manual clock, loads config from the fixture's own folder, installs the voices area and then
 * points the speech engines and the chat role at one model server; TearDown stops the program
 * before the clock is taken away. person only builds a record, which the NPC store does not know
 * until store puts it there.
 */
#include "tests/program/voices/voices_fixture.h"

#include <fmt/format.h>

#include "program/base/log.h"
#include "program/npcs/npcstore.h"
#include "program/voices/install.h"
#include "tests/support/child_process.h"

namespace corvane::voices::test {

namespace fs = std::filesystem;

// env looks the program up on PATH, so callers pass bare names such as sox. A child that has not
// ended within 60 seconds gives status -1, and a missing output file reads as empty text.
Ran run(const std::string& program, const std::vector<std::string>& arguments) {
  corvane::test::TempFolder scratch{"voices-run"};
  fs::path out = scratch / "out.txt";
  corvane::test::ChildProcess child(
      "/usr/bin/env",
      [&] {
        std::vector<std::string> all = {program};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return all;
      }(),
      {}, out.string());
  Ran ran;
  ran.status = child.wait(std::chrono::seconds(60)).value_or(-1);
  ran.output = fs::exists(out) ? corvane::test::readFile(out) : std::string();
  return ran;
}

// A failed ASSERT leaves only this helper, not the calling test, which goes on without the clip.
void makeTone(const fs::path& path, double hz, double seconds, int rate) {
  Ran made = run("sox", {"-n", "-r", std::to_string(rate), "-b", "16", "-c", "1", path.string(), "synth",
                         fmt::format("{}", seconds), "sine", fmt::format("{}", hz), "vol", "0.5"});
  ASSERT_EQ(made.status, 0) << made.output;
}

void makeSpeech(const fs::path& path, const std::string& voice, const std::string& text, int rate) {
  // espeak-ng picks its own sample rate, so its file is only a step on the way, which sox converts
  // to the rate asked for.
  fs::path raw = path.string() + ".espeak.wav";
  Ran spoken = run("espeak-ng", {"-v", voice, "-w", raw.string(), text});
  ASSERT_EQ(spoken.status, 0) << spoken.output;
  Ran converted = run("sox", {raw.string(), "-r", std::to_string(rate), "-b", "16", "-c", "1", path.string()});
  ASSERT_EQ(converted.status, 0) << converted.output;
  fs::remove(raw);
}

npcs::NPC person(const std::string& key, const std::string& name, bool male, std::int64_t age,
                 const std::string& style) {
  npcs::NPC npc;
  npc.Key = key;
  // Pads the key on the left to 32 characters, or cuts it there: npc:a becomes 27 times A followed
  // by npc:a, whose tail the loop below turns into BBCBA.
  npc.ID = std::string(32 - std::min<std::size_t>(32, key.size()), 'A') + key.substr(0, 32);
  // Entity ids are upper-case hexadecimal, as the game link writes them.
  for (char& c : npc.ID)
    c = std::isxdigit(static_cast<unsigned char>(c)) ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                                                     : 'B';
  npc.Name = name;
  npc.Male = male;
  npc.Age = age;
  npcs::QuickBio quick;
  quick.Age = age;
  quick.SpeechStyle = style;
  npc.Quick = quick;
  return npc;
}

void store(const npcs::NPC& npc) {
  std::lock_guard lock(npcs::storeMutex());
  // Both maps change under one lock, so a lookup by ID that takes it never meets a key without its
  // record.
  npcs::storeMaps().records[npc.Key] = std::make_shared<npcs::NPC>(npc);
  if (!npc.ID.empty()) npcs::storeMaps().ids[npc.ID] = npc.Key;
}

SessionCapture::SessionCapture() {
  sessionLogWriter().set([this](std::string_view kind, std::string_view text) {
    std::lock_guard lock(mutex_);
    entries_.emplace_back(std::string(kind), std::string(text));
  });
}

// The writer holds this object's address, so it is removed before entries_ and mutex_ are
// destroyed.
SessionCapture::~SessionCapture() { sessionLogWriter().set(nullptr); }

std::vector<std::string> SessionCapture::of(std::string_view kind) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [k, t] : entries_)
    if (k == kind) out.push_back(t);
  return out;
}

void VoicesTest::SetUp() {
  setClock(&clock);
  program.setFolder(folder.path());
  loadConfig(folder.path());
  ai::initCallLog(folder / "logs");
  voices::install(program);
  auto provider = [&](std::string id, std::string base, std::string key, bool tts, bool chat) {
    Provider p;
    p.ID = std::move(id);
    p.Name = p.ID;
    p.BaseURL = std::move(base);
    p.APIKey = std::move(key);
    p.NeedKey = true;
    p.TTS = tts;
    p.Chat = chat;
    return p;
  };
  updateConfig([&](Config& c) {
    c.Providers = {provider("elevenlabs", server.url("/eleven/v1"), "el-key-0123456789", true, false),
                   provider("inworld", server.url("/inworld"), "aW53b3JsZC1rZXk=", true, false),
                   provider("local", server.url("/v1"), "sk-local-0123456789", false, true)};
    Role meta;
    meta.Provider = "local";
    ModelParam model;
    model.Name = "meta-model";
    meta.Models = {model};
    c.Roles["meta"] = meta;
    c.Roles["default"] = meta;
    c.TTSEngine = "inworld";
    c.Visemes = false;
    c.ToneVoices = false;
  });
}

void VoicesTest::TearDown() {
  program.stop();
  setClock(nullptr);
}

void VoicesTest::engine(const std::string& name) {
  updateConfig([&](Config& c) { c.TTSEngine = name; });
}

std::vector<tools::RecordedRequest> VoicesTest::requestsOf(const std::string& api) const {
  std::vector<tools::RecordedRequest> out;
  for (auto& r : server.requests())
    if (r.api == api) out.push_back(std::move(r));
  return out;
}

std::vector<std::string> VoicesTest::feedOf(const std::string& kind) const {
  std::vector<std::string> out;
  for (const auto& item : feedSnapshot())
    if (item.Kind == kind) out.push_back(item.Text);
  return out;
}

}  // namespace corvane::voices::test
