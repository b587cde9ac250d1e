// Reading the world-knowledge pack into records, and the store that publishes them.
#include <algorithm>
#include <array>
#include <mutex>
#include <system_error>

#include "platform/files.h"
#include "program/assets/embedded.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/timestamp.h"
#include "program/config/config.h"
#include "program/memory/lore.h"
#include "program/memory/lore_text.h"
#include "program/templates/jinja_value.h"

namespace corvane::memory {
namespace {

using CountyMap = std::map<std::string, std::string, std::less<>>;

// Readers copy a shared pointer under the lock and then work without it. A load replaces the
// pointers and never edits what they lead to, so a list already handed out stays whole until its
// last holder lets go.
struct LoreStore {
  std::mutex mutex;  // the lore lock: guards list, counties and source, and is held for a whole load
  // Starts as an empty list, not as null, so it can be dereferenced at once. Being empty is also
  // the sign by which loreList() knows that it has to load.
  LoreList list = std::make_shared<const std::vector<LoreEntry>>();
  std::shared_ptr<const CountyMap> counties = std::make_shared<const CountyMap>();
  std::string source;
};

LoreStore& store() { return part<LoreStore>(); }

// The length is compared first, since the unsigned subtraction would wrap around for a suffix
// longer than the text.
bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// A name that does not end in the suffix comes back whole.
std::string withoutSuffix(std::string_view name, std::string_view suffix) {
  return std::string(endsWith(name, suffix) ? name.substr(0, name.size() - suffix.size()) : name);
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The separator stands between items and not at the ends; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

// The views point at string literals, which live as long as the program, so the table can hold
// them without copies.
struct GlobalFile {
  std::string_view file;
  std::string_view category;
  double importance;
  std::vector<std::string_view> keywords;
};

// The table decides which global files are read. Its keywords must be in lower case, as they are
// searched for in lowered text, and some are stems: "politic" meets both "politics" and
// "politician".
const std::vector<GlobalFile>& globalFiles() {
  static const std::vector<GlobalFile> table = {
      {"world_context.md",
       "Leonida",
       0.55,
       {"leonida", "this state", "the state", "america", "the country", "spanish", "language", "immigrant", "tourist",
        "rich people", "poor", "inequality"}},
      {"culture_and_society.md",
       "Everyday life",
       0.45,
       {"hobby", "sports", "game", "music", "gym", "fitness", "social media", "followers", "post it", "viral", "dating",
        "relationship", "family", "religion", "church", "slang"}},
      {"economy.md",
       "Money",
       0.5,
       {"job", "work", "rent", "mortgage", "bills", "debt", "salary", "paid", "broke", "afford", "economy", "unemploy",
        "income", "make a year", "money"}},
      {"environment.md",
       "Weather",
       0.45,
       {"weather", "heat", "humid", "storm", "hurricane", "rain", "flood", "gator", "alligator", "mosquito", "wildlife",
        "swamp"}},
      {"government_and_law.md", "Law", 0.55, {"police",   "cops",        "vcpd",     "sheriff", "fib",
                                              "iaa",      "coast guard", "law",      "court",   "jail",
                                              "prison",   "arrest",      "lawyer",   "politic", "vote",
                                              "election", "government",  "governor", "mayor",   "ambulance",
                                              "hospital", "bribe"}},
      {"criminal_underworld.md",
       "Crime",
       0.5,
       {"gang", "crew", "cartel", "drug", "smuggl", "mob", "crime", "criminal", "hustle", "extortion", "gambling",
        "robbery", "heist", "dealer"}},
      {"united_states.md",
       "The wider world",
       0.4,
       {"los santos", "san andreas", "vinewood", "liberty city", "alderney", "north yankton", "blaine", "ludendorff",
        "cuba", "haiti", "jamaica", "colombia", "mexico", "canada", "brazil", "out of state", "back home"}},
  };
  return table;
}

// One pass fills two things: the map from community to county, which familiarity() uses to tell
// neighbouring regions, and one record for each county that has communities.
void readCounties(const LoreFiles& files, CountyMap& counties, const std::function<void(LoreEntry)>& add) {
  for (const auto& name : files.list("counties")) {
    auto bytes = files.read("counties/" + name);
    if (!bytes) continue;
    LoreDoc doc = parseLoreMD(*bytes);
    std::string county = trimmedText(doc.Title);
    std::vector<std::string> communities;
    for (const auto& section : doc.Sections)
      for (const auto& bullet : section.Bullets) {
        std::string lower = lowerText(bullet);
        // Bullets with these words count as remarks, not as names of communities. The cut-off
        // "communit" covers singular and plural.
        if (contains(lower, "communit") || contains(lower, "region")) continue;
        communities.push_back(bullet);
        // The key is in lower case because the lookups use lowered names. A community listed under
        // two counties ends with the one read last, which is settled by the sorted file list.
        counties[lower] = county;
      }
    if (communities.empty()) continue;
    LoreEntry e;
    e.ID = "county_" + withoutSuffix(name, ".md");
    e.Title = county;
    e.Category = "Leonida";
    e.Content = county + " takes in " + joined(communities, ", ") + ".";
    e.Keywords = {lowerText(county)};
    e.Scope = "public";
    // This mark makes loreForCtx take the record when the county is named, and not merely because
    // someone stands there.
    e.Canon = "unverified";
    e.Importance = 0.25;
    add(std::move(e));
  }
}

// Each file gives a record for its introduction and one for each section that is not left out. The
// IDs share the stem "g_" plus the file name, by which loreForCtx limits how many enter a prompt.
void readGlobals(const LoreFiles& files, const std::function<void(LoreEntry)>& add) {
  for (const auto& g : globalFiles()) {
    auto bytes = files.read("global/" + std::string(g.file));
    if (!bytes) continue;
    LoreDoc doc = parseLoreMD(*bytes);
    // The title goes into the records made below, so a document without one is skipped.
    if (doc.Title.empty()) continue;
    const std::string base = withoutSuffix(g.file, ".md");
    // Fills in what the records of one file have in common; the caller still has to set keywords
    // and importance.
    auto record = [&](std::string id, std::string title, std::string content) {
      LoreEntry e;
      e.ID = std::move(id);
      e.Title = std::move(title);
      e.Category = std::string(g.category);
      e.Content = std::move(content);
      e.Scope = "public";
      e.Canon = "established_hd_lore";
      return e;
    };
    if (!doc.Intro.empty()) {
      // The introduction stands for the whole subject and so gets the full keyword list, while a
      // section gets just those that occur in it.
      LoreEntry e = record("g_" + base, doc.Title, doc.Intro);
      for (auto k : g.keywords) e.Keywords.emplace_back(k);
      e.Importance = g.importance;
      add(std::move(e));
    }
    // The index counts skipped sections too, so an ID gives the section's position in the
    // document. Inserting a section shifts the IDs of those after it.
    for (std::size_t i = 0; i < doc.Sections.size(); ++i) {
      const LoreSection& s = doc.Sections[i];
      std::string lowerTitle = lowerText(s.Title);
      // Sections with exactly these titles, in any case, give no record.
      if (lowerTitle == "continuity" || lowerTitle == "speech" || lowerTitle == "setting") continue;
      std::string content = s.Text;
      if (!s.Bullets.empty()) content += " " + joined(s.Bullets, "; ") + ".";
      LoreEntry e = record("g_" + base + "_" + std::to_string(i), doc.Title + ": " + s.Title, trimmedText(content));
      e.Keywords = loreWords(s.Title);
      // Title, text and bullets are searched together, so a keyword found in a bullet alone still
      // attaches to the section.
      std::string haystack = lowerText(s.Title + " " + s.Text + " " + joined(s.Bullets, " "));
      for (auto k : g.keywords)
        if (contains(haystack, k)) e.Keywords.emplace_back(k);
      // A little below the introduction: a file at 0.5 gives its sections 0.45, so with equal
      // weight and familiarity the introduction comes first.
      e.Importance = g.importance * 0.9;
      add(std::move(e));
    }
  }
}

// Each file gives a record for every usable place bullet, then one for the region itself, whose
// text also takes in the local topics.
void readRegions(const LoreFiles& files, const std::function<void(LoreEntry)>& add) {
  for (const auto& name : files.list("regions")) {
    auto raw = files.read("regions/" + name);
    if (!raw) continue;
    LoreDoc doc = parseLoreMD(*raw);
    // The status is read from the raw text and holds for the region and its places alike.
    const std::string status = loreStatus(*raw);
    const std::string& region = doc.Title;
    // The file name gives a second spelling of the region, so "lake_leonida.md" answers to "lake
    // leonida" whatever the title says.
    std::string spaced = withoutSuffix(name, ".md");
    std::replace(spaced.begin(), spaced.end(), '_', ' ');
    std::string text = doc.Intro;
    for (const auto& s : doc.Sections) {
      std::string lowerTitle = lowerText(s.Title);
      // Topics are tested first, so a section whose title holds both words is read as topics and
      // its bullets give no places.
      if (contains(lowerTitle, "topic")) {
        text += " Locals talk about: " + lowerText(joined(s.Bullets, ", ")) + ".";
      } else if (contains(lowerTitle, "place")) {
        for (const auto& bullet : s.Bullets) {
          // The first colon parts name from description: "Pier: open from 9:00" gives "Pier" and
          // "open from 9:00". A bullet without a colon is skipped.
          std::size_t colon = bullet.find(':');
          if (colon == std::string::npos) continue;
          std::string place = trimmedText(bullet.substr(0, colon));
          std::string description = bullet.substr(colon + 1);
          std::string lowerDescription = lowerText(description);
          // Places still marked as unsettled in their description stay out of the pack.
          if (contains(lowerDescription, "verify") || contains(lowerDescription, "proposed")) continue;
          LoreEntry e;
          e.ID = "p_" + loreSlug(place);
          e.Title = place;
          e.Category = "Places";
          e.Content = place + ": " + trimmedText(description);
          e.Keywords = {lowerText(place)};
          if (auto acronym = loreAcronym(place); !acronym.empty()) e.Keywords.push_back(acronym);
          // The capitals may stay, since loreAt lowers each place before it compares.
          e.Places = {loreStripParen(place)};
          e.Scope = "local";
          e.Canon = status;
          e.Region = region;
          // Named by someone standing there, the place scores (0.6 + 0.5) * 5 * 0.9675, about
          // 5.32, in loreForCtx.
          e.Importance = 0.6;
          e.Fam = {{"local", 95}, {"county", 70}, {"state", 45}, {"national", 10}};
          add(std::move(e));
        }
      }
    }
    // The region's own record comes after the loop because its text is complete only then.
    LoreEntry e;
    e.ID = "r_" + loreSlug(spaced);
    e.Title = region;
    e.Category = "Regions";
    e.Content = region + ": " + text;
    e.Keywords = {lowerText(region), spaced};
    // Title and file name serve as places too, so a place text with either spelling counts as
    // being in the region.
    e.Places = e.Keywords;
    e.Scope = "local";
    e.Canon = status;
    e.Region = region;
    e.Importance = 0.7;
    e.Fam = {{"local", 100}, {"county", 70}, {"state", 45}, {"national", 15}};
    add(std::move(e));
  }
}

// Turns each object of a live file that has a summary into a record, which may carry an expiry
// time.
void readLive(const LoreFiles& files, const std::function<void(LoreEntry)>& add) {
  for (const auto& name : files.list("dynamic")) {
    if (!endsWith(name, ".json")) continue;
    auto bytes = files.read("dynamic/" + name);
    if (!bytes) continue;
    auto parsed = parseJsonText(*bytes);
    if (!parsed || !parsed->is_array()) continue;
    // One item that is not an object rejects the whole file before any record is added, so a file
    // is never taken in part.
    if (!std::all_of(parsed->begin(), parsed->end(), [](const Json& j) { return j.is_object(); })) continue;
    const std::string base = withoutSuffix(name, ".json");
    std::size_t i = 0;
    for (const Json& object : *parsed) {
      // Counted before the summary is checked, so the number in the ID is the object's position in
      // the file even when earlier objects were skipped.
      const std::size_t number = i++;
      // Keys must match exactly here, unlike in the entity files, where member() ignores case.
      auto text = [&](std::string_view key) {
        auto it = object.find(key);
        return it == object.end() ? std::string() : templates::jString(templates::jValue(*it));
      };
      auto real = [&](std::string_view key) {
        auto it = object.find(key);
        return it == object.end() ? 0.0 : templates::jFloat(templates::jValue(*it));
      };
      std::string summary = text("summary");
      if (summary.empty()) continue;
      const double confidence = real("confidence");
      LoreEntry e;
      e.ID = "d_" + base + "_" + std::to_string(number);
      e.Title = base;
      e.Category = "Live";
      e.Scope = text("knowledgeScope");
      if (e.Scope.empty()) e.Scope = "public";
      e.Canon = "simulation";
      e.Region = text("region");
      // Above the 0.7 of a region and the 0.6 of a place, so live news outranks them at equal
      // weight and familiarity.
      e.Importance = 0.8;
      // A confidence of 0.6 marks the text as hearsay and 0.7 does not. A missing confidence reads
      // as 0 and leaves it unmarked, unless the file name holds "rumour", which marks the whole
      // file.
      const bool hearsay = contains(base, "rumour") || (confidence > 0 && confidence < 0.7);
      e.Content = (hearsay ? "Word going around (could be wrong): " : "") + summary;
      if (!e.Region.empty()) e.Places = {lowerText(e.Region)};
      e.Keywords = loreWords(e.Content);
      // A time that is missing, unreadable or zero leaves Expires at its default, which loreForCtx
      // takes as no expiry.
      if (auto at = parseTime(text("expiresAt")); at && !at->isZero())
        e.Expires = npcs::GameTime(std::chrono::duration_cast<std::chrono::microseconds>(at->at().time_since_epoch()));
      add(std::move(e));
    }
  }
}

// The source of the pack: the program folder's world_knowledge folder when there is one, else the
// built-in pack.
std::pair<LoreFiles, std::string> loreSource() {
  std::filesystem::path folder = programFolder() / "world_knowledge";
  std::error_code ec;
  // The error code keeps an unreachable folder from throwing; it then counts as absent. The choice
  // is for the whole pack: files missing from the folder are not filled in from the built-in one.
  if (std::filesystem::is_directory(folder, ec)) return {folderLoreFiles(folder), folder.string()};
  return {builtinLoreFiles(), "built in"};
}

// With the lore lock held.
void loadLoreLocked(LoreStore& s) {
  auto [files, source] = loreSource();
  // The reading is finished before the store is touched, so an exception on the way leaves the
  // earlier list, counties and source in place.
  LorePack pack = readLorePack(files);
  s.list = std::make_shared<const std::vector<LoreEntry>>(std::move(pack.Records));
  s.counties = std::make_shared<const CountyMap>(std::move(pack.Counties));
  s.source = source;
  logf("world knowledge: {} lore records ({})", s.list->size(), s.source);
}

}  // namespace

LoreFiles builtinLoreFiles() {
  LoreFiles files;
  files.list = [](std::string_view folder) {
    std::vector<std::string> out;
    for (const auto& f : assets::embeddedFolder("lore/" + std::string(folder))) {
      // A slash means the file lies in a subfolder, so just the files directly in the folder are
      // listed.
      if (f.path.find('/') != std::string_view::npos || f.path == "README.md") continue;
      out.emplace_back(f.path);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  // The return type is spelled out because the two returns, nullopt and a string, have different
  // types.
  files.read = [](std::string_view path) -> std::optional<std::string> {
    auto bytes = assets::embeddedFile("lore/" + std::string(path));
    if (!bytes) return std::nullopt;
    return std::string(*bytes);
  };
  return files;
}

LoreFiles folderLoreFiles(const std::filesystem::path& folder) {
  LoreFiles files;
  // The folder is captured by value, since the functions outlive the path they were made from:
  // loreSource() returns them after its own variable is gone.
  files.list = [folder](std::string_view sub) {
    std::vector<std::string> out;
    std::error_code ec;
    // A missing folder sets the error code and gives an empty list. Stepping with increment(ec)
    // keeps a failure midway from throwing; the names found so far are kept.
    for (std::filesystem::directory_iterator it(folder / sub, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code kind;
      if (!it->is_regular_file(kind)) continue;
      std::string name = it->path().filename().string();
      if (name != "README.md") out.push_back(std::move(name));
    }
    // Directories are walked in no fixed order, and the order decides which county wins a
    // community listed twice.
    std::sort(out.begin(), out.end());
    return out;
  };
  files.read = [folder](std::string_view path) {
    return platform::readWholeFile(folder / std::filesystem::path(path));
  };
  return files;
}

// The readers hand their records to one add function, which applies the rules common to all of
// them. Nothing is shared with the store, so this needs no lock.
LorePack readLorePack(const LoreFiles& files) {
  LorePack pack;
  auto add = [&pack](LoreEntry e) {
    // Private and empty records end here and never reach the list.
    if (e.Scope == "private" || trimmedText(e.Content).empty()) return;
    // Zero means that no importance was given, and takes the middle value.
    if (e.Importance == 0) e.Importance = 0.5;
    e.Content = trimLore(e.Content, 520);
    pack.Records.push_back(std::move(e));
  };
  readCounties(files, pack.Counties, add);
  readGlobals(files, add);
  readRegions(files, add);
  readLoreEntities(files, add);
  readLive(files, add);
  // Sorting by ID gives a fixed order whatever was read first. It also settles ties in loreForCtx,
  // whose stable sort keeps this order among equal scores.
  std::stable_sort(pack.Records.begin(), pack.Records.end(),
                   [](const LoreEntry& a, const LoreEntry& b) { return a.ID < b.ID; });
  return pack;
}

// The first call loads the pack and later ones share the result. As emptiness is the test, a pack
// without records is read again at the next call. The mutex is not recursive, so nothing run
// during a load may call back here.
LoreList loreList() {
  auto& s = store();
  std::lock_guard lock(s.mutex);
  if (s.list->empty()) loadLoreLocked(s);
  return s.list;
}

// Loads even when a list is present. Holders of the earlier list keep it, while later calls to
// loreList() get the new one.
std::size_t reloadLore() {
  auto& s = store();
  std::lock_guard lock(s.mutex);
  loadLoreLocked(s);
  return s.list->size();
}

Json loreStatusInfo() {
  // Has to come before the lock below, since loreList() takes the same mutex. It also makes sure
  // that the source has been set.
  LoreList list = loreList();
  std::string source;
  {
    auto& s = store();
    std::lock_guard lock(s.mutex);
    source = s.source;
  }
  Json categories = Json::object();
  std::map<std::string, std::int64_t> counts;
  for (const auto& e : *list) ++counts[e.Category];
  for (const auto& [category, n] : counts) categories[category] = n;
  auto config = C();
  return Json{{"records", list->size()},           {"source", source},
              {"categories", categories},          {"folder", (programFolder() / "world_knowledge").string()},
              {"budget", config->KnowledgeBudget}, {"enabled", config->LoreEnabled}};
}

// The community must be given in lower case, like the keys of the map. An unknown one gives an
// empty string.
std::string loreCounty(std::string_view community) {
  (void)loreList();
  auto& s = store();
  std::lock_guard lock(s.mutex);
  auto it = s.counties->find(community);
  return it == s.counties->end() ? std::string() : it->second;
}

// The map is shared and not copied, and stays valid for its holder through a reload or
// clearLore().
std::shared_ptr<const CountyMap> loreCounties() {
  (void)loreList();
  auto& s = store();
  std::lock_guard lock(s.mutex);
  return s.counties;
}

void clearLore() {
  auto& s = store();
  std::lock_guard lock(s.mutex);
  // The empty list makes the next loreList() load again, so this forgets the pack without
  // switching it off.
  s.list = std::make_shared<const std::vector<LoreEntry>>();
  s.counties = std::make_shared<const CountyMap>();
  s.source.clear();
}

}  // namespace corvane::memory
