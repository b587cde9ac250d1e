// Which records of the world-knowledge pack enter one person's prompt, and with what score.
#include <algorithm>
#include <array>

#include "program/config/config.h"
#include "program/memory/lore.h"
#include "program/memory/lore_text.h"

namespace corvane::memory {
namespace {

// Tried in this order by loreRegionOf, so a place text naming two of them belongs to the earlier
// one.
constexpr std::array<std::string_view, 8> kRegions = {"Vice City", "Vice Beach",  "Leonida Keys", "Port Gellhorn",
                                                      "Ambrosia",  "Grassrivers", "Mount Kalaga", "Lake Leonida"};

// Names that are also ordinary words: a record whose first keyword is one of them is named only by its
// title with its capitals ("Emperor", not "emperor").
constexpr std::array<std::string_view, 19> kOrdinaryNames = {
    "western", "obey",  "emperor", "coil",   "logger",     "patriot", "suburban", "ron",   "sahara", "mammoth",
    "ocelot",  "karin", "enus",    "albany", "benefactor", "willard", "vulcar",   "annis", "roxy"};

// Capitals count as letters just for text in its original case; lowered text has none.
bool wordChar(char c, bool capitals) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (capitals && c >= 'A' && c <= 'Z');
}

// Whether word occurs in text with a non-word character (or an end) on both sides.
bool wholeWord(std::string_view text, std::string_view word, bool capitals) {
  // An empty word would be found at every position, so it is refused first.
  if (word.empty()) return false;
  // The search goes on one byte after a failed match: in "fibre fib" the word "fib" fails at 0 and
  // is accepted at 6.
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    std::size_t end = at + word.size();
    if ((at == 0 || !wordChar(text[at - 1], capitals)) && (end == text.size() || !wordChar(text[end], capitals)))
      return true;
  }
  return false;
}

bool equalFold(std::string_view a, std::string_view b) { return lowerText(a) == lowerText(b); }

std::int64_t famOr(const LoreEntry& e, std::string_view key, std::int64_t fallback) {
  auto it = e.Fam.find(key);
  return it == e.Fam.end() ? fallback : it->second;
}

// The place text must already be in lower case, as only the entries are lowered here. A part is
// enough: "vice city" fits "downtown vice city".
bool loreAt(const std::vector<std::string>& places, std::string_view place) {
  for (const auto& p : places) {
    std::string lower = lowerText(trimmedText(p));
    if (!lower.empty() && place.find(lower) != std::string_view::npos) return true;
  }
  return false;
}

// Occupations are searched for as parts of the job, so "bank" fits "bank teller". Neither side is
// lowered here; both must arrive in lower case.
bool loreJob(const std::vector<std::string>& occupations, std::string_view job) {
  if (job.empty()) return false;
  for (const auto& o : occupations) {
    std::string trimmed = trimmedText(o);
    if (!trimmed.empty() && job.find(trimmed) != std::string_view::npos) return true;
  }
  return false;
}

using CountyMap = std::map<std::string, std::string, std::less<>>;

// From near to far: 95 in the same region, 65 in the same county, 40 elsewhere, and 80 for a
// record without a region. The record's own numbers replace these when it has them.
std::int64_t familiarity(const LoreEntry& e, bool at, std::string_view personRegion, const CountyMap& counties) {
  if (e.Region.empty()) return famOr(e, "state", 80);
  if (at || equalFold(e.Region, personRegion)) return famOr(e, "local", 95);
  if (!personRegion.empty()) {
    auto mine = counties.find(lowerText(e.Region));
    auto theirs = counties.find(lowerText(personRegion));
    // Both regions must be in the map, and an empty county name does not make two of them
    // neighbours.
    if (mine != counties.end() && !mine->second.empty() && theirs != counties.end() && theirs->second == mine->second)
      return famOr(e, "county", 65);
  }
  return famOr(e, "state", 40);
}

// The id without a trailing "_" and digits: the records of one file or section share it.
std::string_view idGroup(std::string_view id) {
  // "g_economy_12" and "g_economy" share the group "g_economy", while "area7" stays whole for lack
  // of an underscore before the digit. The result is a view into the id, which must outlive it.
  std::size_t end = id.size();
  while (end > 0 && id[end - 1] >= '0' && id[end - 1] <= '9') --end;
  if (end < id.size() && end > 0 && id[end - 1] == '_') return id.substr(0, end - 1);
  return id;
}

}  // namespace

bool loreNamed(const std::vector<std::string>& keywords, std::string_view lowered) {
  for (const auto& k : keywords) {
    std::string keyword = trimmedText(k);
    if (keyword.empty()) continue;
    // Short single words must stand alone, so "fib" is not found in "fibre". Longer ones and
    // phrases may match inside words, which is what lets stems work as keywords.
    bool found = keyword.size() < 5 && keyword.find(' ') == std::string::npos
                     ? wholeWord(lowered, keyword, false)
                     : lowered.find(keyword) != std::string_view::npos;
    if (found) return true;
  }
  return false;
}

// The place must be in lower case; the region comes back with its capitals.
std::string loreRegionOf(std::string_view place) {
  for (auto region : kRegions)
    if (place.find(lowerText(region)) != std::string_view::npos) return std::string(region);
  return "";
}

std::int64_t loreFamiliarity(const LoreEntry& entry, bool at, std::string_view personRegion) {
  return familiarity(entry, at, personRegion, *loreCounties());
}

LoreHits loreForCtx(std::string_view group, std::string_view job, std::string_view place, bool blank,
                    std::string_view lowered, std::string_view text) {
  LoreHits out;
  if (!C()->LoreEnabled) return out;
  const npcs::GameWhen now = npcs::gameNowT();
  const std::string region = loreRegionOf(place);
  // The result holds the list because its hits point at records inside it.
  out.List = loreList();
  const auto counties = loreCounties();
  const bool gang = group.find("GANG") != std::string_view::npos;
  for (const LoreEntry& e : *out.List) {
    if (e.BiosOnly && !blank) continue;
    // Without a known game time nothing expires, and a record still counts at the exact moment of
    // its expiry.
    if (e.Expires != npcs::GameTime{} && now.Ok && now.Time > e.Expires) continue;
    bool named = loreNamed(e.Keywords, lowered);
    // Here the title in the original text decides alone, overruling a match on any other keyword.
    if (named && !e.Keywords.empty() &&
        std::find(kOrdinaryNames.begin(), kOrdinaryNames.end(), e.Keywords.front()) != kOrdinaryNames.end())
      named = wholeWord(text, e.Title, true);
    const bool at = loreAt(e.Places, place);
    const bool jobFits = loreJob(e.Occupations, job);
    if (e.Scope == "faction" && !gang) continue;
    if (e.Scope == "private") continue;
    if (e.Scope == "professional" && !jobFits) continue;
    // The weight: 3 for being named, 2 for a fitting job and 2 for being there. Job and place add
    // up, so the highest is 7.
    double h = 0;
    if (e.Canon == "unverified") {
      if (!named) continue;
      h = 3;
    } else if (named) {
      h = 3;
    }
    // A fitting job strengthens a record but does not bring it in by itself.
    if (jobFits && (named || at)) h += 2;
    if (at && (e.Scope == "local" || e.Keywords.empty() || blank)) h += 2;
    const bool eligible = e.Keywords.empty() || named || (at && e.Scope == "local") || (at && blank);
    // A record without keywords is eligible anywhere, so the test for 0 is what drops it away from
    // its place.
    if (!eligible || h == 0) continue;
    const std::int64_t f = familiarity(e, at, region, *counties);
    if (f < 8) continue;
    // Familiarity scales the score from about 0.4 at 8 up to 1.0 at 100. With importance 0.5,
    // named and familiarity 80, this is 1.0 * 3 * 0.87 = 2.61.
    const double score = (e.Importance + 0.5) * h * (static_cast<double>(f) * 0.65 / 100 + 0.35);
    out.Hits.push_back({&e, score, f});
  }
  std::stable_sort(out.Hits.begin(), out.Hits.end(),
                   [](const LoreHit& a, const LoreHit& b) { return a.Score > b.Score; });
  // Counted after the sort, so the two best of each group stay and one long file cannot crowd out
  // the others.
  std::map<std::string_view, int, std::less<>> perGroup;
  std::vector<LoreHit> kept;
  for (const auto& hit : out.Hits)
    if (++perGroup[idGroup(hit.Entry->ID)] <= 2) kept.push_back(hit);
  out.Hits = std::move(kept);
  return out;
}

}  // namespace corvane::memory
