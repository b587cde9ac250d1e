// Which knowledge a prompt gets: the match context of a person, the entries that apply to them, and the
// merge with the world-knowledge pack and the places nearby.
#include <algorithm>
#include <set>

#include "program/config/config.h"
#include "program/gamedata/data.h"
#include "program/link/snapshot.h"
#include "program/memory/knowledge_entries.h"
#include "program/memory/knowledge_store.h"
#include "program/memory/lore.h"
#include "program/memory/lore_text.h"
#include "program/memory/nearby_places.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persist.h"
#include "program/templates/actors.h"
#include "program/templates/jinja_eval.h"
#include "program/templates/unicode_case.h"

namespace corvane::memory {
namespace {

// Decides which knowledge texts a person brings to a prompt. knowContext turns the person's record
// and position into cased group, job and place words, and both Knowledge::matches and the pack
// lookup test against those. knowledgeFor ranks matching entries and pack records together by
// score and cuts them by count and bytes, while knowledgeForText draws on the pack alone.
// knowledgeWhy reports the entry test by itself.
constexpr std::string_view kHearsay = "Only vaguely, from what you've heard: ";
constexpr double kPlaceWordsRadius = 2500;

std::string upperText(std::string_view text) { return templates::mapRunes(text, templates::upperRune); }

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// At least one of the words, trimmed and cased by fold, not blank, passes found.
template <class Fold, class Found>
bool anyWord(const std::vector<std::string>& words, Fold fold, Found found) {
  for (const auto& w : words) {
    std::string word = fold(trimmedText(w));
    // An empty word is found in any text, so without this test a blank one would match everybody.
    // A list of blanks alone matches nobody.
    if (!word.empty() && found(word)) return true;
  }
  return false;
}

// Both sides must be in upper case. GANG and SECURITY stand for families: GANG accepts NORTH_GANG,
// but NORTH_GANG accepts only itself.
bool groupMatches(std::string_view wanted, std::string_view group) {
  if (wanted == group) return true;
  if (wanted == "GANG") return contains(group, "GANG");
  if (wanted == "SECURITY") return contains(group, "SECURITY") || group == "REL_GUARD";
  return false;
}

// Zero or less selects the default and does not turn knowledge off, so the casts to an unsigned
// size in the callers get a positive number.
std::int64_t maxTexts(const Config& c) { return c.KnowledgeMax <= 0 ? 12 : c.KnowledgeMax; }
std::int64_t budgetBytes(const Config& c) { return c.KnowledgeBudget <= 0 ? 1600 : c.KnowledgeBudget; }

std::string hitText(const LoreHit& hit) {
  // A familiarity of 39 gets the hearsay lead, 40 does not. Callers measure the returned text, so
  // the lead counts towards their budget.
  return hit.Fam < 40 ? std::string(kHearsay) + hit.Entry->Content : hit.Entry->Content;
}

}  // namespace

// Every filter that is set must pass, one hit within a list is enough, and an empty list lets
// everyone through. The group must come in upper case and the other words in lower case. Words are
// found as parts of the text, so the keyword "car" also hits "scared".
bool Knowledge::matches(std::string_view id, std::string_view group, std::string_view job, std::string_view place,
                        std::string_view lowered) const {
  if (!Enabled) return false;
  if (Keywords && !Keywords->empty() &&
      !anyWord(*Keywords, lowerText, [&](const std::string& k) { return contains(lowered, k); }))
    return false;
  if (!Groups.empty() && !anyWord(Groups, upperText, [&](const std::string& g) { return groupMatches(g, group); }))
    return false;
  if (!Occupations.empty() && !anyWord(Occupations, lowerText, [&](const std::string& o) { return contains(job, o); }))
    return false;
  if (!Places.empty() && !anyWord(Places, lowerText, [&](const std::string& p) { return contains(place, p); }))
    return false;
  if (Condition.empty()) return true;
  templates::Map variables{{"npc", templates::actorInfo(id)}, {"player", templates::playerInfo()}};
  // Rendering comes last, after the plain text tests have ruled out what they can. A condition
  // that fails to render makes the entry not apply.
  auto rendered = templates::renderString("knowledge", "{% if " + Condition + " %}yes{% endif %}", variables);
  return rendered.ok() && trimmedText(rendered.text) == "yes";
}

KnowContext knowContext(std::string_view id) {
  KnowContext c;
  // With an empty context, entries that ask for a group, job or place fail, while those without
  // such filters can still apply.
  if (id.empty() || id == "player") return c;
  npcs::NPC npc = npcs::npcSnapshot(id);
  c.Group = upperText(npc.Group);
  // All job texts are joined into one string, so an entry's job word may be found in any of them.
  std::string job = npc.Occupation + " " + (npc.GameLabel.empty() ? npcs::gameLabel(npc) : npc.GameLabel.str());
  if (npc.Bio && !npc.Bio->Occupation.empty()) job += " " + npc.Bio->Occupation;
  if (npc.Police) job += " police cop officer";
  c.Job = lowerText(job);
  auto world = currentWorld();
  // Without a world snapshot the group and job still count; only the place stays empty.
  if (!world) return c;
  // The player's position stands in for a person who is not in the snapshot.
  double x = world->PlayerState.X, y = world->PlayerState.Y;
  if (const Ped* p = world->ped(id)) {
    x = p->X;
    y = p->Y;
  }
  std::string place = describeLocation(world->PlayerState.Interior > 0, x, y);
  // The distance must be below the radius: a place at 2499 adds its words, one at 2500 does not.
  if (auto near = nearestPlace(x, y); near.Distance < kPlaceWordsRadius)
    place += " " + near.Where.District + " " + near.Where.Region + " " + near.Where.Name;
  c.Place = lowerText(place);
  return c;
}

std::vector<std::string> knowledgeFor(std::string_view id, std::string_view text) {
  const std::string lowered = lowerText(text);
  const KnowContext ctx = knowContext(id);
  // Held to the end of the function, because the candidates are views into this list's strings and
  // a save may publish another meanwhile.
  const KnowledgeListPtr list = knowledgeShared();
  struct Candidate {
    std::string_view text;
    double score;
  };
  std::vector<Candidate> candidates;
  for (const auto& e : *list) {
    if (!e.matches(id, ctx.Group, ctx.Job, ctx.Place, lowered)) continue;
    // Priority 5 with keywords scores 2 + 1.5 + 1 = 4.5, priority 0 without them 2. The extra
    // point goes to entries whose keyword was found, as matches has already turned away the rest.
    double score = 2 + 0.3 * static_cast<double>(e.Priority) + (e.Keywords && !e.Keywords->empty() ? 1 : 0);
    candidates.push_back({e.Content, score});
  }
  const LoreHits lore = loreForCtx(ctx.Group, ctx.Job, ctx.Place, trimmedText(text).empty(), lowered, text);
  std::vector<std::string> loreTexts;
  // Filled completely before the views into it are taken; growing it later could move the strings
  // and leave those views dangling.
  loreTexts.reserve(lore.Hits.size());
  for (const auto& hit : lore.Hits) loreTexts.push_back(hitText(hit));
  for (std::size_t i = 0; i < lore.Hits.size(); ++i) candidates.push_back({loreTexts[i], lore.Hits[i].Score});
  // Stable, so equal scores keep stored order, with entries ahead of pack records.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  auto config = C();
  const auto most = static_cast<std::size_t>(maxTexts(*config));
  const auto budget = static_cast<std::size_t>(budgetBytes(*config));
  std::vector<std::string> out;
  std::set<std::string_view, std::less<>> taken;
  std::size_t total = 0;
  for (const auto& c : candidates) {
    if (out.size() >= most) break;
    // A text that does not fit is skipped and the search goes on: with 1500 of 1600 bytes used,
    // one of 200 is passed over and a later one of 80 still gets in.
    if (taken.contains(c.text) || total + c.text.size() > budget) continue;
    taken.insert(c.text);
    total += c.text.size();
    out.emplace_back(c.text);
  }
  // The nearby line is added outside both limits, so the result can hold one text more than the
  // maximum.
  if (config->KnowledgeNearby)
    if (auto line = nearbyPlacesText(id); !line.empty()) out.push_back(std::move(line));
  return out;
}

// Applies the same test as knowledgeFor but no score or limit, so an entry marked as applying may
// still be cut from a prompt.
Json knowledgeWhy(std::string_view id, std::string_view context) {
  const std::string lowered = lowerText(context);
  const KnowContext ctx = knowContext(id);
  Json out = Json::array();
  for (const auto& e : *knowledgeShared())
    out.push_back(Json{{"id", e.ID}, {"applies", e.matches(id, ctx.Group, ctx.Job, ctx.Place, lowered)}});
  return out;
}

std::vector<std::string> knowledgeForText(std::string_view id, std::string_view text) {
  npcs::NPC npc = npcs::npcSnapshot(id);
  const KnowContext ctx = knowContext(npc.ID.empty() ? id : std::string_view(npc.ID));
  // The place words are left out here, and blank is false even for an empty text, so it is not
  // treated as a biography prompt.
  const LoreHits lore = loreForCtx(ctx.Group, ctx.Job, "", false, lowerText(text), text);
  std::int64_t half = budgetBytes(*C()) / 2;
  // A budget of 1 halves to 0; half the default of 1600 is used then.
  if (half < 1) half = 800;
  std::vector<std::string> out;
  std::size_t total = 0;
  for (const auto& hit : lore.Hits) {
    if (out.size() >= 5) break;
    std::string t = hitText(hit);
    // As in knowledgeFor, a text that is too long is passed over and a shorter one further down
    // may still fit.
    if (total + t.size() > static_cast<std::size_t>(half)) continue;
    total += t.size();
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace corvane::memory
