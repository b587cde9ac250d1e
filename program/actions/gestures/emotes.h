#pragma once
// Emotes: the game's ambient scenarios that a person plays to underline a line. The catalogue (hash,
// group, label) is fixed data; searchEmotes scores it against the words of a request, playEmote chooses
// (by name or with a small model call), sends ACT scenario (or first sends the person to a spot for a
// furniture emote) and keeps every search in a log of the last 500.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "program/base/clock.h"
#include "program/base/jsonfields.h"
#include "program/base/timestamp.h"

namespace corvane::actions {

// The catalogue's groups by index, and whether the search looks at each (the protagonists' own
// scenarios, vehicles, swimming and animals are listed but never searched).
inline constexpr int kEmoteGroupCount = 19;
std::string_view emoteGroupName(int group);
bool emoteGroupSearched(int group);
// The group's index by its name; -1 when there is none of that name.
int emoteGroupIndex(std::string_view name);

struct EmoteRow {
  std::uint32_t Hash = 0;
  int Group = 0;
  std::string Name{};
};
using EmoteCatalogue = std::vector<EmoteRow>;

// Rows of "hash<TAB>group<TAB>name" lines ('#' starts a comment); a line with a bad hash or an unknown
// group is skipped.
EmoteCatalogue parseEmoteCatalogue(std::string_view text);
// The program's catalogue: the built-in one unless a test or benchmark replaced it. Any task; the list
// handed out never changes.
std::shared_ptr<const EmoteCatalogue> emoteCatalogue();
void useEmoteCatalogue(EmoteCatalogue rows);

// Every catalogue row as {"hash", "group", "name"}, in catalogue order.
Json emoteListRows();

// "0x%08X".
std::string emoteHashText(std::uint32_t hash);
// The hash of "0x..." text (any case); nothing for other text.
std::optional<std::uint32_t> parseEmoteHash(std::string_view text);

// Whether a lower-cased label needs a seat, a wall, a counter, a vehicle ...
bool needsFurniture(std::string_view lowerLabel);

struct EmoteHit {
  std::string Hash{};
  std::string Name{};
  std::string Group{};
  std::int64_t Score = 0;
  static constexpr auto jsonFields() {
    return std::tuple{field("hash", &EmoteHit::Hash), field("name", &EmoteHit::Name), field("group", &EmoteHit::Group),
                      field("score", &EmoteHit::Score)};
  }
};

struct EmoteSearch {
  std::int64_t ID = 0;
  corvane::Time Time{};
  std::string Who{};
  std::string Line{};
  std::string Query{};
  std::vector<EmoteHit> Candidates{};
  std::optional<EmoteHit> Chosen{};
  std::string Method{};
  std::int64_t MS = 0;
  std::string Note{};
  static constexpr auto jsonFields() {
    return std::tuple{field("id", &EmoteSearch::ID),         field("time", &EmoteSearch::Time),
                      field("who", &EmoteSearch::Who),       field("line", &EmoteSearch::Line),
                      field("query", &EmoteSearch::Query),   field("candidates", &EmoteSearch::Candidates),
                      field("chosen", &EmoteSearch::Chosen), field("method", &EmoteSearch::Method),
                      field("ms", &EmoteSearch::MS),         field("note", &EmoteSearch::Note, Omit::Empty)};
  }
};

inline constexpr std::size_t kEmoteLogSize = 500;

// The ranked candidates for a request, best first, at most limit, over the program's catalogue with the
// corrected labels. Takes no lock of its own.
std::vector<EmoteHit> searchEmotes(std::string_view query, bool male, int limit);
// The same over a given catalogue (the benchmark's, a test's).
std::vector<EmoteHit> searchEmotes(const EmoteCatalogue& catalogue, std::string_view query, bool male, int limit);

// How long an emote of that duration plays: 6000 to 20000 ms.
std::int64_t emoteMillis(Duration duration);

// Searches, chooses, plays and logs; reports only through logs. Waits for the model when it picks, so
// callers run it on a task of their own.
void playEmote(const std::string& id, const std::string& who, const std::string& line, const std::string& query,
               bool male, Duration duration);

// A copy of the log, oldest first.
std::vector<EmoteSearch> emoteSearches();

}  // namespace corvane::actions
