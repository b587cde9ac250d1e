// Muting the game's own voices, the silent stock lines of people who speak with Corvane.exe's voices,
// and voice samples. The mute rule is one function (mutedAt) that applyMuteList and both stop passes use,
// so that the people muted by volume and the people whose speech is stopped are the same.
#include "plugin/game/game_voices.h"

#include <cstring>

#include "plugin/game/game.h"
#include "plugin/game/game_control.h"
#include "plugin/game/lip_sync.h"
#include "plugin/host/bindings.h"
#include "plugin/host/extensions.h"
#include "plugin/host/frame.h"
#include "plugin/host/host.h"
#include "plugin/host/native_call.h"
#include "plugin/host/settings.h"
#include "plugin/host/talking.h"
#include "plugin/world/world.h"

namespace corvane::plugin::game {
namespace {

constexpr std::uint64_t kVolume = 0xdbd39d942fa529e0ull;
constexpr std::uint64_t kStop = 0x90f124f047413f35ull;
constexpr std::uint64_t kSayLine = 0xd72bdb9d71fb0122ull;
constexpr std::uint64_t kSpeechReset = 0xaadf1c2c629b28bfull;
constexpr std::uint64_t kSampleShieldMs = 6000;
constexpr std::uint64_t kLipLineGapMs = 150;
constexpr const char* kStockLines[] = {"CHAT_STATE", "CHAT_RESP", "GENERIC_HOWS_IT_GOING", "CHAT_STATE",
                                       "GENERIC_WHATEVER"};
constexpr int kStockLineCount = sizeof kStockLines / sizeof kStockLines[0];

struct ParkedSample {
  EntityId id;
  std::uint64_t busyUntil;
  char lineName[64];  // at most 63 bytes
};
ParkedSample parked = {};

struct LipLineState {
  std::uint64_t nextLipLineAt;
  std::uint32_t lipLineCount;
};
LipLineState lipLines = {};

// The game reads the line name through the record while the native runs.
char lineName[64];
alignas(8) std::uint8_t speechRecord[72];

bool listedIn(const EntityId& id, const EntityId* list, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i)
    if (list[i] == id) return true;
  return false;
}

// Only a non-zero voice matches: people whose voice is unknown read as 0, and a 0 in NEEDVOICE must not
// spare them all.
bool voiceNeeded(std::uint32_t voice) {
  const PluginSettings& s = pluginSettings();
  if (voice == 0) return false;
  for (std::int32_t i = 0; i < s.neededVoicesCount; ++i)
    if (static_cast<std::uint32_t>(s.neededVoices[i]) == voice) return true;
  return false;
}

bool exempt(const EntityId& id, std::uint32_t voice) {
  const PluginSettings& s = pluginSettings();
  return listedIn(id, s.neededPeople, s.neededPeopleCount) || voiceNeeded(voice);
}

// The muted-person rule over entry i of the people list.
bool mutedAt(int i) {
  const world::PeopleList& people = world::peopleList();
  const EntityId& id = people.entries[i];
  if (isParkedIdBusy(id) || people.protectedFlag[i] || exempt(id, people.voice[i])) return false;
  const PluginSettings& s = pluginSettings();
  return !s.listMode || listedIn(id, s.mutedIds, s.mutedCount);
}

// The end-of-frame section (24): the muted people's speech stopped, then the people who speak with
// Corvane.exe's voices kept quiet in the game.
void gameSpeechPass() {
  if (pluginSettings().mute && world::peopleList().count > 0) stopMutedPeople();
  const TalkingSet& talking = talkingSet();
  if (!pluginSettings().lipSync) {
    for (const EntityId& person : talking.people)
      if (!person.isZero() && !isProtectedCached(person) && usable(kStop)) stopGameSpeech(person);
    return;
  }
  std::uint64_t frameStart = driverState().frameStart;
  for (const EntityId& person : talking.people) {
    if (person.isZero() || isProtectedCached(person) || !entityExists(person)) continue;
    setGameSpeechVolume(person, 0.0f);
    if (isTalkingInGame(person) != 0 || frameStart < lipLines.nextLipLineAt) continue;
    const char* line = kStockLines[lipLines.lipLineCount % kStockLineCount];
    ++lipLines.lipLineCount;
    if (usable(kSayLine)) playGameSpeechLine(person, gameSpeechRecord(line, 38));
    lipLines.nextLipLineAt = frameStart + kLipLineGapMs;
  }
}

void muteUpkeep() { stopMutedPeople(); }

}  // namespace

const void* gameSpeechRecord(const char* name, std::size_t limit) {
  copyTextBounded(lineName, name, limit + 1 < sizeof lineName ? limit + 1 : sizeof lineName);
  std::memset(speechRecord, 0, sizeof speechRecord);
  auto address = reinterpret_cast<std::uintptr_t>(lineName);
  std::memcpy(speechRecord, &address, 8);
  std::uint32_t parameters = nameHash("SPEECH_PARAMS_FORCE_NORMAL");
  std::memcpy(speechRecord + 24, &parameters, 4);
  return speechRecord;
}

void applyMuteList(bool mute) {
  if (!usable(kVolume)) return;
  const world::PeopleList& people = world::peopleList();
  for (int i = 0; i < people.count; ++i) {
    const EntityId& id = people.entries[i];
    if (mute) {
      if (isParkedIdBusy(id) || people.protectedFlag[i]) continue;
      setGameSpeechVolume(id, mutedAt(i) ? 0.0f : 1.0f);
    } else if (!people.protectedFlag[i]) {
      setGameSpeechVolume(id, 1.0f);
      Native(kSpeechReset).id(id).integer(0).run();
    }
  }
}

void stopMutedPeople() {
  if (!pluginSettings().mute || !usable(kStop)) return;
  const world::PeopleList& people = world::peopleList();
  for (int i = 0; i < people.count; ++i)
    if (mutedAt(i)) stopGameSpeech(people.entries[i]);
}

void playSpeechSample(const EntityId& person, const char* line) {
  if (person.isZero() || !entityExists(person) || !usable(kSayLine)) return;
  if (isProtectedCached(person)) return;
  parked.id = person;
  parked.busyUntil = nowMs() + kSampleShieldMs;
  copyTextBounded(parked.lineName, line, sizeof parked.lineName);
  setGameSpeechVolume(person, 1.0f);
  playGameSpeechLine(person, gameSpeechRecord(parked.lineName, 63));
}

bool isParkedIdBusy(const EntityId& person) {
  return !parked.id.isZero() && parked.id == person && nowMs() < parked.busyUntil;
}

void installGameVoices() {
  registerFaceCommands();
  registerFrameWork(FrameSection::Readiness, retryPendingFace, SectionPoint::Beside);
  registerFrameWork(FrameSection::PairedAnimation, pairedAnimationFrame);
  registerFrameWork(FrameSection::LipSync, runLipSync);
  registerFrameWork(FrameSection::SpeechAndPrompts, sampleAllSpeech);
  registerFrameWork(FrameSection::GameSpeech, gameSpeechPass);

  GameControl control = gameControl();
  control.playSpeechSample = playSpeechSample;
  control.isParkedIdBusy = isParkedIdBusy;
  control.endPairedAnimation = endPairedAnimation;
  control.pairedAnimationWork = true;
  setGameControl(control);

  world::WorldHooks hooks = world::worldHooks();
  hooks.muteUpkeep = muteUpkeep;
  hooks.applyMuteList = applyMuteList;
  world::setWorldHooks(hooks);
}

}  // namespace corvane::plugin::game
