/*
 * Lets the memory ask whether a model name is an animal's; the name goes straight to the
 * dialogue's own free function.
 */
#include "program/dialogue/for_memory.h"

#include "program/dialogue/awareness.h"

namespace corvane::dialogue {
namespace {

class ForMemory final : public memory::DialoguePort {
 public:
  bool isAnimalModel(std::string_view modelName) override { return dialogue::isAnimalModel(modelName); }
};

}  // namespace

std::shared_ptr<memory::DialoguePort> forMemory() { return std::make_shared<ForMemory>(); }

}  // namespace corvane::dialogue
