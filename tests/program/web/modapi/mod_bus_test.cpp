/*
 * Checks how other mods' listings, events and key presses pass between the game link and the
 * program, and two helpers, for key chords and game folders, that need no link. The link tests
 * write raw lines into the pipe, and the program handles them on its own threads, so a test waits
 * for a visible effect before it moves the manual clock or compares results. Time-outs are then
 * checked to the millisecond by advancing that clock. Commands going the other way are read back
 * from the pipe as tab-separated lines.
 */
#include "program/web/modapi/mod_bus.h"

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <fmt/format.h>

#include "program/base/log.h"
#include "program/base/port.h"
#include "program/link/snapshot.h"
#include "program/link/web_port.h"
#include "tests/program/web/modapi/mod_api_fixture.h"
#include "tests/support/snapshot_builder.h"

namespace corvane::web::test {
namespace {

// The expected key is a virtual-key code, with 0 when the chord names no usable key. The modifiers
// add up: 1 for ctrl, 2 for shift, 4 for alt, so ctrl with shift gives 3.
struct ChordCase {
  const char* chord;
  std::int64_t key;
  int modifiers;
};

TEST(KeyChords, ReadAsTheModsWriteThem) {
  // Function keys count up from F1 at 112, so F5 is 116 and F24, the last, 135; F0 and F25 give 0.
  // Number-pad keys start at 96, so num7 is 103. Case, blanks and leading zeros don't matter, and
  // of two keys the later wins: Ctrl+A+B gives 66. An unknown key such as Delete gives 0 but keeps
  // its modifiers, 1 + 4 = 5.
  const ChordCase cases[] = {
      {"ctrl + shift + f5", 116, 3},
      {"Alt+F24", 135, 4},
      {"F25", 0, 0},
      {"F0", 0, 0},
      {"F5x", 0, 0},
      {"num7", 103, 0},
      {"NUM10", 0, 0},
      {"Ctrl+A+B", 66, 1},
      {"Ctrl+Shift", 0, 3},
      {"G", 71, 0},
      {"0", 48, 0},
      {"control+z", 90, 1},
      {"F1", 112, 0},
      {"F0005", 116, 0},
      {"  shift+NUM0 ", 96, 2},
      {"", 0, 0},
      {"Ctrl+Alt+Delete", 0, 5},
      {"9+alt", 57, 4},
  };
  for (const auto& c : cases) {
    auto [key, modifiers] = parseKeyChord(c.chord);
    EXPECT_EQ(key, c.key) << c.chord;
    EXPECT_EQ(modifiers, c.modifiers) << c.chord;
  }
}

struct DirsCase {
  const char* exe;
  std::vector<std::string> dirs;
};

TEST(GameDirs, TheGameFolderAndUpToThreeParents) {
  // The nearest folder comes first and the list ends at four entries or at the root, whichever is
  // reached sooner. Both kinds of separator are understood whatever the platform, and a bare file
  // name has no folder to offer.
  const DirsCase cases[] = {
      {R"(C:\Games\Studio\Game\bin\game.exe)",
       {R"(C:\Games\Studio\Game\bin)", R"(C:\Games\Studio\Game)", R"(C:\Games\Studio)", R"(C:\Games)"}},
      {R"(C:\game.exe)", {R"(C:\)"}},
      {R"(D:\Steam\game.exe)", {R"(D:\Steam)", R"(D:\)"}},
      {"/opt/games/game.exe", {"/opt/games", "/opt", "/"}},
      {"/a/b/c/d/e/game.exe", {"/a/b/c/d/e", "/a/b/c/d", "/a/b/c", "/a/b"}},
      {"game.exe", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(gameDirsOf(c.exe), c.dirs) << c.exe;
  EXPECT_EQ(joinPathText(R"(C:\Games)", "mods"), R"(C:\Games\mods)");
  // A root already ends in its separator, so none is added; otherwise the one put in matches the
  // style of the folder's own path.
  EXPECT_EQ(joinPathText(R"(C:\)", "mods"), R"(C:\mods)");
  EXPECT_EQ(joinPathText("/opt", "mods"), "/opt/mods");
}

// Sends a greeting that also names the game's executable, four folders deep in the test's own
// folder, so that the game folder and its three parents all lie inside it.
class ModBusTest : public ModApiTest {
 protected:
  void hello() override {
    // The path is set before the greeting goes out, because the tests compare against it. The
    // forward slashes of generic_string need no escaping inside the JSON text.
    exe = folder.path() / "a" / "b" / "c" / "d" / "game.exe";
    client.send(
        fmt::format(R"({{"t":"hello","v":"2.1.26","game":1,"hook":1,"pid":0,"exe":"{}"}})", exe.generic_string()) +
        "\n");
  }
  std::filesystem::path exe;
};

// Two limits are measured from the second listing: a mod counts as running for less than 8 s and
// as present for less than 15 s. The steps add up to 7,999, 8,000, 14,999 and 15,000 ms, one on
// each side of both limits.
TEST_F(ModBusTest, PresentAndRunningFollowTheListingsOnTheClock) {
  auto list = [&](std::uint64_t hb) {
    line(fmt::format(R"({{"t":"vmods","bus":true,"mods":[{{"n":"Crew","v":"1.0","hb":{}}}]}})", hb));
  };
  list(0);
  ASSERT_TRUE(corvane::test::waitUntil([] { return viperModInstalled("Crew"); }));
  EXPECT_FALSE(viperModRunning("Crew")) << "a heartbeat of 0 has not moved yet";
  EXPECT_FALSE(viperModInstalled("crew")) << "names are compared exactly";
  // The clock moves only after the wait has shown the first listing to be handled; otherwise that
  // listing could be stamped with the later time. The same goes for the second listing and the
  // steps.
  testClock().advance(1s);
  list(5);
  ASSERT_TRUE(corvane::test::waitUntil([] { return viperModRunning("Crew"); }));
  struct Step {
    Duration advance;
    bool present, running;
  };
  // Each advance is relative to the step before it, not to the listing, so inserting or reordering
  // a step shifts those after it.
  const Step steps[] = {{7999ms, true, true}, {1ms, true, false}, {6999ms, true, false}, {1ms, false, false}};
  for (const auto& s : steps) {
    testClock().advance(s.advance);
    EXPECT_EQ(viperModInstalled("Crew"), s.present);
    EXPECT_EQ(viperModRunning("Crew"), s.running);
  }
  // The dashboard's state carries the same view.
  Json state = json(call("GET", "/api/state"));
  ASSERT_TRUE(state.contains("viper")) << state.dump();
  EXPECT_EQ(state["viper"]["mods"],
            Json::parse(R"([{"name":"Crew","version":"1.0","running":false,"present":false}])"));
  EXPECT_EQ(state["viper"]["bus"], false) << "the last listing is 16 s old";
  EXPECT_EQ(state["viper"]["game_exe"], exe.generic_string());
}

TEST_F(ModBusTest, AHelloWithoutTheExecutableKeepsThePathKnown) {
  auto gameExe = [&] { return json(call("GET", "/api/state"))["viper"]["game_exe"]; };
  ASSERT_TRUE(corvane::test::waitUntil([&] { return gameExe() == exe.generic_string(); }));
  const auto other = folder.path() / "other" / "game.exe";
  line(R"({"t":"hello","v":"2.1.26","game":1,"hook":1,"pid":0})");
  line(fmt::format(R"({{"t":"hello","v":"2.1.26","game":1,"hook":1,"pid":0,"exe":"{}"}})", other.generic_string()));
  ASSERT_TRUE(corvane::test::waitUntil([&] { return gameExe() == other.generic_string(); }));
  line(R"({"t":"hello","v":"2.1.26","game":1,"hook":1,"pid":0})");
  // A greeting without a path leaves nothing to wait for. This listing does, since it turns the
  // bus flag on, and lines are handled in order, so once the flag shows, the greeting before it
  // has been dealt with.
  line(R"({"t":"vmods","bus":true,"mods":[]})");  // handled after the hello
  ASSERT_TRUE(corvane::test::waitUntil([&] { return json(call("GET", "/api/state"))["viper"]["bus"] == true; }));
  EXPECT_EQ(gameExe(), other.generic_string());
}

TEST_F(ModBusTest, TheBusFoundLineComesAgainEachTimeTheBusComesBack) {
  auto found = [] {
    std::vector<std::string> lines;
    // Cuts off whatever the log puts in front of the message, so that the texts can be compared
    // exactly.
    for (const auto& l : recentLog())
      if (auto at = l.find("VIper bus found"); at != std::string::npos) lines.push_back(l.substr(at));
    return lines;
  };
  const std::size_t before = found().size();  // the ring outlives the earlier tests' programs
  // The second listing finds the bus already known and logs nothing. Only after the listing
  // without a bus does the next one log again, now counting two mods.
  line(R"({"t":"vmods","bus":true,"mods":[{"n":"A","v":"1","hb":1}]})");
  line(R"({"t":"vmods","bus":true,"mods":[{"n":"A","v":"1","hb":2}]})");
  line(R"({"t":"vmods","bus":false})");
  line(R"({"t":"vmods","bus":true,"mods":[{"n":"A","v":"1","hb":3},{"n":"B","v":"2","hb":1}]})");
  ASSERT_TRUE(corvane::test::waitUntil([&] { return found().size() >= before + 2; }));
  auto lines = found();
  // Drops the lines counted beforehand. The wait accepts more than two new lines, so a surplus one
  // from the repeated listing would show up in this comparison.
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
  EXPECT_EQ(lines, (std::vector<std::string>{"VIper bus found: 1 mod(s) running next to Corvane",
                                             "VIper bus found: 2 mod(s) running next to Corvane"}));
}

TEST_F(ModBusTest, AKeyPressIsSentAndItsOwnKeyDownReachesNoHandler) {
  std::mutex mutex;
  std::vector<std::int64_t> down;
  addModKeyHandler([&](std::int64_t vk) {
    std::lock_guard lock(mutex);
    down.push_back(vk);
  });
  // Copies the list under the lock, because the handler may be adding to it on another thread
  // while the test looks.
  auto got = [&] {
    std::lock_guard lock(mutex);
    return down;
  };
  (void)sent();
  EXPECT_FALSE(pressModKey("Ctrl+Shift", 300)) << "a chord without a key";
  ASSERT_TRUE(pressModKey("G", 200));
  // 71 is the code of G, 0 means no modifiers and 200 is the time asked for. The refused chord
  // before it must have sent nothing, or its line would stand here too.
  EXPECT_EQ(sent(), (std::vector<std::string>{"VKEY\t71\t0\t200\t160"}));
  // At 999 ms the program's own G is still held back while 72 passes; 1 ms later G passes as well.
  // Had the first G slipped through, the final list would not be 72 followed by 71.
  testClock().advance(999ms);
  portOf<link::WebPort>()->modKeyDown(71);
  portOf<link::WebPort>()->modKeyDown(72);
  ASSERT_TRUE(corvane::test::waitUntil([&] { return !got().empty(); }));
  testClock().advance(1ms);
  portOf<link::WebPort>()->modKeyDown(71);
  ASSERT_TRUE(corvane::test::waitUntil([&] { return got().size() == 2; }));
  EXPECT_EQ(got(), (std::vector<std::int64_t>{72, 71})) << "the own press ends 1,000 ms after it was asked for";
}

TEST_F(ModBusTest, WatchedKeysGoOutWithTheGameSettingsWhenTheyChange) {
  // Unsorted and with a 0 on purpose: the line sent must leave the 0 out and give the rest in
  // ascending order, 70 before 90.
  std::vector<std::int64_t> keys{90, 0, 70};
  registerModKeys("test", [&] { return keys; });
  (void)sent();
  refreshModKeys();
  auto lines = sent();
  // Other commands may go out with the refresh, so the line is looked up by its name. Only its end
  // is compared, as other watched keys stand before these two.
  auto keysLine =
      std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("KEYS\t"); });
  ASSERT_NE(keysLine, lines.end());
  EXPECT_TRUE(keysLine->ends_with(",70,90")) << *keysLine;
  refreshModKeys();
  EXPECT_TRUE(sent().empty()) << "nothing changed since";
}

TEST_F(ModBusTest, AnotherModsFileIsFoundUnderTheGameFolderOrItsParents) {
  namespace fs = std::filesystem;
  // The executable lies in a/b/c/d, so its folders are searched in the order d, c, b, a, and the
  // file is met at the third.
  const fs::path store = folder.path() / "a" / "b" / "mods" / "Crew" / "store.txt";
  fs::create_directories(store.parent_path());
  std::ofstream(store) << "x";
  // The folders are known only once the greeting has been handled, which happens some time after
  // set-up has sent it.
  ASSERT_TRUE(corvane::test::waitUntil([] { return !gameDirs().empty(); }));
  EXPECT_EQ(gameDirs().size(), 4u);
  EXPECT_EQ(fs::path(viperModFile("", "Crew", "store.txt")), store);
  EXPECT_EQ(viperModFile("", "Crew", "other.txt"), "");
  EXPECT_EQ(viperModFile("  " + (folder.path() / "nowhere").string(), "Crew", "store.txt"), store.string())
      << "an explicit path that does not exist is ignored";
  EXPECT_EQ(fs::path(viperModFile(folder.path().string(), "Crew", "none.txt")), folder.path() / "none.txt")
      << "an explicit folder gives the file inside it, there or not";
  // An explicit path to an existing file is returned as it is, and the mod and file names given
  // along with it play no part.
  EXPECT_EQ(viperModFile(store.string(), "Other", "x"), store.string());
}

TEST_F(ModBusTest, BusEventsReachTheirHandlerInOrderWithoutHoldingUpTheGameLines) {
  std::vector<std::string> log;
  std::mutex logMutex;
  sessionLogWriter().set([&](std::string_view kind, std::string_view text) {
    std::lock_guard lock(logMutex);
    if (kind == "viper") log.emplace_back(text);
  });
  std::mutex mutex;
  std::condition_variable released;
  bool open = false;
  std::vector<std::string> seen;
  // Holds the first event until the test opens the gate. If events were handled on the thread that
  // reads the game's lines, the snapshot sent after them could not arrive and the wait below would
  // fail.
  onViperBusEvents("Slow", [&](const std::string& name, const std::vector<Json>& args) {
    std::unique_lock lock(mutex);
    released.wait(lock, [&] { return open; });
    // Numbers must reach the handler as floats even when sent as integers: the 1 in the line
    // becomes 1.0, and anything else gets a visible mark.
    seen.push_back(name + ":" + (args.empty() ? std::string("-") : args[0].dump()) +
                   (args.empty() || args[0].is_number_float() ? "" : "(not float)"));
  });
  for (int i = 1; i <= 3; ++i) line(fmt::format(R"({{"t":"vev","from":"Slow","name":"e{}","args":[{}]}})", i, i));
  line(R"({"t":"vev","from":"Slow","name":"","args":[]})");
  line(R"({"t":"vev","from":"Nobody","name":"lonely","args":["x"]})");
  line(corvane::test::SnapshotLine().gameTimer(5).focused().people().line());
  // The handler still waits, yet the snapshot behind its events has been read.
  ASSERT_TRUE(corvane::test::waitUntil([] { return currentWorld() && currentWorld()->GT == 5; }));
  {
    // The flag changes under the handler's own lock, so the handler can't miss the wake-up between
    // testing the flag and going to sleep.
    std::lock_guard lock(mutex);
    open = true;
  }
  released.notify_all();
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    std::lock_guard lock(mutex);
    return seen.size() == 3;
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"e1:1.0", "e2:2.0", "e3:3.0"}));
  // The writer refers to locals of this test, so it is taken out before they go, and before the
  // log is read without its lock.
  sessionLogWriter().set(nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"Slow: e1", "Slow: e2", "Slow: e3", "Nobody: lonely"}))
      << "an event without a name is not even logged";
}

}  // namespace
}  // namespace corvane::web::test
