#include "plugin/world/install.h"

#include "plugin/host/extensions.h"
#include "plugin/world/world.h"

namespace corvane::plugin::world {

void install() {
  registerSettingsCommands();
  registerFrameWork(FrameStage::WhileLinked, worldFrame);
}

}  // namespace corvane::plugin::world
