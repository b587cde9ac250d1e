/*
 * Reads tab-separated tables of streets, vehicles, districts, spots, scenarios and weapons from
 * one folder and answers lookups over them. Loading runs under a single call_once, so whichever
 * loader or table getter comes first fills everything and later calls find it done. Rows go from
 * readTSV into a local Tables, most names through enName on the way, and the finished set is moved
 * into the program's part. Loading also appends the spots that the place list lacks, so
 * locations.txt has to be read before it. The remaining functions turn hashes, model keys and map
 * points into wording.
 */
#include "program/gamedata/runtimedata.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <mutex>
#include <numbers>
#include <unordered_set>

#include <fmt/format.h>

#include "common/unicode_lower.h"
#include "program/gamedata/data.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"

namespace corvane {
namespace {

// Counts the bytes of one line without its newline. Exactly this many still pass; one more ends
// the reading of that file.
constexpr std::size_t kMaxTSVLine = 1024 * 1024;

// The hash maps keep the last row read for a repeated key, while the two vectors keep every
// accepted row in file order. Vehicle keys are in the form normKey gives, so a lookup must go
// through normKey too.
struct Tables {
  std::unordered_map<std::uint32_t, std::string> streets;
  std::unordered_map<std::string, rtVehicle> vehicles;
  std::vector<rtSpot> districts;
  std::vector<rtSpot> spots;
  std::unordered_map<std::uint32_t, std::string> scenarios;
  std::unordered_map<std::uint32_t, std::string> weapons;
};

// The tables of a program (a part): written once inside the call_once below; read without a lock
// afterwards (call_once orders the load before every later caller).
struct RuntimeTables {
  Tables tables;
  // If the load throws, call_once leaves the flag unset and the next caller tries again. Because
  // tables is assigned as the last step of load, a half-filled set never shows.
  std::once_flag loadOnce;
};
RuntimeTables& runtimeTables() { return part<RuntimeTables>(); }

// The kind is more than a label: categoryOfKind, placesFromSpots and spotsText compare it as text,
// so a wording changed in the list below must be changed there as well.
struct SpotFile {
  std::string_view stem;
  std::string_view kind;
};

// Files are read in this order, and placesFromSpots keeps the first spot of a name, so an earlier
// file decides the category of a place that several files list.
constexpr std::array<SpotFile, 28> kSpotFiles = {{
    {"food", "food place"},
    {"restaurants_and_bars", "restaurant or bar"},
    {"clothing_stores", "clothing store"},
    {"convenience_stores", "convenience store"},
    {"liquor_stores", "liquor store"},
    {"gun_stores", "gun store"},
    {"pawn_shops", "pawn shop"},
    {"electronics_stores", "electronics store"},
    {"sports_stores", "sports store"},
    {"souvenir_shops", "souvenir shop"},
    {"jewelry_stores", "jewelry store"},
    {"tattoo_parlors", "tattoo parlor"},
    {"gyms", "gym"},
    {"areas", "area"},
    {"banks", "bank"},
    {"loans", "loan shop"},
    {"gas_stations", "gas station"},
    {"pay_n_spray", "Pay 'n' Spray"},
    {"vehicle_workshops", "car workshop"},
    {"impound_lots", "impound lot"},
    {"shooting_ranges", "shooting range"},
    {"venues", "venue"},
    {"properties", "property"},
    {"pool_tables", "pool hall"},
    {"other_businesses", "business"},
    {"criminal_businesses", "shady business"},
    {"ev_chargers", "EV charger"},
    {"boats", "boat rental"},
}};

// Takes bare hexadecimal digits filling the whole field. "0x1F" fails because from_chars stops at
// the x, and "1FFFFFFFF" fails because it exceeds 32 bits; out is untouched on failure.
bool parseHash(std::string_view field, std::uint32_t& out) {
  if (field.empty()) return false;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value, 16);
  if (error != std::errc() || end != field.data() + field.size() || value > 0xFFFFFFFFull) return false;
  out = static_cast<std::uint32_t>(value);
  return true;
}

double numberOrZero(std::string_view field) {
  double value = 0;
  return parseDecimal(field, value) ? value : 0;
}

// The kind a spot's own type names, when it names one.
std::string_view kindOfType(std::string_view type) {
  static constexpr std::string_view kStoreWords[] = {"gun",      "liquor",   "sports",      "jewelry",
                                                     "clothing", "souvenir", "convenience", "electronics"};
  // Static because the function returns views: the joined strings must outlive the call. Entry i
  // belongs to word i of kStoreWords, so "gun" yields "gun store".
  static const std::vector<std::string> kStores = [] {
    std::vector<std::string> v;
    for (auto w : kStoreWords) v.push_back(std::string(w) + " store");
    return v;
  }();
  for (std::size_t i = 0; i < std::size(kStoreWords); ++i)
    if (type == kStoreWords[i]) return kStores[i];
  if (type == "food") return "food place";
  if (type == "pawn") return "pawn shop";
  if (type == "tattoo") return "tattoo parlor";
  return {};
}

// Matches the exact kind texts of kSpotFiles. A kind not named here, such as "shooting range" or
// "boat rental", falls through to the last category.
std::string_view categoryOfKind(std::string_view kind) {
  for (auto k : {"food place", "restaurant or bar", "pool hall"})
    if (kind == k) return "Food & Drink";
  for (auto k : {"clothing store", "convenience store", "electronics store", "liquor store", "sports store",
                 "gun store", "pawn shop", "jewelry store", "souvenir shop"})
    if (kind == k) return "Shops";
  for (auto k : {"bank", "loan shop", "impound lot", "car workshop", "Pay 'n' Spray", "tattoo parlor"})
    if (kind == k) return "Services";
  if (kind == "gym" || kind == "venue") return "Entertainment & Leisure";
  if (kind == "gas station") return "Gas Stations";
  return "Businesses & Other";
}

void readSpotFile(const std::filesystem::path& path, std::string_view fileKind, std::vector<rtSpot>& spots) {
  readTSV(path, [&](TSVRow f) {
    // Name, x, y and height are required columns; the type in the ninth column is optional.
    if (f.size() < 4 || trimSpace(f[0]).empty()) return;
    double x = 0, y = 0;
    // A row at exactly 0, 0 counts as having no position. An unreadable height, by contrast,
    // becomes 0 and keeps the row.
    if (!parseDecimal(f[1], x) || !parseDecimal(f[2], y) || (x == 0 && y == 0)) return;
    rtSpot s;
    s.Name = enName(f[0]);
    s.X = x;
    s.Y = y;
    s.Z = numberOrZero(f[3]);
    s.Kind = fileKind;
    // A type that kindOfType recognizes overrides the kind of the file: a row typed "pawn" becomes
    // a "pawn shop" in whichever file it stands. The returned view points at static text, not at
    // the lowered copy, so it is still valid when assigned.
    if (f.size() >= 9 && !f[8].empty())
      if (auto kind = kindOfType(lowerText(f[8])); !kind.empty()) s.Kind = kind;
    spots.push_back(std::move(s));
  });
}

// The places the place list lacks, one per name (in any case), with the nearest district within 1500 m.
std::vector<Place> placesFromSpots(const std::vector<rtSpot>& spots, const std::vector<rtSpot>& districts) {
  std::unordered_set<std::string> known;
  for (const Place& p : places()) known.insert(lowerText(p.Name));
  std::vector<Place> added;
  for (const rtSpot& s : spots) {
    // Tested before the name is recorded, so an area or charger does not keep a shop of the same
    // name out of the list.
    if (s.Kind == "area" || s.Kind == "EV charger") continue;
    // The insert both tests and records, which drops names already in the place list as well as
    // repeats among the spots themselves.
    if (!known.insert(lowerText(s.Name)).second) continue;
    Place p;
    p.X = s.X;
    p.Y = s.Y;
    p.Z = s.Z;
    p.Name = s.Name;
    const rtSpot* nearest = nullptr;
    // The limit doubles as the starting best, and squared distances spare the square root. The
    // comparison is strict: a district 900 m east and 1200 m north gives 810000 + 1440000 =
    // 2250000, which equals the limit and is not taken. Between equally near districts the earlier
    // one stays.
    double nearestSquared = 1500.0 * 1500.0;
    for (const rtSpot& d : districts) {
      double dx = d.X - s.X, dy = d.Y - s.Y;
      double squared = dx * dx + dy * dy;
      if (squared < nearestSquared) {
        nearest = &d;
        nearestSquared = squared;
      }
    }
    // With no district in range the field stays empty; Region, Area and Flags are left empty in
    // any case.
    if (nearest) p.District = nearest->Name;
    p.Category = categoryOfKind(s.Kind);
    added.push_back(std::move(p));
  }
  return added;
}

void load(const std::filesystem::path& folder) {
  if (folder.empty()) {
    // The program runs on locations.txt alone; one line says why streets, cars and shops stay unnamed.
    logLine("runtime game data: none (no gamedata\\runtime folder with streets.tsv)");
    return;
  }
  // Filled locally and published only at the end.
  Tables t;
  // The row count includes rows the callback refuses and repeated hashes, so the logged number can
  // exceed the size of the table.
  std::size_t streetRows = readTSV(folder / "streets.tsv", [&](TSVRow f) {
    std::uint32_t hash = 0;
    if (f.size() >= 2 && parseHash(f[0], hash) && !f[1].empty()) t.streets[hash] = enName(f[1]);
  });
  std::size_t vehicleRows = readTSV(folder / "vehicles.tsv", [&](TSVRow f) {
    if (f.size() < 9) return;
    // The fields are set by position, so reordering the members of rtVehicle would silently shift
    // these columns.
    t.vehicles[normKey(f[0])] = rtVehicle{f[1], f[4], f[6], enName(f[8])};
  });
  readTSV(folder / "districts.tsv", [&](TSVRow f) {
    if (f.size() < 3) return;
    t.districts.push_back(rtSpot{enName(f[0]), "", numberOrZero(f[1]), numberOrZero(f[2]), 0});
  });
  for (const SpotFile& file : kSpotFiles)
    readSpotFile(folder / "locations" / (std::string(file.stem) + ".tsv"), file.kind, t.spots);
  readTSV(folder / "scenarios.tsv", [&](TSVRow f) {
    std::uint32_t hash = 0;
    // Stored as read, without enName; scenarioName replaces the underscores at lookup.
    if (f.size() >= 2 && parseHash(f[0], hash)) t.scenarios[hash] = f[1];
  });
  // A hash found in several of these files takes its name from the last one. The hash is in the
  // second column here, not the first as in the street and scenario files.
  for (auto stem : {"weapons", "weapons_and_variants", "weapons_and_variants_2", "melee_weapons"}) {
    readTSV(folder / "items" / (std::string(stem) + ".tsv"), [&](TSVRow f) {
      std::uint32_t hash = 0;
      if (f.size() >= 3 && !f[2].empty() && parseHash(f[1], hash)) t.weapons[hash] = enName(f[2]);
    });
  }
  // The local vectors are passed in because calling spotTable() or districtPoints() here would
  // enter the call_once that is still running and deadlock.
  std::vector<Place> added = placesFromSpots(t.spots, t.districts);
  // Taken before the move, which leaves the vector's contents unspecified.
  std::size_t addedCount = added.size();
  addPlaces(std::move(added));
  logf("runtime game data: {}", fmt::format("{} streets, {} vehicles, {} districts points, {} shops & places ({} new)",
                                            streetRows, vehicleRows, t.districts.size(), t.spots.size(), addedCount));
  runtimeTables().tables = std::move(t);
}

bool isWordByte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// The search resumes after the inserted text, so a replacement that contains its own search text,
// such as "Hospital" for "Hospital" in enName, still ends. The search text must not be empty, or
// the loop would not finish.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

}  // namespace

// Tries the given folder, its parent and its grandparent, nearest first. Only streets.tsv marks a
// match; the other files may be absent, since readTSV treats a file it cannot open as having no
// rows. An empty path means none was found.
std::filesystem::path findRuntimeDataDir(const std::filesystem::path& programFolder) {
  std::filesystem::path base = programFolder;
  for (int up = 0; up < 3; ++up) {
    std::filesystem::path candidate = base / "gamedata" / "runtime";
    // The error_code overload turns an unreadable location into "not found" instead of an
    // exception.
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate / "streets.tsv", error)) return candidate;
    base = base / "..";
  }
  return {};
}

std::filesystem::path runtimeDataDir() { return findRuntimeDataDir(programFolder()); }

// Escaped tabs and newlines become spaces, which keeps names on one line. An escaped backslash is
// consumed as a pair, so a double backslash followed by t gives one backslash and a t, not a
// space. Other escapes and a lone backslash at the end stay as they are.
std::string unescapeTSV(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 1 < field.size()) {
      char next = field[i + 1];
      if (next == 't' || next == 'n') {
        out += ' ';
        ++i;
        continue;
      }
      if (next == '\\') {
        out += '\\';
        ++i;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// Returns how many rows were handed to the callback, without the header line. Rows delivered
// before an overlong line stay delivered, and the count covers them.
std::size_t readTSV(const std::filesystem::path& path, const std::function<void(TSVRow)>& row) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return 0;
  std::size_t rows = 0;
  bool header = true;
  std::string line;
  std::vector<std::string> fields;
  auto handle = [&] {
    // Drops the carriage return of Windows line ends, which the binary mode leaves in place.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (header) {
      header = false;
      return;
    }
    // The vector is reused from row to row, so callbacks copy the text they keep.
    fields.clear();
    std::size_t start = 0;
    // Adjacent tabs give empty fields, so columns keep their positions. An empty line gives one
    // empty field and still counts as a row; callbacks must check the field count before indexing.
    for (;;) {
      std::size_t tab = line.find('\t', start);
      std::string_view field(line.data() + start, (tab == std::string::npos ? line.size() : tab) - start);
      fields.push_back(unescapeTSV(field));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    ++rows;
    row(TSVRow(fields));
  };
  // Read in blocks so that an overlong line is refused without being held whole.
  std::array<char, 64 * 1024> block;
  // The final short read sets the fail state but its bytes are still handled, because the stream
  // is tested only at the top of the loop.
  while (file) {
    file.read(block.data(), block.size());
    std::string_view chunk(block.data(), static_cast<std::size_t>(file.gcount()));
    while (!chunk.empty()) {
      std::size_t newline = chunk.find('\n');
      std::size_t take = newline == std::string_view::npos ? chunk.size() : newline;
      if (line.size() + take > kMaxTSVLine) return rows;
      line.append(chunk.substr(0, take));
      // The unfinished line stays in the buffer and is continued by the next block.
      if (newline == std::string_view::npos) break;
      handle();
      line.clear();
      chunk.remove_prefix(newline + 1);
    }
  }
  // A last line without a newline still counts.
  if (!line.empty()) handle();
  return rows;
}

// The folder matters only if nothing has loaded yet. After any loader or getter has run, the call
// does nothing, so it must come first.
void loadRuntimeDataFrom(const std::filesystem::path& folder) {
  std::call_once(runtimeTables().loadOnce, [&] { load(folder); });
}

void loadRuntimeData() {
  std::call_once(runtimeTables().loadOnce, [] { load(runtimeDataDir()); });
}

// Like the other getters below, loads on demand, so callers need no set order. The reference stays
// good because the tables are not assigned again after the load.
const std::unordered_map<std::uint32_t, std::string>& streetNames() {
  loadRuntimeData();
  return runtimeTables().tables.streets;
}
const std::unordered_map<std::string, rtVehicle>& vehicleTable() {
  loadRuntimeData();
  return runtimeTables().tables.vehicles;
}
const std::vector<rtSpot>& districtPoints() {
  loadRuntimeData();
  return runtimeTables().tables.districts;
}
const std::vector<rtSpot>& spotTable() {
  loadRuntimeData();
  return runtimeTables().tables.spots;
}
const std::unordered_map<std::uint32_t, std::string>& scenarioNames() {
  loadRuntimeData();
  return runtimeTables().tables.scenarios;
}
const std::unordered_map<std::uint32_t, std::string>& weaponNames() {
  loadRuntimeData();
  return runtimeTables().tables.weapons;
}

// Only the low 32 bits are looked up, so a hash that arrived as a negative number still matches:
// -1 becomes 0xFFFFFFFF. Zero means no weapon and gives empty text, while an unknown hash or blank
// name gives the general wording.
std::string weaponWords(std::int64_t hash) {
  if (hash == 0) return {};
  const auto& names = weaponNames();
  auto it = names.find(static_cast<std::uint32_t>(hash));
  return it == names.end() || it->second.empty() ? "a weapon" : it->second;
}

// Brings a hexadecimal key to one spelling for both filling and searching the vehicle table:
// "0x1a2b" becomes "0000000000001A2B". Keys longer than 16 digits are not cut, and the digits are
// not checked.
std::string normKey(std::string_view key) {
  if (key.starts_with("0x")) key.remove_prefix(2);
  if (key.starts_with("0X")) key.remove_prefix(2);
  std::string out(key);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  if (out.size() < 16) out.insert(0, 16 - out.size(), '0');
  return out;
}

std::string vehicleInfo(std::string_view modelKey) {
  std::string key = normKey(modelKey);
  // Padding turns a zero key of any length into 16 zeros, which stands for no vehicle.
  if (modelKey.empty() || key.find_first_not_of('0') == std::string::npos) return {};
  const auto& vehicles = vehicleTable();
  auto it = vehicles.find(key);
  if (it == vehicles.end()) return {};
  const rtVehicle& v = it->second;
  // When the make or the label is empty, the joining space ends up at the edge and is trimmed
  // away. Name steps in only if both are blank.
  std::string text(trimSpace(v.Make + " " + v.Label));
  if (text.empty()) text = v.Name;
  if (!v.Class.empty()) text += " (" + lowerText(v.Class) + ")";
  return text;
}

// Gives up to n spots with distinct names, nearest first. An empty kinds list admits every kind.
std::vector<rtSpot> spotsNear(std::size_t n, std::span<const std::string_view> kinds, double x, double y,
                              double radius) {
  struct Candidate {
    double squared;
    const rtSpot* spot;
  };
  std::vector<Candidate> candidates;
  // Squaring hides the sign, so the loop tests the radius itself as well; otherwise a negative
  // radius would select like a positive one.
  const double radiusSquared = radius * radius;
  for (const rtSpot& s : spotTable()) {
    double dx = s.X - x, dy = s.Y - y;
    double squared = dx * dx + dy * dy;
    // Written so that a NaN point or radius selects nothing (NaN would break the sort below).
    if (!(radius >= 0 && squared <= radiusSquared)) continue;
    if (!kinds.empty() && std::find(kinds.begin(), kinds.end(), s.Kind) == kinds.end()) continue;
    candidates.push_back({squared, &s});
  }
  // Sorting before the names are compared makes the nearest spot of each name the one that is
  // kept. Spots at equal distance come in no fixed order.
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.squared < b.squared; });
  std::vector<rtSpot> out;
  for (const Candidate& c : candidates) {
    if (out.size() >= n) break;
    bool seen = std::any_of(out.begin(), out.end(), [&](const rtSpot& s) { return s.Name == c.spot->Name; });
    if (!seen) out.push_back(*c.spot);
  }
  return out;
}

// The number n limits the spots fetched, before areas and chargers are left out, so the text can
// list fewer than n.
std::string spotsText(std::size_t n, double x, double y, double radius) {
  std::string text;
  for (const rtSpot& s : spotsNear(n, {}, x, y, radius)) {
    if (s.Kind == "area" || s.Kind == "EV charger") continue;
    if (!text.empty()) text += "; ";
    text +=
        fmt::format("{}: {} ({:.0f} m {})", s.Kind, s.Name, std::hypot(s.X - x, s.Y - y), compassDir(x, y, s.X, s.Y));
  }
  return text;
}

std::string compassDir(double fromX, double fromY, double toX, double toY) {
  static constexpr std::string_view kDirections[8] = {"north", "northeast", "east", "southeast",
                                                      "south", "southwest", "west", "northwest"};
  // The arguments are x first, the reverse of the usual order, so 0 degrees points along positive
  // y (north) and angles grow clockwise toward east.
  double angle = std::atan2(toX - fromX, toY - fromY) * 180 / std::numbers::pi;
  if (angle < 0) angle += 360;
  // Must come before the cast, since converting NaN to an integer is undefined. Two equal points
  // give angle 0 and thus also "north".
  if (!std::isfinite(angle)) return "north";
  // Adding half a sector centres each direction on its angle: 30 gives 52.5 / 45, sector 1,
  // northeast. For 350 the result is 372.5 / 45, sector 8, which the remainder wraps to north.
  auto sector = static_cast<long long>((angle + 22.5) / 45) % 8;
  return std::string(kDirections[sector]);
}

std::string enName(std::string_view text) {
  // Applied top to bottom, so longer phrases must precede the words they contain: with "Oficina"
  // first, "Oficina de Motos" would never match. The short connecting words come last for the same
  // reason. "Banco de Leonida" becomes "Bank de Leonida", then "Bank of Leonida". Matching is
  // case-sensitive and ignores word limits.
  static constexpr std::pair<std::string_view, std::string_view> kReplacements[] = {
      {"Posto de Gasolina", "Gas Station"},
      {"Aeroporto Internacional de Vice City", "Vice City International Airport"},
      {"Aeroporto", "Airport"},
      {"Loja de Penhores", "Pawn Shop"},
      {"Casa de Penhores", "Pawn Shop"},
      {"Loja de bebidas", "Liquor Store"},
      {"Pátio de apreensões da Polícia Rodoviária de", "Highway Patrol Impound,"},
      {"Pátio de apreensões da Polícia de", "Police Impound,"},
      {"Pátio de apreensões", "Impound Lot"},
      {"Boca de fumo", "Drug spot"},
      {"Oficina de Motos", "Motorcycle Shop"},
      {"Oficina", "Garage"},
      {"Joalheria", "Jewelry"},
      {"Academia", "Gym"},
      {"Banco", "Bank"},
      {"Bebidas", "Liquor"},
      {"Apartamentos", "Apartments"},
      {"Apartamento", "Apartment"},
      {"Depósito", "Warehouse"},
      {"Condomínio", "Condos"},
      {"Distrito", "District"},
      {"Presídio Estadual de Leonida", "Leonida State Prison"},
      {"Lado Sul", "Southside"},
      {"Centro", "Downtown"},
      {"(oeste)", "(West)"},
      {"(leste)", "(East)"},
      {"(norte)", "(North)"},
      {"(sul)", "(South)"},
      {"Praia", "Beach"},
      {"Ilha", "Island"},
      {"Parque", "Park"},
      {"Estação", "Station"},
      {"Mercado", "Market"},
      {"Restaurante", "Restaurant"},
      {"Lanchonete", "Diner"},
      {"Barbearia", "Barbershop"},
      {"Farmácia", "Pharmacy"},
      {"Hospital", "Hospital"},
      {"Delegacia", "Police Station"},
      {"Acampamento", "Camp"},
      {"Ferro-velho", "Scrapyard"},
      {"Laboratório", "Lab"},
      {"Garagem", "Garage"},
      {"Cabanas de pesca", "Fishing cabins"},
      {"Boliche", "Bowling"},
      {"Carregador de veículo elétrico", "EV charger"},
      {"Aeronave", "Aircraft"},
      {"Veículo de serviço", "Service vehicle"},
      {"Veículo aquático", "Boat"},
      {" e ", " & "},
      {" de ", " of "},
      {" do ", " of the "},
      {" da ", " of the "},
      {" no ", " in "},
      {" na ", " in "},
      {" em ", " in "},
  };
  std::string out(trimSpace(text));
  for (const auto& [from, to] : kReplacements) replaceAll(out, from, to);
  // Whole words NO and SO (compass points) become NW and SW.
  for (std::size_t i = 0; i + 1 < out.size(); ++i) {
    // The position tests come first and keep the neighbour reads inside the string. "NOVO" stays,
    // because a word byte follows the O.
    if ((out[i] == 'N' || out[i] == 'S') && out[i + 1] == 'O' && (i == 0 || !isWordByte(out[i - 1])) &&
        (i + 2 == out.size() || !isWordByte(out[i + 2])))
      out[i + 1] = 'W';
  }
  // The order matters: "Gym - A - B" loses both endings, while "Gym - B - A" loses only the last.
  if (out.ends_with(" - B")) out.resize(out.size() - 4);
  if (out.ends_with(" - A")) out.resize(out.size() - 4);
  return out;
}

std::string scenarioName(std::uint32_t hash) {
  if (hash == 0) return {};
  const auto& names = scenarioNames();
  auto it = names.find(hash);
  if (it == names.end()) return {};
  std::string name = it->second;
  std::replace(name.begin(), name.end(), '_', ' ');
  return name;
}

// The 128-bit x64 form of MurmurHash3 with seed 0, returned as its two halves. Vehicle keys are
// built from it, so changing a constant, a rotation or the order of steps would make the keys miss
// their table rows.
std::pair<std::uint64_t, std::uint64_t> murmur3x64(std::string_view bytes) {
  auto rotl = [](std::uint64_t v, int r) { return (v << r) | (v >> (64 - r)); };
  auto fmix = [](std::uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return k;
  };
  // Little-endian reads byte by byte, so the result does not depend on the host's byte order.
  auto byteAt = [&bytes](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])); };
  auto read64 = [&](std::size_t at) {
    std::uint64_t v = 0;
    for (int k = 7; k >= 0; --k) v = (v << 8) | byteAt(at + k);
    return v;
  };
  constexpr std::uint64_t c1 = 0x87c37b91114253d5ULL;
  constexpr std::uint64_t c2 = 0x4cf5ad432745937fULL;
  const std::size_t length = bytes.size();
  // Whole 16-byte blocks are mixed first and the remainder apart: 35 bytes give 2 blocks, a tail
  // starting at 32 and 3 bytes left over.
  const std::size_t blocks = length / 16;
  std::uint64_t h1 = 0, h2 = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    std::uint64_t k1 = read64(b * 16);
    std::uint64_t k2 = read64(b * 16 + 8);
    k1 *= c1;
    k1 = rotl(k1, 31);
    k1 *= c2;
    h1 ^= k1;
    h1 = rotl(h1, 27);
    h1 += h2;
    h1 = h1 * 5 + 0x52dce729;
    k2 *= c2;
    k2 = rotl(k2, 33);
    k2 *= c1;
    h2 ^= k2;
    h2 = rotl(h2, 31);
    h2 += h1;
    h2 = h2 * 5 + 0x38495ab5;
  }
  const std::size_t tail = blocks * 16;
  const std::size_t rest = length & 15;
  std::uint64_t k1 = 0, k2 = 0;
  // Tail bytes 9 to 15 go into k2, lowest first. With 11 left over, offsets 10, 9 and 8 are
  // shifted by 16, 8 and 0 bits; with 8 or fewer the loop does not run.
  for (std::size_t i = rest; i > 8; --i) k2 ^= byteAt(tail + i - 1) << ((i - 9) * 8);
  if (rest > 8) {
    k2 *= c2;
    k2 = rotl(k2, 33);
    k2 *= c1;
    h2 ^= k2;
  }
  for (std::size_t i = std::min<std::size_t>(rest, 8); i > 0; --i) k1 ^= byteAt(tail + i - 1) << ((i - 1) * 8);
  if (rest > 0) {
    k1 *= c1;
    k1 = rotl(k1, 31);
    k1 *= c2;
    h1 ^= k1;
  }
  // Mixing in the length separates inputs that differ only by trailing zero bytes, which leave k1
  // and k2 unchanged.
  h1 ^= length;
  h2 ^= length;
  h1 += h2;
  h2 += h1;
  h1 = fmix(h1);
  h2 = fmix(h2);
  h1 += h2;
  h2 += h1;
  return {h1, h2};
}

// Yields the same 16 uppercase digits as normKey, so the result can be given to vehicleInfo
// directly. Lowering first gives one key for every spelling in upper or lower case.
std::string modelKeyOf(std::string_view modelName) {
  return fmt::format("{:016X}", murmur3x64(lowerText(modelName)).first);
}

}  // namespace corvane
