// The settings commands that only store values. None replies or logs; out-of-range values fall back.
#include "plugin/host/settings.h"

#include "plugin/host/dispatch.h"

namespace corvane::plugin {
namespace {

PluginSettings settings;

bool flagArg(CommandArgs& args) { return link::parseIntArg(args.next()) != 0; }

// The list rule of MUTEIDS, NEEDPEDS and NEEDVOICE: items in order until the table is full or an item
// begins with '-' (so "-" alone empties the list); the count is the number taken.
template <class T, int N, class Read>
void readList(char* text, T (&table)[N], std::int32_t& count, Read read) {
  int taken = 0;
  char* cursor = text;
  while (char* item = link::nextItem(cursor, ',')) {
    if (item[0] == '-' || taken == N) break;
    table[taken++] = read(item);
  }
  count = taken;
}

void calmNearCommand(CommandArgs& args) { settings.calmNear = flagArg(args); }
void headLookCommand(CommandArgs& args) { settings.headLook = flagArg(args); }
void lipSyncCommand(CommandArgs& args) { settings.lipSync = flagArg(args); }

void overheadCommand(CommandArgs& args) {
  settings.overheadNear = link::parseFloatArg(args.next());
  settings.overheadFar = link::parseFloatArg(args.next());
  settings.overheadMinAlpha = link::parseFloatArg(args.next());
}

// A flag word: empty leaves the flag, anything else sets it exactly when it begins with '1'.
void flagWord(const char* word, bool& flag) {
  if (word[0] != '\0') flag = word[0] == '1';
}

void formationCommand(CommandArgs& args) {
  FormationSettings& f = settings.formation;
  std::int64_t kind = link::parseIntArg(args.next());
  f.kind = kind >= 0 && kind < 5 ? static_cast<std::uint32_t>(kind) : 0;
  float spacing = static_cast<float>(link::parseIntArg(args.next())) / 10.0f;
  f.spacing = spacing >= 0.5f && spacing <= 10.0f ? spacing : 2.0f;
  std::int64_t pace = link::parseIntArg(args.next());
  f.pace = pace >= 0 && pace < 4 ? static_cast<std::uint32_t>(pace) : 0;
  flagWord(args.next(), f.companionsFight);
  flagWord(args.next(), f.keepPassengerSeat);
  const char* catchUp = args.next();
  if (catchUp[0] != '\0') {
    std::int64_t metres = link::parseIntArg(catchUp);
    f.catchUpDistance = metres <= 0 ? 0.0f : metres <= 30 ? 30.0f : static_cast<float>(metres);
  }
  flagWord(args.next(), f.companionsDrawGuns);
}

void mutedIdsCommand(CommandArgs& args) {
  readList(args.next(), settings.mutedIds, settings.mutedCount, link::parseEntityId);
}
void neededPeopleCommand(CommandArgs& args) {
  readList(args.next(), settings.neededPeople, settings.neededPeopleCount, link::parseEntityId);
}
void neededVoicesCommand(CommandArgs& args) {
  readList(args.next(), settings.neededVoices, settings.neededVoicesCount,
           [](const char* item) { return static_cast<std::int32_t>(link::parseIntArg(item)); });
}

}  // namespace

PluginSettings& pluginSettings() { return settings; }

void registerSettingsCommands() {
  registerCommand(CommandWord::CalmNear, calmNearCommand);
  registerCommand(CommandWord::HeadLook, headLookCommand);
  registerCommand(CommandWord::LipSync, lipSyncCommand);
  registerCommand(CommandWord::Overhead, overheadCommand);
  registerCommand(CommandWord::Form, formationCommand);
  registerCommand(CommandWord::MuteIds, mutedIdsCommand);
  registerCommand(CommandWord::NeedPeds, neededPeopleCommand);
  registerCommand(CommandWord::NeedVoice, neededVoicesCommand);
}

}  // namespace corvane::plugin
