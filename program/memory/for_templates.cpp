/*
 * Gives templates their view of relations, memories and attacks, by wrapping what this area's
 * functions return in template values. It keeps no state of its own, so each call reads what the
 * area holds at that moment.
 */
#include "program/memory/for_templates.h"

#include "program/base/jsonfields.h"
#include "program/memory/attacks.h"
#include "program/memory/memory_store.h"
#include "program/memory/recall.h"
#include "program/memory/relations.h"

namespace corvane::memory {
namespace {

class ForTemplates final : public templates::MemoryPort {
 public:
  templates::Value relationMap(std::string_view a, std::string_view b) override {
    return templates::Value::map(memory::relationMap(a, getRelation(a, b)));
  }
  templates::List relationsOf(std::string_view id, double minimum) override {
    templates::List out;
    // Not const, so that each map can be moved into its value instead of copied.
    for (auto& m : memory::relationsOf(id, minimum)) out.push_back(templates::Value::map(std::move(m)));
    return out;
  }
  templates::List recall(std::string_view id, const std::string& query, int max) override {
    templates::List out;
    for (const auto& r : recallExplain(id, query, max, false)) out.push_back(templates::jValue(r));
    return out;
  }
  // The memory:: prefix reaches the area's function; without it the method would call itself
  // without end.
  std::int64_t memoryCount(std::string_view id) override { return memory::memoryCount(id); }
  bool attackedPlayerRecently(std::string_view key) override { return memory::attackedPlayerRecently(key); }
};

}  // namespace

std::shared_ptr<templates::MemoryPort> forTemplates() { return std::make_shared<ForTemplates>(); }

}  // namespace corvane::memory
