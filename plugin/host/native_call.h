#pragma once
// The plug-in's one builder of native calls: the one call block filled slot by slot, run through the
// guard. "Plain" calls skip a switched-off hash and answer zeros without touching the block; "gated"
// callers ask usable() first. The answer is read from the block right after the call, before any other
// native runs. All values an argument needs are taken before its Native is made: one block serves every
// call. No allocation. Game thread only.
#include <cstdint>
#include <cstring>

#include "common/link_args.h"
#include "plugin/host/native_guard.h"

namespace corvane::plugin {

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

// A position, offset or direction as natives take and answer it: four floats, the fourth carried along
// as the game stored it.
struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
};
static_assert(sizeof(Vec4) == 16);

class Native {
 public:
  explicit Native(std::uint64_t hash) : found_(findNative(hash)), on_(!found_.switchedOff()) {
    if (on_) setPendingNative(hash);
  }
  // The same call through a site's kept look-up (nativeSite<Hash>, native<Hash>()).
  explicit Native(NativeSite& site) : found_(findNative(site)), on_(!found_.switchedOff()) {
    if (on_) setPendingNative(site.hash);
  }
  Native& integer(std::int32_t v) { return slot(static_cast<std::uint32_t>(v)); }
  Native& wide(std::uint64_t v) { return slot(v); }
  Native& real(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return slot(bits);
  }
  Native& address(const void* p) { return slot(reinterpret_cast<std::uintptr_t>(p)); }
  Native& id(const link::EntityId& e) { return slot(e.first).slot(e.second); }
  // The 16 bytes at p (an id, a position or a vector of floats) in two consecutive slots.
  Native& pair(const void* p) {
    std::uint64_t words[2];
    std::memcpy(words, p, 16);
    return slot(words[0]).slot(words[1]);
  }
  // x and y in one slot, z and a zero in the next.
  Native& vector(const Vec3& v) {
    float packed[4] = {v.x, v.y, v.z, 0.0f};
    std::uint64_t words[2];
    std::memcpy(words, packed, 16);
    return slot(words[0]).slot(words[1]);
  }
  // Runs the call; the answer (zeros when switched off or refused) stays readable until the next call.
  Native& run() {
    result_ = on_ ? runNativeCall(found_) : zeroResult();
    return *this;
  }
  bool boolean() const { return result_[0] != 0; }
  std::int32_t int32() const {
    std::int32_t v;
    std::memcpy(&v, result_, 4);
    return v;
  }
  std::uint32_t uint32() const { return static_cast<std::uint32_t>(int32()); }
  std::uint64_t uint64() const {
    std::uint64_t v;
    std::memcpy(&v, result_, 8);
    return v;
  }
  float real() const {
    float v;
    std::memcpy(&v, result_, 4);
    return v;
  }
  link::EntityId entity() const {
    link::EntityId e;
    std::memcpy(&e.first, result_, 8);
    std::memcpy(&e.second, result_ + 8, 8);
    return e;
  }
  Vec3 vec3() const {
    float v[3];
    std::memcpy(v, result_, 12);
    return {v[0], v[1], v[2]};
  }
  // The whole 32-byte answer.
  const std::uint8_t* bytes() const { return result_; }

 private:
  Native& slot(std::uint64_t v) {
    if (!on_) return *this;
    NativeCallBlock& block = *block_;
    if (block.count < kMaxNativeArguments) block.arguments[block.count++] = v;
    return *this;
  }
  NativeLookup found_;
  bool on_;
  NativeCallBlock* block_ = &nativeBlock();
  const std::uint8_t* result_ = zeroResult();
};

// Asked before a gated native: false when it is switched off (an unknown hash is entered as usable).
inline bool usable(std::uint64_t hash) { return nativeStateLookup(hash); }
inline bool usable(NativeSite& site) {
  NativeLookup found = findNative(site);
  if (found.state) return !found.switchedOff();
  return nativeStateLookup(site.hash);  // enters it, or answers true with the table full
}

// The call and the gate of one fixed hash through its site.
template <std::uint64_t Hash>
Native native() {
  return Native(nativeSite<Hash>);
}
template <std::uint64_t Hash>
bool usable() {
  return usable(nativeSite<Hash>);
}

// Shorthands for the common one-entity shapes.
inline bool entityBool(std::uint64_t hash, const link::EntityId& e) { return Native(hash).id(e).run().boolean(); }
inline std::int32_t entityInt(std::uint64_t hash, const link::EntityId& e) { return Native(hash).id(e).run().int32(); }
inline float entityFloat(std::uint64_t hash, const link::EntityId& e) { return Native(hash).id(e).run().real(); }
inline link::EntityId entityEntity(std::uint64_t hash, const link::EntityId& e) {
  return Native(hash).id(e).run().entity();
}
template <std::uint64_t Hash>
bool entityBool(const link::EntityId& e) {
  return native<Hash>().id(e).run().boolean();
}
template <std::uint64_t Hash>
std::int32_t entityInt(const link::EntityId& e) {
  return native<Hash>().id(e).run().int32();
}
template <std::uint64_t Hash>
float entityFloat(const link::EntityId& e) {
  return native<Hash>().id(e).run().real();
}
template <std::uint64_t Hash>
link::EntityId entityEntity(const link::EntityId& e) {
  return native<Hash>().id(e).run().entity();
}

}  // namespace corvane::plugin
