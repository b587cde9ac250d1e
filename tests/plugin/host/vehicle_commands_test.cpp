// LOADVH in the simulated game: the one library it loads is VeviVari.dll in the plug-in's own folder,
// whatever path the command names, and only once.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"
#include "tests/support/build_paths.h"

namespace corvane::test {
namespace {

TEST(LoadVeviVari, OnlyTheLibraryInThePluginsFolderIsLoadedAndOnlyOnce) {
  PrivateRuntimeFolder runtime;
  LinkServer server;
  GameFolder folder;
  auto host = startPlugin(folder);
  ASSERT_TRUE(runFramesUntil(*host, [&] { return server.connected() && !server.linesOfType("hello").empty(); }));
  auto replies = [&] { return server.linesOfType("vevivari"); };

  // A path from the pipe names a library elsewhere: it is not what gets loaded.
  std::filesystem::path elsewhere = folder.programFolder() / "VeviVari.dll";
  std::filesystem::copy_file(corvane::test::builtFile("vevivari_stub"), elsewhere);
  server.send("LOADVH\t\nLOADVH\t" + elsewhere.string() + "\n");
  ASSERT_TRUE(runFramesUntil(*host, [&] { return replies().size() == 1; }));
  EXPECT_EQ(replies()[0], R"({"t":"vevivari","loaded":false})");
  EXPECT_EQ(host->logCount("Corvane: VeviVari.dll could not be loaded"), 1u);

  // The user puts it next to the plug-in.
  std::filesystem::copy_file(corvane::test::builtFile("vevivari_stub"), folder.plugins() / "VeviVari.dll");
  server.send("LOADVH\t" + elsewhere.string() + "\n");
  ASSERT_TRUE(runFramesUntil(*host, [&] { return replies().size() == 2; }));
  EXPECT_EQ(replies()[1], R"({"t":"vevivari","loaded":true})");
  EXPECT_EQ(host->logCount("Corvane: loaded VeviVari.dll next to DOVU"), 1u);

  // Loaded already: nothing at all, no log, no reply.
  server.send("LOADVH\tVeviVari.dll\nLOG\tdone\n");
  ASSERT_TRUE(runFramesUntil(*host, [&] { return host->logCount("done") == 1; }));
  EXPECT_EQ(replies().size(), 2u);
  EXPECT_EQ(host->logCount("VeviVari"), 2u);
}

}  // namespace
}  // namespace corvane::test
