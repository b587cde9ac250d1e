#include "program/memory/thoughts.h"

#include <algorithm>

#include <regex>

#include <fmt/format.h>

#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/memory/memory_store.h"
#include "program/npcs/npcstore.h"
#include "program/sessionlog/doclog.h"

namespace corvane::memory {
namespace {

std::string_view trimChars(std::string_view s, std::string_view chars) {
  while (!s.empty() && chars.find(s.front()) != std::string_view::npos) s.remove_prefix(1);
  while (!s.empty() && chars.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}

std::size_t keptLimit() {
  auto n = C()->ThoughtsKept;
  if (n <= 0) n = 15;
  return static_cast<std::size_t>(std::min<std::int64_t>(n, 200));
}

}  // namespace

std::pair<std::string, std::string> splitThought(std::string_view reply) {
  // One line at a time: a line that opens (after spaces, asterisks, underscores, angle brackets or hyphens)
  // with an optional "inner", a marker word and a colon, hyphen or en dash.
  static const std::regex line(
      R"(^[\s*_>\-]*(?:inner\s+)?(?:thought|thinks|thinking|\(thought)\s*(?::|-|\xE2\x80\x93)\s*(.+?)\)?\s*$)",
      std::regex::ECMAScript | std::regex::icase | std::regex::optimize);
  std::string spoken;
  std::vector<std::string> found;
  std::size_t at = 0;
  while (at <= reply.size()) {
    auto end = reply.find('\n', at);
    const bool last = end == std::string_view::npos;
    std::string_view text = reply.substr(at, last ? std::string_view::npos : end - at);
    std::match_results<std::string_view::const_iterator> m;
    const bool thought = std::regex_match(text.begin(), text.end(), m, line);
    if (thought) found.emplace_back(trimSpace(std::string_view(&*m[1].first, static_cast<std::size_t>(m[1].length()))));
    else spoken.append(text);
    if (last) break;
    if (!thought) spoken += '\n';
    at = end + 1;
  }
  if (found.empty()) return {std::string(reply), {}};
  std::string joined;
  for (const auto& t : found) {
    if (!joined.empty()) joined += " ";
    joined += t;
  }
  return {std::string(trimSpace(spoken)), std::string(trimChars(joined, " \"'*()"))};
}

std::string plainThought(std::string_view thought) {
  static const std::regex slang(
      R"((,\s*)?\b(literally|high[- ]?key|low[- ]?key|no cap|deadass|on god|bro|bruh|babe|bestie|fam|brah|dawg|sweetheart|sweetie|honey|darling|coño|oye|asere|sak pase|wah gwan|like,)\b(\s*[,!]+)?)",
      std::regex::icase);
  static const std::regex spaces(R"(\s{2,})"), beforePunct(R"(\s+([,.!?]))"), leading(R"(^[,\s]+)");
  std::string text = std::regex_replace(std::string(thought), slang, " ");
  text = std::regex_replace(text, spaces, " ");
  text = std::regex_replace(text, beforePunct, "$1");
  text = std::regex_replace(text, leading, "");
  return upperFirst(std::string(trimSpace(text)));
}

void keepThought(std::string_view who, std::string_view thought, std::string_view said, std::string_view to) {
  std::string clean(trimSpace(thought));
  clean = plainThought(clean);
  if (who.empty() || who == "player" || clean.empty() || !C()->Thoughts) return;
  const std::size_t limit = keptLimit();
  std::string name;
  npcs::withNPC(who, [&](npcs::NPC& npc) {
    npc.Thoughts.push_back({timeNow(), clean, std::string(said), std::string(to)});
    if (npc.Thoughts.size() > limit) npc.Thoughts.erase(npc.Thoughts.begin(), npc.Thoughts.end() - limit);
    name = npc.Name;
  });
  if (name.empty()) return;
  publish("thought", name, clean, Json{{"said", std::string(said)}});
  docWrite("thought", name + " thinks: " + clean);
  runInBackground("thoughtMemory", [id = std::string(who), clean](std::stop_token) {
    (void)storeMemory(id, "I thought: " + clean, 0.35, "", {"thought"}, "", {});
  });
}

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
