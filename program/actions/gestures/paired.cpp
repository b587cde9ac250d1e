/*
 * Offers animations for two people and has the game play them. A catalogue text, from the setting
 * or built in, is parsed into rows at each use, and the rows are filtered by the dictionary hashes
 * the game has reported. pairedAvailable asks the game and returns what is known so far; the
 * answer arrives later in onAnimDicts, which adds to the shared PairedState and, when the list of
 * names changes, rewrites the hints of both actions. A running action looks up its row with
 * findPaired, checks the distance and calls playPaired, which waits for the game's reply.
 */
#include "program/actions/gestures/paired.h"

#include <charconv>
#include <cmath>
#include <mutex>
#include <set>
#include <unordered_set>

#include <fmt/format.h>

#include "common/joaat.h"
#include "program/actions/action_files.h"
#include "program/actions/builtins.h"
#include "program/actions/people.h"
#include "program/base/background.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/link/game_state.h"
#include "program/link/snapshot.h"
#include "program/npcs/npcstore.h"
#include "program/sessionlog/doclog.h"

namespace corvane::actions {
namespace {

// Least time between two questions about dictionaries. Calls in between answer from what is
// already known.
constexpr auto kQueryGap = std::chrono::seconds(90);
constexpr auto kPairWait = std::chrono::seconds(5);
// Greatest distance between the two people before PAIR is sent; exactly 4 still passes.
constexpr double kReach = 4;

// Read by the same parser as the user's text, so it must keep the layout its first line names. Row
// order matters for partial names, since findPaired takes the first one that fits. Gestures that
// both people do alike carry the same dictionary and clip twice. Heading is 180 except on sidehug,
// arm around and pose, which have 0.
constexpr std::string_view kBuiltinCatalog =
    "# Paired animations of game build 1.0.2.1: name | dict A | clip A | dict B | clip B | forward m | side m | "
    "heading | loop | ms\n"
    "hug | 0x2534f4cb | 0x0f70aa24 | 0x2534f4cb | 0x49586478 | 0.65 | 0 | 180 | 0 | 4533\n"
    "sidehug | 0x65d46c10 | 0xabb1be67 | 0x65d46c10 | 0x9f257afb | 0.65 | 0 | 0 | 0 | 4333\n"
    "arm around | 0x2534f4cb | 0x728fdc11 | 0x2534f4cb | 0xcd971e5e | 0.65 | 0 | 0 | 0 | 4533\n"
    "kiss | 0x2534f4cb | 0x7fe29201 | 0x2534f4cb | 0x459f350e | 0.60 | 0 | 180 | 0 | 4533\n"
    "slap | 0xc59f8ec2 | 0x3f3cd86f | 0xc59f8ec2 | 0xf350115d | 0.95 | 0 | 180 | 0 | 1667\n"
    "headbutt | 0x07375895 | 0x94f7e7f7 | 0x07375895 | 0x5780aa31 | 0.95 | 0 | 180 | 0 | 2333\n"
    "chestbump | 0x9e4b173b | 0xc6725852 | 0x9e4b173b | 0x4eef1d9b | 0.95 | 0 | 180 | 0 | 3500\n"
    "flex | 0x51cce27b | 0x008efd09 | 0x51cce27b | 0x4f479051 | 1.20 | 0 | 180 | 0 | 2533\n"
    "pose | 0x65d46c10 | 0x32a9e14b | 0x65d46c10 | 0xd593a781 | 1.00 | 0 | 0 | 0 | 3400\n"
    "staredown | 0x2534f4cb | 0x1007524d | 0x2534f4cb | 0x6b8f2977 | 1.00 | 0 | 180 | 0 | 4500\n"
    "flip off | 0x65d46c10 | 0xaaa8d181 | 0x65d46c10 | 0xd174fc16 | 1.40 | 0 | 180 | 0 | 3400\n"
    "handshake | 0x0121b1a3 | 0x2446f1b3 | 0x0121b1a3 | 0x2446f1b3 | 1.10 | 0 | 180 | 0 | 3000\n"
    "thumbs up | 0x2534f4cb | 0x8c471d5b | 0x2534f4cb | 0x8c471d5b | 1.40 | 0 | 180 | 0 | 1700\n"
    "peace sign | 0x2534f4cb | 0x6cf52f91 | 0x2534f4cb | 0x6cf52f91 | 1.40 | 0 | 180 | 0 | 1700\n"
    "heart hands | 0x2534f4cb | 0xc19a24e5 | 0x2534f4cb | 0xc19a24e5 | 1.40 | 0 | 180 | 0 | 1700\n"
    "hang ten | 0x2534f4cb | 0x24176d84 | 0x2534f4cb | 0x24176d84 | 1.40 | 0 | 180 | 0 | 1700\n"
    "call me | 0x2534f4cb | 0x21814280 | 0x2534f4cb | 0x21814280 | 1.40 | 0 | 180 | 0 | 1700\n"
    "wave | 0x6f5ae843 | 0xcd852836 | 0x6f5ae843 | 0xcd852836 | 1.60 | 0 | 180 | 0 | 2567\n"
    "dance | 0x13dbdfb6 | 0xe2e47ff9 | 0x13dbdfb6 | 0xe2e47ff9 | 1.50 | 0 | 180 | 0 | 4867\n"
    "cheer | 0x90a9c8c9 | 0x23c53301 | 0x90a9c8c9 | 0x23c53301 | 1.50 | 0 | 180 | 0 | 3133\n"
    "laugh | 0x6a4221f8 | 0x1c261747 | 0x6a4221f8 | 0x1c261747 | 1.40 | 0 | 180 | 0 | 2000\n"
    "flirt | 0x00bf847a | 0x7ffa8a3d | 0x00bf847a | 0x7ffa8a3d | 1.30 | 0 | 180 | 0 | 3283\n"
    "shrug | 0x85205e2a | 0x228ab117 | 0x85205e2a | 0x228ab117 | 1.40 | 0 | 180 | 0 | 1667\n"
    "cry | 0x5e28e226 | 0x6cb353cb | 0x5e28e226 | 0x6cb353cb | 1.40 | 0 | 180 | 0 | 4367\n"
    "drink | 0x007d844d | 0x888d3326 | 0x007d844d | 0x888d3326 | 1.40 | 0 | 180 | 0 | 3400\n"
    "smoke | 0x8dff3e68 | 0x6826b5a4 | 0x8dff3e68 | 0x6826b5a4 | 1.40 | 0 | 180 | 0 | 3417\n"
    "greet | 0x0121b1a3 | 0x2446f1b3 | 0x0121b1a3 | 0x2446f1b3 | 1.50 | 0 | 180 | 0 | 3000\n"
    "calm down | 0x019f87c0 | 0xcfddbd84 | 0x019f87c0 | 0xcfddbd84 | 1.50 | 0 | 180 | 0 | 3900\n"
    "dismiss | 0x0121b1a3 | 0x678ca090 | 0x0121b1a3 | 0x678ca090 | 1.50 | 0 | 180 | 0 | 3800\n"
    "agree | 0x045baf05 | 0x7004e34e | 0x045baf05 | 0x7004e34e | 1.50 | 0 | 180 | 0 | 3000\n"
    "disagree | 0x045baf05 | 0xd578b374 | 0x045baf05 | 0xd578b374 | 1.50 | 0 | 180 | 0 | 4833\n"
    "pushup | 0x40725f4d | 0x767f3fde | 0x40725f4d | 0x767f3fde | 1.60 | 0 | 180 | 0 | 5267";

// These hints serve from install until an answer yields available names; hintNames then puts the
// real list in their place.
constexpr std::string_view kWithPlayerParams = R"x({"anim": "which one (the list in the description)"})x";
constexpr std::string_view kWithPersonParams =
    R"x({"anim": "which one (the list in the description)", "target": "who, someone right next to you (not the player)"})x";

// What the game has told so far, shared by the lookups and the consumer of its answers. Hashes are
// only added to have, and answered stays true once set, which tells "not answered yet" from
// "answered, but has none".
struct PairedState {
  std::mutex mutex;  // guards have, answered, lastQuery and hinted
  // Dictionary hashes only; whether a clip exists in its dictionary is not checked here.
  std::unordered_set<std::uint32_t> have;
  bool answered = false;
  // Empty means that the next pairedAvailable finds the question due at once.
  std::optional<SteadyTime> lastQuery;
  std::string hinted;  // the names the two actions' hints list now
};
PairedState& state() { return part<PairedState>(); }

// Cuts at each line feed and drops a carriage return before it, so both kinds of line ending give
// the same lines. The views point into text, which must outlive them. Empty text gives one empty
// line, and a final line break gives an empty last line; the callers pass over both as blank.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> out;
  while (true) {
    std::size_t cut = text.find('\n');
    std::string_view line = text.substr(0, cut);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (cut == std::string_view::npos) break;
    text = text.substr(cut + 1);
  }
  return out;
}

// Keeps empty fields so that positions hold: "a||b" gives three fields with an empty middle one,
// which is how a row can leave out its second dictionary.
std::vector<std::string> splitTrimmed(std::string_view text, char at) {
  std::vector<std::string> out;
  while (true) {
    std::size_t cut = text.find(at);
    out.emplace_back(trimSpace(text.substr(0, cut)));
    if (cut == std::string_view::npos) break;
    text = text.substr(cut + 1);
  }
  return out;
}

// A line of the "name = dict, clip A, clip B, ms, forward, heading" form as a "|" row; other lines as
// they are.
std::string rowForm(std::string_view line) {
  // A bar anywhere wins over an equals sign, so a field of the full form may contain one.
  if (line.find('|') != std::string_view::npos) return std::string(line);
  std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::string(line);
  std::vector<std::string> v = splitTrimmed(line.substr(eq + 1), ',');
  if (v.size() < 6) return std::string(line);
  // The short form has one dictionary for both people and neither side offset nor loop: "bow = d,
  // a, b, 2000, 1.2, 180" becomes "bow | d | a | d | b | 1.2 | 0 | 180 | 0 | 2000". Values past
  // the sixth are dropped.
  return fmt::format("{} | {} | {} | {} | {} | {} | 0 | {} | 0 | {}", trimSpace(line.substr(0, eq)), v[0], v[1], v[0],
                     v[2], v[4], v[5], v[3]);
}

bool isComment(std::string_view line) {
  std::string_view t = trimSpace(line);
  // The empty test comes first because front() on an empty view is undefined.
  return t.empty() || t.front() == '#';
}

// The whole text must be one finite number: "1.2m", an empty field and "inf" all give nothing, and
// the parser then uses the column's default. from_chars expects a decimal point whatever the
// locale.
std::optional<double> number(const std::string& text) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The lower-cased name of a row line with at least five fields, or nothing.
std::optional<std::string> rowName(std::string_view line) {
  if (isComment(line)) return std::nullopt;
  std::vector<std::string> f = splitTrimmed(rowForm(line), '|');
  // Five fields are the least a row needs: the name, then a dictionary and a clip for each of the
  // two people.
  if (f.size() < 5) return std::nullopt;
  return lowerAscii(f[0]);
}

std::string joinNames(const std::vector<PairedAnim>& rows) {
  std::string out;
  for (const auto& row : rows) out += (out.empty() ? "" : ", ") + row.Name;
  return out;
}

// Both dictionaries must be there, since half a pair is no use. Catalogue order is kept, which
// findPaired relies on for partial names.
std::vector<PairedAnim> availableOf(const std::vector<PairedAnim>& rows,
                                    const std::unordered_set<std::uint32_t>& have) {
  std::vector<PairedAnim> out;
  for (const auto& row : rows)
    if (have.contains(animHash(row.DictA)) && have.contains(animHash(row.DictB))) out.push_back(row);
  return out;
}

// Declared ahead because hintNames builds the records anew, while their definitions need the run
// functions further down.
ActionDef withPlayerRecord(std::string params);
ActionDef withPersonRecord(std::string params);

// The hints now list the available names: both records are replaced and the action files written again
// (user copies that were not edited follow), so the model reads the new list.
void hintNames(const std::string& names) {
  // dump() quotes and escapes the list, so a name with a quotation mark in it can't break the JSON
  // built around it.
  std::string list = Json(std::string("one of: ") + names).dump();
  replaceBuiltin(BuiltinAction::PairedAnimWithPlayer, withPlayerRecord(R"({"anim": )" + list + "}"));
  replaceBuiltin(
      BuiltinAction::PairedAnimWithPerson,
      withPersonRecord(R"({"anim": )" + list + R"x(, "target": "who, someone right next to you (not the player)"})x"));
  // Loading goes to a background task so that the consumer of the game's answer doesn't wait for
  // it. Both records are replaced before it starts.
  runInBackground("pairedHints", [](std::stop_token) { loadActions(); });
}

double flat(const Ped& a, double x, double y) { return std::hypot(a.X - x, a.Y - y); }

// The player is the anchor and the person the mover. An unknown animation, a missing snapshot or
// person, and too great a distance each end in an empty string before anything is sent; a failed
// PAIR is written down and gives an empty string too.
std::string withPlayer(const SnapshotPtr& world, const npcs::NPC& person, const Params& params) {
  auto it = params.find("anim");
  auto anim = findPaired(it == params.end() ? std::string() : it->second);
  if (!anim || !world) return "";
  const Ped* ped = world->ped(person.ID);
  if (!ped) return "";
  const Player& p = world->PlayerState;
  // Height counts here: 3 across and 3 up is about 4.24, which is too far.
  if (std::hypot(ped->X - p.X, ped->Y - p.Y, ped->Z - p.Z) > kReach) return "";
  if (auto played = playPaired("player", person.ID, *anim); !played) {
    docWrite("paired", anim->Name + " with the player failed: " + played.error().message);
    return "";
  }
  return person.Name + ": " + anim->Name;
}

// The same course as withPlayer, with the person found by the target text as the anchor. The
// distance leaves height out.
std::string withPerson(const SnapshotPtr& world, const npcs::NPC& person, const Params& params) {
  auto it = params.find("anim");
  auto anim = findPaired(it == params.end() ? std::string() : it->second);
  if (!anim || !world) return "";
  const Ped* self = world->ped(person.ID);
  if (!self) return "";
  auto t = params.find("target");
  auto other = findPedByDescription(world.get(), person.ID, lowerAscii(t == params.end() ? "" : t->second));
  // Nobody can be paired with themselves, and the other one has to be alive and out of a vehicle.
  if (!other || other->ID == person.ID || other->Veh || other->Dead) return "";
  if (flat(*other, self->X, self->Y) > kReach) return "";
  if (auto played = playPaired(other->ID, person.ID, *anim); !played) {
    docWrite("paired", anim->Name + " failed: " + played.error().message);
    return "";
  }
  return person.Name + " and " + npcs::npcName(other->ID) + ": " + anim->Name;
}

// Fills the fields both actions share; When is left for the callers to set.
ActionDef record(std::string description, std::string params, RunFn run) {
  ActionDef def;
  def.Category = "Gestures";
  def.Description = std::move(description);
  def.Params = std::move(params);
  def.DefaultOn = true;
  def.Effect = "both play the paired animation, lined up face to face";
  def.run = std::move(run);
  return def;
}

ActionDef withPlayerRecord(std::string params) {
  ActionDef def = record(
      "Do a two-person animation with the player, face to face: a hug, a handshake, a high five, a kiss, handing "
      "something over, a slap or a headbutt (only the ones this game has). You step up to them and you both do it.",
      std::move(params), withPlayer);
  def.When = "on foot, right next to the player";
  return def;
}

ActionDef withPersonRecord(std::string params) {
  ActionDef def =
      record("Do a two-person animation with someone else nearby (not the player): a hug, a handshake, a high five, a "
             "kiss, handing something over, a slap or a headbutt (only the ones this game has).",
             std::move(params), withPerson);
  def.When = "on foot, next to that person";
  return def;
}

}  // namespace

std::string builtinPairedCatalog() { return std::string(kBuiltinCatalog); }

// The 0x prefix decides: "0x1f" gives 31, while a bare "0x", a stray character or more than 32
// bits give 0. Other text is hashed as a name, so a catalogue may mix names and hashes.
std::uint32_t animHash(std::string_view text) {
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
  }
  return joaat(text);
}

std::vector<PairedAnim> parsePairedCatalog(std::string_view text) {
  std::vector<PairedAnim> out;
  for (std::string_view line : splitLines(text)) {
    if (isComment(line)) continue;
    std::vector<std::string> f = splitTrimmed(rowForm(line), '|');
    if (f.size() < 5) continue;
    PairedAnim row;
    // Lower case here is what lets findPaired compare with its own lower-cased text.
    row.Name = lowerAscii(f[0]);
    row.DictA = f[1];
    row.ClipA = f[2];
    // An empty second dictionary means that both clips come from the first.
    row.DictB = f[3].empty() ? f[1] : f[3];
    row.ClipB = f[4];
    // A column that is absent or no number takes its default: "bow | d | a | d | b" gets forward
    // 1, side 0, heading 180, no loop and 0 ms.
    auto at = [&](std::size_t i) { return i < f.size() ? number(f[i]) : std::nullopt; };
    row.Fwd = at(5).value_or(1);
    row.Side = at(6).value_or(0);
    row.Hdg = at(7).value_or(180);
    row.Loop = at(8).value_or(0) != 0;
    row.Ms = static_cast<std::int64_t>(at(9).value_or(0));
    // DictB needs no test, as it falls back on DictA.
    if (row.Name.empty() || row.DictA.empty() || row.ClipA.empty() || row.ClipB.empty()) continue;
    out.push_back(std::move(row));
  }
  return out;
}

// The user's rows come first and win over built-in ones of the same name, in any letter case and
// in either row form. A user text with only its own hug keeps that one and gains the other 31
// built-in rows.
std::string mergePairedCatalog(std::string_view userText) {
  std::set<std::string> names;
  for (std::string_view line : splitLines(userText))
    if (auto name = rowName(line)) names.insert(*name);
  std::string kept;
  bool first = true;
  for (std::string_view line : splitLines(kBuiltinCatalog)) {
    auto name = rowName(line);
    // Comment lines have no name and therefore stay.
    if (name && names.contains(*name)) continue;
    kept += (first ? "" : "\n") + std::string(line);
    first = false;
  }
  // Trailing line breaks go, so that one line break joins the two texts however many the user's
  // ended with.
  std::string_view user = userText;
  while (!user.empty() && (user.back() == '\n' || user.back() == '\r')) user.remove_suffix(1);
  return std::string(user) + "\n" + kept;
}

// Parsed anew at each call, so a changed setting counts from the next call on. The rows hold
// copies of their text and don't need the config reference afterwards.
std::vector<PairedAnim> pairedAnims() {
  ConfigRef config = C();
  return parsePairedCatalog(trimSpace(config->PairedAnims).empty() ? kBuiltinCatalog : config->PairedAnims);
}

std::vector<PairedAnim> pairedAvailable() {
  std::vector<PairedAnim> rows = pairedAnims();
  PairedState& s = state();
  bool due = false;
  std::vector<PairedAnim> out;
  {
    std::lock_guard lock(s.mutex);
    SteadyTime now = clock().steadyNow();
    if (!s.lastQuery || now - *s.lastQuery > kQueryGap) {
      // Stamped under the same lock as the test above, so two threads can't both find the question
      // due.
      s.lastQuery = now;
      due = true;
    }
    // This is the state before the new question; its answer comes through onAnimDicts and shows in
    // a later call.
    if (s.answered) out = availableOf(rows, s.have);
  }
  if (due && gameState() == "playing") {
    std::string hashes;
    // Many rows share a dictionary, so each hash goes out once. 0, the result for an unreadable
    // hash, is left out.
    std::unordered_set<std::uint32_t> sent;
    for (const auto& row : rows)
      for (std::uint32_t h : {animHash(row.DictA), animHash(row.DictB)})
        if (h != 0 && sent.insert(h).second) hashes += (hashes.empty() ? "" : ",") + std::to_string(h);
    if (!hashes.empty()) sendCmd({link::commandWord(link::CommandWord::AnimDicts), hashes});
  }
  return out;
}

void onAnimDicts(const std::vector<std::uint32_t>& have) {
  std::vector<PairedAnim> rows = pairedAnims();
  PairedState& s = state();
  bool firstAnswer = false, grew = false;
  std::string names;
  {
    std::lock_guard lock(s.mutex);
    firstAnswer = !s.answered;
    s.answered = true;
    // Added to, not replaced: a dictionary reported once stays available even if a later answer
    // lacks it.
    for (std::uint32_t h : have) s.have.insert(h);
    names = joinNames(availableOf(rows, s.have));
    // Only a changed list that isn't empty leads to new records and files, so repeated equal
    // answers cost no rewriting.
    if (!names.empty() && names != s.hinted) {
      s.hinted = names;
      grew = true;
    }
  }
  if (firstAnswer) logf("paired animations this game has: {}", names);
  // Done after the lock is released, so lookups don't wait while the records are replaced.
  if (grew) hintNames(names);
}

// Only the time goes. The known hashes stay, so rows whose dictionaries were already reported
// remain on offer until the new answer comes.
void forgetPairedQuery() {
  PairedState& s = state();
  std::lock_guard lock(s.mutex);
  s.lastQuery.reset();
}

std::optional<PairedAnim> findPaired(std::string_view name) {
  const std::string wanted = lowerAscii(trimSpace(name));
  if (wanted.empty()) return std::nullopt;
  std::vector<PairedAnim> rows = pairedAvailable();
  // The exact pass must come first: "disagree" contains "agree", which stands earlier in the
  // built-in catalogue and would be taken by the loop below.
  for (const auto& row : rows)
    if (row.Name == wanted) return row;
  // "a big hug" finds hug because the wanted text contains the row's name; "arm" finds arm around
  // the other way round.
  for (const auto& row : rows)
    if (row.Name.find(wanted) != std::string::npos || wanted.find(row.Name) != std::string::npos) return row;
  return std::nullopt;
}

// Sends the B half before the A half, in step with anchor before mover; swapping only one of these
// pairs would exchange the roles. The calling thread is held until the reply, the time-out or the
// program's stop.
Result<void> playPaired(const std::string& anchor, const std::string& mover, const PairedAnim& anim) {
  // Offsets go out in whole hundredths and the heading as a whole number, cut toward zero: 0.65
  // becomes 65, and a heading of 22.9 becomes 22.
  auto whole = [](double v) { return std::to_string(static_cast<long long>(std::trunc(v))); };
  Result<std::string> answer = request(
      [&](std::string_view req) {
        return Command{"PAIR",
                       std::string(req),
                       anchor,
                       mover,
                       std::to_string(animHash(anim.DictB)),
                       std::to_string(animHash(anim.ClipB)),
                       std::to_string(animHash(anim.DictA)),
                       std::to_string(animHash(anim.ClipA)),
                       whole(anim.Fwd * 100),
                       whole(anim.Side * 100),
                       whole(anim.Hdg),
                       anim.Loop ? "1" : "0",
                       std::to_string(anim.Ms)};
      },
      kPairWait, Program::current().stopToken());
  if (!answer) return std::unexpected(answer.error());
  // Parsed without exceptions. A reply that is no JSON object counts as a refusal, with "refused"
  // as the reason when there is no text in why.
  LineJson reply = LineJson::parse(*answer, nullptr, false);
  if (reply.is_object() && reply.value("ok", false) == true) return {};
  std::string why = reply.is_object() && reply.contains("why") && reply["why"].is_string()
                        ? reply["why"].get<std::string>()
                        : std::string("refused");
  return fail(why);
}

void addPairedActions() {
  addBuiltin(BuiltinAction::PairedAnimWithPlayer, withPlayerRecord(std::string(kWithPlayerParams)));
  addBuiltin(BuiltinAction::PairedAnimWithPerson, withPersonRecord(std::string(kWithPersonParams)));
}

}  // namespace corvane::actions
