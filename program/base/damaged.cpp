/*
 * Gives damaged files names of their own beside the original and limits how many of them pile up.
 * Both ways of keeping one pick a fresh name first, then move the file or write its bytes there,
 * and prune older copies only once that has worked. The layout of the name carries the order of
 * age, so building, parsing and sorting names must change together.
 */
#include "program/base/damaged.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "program/base/clock.h"
#include "program/base/log.h"

namespace corvane {
namespace {

std::string prefixOf(std::string_view stem) { return std::string(stem) + ".bad-"; }

// A name not taken yet: the time to the millisecond, and a counter when even that is taken.
std::filesystem::path freshName(const std::filesystem::path& folder, std::string_view stem) {
  auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(clock().now());
  auto ms = now.time_since_epoch().count() % 1000;
  // Zero-padded fields, largest unit first, make text order equal time order; the stamp is 19
  // characters long, the width madeAt cuts off.
  std::string stamp = fmt::format("{:%Y%m%d-%H%M%S}-{:03d}", std::chrono::floor<std::chrono::seconds>(now), ms);
  std::error_code ec;
  for (int n = 0;; ++n) {
    auto name = n == 0 ? fmt::format("{}{}.json", prefixOf(stem), stamp)
                       : fmt::format("{}{}-{}.json", prefixOf(stem), stamp, n);
    auto path = folder / name;
    if (!std::filesystem::exists(path, ec)) return path;
  }
}

// The order in which copies were made: the time in the name, then the counter after it.
std::pair<std::string, long> madeAt(std::string_view name, std::size_t prefixLength) {
  constexpr std::size_t kStamp = 19;  // 20261218-000751-123
  // The 5 is the length of ".json". For the rest "20261218-000751-123-2" the stamp is the first 19
  // characters and the counter is 2; without "-2" the counter is 0.
  auto rest = name.substr(prefixLength, name.size() - prefixLength - 5);
  long counter = rest.size() > kStamp + 1 ? std::strtol(std::string(rest.substr(kStamp + 1)).c_str(), nullptr, 10) : 0;
  return {std::string(rest.substr(0, kStamp)), counter};
}

// Keeps the newest copies of stem; deletes the rest.
void prune(const std::filesystem::path& folder, std::string_view stem) {
  std::string prefix = prefixOf(stem);
  std::vector<std::pair<std::pair<std::string, long>, std::filesystem::path>> copies;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    auto name = it->path().filename().string();
    if (!name.starts_with(prefix) || !name.ends_with(".json")) continue;
    copies.emplace_back(madeAt(name, prefix.size()), it->path());
  }
  if (copies.size() <= static_cast<std::size_t>(kDamagedCopiesKept)) return;
  // Newest first. The counter compares as a number, so 10 ranks above 9 within one millisecond.
  std::sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  // With 7 copies, indexes 5 and 6 are deleted.
  for (std::size_t i = kDamagedCopiesKept; i < copies.size(); ++i) std::filesystem::remove(copies[i].second, ec);
}

}  // namespace

Result<std::filesystem::path> moveDamagedAside(const std::filesystem::path& file, std::string_view stem) {
  auto folder = file.parent_path();
  auto aside = freshName(folder, stem);
  std::error_code ec;
  std::filesystem::rename(file, aside, ec);
  if (ec) return fail("can't move " + file.string() + " aside: " + ec.message());
  // The new copy is already in the folder here, so it counts towards the limit.
  prune(folder, stem);
  return aside;
}

Result<std::filesystem::path> keepDamagedCopy(const std::filesystem::path& folder, std::string_view stem,
                                              std::string_view bytes, platform::FileAccess access) {
  auto aside = freshName(folder, stem);
  if (auto written = platform::writeFileAtomic(aside, bytes, access); !written) return std::unexpected(written.error());
  prune(folder, stem);
  return aside;
}

bool removeStaleTemporary(const std::filesystem::path& file) {
  auto tmp = file;
  tmp += ".tmp";
  std::error_code ec;
  // symlink_status doesn't follow links, so a link of that name is left alone too; a missing file
  // also ends here.
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(tmp, ec))) return false;
  if (!std::filesystem::remove(tmp, ec)) return false;
  logf("removed {}, left by a save that was cut short", tmp.filename().string());
  return true;
}

}  // namespace corvane
