#pragma once
// What the companions need of the in-game UI above them, whose game-UI bridge places the meet-up blips and
// shows their cards: a port (program/base/port.h) that program/ui/for_companions.cpp implements.
#include <functional>
#include <string>
#include <string_view>

#include "program/base/clock.h"
#include "program/base/fill.h"

namespace corvane::companions {

struct UiPort {
  static constexpr Fill kFiller = Fill::UI;
  static constexpr std::string_view kName = "companions.UiPort";
  virtual ~UiPort() = default;

  // Called by the meet blips task; guiOK also where the phone arranges a meeting.
  // The bridge reported itself ready for notices. Absent: false.
  virtual bool guiOK() { return false; }
  // A new request id of the bridge's answer registry with the handler waiting under it; the handler
  // hears 0 when nothing came within wait. Absent: empty (no answer comes).
  virtual std::string storeAnswer(std::function<void(int answer)> /*handler*/, Duration /*wait*/) { return {}; }
  // A card without choices or answer, with the notice icon of that name. Absent: nothing shown.
  virtual void card(const std::string& /*title*/, const std::string& /*text*/, double /*seconds*/,
                    const std::string& /*icon*/) {}
};

}  // namespace corvane::companions
