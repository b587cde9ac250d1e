// The natives of the simulated world. To add one: write its function below and add one line to the
// table at the end (hash, name for the hash-by-name entry or "", function).
#include "tools/simhost/world.h"

namespace corvane::simhost {
namespace {

std::int32_t playerPerson(World& w, NativeArgs& a) {
  a.returnId(w.player.id);
  return 0;
}

std::int32_t entityExists(World& w, NativeArgs& a) {
  a.returnBool(w.exists(a.id(0)));
  return 0;
}

std::int32_t isPerson(World& w, NativeArgs& a) {
  a.returnInt(w.findPerson(a.id(0)) ? 1 : 0);
  return 0;
}

std::int32_t entityPosition(World& w, NativeArgs& a) {
  a.returnVector(w.positionOf(a.id(0)));
  return 0;
}

std::int32_t isDead(World& w, NativeArgs& a) {
  Person* p = w.findPerson(a.id(0));
  a.returnInt(p && p->dead ? 1 : 0);
  return 0;
}

std::int32_t entityHeading(World& w, NativeArgs& a) {
  if (Person* p = w.findPerson(a.id(0))) a.returnFloat(p->heading);
  else if (Vehicle* v = w.findVehicle(a.id(0))) a.returnFloat(v->heading);
  return 0;
}

std::int32_t entityModel(World& w, NativeArgs& a) {
  if (Person* p = w.findPerson(a.id(0))) a.returnU64(p->model);
  else if (Vehicle* v = w.findVehicle(a.id(0))) a.returnU64(v->model);
  return 0;
}

// The host's own prompt text takes effect in the game's UI only.
std::int32_t hostUiNative(World&, NativeArgs&) { return 0; }

}  // namespace

const std::vector<WorldNative>& worldNatives() {
  static const std::vector<WorldNative> natives = {
      {0x6471f11ff69d8a77ull, "", playerPerson},
      {0xd1f0e9882bd42914ull, "", entityExists},
      {0xd225b15a307e896eull, "", isPerson},
      {0x6c660bb25792a0f9ull, "", entityPosition},
      {0x7736afc7cce82124ull, "", isDead},
      {0x91d0aaf83dcf226aull, "", entityHeading},
      {0x6def2c9a2589560cull, "", entityModel},
      {0x5e7a1c0f00000003ull, "DOVU::_SET_INTERACTION_PROMPT_TEXT", hostUiNative},
  };
  return natives;
}

}  // namespace corvane::simhost
