// The reports of the game's own speech: "vspeech" when the game makes the player or a person around
// speak, "vspeechend" when it stops, each once per line. A small table remembers who was speaking at the
// last sample; an entry not sampled for 600 frames may be taken by a new speaker.
#include "plugin/game/game_voices.h"

#include "plugin/host/bindings.h"
#include "plugin/host/frame.h"
#include "plugin/host/line_writer.h"
#include "plugin/host/native_call.h"
#include "plugin/host/settings.h"
#include "plugin/host/talking.h"
#include "plugin/world/world.h"

namespace corvane::plugin::game {
namespace {

constexpr int kTrackedSpeakers = 48;
constexpr std::uint32_t kStaleFrames = 600;
constexpr std::uint64_t kSpeaking = 0x66f840526f8d374bull;
constexpr std::uint64_t kLineHash = 0x897996699400483dull;

struct SpeechEntry {
  EntityId person;  // the zero id: free
  bool speaking;
  std::uint32_t lastSeen;  // the frame count of the last sample
};
SpeechEntry speakers[kTrackedSpeakers] = {};

SpeechEntry* entryFor(const EntityId& person) {
  for (SpeechEntry& e : speakers)
    if (!e.person.isZero() && e.person == person) return &e;
  return nullptr;
}

SpeechEntry* freeEntry(std::uint32_t frame) {
  for (SpeechEntry& e : speakers)
    if (e.person.isZero() || frame - e.lastSeen > kStaleFrames) return &e;
  return nullptr;
}

void sendStart(const EntityId& person, std::uint32_t hash, bool player) {
  lineBegin(link::MessageType::VSpeech);
  lineAppendKey("id");
  lineAppendId(person);
  lineAppendKey("h");
  lineAppendUint(hash);
  lineAppendBoolField("player", player);
  lineAppendChar('}');
  lineSend();
}

void sendEnd(const EntityId& person) {
  lineBegin(link::MessageType::VSpeechEnd);
  lineAppendKey("id");
  lineAppendId(person);
  lineAppendChar('}');
  lineSend();
}

void sampleSpeech(const EntityId& person, bool player) {
  bool speaking = isTalkingInGame(person) != 0;
  std::uint32_t frame = driverState().frameCount;
  SpeechEntry* entry = entryFor(person);
  if (!entry) {
    if (!speaking) return;  // nobody is tracked who has not spoken
    entry = freeEntry(frame);
    if (!entry) return;
    *entry = SpeechEntry{person, false, frame};
  }
  entry->lastSeen = frame;
  if (speaking && !entry->speaking) sendStart(person, Native(kLineHash).id(person).run().uint32(), player);
  if (!speaking && entry->speaking) sendEnd(person);
  entry->speaking = speaking;
}

bool inTalkingSlot(const EntityId& person) {
  for (const EntityId& slot : talkingSet().people)
    if (slot == person) return true;
  return false;
}

}  // namespace

void sampleAllSpeech() {
  if (!usable(kSpeaking)) return;
  EntityId player = playerPerson();
  if (!player.isZero()) sampleSpeech(player, true);
  const world::PeopleList& people = world::peopleList();
  bool lipSync = pluginSettings().lipSync;
  for (int i = 0; i < people.count; ++i) {
    // People who speak with Corvane.exe's voices mouth silent stock lines, which are no game speech.
    if (lipSync && inTalkingSlot(people.entries[i])) continue;
    sampleSpeech(people.entries[i], false);
  }
}

void resetSpeechReports() {
  for (SpeechEntry& e : speakers) e = SpeechEntry{};
}

}  // namespace corvane::plugin::game
