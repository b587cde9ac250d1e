// VPLAY and VSTOP: the four voice slots of the apps mailbox, through which the apps script plays a sound
// file at a place in the world, and the per-frame follow that keeps each slot at its person.
#include <cstring>

#include "plugin/host/bindings.h"
#include "plugin/host/dispatch.h"
#include "plugin/host/extensions.h"
#include "plugin/host/host_commands.h"
#include "plugin/host/mailboxes.h"

namespace corvane::plugin {
namespace {

constexpr float kHeadHeight = 0.6f;  // the sound comes from the mouth, not the feet

EntityId slotPeople[kVoiceSlots];

void placeAt(VoiceSlot& slot, const EntityId& person) {
  Vec4 at = positionOf(person);
  slot.x = at.x;
  slot.y = at.y;
  slot.z = at.z + kHeadHeight;
}

void voicePlayCommand(CommandArgs& args) {
  int s = static_cast<int>(link::parseIntArg(args.next()) & 3);
  EntityId person = link::parseEntityId(args.next());
  const char* path = args.next();
  float nearDistance = link::parseFloatArg(args.next());
  float farDistance = link::parseFloatArg(args.next());
  float volume = link::parseFloatArg(args.next());
  VoiceSlot& slot = appsMailbox().voices[s];
  slotPeople[s] = person;
  if (!person.isZero() && entityExists(person)) placeAt(slot, person);  // else the sound plays where the slot was
  slot.nearDistance = nearDistance > 0.0f ? nearDistance : 2.0f;
  slot.farDistance = farDistance > slot.nearDistance ? farDistance : 40.0f;
  slot.volume = volume > 0.0f ? volume : 1.0f;
  std::size_t n = std::strlen(path);
  if (n > sizeof slot.path - 1) n = sizeof slot.path - 1;
  std::memcpy(slot.path, path, n);
  slot.path[n] = '\0';
  raiseSequence(slot.playSequence);  // last: the script starts only a whole slot
}

void voiceStopCommand(CommandArgs& args) {
  int s = static_cast<int>(link::parseIntArg(args.next()) & 3);
  raiseSequence(appsMailbox().voices[s].stopSequence);
  slotPeople[s] = EntityId{};
}

}  // namespace

void voiceFollowUpkeep() {
  for (int s = 0; s < kVoiceSlots; ++s) {
    if (slotPeople[s].isZero()) continue;
    if (!entityExists(slotPeople[s])) {
      slotPeople[s] = EntityId{};
      continue;
    }
    placeAt(appsMailbox().voices[s], slotPeople[s]);
  }
}

void registerVoiceCommands() {
  registerCommand(CommandWord::VPlay, voicePlayCommand);
  registerCommand(CommandWord::VStop, voiceStopCommand);
  registerFrameWork(FrameSection::VoicePositions, voiceFollowUpkeep);
}

}  // namespace corvane::plugin
