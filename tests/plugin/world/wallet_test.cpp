// The wallet keys of the snapshot from the game's own wallet functions, read by the real program over the
// real pipe: a key only for a row whose bytes match, amounts of 100,000,000,000 or more left out, a refresh
// every 5000 ms, and a row whose function faults not called again.
#include <gtest/gtest.h>

#include "program/link/game_state.h"
#include "program/link/snapshot.h"
#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"
#include "tests/plugin/support/program_side.h"
#include "tests/support/wait.h"
#include "tools/simhost/game_process.h"

namespace corvane::test {
namespace {

using simhost::Fake;

TEST(WalletKeys, OnlyMatchingRowsWriteTheirAmountsEvery5000Ms) {
  PrivateRuntimeFolder runtime;
  GameFolder folder;
  simhost::GameProcess game;
  simhost::GameImage& image = game.image();
  image.wallet[0] = 1234;
  image.wallet[1] = 99'999'999'999ull;
  image.wallet[2] = 100'000'000'000ull;
  image.wallet[3] = 5;
  image.breakRow(plugin::world::build::kWalletRows[3]);
  ProgramSide program;
  auto host = startPlugin(folder);
  host->setEnvironmentBlock(game.environmentBlock());
  // Frame by frame up to the first refresh, then the program reads the snapshot it went into. The
  // refresh may come before the program has seen the connection: its time is taken where it happens.
  std::uint64_t refreshed = 0;
  ASSERT_TRUE(runFramesUntil(
      *host,
      [&] {
        if (!refreshed && image.calls(Fake::Cash) == 1) refreshed = host->now();
        return refreshed && isConnected();
      },
      10));
  ASSERT_TRUE(waitUntil([] { return currentWorld() && currentWorld()->PlayerState.Cash; }));
  const Player first = currentWorld()->PlayerState;
  EXPECT_EQ(first.Cash, 1234);
  EXPECT_EQ(first.Bank, 99'999'999'999ll);
  EXPECT_FALSE(first.Stash) << "100,000,000,000 is not written";
  EXPECT_FALSE(first.WTot) << "its bytes differ";
  EXPECT_EQ(image.calls(Fake::Total), 0) << "a row whose bytes differ is never called";

  // The refreshes, counted where the game answers: 5000 ms apart on the simulated clock.
  ASSERT_EQ(image.calls(Fake::Cash), 1);
  image.wallet[0] = 50;
  image.makeFault(Fake::Bank);
  while (host->now() < refreshed + 4900) host->runFrame();
  EXPECT_EQ(image.calls(Fake::Cash), 1) << "amounts stay between the refreshes";
  while (host->now() < refreshed + 5200) host->runFrame();
  EXPECT_EQ(image.calls(Fake::Cash), 2);
  EXPECT_EQ(image.calls(Fake::Bank), 2) << "called, and faulted";
  ASSERT_TRUE(runFramesUntil(*host, [] { return currentWorld()->PlayerState.Cash == 50; }));
  EXPECT_FALSE(currentWorld()->PlayerState.Bank) << "the faulting row is off";
  std::uint64_t second = host->now();
  while (host->now() < second + 6000) host->runFrame();
  EXPECT_EQ(image.calls(Fake::Bank), 2) << "and never called again";
  EXPECT_GE(image.calls(Fake::Cash), 3);
}

}  // namespace
}  // namespace corvane::test
