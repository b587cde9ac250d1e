/*
 * Plays a line through the game itself: playVISE writes the clip to disk, sends the command that
 * names it and then waits out its length. viseVoiceOn tells whether that road is open now, and one
 * shared counter spreads the calls over the files and slots.
 */
#include "program/speech/visevoice.h"

#include <chrono>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "platform/files.h"
#include "program/base/clock.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/config/config.h"
#include "program/link/commands.h"
#include "program/link/game_state.h"
#include "program/speech/gains.h"
#include "program/speech/ui_port.h"
#include "program/speech/wav.h"

namespace corvane::speech {
namespace {

using namespace std::chrono_literals;

constexpr int kClipFiles = 16;
constexpr int kPlaySlots = 4;

// The in-game clip counter (a part of the program).
struct ClipCounter {
  std::mutex mutex;  // guards count
  int count = 0;
};

}  // namespace

bool viseVoiceOn() { return portOf<UiPort>()->scriptPlaysSounds() && C()->ViseSpatialVoices && isConnected(); }

std::filesystem::path uiScriptsDir() {
  std::error_code ec;
  // Made absolute first, since a relative path may not have two parents to climb.
  std::filesystem::path folder = std::filesystem::absolute(programFolder(), ec);
  if (ec) folder = programFolder();
  return folder.parent_path().parent_path() / "scripts";
}

bool playVISE(const PCM& pcm, std::string_view id, std::string_view volumeClass, double level, std::stop_token stop) {
  std::filesystem::path folder = uiScriptsDir() / "corvane_voice";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return false;
  int c;
  {
    auto& counter = part<ClipCounter>();
    std::lock_guard lock(counter.mutex);
    // Call 17 gets file 1 and slot 1, the same pair as call 1.
    c = ++counter.count;
  }
  int file = c % kClipFiles, slot = c % kPlaySlots;
  auto [o, m] = occlusion(id);
  // An occlusion of 0, or of 1 and above, leaves the level as it is.
  if (o > 0 && o < 1) level *= o;
  // The file has to be complete before the command that names it goes out.
  if (!platform::writeFileAtomic(folder / fmt::format("v{}.wav", file), makeWAV(pcm))) return false;
  sendCmd(cmd::vplay(slot, id, file, volumeClass, level));
  auto length = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(pcm.duration()));
  SteadyTime end = clock().steadyNow() + length;
  while (clock().steadyNow() < end && isConnected()) {
    // Short sleeps let a lost connection end the wait within about 50 ms; a stop ends it too, and
    // the result is still true.
    if (!clock().sleepFor(std::min<Duration>(50ms, end - clock().steadyNow()), stop)) break;
  }
  return true;
}

}  // namespace corvane::speech
