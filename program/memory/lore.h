#pragma once
// The world-knowledge pack: markdown and JSON files about the game world (the state, its counties and
// regions, named places, brands, institutions, car makers, public figures, kinds of crews, typical jobs
// and live rumours) read into one flat list of records sorted by id, and a map from community names to
// county names. The pack is built into the program (the folder "lore" of its built-in files); a folder
// world_knowledge in the program folder replaces it whole. It loads at its first use and again on a
// reload from the dashboard.
//
// The lore lock guards the published list, the county map and the source text. A published list and map
// are never changed afterwards, so a caller may keep the list it got while a reload runs.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/jsonfields.h"
#include "program/npcs/gameclock.h"

namespace corvane::memory {

// One record of the pack (in memory only; never written).
struct LoreEntry {
  std::string ID;  // its prefix tells the source: county_, g_, r_, p_, e_, f_, o_, d_
  std::string Title;
  std::string Category;
  std::string Content;                   // at most 520 bytes
  std::vector<std::string> Keywords;     // lower case; words that name the thing in a conversation
  std::vector<std::string> Places;       // matched in lower case against a person's place words
  std::vector<std::string> Occupations;  // matched as they are against a person's lower-case job words
  std::vector<std::string> Groups;       // kept for the record; access goes by Scope
  std::string Scope;                     // "public", "local", "faction" or "professional"
  std::string Canon;                     // "official_material", "established_hd_lore", "unverified" or "simulation"
  std::string Region;
  double Importance = 0.5;
  std::map<std::string, std::int64_t, std::less<>> Fam;  // "local", "county", "state" (and "national")
  bool BiosOnly = false;                                 // only for biography prompts
  npcs::GameTime Expires{};                              // game time; zero when it never expires
};

using LoreList = std::shared_ptr<const std::vector<LoreEntry>>;

// The files of one pack: the names of the regular files directly inside a folder of it (README.md left
// out), in byte order, and the bytes of one file by its path inside the pack ("regions/vice_city.md").
struct LoreFiles {
  std::function<std::vector<std::string>(std::string_view folder)> list;
  std::function<std::optional<std::string>(std::string_view path)> read;
};
LoreFiles builtinLoreFiles();
LoreFiles folderLoreFiles(const std::filesystem::path& folder);

// A pack read into its records (sorted by id) and its county map (community in lower case -> county).
struct LorePack {
  std::vector<LoreEntry> Records;
  std::map<std::string, std::string, std::less<>> Counties;
};
LorePack readLorePack(const LoreFiles& files);
// The entity files of a pack (entities/*.json), each record handed to add in file order.
void readLoreEntities(const LoreFiles& files, const std::function<void(LoreEntry)>& add);

// The current list of records; under the lore lock it loads the pack first while the list is empty.
// Any thread.
LoreList loreList();
// Loads the pack again under the lore lock; the number of records.
std::size_t reloadLore();
// {records, source, categories, folder, budget, enabled} for the dashboard.
Json loreStatusInfo();
// The county of a community (trimmed, lower case) in the loaded pack's county map, or "". Loads the pack
// when it is not loaded yet; takes the lore lock.
std::string loreCounty(std::string_view community);
// The loaded pack's county map (loading the pack when needed), taken under the lore lock.
std::shared_ptr<const std::map<std::string, std::string, std::less<>>> loreCounties();
// Forgets the loaded pack (tests).
void clearLore();

// One record chosen for a prompt: its score and how well the person knows it (percent).
struct LoreHit {
  const LoreEntry* Entry = nullptr;  // points into the list given with it
  double Score = 0;
  std::int64_t Fam = 0;
};
struct LoreHits {
  LoreList List;  // keeps the records the hits point at
  std::vector<LoreHit> Hits;
};

// The records that fit a person (their group, job words and place words: the match context of
// the knowledge entries) and a conversation text, best first, at most two of one id group. blank: the
// text is empty after trimming (biography prompts). Any thread.
LoreHits loreForCtx(std::string_view group, std::string_view job, std::string_view place, bool blank,
                    std::string_view lowered, std::string_view text);

// The tests of one record, exposed for their tables.
bool loreNamed(const std::vector<std::string>& keywords, std::string_view lowered);
std::string loreRegionOf(std::string_view place);
std::int64_t loreFamiliarity(const LoreEntry& entry, bool at, std::string_view personRegion);

}  // namespace corvane::memory
