#pragma once
// The knowledge list as the selection reads it: the published list itself, shared, never changed.
#include <memory>
#include <vector>

#include "program/memory/knowledge_entries.h"

namespace corvane::memory {

using KnowledgeListPtr = std::shared_ptr<const std::vector<Knowledge>>;

// The published list (a copy of the pointer, taken under the knowledge lock).
KnowledgeListPtr knowledgeShared();

}  // namespace corvane::memory
