/*
 * Answers the memory's question about a person's age, looking the key up with npcs::personaOrNPC
 * first.
 */
#include "program/voices/for_memory.h"

#include "program/npcs/npcstore.h"
#include "program/voices/matching.h"

namespace corvane::voices {
namespace {

class ForMemory final : public memory::VoicesPort {
 public:
  std::int64_t ageOf(std::string_view key) override {
    auto person = npcs::personaOrNPC(key);
    // A key that finds nobody gives 0, not an error.
    return person ? voices::ageOf(*person) : 0;
  }
};

}  // namespace

std::shared_ptr<memory::VoicesPort> forMemory() { return std::make_shared<ForMemory>(); }

}  // namespace corvane::voices
