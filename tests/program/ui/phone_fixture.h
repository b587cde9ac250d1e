#pragma once
// The heads-up phone's tests: the installed in-game UI (and the phone below it) on the real game link,
// a raw client playing the plug-in (hello, snapshots, keys and the apps bridge through the message
// catalogue), the commands read back as the plug-in receives them, the model test server behind every
// chat role, the injected clock, and the HUD's frame and phone app model as render() makes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "program/phone/store.h"
#include "program/ui/game_apps.h"
#include "program/ui/hud_loop.h"
#include "program/ui/install.h"
#include "program/ui/pages.h"
#include "program/ui/phone.h"
#include "program/ui/state.h"
#include "tests/program/phone/phone_fixture.h"
#include "tests/support/wait.h"

namespace corvane::ui::test {

using namespace std::chrono_literals;
using corvane::test::waitUntil;
using npcs::test::testClock;

inline constexpr std::int64_t kF2 = 113, kBack = 8, kTab = 9, kEnter = 13, kEsc = 27, kUp = 38, kDown = 40,
                              kDelete = 46;

class HudPhoneTest : public phone::test::PhoneTest {
 protected:
  void SetUp() override {
    PhoneTest::SetUp();
    install(Program::current());
    // The game UI bridge is up, so status tips leave as UI commands the tests can read.
    handleGameLine(R"({"t":"ui_bridge","ready":true,"hint":true,"status":"ready"})");
    world({});
    (void)sent();
  }

  void press(std::int64_t vk, std::int64_t ch = 0) {
    handleGameLine(
        fmt::format(R"({{"t":"key","vk":{},"down":true,"shift":false,"ctrl":false,"alt":false,"ch":{}}})", vk, ch));
  }
  // Types text as characters without a key of their own (vk 0 matches no configured key).
  void type(std::string_view text) {
    for (char32_t c : codePointsOf(text)) press(0, static_cast<std::int64_t>(c));
  }
  Page top() {
    std::lock_guard lock(uiState().mutex);
    return cur(uiState());
  }
  std::vector<Page> stack() {
    std::lock_guard lock(uiState().mutex);
    return uiState().pageStack;
  }
  std::string typed() {
    std::lock_guard lock(uiState().mutex);
    return utf8Of(phonePages().phoneTyped);
  }
  int selection(Page page = kContacts) {
    std::lock_guard lock(uiState().mutex);
    return uiState().pageSel[page];
  }
  // The rows of the contact list by key, as the last key left them.
  std::vector<std::string> rowKeys() {
    std::lock_guard lock(uiState().mutex);
    std::vector<std::string> out;
    for (const auto& row : phonePages().phoneRows) out.push_back(row.Key);
    return out;
  }
  // The command lines starting with word among those sent since the last call.
  std::vector<std::string> sentOf(std::string_view word) {
    std::vector<std::string> out;
    for (auto& line : sent())
      if (line == word || line.starts_with(std::string(word) + "\t")) out.push_back(line);
    return out;
  }
  // The status tips sent to the game's UI since the last call (cards under the tag "status").
  std::vector<std::string> tips() {
    std::vector<std::string> out;
    for (auto& line : sentOf("UI"))
      if (line.ends_with("\ttag:status")) out.push_back(line);
    return out;
  }
  bool frameHas(std::string_view text) { return render().find(text) != std::string::npos; }
  // Waits until the background pool is idle (sends and saves run there).
  void idle() { Program::current().background().waitIdle(10s); }
};

}  // namespace corvane::ui::test
