#pragma once
// A scripted stand-in for the in-game plug-in: connects to Corvane.exe's pipe as the plug-in does and
// plays a small script, one step per line ('#' starts a comment):
//
//   connect [seconds]                 wait for the pipe (default 30 s), trying every 100 ms
//   hello [key=value ...]             send a hello (keys v, pid, game, hook, exe)
//   send <text>                       send text as one line
//   send-hex <hex bytes>              send raw bytes as they are (no line feed added)
//   send-long <bytes>                 send one line of that many bytes of 'x'
//   snapshots <count> every <ms> [gt=run|frozen] [fg=true|false] [peds=<n>] [vehs=<n>] [prot=<n>]
//                                     stream snapshots at that rate (prot: the first n people protected)
//   play <file> every <ms>            send the lines of a file of recorded snapshot lines (any lines: blank
//                                     ones and those starting with '#' are skipped) at that rate
//   answer <WORD> <type> [json fields]
//                                     answer every later command WORD with {"t":type,"req":<its id>,fields}
//   answer-after <ms> <WORD> <type> [json fields]   the same, that many milliseconds late
//   answer-when <field> <WORD> <type> [json fields]  the same for a command WORD that has this field; such
//                                                    a command gets this answer alone
//   answer-ui <kind> <type> [json fields]
//                                     answer every later UI command of that kind with {"t":type,"req":<its
//                                     last field, the request id>,fields}, in place of an earlier answer-ui
//                                     of that kind; "answer-ui <kind> off" stops answering it
//   expect <text> [within <ms>]       wait (default 5000 ms) for a command line that starts with text,
//                                     after the last one expected; the script fails when none comes
//   expect <word> <word>... [within <ms>]
//                                     the same for a command whose tab-separated fields are these words
//                                     one for one ("*" stands for any field, "" for an empty one)
//   reject <text> | <word> <word>...  fail when any command received so far matches, as for expect
//   wait <ms>                         stay connected that long, reading and answering, sending nothing
//   disconnect                        close the pipe
//
// Every command line received is written to the trace as "< line"; failures as "FAIL ...".
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace corvane::standin {

// Runs script against the pipe called pipeName; an error names the step that failed.
Result<void> runScript(std::string_view script, const std::string& pipeName, std::ostream& trace);

// The same steps played one at a time, for a test that works on the program between them (moves its
// clock, reads its stores). Commands are read and answered only while a step runs ("wait", "expect").
class Player {
 public:
  Player(std::string pipeName, std::ostream& trace);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;
  // One step of the script language above; an error says what failed.
  Result<void> step(std::string_view line);
  // Every command line received so far, oldest first. Not while a step runs on another thread.
  const std::vector<std::string>& commands() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The snapshot line the stand-in sends (for tests and benchmarks of the reader).
std::string snapshotLine(long long ms, long long gameTimer, bool foreground, int peds, int vehs, int protectedPeds);

// The entity id the stand-in gives its n-th person or vehicle (32 hexadecimal digits).
std::string entityId(int kind, int n);

}  // namespace corvane::standin
