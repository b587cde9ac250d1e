#pragma once
// Stand-ins for the areas above the dialogue engine, which its tests cannot install: each answers through
// the functions a test sets and, for the rest, as its port does while the area is absent.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "program/base/port.h"
#include "program/dialogue/actions_port.h"
#include "program/dialogue/ui_port.h"
#include "program/dialogue/voices_port.h"
#include "program/templates/actions_port.h"

namespace corvane::dialogue::test {

struct ActionsStandIn final : ActionsPort {
  using Interface = ActionsPort;
  std::function<std::string(const std::vector<std::string>& names, const std::string& speaker)> list;
  std::function<void(const SnapshotPtr& world, const std::string& action,
                     const std::map<std::string, std::string>& params, const npcs::NPC& person)>
      run;

  std::string actionList(const std::vector<std::string>& names, const std::string& speaker) override {
    return list ? list(names, speaker) : ActionsPort::actionList(names, speaker);
  }
  void runAction(const SnapshotPtr& world, const std::string& action, const std::map<std::string, std::string>& params,
                 const npcs::NPC& person) override {
    if (run) run(world, action, params, person);
  }
};

// The actions as the template catalogue and the reply reach them: the actions a person may take now.
struct EligibleActionsStandIn final : templates::ActionsPort {
  using Interface = templates::ActionsPort;
  std::vector<std::string> eligible;

  std::vector<std::string> eligibleActions(std::string_view /*id*/) override { return eligible; }
};

struct VoicesStandIn final : VoicesPort {
  using Interface = VoicesPort;
  std::function<void(const VanillaPending& line)> vanilla;

  void vanillaLine(const VanillaPending& line) override {
    if (vanilla) vanilla(line);
    else VoicesPort::vanillaLine(line);
  }
};

struct UiStandIn final : UiPort {
  using Interface = UiPort;
  std::function<void(const std::string& id, const std::string& name, const std::string& text, std::uint32_t colour)>
      overhead;

  void overheadSubtitle(const std::string& id, const std::string& name, const std::string& text,
                        std::uint32_t colour) override {
    if (overhead) overhead(id, name, text, colour);
  }
};

// Puts a stand-in for its port in the current program for the rest of the test; the test sets its
// functions before it makes the program call them.
template <class StandIn>
StandIn& replacePort() {
  auto made = std::make_shared<StandIn>();
  StandIn& standIn = *made;
  portOf<typename StandIn::Interface>().replace(std::move(made));
  return standIn;
}

}  // namespace corvane::dialogue::test
