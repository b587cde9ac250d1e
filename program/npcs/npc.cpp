/*
 * Creates the identity of a newly seen person. newNPC hashes the store key and model into one
 * 32-bit seed and picks last name, age, job and traits from different parts of it, so the same key
 * and model give the same picks. The UUID is random instead, and GameVoice follows from it, so
 * those two last only as long as the record is kept.
 */
#include "program/npcs/npc.h"

#include <fmt/format.h>

#include "platform/securerandom.h"
#include "program/base/hash.h"
#include "program/base/port.h"
#include "program/npcs/actions_port.h"
#include "program/npcs/groups.h"
#include "program/npcs/names.h"
#include "program/npcs/names_data.h"

namespace corvane::npcs {

std::uint32_t fnv1a(std::string_view text) { return fnv1a32(text); }

// The key's hash is the starting state for the salt, with no separator: "ab" with "c" equals "a"
// with "bc".
std::uint32_t seeded(std::string_view key, std::string_view salt) { return fnv1a32(salt, fnv1a32(key)); }

std::string newUUID() {
  unsigned char b[16] = {};
  // A failing system source leaves the bytes as they were; the version bits still make it a UUID.
  platform::secureRandomBytes(b, sizeof b);
  // Forces the version digit to 4 and, in byte 8, the variant digit to 8, 9, a or b: 0xFF becomes
  // 0xBF.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += fmt::format("{:02x}", b[i]);
  }
  return out;
}

void ensureIdentity(NPC& npc) {
  if (npc.UUID.empty()) npc.UUID = newUUID();
  std::uint32_t h = fnv1a(npc.UUID);
  npc.GameVoice = h == 0 ? 1 : h;
}

std::string pcKey(std::int64_t pc) { return fmt::format("pc:{:08X}", static_cast<std::uint32_t>(pc)); }

std::string naturalKey(const PedFacts& ped) { return ped.PC != 0 ? pcKey(ped.PC) : ped.ID; }

bool isProtagonist(const NPC& npc) {
  if (npc.PCHash.empty()) return false;
  std::uint32_t h = parsePC(npc.PCHash);
  return h == kJasonHash || h == kLuciaHash;
}

NPC newNPC(const PedFacts& ped) {
  NPC n;
  n.Key = naturalKey(ped);
  std::uint32_t s = seeded(n.Key, std::to_string(ped.Model));
  auto grp = static_cast<std::uint32_t>(ped.Grp);
  n.Group = groupName(grp);
  n.First = pickFirstName(s, ped.Male, n.Group, ped.X, ped.Y);
  // For s = 74565 this picks entry 291 % 30 = 21, age 1 + 19 = 20 and job 4660 % 20 = 0. The
  // divisors 30, 20 and 25 must match the table lengths.
  n.Last = std::string(seededLastNames()[(s / 256) % 30]);
  n.Age = static_cast<std::int64_t>((s / 65536) % 50 + 19);
  n.Occupation = std::string(seededJobs()[(s / 16) % 20]);
  n.Police = isPoliceGroup(grp);
  n.ID = ped.ID;
  n.Persistent = ped.PC != 0;
  n.Male = ped.Male;
  n.Model = ped.Model;
  n.FirstSeen = timeNow();
  n.Mood = "neutral";
  ensureIdentity(n);
  n.Name = n.First;
  if (ped.PC != 0) {
    n.PCHash = n.Key.substr(3);
    auto pc = static_cast<std::uint32_t>(ped.PC);
    if (pc == kJasonHash) n.Name = "Jason Duval";
    if (pc == kLuciaHash) n.Name = "Lucia Caminos";
  }
  if (n.Police) n.Occupation = std::string(kPoliceJob);
  auto traits = seededTraits();
  auto t1 = traits[(s / 4096) % 25];
  auto t2 = traits[(s / 1048576) % 25];
  n.Traits.emplace_back(t1);
  // Both picks can hit the same trait; the person then has just one.
  if (t2 != t1) n.Traits.emplace_back(t2);
  n.Items = portOf<ActionsPort>()->startingItems(n.Key, n);
  return n;
}

Json npcToJson(const NPC& npc) {
  Json j = toJson(npc);
  for (const char* key : {"traits", "history", "memories", "items"}) {
    auto it = j.find(key);
    if (it != j.end() && it->is_array() && it->empty()) *it = nullptr;
  }
  return j;
}

}  // namespace corvane::npcs
