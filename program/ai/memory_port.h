#pragma once
// What the embedding switch needs of the memory store above it, which holds the memories to embed again:
// a port (program/base/port.h) that program/memory/for_ai.cpp implements.
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "program/ai/embedswitch.h"
#include "program/base/fill.h"

namespace corvane::ai {

struct MemoryPort {
  static constexpr Fill kFiller = Fill::Memory;
  static constexpr std::string_view kName = "ai.MemoryPort";
  virtual ~MemoryPort() = default;

  // Embeds every stored memory again with the configured embedding model (already switched when this is
  // called) and saves the memories; answers the number re-embedded. It reports through progress as
  // described in embedswitch.h, takes the memory lock only to collect the list and to store vectors (never
  // across an embedding), and ends early when stop is requested. It answers an error only when it has
  // stored no new vector: the switch then puts the configuration back, so the stored embeddings and the
  // configured model still belong together. Called by the switch on the shared pool. Absent: the error
  // kNoReembedding; the switch refuses with it before it changes the configuration.
  virtual Result<int> reembedMemories(const ReembedProgress& /*progress*/, std::stop_token /*stop*/) {
    return fail(std::string(kNoReembedding));
  }
};

}  // namespace corvane::ai
