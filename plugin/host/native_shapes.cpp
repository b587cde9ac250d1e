/*
 * Makes one native call per function: a temporary Native resets the call block for the hash, the
 * chained calls append argument slots from left to right, and run() passes the block through the
 * guard. The chain order is therefore the native's argument order. Functions with an answer read
 * it in the same expression, since the next call made through the block zeroes the result.
 */
#include "plugin/host/native_shapes.h"

#include <cstring>

#include "plugin/host/native_call.h"

namespace corvane::plugin {

// The truth test looks at the first byte of the answer alone, so 1 gives true but 256, stored low
// byte first, gives false.
bool callNativeBoolArg(std::uint64_t hash, std::int32_t a) { return Native(hash).integer(a).run().boolean(); }

// p must be readable even when the hash is switched off, because pair() copies its 16 bytes before
// slot() checks for that; the same holds in every pair shape.
void callNativeShape02(std::uint64_t hash, const Pair* p, std::int32_t a, std::int32_t b) {
  Native(hash).pair(p).integer(a).integer(b).run();
}

void callNativeShape03(std::uint64_t hash, const Pair* p, std::int32_t a, std::int32_t b, std::int32_t c,
                       std::int32_t d, std::int32_t e, std::int32_t f) {
  Native(hash).pair(p).integer(a).integer(b).integer(c).integer(d).integer(e).integer(f).run();
}

// wide() keeps all 64 bits, whereas integer() fills the low 32 and leaves the rest zero: -1
// becomes 0x00000000ffffffff.
void callNativeShape04(std::uint64_t hash, std::uint64_t value) { Native(hash).wide(value).run(); }

std::int32_t callNativeShape05(std::uint64_t hash, const Pair* p) { return Native(hash).pair(p).run().int32(); }

void callNativeShape06(std::uint64_t hash, const Pair* p, std::int32_t a) { Native(hash).pair(p).integer(a).run(); }

bool callNativeShape07(std::uint64_t hash, const Pair* p, std::int32_t a, std::int32_t b, std::int32_t c) {
  return Native(hash).pair(p).integer(a).integer(b).integer(c).run().boolean();
}

bool callNativeShape08(std::uint64_t hash, const Pair* p) { return Native(hash).pair(p).run().boolean(); }

std::int32_t callNativeShape09(std::uint64_t hash, const Pair* p, std::int32_t a) {
  return Native(hash).pair(p).integer(a).run().int32();
}

void callNativeShape10(std::uint64_t hash, const Pair* p, std::int32_t a, std::int32_t b, std::int32_t c) {
  Native(hash).pair(p).integer(a).integer(b).integer(c).run();
}

// out needs room for 16 bytes, the first half of the answer, and receives zeros when the call is
// skipped or fails. It may be the same memory as p, which is copied before the native runs.
void callNativeShape11(std::uint64_t hash, void* out, const Pair* p, std::int32_t a) {
  std::memcpy(out, Native(hash).pair(p).integer(a).run().bytes(), 16);
}

void callNativeShape12(std::uint64_t hash, const Pair* p, const Pair* q, std::int32_t a) {
  Native(hash).pair(p).pair(q).integer(a).run();
}

void callNativeShape13(std::uint64_t hash, std::int32_t a) { Native(hash).integer(a).run(); }

bool callNativeShape14(std::uint64_t hash) { return Native(hash).run().boolean(); }

void callNativeShape15(std::uint64_t hash, void* out) { std::memcpy(out, Native(hash).run().bytes(), 16); }

void callNativeShape16(std::uint64_t hash) { Native(hash).run(); }

// Each coordinate takes a slot of its own as raw float bits (1.0f becomes 0x3f800000), unlike
// vector(), which packs x and y together.
void callNativeShape17(std::uint64_t hash, float x, float y, float z, std::int32_t a) {
  Native(hash).real(x).real(y).real(z).integer(a).run();
}

// The pointer itself goes into the slot, not what it points to, so that memory must stay valid
// through the call.
std::uint64_t callNativeShape18(std::uint64_t hash, void* address) {
  return Native(hash).address(address).run().uint64();
}

bool callNativeShape19(std::uint64_t hash, const Pair* p, std::uint64_t a, std::uint64_t b, std::int32_t c) {
  return Native(hash).pair(p).wide(a).wide(b).integer(c).run().boolean();
}

void callNativeShape20(std::uint64_t hash, const Pair* p, float f, std::int32_t a) {
  Native(hash).pair(p).real(f).integer(a).run();
}

void callNativeShape21(std::uint64_t hash, const Pair* p, const Pair* q, float f, std::int32_t a) {
  Native(hash).pair(p).pair(q).real(f).integer(a).run();
}

void callNativeShape22(std::uint64_t hash, const Pair* p, const Pair* q, float f) {
  Native(hash).pair(p).pair(q).real(f).run();
}

bool callNativeShape23(std::uint64_t hash, const Pair* p, void* address, std::int32_t a, std::int32_t b) {
  return Native(hash).pair(p).address(address).integer(a).integer(b).run().boolean();
}

std::int32_t callNativeShape24(std::uint64_t hash, const Pair* p, std::int32_t a, std::int32_t b) {
  return Native(hash).pair(p).integer(a).integer(b).run().int32();
}

void callNativeShape25(std::uint64_t hash, const Pair* p, const Pair* q, std::int32_t a, std::int32_t b,
                       std::int32_t c) {
  Native(hash).pair(p).pair(q).integer(a).integer(b).integer(c).run();
}

void callNativeShape26(std::uint64_t hash, const Pair* p, const Pair* q, std::int32_t a, std::int32_t b) {
  Native(hash).pair(p).pair(q).integer(a).integer(b).run();
}

void callNativeShape27(std::uint64_t hash, const Pair* p) { Native(hash).pair(p).run(); }

void callNativeShape28(std::uint64_t hash, const Pair* p, float f) { Native(hash).pair(p).real(f).run(); }

// Three pairs and six integers ask for 12 slots: p in 0 and 1, q in 2 and 3, r in 4 and 5, then a
// to f in 6 to 11.
void callNativeShape29(std::uint64_t hash, const Pair* p, const Pair* q, const Pair* r, std::int32_t a, std::int32_t b,
                       std::int32_t c, std::int32_t d, std::int32_t e, std::int32_t f) {
  Native(hash).pair(p).pair(q).pair(r).integer(a).integer(b).integer(c).integer(d).integer(e).integer(f).run();
}

// A 0 may be the native's own answer or the zero of a skipped call; the caller can't tell which
// from this value.
std::int32_t callNativeShape30(std::uint64_t hash) { return Native(hash).run().int32(); }

void callNativeShape31(std::uint64_t hash, std::int32_t a, const char* text) {
  Native(hash).integer(a).address(text).run();
}

bool callNativeShape32(std::uint64_t hash, std::int32_t a, std::int32_t b, std::int32_t c) {
  return Native(hash).integer(a).integer(b).integer(c).run().boolean();
}

bool callNativeShape33(std::uint64_t hash, std::int32_t a, std::int32_t b) {
  return Native(hash).integer(a).integer(b).run().boolean();
}

}  // namespace corvane::plugin
