/*
 * Turns relationship group hashes into names, and names into short plain descriptions, and
 * recognises the police groups. Two name lists feed one hash-to-name table and a third list feeds
 * a name-to-text table; both tables are filled on first use and only read after that. A hash goes
 * through groupName first, and the name it returns can then go to groupText, which ends in text
 * such as "paramedic". Names are compared exactly and case-sensitively, apart from one substring
 * test for gangs. Unknown input gives a fallback or an empty string, not an error.
 */
#include "program/npcs/groups.h"

#include <unordered_map>

#include <fmt/format.h>

#include "common/joaat.h"

namespace corvane::npcs {
namespace {

// The names that relationshipGroupNames hands out, so their order is visible to callers. They are
// hashed with joaat, which makes the spelling part of the data: with a letter changed, groupName
// no longer finds the real group and falls back to hex. Of these names only COP has a row in
// descriptions; the others get their text from the tests in groupText, or get none.
constexpr std::string_view firstList[] = {"PLAYER",
                                          "CIVMALE",
                                          "CIVFEMALE",
                                          "COP",
                                          "SECURITY_GUARD",
                                          "PRIVATE_SECURITY",
                                          "FIREMAN",
                                          "MEDIC",
                                          "ARMY",
                                          "PRISONER",
                                          "DEALER",
                                          "HATES_PLAYER",
                                          "NO_RELATIONSHIP",
                                          "SPECIAL",
                                          "AGGRESSIVE_INVESTIGATE",
                                          "GANG_1",
                                          "GANG_2",
                                          "GANG_9",
                                          "GANG_10",
                                          "AMBIENT_GANG_LOST",
                                          "AMBIENT_GANG_MEXICAN",
                                          "AMBIENT_GANG_FAMILY",
                                          "AMBIENT_GANG_BALLAS",
                                          "AMBIENT_GANG_MARABUNTE",
                                          "AMBIENT_GANG_CULT",
                                          "AMBIENT_GANG_SALVA",
                                          "AMBIENT_GANG_WEICHENG",
                                          "AMBIENT_GANG_HILLBILLY",
                                          "MISSION2",
                                          "MISSION3",
                                          "MISSION4",
                                          "MISSION5",
                                          "MISSION6",
                                          "MISSION7",
                                          "MISSION8",
                                          "WILD_ANIMAL",
                                          "DOMESTIC_ANIMAL",
                                          "GUARD_DOG",
                                          "SHARK",
                                          "COUGAR",
                                          "DEER",
                                          "HEN",
                                          "CAT"};
// Catches a name dropped or added by accident. A deliberate change to the list has to change this
// number too.
static_assert(std::size(firstList) == 43);

// Further names for the hash table; relationshipGroupNames doesn't return them. PLAYER and COP
// stand in firstList as well, which does no harm, since the same name gives the same hash. Names
// without a row in descriptions, such as REL_BOAR or REL_ARCADE_ZOMBIE, still resolve from their
// hash but have no text.
constexpr std::string_view secondList[] = {"REL_NO_RELATIONSHIP",
                                           "PLAYER",
                                           "REL_PLAYER_ALLY",
                                           "REL_PLAYER_ENEMY",
                                           "REL_RE_ENEMY",
                                           "CIV",
                                           "COP",
                                           "REL_PLAYER_COP",
                                           "MILITARY",
                                           "REL_PLAYER_LIKE",
                                           "REL_PLAYER_DISLIKE",
                                           "REL_COMPANION_GROUP",
                                           "REL_WILD_ANIMAL",
                                           "REL_WILD_ANIMAL_BIRD",
                                           "REL_WILD_ANIMAL_PREDATOR",
                                           "REL_BOAR",
                                           "REL_ALLIGATOR",
                                           "REL_HEN_ANIMAL",
                                           "REL_DOMESTICATED_ANIMAL",
                                           "CRIMINAL",
                                           "CRIMINAL_PLAYER_ENEMY",
                                           "REL_GANG_KOLT_AND_ASSOCIATES",
                                           "REL_GANG_FAP",
                                           "REL_GANG_KINGFISHERS",
                                           "REL_GANG_M7",
                                           "REL_GANG_CASHCITY",
                                           "REL_GANG_LA_POLILLA_NEGRA",
                                           "REL_GANG_GUARDIA",
                                           "REL_GANG_GRAVELLIS",
                                           "REL_GANG_RUSSIANMAFIA",
                                           "REL_GANG_PTT",
                                           "REL_GANG_FINAL_CHAPTER",
                                           "REL_GANG_3AM_CLUB",
                                           "REL_GANG_SAN_4_SAN",
                                           "REL_PILL_GANG",
                                           "REL_BILL_MAFIA",
                                           "REL_GANG",
                                           "REL_GUARD",
                                           "REL_DOMESTICATED_PET_ANIMAL",
                                           "REL_HATE_ALL_PEDS",
                                           "REL_HATE_ALL_PEDS_BUT_PLAYER",
                                           "REL_CAPTIVE_ANIMAL",
                                           "REL_PED_BRAWLERS",
                                           "TOURIST",
                                           "TOURIST_MID_OLD",
                                           "TOURIST_YOUNG",
                                           "CITY_URBAN",
                                           "GEN_POP",
                                           "BODY_BUILDER",
                                           "VICECITY_LOCALS",
                                           "OLDER_POP",
                                           "SHABBY_HOMELESS",
                                           "TWEAKERS",
                                           "RURAL",
                                           "REDNECKS",
                                           "JUNKIES",
                                           "OLD_MONEY",
                                           "NEW_MONEY",
                                           "SNOBBY_FASHIONABLE",
                                           "REL_SERVICE",
                                           "REL_BOUNCER",
                                           "REL_BOATING",
                                           "REL_CONSTRUCTION",
                                           "REL_ARCADE_ZOMBIE"};
static_assert(std::size(secondList) == 64);

// One row of the description list: the exact group name and its text. Both views point at string
// literals, which live as long as the program, so the map can hold copies of the views without
// owning any characters.
struct Described {
  std::string_view group;
  std::string_view text;
};
// Texts for names from secondList. groupText looks here before its general gang test, so
// REL_GANG_RUSSIANMAFIA yields "Russian mafia" and not just "gang member". A name added to
// secondList needs a row here unless one of groupText's later tests covers it; otherwise its
// description is empty.
constexpr Described descriptions[] = {
    {"CIV", "an ordinary civilian"},
    {"COP", "police (VCPD)"},
    {"REL_PLAYER_COP", "police"},
    {"MILITARY", "military"},
    {"CRIMINAL", "a criminal"},
    {"CRIMINAL_PLAYER_ENEMY", "a criminal who's against the player"},
    {"REL_GANG", "gang member"},
    {"REL_GANG_KOLT_AND_ASSOCIATES", "gang member (Kolt & Associates)"},
    {"REL_GANG_FAP", "gang member (FAP)"},
    {"REL_GANG_KINGFISHERS", "gang member (the Kingfishers)"},
    {"REL_GANG_M7", "gang member (M7)"},
    {"REL_GANG_CASHCITY", "gang member (Cash City)"},
    {"REL_GANG_LA_POLILLA_NEGRA", "gang member (La Polilla Negra)"},
    {"REL_GANG_GUARDIA", "gang member (Guardia)"},
    {"REL_GANG_GRAVELLIS", "gang member (the Gravellis)"},
    {"REL_GANG_RUSSIANMAFIA", "Russian mafia"},
    {"REL_GANG_PTT", "gang member (PTT)"},
    {"REL_GANG_FINAL_CHAPTER", "gang member (Final Chapter)"},
    {"REL_GANG_3AM_CLUB", "gang member (3AM Club)"},
    {"REL_GANG_SAN_4_SAN", "gang member (San 4 San)"},
    {"REL_PILL_GANG", "pill-pushing crew"},
    {"REL_BILL_MAFIA", "mafia"},
    {"REL_GUARD", "security guard"},
    {"REL_SERVICE", "service staff: works at a shop, bar, restaurant, hotel or station here"},
    {"REL_BOUNCER", "bouncer"},
    {"REL_BOATING", "boat people: marina, charters, fishing"},
    {"REL_CONSTRUCTION", "construction worker"},
    {"TOURIST", "a tourist"},
    {"TOURIST_MID_OLD", "a middle-aged or older tourist"},
    {"TOURIST_YOUNG", "a young tourist (spring-break type)"},
    {"CITY_URBAN", "a city person, urban and street-smart"},
    {"GEN_POP", "an ordinary local"},
    {"BODY_BUILDER", "a gym rat, a bodybuilder"},
    {"VICECITY_LOCALS", "a Vice City local, born and raised"},
    {"OLDER_POP", "an older local"},
    {"SHABBY_HOMELESS", "homeless, living rough"},
    {"TWEAKERS", "a tweaker (meth)"},
    {"JUNKIES", "a junkie"},
    {"RURAL", "a rural, small-town person"},
    {"REDNECKS", "a redneck"},
    {"OLD_MONEY", "old money: wealthy, established"},
    {"NEW_MONEY", "new money: flashy, recently rich"},
    {"SNOBBY_FASHIONABLE", "snobby and fashionable"},
    {"REL_PED_BRAWLERS", "a brawler, up for a fight"},
    {"REL_HATE_ALL_PEDS", "hostile to everyone"},
    {"REL_HATE_ALL_PEDS_BUT_PLAYER", "hostile to everyone but the player"},
    {"REL_PLAYER_ALLY", "on the player's side"},
    {"REL_COMPANION_GROUP", "the player's companion"},
    {"REL_PLAYER_LIKE", "friendly to the player"},
    {"REL_PLAYER_DISLIKE", "doesn't like the player"},
    {"REL_PLAYER_ENEMY", "the player's enemy"},
};
// Counts rows, not distinct groups. Two rows for the same group would pass here, and the later one
// would win when the map is built.
static_assert(std::size(descriptions) == 51);

// Built once on first use, read-only afterwards.
const std::unordered_map<std::uint32_t, std::string_view>& groupsByHash() {
  // The language guards this initialisation: when several threads make the first call together,
  // one runs the lambda and the others wait, so the lookups need no lock of their own.
  static const auto table = [] {
    std::unordered_map<std::uint32_t, std::string_view> out;
    // Assigning through the index operator lets a later entry replace an earlier one with the same
    // hash. For PLAYER and COP the text is identical; if two different names ever collided, only
    // the one inserted last would remain.
    for (auto name : firstList) out[joaat(name)] = name;
    for (auto name : secondList) out[joaat(name)] = name;
    return out;
  }();
  return table;
}

// Keyed by string_view, so groupText can look up its argument without building a string first. The
// keys view the literals in descriptions, which outlive the map.
const std::unordered_map<std::string_view, std::string_view>& descriptionsByGroup() {
  static const auto table = [] {
    std::unordered_map<std::string_view, std::string_view> out;
    for (const auto& d : descriptions) out[d.group] = d.text;
    return out;
  }();
  return table;
}

}  // namespace

std::string groupName(std::uint32_t hash) {
  // Zero is answered before the table is consulted, so it never shows up as "0x00000000".
  if (hash == 0) return {};
  const auto& table = groupsByHash();
  if (auto it = table.find(hash); it != table.end()) return std::string(it->second);
  // An unknown hash stays recognisable, padded to eight upper-case digits: 0x1A2B3C becomes
  // "0x001A2B3C". groupText has no text for such a name and returns an empty string.
  return fmt::format("0x{:08X}", hash);
}

// A view of firstList alone, without the names in secondList. The array has static storage, so the
// span stays valid after the call.
std::span<const std::string_view> relationshipGroupNames() { return firstList; }

// Tries the table first, then a chain of fixed tests for names that have no row. Names such as
// CIVMALE or DEER match none of them and end in the empty string, which callers must expect.
std::string groupText(std::string_view name) {
  const auto& table = descriptionsByGroup();
  if (auto it = table.find(name); it != table.end()) return std::string(it->second);
  if (name == "COP") return "police (VCPD)";
  if (name == "SECURITY_GUARD" || name == "PRIVATE_SECURITY") return "security guard";
  if (name == "ARMY") return "military";
  // A substring test, so one line covers GANG_1, GANG_10 and AMBIENT_GANG_LOST alike. It must stay
  // after the table lookup, or the rows that name a particular gang would be flattened to this
  // general text.
  if (name.find("GANG") != std::string_view::npos) return "gang member";
  if (name == "DEALER") return "drug dealer";
  if (name == "MEDIC") return "paramedic";
  if (name == "FIREMAN") return "firefighter";
  if (name == "PLAYER") return "on the player's side";
  return {};
}

// Compares hashes directly and needs no table. A further police group has to be added here as
// well; a description that says police has no effect on this test.
bool isPoliceGroup(std::uint32_t hash) { return hash == joaat("COP") || hash == joaat("REL_PLAYER_COP"); }

}  // namespace corvane::npcs
