// The nearest named place and the line of places a person knows around them.
#include "program/memory/nearby_places.h"

#include <gtest/gtest.h>

#include <limits>

#include "program/link/snapshot.h"
#include "tests/program/memory/memory_fixture.h"

namespace corvane::memory::test {
namespace {

Place place(std::string name, std::string category, double x, double y = 0) {
  Place p;
  p.Name = std::move(name);
  p.Category = std::move(category);
  p.X = x;
  p.Y = y;
  return p;
}

class NearbyPlaces : public MemoryTest {
 protected:
  // The player at (px, 0); one person at (x, 0) when given.
  static void world(double px, std::optional<double> x = std::nullopt) {
    Snapshot s;
    s.MS = 1;
    s.PlayerState.X = px;
    if (x) {
      Ped p;
      p.ID = entity(1);
      p.X = *x;
      p.Human = true;
      s.Peds.push_back(p);
    }
    acceptSnapshot(s);
  }
};

TEST_F(NearbyPlaces, TheNearestPlaceByFlatDistance) {
  auto none = nearestPlace(0, 0);
  EXPECT_EQ(none.Where.Name, "");
  EXPECT_EQ(none.Distance, std::numeric_limits<double>::max());
  Place high = place("High", "Shops", 0, 30);
  high.Z = 500;
  addPlaces({place("First", "Shops", 30, 0), high, place("Far", "Shops", 100, 0)});
  auto near = nearestPlace(0, 0);
  EXPECT_EQ(near.Where.Name, "First");  // the first of two at the same distance
  EXPECT_DOUBLE_EQ(near.Distance, 30);
  EXPECT_EQ(nearestPlace(0, 29).Where.Name, "High");  // height does not count
}

TEST_F(NearbyPlaces, DistancesWordsAndTheRadius) {
  EXPECT_EQ(nearbyPlacesText(""), "");  // no snapshot
  world(0);
  EXPECT_EQ(nearbyPlacesText(""), "");  // no places
  // Of two places of one name the first in the list counts, not the nearer.
  addPlaces({place("Dup", "Shops", 300), place("Dup", "Shops", 5), place("A", "Shops", 59.9),
             place("B", "Food & Drink", 60), place("C", "Business & Other", 399), place("D", "Hotels & Motels", 400),
             place("E", "Shops", 600), place("F", "Shops", 600.5), place("Who?", "Shops", 10),
             place("Say \"hi\"", "Shops", 10), place("", "Shops", 10)});
  EXPECT_EQ(nearbyPlacesText(""),
            "Places you know around here: A (shops, ~right here); B (food & drink, ~a block away); Dup (shops, ~a few "
            "blocks); C (business, ~a few blocks); D (hotels & motels, ~down the road); E (shops, ~down the road).");
}

TEST_F(NearbyPlaces, FourteenEntriesAroundThePersonOrThePlayer) {
  std::vector<Place> list;
  for (int i = 15; i >= 1; --i) list.push_back(place("P" + std::to_string(i), "Shops", 1000 + i * 10));
  addPlaces(list);
  world(0, 1000);
  std::string line = nearbyPlacesText(entity(1));
  EXPECT_TRUE(line.starts_with("Places you know around here: P1 (shops, ~right here); P2 ")) << line;
  EXPECT_EQ(std::count(line.begin(), line.end(), ';'), 13);
  EXPECT_EQ(line.find("P15"), std::string::npos);
  EXPECT_TRUE(line.ends_with("P14 (shops, ~a block away).")) << line;
  // Someone not in the snapshot, such as a persistent person asked by key: the places around the player.
  EXPECT_EQ(nearbyPlacesText("cv-0001"), "");
  world(1000);
  EXPECT_TRUE(nearbyPlacesText("cv-0001").starts_with("Places you know around here: P1 (shops, ~right here)"));
}

}  // namespace
}  // namespace corvane::memory::test
