// The native-call builder and the generic shapes made with it: slot layout, result decoding and
// switched-off answers, against a host table of the test's own.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/link_args.h"
#include "plugin/host/exports.h"
#include "plugin/host/host.h"
#include "plugin/host/native_call.h"
#include "plugin/host/native_guard.h"
#include "plugin/host/native_shapes.h"

namespace corvane::plugin {
namespace {

struct Recorded {
  std::uint64_t hash;
  std::vector<std::uint64_t> slots;
};
std::vector<Recorded> calls;
std::uint8_t answer[32];

std::int32_t fakeNativeCall(void*, std::uint64_t hash, NativeCallBlock* block) {
  EXPECT_EQ(block->size, 304u);
  EXPECT_EQ(block->reserved, 0u);
  calls.push_back({hash, std::vector<std::uint64_t>(block->arguments, block->arguments + block->count)});
  std::memcpy(block->result, answer, 32);
  return 0;
}

class NativeShapes : public ::testing::Test {
 protected:
  void SetUp() override {
    table_.size = 88;
    table_.major = 1;
    table_.minor = 1;
    table_.nativeCall = fakeNativeCall;
    setHostTable(&table_);
    calls.clear();
    std::memset(answer, 0, sizeof answer);
  }
  void TearDown() override { setHostTable(nullptr); }
  HostTable table_{};
};

std::uint64_t floatSlot(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

TEST_F(NativeShapes, ArgumentsFillSlotsInOrder) {
  link::EntityId a{0xaaaa000000000001ull, 0xbbbb000000000002ull};
  link::EntityId b{3, 4};
  callNativeShape12(0x10, &a, &b, -1);
  callNativeShape17(0x11, 1.0f, -2.5f, 0.0f, 7);
  const char* text = "prompt";
  callNativeShape31(0x12, 5, text);
  callNativeShape19(0x13, &a, 0xffffffffffffffffull, 9, 1);
  callNativeShape16(0x14);
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].slots, (std::vector<std::uint64_t>{a.first, a.second, 3, 4, 0xffffffffu}));
  EXPECT_EQ(calls[1].slots, (std::vector<std::uint64_t>{0x3f800000u, floatSlot(-2.5f), 0, 7}));
  EXPECT_EQ(calls[2].slots, (std::vector<std::uint64_t>{5, reinterpret_cast<std::uintptr_t>(text)}));
  EXPECT_EQ(calls[3].slots, (std::vector<std::uint64_t>{a.first, a.second, 0xffffffffffffffffull, 9, 1}));
  EXPECT_TRUE(calls[4].slots.empty());
  link::EntityId c{1, 2};
  callNativeShape29(0x15, &a, &b, &c, 1, 2, 3, 4, 5, 6);
  EXPECT_EQ(calls.back().slots.size(), 12u);
}

TEST_F(NativeShapes, ResultsAreDecodedByKind) {
  answer[0] = 0x02;
  answer[1] = 0x01;
  answer[4] = 0xff;  // beyond the first 32 bits: not part of an int result
  link::EntityId id{};
  EXPECT_TRUE(callNativeBoolArg(0x20, 1));
  EXPECT_EQ(callNativeShape05(0x21, &id), 0x0102);
  EXPECT_EQ(callNativeShape18(0x22, nullptr), 0xff00000102ull);
  std::uint8_t out[16];
  callNativeShape15(0x23, out);
  EXPECT_EQ(std::memcmp(out, answer, 16), 0);
}

TEST_F(NativeShapes, SwitchedOffHashesAnswerZerosWithoutACall) {
  const std::uint64_t off = 0x5a5a5a5a5a5a5a5aull;
  switchNativeOff(off);
  std::memset(answer, 0xff, sizeof answer);
  link::EntityId id{1, 2};
  std::uint8_t out[16];
  std::memset(out, 0xee, sizeof out);
  callNativeShape11(off, out, &id, 1);
  for (auto byte : out) EXPECT_EQ(byte, 0);
  EXPECT_EQ(callNativeShape05(off, &id), 0);
  EXPECT_FALSE(callNativeBoolArg(off, 1));
  EXPECT_EQ(callNativeShape30(off), 0);
  callNativeShape27(off, &id);
  EXPECT_TRUE(calls.empty());
}

TEST_F(NativeShapes, BuilderPacksIdsVectorsAndPairsAndReadsEachAnswerKind) {
  link::EntityId id{0x1111222233334444ull, 0x5555666677778888ull};
  Vec3 at{1.0f, -2.5f, 0.5f};
  alignas(8) float four[4] = {3.0f, 4.0f, 5.0f, 6.0f};
  Native(0x30).id(id).vector(at).pair(four).wide(7).run();
  ASSERT_EQ(calls.size(), 1u);
  std::uint64_t xy = floatSlot(1.0f) | floatSlot(-2.5f) << 32;
  std::uint64_t z0 = floatSlot(0.5f);  // the fourth float of a vector is always 0
  std::uint64_t pair0 = floatSlot(3.0f) | floatSlot(4.0f) << 32, pair1 = floatSlot(5.0f) | floatSlot(6.0f) << 32;
  EXPECT_EQ(calls[0].slots, (std::vector<std::uint64_t>{id.first, id.second, xy, z0, pair0, pair1, 7}));

  // The answer: an id in the first 16 bytes, or three floats, read from the same bytes.
  std::memcpy(answer, &id.first, 8);
  std::memcpy(answer + 8, &id.second, 8);
  Native call(0x31);
  call.run();
  EXPECT_EQ(call.entity(), id);
  EXPECT_EQ(call.uint64(), id.first);
  EXPECT_EQ(call.uint32(), 0x33334444u);
  EXPECT_EQ(std::memcmp(call.bytes(), answer, 32), 0);
  const float xyz[3] = {7.5f, -1.0f, 2.25f};
  std::memcpy(answer, xyz, 12);
  Vec3 got = Native(0x32).run().vec3();
  EXPECT_EQ(got.x, 7.5f);
  EXPECT_EQ(got.y, -1.0f);
  EXPECT_EQ(got.z, 2.25f);
  EXPECT_EQ(Native(0x33).run().real(), 7.5f);

  // More than the block holds: the extra arguments are dropped, the call still runs.
  Native many(0x34);
  for (int i = 0; i < kMaxNativeArguments + 3; ++i) many.integer(i);
  many.run();
  EXPECT_EQ(calls.back().slots.size(), static_cast<std::size_t>(kMaxNativeArguments));
  EXPECT_EQ(calls.back().slots.back(), static_cast<std::uint64_t>(kMaxNativeArguments - 1));
}

TEST_F(NativeShapes, ASwitchedOffBuilderLeavesTheBlockAloneAndAnswersZeros) {
  const std::uint64_t off = 0x5b5b5b5b5b5b5b5bull;
  switchNativeOff(off);
  std::memset(answer, 0xff, sizeof answer);
  Native(0x40).integer(1).run();  // a live call first, so that the block holds a result
  link::EntityId id{1, 2};
  Native call(off);
  call.id(id).vector({1, 2, 3}).run();
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_TRUE(call.entity().isZero());
  EXPECT_FALSE(call.boolean());
  for (int i = 0; i < 32; ++i) EXPECT_EQ(call.bytes()[i], 0) << i;
  EXPECT_FALSE(usable(off));
}

// A refused hash never reaches the host, even once the state table holds it as usable; a status that
// switches a native off reaches the one entry every later call finds.
TEST_F(NativeShapes, RefusedHashesStayRefusedAndStatusesSwitchOff) {
  constexpr std::uint64_t kRefusedHash = 0xab0564c417f0a05full;
  EXPECT_TRUE(usable(kRefusedHash));
  EXPECT_FALSE(isNativeSwitchedOff(kRefusedHash));
  std::memset(answer, 0xff, sizeof answer);
  EXPECT_FALSE(Native(kRefusedHash).integer(1).run().boolean());
  nativeInit(kRefusedHash);
  EXPECT_EQ(nativeCall()[0], 0);
  EXPECT_TRUE(calls.empty());

  table_.nativeCall = [](void*, std::uint64_t hash, NativeCallBlock*) -> std::int32_t {
    calls.push_back({hash, {}});
    return kNativeUnavailable;
  };
  setHostTable(&table_);
  const std::uint64_t plain = 0x6a6a6a6a00000001ull, gated = 0x6a6a6a6a00000002ull;
  Native(plain).run();
  EXPECT_TRUE(isNativeSwitchedOff(plain));
  ASSERT_TRUE(usable(gated));
  Native(gated).run();
  EXPECT_FALSE(usable(gated));
  Native(plain).run();
  Native(gated).run();
  EXPECT_EQ(calls.size(), 2u);
}

TEST(NativeState, LookupAddsUsableEntriesAndNeverRemoves) {
  const std::uint64_t base = 0x7000000000000000ull;
  int before = nativeStateCount();
  EXPECT_TRUE(nativeStateLookup(base + 1));
  EXPECT_TRUE(nativeStateLookup(base + 1));
  EXPECT_EQ(nativeStateCount(), before + 1);
  switchNativeOff(base + 1);
  EXPECT_FALSE(nativeStateLookup(base + 1));
  EXPECT_TRUE(isNativeSwitchedOff(base + 1));
  // A full table answers usable and cannot switch anything further off.
  std::uint64_t last = 1;
  for (std::uint64_t i = 2; nativeStateCount() < kNativeStateEntries; ++i) {
    nativeStateLookup(base + i);
    if (i % 5 == 0) switchNativeOff(base + i);
    last = i;
  }
  EXPECT_TRUE(nativeStateLookup(base + 100000));
  switchNativeOff(base + 100001);
  EXPECT_FALSE(isNativeSwitchedOff(base + 100001));
  EXPECT_TRUE(isNativeSwitchedOff(base + 1));
  // Every entry still answers its own state, whatever its neighbours in the index.
  for (std::uint64_t i = 2; i <= last; ++i) {
    EXPECT_EQ(isNativeSwitchedOff(base + i), i % 5 == 0) << i;
    EXPECT_EQ(nativeStateLookup(base + i), i % 5 != 0) << i;
  }
  EXPECT_EQ(nativeStateCount(), kNativeStateEntries);
}

// Check values from a separate one-at-a-time implementation (Python) that lowers ASCII A to Z only.
TEST(HostHelpers, NameHashIsTheGamesHash) {
  struct Case {
    const char* name;
    std::uint32_t hash;
  } cases[] = {
      {"", 0x00000000},
      {"a", 0xCA2E9442},
      {"abc", 0xED131F5B},
      {"ABC", 0xED131F5B},
      {"adder", 0xB779A091},
      {"ADDER", 0xB779A091},
      {"WEAPON_PISTOL", 0x1B06D571},
      {"A_M_Y_HIPSTER_01", 0x2307A353},
      {"Player_Zero", 0x0D7114C9},
      {"AZ", 0x9A7E478B},    // both ends of the capitals
      {"@[`{", 0x55DBAB1C},  // the bytes just outside them stay
      // Letters beyond ASCII are hashed as their bytes: the game does not lower them.
      {"\u00c9TOILE", 0xF424C8B1},                     // ÉTOILE
      {"\u00e9toile", 0xDDC03B70},                     // étoile
      {"\u00c4PFEL", 0x46A5D353},                      // ÄPFEL
      {"\u03a3\u039f\u03a6\u0399\u0391", 0x23AE6215},  // Greek capitals
      {"\u0414\u041e\u041c", 0xE8470A87},              // Cyrillic capitals
      {"\xc9TOILE", 0x50E286CC},                       // a Latin-1 byte of its own
  };
  for (const auto& c : cases) EXPECT_EQ(nameHash(c.name), c.hash) << c.name;
  EXPECT_EQ(nameHash(nullptr), 0u);
}

TEST(HostHelpers, BoundedCopy) {
  char buffer[4];
  copyTextBounded(buffer, "abcdef", sizeof buffer);
  EXPECT_STREQ(buffer, "abc");
  copyTextBounded(buffer, "", sizeof buffer);
  EXPECT_STREQ(buffer, "");
}

}  // namespace
}  // namespace corvane::plugin
