#pragma once
// A game on the other end of the pipe for the speech tests: the game link on a private pipe (in a program
// of its own), the dialogue and speech areas installed in it, a memory audio system that keeps what was
// played, a raw client that reads every command, snapshots sent as the manual clock moves so that the
// game stays "playing", and a model test server that the speech engine "openai" speaks through.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "platform/audio_memory.h"
#include "program/base/clock.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/config/config.h"
#include "program/link/snapshot.h"
#include "program/speech/install.h"
#include "program/speech/playback.h"
#include "program/speech/player.h"
#include "program/speech/utterances.h"
#include "program/speech/wav.h"
#include "program/dialogue/turns.h"
#include "tests/program/link/link_fixture.h"
#include "tests/support/background_view.h"
#include "tests/support/snapshot_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_clock.h"
#include "tests/support/wait.h"
#include "tools/model-server/model_server.h"

namespace corvane::speech::test {

using namespace std::chrono_literals;

using corvane::test::testClock;

// 32 hexadecimal digits from a small number.
inline std::string entity(int n) {
  std::string digits = std::to_string(n);
  return std::string(32 - digits.size(), 'B') + digits;
}

struct Person {
  std::string id = "";
  double x = 0, y = 5, z = 0, h = 180;
  bool dead = false, down = false;
  bool veh = false, inpv = false;
  std::optional<bool> open = std::nullopt;
  std::optional<std::int64_t> interior = std::nullopt;
  std::optional<bool> los = std::nullopt;
};

// A speech command as the plug-in received it, with the manual time since the game started.
struct Received {
  Duration at;
  std::string line;
  std::vector<std::string> fields;
};

inline std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    auto tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

// A clip of steady speech-like level: a 220 Hz tone at -12 dBFS.
inline PCM toneClip(double seconds, int rate = 24000, double amplitude = 8000) {
  PCM pcm;
  pcm.Rate = rate;
  auto n = static_cast<std::size_t>(seconds * rate);
  for (std::size_t k = 0; k < n; ++k)
    pcm.Data.push_back(static_cast<std::int16_t>(amplitude * std::sin(2 * 3.14159265358979 * 220 * k / rate)));
  return pcm;
}

using tools::Json;

// The name under which the model test server holds the answers of a rule made with held().
inline constexpr const char* kSynthesisHold = "synthesis";

// A rule of the model test server: a line's synthesis is answered with exactly the samples of
// toneClip(seconds, rate, amplitude), as a WAV.
inline Json toneAnswer(double seconds, int rate = 24000, double amplitude = 8000) {
  return {{"api", "openai_speech"}, {"clip", {{"rate", rate}, {"seconds", seconds}, {"amplitude", amplitude}}}};
}
// A rule whose answer is samples of a steady level at that rate (a rate no voice speaks at, say).
inline Json levelAnswer(int rate, std::size_t samples, double level) {
  return {{"api", "openai_speech"}, {"clip", {{"rate", rate}, {"samples", samples}, {"amplitude", level}, {"hz", 0}}}};
}
// The rule, for the line whose spoken text is text alone.
inline Json forLine(Json rule, const std::string& text) {
  std::string pattern = "\"input\":";
  for (char c : Json(text).dump()) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  rule["match"] = pattern;
  return rule;
}
// The rule, its answers held until Game::releaseSynthesis. The clock must not move while one is held:
// every step waits for the synthesis to come back.
inline Json held(Json rule) {
  rule["hold"] = kSynthesisHold;
  return rule;
}

// Everything written to the session log (the main log's lines too, as kind "log") while it lives.
class SessionCapture {
 public:
  SessionCapture() {
    sessionLogWriter().set([this](std::string_view kind, std::string_view text) {
      std::lock_guard lock(mutex_);
      entries_.emplace_back(std::string(kind), std::string(text));
    });
  }
  ~SessionCapture() { sessionLogWriter().set(nullptr); }
  bool has(std::string_view kind, std::string_view text) const { return count(kind, text) > 0; }
  int count(std::string_view kind, std::string_view text) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& [k, t] : entries_)
      if (k == kind && t.find(text) != std::string::npos) ++n;
    return n;
  }

 private:
  mutable std::mutex mutex_;  // guards entries_
  std::vector<std::pair<std::string, std::string>> entries_;
};

class Game {
 public:
  explicit Game(const std::function<void(Config&)>& settings = {}) {
    setClock(&testClock());
    Program& program = Program::current();
    // The program folder lies where the game keeps it, so that the game's scripts folder is the test's.
    std::filesystem::path programDir = folder / "game/plugins/Corvane";
    std::filesystem::create_directories(programDir);
    program.setFolder(programDir);
    loadConfig(programDir);
    updateConfig([&](Config& c) {
      c.Subtitles = true;
      for (auto& p : c.Providers)
        if (p.ID == "openai") {
          p.BaseURL = server.url("/v1");
          p.APIKey = "sk-test-0123456789";
        }
      if (settings) settings(c);
    });
    speech::install(program);
    audio = std::make_shared<platform::MemoryAudio>([] { return testClock().steadyNow().time_since_epoch(); });
    setAudioSystem(audio);
    start_ = testClock().steadyNow();
    if (!client_.connect(link_.pipe())) throw std::runtime_error("no pipe");
    client_.send(R"({"t":"hello","v":"2.1.26","game":1,"hook":1,"pid":0})"
                 "\n");
    if (!client_.awaitServed()) throw std::runtime_error("pipe not served");
    snapshot();
  }

  // Runs work beside the game on a thread of its own (a line played, a wait for a tone): every step then
  // waits for it too, until it sleeps on the clock or has returned, so that the clock never runs ahead of
  // it on a slow machine. Joined when the returned handle goes.
  class Beside {
   public:
    Beside(Game& game, std::function<void()> work) : game_(game), thread_(std::move(work)) {
      std::lock_guard lock(game_.besideMutex_);
      game_.beside_.push_back(&thread_);
    }
    ~Beside() {
      thread_.join();
      std::lock_guard lock(game_.besideMutex_);
      std::erase(game_.beside_, &thread_);
    }
    Beside(const Beside&) = delete;
    Beside& operator=(const Beside&) = delete;
    bool done() const { return thread_.done(); }

   private:
    Game& game_;
    corvane::test::WatchedThread thread_;
  };
  std::unique_ptr<Beside> beside(std::function<void()> work) {
    return std::make_unique<Beside>(*this, std::move(work));
  }

  // Starts the player and the turn queue (a test that fills the queue first starts them later).
  void startTasks(bool turns = true) {
    Program::current().startTask("runSpeech", [this](std::stop_token stop) {
      playerTask_ = std::this_thread::get_id();
      runSpeech(stop);
    });
    if (!turns) return;
    Program::current().startTask("runTurns", [this](std::stop_token stop) {
      turnsTask_ = std::this_thread::get_id();
      dialogue::runTurns(stop);
    });
  }

  // Lines are synthesised by the speech engine "openai" on the game's model test server, which answers
  // by the first of rules that matches (toneAnswer, forLine, held) and else with espeak-ng's speech.
  void speakThroughServer(Json rules = Json::array()) {
    server.setScript({{"rules", std::move(rules)}});
    updateConfig([](Config& c) { c.TTSEngine = "openai"; });
  }
  // Lets the answers of the rules made with held() go out, now and from now on.
  void releaseSynthesis() { server.release(kSynthesisHold); }
  // The texts the speech engine was asked to speak so far, oldest first.
  std::vector<std::string> synthesised() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests())
      if (r.api == "openai_speech") out.push_back(r.json().value("input", ""));
    return out;
  }
  // The speech engine's requests so far, oldest first.
  std::vector<tools::RecordedRequest> synthesisRequests() const {
    std::vector<tools::RecordedRequest> out;
    for (auto& r : server.requests())
      if (r.api == "openai_speech") out.push_back(std::move(r));
    return out;
  }

  Person& add(Person p) {
    people.push_back(std::move(p));
    return people.back();
  }
  Person* person(const std::string& id) {
    for (auto& p : people)
      if (p.id == id) return &p;
    return nullptr;
  }

  // Sends a snapshot of the people and the player and waits until the program has published it.
  void snapshot() {
    ms_ += 250;
    if (!frozen) gt_ += 250;
    corvane::test::SnapshotLine snap;
    snap.ms(ms_)
        .gameTimer(gt_)
        .focused()
        .player(corvane::test::SnapPlayer()
                    .at(playerX, playerY, playerZ)
                    .inVehicle(playerVeh)
                    .set("conv", playerConv)
                    .interior(playerInterior)
                    .set("radio", radio))
        .set("cam", {{"x", playerX}, {"y", playerY - 3}, {"z", playerZ + 1}, {"rz", 0}})
        .people();
    for (const auto& p : people) {
      corvane::test::SnapPerson ped(p.id);
      ped.at(p.x, p.y, p.z).heading(p.h).human().hp(150).dead(p.dead).set("ds", p.down ? 4 : 0);
      ped.inVehicle(p.veh).set("inpv", p.inpv);
      if (p.open) ped.set("open", *p.open);
      if (p.interior) ped.set("int", *p.interior);
      if (p.los) ped.set("los", *p.los);
      snap.person(ped);
    }
    client_.send(snap.line() + "\n");
    std::int64_t want = ms_;
    if (!corvane::test::waitUntil([want] {
          auto world = currentWorld();
          return world && world->MS == want;
        }))
      throw std::runtime_error("snapshot not published");
    lastSnapshot_ = testClock().steadyNow();
  }

  // Sends one line of the plug-in (a speaker position, say); the caller waits for its effect.
  void send(const std::string& line) { client_.send(line + "\n"); }

  // Moves the manual clock by total in steps, letting the tasks run between steps, sending a snapshot
  // every 250 ms and reading the commands that arrive.
  void run(Duration total, Duration step = 20ms) {
    for (Duration done{0}; done < total; done += step) tick(step);
    drain(10ms);
  }
  // The same until condition holds; false when limit passed first.
  bool runUntil(const std::function<bool()>& condition, Duration limit, Duration step = 20ms) {
    for (Duration done{0}; done < limit; done += step) {
      if (condition()) {
        drain(10ms);
        return true;
      }
      tick(step);
    }
    drain(10ms);
    return condition();
  }

  Duration elapsed() const { return testClock().steadyNow() - start_; }

  // The speech commands received so far (SPEAK, FACE, JAW, VPLAY, SAMPLE).
  std::vector<Received> speech() const {
    std::vector<Received> out;
    for (const auto& r : received_) {
      const std::string& word = r.fields[0];
      if (word == "SPEAK" || word == "FACE" || word == "JAW" || word == "VPLAY" || word == "SAMPLE") out.push_back(r);
    }
    return out;
  }
  std::vector<Received> speechOf(const std::string& id) const {
    std::vector<Received> out;
    for (const auto& r : speech())
      if (r.fields.size() > 1 && r.fields[1] == id) out.push_back(r);
    return out;
  }

  tools::ModelServer server;
  corvane::test::TempFolder folder{"speech"};
  std::vector<Person> people;
  double playerX = 0, playerY = 0, playerZ = 0;
  bool playerVeh = false, playerConv = false;
  std::int64_t playerInterior = 0, radio = 0;
  bool frozen = false;        // the game's timer stands still (the game is paused)
  bool sendSnapshots = true;  // false: the game falls silent
  std::shared_ptr<platform::MemoryAudio> audio;

 private:
  void tick(Duration step) {
    if (sendSnapshots && testClock().steadyNow() - lastSnapshot_ >= 250ms) snapshot();
    testClock().advance(step);
    settle();
    drain(0ms);
  }
  // Lets the background pieces that the step woke run until they wait again (or end), and the player, the
  // turn queue, the synthesis workers and the work beside the game until they wait on the clock: work of
  // theirs between two waits (a line's voice effects, a synthesis's HTTP call) takes no program time,
  // however slow the machine.
  void settle() {
    auto end = std::chrono::steady_clock::now() + 5s;
    int stable = 0;
    while (std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(300us);
      if (corvane::test::backgroundQuiet(Program::current(), testClock()) && parkedOrAbsent(playerTask_) &&
          parkedOrAbsent(turnsTask_) && besideParked() && synthesisParked()) {
        if (++stable >= 4) return;
      } else {
        stable = 0;
      }
    }
  }
  static bool synthesisParked() {
    for (auto id : synthesisThreads())
      if (!testClock().parked(id)) return false;
    return true;
  }
  bool besideParked() {
    std::lock_guard lock(besideMutex_);
    for (const auto* work : beside_)
      if (!work->done() && !work->parked(testClock())) return false;
    return true;
  }
  static bool parkedOrAbsent(const std::atomic<std::thread::id>& task) {
    std::thread::id id = task;
    return id == std::thread::id{} || testClock().parked(id);
  }
  // Reads what arrives within idle, and every command the link has queued by now: a line read a step late
  // would carry a later time.
  void drain(Duration idle) {
    client_.readQueued(std::chrono::duration_cast<std::chrono::milliseconds>(idle), [&](const std::string& line) {
      received_.push_back({elapsed(), line, splitTabs(line)});
    });
  }

  corvane::test::LinkHarness link_;
  corvane::test::RawClient client_;
  std::int64_t gt_ = 1000;
  std::int64_t ms_ = 1000;
  SteadyTime start_{};
  SteadyTime lastSnapshot_{};
  std::vector<Received> received_;
  std::atomic<std::thread::id> playerTask_{}, turnsTask_{};
  std::mutex besideMutex_;  // guards beside_
  std::vector<const corvane::test::WatchedThread*> beside_;
};

}  // namespace corvane::speech::test
