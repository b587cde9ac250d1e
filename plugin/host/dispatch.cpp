#include "plugin/host/dispatch.h"

#include "plugin/host/exports.h"
#include "plugin/host/host.h"
#include "plugin/host/native_guard.h"

namespace corvane::plugin {
namespace {

// In Command order.
constexpr const char* kWords[kCommandCount] = {
    "FRAME", "R", "T", "I", "A", "END", "KEYS", "CAPTURE", "MUTE", "MUTEIDS", "CALMNEAR", "THREATEV", "VOICELOS",
    "HEADLOOK", "RADIUS", "OVERHEAD", "FORM", "NEEDPEDS", "NEEDVOICE", "WPGET", "WAYPOINT", "MHASH", "OUTFIT",
    "VLOOK", "VFIT", "SPEAK", "VPLAY", "VSTOP", "BARK", "SAMPLE", "NHUD", "LMENU", "LMENU_CLOSE", "PROMPT",
    "PROMPT2", "PHONEANIM", "ACT", "PAIR", "INTOVEH", "NODE", "INTERIOR", "EXISTS", "HASWPN", "ANIMDICTS",
    "TAKECAR", "SPAWN", "SPAWNVEH", "LOADVH", "FWDSPEED", "VEHCTL", "BLIP", "VBLIP", "COMPBLIP", "COMPNAME",
    "PKG", "FACE", "JAW", "LIPSYNC", "UI", "APPSET", "APPPHONE", "APPOPEN", "LOG", "NOTIFY", "VKEY", "NATOFF",
};
static_assert(sizeof kWords / sizeof kWords[0] == 66);

// The commands grouped by first letter, so that a word is compared only with its few candidates.
struct LetterIndex {
  std::uint8_t start[27] = {};
  std::uint8_t order[kCommandCount] = {};
};

constexpr LetterIndex buildIndex() {
  LetterIndex index;
  int placed = 0;
  for (int letter = 0; letter < 26; ++letter) {
    index.start[letter] = static_cast<std::uint8_t>(placed);
    for (int c = 0; c < kCommandCount; ++c)
      if (kWords[c][0] == 'A' + letter) index.order[placed++] = static_cast<std::uint8_t>(c);
  }
  index.start[26] = static_cast<std::uint8_t>(placed);
  return index;
}
constexpr LetterIndex kIndex = buildIndex();
static_assert(kIndex.start[26] == kCommandCount, "every command word starts with a capital letter");

CommandHandler handlers[kCommandCount] = {};
bool missingLogged[kCommandCount] = {};

bool sameWord(const char* a, const char* b) {
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

void natoff(CommandArgs& args) { natoffCommand(args.next()); }
void logCommand(CommandArgs& args) { logLine(args.rest()); }
void notifyCommand(CommandArgs& args) { showNotification(args.rest()); }

}  // namespace

const char* CommandArgs::next() {
  char* word = cursor_;
  while (*cursor_ && *cursor_ != '\t') ++cursor_;
  if (*cursor_ == '\t') *cursor_++ = '\0';
  return word;
}

const char* CommandArgs::rest() {
  char* text = cursor_;
  while (*cursor_) ++cursor_;
  return text;
}

Command commandForWord(const char* word) {
  if (word[0] < 'A' || word[0] > 'Z') return Command::Count;
  int letter = word[0] - 'A';
  for (int i = kIndex.start[letter]; i < kIndex.start[letter + 1]; ++i)
    if (sameWord(word, kWords[kIndex.order[i]])) return static_cast<Command>(kIndex.order[i]);
  return Command::Count;
}

const char* commandWord(Command command) {
  int i = static_cast<int>(command);
  return i >= 0 && i < kCommandCount ? kWords[i] : "";
}

void registerCommand(Command command, CommandHandler handler) {
  int i = static_cast<int>(command);
  if (i >= 0 && i < kCommandCount) handlers[i] = handler;
}

void dispatchCommand(char* line) {
  CommandArgs args(line);
  const char* word = args.next();
  Command command = commandForWord(word);
  if (command == Command::Count) return;
  int i = static_cast<int>(command);
  if (handlers[i]) {
    handlers[i](args);
    return;
  }
  if (!missingLogged[i]) {
    missingLogged[i] = true;
    TextBuffer<96> text;
    text.add("Corvane: ").add(kWords[i]).add(" is not available yet; ignored");
    hostLog(text.data, text.length);
  }
}

void registerHostCommands() {
  registerCommand(Command::NatOff, natoff);
  registerCommand(Command::Log, logCommand);
  registerCommand(Command::Notify, notifyCommand);
}

}  // namespace corvane::plugin
