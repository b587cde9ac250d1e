// The settings commands whose values the world sampler reads: RADIUS, THREATEV and VOICELOS.
#include "common/link_args.h"
#include "plugin/host/dispatch.h"
#include "plugin/world/world.h"

namespace corvane::plugin::world {
namespace {

void radiusCommand(CommandArgs& args) { setPeopleRadius(link::parseFloatArg(args.next())); }
void threatEventsCommand(CommandArgs& args) { setThreatEvents(link::parseIntArg(args.next()) != 0); }
void voiceLineOfSightCommand(CommandArgs& args) { setVoiceLineOfSight(link::parseIntArg(args.next()) != 0); }

}  // namespace

void registerSettingsCommands() {
  registerCommand(CommandWord::Radius, radiusCommand);
  registerCommand(CommandWord::ThreatEv, threatEventsCommand);
  registerCommand(CommandWord::VoiceLos, voiceLineOfSightCommand);
}

}  // namespace corvane::plugin::world
