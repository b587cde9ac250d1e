// The natives of the game's UI that the plug-in's prompts and list-menu keys call: interaction prompts
// (make, text, activate, used, exists, remove), the closest vehicle and the pressed controls.
#include <cmath>

#include "tools/simhost/world.h"

namespace corvane::simhost {

// The pointer leads into the prompts vector, so use it before another prompt is made or removed.
InteractionPrompt* World::findPrompt(std::uint32_t handle) {
  for (auto& p : prompts)
    if (p.handle == handle) return &p;
  return nullptr;
}

// The first active prompt on the person wins, in the order they were made. It stays active and
// used, so a second call finds the same one and promptUsed keeps answering true until removal.
bool World::usePrompt(const EntityId& person) {
  for (auto& p : prompts)
    if (p.person == person && p.active) {
      p.used = true;
      return true;
    }
  return false;
}

namespace {

std::int32_t makePrompt(World& w, NativeArgs& a) {
  EntityId person = a.id(3);
  if (!w.exists(person)) {
    // 0 tells the caller that no prompt was made; handles count up from 1.
    a.returnInt(0);
    return 0;
  }
  InteractionPrompt p;
  p.handle = w.nextPrompt++;
  p.person = person;
  // The prompt goes in inactive and without text, so usePrompt passes over it until activatePrompt
  // has run.
  w.prompts.push_back(p);
  a.returnInt(static_cast<std::int32_t>(p.handle));
  return 0;
}

InteractionPrompt* promptArg(World& w, NativeArgs& a) { return w.findPrompt(static_cast<std::uint32_t>(a.i32(0))); }

std::int32_t promptText(World& w, NativeArgs& a) {
  if (InteractionPrompt* p = promptArg(w, a)) p->text = a.text(1) ? a.text(1) : "";
  return 0;
}

std::int32_t activatePrompt(World& w, NativeArgs& a) {
  if (InteractionPrompt* p = promptArg(w, a)) p->active = true;
  return 0;
}

std::int32_t promptUsed(World& w, NativeArgs& a) {
  InteractionPrompt* p = promptArg(w, a);
  a.returnBool(p && p->used);
  return 0;
}

std::int32_t promptExists(World& w, NativeArgs& a) {
  a.returnBool(promptArg(w, a) != nullptr);
  return 0;
}

std::int32_t removePrompt(World& w, NativeArgs& a) {
  auto handle = static_cast<std::uint32_t>(a.i32(0));
  std::erase_if(w.prompts, [&](const InteractionPrompt& p) { return p.handle == handle; });
  return 0;
}

std::int32_t closestVehicle(World& w, NativeArgs& a) {
  // The position takes slots 0 and 1 (x and y, then z), which is why the radius follows in slot 2.
  Position at = a.vector(0);
  float radius = a.f32(2);
  const Vehicle* best = nullptr;
  float bestDistance = radius;
  const auto model = static_cast<std::uint32_t>(a.i32(3));  // 0: any
  for (const Vehicle& v : w.vehicles) {
    // Only the low 32 bits of the vehicle's 64-bit model key are compared, as the caller passes
    // just the name hash.
    if (model != 0 && static_cast<std::uint32_t>(v.model) != model) continue;
    float d = std::hypot(v.position.x - at.x, v.position.y - at.y, v.position.z - at.z);
    // A vehicle exactly at the radius still counts, and of two equally near ones the later in the
    // list wins.
    if (d <= bestDistance) {
      bestDistance = d;
      best = &v;
    }
  }
  a.returnId(best ? best->id : EntityId{});
  return 0;
}

std::int32_t controlPressed(World& w, NativeArgs& a) {
  auto control = static_cast<std::uint32_t>(a.i32(1));
  bool pressed = false;
  // A control in either list counts: controlsPressed is emptied by the next World::step, while
  // controlsHeld is left alone there.
  for (std::uint32_t c : w.controlsPressed) pressed = pressed || c == control;
  for (std::uint32_t c : w.controlsHeld) pressed = pressed || c == control;
  a.returnBool(pressed);
  return 0;
}

}  // namespace

const std::vector<WorldNative>& uiNatives() {
  static const std::vector<WorldNative> natives = {
      {0x80354d9fd1e3c19full, "", makePrompt},
      {0x5e7a1c0f00000003ull, "", promptText},  // the host's DOVU::_SET_INTERACTION_PROMPT_TEXT
      {0x1e2183cfa8476a5bull, "", activatePrompt},
      {0xbbcac00c33d6cc3cull, "", promptUsed},
      {0xbf3072e0cffae89eull, "", promptExists},
      {0x00f6e2618e1d85f7ull, "", removePrompt},
      {0xc9bae7e4ad0ba2fcull, "", closestVehicle},
      {0xe224b6d0a7fbe8efull, "", controlPressed},
  };
  return natives;
}

}  // namespace corvane::simhost
