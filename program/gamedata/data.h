#pragma once
// Places of the map and the words for where things happen, the game's weather names and the estimated
// air temperature. The place list is filled at start (locations.txt, then the places the runtime tables
// add) and is read-only afterwards, so readers take no lock.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/joaat.h"

namespace corvane {

// One named place of the map.
struct Place {
  double X = 0;  // map position, metres
  double Y = 0;
  double Z = 0;  // height, metres
  std::string Region;
  std::string District;
  std::string Name;
  std::string Area;
  std::string Category;
  std::string Flags;  // comma-separated flag words
};

// The place list in file order, then the places the runtime tables added. Complete once the loading
// steps have run; read it only after them (it is not locked).
const std::vector<Place>& places();

// Appends to the place list. Only the loading steps call it, before any task starts.
void addPlaces(std::vector<Place> more);

// Fills the weather names and reads locations.txt from the program folder into the place list; logs
// "place names: %d from %s" when at least one place was read. Called once by the loading steps.
void loadGameData();

// Appends every valid line of a locations.txt file to the place list. False when the file cannot be
// opened (nothing changes); else true when the list holds at least one place afterwards.
bool loadPlaces(const std::filesystem::path& path);

// The places of one locations.txt text, in order (lines longer than 64 KiB end the reading).
std::vector<Place> parsePlaces(std::string_view text);

// The weather table: every weather id the game names (such as "am_clear") with its display name, in
// table order. Built on first use and never changed.
const std::vector<std::pair<std::string, std::string>>& weatherTable();

// The display name of a weather hash; "unknown" for 0, "unknown weather 0x%08X" for another unknown one.
std::string weatherName(std::uint32_t hash);

// The location phrase of a map point over the place list ("at X (District, Region), outdoors").
std::string describeLocation(bool indoors, double x, double y);
// The same over a given list (the place list is one of them).
std::string describeLocationIn(std::span<const Place> list, bool indoors, double x, double y);

// A decimal number filling the whole field (a leading "+" allowed); false for anything else, and for
// infinities and NaN, which are no positions.
bool parseDecimal(std::string_view field, double& out);

// Estimated air temperature in degrees Fahrenheit for a month (0-11; others count as July), an hour of
// the day (0-23) and the display name of the weather.
double estimateTempF(int month, int hour, std::string_view weather);

}  // namespace corvane
