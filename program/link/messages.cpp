#include "program/link/messages.h"

#include <cmath>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "program/base/background.h"
#include "program/link/commands.h"
#include "program/link/game_state.h"
#include "program/base/hook.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/link/nativeguard.h"
#include "program/link/npcs_port.h"
#include "program/link/ui_port.h"
#include "program/link/snapshot.h"
#include "program/link/snapshot_line.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"

namespace corvane {
namespace {

struct SposCam {
  double X = 0, Y = 0, Z = 0, RZ = 0;
  static constexpr auto jsonFields() {
    return std::tuple{field("x", &SposCam::X), field("y", &SposCam::Y), field("z", &SposCam::Z),
                      field("rz", &SposCam::RZ)};
  }
};
struct SposPoint {
  std::string ID;
  double X = 0, Y = 0, Z = 0;
  static constexpr auto jsonFields() {
    return std::tuple{field("id", &SposPoint::ID), field("x", &SposPoint::X), field("y", &SposPoint::Y),
                      field("z", &SposPoint::Z)};
  }
};
struct SposMsg {
  SposCam Cam;
  std::optional<SposPoint> PL;
  std::vector<SposPoint> P;
  static constexpr auto jsonFields() {
    return std::tuple{field("cam", &SposMsg::Cam), field("pl", &SposMsg::PL), field("p", &SposMsg::P)};
  }
};
struct NatfaultMsg {
  std::string H;
  static constexpr auto jsonFields() { return std::tuple{field("h", &NatfaultMsg::H)}; }
};
struct ReplyMsg {
  std::string Req;
  static constexpr auto jsonFields() { return std::tuple{field("req", &ReplyMsg::Req)}; }
};
struct IdMsg {
  std::string ID;
  static constexpr auto jsonFields() { return std::tuple{field("id", &IdMsg::ID)}; }
};

// A text field of a plug-in line is kept to this many bytes: enough for any name, path or typed line,
// and a flood of megabyte texts can never reach the log, the feed or the stores.
constexpr std::size_t kMaxLineText = 4096;
constexpr auto kSpeakerFixKept = std::chrono::seconds(10);

// Cuts every text field of a decoded record (nested records and lists too) to kMaxLineText bytes, at a
// character boundary.
template <class T>
void cutTexts(T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (value.size() > kMaxLineText) value = cutAtCharacter(value, kMaxLineText);
  } else if constexpr (JsonRecord<T>) {
    std::apply([&](const auto&... f) { (cutTexts(value.*(f.member)), ...); }, T::jsonFields());
  } else if constexpr (requires {
                         value.begin();
                         typename T::value_type;
                       } &&
                       !std::is_same_v<T, LineJson>) {
    for (auto& e : value) cutTexts(e);
  } else if constexpr (requires {
                         value.has_value();
                         *value;
                       }) {
    if (value) cutTexts(*value);
  }
}

// What the catalogue keeps of the input it has seen (a part of the program).
struct MessageState {
  std::mutex countMutex;  // guards counters and logged
  MessageCounters counters;
  std::set<std::string> logged;  // the "logged once" memory of skipped input
  std::mutex sposMutex;          // guards camera and fixes
  CameraFix camera;
  std::unordered_map<std::string, SposFix> fixes;
};
MessageState& messageState() { return part<MessageState>(); }

// Logs text the first time key is seen (at most 64 distinct keys are remembered).
void logOnce(const std::string& key, const std::string& text) {
  auto& state = messageState();
  {
    std::lock_guard lock(state.countMutex);
    if (state.logged.size() >= 64 || !state.logged.insert(key).second) return;
  }
  logLine(text);
}

void count(std::uint64_t MessageCounters::*field) {
  auto& state = messageState();
  std::lock_guard lock(state.countMutex);
  ++(state.counters.*field);
}

using Handlers = std::vector<Registry<InOrderAdded, ErasedHandler>::Entry>;

Handlers handlersOf(std::string_view type) {
  auto& points = messagePoints();
  const Registry<InOrderAdded, ErasedHandler>* registry = nullptr;
  {
    std::lock_guard lock(points.handlersMutex);
    if (auto it = points.handlers.find(type); it != points.handlers.end()) registry = &it->second;
  }
  return registry ? registry->entries() : Handlers{};
}

using Entry = std::function<void(const LineJson&, const std::string& line)>;

template <class Msg>
bool decodeMessage(const LineJson& j, Msg& m, std::string_view type) {
  std::string error;
  fromJson<KeyMatch::Folded>(j, m, error);
  cutTexts(m);
  if (error.empty()) return true;
  count(&MessageCounters::badFields);
  logOnce("fields:" + std::string(type),
          fmt::format("game link: skipped a {} message whose fields did not decode: {}", quote(type), error));
  return false;
}

// Runs the installed handlers of Msg, on the consumer or as a background task; counts and logs once
// when none is installed yet.
template <class Msg>
void runHandlers(const Msg& m, const std::string& line) {
  auto list = handlersOf(Msg::kType);
  if (list.empty()) {
    {
      auto& state = messageState();
      std::lock_guard lock(state.countMutex);
      ++state.counters.unhandled[std::string(Msg::kType)];
    }
    logOnce("unhandled:" + std::string(Msg::kType),
            fmt::format("game link: {} messages are not handled yet (counted and skipped)", quote(Msg::kType)));
    return;
  }
  if constexpr (Msg::kBackground) {
    runInBackground(Msg::kType, [m, line, list](std::stop_token) {
      for (auto& h : list) h.run(&m, line);
    });
  } else {
    for (auto& h : list) h.run(&m, line);
  }
}

template <class Msg>
Entry hookEntry() {
  return [](const LineJson& j, const std::string& line) {
    Msg m;
    if (decodeMessage(j, m, Msg::kType)) runHandlers(m, line);
  };
}

void handleHello(const LineJson& j) {
  HelloMsg h;
  std::string ignored;  // a field that does not decode is left empty
  fromJson<KeyMatch::Folded>(j, h, ignored);
  cutTexts(h);
  bool pidChanged = h.Pid != 0 && static_cast<std::int64_t>(h.Pid) != gamePid();
  bool pidTaken = false, announced = false;
  auto takePid = [&] {
    if (!std::exchange(pidTaken, true) && pidChanged) setGamePid(h.Pid);
  };
  auto announce = [&] {
    takePid();
    markHello(h.Game, h.Hook);
    logf("game connected: Corvane.asi {}, game build {}, VeviVari {}", h.V, h.Game, h.Hook);
    publish("system", "", "Game connected (Corvane.asi " + h.V + ")");
    sendGameSettings();
  };
  for (const auto& step : messagePoints().helloSteps.entries()) {
    if (step.key == HelloPart::AfterConnected && !std::exchange(announced, true)) announce();
    const HelloFn& run = step.run.run;
    switch (step.run.how) {
      case HelloRun::Inline: run(h); break;
      case HelloRun::WithExe:
        if (!h.Exe.empty()) run(h);
        break;
      case HelloRun::WhenPidChanged:
        takePid();
        if (pidChanged) run(h);
        break;
      case HelloRun::InBackground: runInBackground(step.name, [h, run](std::stop_token) { run(h); }); break;
      case HelloRun::AsJob: (void)startJob(step.name, [h, run](std::stop_token) { run(h); }); break;
    }
  }
  if (!announced) announce();
}

void handleSpos(const LineJson& j) {
  SposMsg m;
  if (!decodeMessage(j, m, link::messageType(link::MessageType::Spos))) return;
  SystemTime now = clock().now();
  double heading = m.Cam.RZ;
  if (m.PL) {
    double dx = m.PL->X - m.Cam.X, dy = m.PL->Y - m.Cam.Y;
    if (std::sqrt(dx * dx + dy * dy) > 1.0) heading = std::atan2(-dx, dy) * 180.0 / 3.14159265358979323846;
  }
  auto& state = messageState();
  std::lock_guard lock(state.sposMutex);
  state.camera = CameraFix{m.Cam.X, m.Cam.Y, m.Cam.Z, heading, now};
  for (const auto& p : m.P) state.fixes[p.ID] = SposFix{p.X, p.Y, p.Z, 0, now};
  // Positional playback uses a fix only while it is fresh; the fixes of people long gone are dropped so
  // the table holds no more than the people who spoke lately.
  std::erase_if(state.fixes, [&](const auto& entry) { return now - entry.second.At > kSpeakerFixKept; });
}

void handleKey(const LineJson& j, const std::string& line) {
  KeyMsg m;
  if (!decodeMessage(j, m, KeyMsg::kType)) return;
  m.Ch = keyCharacter(m.VK, m.Down, m.Shift, m.Ch);
  runHandlers(m, line);
}

void handleNatfault(const LineJson& j) {
  NatfaultMsg m;
  if (!decodeMessage(j, m, link::messageType(link::MessageType::NatFault)) || m.H.empty()) return;
  // Never waits: the configuration is written by a background writer.
  disableNative(m.H, "DOVU caught a fault in it");
}

using Catalogue = std::unordered_map<std::string, Entry, std::hash<std::string>, std::equal_to<>>;

// The program rejects types outside these lengths before it looks them up.
constexpr bool typeLengthsFit() {
  for (const char* type : link::kMessageTypes) {
    std::size_t n = std::string_view(type).size();
    if (n < 2 || n > 15) return false;
  }
  return true;
}
static_assert(typeLengthsFit());

// The handled-elsewhere types: decoded here, handed to the handlers their owners install.
template <class... Msgs>
void addHookEntries(Catalogue& t) {
  ((t[std::string(Msgs::kType)] = hookEntry<Msgs>()), ...);
}

// Constant once made; the line consumer is joined before main returns, so it never outlives the table.
const Catalogue& catalogue() {
  static const Catalogue table = [] {
    using enum link::MessageType;
    Catalogue t;
    auto at = [&t](link::MessageType type) -> Entry& { return t[link::messageType(type)]; };
    at(Hello) = [](const LineJson& j, const std::string&) { handleHello(j); };
    at(Snap) = [](const LineJson& j, const std::string&) {
      if (!acceptSnapshot(j)) count(&MessageCounters::badSnapshots);
    };
    at(Spos) = [](const LineJson& j, const std::string&) { handleSpos(j); };
    at(Key) = handleKey;
    at(NatFault) = [](const LineJson& j, const std::string&) { handleNatfault(j); };
    addHookEntries<UiMsg, VevMsg, VmodsMsg, AnchMsg, LostMsg, MmemMsg, NhudMsg, DecorMsg, PromptMsg, Prompt2Msg,
                   WeaponMsg, GiveWpnMsg, GaveGunMsg, AnimDictsMsg, RadioMenuMsg, VSpeechMsg, VSpeechEndMsg, ScriptsMsg,
                   AppEvMsg, AppBridgeMsg, UiBridgeMsg, UiAnswerMsg, DetourEndMsg>(t);
    at(LKey) = [](const LineJson& j, const std::string&) {
      LkeyMsg m;
      if (decodeMessage(j, m, LkeyMsg::kType)) portOf<link::UiPort>()->listMenuKey(m.K, m.HI);
    };
    at(PromptYield) = [](const LineJson& j, const std::string& line) {
      PromptYieldMsg m;
      if (!decodeMessage(j, m, PromptYieldMsg::kType)) return;
      runHandlers(m, line);
      writeSessionLog("ui", "the interact key went to the game's own prompt: no TALK prompt for 20 s");
    };
    at(HopIn) = [](const LineJson& j, const std::string& line) {
      HopInMsg m;
      if (!decodeMessage(j, m, HopInMsg::kType)) return;
      writeSessionLog("vehicle", "you got in as a passenger with " + npcNameOf(m.Driver) + " (not a carjack)");
      runHandlers(m, line);
    };
    at(InfightStopped) = [](const LineJson& j, const std::string&) {
      IdMsg m;
      if (!decodeMessage(j, m, link::messageType(InfightStopped))) return;
      logf("combat: {} turned on you or another companion (the game's combat AI): stopped", npcNameOf(m.ID));
    };
    for (auto type : {Node, WpGet, Waypoint, Interior, Exists, Outfit, VLook, HasWpn, Paired, TakeCar, Spawned,
                      SpawnedVeh, MHash}) {
      at(type) = [reply = link::messageType(type)](const LineJson& j, const std::string& line) {
        ReplyMsg m;
        if (!decodeMessage(j, m, reply)) return;
        deliverReply(m.Req, line);
      };
    }
    return t;
  }();
  return table;
}

// Types the plug-in sends that the program has no use for.
bool ignoredType(std::string_view type) {
  using enum link::MessageType;
  for (auto ignored : {BlipNames, CameOut, Far, BusyEnd, StepOutEnd, VeviVari})
    if (type == link::messageType(ignored)) return true;
  return false;
}

}  // namespace

void handleGameLine(std::string_view line) {
  // Snapshots come several times a second and lead with their type: they are read once, straight
  // into the record. Anything unclean about such a line is left to the tree below, which decides.
  if (line.starts_with(R"({"t":"snap",)") && acceptSnapshotLine(line)) return;
  LineJson j = parseJsonLine(line);
  const std::string* type = nullptr;
  if (!j.is_discarded() && j.is_object()) {
    auto it = j.find("t");
    if (it == j.end()) {
      for (auto i = j.begin(); i != j.end(); ++i)
        if (i.key() == "T") it = i;
    }
    if (it != j.end() && it->is_string()) type = &it->get_ref<const std::string&>();
  }
  if (!type) {
    count(&MessageCounters::notObjects);
    logOnce("not-object", fmt::format("game link: skipped a line that is not a message: {}",
                                      quote(truncate(std::string(line.substr(0, 200)), 60))));
    return;
  }
  if (type->size() < 2 || type->size() > 15) {
    count(&MessageCounters::badTypes);
    logOnce("bad-type", fmt::format("game link: skipped a message with the type {}", quote(truncate(*type, 40))));
    return;
  }
  const auto& table = catalogue();
  auto entry = table.find(*type);
  if (entry == table.end()) {
    if (ignoredType(*type)) return;
    count(&MessageCounters::unknownTypes);
    logOnce("unknown:" + *type, fmt::format("game link: skipped a message of the unknown type {}", quote(*type)));
    return;
  }
  entry->second(j, std::string(line));
}

bool knownMessageType(std::string_view type) { return catalogue().contains(std::string(type)) || ignoredType(type); }

MessagePoints& messagePoints() { return part<MessagePoints>(); }

Registry<InOrderAdded, ErasedHandler>& handlersRegistry(std::string_view type) {
  Program& program = Program::current();
  auto& points = messagePoints();
  // Lock order: the map's lock, then (in the registry's making) the program's list of registries.
  std::lock_guard lock(points.handlersMutex);
  auto it = points.handlers.find(type);
  if (it == points.handlers.end())
    it = points.handlers.try_emplace(std::string(type), "MessagePoints.handlers[" + std::string(type) + "]", program)
             .first;
  return it->second;
}

std::string npcNameOf(std::string_view id) { return portOf<link::NpcsPort>()->npcName(id); }

CameraFix speakerCamera() {
  auto& state = messageState();
  std::lock_guard lock(state.sposMutex);
  return state.camera;
}

std::optional<SposFix> speakerPosition(std::string_view id) {
  auto& state = messageState();
  std::lock_guard lock(state.sposMutex);
  if (auto it = state.fixes.find(std::string(id)); it != state.fixes.end()) return it->second;
  return std::nullopt;
}

SpeakerFixes speakerFixes(std::string_view id) {
  auto& state = messageState();
  std::lock_guard lock(state.sposMutex);
  SpeakerFixes out{state.camera, std::nullopt};
  if (auto it = state.fixes.find(std::string(id)); it != state.fixes.end()) out.speaker = it->second;
  return out;
}

std::int64_t keyCharacter(std::int64_t vk, bool down, bool shift, std::int64_t ch) {
  if (ch != 0 || !down) return ch;
  if (vk >= 65 && vk <= 90) return shift ? vk : vk + 32;
  if (vk >= 48 && vk <= 57) return shift ? 0 : vk;
  if (vk == 32) return ' ';
  if (vk >= 96 && vk <= 105) return vk - 48;
  return 0;
}

MessageCounters messageCounters() {
  auto& state = messageState();
  std::lock_guard lock(state.countMutex);
  return state.counters;
}

}  // namespace corvane
