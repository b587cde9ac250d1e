#pragma once
// The overview's "To do" card: what the user still has to set up for the people to talk, built from the
// live configuration and the local engines' status, and the one repair it offers (clearing the game
// functions switched off after crashes).
#include <string>
#include <tuple>
#include <vector>

#include "program/base/jsonfields.h"
#include "program/web/routes.h"

namespace corvane::web {

// One row of the checklist. The page counts a row as still to do when it is neither done nor optional.
struct TodoItem {
  std::string ID{};
  std::string Title{};
  std::string Why{};
  bool Done = false;
  bool Optional = false;
  std::string Kind{};  // "key", "whisper", "link" or "info"
  std::string Provider{};
  std::string KeyHint{};
  std::string Link{};
  std::string Button{};

  static constexpr auto jsonFields() {
    return std::tuple{field("id", &TodoItem::ID),
                      field("title", &TodoItem::Title),
                      field("why", &TodoItem::Why),
                      field("done", &TodoItem::Done),
                      field("optional", &TodoItem::Optional),
                      field("kind", &TodoItem::Kind),
                      field("provider", &TodoItem::Provider, Omit::Empty),
                      field("key_hint", &TodoItem::KeyHint, Omit::Empty),
                      field("link", &TodoItem::Link, Omit::Empty),
                      field("button", &TodoItem::Button, Omit::Empty)};
  }
};

// The checklist from one copy of the configuration, in its fixed order. Never fails: a missing provider
// gives empty names, an engine that does not answer counts as not running. Takes no lock of its own; any
// task.
std::vector<TodoItem> todoList();

// GET /api/fw/todo and POST /api/fw/natives/clear.
void webTodo(Routes& routes);

}  // namespace corvane::web
