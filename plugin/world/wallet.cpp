// The wallet keys of the snapshot: four game functions without arguments, each checked against its own
// signature once per process and called only after its bytes matched; read every 5000 ms. A row whose
// function faults is not called again.
#include "plugin/world/game_call.h"
#include "plugin/world/game_memory.h"
#include "plugin/world/game_memory_internal.h"
#include "plugin/world/snapshot_line.h"

namespace corvane::plugin::world {
namespace {

constexpr Key kKeys[4] = {"cash", "bank", "stash", "wtot"};
constexpr std::uint64_t kRefreshMs = 5000;
constexpr std::uint64_t kLargestAmount = 99'999'999'999ull;

struct Wallet {
  bool checked;
  bool matched[4];
  std::uint64_t amount[4];
  bool refreshed;  // the first pass always refreshes
  std::uint64_t lastRefresh;
  bool read;  // some row was called at the last refresh
} wallet = {};

}  // namespace

void writeWalletKeys(std::uint64_t now) {
  std::uintptr_t base = 0;
  if (!wallet.checked) {
    wallet.checked = true;
    base = findGameImage();
    for (int i = 0; i < 4; ++i) wallet.matched[i] = base && bytesMatch(base, build::kWalletRows[i]);
  }
  if (!wallet.refreshed || now - wallet.lastRefresh >= kRefreshMs) {
    wallet.refreshed = true;
    wallet.lastRefresh = now;
    wallet.read = false;
    base = findGameImage();
    for (int i = 0; i < 4; ++i) {
      if (!wallet.matched[i]) continue;
      wallet.read = true;
      if (!callGame(base + build::kWalletRows[i].offset, wallet.amount[i])) wallet.matched[i] = false;
    }
  }
  if (!wallet.read) return;
  for (int i = 0; i < 4; ++i)
    if (wallet.matched[i] && wallet.amount[i] <= kLargestAmount)
      keyInt(kKeys[i], static_cast<std::int64_t>(wallet.amount[i]));
}

void forgetWallet() { wallet = {}; }

}  // namespace corvane::plugin::world
