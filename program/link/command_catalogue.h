#pragma once
// Every command word the program sends to the plug-in, one builder each, with its fields in the order
// the plug-in reads them, and the records of the replies to the commands that carry a request id.
// Builders only format; sendCmd decides whether the line goes out.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/link_words.h"
#include "platform/error.h"
#include "program/base/jsonfields.h"

namespace corvane {

using Command = std::vector<std::string>;
// The ACT command's verbs, from the table the plug-in's dispatcher is built from.
using link::ActVerb;

// The player in command target fields.
inline constexpr std::string_view kZeroId = "00000000000000000000000000000000";

struct Position {
  double X = 0, Y = 0, Z = 0;
};

namespace cmd {

// "%.2f,%.2f,%.2f"
std::string position(const Position& p);

Command act(ActVerb verb, std::string_view person, std::string_view target = {}, std::string_view argument = {});
// The verb that makes a person the player's companion under the configured companion script: "follow"
// follows, every other script guards.
constexpr ActVerb companionScriptVerb(std::string_view companionScript) {
  return companionScript == "follow" ? ActVerb::Follow : ActVerb::Bodyguard;
}
// An ACT line whose verb comes as text from outside the program (an action file's game executor): sent as
// written; the plug-in does nothing with a word it does not know.
Command actWord(std::string_view verb, std::string_view person, std::string_view target = {},
                std::string_view argument = {});
enum class Pace { Run, Walk };
Command pkg(std::string_view person, std::string_view behaviour, std::string_view target, Pace pace);
Command pkgClear(std::string_view person);
Command spawn(std::string_view req, std::string_view modelKey, const Position& at, double heading,
              std::string_view outfit = {});
Command spawnVeh(std::string_view req, std::string_view modelKey, const Position& at, double heading);
Command intoVeh(std::string_view person, std::string_view vehicle, int seat);
Command fwdSpeed(std::string_view vehicle, double metresPerSecond);
Command takeCar(std::string_view req, double x, double y);
Command vehCtl(std::string_view control);
Command vehCtlRadio(int station);
Command node(std::string_view req, const Position& at);
Command interior(std::string_view req, const Position& at);
Command exists(std::string_view req, std::string_view entity);
Command wpGet(std::string_view req);
Command waypoint(std::string_view req, const Position& at);
Command waypointOff(std::string_view req);
Command outfit(std::string_view req, std::string_view person);
Command mhash(std::string_view req, const std::vector<std::string>& names);
Command vlook(std::string_view req, std::string_view vehicle);
Command vfit(std::string_view vehicle, std::string_view parts, std::string_view tint, std::string_view preset,
             std::string_view police);
Command hasWpn(std::string_view req, std::string_view person, const std::vector<std::uint32_t>& weapons);
struct PairMove {
  std::string Anchor, Mover;
  std::uint32_t AnchorDict = 0, AnchorClip = 0, MoverDict = 0, MoverClip = 0;
  double Forward = 0, Side = 0;  // metres
  int Heading = 0;
  bool Loop = false;
  int Millis = 0;
};
Command pair(std::string_view req, const PairMove& move);
Command pairStop();  // the first field is the request id of a new pair, or "stop"
Command animDicts(const std::vector<std::uint32_t>& dictionaries);
struct Formation {
  int Shape = 0;        // loose 0, line 1, column 2, wedge 3, circle 4
  double SpacingM = 2;  // sent in tenths of a metre; 2 m when not positive
  int Pace = 0;         // auto 0, walk 1, run 2, sprint 3
  bool Fight = false, KeepPassengerSeat = false;
  std::int64_t CatchUpM = 0;  // negative sent as 0
  bool DrawGuns = false;
};
Command form(const Formation& f);
// The facial animation as "dictionary@clip", hashed in two parts.
Command face(std::string_view person, std::string_view animation, bool flag);
Command speak(std::string_view person, bool talking);
Command jaw(std::string_view person, std::string_view envelope);
Command jawOff(std::string_view person);
Command sample(std::string_view person, std::string_view context);
Command bark(std::string_view person, std::string_view context);
Command vplay(int slot, std::string_view person, int fileNumber, std::string_view mode, double volume);
Command needPeds(const std::vector<std::string>& ids);
Command compName(std::string_view person, std::string_view name);
Command compBlip(std::uint32_t sprite, std::uint32_t colour);
Command blip(int slot, const Position& at, std::uint32_t sprite, std::uint32_t colour, std::string_view label);
Command blipPoint(int slot, const Position& at, std::string_view label);
Command blipOff(int slot);
Command vblip(int slot, std::string_view entity, std::string_view name);
Command vblipOff(int slot);
Command ui(std::string_view kind, std::string_view title, std::string_view body, double seconds,
           const std::vector<std::string>& choices, std::string_view picture, std::string_view callback);
Command nhudTitle(double seconds, std::string_view title, std::string_view text);
Command nhudHelp(double seconds, std::string_view text);
Command prompt(std::string_view person, std::string_view text);
Command promptNone();
Command lmenu(int highlighted, const std::vector<std::string>& rows);
Command lmenuClose();
Command capture(bool taken);
Command phoneAnim(std::uint32_t scenario);
Command phoneAnimOff();
Command appSet(std::string_view model);
Command appPhone(std::string_view model);
Command appOpen();
Command frame();
Command end();
Command vkey(int key, int modifier, int order);
Command notifyMod(const std::vector<std::string>& arguments);
Command keys(std::string_view list);
Command mute(bool muted, bool pain, bool all);
Command lipsync(bool on);
Command headLook(bool on);
Command voiceLos(bool on);
Command threatEv(bool on);
Command calmNear(bool on);
Command overhead(double maxDistance, double minAlpha);
Command radius(double hearingRadius);
Command natOff(std::string_view nativeId);
Command muteIds(std::string_view list);
Command loadVH(std::string_view path);

}  // namespace cmd

// Replies, as their senders read them.
struct SpawnedReply {
  bool OK = false;
  std::string ID, Why;
  static constexpr auto jsonFields() {
    return std::tuple{field("ok", &SpawnedReply::OK), field("id", &SpawnedReply::ID), field("why", &SpawnedReply::Why)};
  }
};
struct TakeCarSpot {
  double X = 0, Y = 0, Z = 0, H = 0, Sp = 0;
  std::string MK;
  static constexpr auto jsonFields() {
    return std::tuple{field("x", &TakeCarSpot::X), field("y", &TakeCarSpot::Y),   field("z", &TakeCarSpot::Z),
                      field("h", &TakeCarSpot::H), field("sp", &TakeCarSpot::Sp), field("mk", &TakeCarSpot::MK)};
  }
};
struct TakeCarReply {
  std::vector<TakeCarSpot> Cars;
  static constexpr auto jsonFields() { return std::tuple{field("cars", &TakeCarReply::Cars)}; }
};
struct NodeReply {
  bool OK = false;
  double X = 0, Y = 0, Z = 0, H = 0;
  static constexpr auto jsonFields() {
    return std::tuple{field("ok", &NodeReply::OK), field("x", &NodeReply::X), field("y", &NodeReply::Y),
                      field("z", &NodeReply::Z), field("h", &NodeReply::H)};
  }
};
struct InteriorReply {
  std::int64_t ID = 0;
  static constexpr auto jsonFields() { return std::tuple{field("id", &InteriorReply::ID)}; }
};
struct ExistsReply {
  bool Exists = false;
  double X = 0, Y = 0, Z = 0;
  std::string MK, Drv;
  bool Veh = false;
  static constexpr auto jsonFields() {
    return std::tuple{field("exists", &ExistsReply::Exists), field("x", &ExistsReply::X),
                      field("y", &ExistsReply::Y),           field("z", &ExistsReply::Z),
                      field("mk", &ExistsReply::MK),         field("drv", &ExistsReply::Drv),
                      field("veh", &ExistsReply::Veh)};
  }
};
struct WpGetReply {
  bool Active = false;
  double X = 0, Y = 0, Z = 0;
  static constexpr auto jsonFields() {
    return std::tuple{field("active", &WpGetReply::Active), field("x", &WpGetReply::X), field("y", &WpGetReply::Y),
                      field("z", &WpGetReply::Z)};
  }
};
struct WaypointReply {
  bool OK = false, Active = false;
  static constexpr auto jsonFields() {
    return std::tuple{field("ok", &WaypointReply::OK), field("active", &WaypointReply::Active)};
  }
};
struct MHashReply {
  std::vector<std::string> K;
  static constexpr auto jsonFields() { return std::tuple{field("k", &MHashReply::K)}; }
  // The key of each name in order; none where the game gave no key (sixteen zeros, or no key text).
  std::vector<std::optional<std::uint64_t>> keys() const;
};
struct OutfitReply {
  bool OK = false;
  std::string K;
  static constexpr auto jsonFields() { return std::tuple{field("ok", &OutfitReply::OK), field("k", &OutfitReply::K)}; }
  // The outfit key when the reply holds one of exactly 24 characters, in lower case; else empty.
  std::string key() const;
};
struct VLookReply {
  bool OK = false;
  std::string MK, Parts;
  std::vector<std::int64_t> RGB;
  std::optional<std::int64_t> Var;
  std::vector<std::int64_t> Tint;
  static constexpr auto jsonFields() {
    return std::tuple{field("ok", &VLookReply::OK),       field("mk", &VLookReply::MK),
                      field("parts", &VLookReply::Parts), field("rgb", &VLookReply::RGB),
                      field("var", &VLookReply::Var),     field("tint", &VLookReply::Tint)};
  }
};
struct HasWpnReply {
  bool OK = false;
  std::vector<std::uint64_t> Have;
  static constexpr auto jsonFields() {
    return std::tuple{field("ok", &HasWpnReply::OK), field("have", &HasWpnReply::Have)};
  }
};
struct PairedReply {
  bool OK = false;
  std::string Why;
  static constexpr auto jsonFields() {
    return std::tuple{field("ok", &PairedReply::OK), field("why", &PairedReply::Why)};
  }
};

// Decodes a reply line into its record; an error when it is not a JSON object or a field has a wrong type.
template <class Reply>
Result<Reply> parseReply(std::string_view line) {
  LineJson j = parseJsonLine(line);
  if (j.is_discarded() || !j.is_object()) return fail("the game's reply is not a JSON object");
  Reply reply;
  if (auto decoded = decodeInto<KeyMatch::Folded>(j, reply); !decoded) return std::unexpected(decoded.error());
  return reply;
}

// Reply timeouts by command.
inline constexpr auto kHasWpnTimeout = std::chrono::seconds(4);
inline constexpr auto kPairTimeout = std::chrono::seconds(5);
inline constexpr auto kSpawnTimeout = std::chrono::seconds(12);

}  // namespace corvane
