// The natives the plug-in's commands call: speech and talking, the list menu and its text labels, seats
// and scenarios, the queries (road nodes, interiors, weapons, animation dictionaries, the waypoint),
// vehicle controls, map blips and the host's hint box. Natives that only have an effect in the real game
// and nothing to show here are left out: they answer zeros and are recorded like every call.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/joaat.h"
#include "tools/simhost/sim_host.h"
#include "tools/simhost/world.h"

namespace corvane::simhost {
namespace {

std::int32_t answerBool(NativeArgs& a, bool value) {
  a.returnBool(value);
  return 0;
}

Person* personArg(World& w, NativeArgs& a) { return w.findPerson(a.id(0)); }
Vehicle* vehicleArg(World& w, NativeArgs& a) { return w.findVehicle(a.id(0)); }

// The argument silences the person's pain sounds; false gives them back.
std::int32_t painSounds(World& w, NativeArgs& a) {
  if (Person* p = personArg(w, a)) p->painSounds = a.i32(2) == 0;
  return 0;
}
std::int32_t speechVolume(World& w, NativeArgs& a) {
  if (Person* p = personArg(w, a)) p->speechVolume = a.f32(2);
  return 0;
}
std::int32_t stopSpeech(World& w, NativeArgs& a) {
  if (Person* p = personArg(w, a)) {
    p->talking = false;
    p->saying.clear();
    p->speakingUntil = 0;
  }
  return 0;
}
// The speech record: the line name's address at bytes 0 to 7, the speech parameters at 24 to 27.
std::int32_t sayLine(World& w, NativeArgs& a) {
  Person* p = personArg(w, a);
  const auto* record = reinterpret_cast<const std::uint8_t*>(a.u64(2));
  if (!p || !record) return 0;
  std::uint64_t line = 0;
  std::memcpy(&line, record, 8);
  std::memcpy(&p->speechParams, record + 24, 4);
  p->saying = line ? reinterpret_cast<const char*>(line) : "";
  // The person talks in the game for a while, heard or not.
  p->lineHash = joaat(p->saying);
  p->speakingUntil = SimHost::now() + w.lineMs;
  return 0;
}

std::int32_t setTextLabel(World& w, NativeArgs& a) {
  const char* text = a.text(1);
  w.textLabels[static_cast<std::uint32_t>(a.i32(0))] = text ? text : "";
  a.returnBool(true);
  return 0;
}
std::int32_t clearTextLabel(World& w, NativeArgs& a) {
  w.textLabels.erase(static_cast<std::uint32_t>(a.i32(0)));
  return 0;
}
std::int32_t menuEmpty(World& w, NativeArgs&) {
  w.menu.items.clear();
  w.menu.selected = -1;
  return 0;
}
std::int32_t menuAdd(World& w, NativeArgs& a) {
  w.menu.items.push_back(static_cast<std::uint32_t>(a.i32(1)));
  a.returnInt(static_cast<std::int32_t>(w.menu.items.size()));  // the item's handle
  return 0;
}
std::int32_t menuSelect(World& w, NativeArgs& a) {
  w.menu.selected = a.i32(0);
  return 0;
}
std::int32_t menuShow(World& w, NativeArgs&) {
  w.menu.shown = true;
  return 0;
}
std::int32_t menuClose(World& w, NativeArgs&) {
  w.menu.shown = false;
  return 0;
}

std::int32_t intoSeat(World& w, NativeArgs& a) {
  w.seat(a.id(0), a.id(2), a.i32(4));
  return 0;
}

// The road node nearest to the point (flat distance), written to the two out places.
std::int32_t closestRoadNode(World& w, NativeArgs& a) {
  Position at = a.vector(0);
  auto* out = reinterpret_cast<float*>(a.u64(2));
  auto* heading = reinterpret_cast<float*>(a.u64(3));
  const RoadNode* best = nullptr;
  float bestDistance = 0;
  for (const RoadNode& node : w.roadNodes) {
    float d = std::hypot(node.at.x - at.x, node.at.y - at.y);
    if (!best || d < bestDistance) best = &node, bestDistance = d;
  }
  if (!best || !out || !heading) return answerBool(a, false);
  out[0] = best->at.x;
  out[1] = best->at.y;
  out[2] = best->at.z;
  *heading = best->heading;
  return answerBool(a, true);
}
std::int32_t interiorAt(World& w, NativeArgs& a) {
  Position at = a.vector(0);
  for (const InteriorArea& area : w.interiors) {
    float d = std::hypot(area.centre.x - at.x, area.centre.y - at.y, area.centre.z - at.z);
    if (d <= area.radius) {
      a.returnInt(area.id);
      return 0;
    }
  }
  a.returnInt(0);
  return 0;
}
std::int32_t carriesWeapon(World& w, NativeArgs& a) {
  Person* p = personArg(w, a);
  auto hash = static_cast<std::uint32_t>(a.i32(2));
  return answerBool(a, p && (p->weapon == hash || std::count(p->weapons.begin(), p->weapons.end(), hash) > 0));
}
std::int32_t animDictionaryExists(World& w, NativeArgs& a) {
  auto hash = static_cast<std::uint32_t>(a.i32(0));
  return answerBool(a, std::count(w.animDictionaries.begin(), w.animDictionaries.end(), hash) > 0);
}
std::int32_t waypointSet(World& w, NativeArgs& a) { return answerBool(a, w.waypoint.active); }
std::int32_t waypointPosition(World& w, NativeArgs& a) {
  a.returnVector(w.waypoint.active ? w.waypoint.at : Position{});
  return 0;
}

std::int32_t forwardSpeed(World& w, NativeArgs& a) {
  if (Vehicle* v = vehicleArg(w, a)) v->speed = a.f32(2);
  return 0;
}
std::int32_t windowsDown(World& w, NativeArgs& a) {
  if (Vehicle* v = vehicleArg(w, a))
    for (bool& down : v->windowDown) down = true;
  return 0;
}
std::int32_t windowUp(World& w, NativeArgs& a) {
  Vehicle* v = vehicleArg(w, a);
  std::int32_t window = a.i32(2);
  if (v && window >= 0 && window < 4) v->windowDown[window] = false;
  return 0;
}
std::int32_t vehicleLights(World& w, NativeArgs& a) {
  if (Vehicle* v = vehicleArg(w, a)) v->lights = a.i32(2);
  return 0;
}
std::int32_t nextStation(World& w, NativeArgs&) {
  ++w.radioStation;
  return 0;
}

std::int32_t removeBlip(World& w, NativeArgs& a) {
  const auto* handle = reinterpret_cast<const std::int32_t*>(a.u64(0));
  if (!handle) return 0;
  std::erase_if(w.blips, [&](const Blip& b) { return b.handle == *handle; });
  return 0;
}
std::int32_t makeBlip(World& w, NativeArgs& a) {
  auto sprite = static_cast<std::uint32_t>(a.i32(0));
  if (std::count(w.refusedSprites.begin(), w.refusedSprites.end(), sprite) > 0) {
    a.returnInt(0);
    return 0;
  }
  Blip blip{w.nextBlip++, sprite, a.vector(1), 0};
  w.blips.push_back(blip);
  a.returnInt(blip.handle);
  return 0;
}
std::int32_t colourBlip(World& w, NativeArgs& a) {
  for (Blip& b : w.blips)
    if (b.handle == a.i32(0)) b.colour = static_cast<std::uint32_t>(a.i32(2));
  return 0;
}

// The host's hint box: the title's and the body's addresses, then the seconds as a float.
std::int32_t hintBox(World& w, NativeArgs& a) {
  const char* title = a.text(0);
  const char* body = a.text(1);
  w.hints.push_back(Hint{title ? title : "", body ? body : "", a.f32(2)});
  return 0;
}

}  // namespace

const std::vector<WorldNative>& commandNatives() {
  static const std::vector<WorldNative> natives = {
      {0x6bf04f17565be3e1ull, "", painSounds},
      {0xdbd39d942fa529e0ull, "", speechVolume},
      {0x90f124f047413f35ull, "", stopSpeech},
      {0xd72bdb9d71fb0122ull, "", sayLine},
      {0x5e7a1c0f00000001ull, "DOVU::_SET_TEXT_LABEL", setTextLabel},
      {0x5e7a1c0f00000002ull, "DOVU::_CLEAR_TEXT_LABEL", clearTextLabel},
      {0x868b9264ec2c9baaull, "", menuEmpty},
      {0x2383ce86e9d52467ull, "", menuAdd},
      {0x2c6e0e183e98c78full, "", menuSelect},
      {0x99e3b31a96bbcdb7ull, "", menuShow},
      {0x147baa06e0592e15ull, "", menuClose},
      {0x61e3f9c208a4f29dull, "", intoSeat},
      {0x34dbccabdc3002b3ull, "", closestRoadNode},
      {0xa3b96f8f322c9361ull, "", interiorAt},
      {0x770bd74372134fd0ull, "", carriesWeapon},
      {0xf280eaf2ac80bb34ull, "", animDictionaryExists},
      {0x3954a11bdfd4e440ull, "", waypointSet},
      {0x3c0878c4d64cf2f8ull, "", waypointPosition},
      {0x60ed09180606d50bull, "", forwardSpeed},
      {0x96baa334b9ddfc73ull, "", windowsDown},
      {0xda11ea31d6b94ba3ull, "", windowUp},
      {0x6ad351829d60f5f1ull, "", vehicleLights},
      {0x71d163da92244226ull, "", nextStation},
      {0xb8555ab50d3c3625ull, "", removeBlip},
      {0x09692ffdaab262acull, "", makeBlip},
      {0xb8122e322d15fd34ull, "", colourBlip},
      {plugin::kHintBoxTag, "", hintBox},
  };
  return natives;
}

}  // namespace corvane::simhost
