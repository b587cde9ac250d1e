#pragma once
// Corrections of the emote catalogue's labels (emote_fixes.json in the program folder, edited on the
// dashboard and filled by the vision check of played emotes), and the counts of the scenarios the game's
// own people are seen playing, with and without a phone. One mutex guards the fixes, their file and
// both counts; the vision check's 20 s gate has a lock of its own.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "platform/error.h"
#include "program/base/jsonfields.h"
#include "program/base/timestamp.h"

namespace corvane {
struct Snapshot;
}

namespace corvane::actions {

struct EmoteFix {
  std::string Name{};
  bool Wrong = false;
  std::string Seen{};
  corvane::Time Checked{};
  std::string By{};  // "you" or "vision"
  bool empty() const { return Name.empty() && !Wrong && Seen.empty(); }
  static constexpr auto jsonFields() {
    return std::tuple{field("name", &EmoteFix::Name, Omit::Empty), field("wrong", &EmoteFix::Wrong, Omit::Empty),
                      field("seen", &EmoteFix::Seen, Omit::Empty), field("checked", &EmoteFix::Checked),
                      field("by", &EmoteFix::By, Omit::Empty)};
  }
};

// What the vision check stores of an answer is cut to this many characters (it reaches prompts and the
// search).
inline constexpr std::size_t kSeenChars = 120;

// Reads emote_fixes.json into the store (entries of the same keys replaced), then undoes the vision
// check's relabels that only saw the emote not starting, saving and logging when there were any. A file
// that cannot be read or decoded leaves the store as it was.
void loadEmoteFixes();
// The corrected label and whether the scenario is marked wrong.
std::pair<std::string, bool> emoteLabel(std::uint32_t hash, std::string_view catalogueName);
// Applies the change to the fix of that key (a new one when none), drops it when it is left empty and
// saves the whole file (through a temporary file). Write errors are ignored.
void setEmoteFix(const std::string& hashText, const std::function<void(EmoteFix&)>& change);
// A copy of every fix.
std::map<std::string, EmoteFix> emoteFixes();

// Whether a text describes standing idle.
bool describesStandingIdle(std::string_view text);

// Counts the scenarios of one snapshot (people that are no story characters). Line consumer.
void noteScenarios(const Snapshot& world);
// People were seen playing it with a phone more than twice.
bool isPhoneScenario(std::uint32_t hash);
// The standing phone scenario seen most on phones; 0xA98783F1 before any.
std::uint32_t bestPhoneScenario();
inline constexpr std::uint32_t kStandCellphone = 0xA98783F1u;

// The vision check of one played emote: at most one every 20 s, only with emote_verify on and the
// vision role usable. Waits 3.5 s and for the model, so it runs on a task of its own.
void verifyEmote(const std::string& id, const std::string& hashText, const std::string& label);

// The dashboard's rows: every catalogue row with a fix or seen at least once, in catalogue order.
Json emoteFixRows();
// The dashboard's change: {"hash", "name", "wrong", "clear"}; the error "hash is required" for a body
// without a hash.
Result<void> postEmoteFix(const Json& body);

}  // namespace corvane::actions
