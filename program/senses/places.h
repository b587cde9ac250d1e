#pragma once
// The place model: the nearest entries of the place list, the location of a point (region, district,
// street, crossing, landmark, building, indoors) and its prompt line, street names from the snapshot's
// street hashes (user labels, the street table, street-like place names) with the record of every street
// seen, and places named in talk turned into coordinates.
//
// The place list, the street table and the district points are read-only after loading; the filters and
// the words of every place are computed once per place list. Every function may run on any task.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/jsonfields.h"
#include "program/gamedata/data.h"
#include "program/link/snapshot.h"
#include "program/templates/catalogue_records.h"

namespace corvane::senses {

using templates::LocInfo;

// The building filter: a business, home, food or shop place (by its category, case as written).
bool buildingPlace(const Place& place);
// The street filter: a place whose name holds a street word ("street", "ave", "blvd", "bridge", ...) as a
// whole word, in any case.
bool streetPlace(const Place& place);

// At most count places, nearest first (flat distance over X and Y); the filter, when given, drops the
// places it answers false for.
std::vector<Place> nearestPlaces(std::size_t count, const std::function<bool(const Place&)>& filter, double x,
                                 double y);

// The location of a point: the nearest place's region, district and name (cleared beyond 2,500 m, the
// distance kept), the nearest building closer than 30 m, the street and crossing names.
LocInfo locationAt(std::int64_t interior, std::uint32_t street, std::uint32_t crossing, double x, double y);
// The location of the player (who "" or "player") or of the person who names, at its current position;
// the snapshot's streets are the player's, so a person more than 60 m from the player gets none.
// Before the first snapshot only the country and the state.
LocInfo locationOf(std::string_view who);

// The name of a street hash near (x, y): the user's label, else the street table's name, else the
// street-like place within 140 m among the 6 nearest; empty for 0. Counts the sighting.
std::string streetName(std::uint32_t hash, double x, double y);
// The streets seen so far, most seen first: {hash, label, near, x, y, seen}.
Json streetsSeen();

struct FoundPlace {
  Place place;
  bool found = false;
};
// A place named in talk: "me", "you", "here" and "player" are where the player stands; else the best
// match over the place list (an exact name 10, a name holding the query 6, else the share of the
// query's words among the place's, less the distance from the player / 20,000), then a district point;
// found when the best scores 1.5 or more. The asking person's id has no effect.
FoundPlace resolvePlace(std::string_view query, std::string_view actor = {});
// The district point a query names (a leading "the " cut), the nearest to the player; used by
// resolvePlace.
FoundPlace districtPlace(std::string_view query, const Snapshot* world);

// "district area" of the nearest place within 2,500 m of (x, y); empty otherwise.
std::string districtNear(double x, double y);

}  // namespace corvane::senses
