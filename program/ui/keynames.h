#pragma once
// Readable names of the configured keys (Windows virtual-key codes with the modifier bits 0x100 Ctrl,
// 0x200 Shift and 0x400 Alt), as hints and cards name them to the player. Pure; any task.
#include <cstdint>
#include <string>

namespace corvane::ui {

// "Ctrl+Shift+F5": the held modifiers in that order, then the key, joined by "+"; other bits ignored.
std::string keyName(std::int64_t code);
// The name of one key without modifiers ("none", "K", "F24", "Page Up", "key 0xBA").
std::string keyName1(std::int64_t virtualKey);

}  // namespace corvane::ui
