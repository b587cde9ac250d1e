#pragma once
// The catalogue of incoming messages: every line of the plug-in is one JSON object with a type key "t".
// handleGameLine reads the type, decodes the fields of that type and hands them to the part of the
// program that owns the matter. Types handled by later subsystems have a registration point
// (onMessage); until it is filled their messages are counted and logged once, not handled.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/link_words.h"
#include "program/base/clock.h"
#include "program/base/registry.h"
#include "program/base/jsonfields.h"

namespace corvane {

// Handles one line on the line consumer. Never throws towards the caller; bad lines are skipped.
void handleGameLine(std::string_view line);
// Whether handleGameLine reads lines of the type (handled, waiting for a handler, or ignored on purpose).
bool knownMessageType(std::string_view type);

struct HelloMsg {
  static constexpr std::string_view kType = link::messageType(link::MessageType::Hello);
  std::string V;
  std::int64_t Game = 0;
  std::int64_t Hook = 0;
  std::uint32_t Pid = 0;
  std::string Exe;
  static constexpr auto jsonFields() {
    return std::tuple{field("v", &HelloMsg::V), field("game", &HelloMsg::Game), field("hook", &HelloMsg::Hook),
                      field("pid", &HelloMsg::Pid), field("exe", &HelloMsg::Exe)};
  }
};

// Message records of the types that later subsystems handle. kBackground marks handlers that run on a
// task of their own, since they wait for the game or the model.
template <link::MessageType Type, bool Background = false>
struct Message {
  static constexpr std::string_view kType = link::messageType(Type);
  static constexpr bool kBackground = Background;
};

struct KeyMsg : Message<link::MessageType::Key> {
  std::int64_t VK = 0;
  bool Down = false, Shift = false, Ctrl = false, Alt = false;
  std::int64_t Ch = 0;  // filled in from VK for keys that went down without a character
  static constexpr auto jsonFields() {
    return std::tuple{field("vk", &KeyMsg::VK),     field("down", &KeyMsg::Down), field("shift", &KeyMsg::Shift),
                      field("ctrl", &KeyMsg::Ctrl), field("alt", &KeyMsg::Alt),   field("ch", &KeyMsg::Ch)};
  }
};
struct UiMsg : Message<link::MessageType::Ui> {
  bool Labels = false, PromptText = false;
  static constexpr auto jsonFields() {
    return std::tuple{field("labels", &UiMsg::Labels), field("prompt_text", &UiMsg::PromptText)};
  }
};
struct VevMsg : Message<link::MessageType::Vev> {
  std::string From, Name;
  std::vector<LineJson> Args;
  static constexpr auto jsonFields() {
    return std::tuple{field("from", &VevMsg::From), field("name", &VevMsg::Name), field("args", &VevMsg::Args)};
  }
};
struct BusMod {
  std::string N, V;
  std::uint64_t HB = 0;
  static constexpr auto jsonFields() {
    return std::tuple{field("n", &BusMod::N), field("v", &BusMod::V), field("hb", &BusMod::HB)};
  }
};
struct VmodsMsg : Message<link::MessageType::VMods> {
  bool Bus = false;
  std::vector<BusMod> Mods;
  static constexpr auto jsonFields() {
    return std::tuple{field("bus", &VmodsMsg::Bus), field("mods", &VmodsMsg::Mods)};
  }
};
struct AnchMsg : Message<link::MessageType::Anch> {
  std::vector<std::vector<double>> A;
  static constexpr auto jsonFields() { return std::tuple{field("a", &AnchMsg::A)}; }
};
struct LostMsg : Message<link::MessageType::Lost> {
  std::string ID;
  static constexpr auto jsonFields() { return std::tuple{field("id", &LostMsg::ID)}; }
};
struct LkeyMsg : Message<link::MessageType::LKey> {
  std::string K;
  std::int64_t HI = 0;
  static constexpr auto jsonFields() { return std::tuple{field("k", &LkeyMsg::K), field("hi", &LkeyMsg::HI)}; }
};
struct MmemMsg : Message<link::MessageType::MMem> {
  static constexpr auto jsonFields() { return std::tuple{}; }
};
struct NhudMsg : Message<link::MessageType::NHud> {
  bool Text = false, Titled = false, Subs = false;
  std::string Why;
  static constexpr auto jsonFields() {
    return std::tuple{field("text", &NhudMsg::Text), field("titled", &NhudMsg::Titled), field("subs", &NhudMsg::Subs),
                      field("why", &NhudMsg::Why)};
  }
};
struct DecorMsg : Message<link::MessageType::Decor> {
  bool OK = false;
  static constexpr auto jsonFields() { return std::tuple{field("ok", &DecorMsg::OK)}; }
};
struct PromptMsg : Message<link::MessageType::Prompt> {
  std::string ID;
  static constexpr auto jsonFields() { return std::tuple{field("id", &PromptMsg::ID)}; }
};
struct Prompt2Msg : Message<link::MessageType::Prompt2> {
  std::string ID, Text;
  static constexpr auto jsonFields() {
    return std::tuple{field("id", &Prompt2Msg::ID), field("text", &Prompt2Msg::Text)};
  }
};
struct PromptYieldMsg : Message<link::MessageType::PromptYield> {
  static constexpr auto jsonFields() { return std::tuple{}; }
};
struct WeaponMsg : Message<link::MessageType::Weapon, true> {
  std::string From;
  std::int64_t Hash = 0;
  bool OK = false;
  static constexpr auto jsonFields() {
    return std::tuple{field("from", &WeaponMsg::From), field("hash", &WeaponMsg::Hash), field("ok", &WeaponMsg::OK)};
  }
};
struct GiveWpnMsg : Message<link::MessageType::GiveWpn> {
  std::string ID;
  std::int64_t Hash = 0;
  bool OK = false;
  std::string Why;
  static constexpr auto jsonFields() {
    return std::tuple{field("id", &GiveWpnMsg::ID), field("hash", &GiveWpnMsg::Hash), field("ok", &GiveWpnMsg::OK),
                      field("why", &GiveWpnMsg::Why)};
  }
};
struct GaveGunMsg : Message<link::MessageType::GaveGun> {
  std::string ID;
  bool OK = false, Armed = false;
  static constexpr auto jsonFields() {
    return std::tuple{field("id", &GaveGunMsg::ID), field("ok", &GaveGunMsg::OK), field("armed", &GaveGunMsg::Armed)};
  }
};
struct AnimDictsMsg : Message<link::MessageType::AnimDicts> {
  std::vector<std::uint32_t> Have;
  static constexpr auto jsonFields() { return std::tuple{field("have", &AnimDictsMsg::Have)}; }
};
struct HopInMsg : Message<link::MessageType::HopIn, true> {
  std::string Driver;
  static constexpr auto jsonFields() { return std::tuple{field("driver", &HopInMsg::Driver)}; }
};
struct RadioMenuMsg : Message<link::MessageType::RadioMenu> {
  std::int64_t N = 0, I = 0;
  static constexpr auto jsonFields() { return std::tuple{field("n", &RadioMenuMsg::N), field("i", &RadioMenuMsg::I)}; }
};
// Two handlers, in the areas' install order: the dialogue's note of the game's own speech, then the harvester.
struct VSpeechMsg : Message<link::MessageType::VSpeech> {
  std::string ID;
  std::int64_t H = 0;
  bool Player = false;
  static constexpr auto jsonFields() {
    return std::tuple{field("id", &VSpeechMsg::ID), field("h", &VSpeechMsg::H), field("player", &VSpeechMsg::Player)};
  }
};
struct VSpeechEndMsg : Message<link::MessageType::VSpeechEnd> {
  std::string ID;
  static constexpr auto jsonFields() { return std::tuple{field("id", &VSpeechEndMsg::ID)}; }
};
struct ScriptsMsg : Message<link::MessageType::Scripts> {
  std::vector<std::int64_t> H;
  static constexpr auto jsonFields() { return std::tuple{field("h", &ScriptsMsg::H)}; }
};
struct AppEvMsg : Message<link::MessageType::AppEv> {
  std::string E;
  static constexpr auto jsonFields() { return std::tuple{field("e", &AppEvMsg::E)}; }
};
struct AppBridgeMsg : Message<link::MessageType::AppBridge> {
  bool Kit = false, Phone = false, Hud = false, Aud = false;
  static constexpr auto jsonFields() {
    return std::tuple{field("kit", &AppBridgeMsg::Kit), field("phone", &AppBridgeMsg::Phone),
                      field("hud", &AppBridgeMsg::Hud), field("aud", &AppBridgeMsg::Aud)};
  }
};
struct UiBridgeMsg : Message<link::MessageType::UiBridge> {
  bool Ready = false, Hint = false;
  std::string Status;
  static constexpr auto jsonFields() {
    return std::tuple{field("ready", &UiBridgeMsg::Ready), field("hint", &UiBridgeMsg::Hint),
                      field("status", &UiBridgeMsg::Status)};
  }
};
struct UiAnswerMsg : Message<link::MessageType::UiAnswer> {
  std::string Req;  // a UI callback id, not a request id
  std::int64_t A = 0;
  static constexpr auto jsonFields() {
    return std::tuple{field("req", &UiAnswerMsg::Req), field("a", &UiAnswerMsg::A)};
  }
};
struct DetourEndMsg : Message<link::MessageType::DetourEnd> {
  std::string ID;
  static constexpr auto jsonFields() { return std::tuple{field("id", &DetourEndMsg::ID)}; }
};

// A hello's steps that later areas add run in two parts, before and after the game is announced as
// connected (the log line, the feed's "Game connected" and the game settings sent), each part in the
// areas' install order and then in each area's own order.
enum class HelloPart { BeforeConnected, AfterConnected };
// How one step runs.
enum class HelloRun {
  Inline,          // on the line consumer
  WithExe,         // on the line consumer, only when the hello names the game's executable
  WhenPidChanged,  // on the line consumer, only when the game's process id changed (taken first)
  InBackground,    // on a background task
  AsJob,           // as a job: it waits on the game's answers
};

using ErasedHandler = std::function<void(const void* message, const std::string& line)>;
using HelloFn = std::function<void(const HelloMsg&)>;
struct HelloStep {
  HelloRun how = HelloRun::Inline;
  HelloFn run;
};

// The catalogue's registration points (a part of the program), filled by the areas that own the
// matters from their install steps.
struct MessagePoints {
  // Handlers of the message types that later areas own, by type. A type without a handler has its
  // messages counted and logged once, not handled. A type's registry is made with its first handler and
  // listed as "MessagePoints.handlers[type]".
  std::mutex handlersMutex;  // guards the map (each registry guards its own entries)
  std::map<std::string, Registry<InOrderAdded, ErasedHandler>, std::less<>> handlers;
  Registry<HelloPart, HelloStep> helloSteps{"MessagePoints.helloSteps"};
};
MessagePoints& messagePoints();

// The registry of one message type's handlers, made with the first. Any thread.
Registry<InOrderAdded, ErasedHandler>& handlersRegistry(std::string_view type);

// Adds the handler of one message type, recording the caller's file and line. Handlers run on the line
// consumer, or on a background task for kBackground types; they receive the decoded fields and the whole line.
template <class Msg>
void onMessage(std::string_view name, std::function<void(const Msg&, const std::string& line)> handler,
               std::source_location where = std::source_location::current()) {
  handlersRegistry(Msg::kType)
      .add(
          name,
          [h = std::move(handler)](const void* m, const std::string& line) { h(*static_cast<const Msg*>(m), line); },
          where);
}

// Adds one step of the hello message, recording the caller's file and line.
inline void onHello(HelloPart part, std::string_view name, HelloFn run, HelloRun how = HelloRun::Inline,
                    std::source_location where = std::source_location::current()) {
  messagePoints().helloSteps.add(part, name, HelloStep{how, std::move(run)}, where);
}

std::string npcNameOf(std::string_view id);

// Speaker positions from "spos" lines, read by positional playback.
struct CameraFix {
  double X = 0, Y = 0, Z = 0, Heading = 0;
  SystemTime At{};
};
struct SposFix {
  double X = 0, Y = 0, Z = 0, Heading = 0;
  SystemTime At{};
};
CameraFix speakerCamera();
std::optional<SposFix> speakerPosition(std::string_view id);
// The camera fix and a speaker's fix, read together so that their ages agree.
struct SpeakerFixes {
  CameraFix camera;
  std::optional<SposFix> speaker;
};
SpeakerFixes speakerFixes(std::string_view id);

// The character a key report stands for (0 for none), by the key-character rule.
std::int64_t keyCharacter(std::int64_t vk, bool down, bool shift, std::int64_t ch);

// Diagnostics of skipped input since start.
struct MessageCounters {
  std::uint64_t notObjects = 0;  // not JSON, or not an object, or no text "t"
  std::uint64_t badTypes = 0;    // type shorter than 2 or longer than 15
  std::uint64_t unknownTypes = 0;
  std::uint64_t badFields = 0;  // fields of a known type that did not decode
  std::uint64_t badSnapshots = 0;
  std::map<std::string, std::uint64_t> unhandled;  // known types without a handler yet
};
MessageCounters messageCounters();

}  // namespace corvane
