// The natives of the rides and car looks: setting and clearing the map waypoint, a name's key, a car's
// look (part slots, readiness, fitting, the police preset and parts), the radio's stations and the
// script threads the game enumerates.
#include "tools/simhost/world.h"

namespace corvane::simhost {
namespace {

Vehicle* vehicleArg(World& w, NativeArgs& a) { return w.findVehicle(a.id(0)); }

std::int32_t clearWaypoint(World& w, NativeArgs&) {
  w.waypoint = {};
  return 0;
}
std::int32_t setWaypoint(World& w, NativeArgs& a) {  // x, y, z, 0
  w.waypoint = {true, {a.f32(0), a.f32(1), a.f32(2)}};
  return 0;
}
// A name's key: what the game answers when the call gets through (the plug-in's guard refuses it).
std::int32_t nameKey(World&, NativeArgs& a) {
  const char* name = a.text(0);
  std::uint64_t key = 0xcbf29ce484222325ull;
  for (; name && *name; ++name) key = (key ^ static_cast<unsigned char>(*name)) * 0x100000001b3ull;
  a.returnU64(key);
  return 0;
}

std::int32_t lookReadable(World& w, NativeArgs& a) {
  Vehicle* v = vehicleArg(w, a);
  a.returnInt(v && v->lookReadable ? 1 : 0);
  return 0;
}
std::int32_t partValue(World& w, NativeArgs& a) {  // vehicle, slot key
  Vehicle* v = vehicleArg(w, a);
  std::uint32_t value = 0;
  if (v)
    if (auto it = v->parts.find(static_cast<std::uint32_t>(a.i32(2))); it != v->parts.end()) value = it->second;
  a.returnInt(static_cast<std::int32_t>(value));
  return 0;
}
std::int32_t fitReady(World& w, NativeArgs& a) {
  Vehicle* v = vehicleArg(w, a);
  a.returnBool(v && v->fitReady);
  return 0;
}
// Fits the part on the slot the game knows it for; a value of no known slot changes nothing.
std::int32_t fitPart(World& w, NativeArgs& a) {  // vehicle, part value
  Vehicle* v = vehicleArg(w, a);
  auto value = static_cast<std::uint32_t>(a.i32(2));
  if (!v) return 0;
  v->fitted.push_back(value);
  if (auto it = w.partSlots.find(value); it != w.partSlots.end()) v->parts[it->second] = value;
  return 0;
}
std::int32_t policePreset(World& w, NativeArgs& a) {
  if (Vehicle* v = vehicleArg(w, a)) v->policePreset = static_cast<std::uint32_t>(a.i32(2));
  return 0;
}
std::int32_t addPolicePart(World& w, NativeArgs& a) {
  if (Vehicle* v = vehicleArg(w, a)) v->policeParts.push_back(static_cast<std::uint32_t>(a.i32(2)));
  return 0;
}

std::int32_t stationCount(World& w, NativeArgs& a) {
  a.returnInt(w.radioStations);
  return 0;
}
std::int32_t stationIndex(World& w, NativeArgs& a) {
  a.returnInt(w.radioStations > 0 ? w.radioStation % w.radioStations : -1);
  return 0;
}

// Script threads: ids count from 1 in the game's order; 0 ends the enumeration.
std::int32_t scriptsReset(World& w, NativeArgs&) {
  w.scriptCursor = 0;
  return 0;
}
std::int32_t scriptsNext(World& w, NativeArgs& a) {
  a.returnInt(w.scriptCursor < w.scriptThreads.size() ? static_cast<std::int32_t>(++w.scriptCursor) : 0);
  return 0;
}
std::int32_t scriptNameHash(World& w, NativeArgs& a) {
  auto id = static_cast<std::size_t>(a.i32(0));
  a.returnInt(id >= 1 && id <= w.scriptThreads.size() ? static_cast<std::int32_t>(w.scriptThreads[id - 1]) : 0);
  return 0;
}

}  // namespace

const std::vector<WorldNative>& rideNatives() {
  static const std::vector<WorldNative> natives = {
      {0xfdf2cbc60573be17ull, "", clearWaypoint}, {0x43d5f41aed047ff0ull, "", setWaypoint},
      {0xd37efd1ff61fc00aull, "", nameKey},       {0xa03313b33c26950bull, "", lookReadable},
      {0x5f92584040affa8bull, "", partValue},     {0x4d5f4ae35aed4c0eull, "", fitReady},
      {0xf8d9720ab9633c40ull, "", fitPart},       {0x6641a3e95c5a9bcfull, "", policePreset},
      {0xbaf45734dd937c4eull, "", addPolicePart}, {0xaf1fe2180e9df134ull, "", stationCount},
      {0x3f95236c1750883bull, "", stationIndex},  {0x232797b2c6c7d147ull, "", scriptsReset},
      {0x817c8283c31c04e9ull, "", scriptsNext},   {0xca4d7c2f8db34762ull, "", scriptNameHash},
  };
  return natives;
}

}  // namespace corvane::simhost
