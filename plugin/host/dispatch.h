#pragma once
// The command dispatcher: every line from Corvane.exe is TAB-separated words, the command word first.
// The word picks the handler (whole word, case-sensitive); unknown words are dropped silently. Handlers
// read their words with CommandArgs, which cuts them in place. Game thread only.
#include <cstdint>

#include "common/link_words.h"

namespace corvane::plugin {

// The words are the link's own (common/link_words.h), shared with the program that sends them.
using link::CommandWord;
using link::commandWord;
using link::kCommandWordCount;

// The argument cursor of one command line.
class CommandArgs {
 public:
  explicit CommandArgs(char* cursor) : cursor_(cursor) {}
  // The next word (up to the next TAB, which becomes a zero byte); the empty text once the line is used up.
  // The word is the handler's to cut further in place (lists).
  char* next();
  // The rest of the line from the cursor, later TABs included.
  char* rest();

 private:
  char* cursor_;
};

using CommandHandler = void (*)(CommandArgs& args);

// The command word's CommandWord, or CommandWord::Count when the word is not a command.
CommandWord commandForWord(const char* word);

// Installs the handler of one command; the area that carries a command registers it from its install step.
// A recognised command without a handler is logged once ("... is not available yet") and not answered.
void registerCommand(CommandWord command, CommandHandler handler);

// Handles one received line (without its line end); the line is changed in place.
void dispatchCommand(char* line);

// Registers the handlers of this subsystem's own commands (NATOFF, LOG, NOTIFY).
void registerHostCommands();

}  // namespace corvane::plugin
