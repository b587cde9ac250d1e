/*
 * Builds the simulated module list around the game image, which member order constructs first, so
 * its base and size are ready.
 */
#include "tools/simhost/game_process.h"

namespace corvane::simhost {

GameProcess::GameProcess() {
  loader_ = std::make_unique<LoaderList>(std::vector<ModuleSpec>{
      {"ntdll.dll", 0, 0x200000},
      {"game_scarlett_master.exe", image_.base(), static_cast<std::uint32_t>(image_.size())},
      {"KERNEL32.DLL", 0, 0x100000},
      {"Corvane.asi", 0, 0x400000},
  });
}

}  // namespace corvane::simhost
