// Capture without a game window: the picture comes from an image file set by setCaptureFile (the tests'
// fixture), else from screen.png in the runtime folder (the simulated game's window, put there by a
// check of the whole program), standing in for the game's client area, in front unless the simulated
// desktop says not.
#include <mutex>

#include "platform/capture.h"
#include "platform/paths.h"
#include "platform/posix/desktop_posix.h"

namespace corvane::platform {
namespace {

struct CaptureSource {
  std::mutex mutex;  // guards file
  std::filesystem::path file;
};
CaptureSource& source() {
  static CaptureSource s;
  return s;
}

}  // namespace

void setCaptureFile(std::filesystem::path path) {
  std::lock_guard lock(source().mutex);
  source().file = std::move(path);
}

Result<Image> captureGame(std::int64_t gamePid, std::uintptr_t) {
  if (gamePid == 0) return fail("game process unknown");
  std::filesystem::path file;
  {
    std::lock_guard lock(source().mutex);
    file = source().file;
  }
  if (file.empty()) file = runtimeFolder() / "screen.png";
  std::error_code ec;
  if (file.empty() || !std::filesystem::exists(file, ec)) return fail("game window not found");
  if (!simulatedGameInFront()) return fail("the game isn't the window in front");
  auto image = readImageFile(file);
  if (!image) return fail("reading the screen copy failed");
  if (image->Width < 64 || image->Height < 64) return fail("game window too small");
  return image;
}

}  // namespace corvane::platform
