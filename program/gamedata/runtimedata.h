#pragma once
// The game's own tables dumped into gamedata/runtime (streets, vehicles, districts, shops and places,
// scenarios, weapons), read once into read-only lookup tables, and the lookups built on them. The folder
// is optional: without it every table is empty and every lookup answers empty.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane {

// One point of the runtime tables (a shop, a place, or a district point with an empty kind).
struct rtSpot {
  std::string Name;  // English form
  std::string Kind;
  double X = 0;  // map metres
  double Y = 0;
  double Z = 0;
};

// One vehicle model.
struct rtVehicle {
  std::string Name;
  std::string Label;
  std::string Make;
  std::string Class;  // English form
};

// The runtime folder in use: gamedata/runtime in the program folder or in one of the two folders above
// it, the first that holds a file streets.tsv; empty when none does.
std::filesystem::path runtimeDataDir();
// The same search from a given program folder.
std::filesystem::path findRuntimeDataDir(const std::filesystem::path& programFolder);

// Fields of one TSV row, escapes already resolved.
using TSVRow = std::span<const std::string>;

// Reads a TSV file (header line skipped, trailing CR removed, "\t" and "\n" read as a blank and "\\" as
// one backslash) and passes every data row to row. Returns the number of rows passed; 0 when the file
// cannot be opened. A line over 1 MiB ends the reading; the rows before it stay.
std::size_t readTSV(const std::filesystem::path& path, const std::function<void(TSVRow)>& row);
// One field with its escapes resolved, left to right.
std::string unescapeTSV(std::string_view field);

// Loads every table once per process from runtimeDataDir(); later calls return at once and a call made
// while the first load runs waits for it. Adds the places the place list lacks and logs the counts.
// Any thread.
void loadRuntimeData();
// The one-time load from a given folder (tests and benchmarks pick their fixture folder with it). Does
// nothing once the tables are loaded.
void loadRuntimeDataFrom(const std::filesystem::path& folder);

// The tables, loaded first when they are not yet. Read-only; any thread.
const std::unordered_map<std::uint32_t, std::string>& streetNames();
const std::unordered_map<std::string, rtVehicle>& vehicleTable();  // by 16-digit model key
const std::vector<rtSpot>& districtPoints();
const std::vector<rtSpot>& spotTable();
const std::unordered_map<std::uint32_t, std::string>& scenarioNames();
const std::unordered_map<std::uint32_t, std::string>& weaponNames();

// A weapon hash in words from the game data: its name, "a weapon" for a hash the data lacks or leaves
// unnamed, empty for 0.
std::string weaponWords(std::int64_t hash);

// A vehicle's description ("Make Label (class)"), or empty for an unknown, empty or all-zero key.
std::string vehicleInfo(std::string_view modelKey);

// At most n spots within radius of (x, y), nearest first, one per name; kinds, when not empty, restricts
// the search to those spot kinds.
std::vector<rtSpot> spotsNear(std::size_t n, std::span<const std::string_view> kinds, double x, double y,
                              double radius);

// The nearest spots as one line: "kind: name (12 m north); ...", without areas and EV chargers.
std::string spotsText(std::size_t n, double x, double y, double radius);

// "north", "northeast", ... "northwest" from one point to another (+Y is north, +X east).
std::string compassDir(double fromX, double fromY, double toX, double toY);

// The English form of a game label (Portuguese place words, NO/SO, trailing " - A"/" - B").
std::string enName(std::string_view text);

// The name of a scenario hash with underscores as blanks; empty for 0 and unknown hashes.
std::string scenarioName(std::uint32_t hash);

// A 64-bit model key in its one written form: "0x"/"0X" dropped, upper case, padded to 16 digits.
std::string normKey(std::string_view key);

// The model key of a model name: the first half of MurmurHash3 x64-128 (seed 0) of the lower-cased name,
// as 16 upper-case hexadecimal digits.
std::string modelKeyOf(std::string_view modelName);

// MurmurHash3 x64-128 with seed 0 of the bytes: (h1, h2).
std::pair<std::uint64_t, std::uint64_t> murmur3x64(std::string_view bytes);

}  // namespace corvane
