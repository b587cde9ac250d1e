/*
 * Collects ped model names from files and embedded lists into one table per program, links them to
 * model keys, and reads kind, sex, age, theme and wealth out of a name. resolveModelKeys loads the
 * lists, keys them, then names stored records and gives them their type text. The table's
 * functions take its mutex themselves, and that mutex is not recursive, so none of them may be
 * called while it is held. Name parsing needs no table; pedTypeText turns to it only for a
 * category.
 */
#include "program/persona/pedtype.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <unordered_set>

#include "program/assets/embedded.h"
#include "program/base/jsonfields.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/gamedata/runtimedata.h"
#include "program/npcs/groups.h"
#include "program/npcs/npcstore.h"
#include "program/persona/textutil.h"

namespace corvane::persona {
namespace {

// Keeps empty fields, so positions stay true: "a__x" gives three parts with an empty middle one.
// Even empty input gives one part.
std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = s.find(sep, start);
    out.emplace_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return out;
}

// Only the first character after an optional sign counts, so "01" and "2nd" both pass. The cast is
// needed because isdigit is undefined for negative char values.
bool startsWithNumber(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  return i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]));
}

// The value stored under each key in model_keys.json.
struct ModelEntry {
  std::string Name;
  std::string Category;
  static constexpr auto jsonFields() {
    return std::tuple{field("Name", &ModelEntry::Name), field("Category", &ModelEntry::Category)};
  }
};

}  // namespace

// The model table of a program (a part).
struct ModelTable {
  std::mutex mutex;  // guards names, seen, byKey and loaded
  std::vector<ModelInfo> names;
  // Lower-cased names already taken; it keeps names free of duplicates without a scan.
  std::unordered_set<std::string> seen;
  std::map<std::string, ModelInfo> byKey;
  bool loaded = false;
};

namespace {
ModelTable& table() { return part<ModelTable>(); }

// The caller holds the table mutex. Names are trimmed and lower-cased, those with a blank, comma
// or tab inside are dropped, and the first entry of a name wins, category included.
void addName(ModelTable& t, std::string_view raw, std::string_view category) {
  std::string name = lowerAscii(trimSpace(raw));
  if (name.empty() || name.find_first_of(" ,\t") != std::string::npos || !t.seen.insert(name).second) return;
  t.names.push_back({std::move(name), std::string(category)});
}

// For callers that hold the mutex or know the table is no longer written. Empty and all-zero keys
// stand for no model.
std::string modelNameLocked(ModelTable& t, std::string_view key) {
  if (key.empty() || key.find_first_not_of('0') == std::string_view::npos) return {};
  auto it = t.byKey.find(normKey(key));
  return it == t.byKey.end() ? std::string() : it->second.Name;
}
}  // namespace

std::vector<ModelInfo> parseModelList(std::string_view text) {
  std::vector<ModelInfo> out;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    // An overlong line ends the whole read; entries before it are kept.
    if (line.size() > 64 * 1024) break;
    std::string_view t = trimSpace(line);
    if (t.empty() || t.front() == '#') continue;
    std::size_t bar = t.find('|');
    if (bar == std::string_view::npos) out.push_back({std::string(t), ""});
    else out.push_back({std::string(t.substr(bar + 1)), std::string(t.substr(0, bar))});
  }
  return out;
}

void loadModelNames(const std::filesystem::path& folder) {
  ModelTable& t = table();
  std::lock_guard lock(t.mutex);
  if (t.loaded) return;
  // Set before reading, so missing or unreadable files aren't tried again until resetModelTable.
  t.loaded = true;
  std::vector<std::string> sources;
  if (std::ifstream file(folder / "pedmodels.txt", std::ios::binary); file) {
    std::ostringstream all;
    all << file.rdbuf();
    sources.push_back(all.str());
  }
  // Added after the folder's own file, so a category given there outranks the built-in one for the
  // same name.
  if (auto builtIn = assets::embeddedFile("persona/pedmodels.txt")) sources.emplace_back(*builtIn);
  for (const auto& source : sources)
    for (const auto& entry : parseModelList(source)) addName(t, entry.Name, entry.Category);
  if (auto more = assets::embeddedFile("persona/pedmodels_more.txt")) {
    std::istringstream words{std::string(*more)};
    std::string word;
    while (words >> word) addName(t, word, "");
  }
  addName(t, "player_story000_00", "Player & Protagonists");
  if (std::ifstream file(folder / "model_keys.json", std::ios::binary); file) {
    std::ostringstream all;
    all << file.rdbuf();
    std::map<std::string, ModelEntry> keys;
    auto parsed = parseJsonText(all.str());
    // Decoded into a separate map first, so a malformed file leaves byKey as it was.
    if (parsed && parsed->is_object() && decodeInto(*parsed, keys)) {
      t.byKey.clear();
      for (auto& [key, entry] : keys) t.byKey[key] = {std::move(entry.Name), std::move(entry.Category)};
    }
  }
}

void resolveModelKeys(const std::filesystem::path& folder) {
  // Must come before the lock below, since loadModelNames takes the same mutex.
  loadModelNames(folder);
  ModelTable& t = table();
  {
    // Held for this block only: pedTypeText further down can lock the mutex again through
    // modelCategory, which would deadlock if it were still held.
    std::lock_guard lock(t.mutex);
    // Replaces an entry from model_keys.json that has the same key.
    for (const auto& entry : t.names) t.byKey[modelKeyOf(entry.Name)] = entry;
  }
  // Nothing writes the table after keying, so it is read here without its lock (store lock first).
  std::lock_guard store(npcs::storeMutex());
  for (auto& [key, npc] : npcs::storeMaps().records) {
    if (!npc->ModelName.empty() || npc->ModelKey.empty()) continue;
    npc->ModelName = modelNameLocked(t, npc->ModelKey);
    if (std::string type = pedTypeText(npc->ModelName, npc->Male, npc->Group, npc->PopType); !type.empty())
      npc->PedType = type;
  }
}

std::string modelNameFor(std::string_view key) {
  ModelTable& t = table();
  std::lock_guard lock(t.mutex);
  return modelNameLocked(t, key);
}

std::string modelCategory(std::string_view name) {
  ModelTable& t = table();
  std::lock_guard lock(t.mutex);
  // Scans the keyed entries, so a name that was only listed has no category until resolveModelKeys
  // has run. The comparison is case-sensitive, while listed names are stored in lower case.
  for (const auto& [key, info] : t.byKey)
    if (info.Name == name) return info.Category;
  return {};
}

std::vector<ModelInfo> modelNames() {
  ModelTable& t = table();
  std::lock_guard lock(t.mutex);
  return t.names;
}

void resetModelTable() {
  ModelTable& t = table();
  std::lock_guard lock(t.mutex);
  t.names.clear();
  t.seen.clear();
  t.byKey.clear();
  // Without this the next load would return at once and leave the table empty.
  t.loaded = false;
}

// Reads the name by position, then strips the tail from the end inward.
// "a_f_y_activewear_casual_low_01" gives ambient civilian, female, young; then "01" is dropped,
// "low" becomes Wealth, "activewear" Theme and "casual" Details. Names with fewer than three parts
// yield nothing.
ModelParts parseModelName(std::string_view name) {
  ModelParts p;
  auto parts = split(lowerAscii(name), '_');
  if (parts.size() < 3) return p;
  const std::string& k = parts[0];
  if (k == "a") p.Kind = "ambient civilian";
  else if (k == "s") p.Kind = "service worker / uniformed";
  else if (k == "g") p.Kind = "gang member";
  else if (k == "u") p.Kind = "unique character";
  else if (k == "cs" || k == "ig" || k == "csb") p.Kind = "story character";
  else if (k == "player") p.Kind = "protagonist";
  if (parts[1] == "f") p.Sex = "female";
  else if (parts[1] == "m") p.Sex = "male";
  std::size_t start = 2;
  // Any single letter here takes up the age position, even one that sets no age, so it never ends
  // up in the theme.
  if (parts[2].size() == 1) {
    if (parts[2] == "y") p.Age = "young";
    else if (parts[2] == "m") p.Age = "middle-aged";
    else if (parts[2] == "o") p.Age = "older";
    start = 3;
  }
  std::vector<std::string> d(parts.begin() + static_cast<std::ptrdiff_t>(std::min(start, parts.size())), parts.end());
  // A two-character part in front is skipped and not taken for the theme.
  if (!d.empty() && d.front().size() == 2) d.erase(d.begin());
  // The number has to go first, because the wealth word is only looked for in last place.
  if (!d.empty() && startsWithNumber(d.back())) d.pop_back();
  if (!d.empty() && (d.back() == "low" || d.back() == "mid" || d.back() == "high")) {
    p.Wealth = d.back();
    d.pop_back();
  }
  for (const auto& word : d) {
    if (word.empty() || word == "mixed") continue;
    if (p.Theme.empty()) p.Theme = word;
    else p.Details += (p.Details.empty() ? "" : " ") + word;
  }
  return p;
}

std::string_view populationTypeName(std::int64_t popType) {
  static constexpr std::string_view names[] = {"",          "permanent", "parked", "patrol", "scenario", "ambient",
                                               "permanent", "mission",   "replay", "cached", "tool"};
  // The range check comes before the index, so zero, negative and larger numbers give an empty
  // text.
  return popType >= 1 && popType <= 10 ? names[popType] : std::string_view();
}

// With a name, the parsed parts are used and group and male are ignored; without one, group and
// sex stand in. The example name above with population type 5 ends in "spawned as ambient".
std::string pedTypeText(std::string_view name, bool male, std::string_view group, std::int64_t popType) {
  std::vector<std::string> pieces;
  if (!name.empty()) {
    ModelParts p = parseModelName(name);
    for (const auto* s : {&p.Kind, &p.Sex, &p.Age})
      if (!s->empty()) pieces.push_back(*s);
    if (!p.Theme.empty()) pieces.push_back(p.Details.empty() ? p.Theme : p.Theme + " (" + p.Details + ")");
    if (!p.Wealth.empty()) pieces.push_back("wealth " + p.Wealth);
    // The category only fills in when the name's prefix gave no kind.
    if (p.Kind.empty())
      if (std::string c = lowerAscii(modelCategory(name)); !c.empty()) pieces.push_back(c);
  } else {
    if (std::string text = npcs::groupText(group); !text.empty()) pieces.push_back(text);
    else if (group.starts_with("CIV")) pieces.push_back("civilian");
    else if (!group.empty()) pieces.push_back(lowerAscii(group));
    pieces.push_back(male ? "male" : "female");
  }
  if (auto pop = populationTypeName(popType); !pop.empty()) pieces.push_back("spawned as " + std::string(pop));
  std::string out;
  for (const auto& piece : pieces) out += (out.empty() ? "" : " \u00b7 ") + piece;
  return out;
}

}  // namespace corvane::persona
