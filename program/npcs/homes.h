#pragma once
// Wealth, visitors and homes: the wealth band of a person, whether they are a visitor, the homes near
// where they were met offered to the model as options A1, A2, ..., the pick of one, the date of birth
// that fits the person, and the game's map waypoint.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/error.h"
#include "program/base/jsonfields.h"
#include "program/gamedata/data.h"
#include "program/npcs/npc.h"

namespace corvane::npcs {

// One home, as the biography ("address") and the quick biography ("home") keep it.
struct Address {
  std::string Text;
  std::string Kind;  // house, apartment, trailer, cabin, hotel, motel or homeless
  std::string Building;
  std::string Street;
  std::string District;
  double X = 0, Y = 0, Z = 0;
  bool Homeless = false;
  std::string Wealth;
  bool Visitor = false;
  std::string Hometown;

  static constexpr auto jsonFields() {
    return std::tuple{field("text", &Address::Text),
                      field("kind", &Address::Kind),
                      field("building", &Address::Building, Omit::Empty),
                      field("street", &Address::Street, Omit::Empty),
                      field("district", &Address::District, Omit::Empty),
                      field("x", &Address::X),
                      field("y", &Address::Y),
                      field("z", &Address::Z),
                      field("homeless", &Address::Homeless, Omit::Empty),
                      field("wealth", &Address::Wealth, Omit::Empty),
                      field("visitor", &Address::Visitor, Omit::Empty),
                      field("hometown", &Address::Hometown, Omit::Empty)};
  }
};

// A home as a biography keeps it; none when the stored value is not one.
std::optional<Address> storedAddress(const Json& stored);

// One offered home; lives only while a prompt is built and answered.
struct AddrOption {
  std::string ID;  // "A1", "A2", ...
  npcs::Address Addr;
  double Score = 0;
  std::string Why;
};

// The two parts of a ped model name (a_m_y_beach_01_low) that homes read: the first description word
// and the wealth tag ("low", "mid", "high"); empty when absent.
struct ModelNameParts {
  std::string FirstWord;
  std::string Wealth;
};
ModelNameParts modelNameParts(std::string_view modelName);

// The wealth of a district by name ("high", "mid", "low"), empty for a name the table lacks.
std::string districtWealthOf(std::string_view district);
// "none", "low", "mid" or "high"; cash is what the person carries (0 when not in the snapshot).
std::string wealthOf(const NPC& npc, std::int64_t cash);
// "snowbird", "international", "tourist", or empty for a local.
std::string visitorKind(const NPC& npc);
// A hotel or motel of the place list where a visitor can take a room.
bool isLodging(const Place& place);
// At most 8 homes near (x, y) (both 0: no position), best first, labelled A1, A2, ...
std::vector<AddrOption> addressOptions(std::int64_t cash, double x, double y, const NPC& npc);
// The same over a given place list.
std::vector<AddrOption> addressOptionsIn(std::span<const Place> list, std::int64_t cash, double x, double y,
                                         const NPC& npc);
std::string addressOptionsText(const std::vector<AddrOption>& options);
// The option with that id (trimmed, any case), else the first; none for an empty list.
std::optional<Address> pickAddress(const std::vector<AddrOption>& options, std::string_view id);

// YYYY-MM-DD: the model's date when it fits the person, else the stored one, else a seeded one.
std::string dobFor(std::string_view modelDate, const NPC& npc);

// Sets the game's map waypoint; the wait's error, or a refusal by the game. Blocks up to 3 s.
Result<void> setWaypoint(double x, double y, double z);

}  // namespace corvane::npcs
