/*
 * Turns coordinates and street hashes into a description of where someone is, and free text into a
 * place. An index worked out once per place list holds the flags, lower-case names and search
 * words that would otherwise be recomputed for every place on each call. locationOf finds the
 * position and hands it to locationAt, which picks the landmark and building from the index and
 * asks streetName for the streets. streetName also records each hash it is asked about, and
 * streetsSeen reports those records. resolvePlace scores the index against a query and turns to
 * districtPlace when no place scores well enough.
 */
#include "program/senses/places.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "common/unicode_lower.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/gamedata/runtimedata.h"
#include "program/memory/embeddings.h"
#include "program/npcs/npcstore.h"
#include "program/persona/places.h"
#include "program/templates/actors.h"

namespace corvane::senses {
namespace {

constexpr double kLandmarkReach = 2500;
constexpr double kBuildingReach = 30;
constexpr double kStreetPlaceReach = 140;
constexpr double kPersonStreetReach = 60;
// Above a third and below a half of the best word score of 4: a query of three words with one hit
// scores 1.33 and fails, one of two words with one hit scores 2 and passes if the place is not too
// far off.
constexpr double kFoundScore = 1.5;

// ASCII only and independent of the locale; a byte of an accented letter ends the word.
bool wordByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// The street words; "st.", "ave.", "rd." and "dr." match as the bare word does, since the word ends there.
bool streetWord(std::string_view word) {
  // Entries must be in lower case, as streetPlace lowers each word before asking. The size is
  // written out, so it has to grow with the list.
  static constexpr std::array<std::string_view, 28> kWords = {
      "street", "st",    "avenue",  "ave",     "road",     "rd",      "boulevard",  "blvd",   "drive",      "dr",
      "lane",   "way",   "highway", "hwy",     "causeway", "parkway", "pkwy",       "bridge", "expressway", "freeway",
      "trail",  "court", "place",   "terrace", "circle",   "plaza",   "interstate", "route"};
  return std::find(kWords.begin(), kWords.end(), word) != kWords.end();
}

// What is computed once for every place of one place list.
struct PlaceIndex {
  // The first element of the list the index was built from; it identifies the list and turns a
  // place back into its position.
  const Place* base = nullptr;
  std::size_t size = 0;
  // These vectors run parallel to the place list: entry i of each belongs to base[i].
  std::vector<char> building, street;
  std::vector<std::string> lowerName;
  std::vector<std::vector<std::string>> words;  // sorted, without repeats
};

// The index of the place list in force (a part): rebuilt when the list is another one or has grown,
// which only the loading steps do.
struct PlaceIndexHolder {
  std::mutex mutex;  // guards index
  std::shared_ptr<const PlaceIndex> index;
};

// containsSorted does a binary search on the result, so the sorting is required, not cosmetic.
std::vector<std::string> sortedWords(std::string_view text) {
  auto out = memory::tokens(text);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The lock is held through a rebuild, so tasks arriving meanwhile wait for the one new index
// instead of each building their own. Callers share ownership, so an index still in use outlives
// its replacement in the holder.
std::shared_ptr<const PlaceIndex> placeIndex() {
  const auto& list = places();
  auto& holder = part<PlaceIndexHolder>();
  std::lock_guard lock(holder.mutex);
  // Compares address and length only: a place edited in place would keep its old flags and words.
  if (holder.index && holder.index->base == list.data() && holder.index->size == list.size()) return holder.index;
  auto index = std::make_shared<PlaceIndex>();
  index->base = list.data();
  index->size = list.size();
  index->building.reserve(list.size());
  index->street.reserve(list.size());
  index->lowerName.reserve(list.size());
  index->words.reserve(list.size());
  for (const Place& p : list) {
    index->building.push_back(buildingPlace(p));
    index->street.push_back(streetPlace(p));
    std::string name = lowerText(p.Name);
    // District, area, region and category are searchable as well, so a query can find a place by
    // its surroundings or its type. This has to read the name before it is moved into lowerName
    // below.
    index->words.push_back(
        sortedWords(name + " " + lowerText(p.District + " " + p.Area + " " + p.Region + " " + p.Category)));
    index->lowerName.push_back(std::move(name));
  }
  holder.index = std::move(index);
  return holder.index;
}

// Works by pointer distance, so the place must be an element of the indexed list itself; a copy
// gives a meaningless number.
std::size_t indexOf(const PlaceIndex& index, const Place& p) { return static_cast<std::size_t>(&p - index.base); }

// The nearest place of the list that flag marks (every place when flag is null), with its distance.
std::vector<std::pair<const Place*, double>> nearestMarked(const PlaceIndex& index, const std::vector<char>* flag,
                                                           std::size_t n, double x, double y) {
  if (!flag) return persona::nearestPlaces(n, x, y);
  return persona::nearestPlaces(n, x, y, [&](const Place& p) { return (*flag)[indexOf(index, p)] != 0; });
}

struct SeenStreet {
  // Where the hash was first looked up; later lookups raise only Count.
  double X = 0, Y = 0;
  std::int64_t Count = 0;
};

// Every street hash looked up this run (a part); never saved, never cleared.
struct SeenStreets {
  std::mutex mutex;  // guards streets
  std::map<std::uint32_t, SeenStreet> streets;
};

// Eight upper-case hex digits with leading zeros, so 0x1A2B becomes 00001A2B. Labels in the
// configuration are found only under keys of this form.
std::string hashKey(std::uint32_t hash) { return fmt::format("{:08X}", hash); }

std::string labelOf(std::uint32_t hash) {
  // Kept in a local so that the iterator and the end it is compared with come from the same
  // configuration.
  auto config = C();
  auto it = config->StreetLabels.find(hashKey(hash));
  return it == config->StreetLabels.end() ? std::string() : it->second;
}

bool containsSorted(const std::vector<std::string>& words, const std::string& word) {
  return std::binary_search(words.begin(), words.end(), word);
}

}  // namespace

bool buildingPlace(const Place& place) {
  // A case-sensitive search anywhere in the category: "Fast Food" counts, "food" does not.
  for (std::string_view word : {"Business", "Home", "Food", "Shop"})
    if (place.Category.find(word) != std::string::npos) return true;
  return false;
}

// Compares whole words, so "Ocean Dr." is a street because of "Dr", while "Driveway" is not one.
bool streetPlace(const Place& place) {
  const std::string& name = place.Name;
  for (std::size_t i = 0; i < name.size();) {
    if (!wordByte(static_cast<unsigned char>(name[i]))) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < name.size() && wordByte(static_cast<unsigned char>(name[end]))) ++end;
    if (streetWord(lowerAscii(std::string_view(name).substr(i, end - i)))) return true;
    i = end;
  }
  return false;
}

// Copies the places and drops their distances, so the result does not depend on the list.
std::vector<Place> nearestPlaces(std::size_t count, const std::function<bool(const Place&)>& filter, double x,
                                 double y) {
  std::vector<Place> out;
  for (const auto& [place, distance] : persona::nearestPlaces(count, x, y, filter)) out.push_back(*place);
  return out;
}

// Landmark and building are chosen separately and may be two different places: the landmark is the
// nearest place of any sort, the building the nearest one flagged as such.
LocInfo locationAt(std::int64_t interior, std::uint32_t street, std::uint32_t crossing, double x, double y) {
  LocInfo at;
  at.Country = "United States";
  at.State = "Leonida";
  at.Indoors = interior != 0;
  // The nearest place and the nearest building in one walk: this runs for every prompt line.
  auto index = placeIndex();
  const Place* nearest = nullptr;
  const Place* building = nullptr;
  double nearestSquared = 0, buildingSquared = 0;
  for (std::size_t i = 0; i < index->size; ++i) {
    const Place& p = index->base[i];
    const double dx = p.X - x, dy = p.Y - y, squared = dx * dx + dy * dy;
    // Squared distances order the places the same way and save a root per place. On a tie the
    // earlier place in the list stays.
    if (!nearest || squared < nearestSquared) {
      nearest = &p;
      nearestSquared = squared;
    }
    if (index->building[i] && (!building || squared < buildingSquared)) {
      building = &p;
      buildingSquared = squared;
    }
  }
  if (nearest) {
    // The distance is filled in even when the place is too far away to be named. Rounding comes
    // before the limit test, so 2500.4 still counts as within reach.
    at.LandmarkM = std::round(std::sqrt(nearestSquared));
    if (at.LandmarkM <= kLandmarkReach) {
      at.Region = nearest->Region;
      at.District = nearest->District;
      at.Landmark = nearest->Name;
    }
  }
  if (building && std::sqrt(buildingSquared) < kBuildingReach) at.Building = building->Name;
  at.Street = streetName(street, x, y);
  at.Crossing = streetName(crossing, x, y);
  // Two different hashes can end in the same name, for instance when both fall back to the same
  // nearby place; a street does not cross itself.
  if (at.Crossing == at.Street) at.Crossing.clear();
  return at;
}

LocInfo locationOf(std::string_view who) {
  SnapshotPtr world = currentWorld();
  if (!world) return templates::locationUnknown(who);
  const Player& me = world->PlayerState;
  double x = me.X, y = me.Y;
  auto street = static_cast<std::uint32_t>(me.Street);
  auto crossing = static_cast<std::uint32_t>(me.Cross);
  if (!isPlayerId(who)) {
    templates::ResolvedActor actor = templates::resolveActor(who);
    // The actor's own snapshot pointer keeps its person alive; it may be newer than world.
    if (actor.ped) {
      const Ped& p = *actor.ped;
      x = p.X;
      y = p.Y;
      // The hashes describe the street the player is on, which says little about someone more than
      // 60 m away. Zero makes streetName return an empty name instead of the player's street.
      if (std::hypot(p.X - me.X, p.Y - me.Y, p.Z - me.Z) > kPersonStreetReach) street = crossing = 0;
    }
  }
  return locationAt(me.Interior, street, crossing, x, y);
}

// Tries the configured label first, then the name table, then the nearest places that sound like
// streets. Hash 0 means no street: it yields an empty name and is not recorded.
std::string streetName(std::uint32_t hash, double x, double y) {
  if (hash == 0) return {};
  std::string label = labelOf(hash);  // the configuration's lock is let go before the streets' is taken
  {
    auto& seen = part<SeenStreets>();
    std::lock_guard lock(seen.mutex);
    // Recorded whichever source supplies the name, so streetsSeen also lists hashes that still
    // have no label. An existing entry keeps its first position.
    auto [it, added] = seen.streets.try_emplace(hash, SeenStreet{x, y, 0});
    ++it->second.Count;
  }
  if (!label.empty()) return label;
  const auto& table = streetNames();
  // An empty name in the table counts as none and lets the search go on.
  if (auto it = table.find(hash); it != table.end() && !it->second.empty()) return it->second;
  auto index = placeIndex();
  // Looks at up to six street-like places and takes the first under 140 m.
  for (const auto& [place, distance] : nearestMarked(*index, &index->street, 6, x, y))
    if (distance < kStreetPlaceReach) return place->Name;
  return {};
}

Json streetsSeen() {
  auto config = C();
  std::vector<std::pair<std::uint32_t, SeenStreet>> rows;
  {
    auto& seen = part<SeenStreets>();
    std::lock_guard lock(seen.mutex);
    // Copied under the lock so that the sorting and the place searches below run without it.
    rows.assign(seen.streets.begin(), seen.streets.end());
  }
  // The copy comes out of the map ordered by hash, and the stable sort keeps that order among
  // equal counts, so the list does not jump about between calls.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.second.Count > b.second.Count; });
  Json out = Json::array();
  for (const auto& [hash, street] : rows) {
    std::string near;
    for (const auto& [place, distance] : persona::nearestPlaces(3, street.X, street.Y)) {
      if (!near.empty()) near += " · ";
      near += place->Name;
    }
    auto label = config->StreetLabels.find(hashKey(hash));
    out.push_back(Json{{"hash", hashKey(hash)},
                       {"label", label == config->StreetLabels.end() ? std::string() : label->second},
                       {"near", near},
                       {"x", street.X},
                       {"y", street.Y},
                       {"seen", street.Count}});
  }
  return out;
}

// Expects a query in lower case, as resolvePlace passes it, because only the point names are
// lowered here. It should not be empty either, since an empty text is found in every name.
FoundPlace districtPlace(std::string_view query, const Snapshot* world) {
  std::string q(query);
  if (q.starts_with("the ")) q.erase(0, 4);
  q = std::string(trimSpace(q));
  const rtSpot* best = nullptr;
  double bestDistance = 0;
  for (const rtSpot& point : districtPoints()) {
    std::string name = lowerText(point.Name);
    if (name.empty()) continue;
    // The name may contain the query or the other way round, but the latter only for queries over
    // 4 bytes, so that a very short query does not match a name that is a fragment of it.
    bool match = name == q || name.find(q) != std::string::npos || (q.size() > 4 && q.find(name) != std::string::npos);
    if (!match) continue;
    // Without a snapshot every distance is 0 and the first match stays; with one, the match
    // nearest the player wins.
    double distance = world ? std::hypot(point.X - world->PlayerState.X, point.Y - world->PlayerState.Y) : 0;
    if (!best || distance < bestDistance) {
      best = &point;
      bestDistance = distance;
    }
  }
  if (!best) return {};
  FoundPlace out;
  out.place.X = best->X;
  out.place.Y = best->Y;
  out.place.Name = best->Name;
  out.place.District = best->Name;
  out.place.Category = "district";
  out.found = true;
  return out;
}

FoundPlace resolvePlace(std::string_view query, std::string_view) {
  std::string q = lowerText(trimSpace(query));
  if (q.empty()) return {};
  SnapshotPtr world = currentWorld();
  // Needs a snapshot; without one these words go through the ordinary search like any other query.
  if (world && (q == "me" || q == "you" || q == "here" || q == "player")) {
    FoundPlace here;
    here.place.X = world->PlayerState.X;
    here.place.Y = world->PlayerState.Y;
    here.place.Z = world->PlayerState.Z;
    here.place.Name = "where " + npcs::playerName() + " is";
    here.found = true;
    return here;
  }
  const auto wanted = memory::tokens(q);
  auto index = placeIndex();
  const Place* best = nullptr;
  double bestScore = 0;
  for (std::size_t i = 0; i < index->size; ++i) {
    const Place& p = index->base[i];
    const std::string& name = index->lowerName[i];
    double score = 0;
    if (name == q) {
      score = 10;
    } else if (name.find(q) != std::string::npos) {
      score = 6;
    } else if (!wanted.empty()) {
      std::size_t hits = 0;
      for (const auto& word : wanted)
        if (containsSorted(index->words[i], word)) ++hits;
      // The share of query words found, scaled to at most 4, so that a full set of word hits still
      // ranks below a name containing the query (6) or equal to it (10).
      score = 4.0 * static_cast<double>(hits) / static_cast<double>(wanted.size());
    }
    // Distance mainly separates equal matches: 2000 m costs 0.1 and 20000 m a full point. A score
    // pushed to 0 or below is never chosen, because bestScore starts at 0.
    if (score > 0 && world) score -= std::hypot(p.X - world->PlayerState.X, p.Y - world->PlayerState.Y) / 20000;
    if (score > bestScore) {
      bestScore = score;
      best = &p;
    }
  }
  // A district is tried only after a weak result, so a good place match takes precedence over a
  // district of the same name.
  if (bestScore < kFoundScore)
    if (FoundPlace district = districtPlace(q, world.get()); district.found) return district;
  FoundPlace out;
  // The best weak candidate is still handed back with found false, so callers must test found
  // before they use the place.
  if (best) out.place = *best;
  out.found = best && bestScore >= kFoundScore;
  return out;
}

std::string districtNear(double x, double y) {
  auto nearest = persona::nearestPlaces(1, x, y);
  // A place at exactly the limit still counts; beyond it, or with an empty list, the text is
  // empty.
  if (nearest.empty() || nearest[0].second > kLandmarkReach) return {};
  return nearest[0].first->District + " " + nearest[0].first->Area;
}

}  // namespace corvane::senses
