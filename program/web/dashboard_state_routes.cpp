// The dashboard's watch routes. Each copies what it shows through the owner's function (under the
// owner's lock) and writes the reply afterwards, with no lock held.
#include "program/web/dashboard_state_routes.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "common/version.h"
#include "program/ai/callstats.h"
#include "program/ai/roles.h"
#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/companions/meetups/meetblips.h"
#include "program/companions/meetups/meetups.h"
#include "program/config/config.h"
#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/prompt_layout.h"
#include "program/events/bus.h"
#include "program/events/event.h"
#include "program/events/scripts.h"
#include "program/gamedata/data.h"
#include "program/link/game_state.h"
#include "program/link/snapshot.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/sessionlog/doclog.h"
#include "program/speech/gains.h"
#include "program/templates/phone_port.h"
#include "program/templates/senses_port.h"
#include "program/templates/web_port.h"
#include "program/templates/voices_port.h"
#include "program/templates/dialogue_port.h"
#include "program/templates/prompts.h"
#include "program/web/dashboard_body.h"
#include "program/web/entity_tag.h"
#include "program/web/json_replies.h"
#include "program/web/modapi/mod_bus.h"
#include "program/web/server.h"
#include "program/web/ui_port.h"
#include "program/web/voices_port.h"

namespace corvane::web {
namespace {

// Gives 0 for an empty text, for one that is not wholly a number ("12x") and for a number beyond
// 64 bits, so a caller cannot tell these from a real 0 and has to treat 0 as "not given". A minus
// sign is accepted, so callers limit the range themselves.
std::int64_t queryInt(const Request& request, std::string_view name) {
  std::string text = request.queryValue(name);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

Json worldView(const Snapshot& world) {
  // The weather text is read once and used twice: as the reply's own value and as an input to
  // temperatureText, so both describe the same weather.
  std::string weather = portOf<templates::SensesPort>()->weatherNow(world).Text;
  const Player& p = world.PlayerState;
  Json out = Json::object();
  out["time"] = portOf<templates::DialoguePort>()->clockText(world);
  out["weather"] = weather;
  out["weather_next"] = weatherName(static_cast<std::uint32_t>(world.WeatherState.Next));
  out["temperature"] = portOf<templates::DialoguePort>()->temperatureText(world, weather);
  out["location"] = describeLocation(p.Interior != 0, p.X, p.Y);
  out["player"] = portOf<templates::DialoguePort>()->playerText();
  out["x"] = p.X;
  out["y"] = p.Y;
  out["z"] = p.Z;
  // The age is worked out at each call from the time the snapshot arrived. If ReceivedAt lies
  // after the clock's reading the difference is negative, and the clamp below reports 0.
  auto age = std::chrono::duration_cast<std::chrono::milliseconds>(clock().now() - world.ReceivedAt);
  out["age_ms"] = std::max<std::int64_t>(0, age.count());
  return out;
}

std::int64_t phoneUnread() {
  std::int64_t unread = 0;
  for (const auto& contact : portOf<templates::PhonePort>()->phoneContacts()) unread += contact.Unread;
  return unread;
}

// Joins the names in the role's order: models "a" and "b" give "a, b", and a role without models
// gives an empty string.
std::string modelNames(const Role& role) {
  std::string out;
  for (const auto& m : role.Models) out += (out.empty() ? "" : ", ") + m.Name;
  return out;
}

// The state versions the pages polling it lately hold.
struct StateVersions : AnswerVersions {};

// The status line polls it every 3 s; with ?changes=1 it is sent what changed since the version it holds.
void stateRoute(Request& request, Reply& reply) {
  // Both forms build the whole state first. The kept versions are one object shared by every
  // client, so a page may get its changes from a version first handed to another page.
  if (request.queryValue("changes") == "1") return answerChanges(request, reply, stateView(), part<StateVersions>());
  writeJSON(reply, stateView());
}

void feedRoute(Request&, Reply& reply) { writeJSON(reply, toJson(feedSnapshot())); }

// recentLog copies the ring under the log lock; the reply is written after it is released, so a client
// that reads slowly never holds up a line being logged.
void logRoute(Request&, Reply& reply) {
  std::vector<std::string> lines = recentLog();
  // Erases from the front, so the last kRecentLogLines entries of the copy stay and their order is
  // unchanged.
  if (lines.size() > kRecentLogLines) lines.erase(lines.begin(), lines.end() - kRecentLogLines);
  writeJSON(reply, Json(lines));
}

void meetupsRoute(Request&, Reply& reply) { writeJSON(reply, toJson(companions::npcMeetups())); }

void eventsRoute(Request&, Reply& reply) {
  Json out = Json::array();
  // Read once before the loop, so that every row's "active" is judged at the same moment. An event
  // whose Expires equals this time already counts as over.
  Time now = timeNow();
  for (const auto& event : events::allEvents()) {
    Json row = events::eventJson(event);
    row["ago"] = events::ago(event.Time);
    row["active"] = now < event.Expires;
    out.push_back(std::move(row));
  }
  writeJSON(reply, out);
}

void dialogueRoute(Request&, Reply& reply) {
  Json log = toJson(dialogue::dialogueLog());
  // Only the JSON copy is turned round, so that the last entry of the log goes out first.
  std::reverse(log.begin(), log.end());
  writeJSON(reply, log);
}

void scriptsRoute(Request&, Reply& reply) { writeJSON(reply, toJson(events::scriptList())); }

// Its jsonFields ties each member to its key in the body; a member added here needs an entry there
// as well.
struct ScriptLabelBody {
  std::string Hash;
  std::string Label;
  static constexpr auto jsonFields() {
    return std::tuple{field("hash", &ScriptLabelBody::Hash), field("label", &ScriptLabelBody::Label)};
  }
};

// Sets or removes one script's label. The hash is turned to upper case before it becomes the key,
// so "0a1b" and "0A1B" share one label. A label that is empty after trimming removes the entry
// instead of storing a blank one.
void scriptLabelRoute(Request& request, Reply& reply) {
  ScriptLabelBody body;
  if (auto read = readJSON(request, body); !read) return badBody(reply, read.error());
  if (body.Hash.empty()) return fail(reply, 400, "bad request");
  std::string key = body.Hash;
  // The parameter is unsigned char because std::toupper is undefined for negative values, which a
  // plain char above 127 can have.
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::toupper(c); });
  std::string label(trimSpace(body.Label));
  auto saved = updateConfig([&](Config& c) {
    if (label.empty()) c.ScriptLabels.erase(key);
    else c.ScriptLabels[key] = label;
  });
  // When this returns true the reply has been answered already, so the route must leave without
  // writing ok as well.
  if (answeredUnsaved(reply, saved)) return;
  ok(reply);
}

void nativeUIRoute(Request&, Reply& reply) { writeJSON(reply, portOf<UiPort>()->nativeUIStatus()); }
void appsRoute(Request&, Reply& reply) { writeJSON(reply, portOf<UiPort>()->appStatus()); }

// Pages through the recorded calls from the end of the list backwards. With 50 calls, offset 10
// and limit 20, the index starts at 50 - 1 - 10 = 39 and the last row is index 20. An offset at or
// past the count starts below 0 and gives an empty list.
void callsRoute(Request& request, Reply& reply) {
  auto calls = ai::listCalls();
  std::int64_t offset = std::max<std::int64_t>(0, queryInt(request, "offset"));
  std::int64_t limit = queryInt(request, "limit");
  // A missing or unreadable limit arrives as 0 and so becomes 1000, as does one that is negative
  // or too large.
  if (limit < 1 || limit > 1000) limit = 1000;
  // The count of all calls before paging, which a client needs to know how many rows lie beyond
  // the ones it got.
  reply.setHeader("X-Total-Count", std::to_string(calls.size()));
  Json rows = Json::array();
  std::int64_t index = static_cast<std::int64_t>(calls.size()) - 1 - offset;
  for (; index >= 0 && static_cast<std::int64_t>(rows.size()) < limit; --index)
    rows.push_back(callListRow(*calls[index]));
  writeJSON(reply, rows);
}

void callByIdRoute(Request& request, Reply& reply) {
  std::string text = request.pathValue("id");
  std::int64_t id = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  // std::from_chars stops at the first character that is no digit and keeps what it read, so "12x"
  // leaves 12 in id. The reset keeps such a text from answering with call 12.
  if (ec != std::errc() || end != text.data() + text.size()) id = 0;
  for (const auto& call : ai::listCalls())
    if (call->ID == id) return writeJSON(reply, *call);
  fail(reply, 404, "not found");
}

// The call statistics take int, while the query is read as 64 bits. Both values are limited before
// the cast, because a bare cast would wrap: 4294967296 would turn into 0. A "last" of 0 or less,
// which includes a missing one, means 1000.
void callSummaryRoute(Request& request, Reply& reply) {
  std::int64_t window = queryInt(request, "window");
  std::int64_t last = queryInt(request, "last");
  if (last <= 0) last = 1000;
  writeJSON(reply, ai::callSummaryLast(static_cast<int>(std::clamp<std::int64_t>(window, INT32_MIN, INT32_MAX)),
                                       static_cast<int>(std::min<std::int64_t>(last, INT32_MAX))));
}

}  // namespace

// The name must match exactly, case included: "Piper" falls through to the last line. The views
// returned point at string literals, so they stay valid for the whole run.
std::string_view ttsLabel(std::string_view engine) {
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {"piper", "Piper (free, local)"},
      {"gemini", "Gemini TTS (Google)"},
      {"openai", "OpenAI-compatible"},
      {"inworld", "Inworld (voice cloning)"},
      {"windows", "Windows voices"},
      {"pockettts", "Pocket-TTS (free, local, CPU)"},
      {"elevenlabs", "ElevenLabs (voice cloning)"},
  };
  for (const auto& [name, label] : kLabels)
    if (name == engine) return label;
  return "Off (subtitles only)";
}

// Builds each row from two sources, the snapshot's ped and a copy of the person's record. The
// distances are kept beside the rows so that sorting need not read them back from the JSON.
Json nearbyView() {
  SnapshotPtr world = currentWorld();
  if (!world) return Json::array();
  const Player& player = world->PlayerState;
  std::vector<std::pair<double, Json>> rows;
  for (const Ped& ped : world->Peds) {
    if (!ped.Human) continue;
    (void)npcs::getNPC(ped.ID);
    // Taken after the getNPC call above, which is made only for its effect, so that a person seen
    // for the first time has a record to copy.
    npcs::NPC npc = npcs::npcSnapshot(ped.ID);
    // The straight distance in three dimensions: a ped 3 away in X, 4 in Y and 0 in Z is at 5.
    // Someone on another floor therefore counts as farther than the map alone shows.
    double dist = std::sqrt((ped.X - player.X) * (ped.X - player.X) + (ped.Y - player.Y) * (ped.Y - player.Y) +
                            (ped.Z - player.Z) * (ped.Z - player.Z));
    // The ped's own keys go in first; where a key set below has the same name, the later value
    // replaces it.
    Json row = toJson(ped);
    row["name"] = npc.Name;
    row["persona"] = npcs::describePersona(npc);
    row["dist"] = dist;
    row["state"] = portOf<templates::DialoguePort>()->pedState(ped);
    row["voice"] = portOf<templates::VoicesPort>()->effectiveVoice(npc);
    // 0 stands for no game voice and becomes an empty string. Other values become eight upper-case
    // hex digits, so 0x1A2B reads "00001A2B"; the cast to unsigned keeps a minus sign out of the
    // text.
    row["game_voice"] =
        npc.GameVoice == 0 ? std::string() : fmt::format("{:08X}", static_cast<std::uint32_t>(npc.GameVoice));
    row["following"] = npc.Following;
    row["guard"] = npc.Guard;
    row["lines"] = npc.History.size();
    row["key"] = npc.Key;
    row["group"] = npc.Group;
    row["police"] = npc.Police;
    row["has_bio"] = npc.Bio.has_value();
    row["items"] = Json(npc.Items);
    row["persistent_char"] = npc.Persistent;
    rows.emplace_back(dist, std::move(row));
  }
  // Compares the distances only, never the rows. Being stable, the sort leaves people at equal
  // distance in the snapshot's order, so they don't swap places for no reason.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Json out = Json::array();
  for (auto& [dist, row] : rows) out.push_back(std::move(row));
  return out;
}

// The configuration and the world are each fetched once at the top and held to the end, so the
// values read from them here belong to one version. The parts that come from other modules are
// read one after another and may be slightly newer.
Json stateView() {
  ConfigRef config = C();
  SnapshotPtr world = currentWorld();
  Json out = Json::object();
  out["version"] = kVersion;
  out["connected"] = isConnected();
  out["game_state"] = gameState();
  out["ai_on"] = config->AIOn;
  out["story"] = dialogue::storyStatus();
  out["native_hud"] = portOf<UiPort>()->nativeHUDStatus();
  out["viper"] = viperStatus();
  out["game_mem"] = companions::mapMemJson();
  out["vanilla_text"] = portOf<VoicesPort>()->vanillaTextStatus();
  out["speech_curve"] = speech::speechCurveText();
  out["phone_unread"] = phoneUnread();
  int port = boundPort();
  // While no port is bound, boundPort gives 0 and the configured port is reported in its place.
  out["port"] = port != 0 ? port : config->Port;
  out["game_build"] = gameBuild();
  out["hook_version"] = hookVersion();
  // Without a snapshot both keys are absent rather than null. When the first snapshot arrives the
  // object gains keys, so answerChanges then sends a client that holds the earlier version one
  // replacement of the whole object.
  if (world) {
    out["world"] = worldView(*world);
    out["context"] = portOf<templates::DialoguePort>()->worldContext(world.get());
  }
  // The dialogue provider and model come from the "default" role. If that role is missing both are
  // empty strings; if only its provider is unknown, the model names still appear.
  auto role = config->Roles.find("default");
  std::string providerName;
  if (role != config->Roles.end())
    if (auto provider = providerByID(role->second.Provider)) providerName = provider->Name;
  out["dialogue_provider"] = providerName;
  out["dialogue_model"] = role != config->Roles.end() ? modelNames(role->second) : std::string();
  out["needs_key"] = !ai::roleUsable("default");
  out["tts"] = ttsLabel(config->TTSEngine);
  out["log_dir"] = sessionLogFolder().string();
  out["session"] = sessionName();
  out["player_name"] = npcs::playerName();
  // Without items the key is still there, with null as its value.
  out["player_items"] = config->PlayerItems.empty() ? Json(nullptr) : Json(config->PlayerItems);
  out["ruruzuvad"] = portOf<templates::WebPort>()->sceneDescription();
  // Only the number of rows is sent, but the call must stay even if the count is no longer wanted:
  // it is what gives every human of the snapshot a record, as the header promises.
  out["nearby"] = nearbyView().size();
  out["calls"] = ai::listCalls().size();
  // The background pool and the lanes, with what each had to drop: work that found its queue full.
  Json work = Json::array();
  // The sum over all pools and lanes: drops of 2 and 3 in two of them give 5 here, while each row
  // keeps its own number.
  std::uint64_t dropped = 0;
  for (const auto& w : workStatus()) {
    work.push_back({{"name", w.name},
                    {"workers", w.workers},
                    {"queue", w.capacity},
                    {"queued", w.queued},
                    {"running", w.running},
                    {"dropped", w.dropped}});
    dropped += w.dropped;
  }
  out["work"] = std::move(work);
  out["dropped"] = dropped;
  return out;
}

// Carries the short values only, so that a list of up to 1000 rows stays small; callByIdRoute
// sends the full record.
Json callListRow(const ai::AICall& call) {
  Json row = Json::object();
  row["id"] = call.ID;
  row["time"] = call.Time;
  row["kind"] = call.Kind;
  row["role"] = call.Role;
  row["provider"] = call.Provider;
  row["model"] = call.Model;
  row["who"] = call.Who;
  row["latency_ms"] = call.LatencyMS;
  row["status"] = call.Status;
  row["error"] = call.Error;
  row["cost"] = call.Cost;
  row["tokens"] = call.PromptTok + call.OutTok;
  // A failed call shows its error here and the others show the start of their response. A call
  // with both shows the error.
  row["preview"] = truncate(call.Error.empty() ? call.Response : call.Error, 140);
  return row;
}

void dashboardStateRoutes(Routes& routes) {
  routes.handle("GET /api/state", stateRoute);
  routes.handle("GET /api/feed", feedRoute, Runs::Quick);
  routes.handle("GET /api/log", logRoute, Runs::Quick);
  routes.handle("GET /api/meetups", meetupsRoute);
  routes.handle("GET /api/events", eventsRoute, Runs::Quick);
  routes.handle("GET /api/dialogue", dialogueRoute);
  routes.handle("GET /api/scripts", scriptsRoute, Runs::Quick);
  routes.handle("POST /api/scripts/label", scriptLabelRoute);
  routes.handle("GET /api/nativeui", nativeUIRoute);
  routes.handle("GET /api/apps", appsRoute);
}

void dashboardCallRoutes(Routes& routes) {
  routes.handle("GET /api/calls", callsRoute, Runs::Quick);
  routes.handle("GET /api/calls/{id}", callByIdRoute, Runs::Quick);
  // The pattern with {id} fits this path too, so the literal one has to win: callByIdRoute would
  // read "summary" as id 0.
  routes.handle("GET /api/calls/summary", callSummaryRoute, Runs::Quick);
}

}  // namespace corvane::web
