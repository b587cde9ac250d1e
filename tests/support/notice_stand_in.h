#pragma once
// A stand-in for the in-game UI's notice card, for the tests that read the notices an area shows without
// the game's UI on the other end.
#include <functional>
#include <memory>
#include <source_location>
#include <string_view>
#include <utility>

#include "program/base/port.h"
#include "program/link/ui_port.h"

namespace corvane::test {

class NoticeStandIn final : public link::UiPort {
 public:
  using Seen = std::function<void(std::string_view kind, std::string_view title, std::string_view text)>;
  explicit NoticeStandIn(Seen seen) : seen_(std::move(seen)) {}
  void uiNote(std::string_view kind, std::string_view title, std::string_view text) override {
    seen_(kind, title, text);
  }

 private:
  Seen seen_;
};

// Hands every notice of the current program to seen, on the task that shows it.
inline void catchNotices(NoticeStandIn::Seen seen, std::source_location where = std::source_location::current()) {
  portOf<link::UiPort>().replace(std::make_shared<NoticeStandIn>(std::move(seen)), where);
}
// Empties the port again: notices go nowhere.
inline void stopCatchingNotices() { portOf<link::UiPort>().replace(nullptr); }

}  // namespace corvane::test
