#pragma once
// Services on top of the store: conversation lines and memory lines, dismissals, following, the speech
// voice of a person, the dashboard's voice table and the persona paragraph.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "program/base/jsonfields.h"
#include "program/base/timestamp.h"
#include "program/npcs/npc.h"

namespace corvane::npcs {

inline constexpr std::size_t kHistoryLines = 60;
inline constexpr std::size_t kMemoryLines = 60;
inline constexpr std::chrono::seconds kFollowBeforePersist{120};

// Appends a conversation line (keeps the newest 60, Summarized kept in step). Any thread.
void addHistory(std::string_view id, std::string_view speaker, std::string_view text);
// The person's last n conversation lines as "speaker: text", one a line; "(you haven't talked before)"
// without any.
std::string historyText(int n, const NPC& npc);
// Appends "Mar 7 09:05: text" to the person's memory lines (keeps the newest 60). Any thread.
void addMemory(std::string_view id, std::string_view text);

// The player dismissed this person now (recorded under the id and the person's store key).
void markDismissed(std::string_view id);
// Whether the person (by this id, else by its store key) was dismissed strictly after t.
bool dismissedSince(std::string_view id, const Time& t);

// Starts or ends following the player. Saves the store at once on a stop, and after 120 s of
// following makes the person persistent (when it still follows and has no CVID) and saves.
void setFollowing(std::string_view id, bool following);
// Notes now as the time the person's following changed, under the id, the person's store key and its
// UUID (so that the time stays with the person when the game gives it another entity or the store
// another key). From then on the snapshots' follower flags no longer overwrite the record, also a read
// under way: call it before changing the record's following. Any task; takes the store lock, then the
// follow lock.
void noteFollowChanged(std::string_view id);
// When following of this id (or of the person's key or UUID) last changed; the zero time when never.
Time followChangedAt(std::string_view id);
// The ids, keys and UUIDs whose following this program has changed. For such people the record leads
// and the snapshot's follower flags no longer overwrite it.
std::unordered_set<std::string> followManaged();

// The voice hash of a person: GameVoice as eight upper-case hexadecimal digits.
std::string voiceHash(std::int64_t gameVoice);
// The speech voice of a person; empty when no pool has any voice.
std::string voiceFor(const NPC& npc);

struct VoiceRow {
  std::string Hash;
  bool Male = false;
  std::int64_t Peds = 0;
  std::vector<std::string> Names;
  std::string TTS;
  std::string Override;
  std::int64_t Own = 0;
  Time FirstSeen;
  Time LastSeen;
  Time RecordedAt;

  static constexpr auto jsonFields() {
    return std::tuple{field("hash", &VoiceRow::Hash),
                      field("male", &VoiceRow::Male),
                      field("peds", &VoiceRow::Peds),
                      field("names", &VoiceRow::Names),
                      field("tts", &VoiceRow::TTS),
                      field("override", &VoiceRow::Override),
                      field("own", &VoiceRow::Own),
                      field("first_seen", &VoiceRow::FirstSeen),
                      field("last_seen", &VoiceRow::LastSeen),
                      field("recorded_at", &VoiceRow::RecordedAt)};
  }
};
// People grouped by voice hash, most people first.
std::vector<VoiceRow> voiceTable();

// The one-paragraph persona text of a person.
std::string describePersona(const NPC& npc);

}  // namespace corvane::npcs
