#pragma once
// Shared set-up of the in-game UI's tests: a program of their own with the UI installed (and every area
// below it), a manual clock for the whole test program, a seeded random source, a configuration in a
// folder of their own, snapshots published as the game link publishes them, keys handed in as the
// plug-in's "key" lines, recorders put in place of some points' fillers to read what reaches them, and
// a memory microphone that shows what push-to-talk recorded.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/audio_memory.h"
#include "program/base/clock.h"
#include "program/base/jsonfields.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/config/config.h"
#include "program/dialogue/points.h"
#include "program/link/commands.h"
#include "program/link/messages.h"
#include "program/link/snapshot.h"
#include "program/speech/playback.h"
#include "program/ui/hud_loop.h"
#include "program/ui/install.h"
#include "program/ui/state.h"
#include "tests/support/notice_stand_in.h"
#include "tests/support/snapshot_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_clock.h"
#include "tests/support/wait.h"

namespace corvane::ui::test {

using namespace std::chrono_literals;
using corvane::test::waitUntil;

using corvane::test::testClock;

inline std::string entity(int n) {
  std::string digits = std::to_string(n);
  return std::string(32 - digits.size(), 'C') + digits;
}

struct Someone {
  std::string id;
  double x = 0, y = 0, z = 0;
  bool dead = false;
  bool follower = false, guard = false;
  bool onScreen = true;
  bool human = true;
};

// A snapshot with the player at (px, py, 0) and these people, published as the link does it.
inline void publish(const std::vector<Someone>& people, double px = 0, double py = 0, bool phone = false) {
  static std::int64_t gt = 1000;
  gt += 250;
  corvane::test::SnapshotLine line;
  line.ms(gt)
      .gameTimer(gt)
      .focused()
      .player(corvane::test::SnapPlayer().at(px, py, 0).set("phone", phone))
      .camera(0, -3, 1)
      .people();
  for (const auto& p : people) {
    corvane::test::SnapPerson person(p.id);
    person.at(p.x, p.y, p.z).heading(0).human(p.human).hp(150).dead(p.dead).follower(p.follower).guard(p.guard);
    if (p.onScreen) person.set("sx", 0.5).set("sy", 0.4);
    line.person(person);
  }
  ASSERT_TRUE(acceptSnapshot(parseJsonLine(line.line())));
}

// What reached a point whose filler a test replaced with a recorder.
class Recorder {
 public:
  void add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  std::vector<std::string> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  mutable std::mutex mutex_;  // guards entries_
  std::vector<std::string> entries_;
};

// Push-to-talk as the microphone saw it: a memory audio system in the program's place, read back as
// "down" for each recording opened and "up" for each one that ended. Recordings run one at a time, so
// the counts give the order.
class Microphone {
 public:
  // Puts the memory audio system into the current program.
  void plugIn() { speech::setAudioSystem(audio_); }
  std::vector<std::string> entries() const {
    const int opened = audio_->inputsOpened(), closed = audio_->inputsClosed();
    std::vector<std::string> out;
    for (int i = 0; i < opened; ++i) {
      out.push_back("down");
      if (i < closed) out.push_back("up");
    }
    return out;
  }

 private:
  std::shared_ptr<platform::MemoryAudio> audio_ =
      std::make_shared<platform::MemoryAudio>([] { return testClock().steadyNow().time_since_epoch(); });
};

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setClock(&testClock());
    setRandom(&random);
    program.setFolder(folder.path());
    loadConfig(folder.path());
    install(program);
    corvane::test::catchNotices([this](std::string_view kind, std::string_view title, std::string_view text) {
      notes.add(fmt::format("{}|{}|{}", kind, title, text));
    });
  }
  void TearDown() override {
    program.stop();
    setRandom(nullptr);
  }

  // A key line of the plug-in, through the message catalogue.
  void key(int vk, bool down, std::int64_t ch = 0, bool shift = false, bool ctrl = false, bool alt = false) {
    handleGameLine(fmt::format(R"({{"t":"key","vk":{},"down":{},"shift":{},"ctrl":{},"alt":{},"ch":{}}})", vk, down,
                               shift, ctrl, alt, ch));
  }
  void press(int vk, std::int64_t ch = 0, bool shift = false, bool ctrl = false, bool alt = false) {
    key(vk, true, ch, shift, ctrl, alt);
    key(vk, false, 0, shift, ctrl, alt);
  }
  void type(std::string_view text) {
    for (char c : text) press(c >= 'a' && c <= 'z' ? c - 32 : c == ' ' ? 32 : 0, static_cast<unsigned char>(c));
  }

  bool menuOpen() {
    std::lock_guard lock(uiState().mutex);
    return uiState().menuOpen;
  }
  Page top() {
    std::lock_guard lock(uiState().mutex);
    return cur(uiState());
  }
  std::string typed() {
    std::lock_guard lock(uiState().mutex);
    std::string out;
    for (char32_t c : uiState().typed) out += static_cast<char>(c);
    return out;
  }
  std::string target() {
    std::lock_guard lock(uiState().mutex);
    return uiState().talkTarget;
  }

  // The lines of the frame render() makes now that begin with prefix.
  std::vector<std::string> frameLines(std::string_view prefix = "") {
    std::vector<std::string> out;
    std::string text = render();
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      std::string line = text.substr(start, end - start);
      if (line.starts_with(prefix)) out.push_back(line);
      start = end + 1;
    }
    return out;
  }

  Program program;  // this test's: fresh stores and state
  corvane::test::TempFolder folder{"ui"};
  SeededRandom random{7};
  Recorder notes;
};

}  // namespace corvane::ui::test
