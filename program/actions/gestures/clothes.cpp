/*
 * Merges up to three tab-separated lists into a map keyed by upper-case id and hands the result
 * out as a vector. The item list is read first, because its rows replace a whole entry; the two
 * name lists then fill in MenuName or add entries of their own. The shared copy is built once, so
 * later edits of the files don't show in it.
 */
#include "program/actions/gestures/clothes.h"

#include <cctype>
#include <map>
#include <mutex>

#include "program/base/program.h"
#include "program/base/text.h"
#include "program/gamedata/runtimedata.h"

namespace corvane::actions {
namespace {

constexpr std::size_t kIdLength = 8;

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

bool isHex8(std::string_view text) {
  if (text.size() != 8) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

using Items = std::map<std::string, ClothingItem>;

void readItems(const std::filesystem::path& path, Items& items) {
  readTSV(path, [&](TSVRow f) {
    if (f.size() < 4 || f[0].size() != kIdLength) return;
    ClothingItem item;
    item.ID = upper(f[0]);
    // A category given as a bare hex code is wrapped to be readable: "0012ABCD" becomes "Other
    // (category 0012ABCD)".
    item.Category = isHex8(f[1]) ? "Other (category " + f[1] + ")" : f[1];
    item.Name = f[2];
    item.Style = f[3];
    if (f.size() >= 6) {
      item.NameBR = f[4];
      item.StyleBR = f[5];
    }
    items[item.ID] = std::move(item);
  });
}

void readNames(const std::filesystem::path& path, Items& items) {
  readTSV(path, [&](TSVRow f) {
    if (f.size() < 2 || f[0].starts_with("#")) return;
    std::string id = upper(trimSpace(f[0]));
    std::string text(trimSpace(f[1]));
    if (id.size() != kIdLength || text.empty()) return;
    auto [it, added] = items.try_emplace(id);
    ClothingItem& item = it->second;
    if (added) {
      item.ID = id;
      item.Category = "Named in menus";
    }
    // The catalogue's own form is "Name, Style", or the name alone without a style. Text equal to
    // it is not stored, and a MenuName from an earlier list then stays.
    const std::string own = item.Style.empty() ? item.Name : item.Name + ", " + item.Style;
    if (text != own) item.MenuName = text;
  });
}

struct ClothingCatalogue {
  std::once_flag built;
  std::vector<ClothingItem> items;
};

}  // namespace

std::vector<ClothingItem> readClothing(const std::filesystem::path& runtimeFolder,
                                       const std::filesystem::path& programFolder) {
  Items items;
  if (!runtimeFolder.empty()) {
    readItems(runtimeFolder / "items" / "clothing.tsv", items);
    readNames(runtimeFolder / "items" / "clothing_names.tsv", items);
  }
  if (!programFolder.empty()) readNames(programFolder / "clothing_names.tsv", items);
  std::vector<ClothingItem> out;
  out.reserve(items.size());
  // The map's order gives the sorting by id.
  for (auto& [id, item] : items) out.push_back(std::move(item));
  return out;
}

const std::vector<ClothingItem>& clothingItems() {
  auto& catalogue = part<ClothingCatalogue>();
  // If the reading throws, call_once leaves the flag unset and the next call tries again.
  std::call_once(catalogue.built, [&] { catalogue.items = readClothing(runtimeDataDir(), programFolder()); });
  return catalogue.items;
}

}  // namespace corvane::actions
