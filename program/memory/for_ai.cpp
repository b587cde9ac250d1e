/*
 * Answers the embedding switch by running reembedAll with an embedder and a progress callback that
 * narrows its counts to int.
 */
#include "program/memory/for_ai.h"

#include "program/memory/memory_store.h"

namespace corvane::memory {
namespace {

class ForAi final : public ai::MemoryPort {
 public:
  Result<int> reembedMemories(const ai::ReembedProgress& progress, std::stop_token stop) override {
    // The same stop token reaches both the loop and each embedding call; TRY returns a failure to
    // the caller.
    auto done = TRY(reembedAll([stop](const std::string& text) { return embedForSwitch(text, stop); },
                               [&progress](std::int64_t d, std::int64_t t) { progress(int(d), int(t)); }, stop));
    return static_cast<int>(done);
  }
};

}  // namespace

std::shared_ptr<ai::MemoryPort> forAi() { return std::make_shared<ForAi>(); }

}  // namespace corvane::memory
