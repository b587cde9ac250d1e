// SPEAK marks who talks with Corvane.exe's voices and plays the game's own talking on them, BARK and
// SAMPLE make a person say a game line, MUTE switches the muting of the game's own speech. None replies
// or logs.

#include "plugin/game/game.h"
#include "plugin/game/game_control.h"
#include "plugin/game/game_voices.h"
#include "plugin/host/bindings.h"
#include "plugin/host/dispatch.h"
#include "plugin/host/extensions.h"
#include "plugin/host/host.h"
#include "plugin/host/settings.h"
#include "plugin/host/talking.h"
#include "plugin/world/world.h"

namespace corvane::plugin::game {
namespace {

constexpr std::uint64_t kSayLine = 0xd72bdb9d71fb0122ull;
constexpr std::uint64_t kPainSounds = 0x6bf04f17565be3e1ull;
constexpr std::uint64_t kTalkRepeatMs = 4000;

std::uint32_t talkFrames = 0;

void speakCommand(CommandArgs& args) {
  EntityId person = link::parseEntityId(args.next());
  bool talking = link::parseIntArg(args.next()) != 0;
  TalkingSet& set = talkingSet();
  for (EntityId& slot : set.people)
    if (slot == person) slot = EntityId{};
  if (talking) {
    for (EntityId& slot : set.people) {
      if (slot.isZero()) {
        slot = person;
        break;
      }
    }
    if (person.isZero() || !entityExists(person) || isProtectedCached(person)) return;
    if (gameControl().inStepOutRecord && gameControl().inStepOutRecord(person)) return;
    setPresence(person, 1);
    settlePerson(person);
    set.lastTalker = person;
    set.lastTalkerDeadline = nowMs() + kTalkRepeatMs;
    return;
  }
  // A line shorter than the repeat window must not have its talking played again once it ended.
  if (set.lastTalker == person) set.lastTalker = EntityId{};
  if (person.isZero() || !entityExists(person) || isProtectedCached(person)) return;
  stopGameSpeech(person);
  if (pluginSettings().lipSync) setGameSpeechVolume(person, 1.0f);
}

void barkCommand(CommandArgs& args) {
  EntityId person = link::parseEntityId(args.next());
  const char* line = args.next();
  if (person.isZero() || !entityExists(person) || isProtectedCached(person) || !usable(kSayLine)) return;
  if (gameControl().isParkedIdBusy && gameControl().isParkedIdBusy(person)) return;
  playGameSpeechLine(person, gameSpeechRecord(line, 63));
}

void sampleCommand(CommandArgs& args) {
  EntityId person = link::parseEntityId(args.next());
  const char* line = args.next();
  if (gameControl().playSpeechSample) gameControl().playSpeechSample(person, line);
}

void muteCommand(CommandArgs& args) {
  bool mute = link::parseIntArg(args.next()) != 0;
  bool pain = link::parseIntArg(args.next()) != 0;
  PluginSettings& settings = pluginSettings();
  settings.listMode = args.next()[0] == 'l';
  if (!mute && settings.mute) applyMuteList(false);  // the people list gets the game's speech back
  if (!pain && settings.painMute && usable(kPainSounds)) {
    const world::PeopleList& people = world::peopleList();
    for (int i = 0; i < people.count && usable(kPainSounds); ++i)
      Native(kPainSounds).id(people.entries[i]).integer(0).run();
  }
  settings.mute = mute;
  settings.painMute = pain;
}

// Every 16th frame the last talker's talk natives play again, for 4 s after the line began or until it ended.
void talkingUpkeep() {
  if (++talkFrames % 16 != 0) return;
  TalkingSet& set = talkingSet();
  if (set.lastTalker.isZero() || nowMs() >= set.lastTalkerDeadline) return;
  if (!entityExists(set.lastTalker)) return;
  setPresence(set.lastTalker, 1);
  settlePerson(set.lastTalker);
}

}  // namespace

void registerSpeechCommands() {
  registerCommand(CommandWord::Speak, speakCommand);
  registerCommand(CommandWord::Bark, barkCommand);
  registerCommand(CommandWord::Sample, sampleCommand);
  registerCommand(CommandWord::Mute, muteCommand);
  // Beside the speech passes that come with the game voices.
  registerFrameWork(FrameSection::GameSpeech, talkingUpkeep, SectionPoint::Beside);
}

}  // namespace corvane::plugin::game
