// Corvane.exe's user interface in the game: UI queues an entry for the UI script (or shows a hint in the
// host's own hint box), APPSET, APPPHONE and APPOPEN feed the apps script. Only UI answers, and only when
// an entry with a request tag cannot be queued.
#include <cstring>

#include "plugin/host/dispatch.h"
#include "plugin/host/host.h"
#include "plugin/host/host_commands.h"
#include "plugin/host/line_writer.h"
#include "plugin/host/mailboxes.h"
#include "plugin/host/native_guard.h"

namespace corvane::plugin {
namespace {

inline constexpr int kUiEntries = 8;
inline constexpr std::size_t kUiEntryText = 700;  // at most 699 bytes and a zero

struct UiEntry {
  std::int32_t number;
  char text[kUiEntryText];
};
UiEntry entries[kUiEntries];
std::int32_t entryCount = 0;

bool hintOff = false;
char hintTitle[256];
char hintBody[256];
NativeCallBlock hintBlock;

// The entry text: the number, then each field after the byte 0x1F, then a line feed; cut at 699 bytes.
struct EntryWriter {
  char* text;
  std::size_t used = 0;
  void put(char c) {
    if (used + 1 < kUiEntryText) text[used++] = c;
    text[used] = '\0';
  }
  void field(const char* value, bool choices) {
    put('\x1f');
    for (const char* p = value; *p; ++p) put(choices && *p == '|' ? '\x1e' : *p);
  }
};

void showHint(const char* title, const char* body, float seconds) {
  if (!(seconds > 0.0f) || seconds > 60.0f) seconds = 6.0f;
  if (!hostTable() || hintOff || body[0] == '\0') return;
  copyTextBounded(hintTitle, title, sizeof hintTitle);
  copyTextBounded(hintBody, body, sizeof hintBody);
  hintBlock = NativeCallBlock{};
  hintBlock.size = sizeof(NativeCallBlock);
  hintBlock.count = 7;
  hintBlock.arguments[0] = reinterpret_cast<std::uintptr_t>(hintTitle);
  hintBlock.arguments[1] = reinterpret_cast<std::uintptr_t>(hintBody);
  std::uint32_t bits;
  std::memcpy(&bits, &seconds, 4);
  hintBlock.arguments[2] = bits;  // the float in the slot's low half
  std::int32_t status = runHostCall(kHintBoxTag, hintBlock);
  if (status == kNativeUnavailable || status == kNativeRefused || status == kNativeFaulted) hintOff = true;
}

void answerRefused(const char* tag) {
  if (tag[0] == '\0') return;
  lineBegin(link::MessageType::UiAnswer);
  lineAppendKey("req");
  lineAppendString(tag);  // the tag is Corvane.exe's text: escaped like every string
  lineAppendIntField("a", -1);
  lineAppendChar('}');
  lineSend();
}

// The newest entries that fit the mailbox, oldest first, then the sequence.
void publishEntries(std::int32_t newest) {
  std::int32_t oldest = newest - (kUiEntries - 1) > 1 ? newest - (kUiEntries - 1) : 1;
  std::size_t total = 0;
  std::int32_t first = newest + 1;
  for (std::int32_t n = newest; n >= oldest; --n) {
    const UiEntry& e = entries[n % kUiEntries];
    if (e.number != n) break;
    std::size_t length = std::strlen(e.text);
    if (total + length >= kUiTextSize) break;
    total += length;
    first = n;
  }
  UiMailbox& box = uiMailbox();
  std::size_t used = 0;
  for (std::int32_t n = first; n <= newest; ++n) {
    const UiEntry& e = entries[n % kUiEntries];
    std::size_t length = std::strlen(e.text);
    std::memcpy(box.text + used, e.text, length);
    used += length;
  }
  box.text[used] = '\0';
  entryCount = newest;
  publishSequence(box.sequence, static_cast<std::uint32_t>(newest));
}

void queueEntry(const char* const fields[7]) {
  std::int32_t n = entryCount + 1;
  UiEntry& e = entries[n % kUiEntries];
  e.number = n;
  EntryWriter writer{e.text};
  TextBuffer<12> number;
  number.addUint(static_cast<std::uint32_t>(n));
  for (std::size_t i = 0; i < number.length; ++i) writer.put(number.data[i]);
  for (int i = 0; i < 7; ++i) writer.field(fields[i], i == 4);
  writer.put('\n');
  publishEntries(n);
}

void uiCommand(CommandArgs& args) {
  const char* fields[7];
  for (auto& field : fields) field = args.next();
  const char* kind = fields[0];
  const char* tag = fields[6];
  if (link::startsWith(kind, "hint")) {
    showHint(fields[1], fields[2], link::parseFloatArg(fields[3]));
    return;
  }
  if (link::startsWith(kind, "cancel")) {
    if (gameUiReady()) queueEntry(fields);
    return;
  }
  if (!gameUiReady()) {
    answerRefused(tag);
    return;
  }
  queueEntry(fields);
}

// Text, zero, length, then the sequence: the script never reads half a change.
void writeAppText(char* text, std::uint32_t& length, std::uint32_t& sequence, const char* value) {
  std::size_t n = std::strlen(value);
  if (n > kAppTextSize - 1) n = kAppTextSize - 1;
  std::memcpy(text, value, n);
  text[n] = '\0';
  length = static_cast<std::uint32_t>(n);
  raiseSequence(sequence);
}

void appSettingsCommand(CommandArgs& args) {
  AppsMailbox& box = appsMailbox();
  writeAppText(box.settingsText, box.settingsLength, box.settingsSequence, args.rest());
}

void appPhoneCommand(CommandArgs& args) {
  AppsMailbox& box = appsMailbox();
  writeAppText(box.phoneText, box.phoneLength, box.phoneSequence, args.rest());
}

void appOpenCommand(CommandArgs&) { raiseSequence(appsMailbox().openCounter); }

}  // namespace

bool hintBoxOff() { return hintOff; }

void registerUiCommands() {
  registerCommand(CommandWord::Ui, uiCommand);
  registerCommand(CommandWord::AppSet, appSettingsCommand);
  registerCommand(CommandWord::AppPhone, appPhoneCommand);
  registerCommand(CommandWord::AppOpen, appOpenCommand);
}

}  // namespace corvane::plugin
