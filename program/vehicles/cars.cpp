/*
 * Chooses, stores, describes and repairs the car a person owns. A choice runs from the record
 * through carTierFor to a row of the fixed catalogue; assignCar then draws colour, condition,
 * trunk and plate from hashes of the person's key, and setCar writes the result into the record as
 * JSON. carMK turns a stored car back into a model key the game can use, and repairCars and
 * vehicleAssets build on it. The game's vehicle table must be loaded with loadRuntimeData before
 * it is read; while it is empty, models are accepted unchecked. Stored records are changed inside
 * withNPC.
 */
#include "program/vehicles/cars.h"

#include <algorithm>
#include <array>
#include <map>

#include <fmt/format.h>

#include "program/base/log.h"
#include "program/base/text.h"
#include "program/gamedata/runtimedata.h"
#include "program/npcs/homes.h"
#include "program/npcs/npcfile.h"
#include "program/npcs/npcstore.h"
#include "program/persona/pedtype.h"

namespace corvane::vehicles {
namespace {

// assignCar picks a row by hash modulo the row count, so adding, removing or moving a row in a
// tier makes the same person draw another model. Cars already stored keep the model saved with
// them.
constexpr CarPick kBeater[] = {
    {"emperor", "old sedan"},        {"manana", "old convertible"},
    {"picador", "old pickup coupe"}, {"tulip", "old sedan"},
    {"impaler6", "old sedan"},       {"parkland", "old wagon"},
    {"stanier", "old sedan"},        {"primo", "sedan"},
    {"blista2", "old hatchback"},    {"feroci", "old sedan"},
    {"asterope2", "sedan"},          {"intruder", "sedan"},
    {"grouse", "old sedan"},         {"lasso", "old SUV"},
    {"willard", "old sedan"},        {"burrito", "old van"},
    {"minivan", "minivan"},
};
constexpr CarPick kMid[] = {
    {"stanierg2", "sedan"},  {"meritlx", "sedan"},    {"sultan", "sedan"},       {"vectre", "coupe"},
    {"allander", "SUV"},     {"tailgater2", "sedan"}, {"buffalo6", "sedan"},     {"granger", "SUV"},
    {"mesa", "SUV"},         {"landstalker2", "SUV"}, {"chavosxs", "hatchback"}, {"sugoi", "hatchback"},
    {"akane", "crossover"},  {"aleutian", "SUV"},     {"montagne", "SUV"},       {"intruder", "sedan"},
    {"penumbraff", "coupe"}, {"gresleyxt", "SUV"},    {"vivanite", "minivan"},   {"dominator", "muscle car"},
};
constexpr CarPick kRental[] = {
    {"stanierg2", "sedan"}, {"meritlx", "sedan"}, {"sultan", "sedan"},       {"akane", "crossover"},
    {"sugoi", "hatchback"}, {"allander", "SUV"},  {"chavosxs", "hatchback"}, {"minivan", "minivan"},
    {"aleutian", "SUV"},    {"granger", "SUV"},
};
constexpr CarPick kHigh[] = {
    {"schafters", "luxury sedan"},      {"schafter3", "luxury sedan"},  {"xls", "luxury SUV"},
    {"dubsta", "luxury SUV"},           {"baller2", "luxury SUV"},      {"baller8", "luxury SUV"},
    {"cavalcade3", "big SUV"},          {"granger3600lx", "big SUV"},   {"coquette", "sports car"},
    {"comet7", "sports car"},           {"astron", "luxury crossover"}, {"growler", "sports car"},
    {"reblagts", "luxury SUV"},         {"cypher", "sports coupe"},     {"drafter", "sports sedan"},
    {"windsor2", "luxury convertible"}, {"jubilee", "luxury SUV"},      {"paragon", "luxury sports car"},
    {"neon", "electric sports car"},
};
constexpr CarPick kSuper[] = {
    {"thrax", "supercar"},
    {"emerus", "supercar"},
    {"tempesta", "supercar"},
    {"italirsx", "supercar"},
    {"furia", "supercar"},
    {"zorrusso", "supercar"},
    {"jugular", "luxury sports car"},
    {"infernus2", "classic supercar"},
};
constexpr CarPick kTruck[] = {
    {"bobcatxl", "old pickup"}, {"rancher", "old pickup"},    {"walton", "old pickup"},
    {"rebel", "old pickup"},    {"bison", "pickup"},          {"contender", "pickup"},
    {"riata", "pickup"},        {"sandkingxt", "big pickup"}, {"caracara4x4", "pickup"},
};
constexpr CarPick kMuscle[] = {
    {"dominator", "muscle car"},       {"gauntlet4", "muscle car"},        {"buffalo", "muscle sedan"},
    {"vigero3", "muscle convertible"}, {"impaler5", "muscle car"},         {"ruiner", "old muscle car"},
    {"phoenix", "old muscle car"},     {"stallion", "classic muscle car"},
};
constexpr CarPick kLowrider[] = {
    {"chino", "lowrider"},
    {"buccaneer", "lowrider"},
    {"youga2", "old van"},
    {"impaler6", "lowrider sedan"},
};
constexpr CarPick kBike[] = {
    {"cliffhanger", "chopper"},  {"zombieb", "bobber"},      {"avarus", "chopper"},
    {"sovereign107", "cruiser"}, {"nightblade2", "cruiser"},
};

// Runs parallel to kTiers: the same index must mean the same tier in both. The order also settles
// models listed twice, because carKindOf and vehicleAssets keep the first tier they meet:
// "impaler6" counts as beater, not lowrider, and "sultan" as mid, not rental.
constexpr std::string_view kTierNames[] = {"beater", "mid",    "rental",   "high", "super",
                                           "truck",  "muscle", "lowrider", "bike"};
constexpr std::span<const CarPick> kTiers[] = {kBeater, kMid,    kRental,   kHigh, kSuper,
                                               kTruck,  kMuscle, kLowrider, kBike};

// Names are matched whole and in lower case, hence the separate rows for "grey" and "gray". Each
// name in kCarColours has a row here; descriptive ones such as "pearl white" or "faded red" have
// none, so colourRGB returns nothing for them.
constexpr std::pair<std::string_view, Rgb> kColours[] = {
    {"black", {12, 12, 12}},     {"white", {235, 235, 235}},   {"silver", {170, 172, 176}},
    {"grey", {110, 110, 115}},   {"gray", {110, 110, 115}},    {"red", {165, 20, 20}},
    {"dark red", {95, 10, 15}},  {"maroon", {90, 15, 20}},     {"blue", {25, 55, 150}},
    {"dark blue", {15, 25, 70}}, {"navy", {15, 25, 70}},       {"light blue", {110, 160, 210}},
    {"teal", {20, 120, 125}},    {"green", {30, 100, 45}},     {"dark green", {15, 55, 25}},
    {"lime", {130, 200, 40}},    {"yellow", {230, 195, 30}},   {"gold", {190, 150, 60}},
    {"orange", {225, 105, 20}},  {"brown", {85, 55, 35}},      {"beige", {200, 185, 150}},
    {"tan", {180, 150, 105}},    {"cream", {230, 220, 190}},   {"purple", {85, 40, 120}},
    {"pink", {225, 120, 170}},   {"hot pink", {240, 50, 140}}, {"champagne", {205, 190, 160}},
    {"bronze", {140, 95, 50}},   {"copper", {160, 90, 50}},
};

constexpr std::string_view kCarColours[] = {"white", "black",  "silver", "gray",       "dark blue",
                                            "red",   "maroon", "beige",  "dark green", "navy"};
constexpr std::string_view kFancyColours[] = {"black",  "pearl white", "gunmetal gray", "midnight blue",
                                              "silver", "deep red",    "matte black"};
constexpr std::string_view kBeaterColours[] = {"faded red",   "primer gray",      "dull beige", "sun-bleached blue",
                                               "rusty brown", "mismatched white", "faded green"};
constexpr std::string_view kOrdinaryConditions[] = {"clean", "a little dusty", "worn", "well kept"};
constexpr std::string_view kFancyConditions[] = {"spotless", "freshly detailed", "spotless"};
constexpr std::string_view kBeaterConditions[] = {"beat-up", "rusting", "dented", "held together with tape"};
constexpr std::string_view kTrunkItems[] = {"a gym bag",
                                            "jumper cables",
                                            "a case of water",
                                            "beach chairs",
                                            "a spare tire",
                                            "work boots",
                                            "a toolbox",
                                            "grocery bags",
                                            "a cooler",
                                            "a stack of flyers",
                                            "a folded stroller",
                                            "a tarp",
                                            "a bat",
                                            "a duffel of clothes",
                                            "fishing rods",
                                            "a box of old records",
                                            "a bag of laundry",
                                            "an umbrella",
                                            "a first-aid kit"};
// assignCar reduces its trunk draws modulo a literal 19, so a change in the number of items must
// be made there too.
static_assert(std::size(kTrunkItems) == 19);

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// Whether the game's vehicle table knows a model key (an empty table knows nothing).
bool tableKnows(const std::string& key) { return vehicleTable().contains(key); }

// Falls back to the catalogue's model name when the table has no entry or no label for the key.
// The trim removes the leading space left when the make is empty.
std::string carName(const std::string& key, std::string_view model) {
  auto found = vehicleTable().find(key);
  if (found == vehicleTable().end()) return std::string(model);
  if (found->second.Label.empty()) return std::string(model);
  return std::string(trimSpace(enName(found->second.Make + " " + found->second.Label)));
}

}  // namespace

bool sameKnownModel(std::string_view a, std::string_view b) {
  return !a.empty() && !b.empty() && npcs::sameModel(a, b);
}

// A stored value that is not null but does not decode reads as no car here, yet ensureCar and
// ensureCarAny test for null themselves and so do not overwrite it.
std::optional<Car> carOf(const npcs::NPC& npc) {
  if (npc.Car.is_null() || !npc.Car.is_object()) return std::nullopt;
  Car car;
  if (!decodeInto(npc.Car, car)) return std::nullopt;
  return car;
}

void setCar(npcs::NPC& npc, const Car& car) { npc.Car = toJson(car); }

// Returns a view into static arrays, so it stays valid for the whole run. An unknown tier name
// gives an empty span, which a caller must not use as a divisor.
std::span<const CarPick> carTier(std::string_view tier) {
  for (std::size_t i = 0; i < std::size(kTierNames); ++i)
    if (kTierNames[i] == tier) return kTiers[i];
  return {};
}

std::span<const std::string_view> carTierNames() { return kTierNames; }

std::span<const std::pair<std::string_view, Rgb>> colourNames() { return kColours; }

std::optional<Rgb> colourRGB(std::string_view name) {
  for (const auto& [colour, rgb] : kColours)
    if (colour == name) return rgb;
  return std::nullopt;
}

// The first matching rule wins: visitor, biker, country, street, then wealth, and age last. The
// seed comes from the key under its own label, so the answer is stable while the record's inputs
// are. With seed 12, a rich tourist gets "high" (12 % 3 is 0), a gang member "lowrider" (even),
// another rich person "super" (12 % 6 is 0) and a young middle-class one "muscle" (12 % 4 is 0).
CarTier carTierFor(const npcs::NPC& npc) {
  persona::ModelParts model = persona::parseModelName(npc.ModelName);
  // Joined and lowered once so that each word is looked for in theme, group and occupation
  // together. Words also match inside longer ones: "gangster" counts as "gang".
  std::string text = lowerAscii(model.Theme + " " + npc.Group + " " + npc.Occupation);
  // Wealth in the model name goes before the one worked out from the record.
  std::string wealth = model.Wealth.empty() ? npcs::wealthOf(npc, 0) : model.Wealth;
  std::uint32_t seed = npcs::seeded(npc.Key, "cartier");
  bool even = seed % 2 == 0;
  if (!npcs::visitorKind(npc).empty()) {
    if (wealth == "high" && seed % 3 == 0) return {"high", false, "a rich tourist: a nice rental"};
    return {"rental", true, "a tourist: a rental car"};
  }
  if (contains(text, "biker")) return {"bike", false, "a biker"};
  bool country = contains(text, "redneck") || contains(text, "rural") || contains(text, "trailer") ||
                 contains(text, "farm") || contains(text, "hillbilly");
  // A country person with an odd seed who is not poor gets no pickup and goes on to the wealth
  // rules, skipping the street test. With seed 7 and high wealth the result is "high".
  if (country) {
    if (wealth == "low" || even) return {"truck", false, "country type: a pickup"};
  } else if (contains(text, "gang") || contains(text, "street") || contains(text, "hood")) {
    if (!even) return {"muscle", false, "street style: a muscle car"};
    return {"lowrider", false, "street style: a lowrider"};
  }
  if (wealth == "low" || wealth == "none") return {"beater", false, "low income: an old car"};
  if (wealth == "high") {
    if (seed % 6 == 0) return {"super", false, "rich: a supercar"};
    return {"high", false, "well off: a luxury car"};
  }
  if (model.Age == "young" && seed % 4 == 0) return {"muscle", false, "young: a muscle car"};
  return {"mid", false, "middle class: an ordinary car"};
}

// Takes letters and digits from different shifts of one hash, so a key always gives the same
// plate. For a hash of 100000 the letter indexes are 19, 20 and 5 (100000, 3125 and 97 modulo 23),
// giving W, X and F; the digits are 3, 0, 0 and 0, so the plate is "WXF 3000".
std::string plateFor(std::string_view key) {
  static constexpr std::string_view kLetters = "ABCDEFGHJKLMNPRSTUVWXYZ";
  static_assert(kLetters.size() == 23);
  std::uint32_t h = npcs::seeded(key, "plate");
  std::string plate;
  plate += kLetters[h % 23];
  plate += kLetters[(h >> 5) % 23];
  plate += kLetters[(h >> 10) % 23];
  plate += ' ';
  for (int shift : {15, 19, 23, 27}) plate += static_cast<char>('0' + (h >> shift) % 10);
  return plate;
}

// One hash d feeds all draws except tier and plate, each through a different divisor or shift so
// they vary apart. With d = 1000 in the 20-row mid tier: row 0 ("stanierg2"), colour 15 % 10 = 5
// ("red"), condition 125 % 4 = 1 ("a little dusty"), trunk items 1 and 0 ("jumper cables", "a gym
// bag").
Car assignCar(const npcs::NPC& npc) {
  // An officer whose patrol model is not usable falls through and gets a civilian car like anyone
  // else.
  if (npc.Police)
    if (auto patrol = policeCarFor(npc)) return *patrol;
  CarTier tier = carTierFor(npc);
  // Every tier carTierFor can return must be in kTierNames; otherwise rows is empty and d % n
  // below divides by zero.
  std::span<const CarPick> rows = carTier(tier.tier);
  const std::uint32_t d = npcs::seeded(npc.Key, "car");
  const std::size_t n = rows.size();
  loadRuntimeData();
  std::size_t pick = d % n;
  std::string key = modelKeyOf(rows[pick].model);
  // When the game lacks the drawn model, the rows after it are tried in turn, wrapping at the end:
  // from row 19 of 20 the search goes on to 0, 1 and so on. If none is known, the first draw
  // stands, and carMK later decides whether it is usable.
  if (!vehicleTable().empty() && !tableKnows(key)) {
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t row = (d + i) % n;
      std::string other = modelKeyOf(rows[row].model);
      if (tableKnows(other)) {
        pick = row;
        key = std::move(other);
        break;
      }
    }
  }
  Car car;
  car.Model = std::string(rows[pick].model);
  car.MK = key;
  car.Name = carName(key, rows[pick].model);
  car.Kind = std::string(rows[pick].kind);
  // These defaults hold for mid, rental, muscle, lowrider and bike.
  std::span<const std::string_view> colours = kCarColours, conditions = kOrdinaryConditions;
  if (tier.tier == "high" || tier.tier == "super") {
    colours = kFancyColours;
    conditions = kFancyConditions;
  } else if (tier.tier == "beater" || tier.tier == "truck") {
    colours = kBeaterColours;
    conditions = kBeaterConditions;
  }
  car.Color = std::string(colours[(d / 64) % colours.size()]);
  car.Condition = std::string(conditions[(d / 8) % conditions.size()]);
  // Has to come after the drawn condition, which it replaces.
  if (tier.rental) car.Condition = "rental, clean, a barcode sticker on the window";
  car.Plate = plateFor(npc.Key);
  car.Rental = tier.rental;
  car.Why = tier.why;
  // Both draws can land on the same item; it is then listed once, so a new car has one or two
  // things in the trunk.
  std::size_t first = (d >> 9) % 19, second = (d >> 12) % 19;
  car.Trunk.emplace_back(kTrunkItems[first]);
  if (second != first) car.Trunk.emplace_back(kTrunkItems[second]);
  return car;
}

// Reads for instance "a red Karin Sultan (sedan), worn, plate KDK 6035; in the trunk: a tarp". A
// patrol car returns early, without colour, condition, parts or trunk.
std::string carText(const std::optional<Car>& car) {
  if (!car) return {};
  if (car->Police) return fmt::format("their patrol car: a {} in police livery, plate {}", car->Name, car->Plate);
  // A colour recorded in LiveColor goes before the one drawn at assignment.
  std::string text = fmt::format("a {} {} ({}), {}, plate {}", car->LiveColor.empty() ? car->Color : car->LiveColor,
                                 car->Name, car->Kind, car->Condition, car->Plate);
  if (car->Seen && !car->LiveParts.empty()) {
    text += "; parts on it: ";
    // At most five parts are named, which keeps the prompt short.
    for (std::size_t i = 0; i < car->LiveParts.size() && i < 5; ++i) text += (i ? ", " : "") + car->LiveParts[i];
  }
  if (car->Rental) text += "; it's a rental";
  if (!car->Trunk.empty()) {
    text += "; in the trunk: ";
    for (std::size_t i = 0; i < car->Trunk.size(); ++i) text += (i ? ", " : "") + car->Trunk[i];
  }
  return text;
}

// The key worked out from the model name goes before the stored one, which is how a stale stored
// key comes to light in repairCars. The stored key is the last resort and counts only if the table
// knows it.
std::string carMK(const std::optional<Car>& car) {
  if (!car) return {};
  // A patrol car's full-length key is returned as it is, without asking the table.
  if (car->Police && car->MK.size() == 16) return car->MK;
  loadRuntimeData();
  if (!car->Model.empty()) {
    std::string key = modelKeyOf(car->Model);
    if (vehicleTable().empty() || tableKnows(key)) return key;
  }
  if (car->MK.size() == 16 && tableKnows(normKey(car->MK))) return car->MK;
  return {};
}

// Tries mid before beater, in row order; with an empty table the first mid row is returned
// unchecked.
std::string basicCarMK() {
  loadRuntimeData();
  for (std::string_view tier : {"mid", "beater"})
    for (const CarPick& row : carTier(tier)) {
      std::string key = modelKeyOf(row.model);
      if (vehicleTable().empty() || tableKnows(key)) return key;
    }
  return {};
}

// The test for null and the write happen in one withNPC call, under the store lock, so two tasks
// cannot both hand out a car.
void ensureCar(std::string_view key) {
  npcs::withNPC(key, [](npcs::NPC& npc) {
    if (npc.Car.is_null() && (npc.Persistent || npc.Bio) && !npc.ModelName.empty()) setCar(npc, assignCar(npc));
  });
}

void ensureCarAny(std::string_view key) {
  npcs::withNPC(key, [](npcs::NPC& npc) {
    if (!npc.Car.is_null()) return;
    Car car = assignCar(npc);
    // Without a model name the tier rests on the record alone, so the stored reason says so
    // instead of naming a tier.
    if (npc.ModelName.empty()) car.Why = "a basic car (they were met before cars were assigned)";
    setCar(npc, car);
  });
}

// Collects the keys of stale records first, then changes them one by one and saves once at the
// end. A second run over the same table finds nothing to change. A failed save is only logged; the
// changes stay in memory and are still counted.
int repairCars() {
  loadRuntimeData();
  // The start waits for this before the game's pipe opens: the cars are read where they are, under the
  // store lock, rather than from a copy of every person (most of the time of a start with thousands).
  auto stale = [](const npcs::NPC& npc) {
    if (npc.Car.is_null()) return false;
    auto car = carOf(npc);
    std::string key = carMK(car);
    // For a car that does not decode, carMK gives an empty key, and the test stops before car is
    // dereferenced.
    return !key.empty() && key != car->MK;
  };
  int changed = 0;
  for (const std::string& id : npcs::npcKeysWhere(stale)) {
    npcs::withNPC(id, [&](npcs::NPC& live) {
      // The record may have changed since the keys were collected, so car and key are worked out
      // again before writing.
      auto stored = carOf(live);
      if (!stored) return;
      std::string key = carMK(stored);
      if (key.empty() || key == stored->MK) return;
      stored->MK = key;
      setCar(live, *stored);
      ++changed;
    });
  }
  if (changed > 0) {
    logf("cars: repaired the model key of {} people's cars", changed);
    if (auto saved = npcs::saveNPCStore(); !saved) logf("cars: saving the people: {}", saved.error().message);
  }
  return changed;
}

std::optional<std::pair<std::string, std::string>> carKindOf(std::string_view modelKey) {
  // Built once: the catalogue is fixed. A model in several tiers keeps its first row.
  static const std::map<std::string, std::pair<std::string, std::string>> byKey = [] {
    std::map<std::string, std::pair<std::string, std::string>> table;
    for (std::size_t t = 0; t < std::size(kTierNames); ++t)
      for (const CarPick& row : kTiers[t])
        table.try_emplace(modelKeyOf(row.model), std::string(row.kind), std::string(kTierNames[t]));
    return table;
  }();
  if (modelKey.empty()) return std::nullopt;
  // The caller's key is normalised but the map's keys come straight from modelKeyOf, so the lookup
  // relies on both having the same form.
  auto found = byKey.find(normKey(modelKey));
  if (found == byKey.end()) return std::nullopt;
  return found->second;
}

// Joins three sources on the model key: the game's table gives the rows, people's records the
// owners, the catalogue the tier. A person whose car has no usable key is in no owner list, and a
// catalogue model the table lacks has no row.
Json vehicleAssets() {
  loadRuntimeData();
  std::map<std::string, std::vector<std::string>> owners;
  const auto owned = npcs::pickFromNPCs([](const npcs::NPC& npc) {
    std::string key = carMK(carOf(npc));
    return key.empty() ? std::nullopt : std::optional(std::pair{normKey(key), npc.Name});
  });
  for (const auto& [key, name] : owned) owners[key].push_back(name);
  std::map<std::string, std::string_view> tiers;
  for (std::size_t t = 0; t < std::size(kTierNames); ++t)
    for (const CarPick& row : kTiers[t]) tiers.try_emplace(modelKeyOf(row.model), kTierNames[t]);
  std::vector<Json> list;
  for (const auto& [key, vehicle] : vehicleTable()) {
    Json item = Json::object();
    item["key"] = key;
    item["model"] = vehicle.Name;
    item["name"] = std::string(trimSpace(enName(vehicle.Make + " " + vehicle.Label)));
    item["class"] = vehicle.Class;
    auto tier = tiers.find(key);
    item["tier"] = tier == tiers.end() ? std::string() : std::string(tier->second);
    auto owned = owners.find(key);
    // A model nobody owns gets null here, not an empty list.
    item["owners"] = owned == owners.end() ? Json() : Json(owned->second);
    list.push_back(std::move(item));
  }
  std::ranges::sort(
      list, [](const Json& a, const Json& b) { return a["model"].get<std::string>() < b["model"].get<std::string>(); });
  Json out = Json::array();
  for (Json& item : list) out.push_back(std::move(item));
  return out;
}

}  // namespace corvane::vehicles
