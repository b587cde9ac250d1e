#pragma once
// The generic native-call shapes: natives that differ only in their hash share the shape of their
// arguments and result. Each is one Native (plugin/host/native_call.h): a switched-off hash gives the
// shape's zero answer without touching the block; otherwise the one call block runs through the guard.
// "pair" arguments are 16-byte values passed by address (an EntityId, a position or vector of floats).
// Game thread only.
#include <cstdint>

namespace corvane::plugin {

using Pair = void;  // the 16 bytes at a pair's address are copied into two consecutive slots

bool callNativeBoolArg(std::uint64_t hash, std::int32_t a);
void callNativeShape02(std::uint64_t hash, const Pair* p, std::int32_t a, std::int32_t b);
void callNativeShape03(std::uint64_t hash, const Pair* p, std::int32_t a, std::int32_t b, std::int32_t c,
                       std::int32_t d, std::int32_t e, std::int32_t f);
void callNativeShape04(std::uint64_t hash, std::uint64_t value);
std::int32_t callNativeShape05(std::uint64_t hash, const Pair* p);
void callNativeShape06(std::uint64_t hash, const Pair* p, std::int32_t a);
bool callNativeShape07(std::uint64_t hash, const Pair* p, std::int32_t a, std::int32_t b, std::int32_t c);
bool callNativeShape08(std::uint64_t hash, const Pair* p);
std::int32_t callNativeShape09(std::uint64_t hash, const Pair* p, std::int32_t a);
void callNativeShape10(std::uint64_t hash, const Pair* p, std::int32_t a, std::int32_t b, std::int32_t c);
void callNativeShape11(std::uint64_t hash, void* out, const Pair* p, std::int32_t a);
void callNativeShape12(std::uint64_t hash, const Pair* p, const Pair* q, std::int32_t a);
void callNativeShape13(std::uint64_t hash, std::int32_t a);
bool callNativeShape14(std::uint64_t hash);
void callNativeShape15(std::uint64_t hash, void* out);
void callNativeShape16(std::uint64_t hash);
void callNativeShape17(std::uint64_t hash, float x, float y, float z, std::int32_t a);
std::uint64_t callNativeShape18(std::uint64_t hash, void* address);
bool callNativeShape19(std::uint64_t hash, const Pair* p, std::uint64_t a, std::uint64_t b, std::int32_t c);
void callNativeShape20(std::uint64_t hash, const Pair* p, float f, std::int32_t a);
void callNativeShape21(std::uint64_t hash, const Pair* p, const Pair* q, float f, std::int32_t a);
void callNativeShape22(std::uint64_t hash, const Pair* p, const Pair* q, float f);
bool callNativeShape23(std::uint64_t hash, const Pair* p, void* address, std::int32_t a, std::int32_t b);
std::int32_t callNativeShape24(std::uint64_t hash, const Pair* p, std::int32_t a, std::int32_t b);
void callNativeShape25(std::uint64_t hash, const Pair* p, const Pair* q, std::int32_t a, std::int32_t b,
                       std::int32_t c);
void callNativeShape26(std::uint64_t hash, const Pair* p, const Pair* q, std::int32_t a, std::int32_t b);
void callNativeShape27(std::uint64_t hash, const Pair* p);
void callNativeShape28(std::uint64_t hash, const Pair* p, float f);
void callNativeShape29(std::uint64_t hash, const Pair* p, const Pair* q, const Pair* r, std::int32_t a, std::int32_t b,
                       std::int32_t c, std::int32_t d, std::int32_t e, std::int32_t f);
std::int32_t callNativeShape30(std::uint64_t hash);
void callNativeShape31(std::uint64_t hash, std::int32_t a, const char* text);
bool callNativeShape32(std::uint64_t hash, std::int32_t a, std::int32_t b, std::int32_t c);
bool callNativeShape33(std::uint64_t hash, std::int32_t a, std::int32_t b);

}  // namespace corvane::plugin
