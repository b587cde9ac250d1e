/*
 * Has a vision model list the things in a screenshot of the player's spot, merges the list into an
 * inventory kept per spot, and turns it into prompt text for the people there. inventoryScene
 * takes the spot from the snapshot, claims the single scan slot, asks the model without holding
 * the lock, then parses and merges the reply. sceneItemsFor works out where a person stands and
 * reads the same table. Both build their keys with spotKey, so a change to the key format or the
 * cell size affects writing and reading alike.
 */
#include "program/senses/scene_items.h"

#include <cmath>
#include <map>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "common/unicode_lower.h"
#include "program/ai/llm.h"
#include "program/ai/scene.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/base/timestamp.h"
#include "program/link/snapshot.h"
#include "program/templates/prompts.h"

namespace corvane::senses {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMaxItems = 60;
constexpr std::size_t kMaxSigns = 20;
// A spot with fewer items than this is scanned again however fresh its list is.
constexpr std::size_t kFullInventory = 20;
constexpr Duration kRescanAfter = 240s;
constexpr double kSpotCell = 60;
constexpr double kSameSpotReach = 90;
// The model's texts reach every prompt at that spot: each is kept to a few words' length.
constexpr std::size_t kItemTextMax = 80;
constexpr std::size_t kSignTextMax = 160;

struct SceneInv {
  std::vector<SceneItem> Items;
  std::vector<std::string> Signs;
  Time At;
  std::string Place;
};

// The scene table (a part).
struct SceneTable {
  std::mutex mutex;  // the scene lock: guards spots and scanning
  std::map<std::string, SceneInv> spots;
  bool scanning = false;  // one scan at a time, for all spots together
};
SceneTable& sceneTable() { return part<SceneTable>(); }

// What the model's reply lists.
struct SceneReply {
  std::vector<SceneItem> items;
  std::vector<std::string> signs;
  static constexpr auto jsonFields() {
    return std::tuple{field("items", &SceneReply::items), field("signs", &SceneReply::signs)};
  }
};

std::optional<SceneReply> parseReply(std::string_view reply) {
  // Cuts from the first opening brace to the last closing one, so words or a code fence around the
  // JSON do no harm: from 'Here: {"items":[]} done' only '{"items":[]}' is parsed.
  auto open = reply.find('{');
  auto close = reply.rfind('}');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  auto parsed = parseJsonText(reply.substr(open, close - open + 1));
  if (!parsed || !parsed->is_object()) return std::nullopt;
  SceneReply out;
  if (!decodeInto(*parsed, out)) return std::nullopt;
  return out;
}

std::string kept(std::string_view text, std::size_t max) { return truncate(trimSpace(text), max); }

// Rounds down, not toward zero, so the cells on both sides of the origin are equally wide: 125
// gives 2, 59 gives 0 and -30 gives -1.
long long cellOf(double v) {
  double cell = std::floor(v / kSpotCell);
  // Positions come from the plug-in; one far outside the map must not overflow the key.
  if (!(cell > -1e15 && cell < 1e15)) return 0;
  return static_cast<long long>(cell);
}

// Ends the scan's in-flight mark whatever happens after it was set.
struct ScanMark {
  // Takes the table's mutex itself, so it must not run while the same thread holds that lock.
  ~ScanMark() {
    auto& table = sceneTable();
    std::lock_guard lock(table.mutex);
    table.scanning = false;
  }
};

// Merges a reply into the spot's inventory; the number of items it holds afterwards. Under the lock.
std::size_t merge(SceneInv& inv, const SceneReply& reply) {
  for (const SceneItem& raw : reply.items) {
    // Trimmed and cut before the comparison, so a name is matched in the form in which it is
    // stored.
    std::string name = kept(raw.Name, kItemTextMax);
    if (name.empty()) continue;
    std::string lower = lowerText(name);
    // Points into inv.Items, so it must not be used after the push_back below, which may move the
    // items.
    SceneItem* known = nullptr;
    for (auto& item : inv.Items)
      if (lowerText(item.Name) == lower) known = &item;
    std::string price = kept(raw.Price, kItemTextMax);
    if (known) {
      // For a known item a later scan changes only the price, and an empty price does not wipe out
      // an earlier one; What and Use stay as first listed.
      if (!price.empty()) known->Price = std::move(price);
      continue;
    }
    // Goes on instead of stopping: with 60 items held, a later entry may still name a known one
    // and update its price.
    if (inv.Items.size() >= kMaxItems) continue;
    inv.Items.push_back({std::move(name), kept(raw.What, kItemTextMax), kept(raw.Use, kItemTextMax), std::move(price)});
  }
  for (const std::string& raw : reply.signs) {
    std::string sign = kept(raw, kSignTextMax);
    if (sign.empty() || inv.Signs.size() >= kMaxSigns) continue;
    // Signs are compared with their case, unlike item names, so "Open" and "OPEN" are both kept.
    if (std::find(inv.Signs.begin(), inv.Signs.end(), sign) == inv.Signs.end()) inv.Signs.push_back(std::move(sign));
  }
  return inv.Items.size();
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += separator;
    out += p;
  }
  return out;
}

}  // namespace

// The prefix keeps interior numbers apart from grid cells: interior 7 gives "int:7", while x 125
// and y -30 outdoors give "2:-1".
std::string spotKey(std::int64_t interior, double x, double y) {
  if (interior != 0) return fmt::format("int:{}", interior);
  return fmt::format("{}:{}", cellOf(x), cellOf(y));
}

void inventoryScene(const std::vector<std::uint8_t>& jpeg, const std::string& place, bool indoors,
                    std::stop_token stop) {
  SnapshotPtr world = currentWorld();
  if (!world) return;
  const Player& me = world->PlayerState;
  // Settled before the model is asked: the reply goes to the spot where the scan began, even if
  // the player has moved on since.
  const std::string key = spotKey(me.Interior, me.X, me.Y);
  std::vector<std::string> known;
  {
    auto& table = sceneTable();
    std::lock_guard lock(table.mutex);
    if (table.scanning) return;
    if (auto it = table.spots.find(key); it != table.spots.end()) {
      const SceneInv& inv = it->second;
      // Age and size must both fit to skip the scan. With 25 items listed 100 s ago it is skipped;
      // with 12 it runs again, and their names go into the prompt as known.
      if (!inv.At.isZero() && clock().now() - inv.At.at() < kRescanAfter && inv.Items.size() >= kFullInventory) return;
      for (const auto& item : inv.Items) known.push_back(item.Name);
    }
    // Set under the same lock as the test above, so two callers cannot both start a scan.
    table.scanning = true;
  }
  // Created only once this call owns the scan; any earlier, a return above would clear another
  // scan's mark. From here on every way out, an exception included, frees the slot.
  ScanMark mark;
  auto prompt = templates::renderPromptResult(
      "ruruzuvad_items", Json{{"Place", place}, {"Indoors", indoors}, {"Known", joined(known, ", ")}});
  if (!prompt) {
    logf("scene items: {}", prompt.error().message);
    return;
  }
  ai::Part text{.Type = "text", .Text = *prompt};
  ai::Part picture{.Type = "image_url", .ImageURL = ai::ImageURL{"data:image/jpeg;base64," + ai::base64(jpeg)}};
  ai::Msg message{.Role = "user", .Content = ai::Content(std::vector<ai::Part>{text, picture})};
  auto reply = ai::chatMin("vision", {message}, "Ruruzuvad items", 0, stop);
  if (!reply) {
    logf("scene items: {}", reply.error().message);
    return;
  }
  auto parsed = parseReply(*reply);
  if (!parsed) {
    logf("scene items: the vision model's list is unreadable: {}", logSafe(*reply));
    return;
  }
  std::size_t count = 0;
  {
    auto& table = sceneTable();
    std::lock_guard lock(table.mutex);
    // Creates the entry on a spot's first successful scan; failed scans have returned by now and
    // leave no empty entry behind.
    SceneInv& inv = table.spots[key];
    count = merge(inv, *parsed);
    inv.At = timeNow();
    inv.Place = place;
  }
  publish("ruruzuvad", "Ruruzuvad", fmt::format("{} things listed around {}", count, place));
}

std::string sceneItemsFor(std::string_view id) {
  SnapshotPtr world = currentWorld();
  if (!world) return {};
  const Player& me = world->PlayerState;
  double x = me.X, y = me.Y;
  std::int64_t interior = me.Interior;
  // An id the snapshot does not hold falls back to the player's own position and interior. A
  // person without an interior of its own starts from the player's.
  if (const Ped* p = world->ped(id)) {
    if (p->Int && *p->Int > 0) interior = *p->Int;
    x = p->X;
    y = p->Y;
    // More than 90 m from the player, the person's grid cell decides and not an interior.
    if (std::hypot(p->X - me.X, p->Y - me.Y) > kSameSpotReach) interior = 0;
  }
  std::vector<std::string> sale, around, signs;
  {
    auto& table = sceneTable();
    std::lock_guard lock(table.mutex);
    auto it = table.spots.find(spotKey(interior, x, y));
    // Signs alone are not enough: a spot without items gives no text.
    if (it == table.spots.end() || it->second.Items.empty()) return {};
    for (const SceneItem& item : it->second.Items) {
      std::string line = item.Name;
      if (!item.What.empty()) line += " (" + item.What + ")";
      if (!item.Price.empty()) line += " " + item.Price;
      // A price alone puts a thing among those for sale, with "buy" filled in when Use is empty:
      // name "Hot dog", what "snack" and price "$3" become "Hot dog (snack) $3 [buy]".
      if (item.Use == "buy" || item.Use == "rent" || !item.Price.empty())
        sale.push_back(line + " [" + (item.Use.empty() ? std::string("buy") : item.Use) + "]");
      else around.push_back(std::move(line));
    }
    // Copied so that the text can be put together after the lock is released.
    signs = it->second.Signs;
  }
  std::string out;
  if (!sale.empty()) out += "For sale or rent here: " + joined(sale, "; ") + ".\n";
  if (!around.empty()) out += "Around you: " + joined(around, "; ") + ".\n";
  if (!signs.empty()) out += "Signs you can see: " + joined(signs, " | ") + ".\n";
  return std::string(trimSpace(out));
}

// Copies everything under the lock, so the rows show one moment and no merge can change a spot
// halfway through.
Json sceneInventoryStatus() {
  auto& table = sceneTable();
  std::lock_guard lock(table.mutex);
  Json rows = Json::array();
  for (const auto& [key, inv] : table.spots)
    rows.push_back(
        Json{{"spot", key}, {"place", inv.Place}, {"items", toJson(inv.Items)}, {"signs", inv.Signs}, {"at", inv.At}});
  return rows;
}

}  // namespace corvane::senses
