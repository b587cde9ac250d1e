/*
 * Cleans a person's thought, appends it to their record, then announces it and queues it as a
 * memory. The record holds a bounded list, oldest first, which thoughtsText later reads from a
 * snapshot and turns into dated lines for the prompt.
 */
#include "program/memory/thoughts.h"

#include <algorithm>

#include <fmt/format.h>

#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/regex.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/memory/memory_store.h"
#include "program/npcs/npcstore.h"
#include "program/sessionlog/doclog.h"

namespace corvane::memory {
namespace {

std::size_t keptLimit() {
  auto n = C()->ThoughtsKept;
  if (n <= 0) n = 15;
  return static_cast<std::size_t>(std::min<std::int64_t>(n, 200));
}

}  // namespace

std::string plainThought(std::string_view thought) {
  static const Regex slang(
      R"((?i)(,\s*)?\b(literally|high[- ]?key|low[- ]?key|no cap|deadass|on god|bro|bruh|babe|bestie|fam|brah|dawg|sweetheart|sweetie|honey|darling|coño|oye|asere|sak pase|wah gwan|like,)\b(\s*[,!]+)?)");
  static const Regex spaces(R"(\s{2,})"), beforePunct(R"(\s+([,.!?]))"), leading(R"(^[,\s]+)");
  // The order matters: each cut leaves a space, which the later steps collapse or strip. "Bro,
  // this is bad" becomes "  this is bad", then " this is bad", and ends as "This is bad".
  std::string text = slang.replaceAll(thought, " ");
  text = spaces.replaceAll(text, " ");
  text = beforePunct.replaceAll(text, "$1");
  text = leading.replaceAll(text, "");
  return upperFirst(std::string(trimSpace(text)));
}

void keepThought(std::string_view who, std::string_view thought, std::string_view said, std::string_view to) {
  std::string clean(trimSpace(thought));
  clean = plainThought(clean);
  // Tested after cleaning, so a thought made only of slang is dropped.
  if (who.empty() || who == "player" || clean.empty() || !C()->Thoughts) return;
  const std::size_t limit = keptLimit();
  std::string name;
  npcs::withNPC(who, [&](npcs::NPC& npc) {
    npc.Thoughts.push_back({timeNow(), clean, std::string(said), std::string(to)});
    // Drops the oldest from the front; a lowered limit can remove several at once.
    if (npc.Thoughts.size() > limit) npc.Thoughts.erase(npc.Thoughts.begin(), npc.Thoughts.end() - limit);
    name = npc.Name;
  });
  // The name stays empty if the callback did not run or the record has none; then nothing is
  // published or remembered.
  if (name.empty()) return;
  publish("thought", name, clean, Json{{"said", std::string(said)}});
  docWrite("thought", name + " thinks: " + clean);
  // The task owns copies of the id and text, because the view in who may not outlive this call.
  runInLane(Lane::ModelWork, "thoughtMemory", [id = std::string(who), clean](std::stop_token) {
    (void)storeMemory(id, "I thought: " + clean, 0.35, "", {"thought"}, "", {});
  });
}

// Units round down: 119 minutes is "1 h ago", 47.9 hours "47 h ago", 48 hours "2 days ago". A
// negative span reads "just now".
std::string agoText(Duration d) {
  using namespace std::chrono;
  if (d < seconds(60)) return "just now";
  if (d < hours(1)) return fmt::format("{} min ago", duration_cast<minutes>(d).count());
  if (d < hours(48)) return fmt::format("{} h ago", duration_cast<hours>(d).count());
  return fmt::format("{} days ago", duration_cast<hours>(d).count() / 24);
}

std::vector<std::string> thoughtsText(std::string_view who, int n) {
  auto person = npcs::npcSnapshot(who);
  const auto& all = person.Thoughts;
  // Picks the newest n: with 10 stored and n = 3 it starts at 7. Zero or less means all.
  std::size_t from = n <= 0 || static_cast<std::size_t>(n) >= all.size() ? 0 : all.size() - static_cast<std::size_t>(n);
  std::vector<std::string> out;
  const auto now = clock().now();
  for (std::size_t i = from; i < all.size(); ++i) {
    std::string line = fmt::format("[{}] {}", agoText(now - all[i].Time.at()), all[i].Text);
    if (!all[i].Said.empty()) line += fmt::format(" (you said: \"{}\")", truncate(all[i].Said, 90));
    out.push_back(std::move(line));
  }
  return out;
}

}  // namespace corvane::memory
