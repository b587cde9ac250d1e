#include "program/link/command_catalogue.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "common/joaat.h"

namespace corvane {
namespace {

std::string flag(bool on) { return on ? "1" : "0"; }
std::string str(std::string_view s) { return std::string(s); }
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

namespace cmd {

std::string position(const Position& p) { return fmt::format("{:.2f},{:.2f},{:.2f}", p.X, p.Y, p.Z); }

Command act(std::string_view verb, std::string_view person, std::string_view target, std::string_view argument) {
  return {"ACT", str(verb), str(person), str(target), str(argument)};
}
Command pkg(std::string_view person, std::string_view behaviour, std::string_view target, Pace pace) {
  return {"PKG", str(person), str(behaviour), str(target), pace == Pace::Run ? "run" : "walk"};
}
Command pkgClear(std::string_view person) { return {"PKG", str(person), "clear", std::string(kZeroId)}; }
Command spawn(std::string_view req, std::string_view modelKey, const Position& at, double heading,
              std::string_view outfit) {
  Command c{"SPAWN", str(req), str(modelKey), position(at), fmt::format("{:.3f}", heading)};
  if (!outfit.empty()) c.push_back(str(outfit));
  return c;
}
Command spawnVeh(std::string_view req, std::string_view modelKey, const Position& at, double heading) {
  return {"SPAWNVEH", str(req), str(modelKey), position(at), fmt::format("{:.3f}", heading)};
}
Command intoVeh(std::string_view person, std::string_view vehicle, int seat) {
  return {"INTOVEH", str(person), str(vehicle), std::to_string(seat)};
}
Command fwdSpeed(std::string_view vehicle, double metresPerSecond) {
  return {"FWDSPEED", str(vehicle), fmt::format("{:.1f}", metresPerSecond)};
}
Command takeCar(std::string_view req, double x, double y) {
  return {"TAKECAR", str(req), fmt::format("{:.0f}", x), fmt::format("{:.0f}", y), "1"};
}
Command vehCtl(std::string_view control) { return {"VEHCTL", str(control)}; }
Command vehCtlRadio(int station) { return {"VEHCTL", "radio_set", std::to_string(station)}; }
Command node(std::string_view req, const Position& at) { return {"NODE", str(req), position(at)}; }
Command interior(std::string_view req, const Position& at) { return {"INTERIOR", str(req), position(at)}; }
Command exists(std::string_view req, std::string_view entity) { return {"EXISTS", str(req), str(entity)}; }
Command wpGet(std::string_view req) { return {"WPGET", str(req)}; }
Command waypoint(std::string_view req, const Position& at) { return {"WAYPOINT", str(req), position(at)}; }
Command waypointOff(std::string_view req) { return {"WAYPOINT", str(req), "off"}; }
Command outfit(std::string_view req, std::string_view person) { return {"OUTFIT", str(req), str(person)}; }
Command vlook(std::string_view req, std::string_view vehicle) { return {"VLOOK", str(req), str(vehicle)}; }
Command vfit(std::string_view vehicle, std::string_view parts, std::string_view tint, std::string_view preset,
             std::string_view police) {
  return {"VFIT", str(vehicle), str(parts), str(tint), str(preset), str(police)};
}
Command hasWpn(std::string_view req, std::string_view person, const std::vector<std::uint32_t>& weapons) {
  std::vector<std::string> texts;
  for (auto w : weapons) texts.push_back(std::to_string(w));
  std::sort(texts.begin(), texts.end());
  return {"HASWPN", str(req), str(person), joined(texts, ",")};
}
Command pair(std::string_view req, const PairMove& m) {
  return {"PAIR",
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
Command pairStop(std::string_view req) { return {"PAIR", str(req), "stop"}; }
Command animDicts(const std::vector<std::uint32_t>& dictionaries) {
  std::vector<std::string> texts;
  for (auto d : dictionaries) texts.push_back(std::to_string(d));
  return {"ANIMDICTS", joined(texts, ",")};
}
Command form(const Formation& f) {
  double spacing = f.SpacingM > 0 ? f.SpacingM : 2.0;
  return {"FORM",
          std::to_string(f.Shape),
          std::to_string(static_cast<long long>(std::llround(spacing * 10))),
          std::to_string(f.Pace),
          flag(f.Fight),
          flag(f.KeepPassengerSeat),
          std::to_string(std::max<std::int64_t>(0, f.CatchUpM)),
          flag(f.DrawGuns)};
}
Command face(std::string_view person, std::string_view animation, bool on) {
  auto at = animation.find('@');
  std::string_view dictionary = animation.substr(0, at);
  std::string_view clip = at == std::string_view::npos ? std::string_view{} : animation.substr(at + 1);
  return {"FACE", str(person), std::to_string(joaat(dictionary)), std::to_string(joaat(clip)), flag(on)};
}
Command speak(std::string_view person, bool talking) { return {"SPEAK", str(person), flag(talking)}; }
Command jaw(std::string_view person, std::string_view envelope) { return {"JAW", str(person), "40", str(envelope)}; }
Command jawOff(std::string_view person) { return {"JAW", str(person), "0", ""}; }
Command sample(std::string_view person, std::string_view context) { return {"SAMPLE", str(person), str(context)}; }
Command bark(std::string_view person, std::string_view context) { return {"BARK", str(person), str(context)}; }
Command vplay(int slot, std::string_view person, int fileNumber, std::string_view mode, double volume) {
  double near = 2, far = 40;
  if (mode == "self") near = 1.2, far = 18;
  else if (mode == "shout") near = 4, far = 70;
  else if (mode == "whisper") near = 0.8, far = 8;
  return {"VPLAY",
          std::to_string(slot),
          str(person),
          fmt::format("corvane_voice/v{}.wav", fileNumber),
          fmt::format("{:.1f}", near),
          fmt::format("{:.1f}", far),
          fmt::format("{:.2f}", std::min(volume, 4.0))};
}
Command needPeds(const std::vector<std::string>& ids) {
  if (ids.empty()) return {"NEEDPEDS", "-"};
  std::vector<std::string> first(ids.begin(), ids.begin() + static_cast<long>(std::min<std::size_t>(ids.size(), 32)));
  return {"NEEDPEDS", joined(first, ",")};
}
Command compName(std::string_view person, std::string_view name) { return {"COMPNAME", str(person), str(name)}; }
Command compBlip(std::uint32_t sprite, std::uint32_t colour) {
  return {"COMPBLIP", fmt::format("{:08x}", sprite), fmt::format("{:08x}", colour)};
}
Command blip(int slot, const Position& at, std::uint32_t sprite, std::uint32_t colour, std::string_view label) {
  return {"BLIP", std::to_string(slot), fmt::format("{:.1f},{:.1f},{:.1f},{:08x},{:08x}", at.X, at.Y, at.Z, sprite, colour),
          str(label)};
}
Command blipPoint(int slot, const Position& at, std::string_view label) {
  return {"BLIP", std::to_string(slot), fmt::format("{:.1f},{:.1f},{:.1f}", at.X, at.Y, at.Z), str(label)};
}
Command blipOff(int slot) { return {"BLIP", std::to_string(slot), "off"}; }
Command vblip(int slot, std::string_view entity, std::string_view name) {
  return {"VBLIP", std::to_string(slot), str(entity), str(name)};
}
Command vblipOff(int slot) { return {"VBLIP", std::to_string(slot), "off"}; }
Command ui(std::string_view kind, std::string_view title, std::string_view body, double seconds,
           const std::vector<std::string>& choices, std::string_view picture, std::string_view callback) {
  return {"UI", str(kind), str(title), str(body), fmt::format("{:.1f}", seconds), joined(choices, "|"), str(picture),
          str(callback)};
}
Command nhudTitle(double seconds, std::string_view title, std::string_view text) {
  return {"NHUD", "title", fmt::format("{:.1f}", seconds), str(title), str(text)};
}
Command nhudHelp(double seconds, std::string_view text) {
  return {"NHUD", "help", fmt::format("{:.1f}", seconds), str(text)};
}
Command prompt(std::string_view person, std::string_view text) { return {"PROMPT", str(person), str(text)}; }
Command promptNone() { return {"PROMPT", std::string(kZeroId), ""}; }
Command lmenu(int highlighted, const std::vector<std::string>& rows) {
  return {"LMENU", std::to_string(highlighted), joined(rows, "\x1f")};
}
Command lmenuClose() { return {"LMENU_CLOSE"}; }
Command capture(bool taken) { return {"CAPTURE", flag(taken)}; }
Command phoneAnim(std::uint32_t scenario) { return {"PHONEANIM", "1", std::to_string(scenario)}; }
Command phoneAnimOff() { return {"PHONEANIM", "0"}; }
Command appSet(std::string_view model) { return {"APPSET", str(model)}; }
Command appPhone(std::string_view model) { return {"APPPHONE", str(model)}; }
Command appOpen() { return {"APPOPEN"}; }
Command frame() { return {"FRAME"}; }
Command end() { return {"END"}; }
Command vkey(int key, int modifier, int order) {
  return {"VKEY", std::to_string(key), std::to_string(modifier), std::to_string(order), "160"};
}
Command notifyMod(const std::vector<std::string>& arguments) {
  Command c{"NOTIFY"};
  c.insert(c.end(), arguments.begin(), arguments.end());
  return c;
}
Command keys(std::string_view list) { return {"KEYS", str(list)}; }
Command mute(bool muted, bool pain, bool all) { return {"MUTE", flag(muted), flag(pain), all ? "all" : "list"}; }
Command lipsync(bool on) { return {"LIPSYNC", flag(on)}; }
Command headLook(bool on) { return {"HEADLOOK", flag(on)}; }
Command voiceLos(bool on) { return {"VOICELOS", flag(on)}; }
Command threatEv(bool on) { return {"THREATEV", flag(on)}; }
Command calmNear(bool on) { return {"CALMNEAR", flag(on)}; }
Command overhead(double maxDistance, double minAlpha) {
  return {"OVERHEAD", "3", fmt::format("{:.1f}", std::max(6.0, maxDistance)),
          fmt::format("{:.2f}", std::clamp(minAlpha, 0.0, 1.0))};
}
Command radius(double hearingRadius) {
  return {"RADIUS", std::to_string(static_cast<long long>(std::llround(std::max(45.0, hearingRadius + 10))))};
}
Command natOff(std::string_view nativeId) { return {"NATOFF", str(nativeId)}; }
Command muteIds(std::string_view list) { return {"MUTEIDS", str(list)}; }
Command loadVH(std::string_view path) { return {"LOADVH", str(path)}; }

}  // namespace cmd
}  // namespace corvane
