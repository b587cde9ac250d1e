#include "program/npcs/groups.h"

#include <gtest/gtest.h>

#include "common/joaat.h"

namespace corvane::npcs {
namespace {

TEST(GroupName, Table) {
  EXPECT_EQ(groupName(0), "");
  EXPECT_EQ(groupName(joaat("COP")), "COP");
  EXPECT_EQ(groupName(joaat("AMBIENT_GANG_LOST")), "AMBIENT_GANG_LOST");  // first list
  EXPECT_EQ(groupName(joaat("REL_GANG_M7")), "REL_GANG_M7");              // second list
  EXPECT_EQ(groupName(joaat("rel_boating")), "REL_BOATING");              // the hash ignores case
  EXPECT_EQ(groupName(0x0000ABCD), "0x0000ABCD");
  EXPECT_EQ(groupName(0xDEADBEEF), "0xDEADBEEF");
}

TEST(GroupText, TableThenFallbacks) {
  struct Case {
    const char* group;
    const char* want;
  } cases[] = {
      {"CIV", "an ordinary civilian"},
      {"REL_PLAYER_COP", "police"},
      {"REL_GANG_KOLT_AND_ASSOCIATES", "gang member (Kolt & Associates)"},
      {"REL_PLAYER_DISLIKE", "doesn't like the player"},
      {"COP", "police (VCPD)"},
      {"PRIVATE_SECURITY", "security guard"},
      {"ARMY", "military"},
      {"AMBIENT_GANG_LOST", "gang member"},
      {"DEALER", "drug dealer"},
      {"MEDIC", "paramedic"},
      {"FIREMAN", "firefighter"},
      {"PLAYER", "on the player's side"},
      {"CIVMALE", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(groupText(c.group), c.want) << c.group;
}

TEST(PoliceGroups, CopAndPlayerCop) {
  EXPECT_TRUE(isPoliceGroup(0xA49E591C));  // the hash of "COP"
  EXPECT_TRUE(isPoliceGroup(joaat("REL_PLAYER_COP")));
  EXPECT_FALSE(isPoliceGroup(joaat("SECURITY_GUARD")));
  EXPECT_FALSE(isPoliceGroup(0));
}

}  // namespace
}  // namespace corvane::npcs
