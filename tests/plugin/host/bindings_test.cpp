// The 62 typed bindings: the words each one writes into the call block (ids as two words, negative
// integers as 32-bit values, float bits in the low half, the fixed words in their places), the answer it
// reads, and the answer it gives without a call once its native is switched off.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "plugin/host/bindings.h"
#include "plugin/host/native_guard.h"
#include "tests/plugin/support/static_plugin.h"

namespace corvane::test {
namespace {

using link::EntityId;
using plugin::Vec4;
using Words = std::vector<std::uint64_t>;

// The four id words are all different, so swapped halves or two ids in the wrong order give a
// different word list.
const EntityId A{0x1111222233334444ull, 0x5555666677778888ull};
const EntityId B{0x0123456789abcdefull, 0xfedcba9876543210ull};
// The components are all different and y is negative, so its sign bit ends up in bit 63 of the
// first packed word.
const Vec4 V{1.5f, -2.25f, 3.0f, 0.5f};
// Static storage keeps one address for the whole run, and that address is the word expected from
// playGameSpeechLine. Its bytes are not compared.
alignas(8) std::uint8_t record[72];

// The cast to 32 bits comes first and the widening to 64 second, so the upper half is zero even
// for a negative float: f(-1.0f) is 0x00000000BF800000.
std::uint64_t f(float x) { return std::bit_cast<std::uint32_t>(x); }
// Joins the groups in the order given, so an expected list reads like the call block: cat({a,
// {1}}) is A.first, A.second, 1.
Words cat(std::initializer_list<Words> parts) {
  Words all;
  for (const Words& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
const Words a = {A.first, A.second};
const Words b = {B.first, B.second};
// Two floats share a word, the earlier one in the low half. Here that gives 0xC01000003FC00000 and
// 0x3F00000040400000. The shift by 32 is defined only because f() returns 64 bits.
const Words v = {f(1.5f) | f(-2.25f) << 32, f(3.0f) | f(0.5f) << 32};

// The overload follows the binding's return type, so a bool answer prints "false" where an integer
// prints "0". The expected texts in the table therefore also hold each binding to its kind of
// result.
std::string text(bool x) { return x ? "true" : "false"; }
std::string text(std::int32_t x) { return std::to_string(x); }
std::string text(std::uint64_t x) { return std::to_string(x); }
std::string text(float x) { return std::to_string(x); }
std::string text(const EntityId& e) {
  // Two halves of 16 digits and the closing zero take 33 bytes.
  char out[40];
  std::snprintf(out, sizeof out, "%016llx%016llx", static_cast<unsigned long long>(e.first),
                static_cast<unsigned long long>(e.second));
  return out;
}
std::string text(const Vec4& p) { return text(p.x) + "," + text(p.y) + "," + text(p.z) + "," + text(p.w); }

const std::string kNone;
const std::string kFalse = "false";
const std::string kZero = "0";
// std::to_string writes six decimals, so a float zero is "0.000000" and would not match kZero.
const std::string kZeroReal = text(0.0f);
// The parentheses matter: with braces this would be a string of two characters, code 32 and '0',
// instead of 32 zeros.
const std::string kZeroId(32, '0');
const std::string kZeroVector = text(Vec4{});

// One binding: the native's hash, a call with fixed arguments that returns its answer as text, and
// the exact argument words the host must receive.
struct Row {
  std::uint64_t hash;
  std::function<std::string()> call;
  Words words;
  std::string switchedOff;  // the answer without a call
};

// Wraps a binding that returns a value. The lambda keeps its own copy of f, so the row can be
// called long after rows() has returned, and each call runs the binding again.
template <class F>
std::function<std::string()> answering(F f) {
  return [f] { return text(f()); };
}
// Wraps a binding without a result. The empty text it returns says nothing about whether the
// native ran, so for these rows only the host's call count shows that.
template <class F>
std::function<std::string()> silent(F f) {
  return [f] {
    f();
    return std::string();
  };
}

// Building the table calls no binding; the lambdas run only through Row::call. They capture
// nothing because A, B, V and record are at namespace scope.
std::vector<Row> rows() {
  using namespace plugin;
  // Words that no argument supplies are the binding's fixed ones: taskHandsUp(A, B) puts 10000
  // between the two ids and 0xFFFFFFFF, 0 after them. A -1 is expected as 0xFFFFFFFF, not extended
  // to 64 bits. Note isSeatFree, the one bool here whose answer without a call is true.
  return {
      {0x6471F11FF69D8A77ull, answering([] { return playerPerson(); }), {}, kZeroId},
      {0xD1F0E9882BD42914ull, answering([] { return entityExists(A); }), a, kFalse},
      {0x7736AFC7CCE82124ull, answering([] { return isDead(A); }), cat({a, {1}}), kFalse},
      {0x9959D871B7A60E03ull, answering([] { return isFighting(A, B); }), cat({a, b}), kFalse},
      {0x90F124F047413F35ull, silent([] { stopGameSpeech(A); }), cat({a, {0}}), kNone},
      {0x37B27ED0E86B4B03ull, silent([] { setPresence(A, -1); }), cat({a, {0xFFFFFFFFull}}), kNone},
      {0xB88626548BB4610Bull, silent([] { settlePerson(A); }), a, kNone},
      {0xDBD39D942FA529E0ull, silent([] { setGameSpeechVolume(A, 0.25f); }), cat({a, {f(0.25f)}}), kNone},
      {0x66F840526F8D374Bull, answering([] { return isTalkingInGame(A); }), a, kZero},
      {0xD72BDB9D71FB0122ull, silent([] { playGameSpeechLine(A, record); }),
       cat({a, {reinterpret_cast<std::uintptr_t>(record)}}), kNone},
      {0xF7D1A79123E63D77ull, silent([] { markKept(A); }), cat({a, {1, 1}}), kNone},
      {0xC9BAE7E4AD0BA2FCull, answering([] { return nearestVehicle(V, 6.0f, 0xb779a091u); }),
       cat({v, {f(6.0f), 0xb779a091ull, 70}}), kZeroId},
      {0x6DEF2C9A2589560Cull, answering([] { return modelOf(A); }), a, kZero},
      {0xD225B15A307E896Eull, answering([] { return isPerson(A); }), a, kZero},
      {0x6C660BB25792A0F9ull, answering([] { return positionOf(A); }), cat({a, {0}}), kZeroVector},
      {0xE5D157829F6B52FEull, answering([] { return vehicleOf(A, 1); }), cat({a, {1}}), kZeroId},
      {0xE2DA35F466854298ull, answering([] { return isInVehicle(A); }), cat({a, {0, 0, 0}}), kFalse},
      {0xEDD6EAB0ADB4ABC9ull, silent([] { taskPlayActivity(A, 0xA98783F1u, -1); }),
       cat({a, {0xA98783F1ull, 0xFFFFFFFFull, 1, 0, f(-1.0f), 0}}), kNone},
      {0xE9500D321E10C3EDull, silent([] { clearTasks(A, 1); }), cat({a, {1, 0}}), kNone},
      {0xA03313B33C26950Bull, answering([] { return isVehicle(A); }), a, kZero},
      {0x96BAA334B9DDFC73ull, silent([] { rollWindowsDown(A); }), a, kNone},
      {0xDA11EA31D6B94BA3ull, silent([] { rollWindowUp(A, 3); }), cat({a, {3}}), kNone},
      {0x6AD351829D60F5F1ull, silent([] { setVehicleLights(A, 2); }), cat({a, {2}}), kNone},
      {0xF6740262543ACD06ull, answering([] { return wantedLevelOf(A); }), a, kZero},
      {0x88C97E5E37D82C5Full, silent([] { setWantedLevel(A, 5); }), cat({a, {5}}), kNone},
      {0x4B18598A0E9D1ECCull, answering([] { return gameGroupOf(A); }), a, kZeroId},
      {0xF043FD1068E2C789ull, silent([] { setKeepTask(A, 1); }), cat({a, {1}}), kNone},
      {0x9D26A0FB82422FB7ull, answering([] { return groupHashOf(A); }), a, kZero},
      {0x79B61FEAF10E504Eull, silent([] { setRelationToGroup(A, 1, 0xA49E591Cu); }), cat({a, {1, 0xA49E591Cull}}),
       kNone},
      {0xF86A1FE660886B8Cull, silent([] { setCombatAttribute(A, 43, 0); }), cat({a, {43, 0}}), kNone},
      {0x9268240B607556B2ull, silent([] { setEventsBlocked(A, 1); }), cat({a, {1}}), kNone},
      {0x7D62226D37F58B53ull, silent([] { setGroupHash(A, 0x8a7e8e9bu); }), cat({a, {0x8a7e8e9bull}}), kNone},
      {0xAE786617524C0DF9ull, silent([] { setDefaultGroupHash(A, 0x12345678u); }), cat({a, {0x12345678ull}}), kNone},
      {0x04EB943D128BFF80ull, silent([] { removeFromGameGroup(A); }), a, kNone},
      {0x62CC82FFB7FEBD6Aull, silent([] { taskDriveOff(A, B); }), cat({a, b, {f(12.0f), 786603, 0}}), kNone},
      {0xD8B095E444631F88ull, silent([] { taskRoam(A); }), cat({a, {f(10.0f), 10}}), kNone},
      {0xF8453B7B0E991B7Bull, silent([] { taskFight(A, B, 16); }), cat({a, b, {0, 16, 0, 0}}), kNone},
      {0x5D642A687E7D4A9Eull, silent([] { taskFightHostilesAround(A, V); }), cat({a, v, {f(60.0f), 0, 0, 0, 0, 0}}),
       kNone},
      {0x9202831602BAE8A5ull, silent([] { taskFlee(A, B); }), cat({a, b, {0, 0}}), kNone},
      {0xAB6883F352096D4Dull, silent([] { setWeaponInHand(A, 0xA2719263u); }), cat({a, {0xA2719263ull, 1, 0, 0, 0, 0}}),
       kNone},
      {0x865806EF0D154CE6ull, silent([] { taskHandsUp(A, B); }), cat({a, {10000}, b, {0xFFFFFFFFull, 0}}), kNone},
      {0x716F71EAC14E0161ull, silent([] { taskCower(A, B); }), cat({a, {10000}, b, {0}}), kNone},
      {0x126CE6A66E641EC1ull, silent([] { taskStandStill(A, 15000); }), cat({a, {15000}}), kNone},
      {0xCA847381CFB51BD1ull, silent([] { taskFollowAtOffset(A, B, V, 1.6f); }),
       cat({a, b, v, {f(1.6f), 0xFFFFFFFFull, f(0.75f), 1, 0, 0, 0, 0}}), kNone},
      {0xEEACAC53A52DC2BFull, silent([] { taskTurnToFace(A, B, 3000); }), cat({a, b, {3000}}), kNone},
      {0x14F2E77D95F8EDBAull, silent([] { taskGoToPerson(A, B, 2.5f, 2.0f); }),
       cat({a, b, {0xFFFFFFFFull, f(2.5f), f(2.0f)}}), kNone},
      {0x9991D4F1CDD40215ull, silent([] { taskUseNearestActivityPoint(A, V, 8.0f); }),
       cat({a, v, {f(8.0f), 0xFFFFFFFFull, 0, 1, 0, 0}}), kNone},
      {0x8705C177A43BB734ull, silent([] { taskTravelTo(A, V, 1.2f, B, 1); }),
       cat({a, v, {f(1.2f)}, b, {1, 786603, f(-1.0f)}}), kNone},
      {0x5ACC207E04945AEFull, answering([] { return speedOf(A); }), a, kZeroVector},
      {0xF5C1568E3496F097ull, answering([] { return isArmed(A, 7); }), cat({a, {7}}), kZero},
      {0x91D0AAF83DCF226Aull, answering([] { return headingOf(A); }), a, kZeroReal},
      {0xF4F4E615D069188Dull, answering([] { return missionVehicle(); }), {}, kZeroId},
      {0xB92F63573DF1AF55ull, silent([] { taskEnterVehicle(A, B, -2, 1.4f, 9); }),
       cat({a, b, {0xFFFFFFFFull, 0xFFFFFFFEull, f(1.4f), 9}}), kNone},
      {0xF9F5FD94F97BC258ull, silent([] { teleportTo(A, V); }), cat({a, v, {0, 0, 0, 0, 0}}), kNone},
      {0xC9AB631CDA6A22BDull, silent([] { giveBackToGame(A); }), {}, kNone},  // an address: checked below
      {0x4259BC148557FDF6ull, silent([] { taskShuffleToDriverSeat(A, B); }), cat({a, b, {0}}), kNone},
      {0x8F49AC9944BF22DDull, answering([] { return isSeatFree(A, -1); }), cat({a, {0xFFFFFFFFull}}), "true"},
      {0xC090DDB8AFB2AB20ull, silent([] { taskLeaveVehicle(A); }), cat({a, {0, 0}}), kNone},
      {0xC99EA0B790287E95ull, silent([] { knockPropOff(A); }), cat({a, {0, 0, 0, 0}}), kNone},
      {0xD3AACF233EE3E7F6ull, silent([] { beginFallbackLook(A); }), cat({a, {1}}), kNone},
      {0x32F80E5ECB9E97D7ull, answering([] { return isShooting(A); }), a, kZero},
      {0xF1508EDE145A52C5ull, answering([] { return relationToward(A, B); }), cat({a, b}), kZero},
  };
}

// Always sixteen digits with leading zeros, as in 04eb943d128bff80. The same text labels failures
// and names the native in the NATOFF command.
std::string hex(std::uint64_t hash) {
  char out[24];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
  return out;
}

// A binding never enters its hash in the state table; only a gated look-up does.
TEST(Bindings, ACallLeavesTheStateTableAsItWas) {
  StaticPlugin plugin;
  // Taken after the plug-in is set up and compared as a difference, so entries that are already
  // there do not matter.
  int before = plugin::nativeStateCount();
  // One binding that returns an answer and one that does not, as neither kind may add an entry.
  plugin::relationToward(A, B);
  plugin::knockPropOff(A);
  EXPECT_EQ(plugin::nativeStateCount(), before);
}

TEST(Bindings, AnswersAreReadFromTheResult) {
  StaticPlugin plugin;
  auto& world = plugin.world();
  // A reference into the simulated world, so the values set below are what the natives report to
  // the bindings.
  simhost::Person& ana = world.people[0];
  const simhost::Vehicle& parked = world.vehicles[0];
  const simhost::Vehicle& driven = world.vehicles[1];
  ana.heading = 90.0f;
  ana.speed = 1.25f;
  ana.gameGroup = EntityId{7, 8};

  EXPECT_EQ(plugin::playerPerson(), world.player.id);
  EXPECT_TRUE(plugin::entityExists(ana.id));
  Vec4 at = plugin::positionOf(ana.id);
  // Comparing the texts checks all four components at once, including a w of 0.
  EXPECT_EQ(text(at), text(Vec4{105.0f, 202.0f, 30.0f, 0.0f}));
  // The world holds 90 degrees while the binding answers a quarter turn as pi / 2, hence the
  // tolerance instead of an exact match.
  EXPECT_NEAR(plugin::headingOf(ana.id), 1.5707963f, 1e-5f);  // radians
  EXPECT_FLOAT_EQ(plugin::speedOf(ana.id).x, 1.25f);
  EXPECT_EQ(plugin::modelOf(ana.id), 0x14d7b4e0u);
  EXPECT_EQ(plugin::gameGroupOf(ana.id), (EntityId{7, 8}));
  EXPECT_TRUE(plugin::isSeatFree(parked.id, -1));   // nobody at the wheel
  EXPECT_FALSE(plugin::isSeatFree(driven.id, -1));  // its driver sits there
}

// Last: the switched-off natives stay off for the rest of the process.
TEST(Bindings, EachWritesItsWordsAndAnswersWithoutACallOnceSwitchedOff) {
  StaticPlugin plugin;
  const std::vector<Row> table = rows();
  // A row lost from the table would otherwise go unnoticed, since the loop checks only the rows it
  // finds. A new binding needs a new row and a new count here.
  ASSERT_EQ(table.size(), 62u);
  for (const Row& row : table) {
    // Every row fails on the same source lines, so the hash in the trace is what tells which
    // binding it was.
    SCOPED_TRACE(hex(row.hash));
    plugin.host.clearCalls();
    // The answer is dropped on purpose: this pass checks only the request. It has to come before
    // NATOFF, after which the row makes no call.
    row.call();
    auto calls = plugin.host.calls();
    // Stops the test here, because the lines below index calls[0].
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].hash, row.hash);
    // The one row whose word cannot be written down beforehand, so only its count and a value
    // other than zero are checked, and the row's own word list stays unused.
    if (row.hash == 0xC9AB631CDA6A22BDull) {
      ASSERT_EQ(calls[0].arguments.size(), 1u);
      EXPECT_NE(calls[0].arguments[0], 0u);  // the address of the binding's own copy of the id
    } else {
      EXPECT_EQ(calls[0].arguments, row.words);
    }

    plugin.command("NATOFF\t" + hex(row.hash));
    // Cleared after the command, so that only calls made by the binding itself can be counted
    // below.
    plugin.host.clearCalls();
    EXPECT_EQ(row.call(), row.switchedOff);
    // Counts calls to any native, so a binding that turned to another one instead would fail as
    // well.
    EXPECT_EQ(plugin.host.totalCalls(), 0u);
  }
}

}  // namespace
}  // namespace corvane::test
