/*
 * Gathers what a speaker remembers, knows and lately thought into one JSON object for the prompt;
 * in a fight the recall is skipped, so latelyFor gets an empty list.
 */
#include "program/memory/reply_vars.h"

#include <algorithm>

#include "program/config/config.h"
#include "program/memory/memory_store.h"
#include "program/memory/player_profile.h"
#include "program/memory/recall.h"
#include "program/memory/relations.h"
#include "program/memory/thoughts.h"

namespace corvane::memory {

Json replyVariables(std::string_view speaker, const std::string& trigger, bool fighting) {
  auto config = C();
  std::vector<Recalled> recalled;
  if (!fighting) recalled = recallExplain(speaker, trigger, static_cast<int>(config->MemoryMaxRecall), false);
  // Below 1 counts as 15 and above 200 is cut to 200, matching keptLimit in thoughts.cpp, so the
  // prompt can show every thought the record keeps.
  const int kept =
      static_cast<int>(std::clamp<std::int64_t>(config->ThoughtsKept < 1 ? 15 : config->ThoughtsKept, 1, 200));
  Json v = Json::object();
  v["PersistentMemories"] = persistentMemories(speaker);
  v["Recalled"] = toJson(recalled);
  v["Lately"] = toJson(latelyFor(speaker, recalled, 2));
  v["Relations"] = relationText(speaker);
  v["PlayerBio"] = playerBioFor(speaker);
  v["RecentThoughts"] = thoughtsText(speaker, kept);
  return v;
}

}  // namespace corvane::memory
