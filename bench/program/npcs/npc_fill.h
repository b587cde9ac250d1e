#pragma once
// The people of the NPC store benchmarks: entity ids, snapshot facts, and a store of people with or
// without full conversation and memory lists.
#include <memory>
#include <string>

#include "program/npcs/npcstore.h"

namespace corvane::npcs::bench {

inline std::string entity(int n) {
  std::string digits = std::to_string(n);
  return std::string(32 - digits.size(), 'B') + digits;
}

inline PedFacts person(int n) {
  PedFacts p;
  p.ID = entity(n);
  p.Model = 1000 + n % 40;
  p.Male = n % 2 == 0;
  p.Human = true;
  p.Grp = 0x1234 + n % 5;
  p.MK = "00000000ABCD" + std::to_string(1000 + n % 40);
  p.X = n;
  p.Y = -n;
  return p;
}

// A store of `count` people, each with full conversation and memory lists when `full` (60 lines, 60
// memories and a 400-byte summary: about 10.6 KB of the file each).
inline void fillStore(int count, bool full) {
  StoreMaps maps;
  for (int i = 0; i < count; ++i) {
    auto n = std::make_shared<NPC>(newNPC(person(100000 + i)));
    n->LastSeen = timeNow();
    n->Persistent = i % 10 == 0;
    if (full) {
      for (int h = 0; h < 60; ++h)
        n->History.push_back(
            {timeNow(), n->Name, "a line of conversation number " + std::to_string(h) + " with some words"});
      for (int m = 0; m < 60; ++m) n->Memories.push_back("Mar 7 09:05: remembered thing " + std::to_string(m));
      n->Bio.emplace();
      n->Bio->Summary = std::string(400, 's');
    }
    maps.ids[n->ID] = n->Key;
    maps.records[n->Key] = std::move(n);
  }
  std::lock_guard lock(storeMutex());
  storeMaps() = std::move(maps);
}

}  // namespace corvane::npcs::bench
