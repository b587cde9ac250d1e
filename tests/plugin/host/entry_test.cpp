// The plug-in's entry points and frame callback, run in the simulated host.
#include <gtest/gtest.h>

#include <string_view>

#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"

namespace corvane::test {
namespace {

using simhost::SimHost;

TEST(PluginEntry, RefusesABadHostTableAndStaysInert) {
  struct Case {
    const char* what;
    std::uint32_t size;
    std::uint16_t major;
    std::uint16_t minor;
  };
  // Each case differs from 88, 1, 1 in a single field, so each check is tried on its own.
  const Case cases[] = {{"size 87", 87, 1, 1}, {"major 2", 88, 2, 1}, {"minor 0", 88, 1, 0}};
  GameFolder folder;
  int copy = 0;
  for (const auto& c : cases) {
    SimHost host;
    std::string error;
    // Every copy gets its own file name, because loading the same library file twice in a process
    // can hand back the one already loaded, with its static state.
    ASSERT_TRUE(host.load(folder.installPlugin("Corvane" + std::to_string(copy++) + ".so"), error)) << error;
    host.table().size = c.size;
    host.table().major = c.major;
    host.table().minor = c.minor;
    EXPECT_EQ(host.init(), 2) << c.what;
    EXPECT_FALSE(host.callbackRegistered()) << c.what;
    // A refused table must not be used at all, not even for logging the refusal.
    EXPECT_TRUE(host.logLines().empty()) << c.what;
  }
  SimHost host;
  std::string error;
  ASSERT_TRUE(host.load(folder.installPlugin("CorvaneNull.so"), error));
  // The entry point is looked up by name and called directly, so that both pointers can be null.
  auto init = host.function<std::int32_t (*)(const void*, void*)>("vise_plugin_init");
  EXPECT_EQ(init(nullptr, nullptr), 2);
}

TEST(PluginEntry, FillsThePluginInfoAndRegistersTheFrame) {
  GameFolder folder;
  SimHost host;
  std::string error;
  ASSERT_TRUE(host.load(folder.installPlugin(), error)) << error;
  plugin::PluginInfo info{};
  ASSERT_EQ(host.init(&info), 0);
  EXPECT_EQ(info.size, 56u);
  EXPECT_EQ(info.versionMajor, 1);
  EXPECT_EQ(info.versionMinor, 1);
  // The strings are a pointer and a length, so the view is built from both and does not rely on a
  // closing zero.
  EXPECT_EQ(std::string_view(info.name.data, info.name.length), "Corvane");
  EXPECT_EQ(std::string_view(info.version.data, info.version.length), "2.1.26");
  EXPECT_EQ(std::string_view(info.displayName.data, info.displayName.length), "Corvane");
  EXPECT_TRUE(host.callbackRegistered());
  EXPECT_EQ(host.logCount("Corvane 2.1.26: loaded; starting Corvane.exe from plugins\\Corvane"), 1u);

  // Three frames and one log line: the message belongs to the first frame that runs, not to each.
  host.runFrames(3);
  EXPECT_EQ(host.logCount("Corvane 2.1.26 loaded (DOVU)"), 1u);
  host.shutdown();
  EXPECT_FALSE(host.callbackRegistered());
}

TEST(PluginEntry, ARefusedRegistrationIsTheInitStatus) {
  GameFolder folder;
  SimHost host;
  std::string error;
  ASSERT_TRUE(host.load(folder.installPlugin(), error));
  // An arbitrary status other than zero, which init must hand back unchanged and without logging a
  // start.
  host.setRegisterStatus(7);
  EXPECT_EQ(host.init(), 7);
  EXPECT_FALSE(host.callbackRegistered());
  EXPECT_EQ(host.logCount("loaded; starting"), 0u);
}

TEST(PluginEntry, NoScriptsFolderIsOneLogLineAndFramesStillRun) {
  GameFolder folder;
  auto host = startPlugin(folder);
  EXPECT_EQ(host->logCount("Corvane: no scripts folder next to plugins: game notices use the hint box"), 1u);
  host->runFrames(2);
  EXPECT_EQ(host->logCount("loaded (DOVU)"), 1u);
}

TEST(PluginEntry, NothingRunsUntilTheHostReportsNatives) {
  // Locals are destroyed in reverse order, so the host goes before the server and the runtime
  // folder it uses.
  PrivateRuntimeFolder runtime;
  LinkServer server;
  GameFolder folder;
  SimHost host;
  std::string error;
  ASSERT_TRUE(host.load(folder.installPlugin(), error));
  host.setNativesCapability(0);
  ASSERT_EQ(host.init(), 0);
  host.setFrameMs(500);
  host.runFrames(10);  // five seconds of frames: no link, not even an attempt to start the program
  // One query per frame for as long as the answer is no.
  EXPECT_EQ(host.capabilityQueries(), 10);
  EXPECT_EQ(host.logCount("loaded (DOVU)"), 0u);
  EXPECT_EQ(host.logCount("Corvane.exe is missing"), 0u);
  EXPECT_EQ(server.connections(), 0);

  host.setNativesCapability(1);
  ASSERT_TRUE(runFramesUntil(host, [&] { return server.linesOfType("hello").size() == 1; }));
  int asked = host.capabilityQueries();
  // Ten refusals and the first yes. Frames run after that while waiting for the hello add no
  // query.
  EXPECT_EQ(asked, 11);
  host.setNativesCapability(0);  // once seen, never asked again
  host.runFrames(5);
  EXPECT_EQ(host.capabilityQueries(), asked);
  EXPECT_EQ(host.logCount("loaded (DOVU)"), 1u);
}

// The host's table need not outlive init: the plug-in works from its own copy, and after shutdown it
// uses none (the host may unload its side next).
TEST(PluginEntry, TheHostTableIsCopiedAndForgottenAtShutdown) {
  GameFolder folder;
  auto host = startPlugin(folder);
  // These are the plug-in's own functions, fetched once and called both before and after shutdown.
  auto logLine = host->function<void (*)(const char*)>("logLine");
  auto nativeInit = host->function<void (*)(std::uint64_t)>("nativeInit");
  auto nativeCall = host->function<const std::uint8_t* (*)()>("nativeCall");
  constexpr std::uint64_t kPlayer = 0x6471f11ff69d8a77ull;
  plugin::HostTable original = host->table();
  // Blanks the host's table while the plug-in is running. The log line and the native call below
  // can then reach the host only through the plug-in's copy.
  host->table() = plugin::HostTable{};
  logLine("from the copy");
  EXPECT_EQ(host->logCount("from the copy"), 1u);
  nativeInit(kPlayer);
  EXPECT_NE(nativeCall()[0], 0);
  EXPECT_EQ(host->callCount(kPlayer), 1u);

  // The table is put back first, so the silence after shutdown comes from the plug-in having
  // dropped its copy and not from a blank table.
  host->table() = original;
  host->shutdown();
  logLine("after shutdown");
  EXPECT_EQ(host->logCount("after shutdown"), 0u);
  nativeInit(kPlayer);
  EXPECT_EQ(nativeCall()[0], 0);
  // Still the one call from before shutdown: the second never reached the host, and the result
  // read as zero.
  EXPECT_EQ(host->callCount(kPlayer), 1u);
}

TEST(PluginEntry, ShutdownWithTheLinkClosedOnlyResets) {
  GameFolder folder;
  auto host = startPlugin(folder);
  host->runFrames(2);
  // No link server exists in this test, so there is no connection whose loss could be reported.
  host->shutdown();
  EXPECT_EQ(host->logCount("lost Corvane.exe"), 0u);
  EXPECT_FALSE(host->callbackRegistered());
}

TEST(PluginEntry, TextLabelNativesAreResolvedOnceAndReported) {
  PrivateRuntimeFolder runtime;
  LinkServer server;
  GameFolder folder;
  auto host = startPlugin(folder);
  ASSERT_TRUE(runFramesUntil(*host, [&] { return !server.linesOfType("ui").empty(); }));
  EXPECT_EQ(server.linesOfType("ui")[0], "{\"t\":\"ui\",\"labels\":true,\"prompt_text\":true}");
  // Forces a second connection. The plug-in greets again with a hello but must not repeat the ui
  // line.
  server.dropClient();
  ASSERT_TRUE(runFramesUntil(
      *host, [&] { return server.linesOfType("hello").size() == 2; }, 100));
  // Gives a late second report ten more frames to show up before the count is checked.
  host->runFrames(10);
  EXPECT_EQ(server.linesOfType("ui").size(), 1u);
}

}  // namespace
}  // namespace corvane::test
