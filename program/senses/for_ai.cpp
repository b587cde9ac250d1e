/*
 * Passes the scene descriptions' three questions on to the senses' free functions, with no state
 * of its own.
 */
#include "program/senses/for_ai.h"

#include "program/senses/extras.h"
#include "program/senses/scene_items.h"

namespace corvane::senses {
namespace {

class ForAi final : public ai::SensesPort {
 public:
  void inventoryScene(const std::vector<std::uint8_t>& jpeg, const std::string& place, bool indoors,
                      std::stop_token stop) override {
    // The senses:: prefix picks the free function; the bare name would find this method and call
    // itself without end.
    senses::inventoryScene(jpeg, place, indoors, stop);
  }
  std::string unknownLook(const Snapshot* world) override { return senses::unknownLook(world); }
  void learnObject(const std::string& modelKey, const std::string& name) override {
    senses::learnObject(modelKey, name);
  }
};

}  // namespace

std::shared_ptr<ai::SensesPort> forAi() { return std::make_shared<ForAi>(); }

}  // namespace corvane::senses
