/*
 * Lets the event bus store and recall memories, write diaries and tidy thoughts, by forwarding
 * each call to this area's functions.
 */
#include "program/memory/for_events.h"

#include "program/memory/diaries.h"
#include "program/memory/memory_store.h"
#include "program/memory/recall.h"
#include "program/memory/thoughts.h"

namespace corvane::memory {
namespace {

class ForEvents final : public events::MemoryPort {
 public:
  // The result is dropped, as the port returns nothing. The memory:: prefix here and below is
  // needed: a bare name would find the class's own method instead of the area's function.
  void storeMemory(const std::string& id, const std::string& content, double importance, const std::string& emotion,
                   const std::vector<std::string>& tags) override {
    (void)memory::storeMemory(id, content, importance, emotion, tags, "event", {});
  }
  Json recallMemories(const std::string& id, const std::string& query, int n) override {
    return toJson(recallExplain(id, query, n, false));
  }
  void addDiary(const std::string& id, const std::string& entry) override { memory::addDiary(id, entry); }
  void refreshPublic(const std::string& id, const std::string& entry) override { memory::refreshPublic(id, entry); }
  std::string plainThought(std::string_view text) override { return memory::plainThought(text); }
};

}  // namespace

std::shared_ptr<events::MemoryPort> forEvents() { return std::make_shared<ForEvents>(); }

}  // namespace corvane::memory
