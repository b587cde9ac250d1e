#pragma once
// Stands in for the in-game UI where a test reads back the subtitles that lines showed: each goes to the
// test's callback, and the rest of the UI's port answers as while the UI is absent.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "program/base/port.h"
#include "program/speech/ui_port.h"

namespace corvane::speech::test {

class SubtitleCatcher final : public UiPort {
 public:
  using Shown = std::function<void(const std::string& id, const std::string& name, const std::string& text,
                                   std::uint32_t colour, const std::string& kind)>;
  explicit SubtitleCatcher(Shown shown) : shown_(std::move(shown)) {}
  void showSubtitle(const std::string& id, const std::string& name, const std::string& text, std::uint32_t colour,
                    const std::string& kind) override {
    shown_(id, name, text, colour, kind);
  }

 private:
  Shown shown_;
};

// Puts the catcher in the current program's UI port, in place of the in-game UI.
inline void catchSubtitles(SubtitleCatcher::Shown shown) {
  portOf<UiPort>().replace(std::make_shared<SubtitleCatcher>(std::move(shown)));
}

}  // namespace corvane::speech::test
