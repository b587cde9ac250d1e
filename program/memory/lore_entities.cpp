// The entity files of the world-knowledge pack: businesses, brands, institutions, car makers, public
// figures, kinds of crews and the typical jobs of each region.
#include <set>

#include "program/memory/lore.h"
#include "program/memory/lore_text.h"

namespace corvane::memory {
namespace {

// The lengths must agree before the loop, because b is indexed by positions of a.
bool foldEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (jsondetail::foldAscii(a[i]) != jsondetail::foldAscii(b[i])) return false;
  return true;
}

// An entity object's member by key in any case; a value of the wrong type reads as missing.
const Json* member(const Json& object, std::string_view key) {
  // The first match in iteration order wins. The pointer leads into the object itself, so it is
  // good for no longer than the object lives unchanged. Callers check for an object first, as the
  // iterator of an array has no key.
  for (auto it = object.begin(); it != object.end(); ++it)
    if (foldEqual(it.key(), key)) return &it.value();
  return nullptr;
}

// An integer is written out in decimal, so an id given as 12 reads the same as "12". A fraction, a
// boolean, a list or a missing member gives an empty string.
std::string text(const Json& object, std::string_view key) {
  const Json* j = member(object, key);
  if (!j) return "";
  if (j->is_string()) return j->get<std::string>();
  if (j->is_number_integer()) return std::to_string(j->get<std::int64_t>());
  return "";
}

// Items that are not strings are skipped and the rest keep their order. A lone string in place of
// a list gives an empty result.
std::vector<std::string> texts(const Json& object, std::string_view key) {
  std::vector<std::string> out;
  const Json* j = member(object, key);
  if (!j || !j->is_array()) return out;
  for (const auto& item : *j)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

// Missing and zero both come back as 0.0, which entityRecord takes as a sign to use its default.
double number(const Json& object, std::string_view key) {
  const Json* j = member(object, key);
  return j && j->is_number() ? j->get<double>() : 0.0;
}

// Takes off a single dot, so a caller can end the sentence with its own. The check for empty comes
// first because back() on an empty string is undefined.
std::string withoutTrailingDot(std::string text) {
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

std::string replaced(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

// Counts the steps from blank to non-blank, so a run of blanks does not add words: "a  b" gives 2
// and an empty text 0.
std::size_t wordCount(std::string_view text) {
  std::size_t n = 0;
  bool in = false;
  for (char c : text) {
    bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (!space && !in) ++n;
    in = !space;
  }
  return n;
}

// The default job words of an entity's category.
std::vector<std::string> categoryJobs(std::string_view category) {
  struct Row {
    std::string_view category;
    std::vector<std::string> jobs;
  };
  // Built once, at the first call. The category has to match in its exact spelling and case; an
  // unknown one gets the same empty list as the last row.
  static const std::vector<Row> rows = {
      {"Technology and Digital Services", {"developer", "engineer", "influencer", "tech", "student"}},
      {"Banking and Finance", {"bank", "accountant", "finance", "broker", "security", "guard"}},
      {"Food and Restaurants", {"cook", "chef", "server", "waiter", "waitress", "food", "restaurant"}},
      {"Beverages", {"bartender", "bar", "server", "waitress"}},
      {"Retail and Consumer Goods", {"clerk", "cashier", "store", "shop", "retail"}},
      {"Entertainment and Media", {"journalist", "reporter", "musician", "producer", "influencer", "model", "actor"}},
      {"Leonida Businesses", {}},
  };
  for (const auto& row : rows)
    if (row.category == category) return row.jobs;
  return {};
}

// The records of one file's list of objects through the common rule; nothing for one that does not read.
std::optional<Json> readJson(const LoreFiles& files, std::string_view path) {
  auto bytes = files.read(path);
  if (!bytes) return std::nullopt;
  auto parsed = parseJsonText(*bytes);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

// The common rule of an entity record; nothing for a nameless or private object.
std::optional<LoreEntry> entityRecord(const Json& object, std::string_view category, double defaultImportance) {
  // This test has to precede the member lookups, which expect an object.
  if (!object.is_object()) return std::nullopt;
  const std::string name = text(object, "name");
  // One of the two fields being "private" is enough to drop the object.
  if (name.empty() || text(object, "knowledgeScope") == "private" || text(object, "descriptionAccess") == "private")
    return std::nullopt;
  LoreEntry e;
  std::string id = text(object, "id");
  // An object without an id takes one from its name, so renaming it changes the record's ID too.
  e.ID = "e_" + (id.empty() ? loreSlug(name) : id);
  e.Title = name;
  e.Category = std::string(category);
  e.Content = name + ": " + withoutTrailingDot(text(object, "description")) + ".";
  // The bare name has to stay the first keyword: loreForCtx compares the front one with its list
  // of names that are also ordinary words.
  const std::string first = lowerText(loreStripParen(name));
  e.Keywords.push_back(first);
  if (auto acronym = loreAcronym(name); !acronym.empty()) e.Keywords.push_back(acronym);
  if (auto inside = loreParen(name); !inside.empty()) e.Keywords.push_back(lowerText(inside));
  // A second spelling for people who type without punctuation: apostrophes vanish and hyphens
  // become blanks, so "joe's drive-in" also gives "joes drive in".
  std::string plain;
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (first[i] == '\'') continue;
    // The curly apostrophe takes three bytes in UTF-8. Two are skipped here and the third by the
    // loop's own increment.
    if (first.compare(i, 3, "\u2019") == 0) {
      i += 2;
      continue;
    }
    plain += first[i] == '-' ? ' ' : first[i];
  }
  if (plain != first) e.Keywords.push_back(plain);
  // Listed keywords of three bytes or fewer are dropped: "bar" goes, "bars" stays. The name and
  // its acronym were added above without this limit.
  for (const auto& k : texts(object, "keywords"))
    if (k.size() > 3) e.Keywords.push_back(lowerText(k));
  e.Scope = text(object, "knowledgeScope");
  if (e.Scope.empty()) e.Scope = "public";
  e.Canon = text(object, "canonStatus");
  e.Region = text(object, "region");
  const double importance = number(object, "importance");
  // Zero, a negative value or no value at all takes the caller's default.
  e.Importance = importance > 0 ? importance : defaultImportance;
  // The keys are kept as written, and familiarity() later looks for "local", "county" and "state"
  // among them. Fractions are cut toward zero, so 69.9 becomes 69.
  if (const Json* fam = member(object, "familiarity"); fam && fam->is_object())
    for (auto it = fam->begin(); it != fam->end(); ++it)
      if (it.value().is_number()) e.Fam[it.key()] = static_cast<std::int64_t>(it.value().get<double>());
  // Looks up the object's own category, not the parameter, so an institution can gain job words
  // although its record is filed under "Institutions".
  e.Occupations = categoryJobs(text(object, "category"));
  // The words are brought to the form loreJob searches for inside a job text: "Bank_Teller"
  // becomes "bank teller".
  for (const auto& job : texts(object, "relevantOccupations"))
    e.Occupations.push_back(replaced(lowerText(job), '_', ' '));
  // Without a region the record has no places, so loreAt cannot place anyone at it.
  if (!e.Region.empty()) e.Places = {lowerText(e.Region)};
  return e;
}

// The businesses are read first so that they win: a brand with an ID already taken is passed over,
// and so is one whose name opens a business name.
void readBusinessesAndBrands(const LoreFiles& files, const std::function<void(LoreEntry)>& add) {
  std::set<std::string, std::less<>> taken;
  std::vector<std::string> businessNames;  // lower case, of the businesses taken
  for (std::string_view file : {"entities/businesses.json", "entities/brands.json"}) {
    const bool brands = file == "entities/brands.json";
    auto list = readJson(files, file);
    if (!list || !list->is_array()) continue;
    for (const auto& object : *list) {
      std::string category = object.is_object() ? text(object, "category") : "";
      // For something that is not an object the category is empty and entityRecord returns
      // nothing, so the loop simply moves on.
      auto e = entityRecord(object, category.empty() ? "Brands" : category, 0.4);
      if (!e || taken.contains(e->ID)) continue;
      const std::string lowerName = lowerText(e->Title);
      // With the business "acme bank" taken, the brand "acme" is dropped. The added blank keeps
      // the match to whole words, so "acme" survives next to "acmeland bank".
      if (brands && std::any_of(businessNames.begin(), businessNames.end(),
                                [&](const std::string& business) { return business.starts_with(lowerName + " "); }))
        continue;
      // The ID and name are noted before add() receives the moved record, and a dropped brand
      // leaves no trace in either list.
      taken.insert(e->ID);
      if (!brands) businessNames.push_back(lowerName);
      add(std::move(*e));
    }
  }
}

// Gives one record that names the kinds of crews together, then one for each object in the
// regional list. The two parts are independent: a missing list of kinds does not stop the regions.
void readFactions(const LoreFiles& files, const std::function<void(LoreEntry)>& add) {
  auto doc = readJson(files, "entities/factions.json");
  if (!doc || !doc->is_object()) return;
  std::vector<std::string> kinds;
  if (const Json* archetypes = member(*doc, "archetypes"); archetypes && archetypes->is_array())
    for (const auto& a : *archetypes)
      if (a.is_object()) kinds.push_back(lowerText(text(a, "name")));
  if (!kinds.empty()) {
    LoreEntry e;
    e.ID = "f_kinds";
    e.Title = "Crews";
    e.Category = "Crime";
    std::string names;
    for (std::size_t i = 0; i < kinds.size(); ++i) names += (i ? ", " : "") + kinds[i];
    e.Content = "The kinds of outfits working Leonida: " + names +
                ". Who's in what is never something you assume from how someone looks.";
    // "smuggl" is a stem. loreNamed looks for keywords of five or more letters inside words, so it
    // meets "smuggler" and "smuggling", while "gang" must stand alone.
    e.Keywords = {"gang", "crew", "cartel", "turf", "beef", "set", "outfit", "smuggl", "who runs"};
    e.Groups = {"GANG"};
    // With this scope loreForCtx passes the record over unless the person's group contains "GANG".
    e.Scope = "faction";
    e.Canon = "simulation";
    e.Importance = 0.5;
    add(std::move(e));
  }
  const Json* regional = member(*doc, "regionalContext");
  if (!regional || !regional->is_array()) return;
  for (const auto& r : *regional) {
    if (!r.is_object()) continue;
    const std::string region = text(r, "region");
    std::string description = text(r, "description");
    // What follows the first semicolon is cut off: "bikers hold the docks; details unsettled"
    // keeps "bikers hold the docks".
    if (auto semicolon = description.find(';'); semicolon != std::string::npos) description.resize(semicolon);
    LoreEntry e;
    e.ID = "f_" + loreSlug(region);
    e.Title = region + " crews";
    e.Category = "Crime";
    e.Content = region + ": " + trimmedText(description) + " (locals know of it; nobody names names).";
    e.Keywords = {"gang", "biker", "motorcycle", "club", "crew"};
    // Together with the "local" scope this lets the record in for someone standing in the region,
    // even when no keyword was said.
    e.Places = {lowerText(region)};
    e.Scope = "local";
    e.Canon = text(r, "canonStatus");
    e.Region = region;
    e.Importance = 0.5;
    add(std::move(e));
  }
}

// The pools are an object keyed by region name, unlike the regional list of the factions, which is
// an array.
void readJobPools(const LoreFiles& files, const std::function<void(LoreEntry)>& add) {
  auto doc = readJson(files, "entities/occupations.json");
  if (!doc || !doc->is_object()) return;
  const Json* pools = member(*doc, "regionalPools");
  if (!pools || !pools->is_object()) return;
  for (auto it = pools->begin(); it != pools->end(); ++it) {
    const std::string region = it.key();
    std::string jobs;
    if (it.value().is_array())
      for (const auto& job : it.value())
        if (job.is_object()) jobs += (jobs.empty() ? "" : ", ") + lowerText(text(job, "name"));
    LoreEntry e;
    e.ID = "o_" + loreSlug(region);
    e.Title = "Jobs in " + region;
    e.Category = "Work";
    e.Content = "Typical jobs around " + region + ": " + jobs + ".";
    // The record has no keywords, so its place is what gives it a score in loreForCtx; elsewhere
    // its weight stays 0 and it is dropped.
    e.Places = {lowerText(region)};
    e.Scope = "local";
    e.Canon = "simulation";
    e.Region = region;
    // In its own region the score comes to (0.3 + 0.5) * 2 * 1.0 = 1.6, low enough to stand behind
    // most named records.
    e.Importance = 0.3;
    // The jobs of where a person stands are as familiar as the region itself.
    e.Fam = {{"local", 100}};
    // loreForCtx passes such a record over unless it is called with blank set.
    e.BiosOnly = true;
    add(std::move(e));
  }
}

}  // namespace

// The order of reading matters for records with equal IDs: readLorePack sorts by ID with a stable
// sort, so these stay in the order they were added.
void readLoreEntities(const LoreFiles& files, const std::function<void(LoreEntry)>& add) {
  readBusinessesAndBrands(files, add);
  // make turns one object into a record, or into nothing to leave it out. A file that is absent or
  // holds no list adds nothing, and the next files are still read.
  auto eachObject = [&](std::string_view file, auto&& make) {
    auto list = readJson(files, file);
    if (!list || !list->is_array()) return;
    for (const auto& object : *list)
      if (auto e = make(object)) add(std::move(*e));
  };
  eachObject("entities/institutions.json", [](const Json& o) -> std::optional<LoreEntry> {
    // A simulated institution needs a description of at least three words: "City bank" is left
    // out, "City bank branch" stays, and a missing description counts as 0 words.
    if (o.is_object() && text(o, "canonStatus") == "simulation" && wordCount(text(o, "description")) <= 2)
      return std::nullopt;
    return entityRecord(o, "Institutions", 0.5);
  });
  eachObject("entities/vehicle_manufacturers.json", [](const Json& o) -> std::optional<LoreEntry> {
    auto e = entityRecord(o, "Cars", 0.35);
    if (!e) return e;
    // Replaces the common sentence. The description is lowered because it now runs on after the
    // colon.
    e->Content = e->Title + " makes cars: " + lowerText(withoutTrailingDot(text(o, "description"))) + ".";
    // This replaces the whole list, including any relevantOccupations that entityRecord took from
    // the object.
    e->Occupations = {"mechanic", "dealer", "valet", "driver", "racer", "car"};
    return e;
  });
  eachObject("entities/public_figures.json", [](const Json& o) -> std::optional<LoreEntry> {
    auto e = entityRecord(o, "People", 0.55);
    if (!e) return e;
    // The closing sentence is part of the record's content, so it travels with the description
    // wherever the record is used.
    e->Content = e->Title + " (public figure): " + withoutTrailingDot(text(o, "description")) +
                 ". You only know their public reputation, not them personally.";
    return e;
  });
  readFactions(files, add);
  readJobPools(files, add);
}

}  // namespace corvane::memory
