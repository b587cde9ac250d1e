#pragma once
// What the tests of game lines share: the game's sound played into the game-audio stream the capture
// reads, a sentence spoken by espeak-ng as the game's samples, and the whisper.cpp server stand-in that
// writes the words down.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/voices/voices_fixture.h"
#include "tests/support/build_paths.h"
#include "tests/support/child_process.h"
#include "tests/support/free_port.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"

namespace corvane::voices::test {

inline constexpr int kRate = 48000;

inline int freePort() { return corvane::test::freePort(); }

// The game's sound: 48 kHz stereo frames into the capture's FIFO, paced as they play, silence between lines.
class GameSound {
 public:
  explicit GameSound(std::filesystem::path fifo)
      : thread_([this, fifo = std::move(fifo)](std::stop_token stop) { play(fifo, stop); }) {}
  // Queues a line's frames (mono samples, duplicated to both channels) after 1.5 s of silence; the start
  // and end are reported through the callbacks when they reach the stream.
  void say(const std::vector<std::int16_t>& mono, std::function<void()> started, std::function<void()> ended) {
    std::lock_guard lock(mutex_);
    lead_ = kRate * 3 / 2;
    line_.assign(lead_, 0);
    line_.insert(line_.end(), mono.begin(), mono.end());
    at_ = 0;
    started_ = std::move(started);
    ended_ = std::move(ended);
  }

 private:
  void play(const std::filesystem::path& fifo, std::stop_token stop) {
    using namespace std::chrono_literals;
    int fd = -1;
    while (fd < 0 && !stop.stop_requested()) {
      fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) std::this_thread::sleep_for(20ms);  // the capture makes the FIFO when it starts
    }
    const std::size_t chunk = kRate / 50;  // 20 ms
    auto next = std::chrono::steady_clock::now();
    std::vector<std::int16_t> frames(2 * chunk);
    while (!stop.stop_requested()) {
      std::function<void()> started, ended;
      {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < chunk; ++i) {
          std::int16_t s = at_ < line_.size() ? line_[at_++] : 0;
          frames[2 * i] = frames[2 * i + 1] = s;
        }
        if (!line_.empty() && at_ > lead_ && started_) started = std::exchange(started_, nullptr);
        if (!line_.empty() && at_ >= line_.size() && ended_) ended = std::exchange(ended_, nullptr);
      }
      if (started) started();
      (void)!::write(fd, frames.data(), frames.size() * sizeof(std::int16_t));
      if (ended) ended();
      next += 20ms;
      std::this_thread::sleep_until(next);  // the sound plays in real time
    }
    ::close(fd);
  }

  std::mutex mutex_;  // guards the line and its callbacks
  std::vector<std::int16_t> line_;
  std::size_t at_ = 0, lead_ = 0;
  std::function<void()> started_, ended_;
  std::jthread thread_;
};

// espeak-ng saying text in that voice, as the game's 48 kHz mono samples (files made in folder).
inline std::vector<std::int16_t> spokenSamples(const std::filesystem::path& folder, const std::string& voice,
                                               const std::string& text) {
  const std::filesystem::path wav = folder / "line.wav", raw = folder / "line.raw";
  makeSpeech(wav, voice, text, kRate);
  Ran converted = run("sox", {wav.string(), "-t", "raw", "-e", "signed", "-b", "16", "-c", "1", raw.string()});
  EXPECT_EQ(converted.status, 0) << converted.output;
  std::string bytes = corvane::test::readFile(raw);
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// The whisper.cpp server stand-in on a free port, a copy of it in folder so that its request record
// stays in the test's folder; its log is folder/whisper.log.
struct WhisperStandin {
  int port = 0;
  std::unique_ptr<corvane::test::ChildProcess> process;

  void start(const std::filesystem::path& folder) {
    using namespace std::chrono_literals;
    namespace fs = std::filesystem;
    const fs::path standins = corvane::test::testsRoot().parent_path() / "tools" / "speech-standins";
    fs::copy(standins / "whisper-server", folder / "whisper-server");
    fs::copy(standins / "stubs", folder / "stubs", fs::copy_options::recursive);
    corvane::test::writeFile(folder / "model.bin", "stand-in model");
    port = freePort();
    process = std::make_unique<corvane::test::ChildProcess>(
        "/usr/bin/python3",
        std::vector<std::string>{(folder / "whisper-server").string(), "-m", (folder / "model.bin").string(), "--port",
                                 std::to_string(port), "--inference-path", "/v1/audio/transcriptions"},
        std::map<std::string, std::string>{}, (folder / "whisper.log").string());
    ASSERT_TRUE(corvane::test::waitUntil(
        [&] { return corvane::test::readFile(folder / "whisper.log").find("listening") != std::string::npos; }, 30s))
        << corvane::test::readFile(folder / "whisper.log");
  }
};

}  // namespace corvane::voices::test
