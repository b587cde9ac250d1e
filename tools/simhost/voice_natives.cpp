// The natives of the game's own voices, facial clips and paired animations: who talks in the game and
// which line, the speech reset after unmuting, the facial clip, animation dictionaries that load a while
// after they are asked for, the scripted animation read from its 144-byte block, its stop, and the
// heading setter.
#include <cstring>

#include "tools/simhost/sim_host.h"
#include "tools/simhost/world.h"

namespace corvane::simhost {
namespace {

std::int32_t answerBool(NativeArgs& a, bool value) {
  a.returnBool(value);
  return 0;
}

Person* personArg(World& w, NativeArgs& a) { return w.findPerson(a.id(0)); }

std::int32_t speaking(World& w, NativeArgs& a) {
  Person* p = personArg(w, a);
  return answerBool(a, p && SimHost::now() < p->speakingUntil);
}

std::int32_t lineHash(World& w, NativeArgs& a) {
  Person* p = personArg(w, a);
  a.returnU64(p ? p->lineHash : 0);
  return 0;
}

std::int32_t speechReset(World& w, NativeArgs& a) {
  if (Person* p = personArg(w, a)) ++p->speechResets;
  return 0;
}

std::int32_t facialClip(World& w, NativeArgs& a) {
  if (Person* p = personArg(w, a)) {
    p->faceClip = static_cast<std::uint32_t>(a.u64(2));
    p->faceDictionary = static_cast<std::uint32_t>(a.u64(3));
  }
  return 0;
}

// The first request starts the load; later ones change nothing.
std::int32_t requestDictionary(World& w, NativeArgs& a) {
  auto hash = static_cast<std::uint32_t>(a.u64(0));
  w.loadedDictionaries.try_emplace(hash, SimHost::now() + w.dictionaryLoadMs);
  return 0;
}

std::int32_t dictionaryLoaded(World& w, NativeArgs& a) {
  auto it = w.loadedDictionaries.find(static_cast<std::uint32_t>(a.u64(0)));
  return answerBool(a, it != w.loadedDictionaries.end() && SimHost::now() >= it->second);
}

template <class T>
T field(const std::uint8_t* block, int offset) {
  T value;
  std::memcpy(&value, block + offset, sizeof value);
  return value;
}

std::int32_t scriptedAnimation(World& w, NativeArgs& a) {
  Person* p = personArg(w, a);
  const auto* block = reinterpret_cast<const std::uint8_t*>(a.u64(2));
  if (!p || !block) return 0;
  p->animDictionary = field<std::uint32_t>(block, 8);
  p->animClip = field<std::uint32_t>(block, 12);
  p->animDuration = field<std::int32_t>(block, 40);
  std::uint64_t loop = field<std::uint64_t>(block, 44);
  p->animLoop = loop == 1;
  bool zeros =
      field<std::uint64_t>(block, 0) == 0 && field<std::int32_t>(block, 16) == 0 && field<std::int32_t>(block, 28) == 0;
  for (int i = 52; i < 144; ++i) zeros = zeros && block[i] == 0;
  p->animWellFormed = zeros && loop <= 1 && field<float>(block, 20) == 1.0f && field<float>(block, 24) == 1.0f &&
                      field<float>(block, 32) == 8.0f && field<float>(block, 36) == -8.0f;
  p->animPlaying = true;
  return 0;
}

std::int32_t stopAnimation(World& w, NativeArgs& a) {
  Person* p = personArg(w, a);
  if (p && p->animPlaying && static_cast<std::uint32_t>(a.u64(2)) == p->animDictionary &&
      static_cast<std::uint32_t>(a.u64(3)) == p->animClip) {
    p->animPlaying = false;
    p->animStopBlend = a.f32(4);
  }
  return 0;
}

// The game takes the heading in radians here; the world keeps degrees.
std::int32_t setHeading(World& w, NativeArgs& a) {
  if (Person* p = personArg(w, a)) p->heading = a.f32(2) * 57.29578f;
  return 0;
}

}  // namespace

const std::vector<WorldNative>& voiceNatives() {
  static const std::vector<WorldNative> natives = {
      {0x66f840526f8d374bull, "", speaking},          {0x897996699400483dull, "", lineHash},
      {0xaadf1c2c629b28bfull, "", speechReset},       {0x5363ff121e19a357ull, "", facialClip},
      {0xcde06b4b579d5d52ull, "", requestDictionary}, {0xff64bf35d8009017ull, "", dictionaryLoaded},
      {0xb818030e885e113aull, "", scriptedAnimation}, {0x2bf15ff56800c95eull, "", stopAnimation},
      {0xba3b9ae430d463f9ull, "", setHeading},
  };
  return natives;
}

}  // namespace corvane::simhost
