/*
 * Turns a key code into display text by splitting off the modifier bits and naming the low byte.
 */
#include "program/ui/keynames.h"

#include <fmt/format.h>

namespace corvane::ui {

std::string keyName1(std::int64_t vk) {
  if (vk == 0) return "none";
  // These codes equal the ASCII digits and capitals, so 0x4B becomes "K".
  if ((vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A)) return std::string(1, static_cast<char>(vk));
  // 0x70 - 0x6F gives F1, and 0x87 gives F24.
  if (vk >= 0x70 && vk <= 0x87) return fmt::format("F{}", vk - 0x6F);
  switch (vk) {
    case 0x12: return "Alt";
    case 0x14: return "Caps Lock";
    case 0x21: return "Page Up";
    case 0x22: return "Page Down";
    case 0x24: return "Home";
    case 0x2D: return "Insert";
    case 0x2E: return "Delete";
    case 0xC0: return "`";
    default: break;
  }
  return fmt::format("key 0x{:02X}", vk);
}

std::string keyName(std::int64_t code) {
  std::string name;
  if (code & 0x100) name += "Ctrl+";
  if (code & 0x200) name += "Shift+";
  if (code & 0x400) name += "Alt+";
  // 0x374 has the Ctrl and Shift bits and the low byte 0x74, which gives "Ctrl+Shift+F5".
  return name + keyName1(code & 0xFF);
}

}  // namespace corvane::ui
