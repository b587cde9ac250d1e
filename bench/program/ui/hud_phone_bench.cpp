// The heads-up phone's costs: one render and hash of the heaviest page (a 200-message thread open, three
// subtitles, three notice cards), whose whole build runs under the UI lock, and the phone app model of
// the same long thread.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "program/base/clock.h"
#include "program/base/program.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/link/messages.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persistent.h"
#include "program/phone/store.h"
#include "program/ui/game_apps.h"
#include "program/ui/hud_loop.h"
#include "program/ui/install.h"
#include "program/ui/notices.h"
#include "program/ui/phone.h"
#include "program/ui/subtitles.h"
#include "tests/support/temp_folder.h"

namespace corvane::ui {
namespace {

// Times the building of the phone page and of the app's model on one prepared state, which
// longThread() creates once and both benchmarks share. The constructor's order matters: config and
// install come first, then a snapshot with one person, then that person's record, whose key files
// the thread and later selects it on the open page. render() takes the UI lock itself, whereas
// phoneViewLocked() is called with the lock already held.
struct LongThread {
  LongThread() {
    Program::current().setFolder(folder.path());
    loadConfig(folder.path());
    install(Program::current());
    loadChain();
    const std::string id = std::string(31, 'C') + "1";
    handleGameLine(fmt::format(
        R"({{"t":"snap","gt":5,"fg":true,"clock":{{"h":14,"m":5,"dow":6,"day":7,"mon":2,"yr":2026}},)"
        R"("player":{{"x":0,"y":0,"z":0}},"peds":[{{"id":"{}","x":3,"y":1,"z":0,"human":true,"hp":150}}]}})",
        id));
    (void)npcs::persistNPC(id, "bench");
    // The same key is used for the stored thread and for phoneThread below; if they differed, the
    // page would not show these messages.
    key = npcs::npcKeyFor(id);
    npcs::withNPC(key, [](npcs::NPC& npc) { npc.Name = "Dee Marsh"; });
    std::vector<phone::PhoneMsg> list;
    for (int i = 0; i < 200; ++i) {
      phone::PhoneMsg msg;
      msg.From = i % 3 == 0 ? "player" : "npc";
      msg.Text = fmt::format("Message {} about the *plan* for tonight, where we meet and who else is coming along", i);
      // Message 0 is 200 minutes old and message 199 one minute old, so the list runs from oldest
      // to newest.
      msg.Time = corvane::Time(clock().now() - std::chrono::minutes(200 - i));
      msg.GameTime = "Sat 14:05";
      msg.Read = true;
      // Ten of the 200 messages, numbers 0, 20 and so on up to 180, also carry an action.
      if (i % 20 == 0) msg.Action = "MeetPlayer: Cafe Oye";
      list.push_back(std::move(msg));
    }
    {
      auto& store = phone::phoneStore();
      // The store's lock is released at the end of this block, before any UI call is made.
      std::lock_guard lock(store.mutex);
      store.data.Threads[key] = std::move(list);
    }
    for (int i = 0; i < 3; ++i) {
      showSubtitle("", fmt::format("Speaker {}", i), fmt::format("Line {} said out loud, long enough to wrap once", i),
                   0);
      feedNoticeOverlayPic(fmt::format("Card {}", i), "A notice card of the feed with some text", "");
    }
    subtitleUntil(std::chrono::hours(1));
    UiState& state = uiState();
    // Held to the end of the constructor, so the open menu, the page stack and the chosen thread
    // change together for anyone who takes this lock.
    std::lock_guard lock(state.mutex);
    state.menuOpen = true;
    state.pageStack = {kContacts, kThread};
    phonePages().phoneThread = key;
  }
  test::TempFolder folder{"phone-bench"};
  std::string key;
};
LongThread& longThread() {
  static LongThread once;
  return once;
}

void BM_RenderHeaviestPhonePage(benchmark::State& state) {
  longThread();
  std::size_t bytes = 0;
  double held = 0;
  for (auto _ : state) {
    // render holds the UI lock for its whole build: its time bounds the lock's hold time.
    auto start = std::chrono::steady_clock::now();
    std::string frame = render();
    held += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(fnv1a64(frame));
    bytes = frame.size();
  }
  state.counters["frame_bytes"] = static_cast<double>(bytes);
  // What the frame holds besides the thread: the cards and the subtitles it was meant to carry.
  std::string frame = render();
  // Both counters should read 3. A lower number means the timed frame was lighter than intended
  // and its figures do not describe the heaviest page.
  int cards = 0, subtitles = 0;
  for (int i = 0; i < 3; ++i) {
    cards += frame.find(fmt::format("Card {}", i)) != std::string::npos ? 1 : 0;
    subtitles += frame.find(fmt::format("Line {} said", i)) != std::string::npos ? 1 : 0;
  }
  state.counters["cards"] = cards;
  state.counters["subtitles"] = subtitles;
  // The mean per pass in microseconds: 3,000 held over 100 passes gives 30.
  state.counters["ui_lock_hold_us"] = held / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RenderHeaviestPhonePage)->Unit(benchmark::kMicrosecond);

void BM_PhoneAppModelLongThread(benchmark::State& state) {
  longThread();
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Taken anew on each pass, so the figure includes locking and unlocking.
    std::lock_guard lock(uiState().mutex);
    std::string model = phoneViewLocked(clock().now());
    bytes = model.size();
    benchmark::DoNotOptimize(model);
  }
  state.counters["model_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PhoneAppModelLongThread)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane::ui
