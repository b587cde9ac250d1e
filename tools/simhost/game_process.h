#pragma once
// The simulated game's process as the plug-in finds it: a few small modules and the game image among
// them, in the loader list that the plug-in walks (SimHost::setEnvironmentBlock hands it over).
#include <memory>

#include "tools/simhost/game_image.h"
#include "tools/simhost/loader_list.h"

namespace corvane::simhost {

class GameProcess {
 public:
  // The system's modules, the game image (found by name and stamp), the plug-in.
  GameProcess();
  GameImage& image() { return image_; }
  std::uintptr_t environmentBlock() const { return loader_->environmentBlock(); }

 private:
  GameImage image_;
  std::unique_ptr<LoaderList> loader_;
};

}  // namespace corvane::simhost
