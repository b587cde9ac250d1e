#pragma once
// The table behind the typed native bindings (plugin/host/bindings.h): one row per binding with its
// hash, its argument words in the order the native takes them and its answer; each row's comment names
// its binding function, what the plug-in asks of the game with it. A word of a row is a placeholder for
// the caller's value (e an entity id, v a position or vector, i an integer or hash, f a float, a an
// address) or a fixed word the binding adds by itself (a number; with a point, a float). The rows are
// read at compile time: each typed binding is checked against its row's placeholders, and the call loop
// at run time walks the row's parsed words. Constant data, usable inside the game.
#include <array>
#include <bit>
#include <cstdint>

namespace corvane::plugin {

// One enumerator per binding, named after the leading eight significant digits of its hash.
enum class Binding : std::uint8_t {
  // clang-format off
  N6471F11F, ND1F0E988, N7736AFC7, N9959D871, N90F124F0, N37B27ED0, NB8862654, NDBD39D94, N66F84052,
  ND72BDB9D, NF7D1A791, NC9BAE7E4, N6DEF2C9A, ND225B15A, N6C660BB2, NE5D15782, NE2DA35F4, NEDD6EAB0,
  NE9500D32, NA03313B3, N96BAA334, NDA11EA31, N6AD35182, NF6740262, N88C97E5E, N4B18598A, NF043FD10,
  N9D26A0FB, N79B61FEA, NF86A1FE6, N9268240B, N7D62226D, NAE786617, N4EB943D1, N62CC82FF, ND8B095E4,
  NF8453B7B, N5D642A68, N92028316, NAB6883F3, N865806EF, N716F71EA, N126CE6A6, NCA847381, NEEACAC53,
  N14F2E77D, N9991D4F1, N8705C177, N5ACC207E, NF5C1568E, N91D0AAF8, NF4F4E615, NB92F6357, NF9F5FD94,
  NC9AB631C, N4259BC14, N8F49AC99, NC090DDB8, NC99EA0B7, ND3AACF23, N32F80E5E, NF1508EDE,
  // clang-format on
  Count
};
inline constexpr int kBindingCount = static_cast<int>(Binding::Count);

// What a binding hands back, read from the start of the result. SeatFree: true when the 16-byte answer
// is the zero id, so a switched-off seat native reports the seat free.
enum class Answer : std::uint8_t { None, Bool, Int, Wide, Real, Entity, Vector, SeatFree };

struct BindingRow {
  Binding binding;
  const char* name;  // the eight digits of the binding's name
  std::uint64_t hash;
  const char* words;
  Answer answer;
};

inline constexpr BindingRow kBindingRows[kBindingCount] = {
    // clang-format off
    {Binding::N6471F11F, "6471F11F", 0x6471F11FF69D8A77ull, "", Answer::Entity},                         // playerPerson
    {Binding::ND1F0E988, "D1F0E988", 0xD1F0E9882BD42914ull, "e", Answer::Bool},                          // entityExists
    {Binding::N7736AFC7, "7736AFC7", 0x7736AFC7CCE82124ull, "e 1", Answer::Bool},                        // isDead
    {Binding::N9959D871, "9959D871", 0x9959D871B7A60E03ull, "e e", Answer::Bool},                        // isFighting
    {Binding::N90F124F0, "90F124F0", 0x90F124F047413F35ull, "e 0", Answer::None},                        // stopGameSpeech
    {Binding::N37B27ED0, "37B27ED0", 0x37B27ED0E86B4B03ull, "e i", Answer::None},                        // setPresence
    {Binding::NB8862654, "B8862654", 0xB88626548BB4610Bull, "e", Answer::None},                          // settlePerson
    {Binding::NDBD39D94, "DBD39D94", 0xDBD39D942FA529E0ull, "e f", Answer::None},                        // setGameSpeechVolume
    {Binding::N66F84052, "66F84052", 0x66F840526F8D374Bull, "e", Answer::Int},                           // isTalkingInGame
    {Binding::ND72BDB9D, "D72BDB9D", 0xD72BDB9D71FB0122ull, "e a", Answer::None},                        // playGameSpeechLine
    {Binding::NF7D1A791, "F7D1A791", 0xF7D1A79123E63D77ull, "e 1 1", Answer::None},                      // markKept
    {Binding::NC9BAE7E4, "C9BAE7E4", 0xC9BAE7E4AD0BA2FCull, "v f i 70", Answer::Entity},                 // nearestVehicle
    {Binding::N6DEF2C9A, "6DEF2C9A", 0x6DEF2C9A2589560Cull, "e", Answer::Wide},                          // modelOf
    {Binding::ND225B15A, "D225B15A", 0xD225B15A307E896Eull, "e", Answer::Int},                           // isPerson
    {Binding::N6C660BB2, "6C660BB2", 0x6C660BB25792A0F9ull, "e 0", Answer::Vector},                      // positionOf
    {Binding::NE5D15782, "E5D15782", 0xE5D157829F6B52FEull, "e i", Answer::Entity},                      // vehicleOf
    {Binding::NE2DA35F4, "E2DA35F4", 0xE2DA35F466854298ull, "e 0 0 0", Answer::Bool},                    // isInVehicle
    {Binding::NEDD6EAB0, "EDD6EAB0", 0xEDD6EAB0ADB4ABC9ull, "e i i 1 0 -1.0 0", Answer::None},           // taskPlayActivity
    {Binding::NE9500D32, "E9500D32", 0xE9500D321E10C3EDull, "e i 0", Answer::None},                      // clearTasks
    {Binding::NA03313B3, "A03313B3", 0xA03313B33C26950Bull, "e", Answer::Int},                           // isVehicle
    {Binding::N96BAA334, "96BAA334", 0x96BAA334B9DDFC73ull, "e", Answer::None},                          // rollWindowsDown
    {Binding::NDA11EA31, "DA11EA31", 0xDA11EA31D6B94BA3ull, "e i", Answer::None},                        // rollWindowUp
    {Binding::N6AD35182, "6AD35182", 0x6AD351829D60F5F1ull, "e i", Answer::None},                        // setVehicleLights
    {Binding::NF6740262, "F6740262", 0xF6740262543ACD06ull, "e", Answer::Int},                           // wantedLevelOf
    {Binding::N88C97E5E, "88C97E5E", 0x88C97E5E37D82C5Full, "e i", Answer::None},                        // setWantedLevel
    {Binding::N4B18598A, "4B18598A", 0x4B18598A0E9D1ECCull, "e", Answer::Entity},                        // gameGroupOf
    {Binding::NF043FD10, "F043FD10", 0xF043FD1068E2C789ull, "e i", Answer::None},                        // setKeepTask
    {Binding::N9D26A0FB, "9D26A0FB", 0x9D26A0FB82422FB7ull, "e", Answer::Int},                           // groupHashOf
    {Binding::N79B61FEA, "79B61FEA", 0x79B61FEAF10E504Eull, "e i i", Answer::None},                      // setRelationToGroup
    {Binding::NF86A1FE6, "F86A1FE6", 0xF86A1FE660886B8Cull, "e i i", Answer::None},                      // setCombatAttribute
    {Binding::N9268240B, "9268240B", 0x9268240B607556B2ull, "e i", Answer::None},                        // setEventsBlocked
    {Binding::N7D62226D, "7D62226D", 0x7D62226D37F58B53ull, "e i", Answer::None},                        // setGroupHash
    {Binding::NAE786617, "AE786617", 0xAE786617524C0DF9ull, "e i", Answer::None},                        // setDefaultGroupHash
    {Binding::N4EB943D1, "4EB943D1", 0x04EB943D128BFF80ull, "e", Answer::None},                          // removeFromGameGroup
    {Binding::N62CC82FF, "62CC82FF", 0x62CC82FFB7FEBD6Aull, "e e 12.0 786603 0", Answer::None},          // taskDriveOff
    {Binding::ND8B095E4, "D8B095E4", 0xD8B095E444631F88ull, "e 10.0 10", Answer::None},                  // taskRoam
    {Binding::NF8453B7B, "F8453B7B", 0xF8453B7B0E991B7Bull, "e e 0 i 0 0", Answer::None},                // taskFight
    {Binding::N5D642A68, "5D642A68", 0x5D642A687E7D4A9Eull, "e v 60.0 0 0 0 0 0", Answer::None},         // taskFightHostilesAround
    {Binding::N92028316, "92028316", 0x9202831602BAE8A5ull, "e e 0 0", Answer::None},                    // taskFlee
    {Binding::NAB6883F3, "AB6883F3", 0xAB6883F352096D4Dull, "e i 1 0 0 0 0", Answer::None},              // setWeaponInHand
    {Binding::N865806EF, "865806EF", 0x865806EF0D154CE6ull, "e 10000 e -1 0", Answer::None},             // taskHandsUp
    {Binding::N716F71EA, "716F71EA", 0x716F71EAC14E0161ull, "e 10000 e 0", Answer::None},                // taskCower
    {Binding::N126CE6A6, "126CE6A6", 0x126CE6A66E641EC1ull, "e i", Answer::None},                        // taskStandStill
    {Binding::NCA847381, "CA847381", 0xCA847381CFB51BD1ull, "e e v f -1 0.75 1 0 0 0 0", Answer::None},  // taskFollowAtOffset
    {Binding::NEEACAC53, "EEACAC53", 0xEEACAC53A52DC2BFull, "e e i", Answer::None},                      // taskTurnToFace
    {Binding::N14F2E77D, "14F2E77D", 0x14F2E77D95F8EDBAull, "e e -1 f f", Answer::None},                 // taskGoToPerson
    {Binding::N9991D4F1, "9991D4F1", 0x9991D4F1CDD40215ull, "e v f -1 0 1 0 0", Answer::None},           // taskUseNearestActivityPoint
    {Binding::N8705C177, "8705C177", 0x8705C177A43BB734ull, "e v f e i 786603 -1.0", Answer::None},      // taskTravelTo
    {Binding::N5ACC207E, "5ACC207E", 0x5ACC207E04945AEFull, "e", Answer::Vector},                        // speedOf
    {Binding::NF5C1568E, "F5C1568E", 0xF5C1568E3496F097ull, "e i", Answer::Int},                         // isArmed
    {Binding::N91D0AAF8, "91D0AAF8", 0x91D0AAF83DCF226Aull, "e", Answer::Real},                          // headingOf
    {Binding::NF4F4E615, "F4F4E615", 0xF4F4E615D069188Dull, "", Answer::Entity},                         // missionVehicle
    {Binding::NB92F6357, "B92F6357", 0xB92F63573DF1AF55ull, "e e -1 i f i", Answer::None},               // taskEnterVehicle
    {Binding::NF9F5FD94, "F9F5FD94", 0xF9F5FD94F97BC258ull, "e v 0 0 0 0 0", Answer::None},              // teleportTo
    {Binding::NC9AB631C, "C9AB631C", 0xC9AB631CDA6A22BDull, "a", Answer::None},                          // giveBackToGame
    {Binding::N4259BC14, "4259BC14", 0x4259BC148557FDF6ull, "e e 0", Answer::None},                      // taskShuffleToDriverSeat
    {Binding::N8F49AC99, "8F49AC99", 0x8F49AC9944BF22DDull, "e i", Answer::SeatFree},                    // isSeatFree
    {Binding::NC090DDB8, "C090DDB8", 0xC090DDB8AFB2AB20ull, "e 0 0", Answer::None},                      // taskLeaveVehicle
    {Binding::NC99EA0B7, "C99EA0B7", 0xC99EA0B790287E95ull, "e 0 0 0 0", Answer::None},                  // knockPropOff
    {Binding::ND3AACF23, "D3AACF23", 0xD3AACF233EE3E7F6ull, "e 1", Answer::None},                        // beginFallbackLook
    {Binding::N32F80E5E, "32F80E5E", 0x32F80E5ECB9E97D7ull, "e", Answer::Int},                           // isShooting
    {Binding::NF1508EDE, "F1508EDE", 0xF1508EDE145A52C5ull, "e e", Answer::Int},                         // relationToward
};

// A row's words as the call loop reads them.
enum class WordKind : std::uint8_t { Fixed, Entity, Vector, Int, Real, Address };
inline constexpr int kMaxBindingWords = 12;
struct BindingWord {
  WordKind kind = WordKind::Fixed;
  std::uint64_t fixed = 0;
};
struct BindingShape {
  BindingWord words[kMaxBindingWords] = {};
  std::uint8_t count = 0;        // words of the row
  std::uint8_t inputWords = 0;   // 64-bit words the caller's values fill
  std::uint8_t slots = 0;        // argument words of the call
      // clang-format on
  char placeholders[kMaxBindingWords + 1] = {};  // the row's placeholder letters in order
  bool valid = true;
};

namespace detail {

constexpr bool isSpace(char c) { return c == ' '; }

// A fixed number: an integer becomes its 32 bits zero-extended, a number with a point a float's bits.
constexpr bool readFixed(const char* text, int length, std::uint64_t& word) {
  bool negative = text[0] == '-';
  int i = negative ? 1 : 0;
  if (i >= length) return false;
  std::int64_t whole = 0;
  std::int64_t fraction = 0;
  std::int64_t scale = 1;
  bool point = false;
  for (; i < length; ++i) {
    char c = text[i];
    if (c == '.') {
      if (point) return false;
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    if (point) {
      fraction = fraction * 10 + (c - '0');
      scale *= 10;
    } else {
      whole = whole * 10 + (c - '0');
    }
  }
  if (point) {
    float value = static_cast<float>(whole) + static_cast<float>(fraction) / static_cast<float>(scale);
    word = std::bit_cast<std::uint32_t>(negative ? -value : value);
  } else {
    word = static_cast<std::uint32_t>(static_cast<std::int32_t>(negative ? -whole : whole));
  }
  return true;
}

constexpr BindingShape parseShape(const char* text) {
  BindingShape shape;
  int placeholders = 0;
  for (int i = 0; text[i] != '\0';) {
    if (isSpace(text[i])) {
      ++i;
      continue;
    }
    int start = i;
    while (text[i] != '\0' && !isSpace(text[i])) ++i;
    int length = i - start;
    if (shape.count == kMaxBindingWords) {
      shape.valid = false;
      return shape;
    }
    BindingWord& word = shape.words[shape.count++];
    char letter = text[start];
    if (length == 1 && (letter == 'e' || letter == 'v' || letter == 'i' || letter == 'f' || letter == 'a')) {
      word.kind = letter == 'e'   ? WordKind::Entity
                  : letter == 'v' ? WordKind::Vector
                  : letter == 'i' ? WordKind::Int
                  : letter == 'f' ? WordKind::Real
                                  : WordKind::Address;
      int width = letter == 'e' || letter == 'v' ? 2 : 1;
      shape.inputWords = static_cast<std::uint8_t>(shape.inputWords + width);
      shape.slots = static_cast<std::uint8_t>(shape.slots + width);
      shape.placeholders[placeholders++] = letter;
    } else {
      if (!readFixed(text + start, length, word.fixed)) shape.valid = false;
      shape.slots = static_cast<std::uint8_t>(shape.slots + 1);
    }
  }
  return shape;
}

constexpr char hexDigit(std::uint64_t value, int shift) { return "0123456789ABCDEF"[(value >> shift) & 0xf]; }

// The leading eight significant digits of the hash equal the row's name.
constexpr bool nameMatchesHash(const char* name, std::uint64_t hash) {
  int shift = 60;
  while (shift > 0 && ((hash >> shift) & 0xf) == 0) shift -= 4;
  for (int i = 0; i < 8; ++i, shift -= 4) {
    if (shift < 0 || name[i] != hexDigit(hash, shift)) return false;
  }
  return name[8] == '\0';
}

constexpr std::array<BindingShape, kBindingCount> parseShapes() {
  std::array<BindingShape, kBindingCount> shapes{};
  for (int i = 0; i < kBindingCount; ++i) shapes[i] = parseShape(kBindingRows[i].words);
  return shapes;
}

constexpr bool rowsInOrder() {
  for (int i = 0; i < kBindingCount; ++i) {
    if (static_cast<int>(kBindingRows[i].binding) != i) return false;
    if (!nameMatchesHash(kBindingRows[i].name, kBindingRows[i].hash)) return false;
  }
  return true;
}

}  // namespace detail

inline constexpr std::array<BindingShape, kBindingCount> kBindingShapes = detail::parseShapes();

static_assert(detail::rowsInOrder(), "each row in enum order, named after its hash");
static_assert(
    [] {
      for (const BindingShape& shape : kBindingShapes)
        if (!shape.valid || shape.slots > 32) return false;
      return true;
    }(),
    "every row's words read as placeholders and numbers");

constexpr const BindingRow& bindingRow(Binding binding) { return kBindingRows[static_cast<int>(binding)]; }
constexpr const BindingShape& bindingShape(Binding binding) { return kBindingShapes[static_cast<int>(binding)]; }

}  // namespace corvane::plugin
