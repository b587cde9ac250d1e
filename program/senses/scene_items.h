#pragma once
// The things at the player's spot that the vision model listed from a screenshot: one inventory per
// spot (a 60 m grid cell outdoors, the interior indoors), at most 60 items and 20 signs, turned into
// prompt text for the people standing there. Inventories live for the run.
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "program/base/jsonfields.h"

namespace corvane::senses {

struct SceneItem {
  std::string Name;
  std::string What;
  std::string Use;
  std::string Price;

  static constexpr auto jsonFields() {
    return std::tuple{field("name", &SceneItem::Name), field("what", &SceneItem::What), field("use", &SceneItem::Use),
                      field("price", &SceneItem::Price)};
  }
};

// "int:<id>" indoors, else the two 60 m cell numbers "<x>:<y>".
std::string spotKey(std::int64_t interior, double x, double y);

// One scan of the player's spot from a screenshot (JPEG bytes) by the role "vision": skipped while
// another scan runs, or when the spot's inventory is under 240 s old and holds 20 items or more. A
// failed call or an unreadable reply leaves the inventory as it was. May wait for the model: a task of
// its own.
void inventoryScene(const std::vector<std::uint8_t>& jpeg, const std::string& place, bool indoors,
                    std::stop_token stop = {});
// The prompt text of what is at a person's spot ("For sale or rent here", "Around you", "Signs you can
// see"); empty when nothing is known. Any task.
std::string sceneItemsFor(std::string_view id);
// Every inventory: {spot, place, items, signs, at}, in no fixed order.
Json sceneInventoryStatus();

}  // namespace corvane::senses
