// The game UI's share of a frame inside the plug-in, against a host whose natives answer at once: the
// head anchors of a draw list with 32 people (32 projections, the mailbox block and the "anch" line),
// and one storage poll of each script over a real file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "plugin/game/install.h"
#include "plugin/host/dispatch.h"
#include "plugin/host/host.h"
#include "plugin/host/install.h"
#include "plugin/host/native_guard.h"
#include "plugin/scripts/install.h"
#include "plugin/scripts/scripts.h"
#include "plugin/world/install.h"
#include "tests/support/temp_folder.h"

namespace {

using corvane::plugin::HostTable;
using corvane::plugin::NativeCallBlock;

constexpr std::uint64_t kPlayer = 0x6471f11ff69d8a77ull;
constexpr std::uint64_t kExists = 0xd1f0e9882bd42914ull;
constexpr std::uint64_t kPosition = 0x6c660bb25792a0f9ull;
constexpr std::uint64_t kProject = 0x3374f13934af2850ull;

// Every hash gets 0 back, and one outside the four above leaves block->result exactly as the
// caller set it up.
std::int32_t answerAtOnce(void*, std::uint64_t hash, NativeCallBlock* block) {
  if (hash == kPlayer) {
    block->result[0] = 1;
    block->result[8] = 0xa1;
  } else if (hash == kExists) {
    block->result[0] = 1;
  } else if (hash == kPosition) {
    // The position goes out as four packed floats, 16 bytes over the start of the result, with the
    // fourth left at zero.
    const float at[4] = {100.0f, 200.0f, 30.0f, 0.0f};
    std::memcpy(block->result, at, sizeof at);
  } else if (hash == kProject) {
    const float half = 0.5f;
    // Arguments 2 and 3 hold addresses supplied by the caller, so the answer is written through
    // them: every projection lands at 0.5, 0.5, whatever point was asked for.
    std::memcpy(reinterpret_cast<void*>(block->arguments[2]), &half, 4);
    std::memcpy(reinterpret_cast<void*>(block->arguments[3]), &half, 4);
    block->result[0] = 1;
  }
  return 0;
}

struct QuickPlugin {
  // The plug-in is given this member's address, so the destructor hands it nullptr before the
  // table goes away.
  HostTable table{};
  QuickPlugin() {
    table.size = sizeof table;
    table.major = 1;
    table.minor = 1;
    table.nativeCall = answerAtOnce;
    corvane::plugin::setHostTable(&table);
    corvane::plugin::loadNativeGuard();
    corvane::plugin::host::install();
    corvane::plugin::world::install();
    corvane::plugin::game::install();
    corvane::plugin::scripts::install();
  }
  ~QuickPlugin() {
    corvane::plugin::unloadNativeGuard();
    corvane::plugin::setHostTable(nullptr);
  }
  // Taken by value because the dispatcher cuts the line in place; callers can pass literals and
  // the cuts fall on this copy.
  void command(std::string line) { corvane::plugin::dispatchCommand(line.data()); }
};

// The list is sent once, between FRAME and END, so parsing its lines stays outside the timed loop.
void headAnchors32(benchmark::State& state) {
  QuickPlugin plugin;
  plugin.command("FRAME");
  for (int i = 0; i < 32; ++i) {
    char id[33];
    // Two 16-digit halves and the terminator fill the 33 bytes. Only the first half varies: i = 31
    // gives 0000000200000020.
    std::snprintf(id, sizeof id, "%016llx%016llx", 0x0000000200000001ull + static_cast<unsigned long long>(i), 0xb1ull);
    plugin.command(std::string("A\t") + id + "\t1.0\t-0.02\t0.02\tFFFFFFFF\tname");
  }
  plugin.command("END");
  for (auto _ : state) corvane::plugin::scripts::updateHeadAnchors();
}
BENCHMARK(headAnchors32);

struct PollFolder {
  corvane::test::TempFolder folder{"corvane-poll-bench"};
  // Built from folder, which must therefore stay declared before it.
  std::string path = folder.path().string() + "/";
  void write(const char* stem, const std::string& out) {
    std::filesystem::create_directories(folder.path() / ".data");
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // any poll. out is inserted unescaped; a quote or backslash in it would change the JSON.
    std::ofstream(folder.path() / ".data" / (std::string(stem) + ".json"), std::ios::trunc)
        << "{\"out\": \"" << out << "\"}";
  }
};

void uiPoll(benchmark::State& state) {
  QuickPlugin plugin;
  PollFolder poll;
  corvane::plugin::scripts::writeUiScript(poll.path.c_str());
  std::string answers;
  // Builds r0:1;r1:1 and so on up to r7:1, with no separator before the first.
  for (int i = 0; i < 8; ++i) answers += (i ? ";r" : "r") + std::to_string(i) + ":1";
  poll.write("corvane_ui", std::string(corvane::plugin::scripts::uiSessionTag()) + "|1|12|" + answers + "|ready");
  // The file isn't rewritten between passes, so each poll meets the same contents.
  for (auto _ : state) corvane::plugin::scripts::pollUiStorageIn(poll.path.c_str());
}
BENCHMARK(uiPoll);

void appsPoll(benchmark::State& state) {
  QuickPlugin plugin;
  PollFolder poll;
  corvane::plugin::scripts::writeAppsScript(poll.path.c_str());
  std::string events;
  // Events are numbered 1 to 12, starting 1:s=voice_volume=0.75;2:s=voice_volume=0.75, and later
  // passes meet the same numbers again.
  for (int i = 1; i <= 12; ++i) events += (i > 1 ? ";" : "") + std::to_string(i) + ":s=voice_volume=0.75";
  poll.write("corvane_apps", std::string(corvane::plugin::scripts::appsSessionTag()) + "|123456789|1|1|1a|" + events);
  for (auto _ : state) corvane::plugin::scripts::pollAppsStorageIn(poll.path.c_str());
}
BENCHMARK(appsPoll);

}  // namespace
