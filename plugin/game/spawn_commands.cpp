// SPAWN and SPAWNVEH hand a request for a person or a vehicle to the spawn queue, which answers it on the
// link. Corvane.exe waits for that answer, so a request the queue never sees is refused here at once.
#include "plugin/game/game.h"
#include "plugin/game/game_control.h"
#include "plugin/host/dispatch.h"
#include "plugin/host/host.h"
#include "plugin/host/line_writer.h"

namespace corvane::plugin::game {
namespace {

constexpr std::size_t kLookText = 24;

void refuse(link::MessageType type, const char* request, const char* why) {
  lineBegin(type);
  lineAppendKey("req");
  lineAppendString(request);  // Corvane.exe's text: escaped like every string
  lineAppendBoolField("ok", false);
  lineAppendKey("id");
  lineAppendString("");
  lineAppendKey("why");
  lineAppendString(why);
  lineAppendChar('}');
  lineSend();
}

SpawnRequest readRequest(CommandArgs& args, bool vehicle, const char*& request) {
  request = args.next();
  SpawnRequest r{};
  r.requestId = request;
  r.vehicle = vehicle;
  r.modelKey = link::parseHexArg(args.next(), 16);
  link::Vector4 at = link::parseFloatList(args.next());
  r.at = Vec3{at.x, at.y, at.z};
  r.heading = link::parseFloatArg(args.next());
  return r;
}

void queueOrRefuse(const SpawnRequest& request, link::MessageType reply) {
  if (gameControl().queueSpawn) {
    gameControl().queueSpawn(request);
    return;
  }
  refuse(reply, request.requestId, "spawn: not available in this build");
}

void spawnCommand(CommandArgs& args) {
  const char* request = nullptr;
  SpawnRequest r = readRequest(args, false, request);
  // A look is exactly 24 hexadecimal characters, 12 bytes; bytes 4 to 7 all zero mean none.
  const char* look = args.next();
  std::size_t length = 0;
  while (look[length] != '\0') ++length;
  if (length == kLookText) {
    bool given = false;
    for (int i = 0; i < 12; ++i) {
      char pair[3] = {look[2 * i], look[2 * i + 1], '\0'};
      r.look[i] = static_cast<std::uint8_t>(link::parseHexArg(pair, 2));
      if (i >= 4 && i <= 7 && r.look[i] != 0) given = true;
    }
    r.hasLook = given;
  }
  if (r.modelKey == 0) {
    refuse(link::MessageType::Spawned, request, "no model key");
    return;
  }
  queueOrRefuse(r, link::MessageType::Spawned);
}

void spawnVehicleCommand(CommandArgs& args) {
  const char* request = nullptr;
  SpawnRequest r = readRequest(args, true, request);
  queueOrRefuse(r, link::MessageType::SpawnedVeh);
}

}  // namespace

void registerSpawnCommands() {
  registerCommand(CommandWord::Spawn, spawnCommand);
  registerCommand(CommandWord::SpawnVeh, spawnVehicleCommand);
}

}  // namespace corvane::plugin::game
