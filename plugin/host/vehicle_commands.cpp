// LOADVH loads the optional VeviVari.dll, FWDSPEED sets a vehicle moving, VEHCTL works the windows,
// lights and radio of the player's car. Only LOADVH answers.
#include "platform/embedded.h"
#include "plugin/host/bindings.h"
#include "plugin/host/dispatch.h"
#include "plugin/host/host.h"
#include "plugin/host/host_commands.h"
#include "plugin/host/line_writer.h"
#include "plugin/host/native_shapes.h"

namespace corvane::plugin {
namespace {

constexpr const char* kVeviVari = "VeviVari.dll";
constexpr std::uint64_t kForwardSpeed = 0x60ed09180606d50bull;
constexpr std::uint64_t kWindowsDown = 0x96baa334b9ddfc73ull;
constexpr std::uint64_t kWindowUp = 0xda11ea31d6b94ba3ull;
constexpr std::uint64_t kLights = 0x6ad351829d60f5f1ull;
constexpr std::uint64_t kNextStation = 0x71d163da92244226ull;

// The argument is only the request: a path from the pipe could name any library, and loading it would
// run its code inside the game. The one library loaded is VeviVari.dll in the plug-in's own folder, where
// only the user puts it.
void loadVeviVariCommand(CommandArgs& args) {
  const char* request = args.next();
  if (request[0] == '\0' || platform::moduleLoaded(kVeviVari)) return;
  TextBuffer<600> path;
  path.add(pluginFolder()).add(kVeviVari);
  bool loaded = pluginFolder()[0] != '\0' && path.length + 1 < sizeof path.data && platform::fileExists(path.data) &&
                platform::loadLibrary(path.data);
  hostLog(loaded ? "Corvane: loaded VeviVari.dll next to DOVU" : "Corvane: VeviVari.dll could not be loaded");
  lineBegin(link::MessageType::VeviVari);
  lineAppendBoolField("loaded", loaded);
  lineAppendChar('}');
  lineSend();
}

void forwardSpeedCommand(CommandArgs& args) {
  EntityId vehicle = link::parseEntityId(args.next());
  float speed = link::parseFloatArg(args.next());
  if (vehicle.isZero() || !entityExists(vehicle)) return;
  if (usable(kForwardSpeed)) callNativeShape20(kForwardSpeed, &vehicle, speed, 0);
}

void vehicleControlCommand(CommandArgs& args) {
  const char* word = args.next();
  std::int64_t number = link::parseIntArg(args.next());
  EntityId player = playerPerson();
  EntityId vehicle = vehicleOf(player, 0);
  if (vehicle.isZero() || !entityExists(vehicle) || isInVehicle(player) == 0) return;
  if (link::startsWith(word, "windows_down")) {
    if (usable(kWindowsDown)) rollWindowsDown(vehicle);
  } else if (link::startsWith(word, "windows_up")) {
    for (int window = 0; window < 4; ++window)
      if (usable(kWindowUp)) rollWindowUp(vehicle, window);
  } else if (link::startsWith(word, "lights_on")) {
    if (usable(kLights)) setVehicleLights(vehicle, 2);
  } else if (link::startsWith(word, "lights_off")) {
    if (usable(kLights)) setVehicleLights(vehicle, 1);
  } else if (link::startsWith(word, "radio_next")) {
    if (usable(kNextStation)) callNativeShape16(kNextStation);
  } else if (link::startsWith(word, "radio_set")) {
    if (number < 1 || number > 64) return;
    for (std::int64_t i = 0; i < number; ++i)
      if (usable(kNextStation)) callNativeShape16(kNextStation);
  }
}

}  // namespace

void registerVehicleCommands() {
  registerCommand(CommandWord::LoadVh, loadVeviVariCommand);
  registerCommand(CommandWord::FwdSpeed, forwardSpeedCommand);
  registerCommand(CommandWord::VehCtl, vehicleControlCommand);
}

}  // namespace corvane::plugin
