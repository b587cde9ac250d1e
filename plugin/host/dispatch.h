#pragma once
// The command dispatcher: every line from Corvane.exe is TAB-separated words, the command word first.
// The word picks the handler (whole word, case-sensitive); unknown words are dropped silently. Handlers
// read their words with CommandArgs, which cuts them in place. Game thread only.
#include <cstdint>

namespace corvane::plugin {

enum class Command : std::uint8_t {
  Frame, R, T, I, A, End, Keys, Capture, Mute, MuteIds, CalmNear, ThreatEv, VoiceLos, HeadLook, Radius,
  Overhead, Form, NeedPeds, NeedVoice, WpGet, Waypoint, MHash, Outfit, VLook, VFit, Speak, VPlay, VStop,
  Bark, Sample, NHud, LMenu, LMenuClose, Prompt, Prompt2, PhoneAnim, Act, Pair, IntoVeh, Node, Interior,
  Exists, HasWpn, AnimDicts, TakeCar, Spawn, SpawnVeh, LoadVh, FwdSpeed, VehCtl, Blip, VBlip, CompBlip,
  CompName, Pkg, Face, Jaw, LipSync, Ui, AppSet, AppPhone, AppOpen, Log, Notify, VKey, NatOff,
  Count
};
inline constexpr int kCommandCount = static_cast<int>(Command::Count);

// The argument cursor of one command line.
class CommandArgs {
 public:
  explicit CommandArgs(char* cursor) : cursor_(cursor) {}
  // The next word (up to the next TAB, which becomes a zero byte); the empty text once the line is used up.
  const char* next();
  // The rest of the line from the cursor, later TABs included.
  const char* rest();

 private:
  char* cursor_;
};

using CommandHandler = void (*)(CommandArgs& args);

// The command word's Command, or Command::Count when the word is not a command.
Command commandForWord(const char* word);
// The command word as the link spells it.
const char* commandWord(Command command);

// Installs the handler of one command; the subsystem that carries a command registers it at init.
// A recognised command without a handler is logged once ("... is not available yet") and not answered.
void registerCommand(Command command, CommandHandler handler);

// Handles one received line (without its line end); the line is changed in place.
void dispatchCommand(char* line);

// Registers the handlers of this subsystem's own commands (NATOFF, LOG, NOTIFY).
void registerHostCommands();

}  // namespace corvane::plugin
