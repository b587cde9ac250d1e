// Key names as hints and cards show them.
#include "program/ui/keynames.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

TEST(KeyName, NamesKeysWithTheirModifiers) {
  // The low byte is the key; 0x100, 0x200 and 0x400 add Ctrl, Shift and Alt, printed in that
  // order: 0x374 is 0x100 + 0x200 + 0x74, "Ctrl+Shift+F5". Higher bits leave no trace, so 0x1974
  // reads as 0x174. A code without a name prints in hex.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "none"},         {0x100, "Ctrl+none"},
      {0x174, "Ctrl+F5"},  {0x374, "Ctrl+Shift+F5"},
      {0x474, "Alt+F5"},   {0x774, "Ctrl+Shift+Alt+F5"},
      {114, "F3"},         {113, "F2"},
      {78, "N"},           {0x37, "7"},
      {0x87, "F24"},       {0x88, "key 0x88"},
      {0x12, "Alt"},       {0x14, "Caps Lock"},
      {0x21, "Page Up"},   {0x22, "Page Down"},
      {0x24, "Home"},      {0x2D, "Insert"},
      {0x2E, "Delete"},    {0xC0, "`"},
      {0xBA, "key 0xBA"},  {0x0D, "key 0x0D"},
      {0x1974, "Ctrl+F5"}, {0xF800 | 0x200 | 0x4B, "Shift+K"},
  };
  for (const auto& [code, name] : cases) EXPECT_EQ(keyName(code), name) << std::hex << code;
}

}  // namespace
}  // namespace corvane::ui
