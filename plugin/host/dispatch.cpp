/*
 * Turns one received line into a call of the handler registered for its first word. A letter index
 * built at compile time narrows the search to the commands sharing the word's initial, and the
 * command number found is also the slot in the handler table that registerCommand fills. Handlers
 * must be registered before their lines arrive, since a line that finds an empty slot is dropped.
 * The handler reads on with the same cursor, which already stands behind the command word.
 */
#include "plugin/host/dispatch.h"

#include "plugin/host/exports.h"
#include "plugin/host/host.h"
#include "plugin/host/native_guard.h"

namespace corvane::plugin {
namespace {

// The commands grouped by first letter, so that a word is compared only with its few candidates.
struct LetterIndex {
  // Commands of letter n occupy order from start[n] up to, not including, start[n + 1]; the 27th
  // entry closes the range of Z, and a letter without commands has two equal starts.
  std::uint8_t start[27] = {};
  std::uint8_t order[kCommandWordCount] = {};
};

constexpr LetterIndex buildIndex() {
  LetterIndex index;
  int placed = 0;
  for (int letter = 0; letter < 26; ++letter) {
    index.start[letter] = static_cast<std::uint8_t>(placed);
    for (int c = 0; c < kCommandWordCount; ++c)
      if (link::kCommandWords[c][0] == 'A' + letter) index.order[placed++] = static_cast<std::uint8_t>(c);
  }
  index.start[26] = static_cast<std::uint8_t>(placed);
  return index;
}
constexpr LetterIndex kIndex = buildIndex();
static_assert(kIndex.start[26] == kCommandWordCount, "every command word starts with a capital letter");

CommandHandler handlers[kCommandWordCount] = {};
bool missingLogged[kCommandWordCount] = {};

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

// At the zero byte the cursor stays put, so further calls keep returning the empty text; two TABs
// in a row give an empty word between them.
char* CommandArgs::next() {
  char* word = cursor_;
  while (*cursor_ && *cursor_ != '\t') ++cursor_;
  if (*cursor_ == '\t') *cursor_++ = '\0';
  return word;
}

// Leaves the cursor at the line's end, so a next() afterwards returns the empty text.
char* CommandArgs::rest() {
  char* text = cursor_;
  while (*cursor_) ++cursor_;
  return text;
}

CommandWord commandForWord(const char* word) {
  if (word[0] < 'A' || word[0] > 'Z') return CommandWord::Count;
  int letter = word[0] - 'A';
  for (int i = kIndex.start[letter]; i < kIndex.start[letter + 1]; ++i)
    if (sameWord(word, link::kCommandWords[kIndex.order[i]])) return static_cast<CommandWord>(kIndex.order[i]);
  return CommandWord::Count;
}

void registerCommand(CommandWord command, CommandHandler handler) {
  int i = static_cast<int>(command);
  if (i >= 0 && i < kCommandWordCount) handlers[i] = handler;
}

void dispatchCommand(char* line) {
  CommandArgs args(line);
  const char* word = args.next();
  CommandWord command = commandForWord(word);
  if (command == CommandWord::Count) return;
  int i = static_cast<int>(command);
  if (handlers[i]) {
    handlers[i](args);
    return;
  }
  if (!missingLogged[i]) {
    missingLogged[i] = true;
    TextBuffer<96> text;
    text.add("Corvane: ").add(link::kCommandWords[i]).add(" is not available yet; ignored");
    hostLog(text.data, text.length);
  }
}

void registerHostCommands() {
  registerCommand(CommandWord::NatOff, natoff);
  registerCommand(CommandWord::Log, logCommand);
  registerCommand(CommandWord::Notify, notifyCommand);
}

}  // namespace corvane::plugin
