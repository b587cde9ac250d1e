#include "plugin/host/native_shapes.h"

#include <cstring>

#include "plugin/host/native_guard.h"

namespace corvane::plugin {
namespace {

// Fills the call block slot by slot; the slot count written to the block is what was pushed.
class ShapeCall {
 public:
  // False when the hash is switched off: the caller answers its zero answer and calls nothing.
  bool begin(std::uint64_t hash) {
    if (isNativeSwitchedOff(hash)) return false;
    setPendingNative(hash);
    return true;
  }
  ShapeCall& integer(std::int32_t v) { return slot(static_cast<std::uint32_t>(v)); }
  ShapeCall& wide(std::uint64_t v) { return slot(v); }
  ShapeCall& real(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return slot(bits);
  }
  ShapeCall& address(const void* p) { return slot(reinterpret_cast<std::uintptr_t>(p)); }
  ShapeCall& pair(const void* p) {
    std::uint64_t words[2];
    std::memcpy(words, p, 16);
    return slot(words[0]).slot(words[1]);
  }
  const std::uint8_t* run() { return runNativeCall(); }

 private:
  ShapeCall& slot(std::uint64_t v) {
    NativeCallBlock& block = nativeBlock();
    if (block.count < kMaxNativeArguments) block.arguments[block.count++] = v;
    return *this;
  }
};

bool asBool(const std::uint8_t* result) { return result[0] != 0; }
std::int32_t asInt(const std::uint8_t* result) {
  std::int32_t v;
  std::memcpy(&v, result, 4);
  return v;
}
std::uint64_t asLong(const std::uint8_t* result) {
  std::uint64_t v;
  std::memcpy(&v, result, 8);
  return v;
}

}  // namespace

bool callNativeBoolArg(std::uint64_t hash, std::int32_t a) {
  ShapeCall c;
  return c.begin(hash) && asBool(c.integer(a).run());
}

void callNativeShape02(std::uint64_t hash, const Pair* p, std::int32_t a, std::int32_t b) {
  ShapeCall c;
  if (c.begin(hash)) c.pair(p).integer(a).integer(b).run();
}

void callNativeShape03(std::uint64_t hash, const Pair* p, std::int32_t a, std::int32_t b, std::int32_t cc,
                       std::int32_t d, std::int32_t e, std::int32_t f) {
  ShapeCall c;
  if (c.begin(hash)) c.pair(p).integer(a).integer(b).integer(cc).integer(d).integer(e).integer(f).run();
}

void callNativeShape04(std::uint64_t hash, std::uint64_t value) {
  ShapeCall c;
  if (c.begin(hash)) c.wide(value).run();
}

std::int32_t callNativeShape05(std::uint64_t hash, const Pair* p) {
  ShapeCall c;
  return c.begin(hash) ? asInt(c.pair(p).run()) : 0;
}

void callNativeShape06(std::uint64_t hash, const Pair* p, std::int32_t a) {
  ShapeCall c;
  if (c.begin(hash)) c.pair(p).integer(a).run();
}

bool callNativeShape07(std::uint64_t hash, const Pair* p, std::int32_t a, std::int32_t b, std::int32_t cc) {
  ShapeCall c;
  return c.begin(hash) && asBool(c.pair(p).integer(a).integer(b).integer(cc).run());
}

bool callNativeShape08(std::uint64_t hash, const Pair* p) {
  ShapeCall c;
  return c.begin(hash) && asBool(c.pair(p).run());
}

std::int32_t callNativeShape09(std::uint64_t hash, const Pair* p, std::int32_t a) {
  ShapeCall c;
  return c.begin(hash) ? asInt(c.pair(p).integer(a).run()) : 0;
}

void callNativeShape10(std::uint64_t hash, const Pair* p, std::int32_t a, std::int32_t b, std::int32_t cc) {
  ShapeCall c;
  if (c.begin(hash)) c.pair(p).integer(a).integer(b).integer(cc).run();
}

void callNativeShape11(std::uint64_t hash, void* out, const Pair* p, std::int32_t a) {
  ShapeCall c;
  const std::uint8_t* result = c.begin(hash) ? c.pair(p).integer(a).run() : zeroResult();
  std::memcpy(out, result, 16);
}

void callNativeShape12(std::uint64_t hash, const Pair* p, const Pair* q, std::int32_t a) {
  ShapeCall c;
  if (c.begin(hash)) c.pair(p).pair(q).integer(a).run();
}

void callNativeShape13(std::uint64_t hash, std::int32_t a) {
  ShapeCall c;
  if (c.begin(hash)) c.integer(a).run();
}

bool callNativeShape14(std::uint64_t hash) {
  ShapeCall c;
  return c.begin(hash) && asBool(c.run());
}

void callNativeShape15(std::uint64_t hash, void* out) {
  ShapeCall c;
  const std::uint8_t* result = c.begin(hash) ? c.run() : zeroResult();
  std::memcpy(out, result, 16);
}

void callNativeShape16(std::uint64_t hash) {
  ShapeCall c;
  if (c.begin(hash)) c.run();
}

void callNativeShape17(std::uint64_t hash, float x, float y, float z, std::int32_t a) {
  ShapeCall c;
  if (c.begin(hash)) c.real(x).real(y).real(z).integer(a).run();
}

std::uint64_t callNativeShape18(std::uint64_t hash, void* address) {
  ShapeCall c;
  return c.begin(hash) ? asLong(c.address(address).run()) : 0;
}

bool callNativeShape19(std::uint64_t hash, const Pair* p, std::uint64_t a, std::uint64_t b, std::int32_t cc) {
  ShapeCall c;
  return c.begin(hash) && asBool(c.pair(p).wide(a).wide(b).integer(cc).run());
}

void callNativeShape20(std::uint64_t hash, const Pair* p, float f, std::int32_t a) {
  ShapeCall c;
  if (c.begin(hash)) c.pair(p).real(f).integer(a).run();
}

void callNativeShape21(std::uint64_t hash, const Pair* p, const Pair* q, float f, std::int32_t a) {
  ShapeCall c;
  if (c.begin(hash)) c.pair(p).pair(q).real(f).integer(a).run();
}

void callNativeShape22(std::uint64_t hash, const Pair* p, const Pair* q, float f) {
  ShapeCall c;
  if (c.begin(hash)) c.pair(p).pair(q).real(f).run();
}

bool callNativeShape23(std::uint64_t hash, const Pair* p, void* address, std::int32_t a, std::int32_t b) {
  ShapeCall c;
  return c.begin(hash) && asBool(c.pair(p).address(address).integer(a).integer(b).run());
}

std::int32_t callNativeShape24(std::uint64_t hash, const Pair* p, std::int32_t a, std::int32_t b) {
  ShapeCall c;
  return c.begin(hash) ? asInt(c.pair(p).integer(a).integer(b).run()) : 0;
}

void callNativeShape25(std::uint64_t hash, const Pair* p, const Pair* q, std::int32_t a, std::int32_t b,
                       std::int32_t cc) {
  ShapeCall c;
  if (c.begin(hash)) c.pair(p).pair(q).integer(a).integer(b).integer(cc).run();
}

void callNativeShape26(std::uint64_t hash, const Pair* p, const Pair* q, std::int32_t a, std::int32_t b) {
  ShapeCall c;
  if (c.begin(hash)) c.pair(p).pair(q).integer(a).integer(b).run();
}

void callNativeShape27(std::uint64_t hash, const Pair* p) {
  ShapeCall c;
  if (c.begin(hash)) c.pair(p).run();
}

void callNativeShape28(std::uint64_t hash, const Pair* p, float f) {
  ShapeCall c;
  if (c.begin(hash)) c.pair(p).real(f).run();
}

void callNativeShape29(std::uint64_t hash, const Pair* p, const Pair* q, const Pair* r, std::int32_t a,
                       std::int32_t b, std::int32_t cc, std::int32_t d, std::int32_t e, std::int32_t f) {
  ShapeCall c;
  if (c.begin(hash)) c.pair(p).pair(q).pair(r).integer(a).integer(b).integer(cc).integer(d).integer(e).integer(f).run();
}

std::int32_t callNativeShape30(std::uint64_t hash) {
  ShapeCall c;
  return c.begin(hash) ? asInt(c.run()) : 0;
}

void callNativeShape31(std::uint64_t hash, std::int32_t a, const char* text) {
  ShapeCall c;
  if (c.begin(hash)) c.integer(a).address(text).run();
}

bool callNativeShape32(std::uint64_t hash, std::int32_t a, std::int32_t b, std::int32_t cc) {
  ShapeCall c;
  return c.begin(hash) && asBool(c.integer(a).integer(b).integer(cc).run());
}

bool callNativeShape33(std::uint64_t hash, std::int32_t a, std::int32_t b) {
  ShapeCall c;
  return c.begin(hash) && asBool(c.integer(a).integer(b).run());
}

}  // namespace corvane::plugin
