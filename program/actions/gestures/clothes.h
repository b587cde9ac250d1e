#pragma once
// The clothing catalogue for the dashboard: the game's clothing items read once per process from the
// runtime data (items/clothing.tsv, items/clothing_names.tsv) and a clothing_names.tsv in the program
// folder, sorted by id. Read-only once built; any task.
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "program/base/jsonfields.h"

namespace corvane::actions {

struct ClothingItem {
  std::string ID{};  // 8 characters, upper case
  std::string Category{};
  std::string Name{};
  std::string Style{};
  std::string NameBR{};
  std::string StyleBR{};
  std::string MenuName{};  // the name the game's menu shows when it differs from the catalogue's own
  static constexpr auto jsonFields() {
    return std::tuple{field("id", &ClothingItem::ID),
                      field("category", &ClothingItem::Category),
                      field("name", &ClothingItem::Name),
                      field("style", &ClothingItem::Style),
                      field("name_br", &ClothingItem::NameBR, Omit::Empty),
                      field("style_br", &ClothingItem::StyleBR, Omit::Empty),
                      field("menu_name", &ClothingItem::MenuName, Omit::Empty)};
  }
};

// The catalogue, built on the first call from the runtime data folder and the program folder.
const std::vector<ClothingItem>& clothingItems();
// The catalogue of these folders (either may be empty: nothing read from it).
std::vector<ClothingItem> readClothing(const std::filesystem::path& runtimeFolder,
                                       const std::filesystem::path& programFolder);

}  // namespace corvane::actions
