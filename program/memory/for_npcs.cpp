/*
 * Answers the NPC store from the memories and relations. Most calls are forwarded; the two that
 * read relations turn a stored pair, which has sides A and B, into a view of the other person.
 */
#include "program/memory/for_npcs.h"

#include <algorithm>

#include "program/memory/memory_store.h"
#include "program/memory/relations.h"

namespace corvane::memory {
namespace {

class ForNpcs final : public npcs::MemoryPort {
 public:
  void deleteMemoriesOf(const std::vector<std::string>& keys) override { forgetPeople(keys); }
  void deleteRelationsOf(const std::vector<std::string>& keys) override { forgetRelationsOf(keys); }
  void saveRelations() override { (void)memory::saveRelations(); }
  bool contactWithPlayer(std::string_view key) override { return getRelation(key, "player").Contact; }

  std::vector<npcs::RelationView> relationsOf(std::string_view id, double minimum) override {
    const std::string me = relKey(id);
    std::vector<npcs::RelationView> out;
    for (const auto& r : allRelations()) {
      // Skips pairs that this person is not part of and those below the wanted familiarity; one
      // exactly at the minimum stays.
      if ((r.A != me && r.B != me) || r.Familiarity < minimum) continue;
      const bool mine = r.A == me;
      out.push_back({mine ? r.B : r.A, mine ? r.BName : r.AName, relationLevel(r), r.Familiarity, r.Contact});
    }
    // Closest first; equal familiarity keeps the order of allRelations.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.Familiarity > b.Familiarity; });
    return out;
  }
  std::optional<npcs::RelationView> relationOf(std::string_view a, std::string_view b) override {
    Relation r = getRelation(a, b);
    // A pair with no interactions and no familiarity counts as having no relation.
    if (r.Interactions == 0 && r.Familiarity == 0) return std::nullopt;
    // The record may hold the pair in either order, so the side that is not a supplies the name.
    return npcs::RelationView{std::string(b), relKey(a) == r.A ? r.BName : r.AName, relationLevel(r), r.Familiarity,
                              r.Contact};
  }
  void addMemory(std::string_view id, const std::string& text) override {
    (void)storeMemory(id, text, 0.5, "", {}, "", {});
  }
};

}  // namespace

std::shared_ptr<npcs::MemoryPort> forNpcs() { return std::make_shared<ForNpcs>(); }

}  // namespace corvane::memory
