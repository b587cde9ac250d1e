/*
 * Turns typed arguments into lists of text fields, the command word first; nothing here sends a
 * line or keeps state between calls. Fractions get a fixed number of decimals or are scaled to
 * whole numbers, and a list is packed into one field so that the fields after it keep their
 * places. Commands that expect an answer carry the caller's request id right after the word. The
 * two decoders at the top turn key texts from the game's replies into keys and treat malformed
 * text as no key.
 */
#include "program/link/command_catalogue.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "common/joaat.h"
#include "common/link_words.h"

namespace corvane {
namespace {

std::string flag(bool on) { return on ? "1" : "0"; }
std::string str(std::string_view s) { return std::string(s); }
// An empty list gives an empty text, which still fills its field in a Command. Parts are not
// escaped, so callers must keep the separator out of them.
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string OutfitReply::key() const {
  if (!OK || K.size() != 24) return {};
  std::string lower = K;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Gives one entry for each text in K, in the same order and with gaps kept, so a caller can match
// the results by index to the names it sent. Dropping a bad entry would shift those after it.
std::vector<std::optional<std::uint64_t>> MHashReply::keys() const {
  std::vector<std::optional<std::uint64_t>> out;
  for (const std::string& k : K) {
    std::uint64_t key = 0;
    bool digits = k.size() == 16;
    for (char c : k) {
      int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
              : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
              : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                          : -1;
      if (v < 0) digits = false;
      // Each digit moves the earlier ones up four bits and fills the low four: fourteen zeros
      // followed by "1f" give 1, then 1 * 16 + 15 = 31. A character that is no hexadecimal digit
      // adds 0 here, and digits, by then false, voids the entry.
      key = key << 4 | static_cast<std::uint64_t>(v < 0 ? 0 : v);
    }
    if (digits && key != 0) out.emplace_back(key);
    else out.emplace_back(std::nullopt);  // zero is the game's "no key", never a key
  }
  return out;
}

namespace cmd {

// Every word comes from the link's shared table, which the plug-in's dispatcher reads too.
using enum link::CommandWord;
namespace {
const char* word(link::CommandWord w) { return link::commandWord(w); }
}  // namespace

std::string position(const Position& p) { return fmt::format("{:.2f},{:.2f},{:.2f}", p.X, p.Y, p.Z); }

// The order verb, person, target is also relied on in commands.cpp, where targetOf takes the
// person from index 2 to decide whether the command may go out; moving a field here would break
// that check.
Command act(ActVerb verb, std::string_view person, std::string_view target, std::string_view argument) {
  return {word(Act), link::actVerbWord(verb), str(person), str(target), str(argument)};
}
Command actWord(std::string_view verb, std::string_view person, std::string_view target, std::string_view argument) {
  return {word(Act), str(verb), str(person), str(target), str(argument)};
}
Command pkg(std::string_view person, std::string_view behaviour, std::string_view target, Pace pace) {
  return {word(Pkg), str(person), str(behaviour), str(target), pace == Pace::Run ? "run" : "walk"};
}
// The word "clear" stands where pkg puts the behaviour. targetOf in commands.cpp looks for it at
// index 2 and then names no person, so a clear is not held back for a protected person.
Command pkgClear(std::string_view person) { return {word(Pkg), str(person), "clear", std::string(kZeroId)}; }
Command spawn(std::string_view req, std::string_view modelKey, const Position& at, double heading,
              std::string_view outfit) {
  Command c{word(Spawn), str(req), str(modelKey), position(at), fmt::format("{:.3f}", heading)};
  // The outfit field is left out when empty, not sent as an empty text, so the line has five
  // fields or six.
  if (!outfit.empty()) c.push_back(str(outfit));
  return c;
}
Command spawnVeh(std::string_view req, std::string_view modelKey, const Position& at, double heading) {
  return {word(SpawnVeh), str(req), str(modelKey), position(at), fmt::format("{:.3f}", heading)};
}
Command intoVeh(std::string_view person, std::string_view vehicle, int seat) {
  return {word(IntoVeh), str(person), str(vehicle), std::to_string(seat)};
}
Command fwdSpeed(std::string_view vehicle, double metresPerSecond) {
  return {word(FwdSpeed), str(vehicle), fmt::format("{:.1f}", metresPerSecond)};
}
Command takeCar(std::string_view req, double x, double y) {
  return {word(TakeCar), str(req), fmt::format("{:.0f}", x), fmt::format("{:.0f}", y), "1"};
}
Command vehCtl(std::string_view control) { return {word(VehCtl), str(control)}; }
Command vehCtlRadio(int station) { return {word(VehCtl), "radio_set", std::to_string(station)}; }
Command node(std::string_view req, const Position& at) { return {word(Node), str(req), position(at)}; }
Command interior(std::string_view req, const Position& at) { return {word(Interior), str(req), position(at)}; }
Command exists(std::string_view req, std::string_view entity) { return {word(Exists), str(req), str(entity)}; }
Command wpGet(std::string_view req) { return {word(WpGet), str(req)}; }
Command waypoint(std::string_view req, const Position& at) { return {word(Waypoint), str(req), position(at)}; }
Command waypointOff(std::string_view req) { return {word(Waypoint), str(req), "off"}; }
Command outfit(std::string_view req, std::string_view person) { return {word(Outfit), str(req), str(person)}; }
Command mhash(std::string_view req, const std::vector<std::string>& names) {
  return {word(MHash), str(req), joined(names, ",")};
}
Command vlook(std::string_view req, std::string_view vehicle) { return {word(VLook), str(req), str(vehicle)}; }
Command vfit(std::string_view vehicle, std::string_view parts, std::string_view tint, std::string_view preset,
             std::string_view police) {
  return {word(VFit), str(vehicle), str(parts), str(tint), str(preset), str(police)};
}
Command hasWpn(std::string_view req, std::string_view person, const std::vector<std::uint32_t>& weapons) {
  std::vector<std::string> texts;
  for (auto w : weapons) texts.push_back(std::to_string(w));
  // The sort is on the texts, so "10" comes before "9". It makes the same weapons give the same
  // line whatever order the caller had; duplicates are kept.
  std::sort(texts.begin(), texts.end());
  return {word(HasWpn), str(req), str(person), joined(texts, ",")};
}
Command pair(std::string_view req, const PairMove& m) {
  // Forward and Side go out in hundredths of a metre, and the cast cuts the rest off toward zero
  // instead of rounding: 0.257 m gives 25 and -0.257 m gives -25.
  return {word(Pair),
          str(req),
          m.Anchor,
          m.Mover,
          std::to_string(m.AnchorDict),
          std::to_string(m.AnchorClip),
          std::to_string(m.MoverDict),
          std::to_string(m.MoverClip),
          std::to_string(static_cast<long long>(m.Forward * 100)),
          std::to_string(static_cast<long long>(m.Side * 100)),
          std::to_string(m.Heading),
          flag(m.Loop),
          std::to_string(m.Millis)};
}
Command pairStop() { return {word(Pair), "stop"}; }
Command animDicts(const std::vector<std::uint32_t>& dictionaries) {
  std::vector<std::string> texts;
  for (auto d : dictionaries) texts.push_back(std::to_string(d));
  return {word(AnimDicts), joined(texts, ",")};
}
Command form(const Formation& f) {
  // A NaN spacing also becomes 2 m, since NaN is not greater than 0. Rounded to the nearest tenth,
  // 1.26 m goes out as 13.
  double spacing = f.SpacingM > 0 ? f.SpacingM : 2.0;
  return {word(Form),
          std::to_string(f.Shape),
          std::to_string(static_cast<long long>(std::llround(spacing * 10))),
          std::to_string(f.Pace),
          flag(f.Fight),
          flag(f.KeepPassengerSeat),
          std::to_string(std::max<std::int64_t>(0, f.CatchUpM)),
          flag(f.DrawGuns)};
}
Command face(std::string_view person, std::string_view animation, bool on) {
  // A name that begins with "@" is split at its last "@", so that the first half is never empty.
  auto at = animation.starts_with('@') ? animation.rfind('@') : animation.find('@');
  // Without an "@" at is npos, and substr(0, npos) takes the whole name as the dictionary.
  // Otherwise "a@b@c" splits into "a" and "b@c", while "@a@b" splits into "@a" and "b".
  std::string_view dictionary = animation.substr(0, at);
  // npos must be caught here: npos + 1 wraps to 0, and the clip would become the whole name
  // instead of an empty text.
  std::string_view clip = at == std::string_view::npos ? std::string_view{} : animation.substr(at + 1);
  return {word(Face), str(person), std::to_string(joaat(dictionary)), std::to_string(joaat(clip)), flag(on)};
}
Command speak(std::string_view person, bool talking) { return {word(Speak), str(person), flag(talking)}; }
Command jaw(std::string_view person, std::string_view envelope) {
  return {word(Jaw), str(person), "40", str(envelope)};
}
Command jawOff(std::string_view person) { return {word(Jaw), str(person), "0", ""}; }
Command sample(std::string_view person, std::string_view context) { return {word(Sample), str(person), str(context)}; }
Command bark(std::string_view person, std::string_view context) { return {word(Bark), str(person), str(context)}; }
Command vplay(int slot, std::string_view person, int fileNumber, std::string_view mode, double volume) {
  double near = 2, far = 40;
  if (mode == "self") near = 1.2, far = 18;
  else if (mode == "shout") near = 4, far = 70;
  else if (mode == "whisper") near = 0.8, far = 8;
  // The volume is capped at 4 but has no lower limit. For a "shout" of file 7 at volume 5.5 the
  // last four fields are "corvane_voice/v7.wav", "4.0", "70.0" and "4.00".
  return {word(VPlay),
          std::to_string(slot),
          str(person),
          fmt::format("corvane_voice/v{}.wav", fileNumber),
          fmt::format("{:.1f}", near),
          fmt::format("{:.1f}", far),
          fmt::format("{:.2f}", std::min(volume, 4.0))};
}
Command needPeds(const std::vector<std::string>& ids) {
  if (ids.empty()) return {word(NeedPeds), "-"};
  // At most 32 ids go out and the rest are dropped without notice, so a caller with more must put
  // the ones that matter first.
  std::vector<std::string> first(ids.begin(), ids.begin() + static_cast<long>(std::min<std::size_t>(ids.size(), 32)));
  return {word(NeedPeds), joined(first, ",")};
}
Command compName(std::string_view person, std::string_view name) { return {word(CompName), str(person), str(name)}; }
Command compBlip(std::uint32_t sprite, std::uint32_t colour) {
  return {word(CompBlip), fmt::format("{:08x}", sprite), fmt::format("{:08x}", colour)};
}
Command blip(int slot, const Position& at, std::uint32_t sprite, std::uint32_t colour, std::string_view label) {
  return {word(Blip), std::to_string(slot),
          fmt::format("{:.1f},{:.1f},{:.1f},{:08x},{:08x}", at.X, at.Y, at.Z, sprite, colour), str(label)};
}
Command blipPoint(int slot, const Position& at, std::string_view label) {
  return {word(Blip), std::to_string(slot), fmt::format("{:.1f},{:.1f},{:.1f}", at.X, at.Y, at.Z), str(label)};
}
Command blipOff(int slot) { return {word(Blip), std::to_string(slot), "off"}; }
Command vblip(int slot, std::string_view entity, std::string_view name) {
  return {word(VBlip), std::to_string(slot), str(entity), str(name)};
}
Command vblipOff(int slot) { return {word(VBlip), std::to_string(slot), "off"}; }
Command ui(std::string_view kind, std::string_view title, std::string_view body, double seconds,
           const std::vector<std::string>& choices, std::string_view picture, std::string_view callback) {
  // All eight fields go out even when some are empty, so picture and callback keep their places
  // when there are no choices.
  return {word(Ui),     str(kind),    str(title), str(body), fmt::format("{:.1f}", seconds), joined(choices, "|"),
          str(picture), str(callback)};
}
Command nhudTitle(double seconds, std::string_view title, std::string_view text) {
  return {word(NHud), "title", fmt::format("{:.1f}", seconds), str(title), str(text)};
}
Command nhudHelp(double seconds, std::string_view text) {
  return {word(NHud), "help", fmt::format("{:.1f}", seconds), str(text)};
}
Command prompt(std::string_view person, std::string_view text) { return {word(Prompt), str(person), str(text)}; }
Command promptNone() { return {word(Prompt), std::string(kZeroId), ""}; }
Command lmenu(int highlighted, const std::vector<std::string>& rows) {
  // The separator is the control character 0x1F, so rows may hold commas and bars. cleanField in
  // commands.cpp replaces only tabs and line ends and leaves it in place.
  return {word(LMenu), std::to_string(highlighted), joined(rows, "\x1f")};
}
Command lmenuClose() { return {word(LMenuClose)}; }
Command capture(bool taken) { return {word(Capture), flag(taken)}; }
Command phoneAnim(std::uint32_t scenario) { return {word(PhoneAnim), "1", std::to_string(scenario)}; }
Command phoneAnimOff() { return {word(PhoneAnim), "0"}; }
Command appSet(std::string_view model) { return {word(AppSet), str(model)}; }
Command appPhone(std::string_view model) { return {word(AppPhone), str(model)}; }
Command appOpen() { return {word(AppOpen)}; }
Command frame() { return {word(Frame)}; }
Command end() { return {word(End)}; }
Command vkey(int key, int modifier, int order) {
  return {word(VKey), std::to_string(key), std::to_string(modifier), std::to_string(order), "160"};
}
Command notifyMod(const std::vector<std::string>& arguments) {
  Command c{word(Notify)};
  c.insert(c.end(), arguments.begin(), arguments.end());
  return c;
}
Command keys(std::string_view list) { return {word(Keys), str(list)}; }
Command mute(bool muted, bool pain, bool all) { return {word(Mute), flag(muted), flag(pain), all ? "all" : "list"}; }
Command lipsync(bool on) { return {word(LipSync), flag(on)}; }
Command headLook(bool on) { return {word(HeadLook), flag(on)}; }
Command voiceLos(bool on) { return {word(VoiceLos), flag(on)}; }
Command threatEv(bool on) { return {word(ThreatEv), flag(on)}; }
Command calmNear(bool on) { return {word(CalmNear), flag(on)}; }
Command overhead(double maxDistance, double minAlpha) {
  // Distances under 6 are raised to 6 and the alpha is held between 0 and 1: overhead(3, 1.7)
  // sends "6.0" and "1.00" after the fixed "3".
  return {word(Overhead), "3", fmt::format("{:.1f}", std::max(6.0, maxDistance)),
          fmt::format("{:.2f}", std::clamp(minAlpha, 0.0, 1.0))};
}
Command radius(double hearingRadius) {
  // Ten is added before the floor of 45 applies, so radii up to 35 all send 45, while 50.4 gives
  // 60.4 and goes out as 60.
  return {word(Radius), std::to_string(static_cast<long long>(std::llround(std::max(45.0, hearingRadius + 10))))};
}
Command natOff(std::string_view nativeId) { return {word(NatOff), str(nativeId)}; }
Command muteIds(std::string_view list) { return {word(MuteIds), str(list)}; }
Command loadVH(std::string_view path) { return {word(LoadVh), str(path)}; }

}  // namespace cmd
}  // namespace corvane
