/*
 * Takes a picture of the game, has the role "vision" describe it and keeps the newest answer for
 * other prompts. runScenes is the loop: it wakes for a 5 second tick or for a request left by
 * requestScene, checks whether a description is wanted and possible, and calls describeSceneOnce.
 * That stores and publishes the answer, then starts side jobs on the same picture in the
 * background. The stored scene and the waiting flag each have their own mutex, and neither is held
 * during a model call.
 */
#include "program/ai/scene.h"

#include <condition_variable>
#include <mutex>

#include "platform/capture.h"
#include "platform/files.h"
#include "program/ai/llm.h"
#include "program/ai/roles.h"
#include "program/ai/senses_port.h"
#include "program/ai/ui_port.h"
#include "program/ai/web_port.h"
#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/gamedata/data.h"
#include "program/link/game_state.h"
#include "program/link/snapshot.h"
#include "program/sessionlog/doclog.h"

namespace corvane::ai {
namespace {

using namespace std::chrono_literals;

struct SceneStore {
  std::mutex mutex;  // guards scene
  Scene scene;
};

// The request queue: at most one request waits.
struct SceneRequests {
  std::mutex mutex;  // guards waiting
  std::condition_variable_any changed;
  bool waiting = false;
};

// The picture travels inside the message as a data URL, so it needs no hosting.
Part imagePart(const std::vector<std::uint8_t>& jpeg) {
  Part picture;
  picture.Type = "image_url";
  picture.ImageURL = ImageURL{"data:image/jpeg;base64," + base64(jpeg)};
  return picture;
}

// Asks the vision model what the object at the centre of the screen is, and hands the answer on while
// the player still looks at the same model.
void nameLookedObject(const std::vector<std::uint8_t>& jpeg, const std::string& modelKey, std::stop_token stop) {
  Part text;
  text.Type = "text";
  text.Text =
      "What object is at the exact center of this Grand Theft Auto VI screenshot (where the camera points)? Answer "
      "with its common name only, one to four words, lower case, like \"vending machine\" or \"park bench\". If the "
      "center is a person, a vehicle, the ground, a wall or the sky, answer \"unknown\".";
  Msg message;
  message.Role = "user";
  message.Content = Content(std::vector<Part>{text, imagePart(jpeg)});
  auto reply = chatMin("vision", {message}, "Object name", 0, stop);
  if (!reply) return;
  // Read afresh, because the player may have turned to something else while the model answered.
  auto world = currentWorld();
  if (!world || !world->PlayerState.LookAt || world->PlayerState.LookAt->MK != modelKey) return;
  // The answer "unknown" is handed on like any other name.
  portOf<SensesPort>()->learnObject(modelKey, lowerAscii(*reply));
}

// The file name carries no time, so a new picture replaces the previous one under the same session
// name. A failed write is ignored, and without a session folder nothing is written.
void writeLatestJpeg(const std::vector<std::uint8_t>& jpeg) {
  auto folder = sessionLogFolder();
  if (folder.empty()) return;
  std::string bytes(jpeg.begin(), jpeg.end());
  (void)platform::writeFileAtomic(folder / (sessionName() + "-ruruzuvad-latest.jpg"), bytes);
}

}  // namespace

Scene sceneState() {
  auto& store = part<SceneStore>();
  std::lock_guard lock(store.mutex);
  return store.scene;
}

std::string sceneDescription() {
  auto& store = part<SceneStore>();
  std::lock_guard lock(store.mutex);
  return store.scene.Description;
}

// Copies only the text and its time under the lock, not the picture bytes. A description exactly
// maxAge old still counts.
std::string recentSceneDescription(Duration maxAge) {
  Scene scene;
  {
    auto& store = part<SceneStore>();
    std::lock_guard lock(store.mutex);
    if (store.scene.Description.empty()) return "";
    scene.Description = store.scene.Description;
    scene.At = store.scene.At;
  }
  if (scene.At.isZero()) return "";
  return clock().now() - scene.At.at() <= maxAge ? scene.Description : std::string();
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Every 3 bytes begun take 4 characters: 4 bytes reserve (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // Three bytes make 24 bits, read as four groups of 6. The bytes of "Man" (77, 97, 110) give
    // 19, 22, 5 and 46, which is "TWFu".
    std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // One or two bytes are left over, and "=" fills the group up to four characters: "M" alone gives
  // "TQ==", "Ma" gives "TWE=".
  if (i < bytes.size()) {
    std::uint32_t n = bytes[i] << 16;
    if (i + 1 < bytes.size()) n |= bytes[i + 1] << 8;
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Every step that can fail returns before the store is touched, so the previous description
// outlives a failed attempt.
Result<void> describeSceneOnce(std::stop_token stop) {
  auto image = platform::captureGame(Program::current().gamePid(), portOf<UiPort>()->overlayWindow());
  if (!image) return std::unexpected(image.error());
  auto jpeg = platform::encodeJpeg(platform::downscale(*image, 1024), 80);
  if (!jpeg) return std::unexpected(jpeg.error());

  SceneVars vars;
  // Stands in when there is no world to read a location from.
  vars.Place = "Vice City";
  if (auto world = currentWorld()) {
    vars.Indoors = world->PlayerState.Interior != 0;
    vars.Place = describeLocation(vars.Indoors, world->PlayerState.X, world->PlayerState.Y);
    vars.Weather = portOf<WebPort>()->weatherText(*world);
    vars.Time = portOf<WebPort>()->clockText(*world);
  }
  // Read before the new answer replaces it, so the prompt can carry the previous description.
  vars.Previous = sceneDescription();
  auto prompt = portOf<WebPort>()->renderPrompt(vars);
  if (!prompt) return std::unexpected(prompt.error());

  Msg message;
  message.Role = "user";
  Part text;
  text.Type = "text";
  text.Text = *prompt;
  message.Content = Content(std::vector<Part>{text, imagePart(*jpeg)});
  auto reply = chatMin("vision", {message}, "Ruruzuvad", 0, stop);
  if (!reply) return std::unexpected(reply.error());

  std::string description(trimSpace(*reply));
  {
    auto& store = part<SceneStore>();
    std::lock_guard lock(store.mutex);
    // Replacing the whole scene also clears the Failure of an earlier attempt. The time is that of
    // the answer, not of the capture.
    store.scene = Scene{description, timeNow(), *jpeg, ""};
  }
  writeLatestJpeg(*jpeg);
  publish("ruruzuvad", "Ruruzuvad", description);
  // The background jobs get their own copies of the picture and texts, since they may outlive this
  // call.
  if (C()->RuruzuvadItems)
    runInBackground("inventoryScene", [jpeg = *jpeg, place = vars.Place, indoors = vars.Indoors](std::stop_token stop) {
      portOf<SensesPort>()->inventoryScene(jpeg, place, indoors, stop);
    });
  // The key is asked for here, on the scene task; only the slow naming call goes to the
  // background. An empty key means there is nothing to name.
  if (std::string key = portOf<SensesPort>()->unknownLook(currentWorld().get()); !key.empty())
    runInBackground("nameLookedObject",
                    [jpeg = *jpeg, key](std::stop_token stop) { nameLookedObject(jpeg, key, stop); });
  return {};
}

// The runner clears the flag when it takes a request, so one made while a description is under way
// is accepted and served next.
bool requestScene() {
  auto& queue = part<SceneRequests>();
  {
    std::lock_guard lock(queue.mutex);
    if (queue.waiting) return false;
    queue.waiting = true;
  }
  queue.changed.notify_all();
  return true;
}

void runScenes(std::stop_token stop) {
  auto& queue = part<SceneRequests>();
  std::optional<SteadyTime> lastAttempt;
  auto nextTick = clock().steadyNow() + 5s;
  while (!stop.stop_requested()) {
    bool requested = false;
    {
      std::unique_lock lock(queue.mutex);
      // A description can take longer than a tick, which leaves nextTick in the past; the wait is
      // then zero.
      auto wait = nextTick - clock().steadyNow();
      if (wait < Duration::zero()) wait = Duration::zero();
      clock().waitFor(lock, queue.changed, std::chrono::duration_cast<Duration>(wait), stop,
                      [&] { return queue.waiting; });
      if (stop.stop_requested()) return;
      requested = std::exchange(queue.waiting, false);
    }
    auto now = clock().steadyNow();
    bool tick = !requested;
    if (tick) {
      // Woken early without a request, so it goes back to waiting.
      if (now < nextTick) continue;
      // Steps on from the planned time, not from now, so ticks missed during a long description
      // follow at once, each still facing the interval test below.
      nextTick += 5s;
      std::int64_t interval = C()->RuruzuvadInterval;
      // Zero or less turns off the timed descriptions; requests still get through.
      if (interval <= 0) continue;
      // The interval takes effect at the first tick after it has passed: 12 seconds in practice
      // means 15.
      if (lastAttempt && now - *lastAttempt < std::chrono::seconds(interval)) continue;
    }
    // The flag is already cleared here, so a request that meets this condition is dropped, not
    // kept for later.
    if (!isConnected() || !roleUsable("vision")) continue;
    // Only timed descriptions wait for play without phone or menu; a request goes ahead
    // regardless.
    if (tick) {
      auto world = currentWorld();
      if (!world || gameState() != kPlaying || world->PlayerState.Phone || portOf<UiPort>()->menuOpen()) continue;
    }
    // Set before the call, so a failed attempt also waits out the interval, and a requested one
    // pushes back the next timed one.
    lastAttempt = now;
    if (auto done = describeSceneOnce(stop); !done) {
      {
        auto& store = part<SceneStore>();
        std::lock_guard lock(store.mutex);
        // Only the failure is set; the old description and its time stay.
        store.scene.Failure = done.error().message;
      }
      logf("ruruzuvad: {}", done.error().message);
    }
  }
}

}  // namespace corvane::ai
