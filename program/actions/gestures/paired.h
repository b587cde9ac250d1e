#pragma once
// Paired animations: two people play one animation together (a hug, a handshake ...). The catalogue is
// the text setting paired_anims (the built-in one when blank); the game is asked which of its
// dictionaries it has (ANIMDICTS, answered by "animdicts"), only rows whose dictionaries it has are
// offered, and PAIR lines the two up and plays both clips. Two built-in actions start one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace corvane::actions {

struct PairedAnim {
  std::string Name{};  // lower-cased
  std::string DictA{}, ClipA{}, DictB{}, ClipB{};
  double Fwd = 1, Side = 0, Hdg = 180;
  bool Loop = false;
  std::int64_t Ms = 0;
};

// The built-in catalogue text (a comment line, then 32 rows; no final line break).
std::string builtinPairedCatalog();
// The rows of a catalogue text, in order (bad rows dropped).
std::vector<PairedAnim> parsePairedCatalog(std::string_view text);
// The user's text with the built-in lines whose names it lacks appended (the comment line too).
std::string mergePairedCatalog(std::string_view userText);
// A dictionary's or clip's hash: "0x..." read as hexadecimal (0 when it is no number), else joaat.
std::uint32_t animHash(std::string_view text);

// The current catalogue (the setting, or the built-in one when blank).
std::vector<PairedAnim> pairedAnims();
// The rows whose two dictionaries the game has; empty before its first answer. Asks the game again
// when the last question is more than 90 s old.
std::vector<PairedAnim> pairedAvailable();
// The game's answer (the dictionary hashes it has). Line consumer.
void onAnimDicts(const std::vector<std::uint32_t>& have);
// Forgets when the game was last asked, so that the next use asks again (after a catalogue change).
void forgetPairedQuery();
// The available row a name means: the exact name, else the first whose name contains it or is contained
// in it.
std::optional<PairedAnim> findPaired(std::string_view name);
// Sends PAIR (anchor: an entity id or "player") and waits up to 5 s; the game's reason on a refusal.
Result<void> playPaired(const std::string& anchor, const std::string& mover, const PairedAnim& anim);

// Puts the two paired actions into their built-in places. Install step only.
void addPairedActions();

}  // namespace corvane::actions
