/*
 * Puts mod requests onto the program's event bus and reads events back out, over HTTP. The POST
 * handlers that emit or register decode a JSON body, answer 400 when a required field is missing,
 * and credit the result to the sender that modName finds. Free-form data from a client passes
 * through objectOr first, so the code after it can rely on a JSON object. A stream request
 * subscribes, then loops over its own queue, sending frames that EventFrames renders once and
 * shares between streams. modEventRoutes binds the handlers to their paths.
 */
#include "program/web/modapi/mod_event_routes.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "common/version.h"
#include "program/base/clock.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/events/bus.h"
#include "program/events/event.h"
#include "program/events/schema.h"
#include "program/events/trigger.h"
#include "program/web/json_replies.h"
#include "program/web/modapi/mod_api.h"
#include "program/web/modapi/mods.h"

namespace corvane::web {
namespace {

// Pings keep to this fixed beat even when events were sent in between, and it also bounds how long
// one wait for an event can last.
constexpr auto kStreamPing = std::chrono::seconds(15);

// Importance and TTLMs are read as 64-bit numbers; postTypedEvent narrows the first to int and
// lifts a negative second to 0.
struct TypedEventBody {
  std::string EventType, Originator, Target, Text, Mod;
  Json Data;
  bool ShortLived = false;
  std::int64_t Importance = 0, TTLMs = 0;
  static constexpr auto jsonFields() {
    return std::tuple{field("eventType", &TypedEventBody::EventType),
                      field("data", &TypedEventBody::Data),
                      field("originator", &TypedEventBody::Originator),
                      field("target", &TypedEventBody::Target),
                      field("text", &TypedEventBody::Text),
                      field("shortLived", &TypedEventBody::ShortLived),
                      field("importance", &TypedEventBody::Importance),
                      field("ttlMs", &TypedEventBody::TTLMs),
                      field("mod", &TypedEventBody::Mod)};
  }
};

// EventType need not name a registered schema here: postShortLived falls back to a general type
// and keeps this text in the event's data.
struct ShortLivedBody {
  std::string EventID, EventType, Description, SourceActor, TargetActor, Mod;
  Json Data;
  std::int64_t TTLMs = 0, Importance = 0;
  static constexpr auto jsonFields() {
    return std::tuple{field("eventId", &ShortLivedBody::EventID),
                      field("eventType", &ShortLivedBody::EventType),
                      field("description", &ShortLivedBody::Description),
                      field("data", &ShortLivedBody::Data),
                      field("ttlMs", &ShortLivedBody::TTLMs),
                      field("sourceActor", &ShortLivedBody::SourceActor),
                      field("targetActor", &ShortLivedBody::TargetActor),
                      field("importance", &ShortLivedBody::Importance),
                      field("mod", &ShortLivedBody::Mod)};
  }
};

// Whether Text is filled decides more than the wording: postModEvent makes the event short-lived
// just when it is.
struct ModEventBody {
  std::string EventName, StrArg, SenderName, Actor, Text;
  double NumArg = 0;
  static constexpr auto jsonFields() {
    return std::tuple{field("event_name", &ModEventBody::EventName), field("str_arg", &ModEventBody::StrArg),
                      field("num_arg", &ModEventBody::NumArg),       field("sender_name", &ModEventBody::SenderName),
                      field("actor", &ModEventBody::Actor),          field("text", &ModEventBody::Text)};
  }
};

// Read from the same JSON as events::EventSchema in registerSchema. It catches the type under a
// second key, and the fields and templates when they come as JSON text inside a string.
struct SchemaExtras {
  std::string EventType, FieldsJson, FormatTemplatesJson, Mod;
  static constexpr auto jsonFields() {
    return std::tuple{field("eventType", &SchemaExtras::EventType), field("fieldsJson", &SchemaExtras::FieldsJson),
                      field("formatTemplatesJson", &SchemaExtras::FormatTemplatesJson),
                      field("mod", &SchemaExtras::Mod)};
  }
};

// Shared by two routes: validateSchema reads just Data, formatSchema uses the other members too.
struct FormatBody {
  Json Data;
  std::string Format, Originator, Target;
  static constexpr auto jsonFields() {
    return std::tuple{field("data", &FormatBody::Data), field("format", &FormatBody::Format),
                      field("originator", &FormatBody::Originator), field("target", &FormatBody::Target)};
  }
};

struct TriggerBody {
  std::string Yaml, Mod;
  static constexpr auto jsonFields() {
    return std::tuple{field("yaml", &TriggerBody::Yaml), field("mod", &TriggerBody::Mod)};
  }
};

// A null, list, number or string becomes {}, so callers can look up and set keys without a type
// error. The argument is a copy, so the caller's body keeps its own data.
Json objectOr(Json data) { return data.is_object() ? std::move(data) : Json::object(); }

// Checks run from cheap to specific: the type is named, its schema exists, then the data fits that
// schema. Nothing is emitted unless all three pass.
void postTypedEvent(Request& request, Reply& reply) {
  TypedEventBody body;
  if (!readJSON(request, body) || body.EventType.empty()) return fail(reply, 400, "eventType is required");
  if (!events::getSchema(body.EventType))
    return fail(reply, 400, "unknown eventType (register its schema first: POST /api/v1/schemas)");
  Json data = objectOr(body.Data);
  if (auto problems = events::validateEventData(body.EventType, data); !problems.empty()) {
    // The problems go back in one message, so a mod can mend them together: "a" and "b" become "a;
    // b".
    std::string joined;
    for (const auto& p : problems) joined += (joined.empty() ? "" : "; ") + p;
    return fail(reply, 400, joined);
  }
  // A ttlMs of -5 becomes 0 here. The reply below takes id and text from the event that emitEvent
  // returns, not from the body.
  events::Event e = events::emitEvent({.Type = body.EventType,
                                       .Data = std::move(data),
                                       .Originator = body.Originator,
                                       .Target = body.Target,
                                       .Text = body.Text,
                                       .Importance = static_cast<int>(body.Importance),
                                       .TTL = std::chrono::milliseconds(std::max<std::int64_t>(body.TTLMs, 0)),
                                       .ShortLived = body.ShortLived,
                                       .Source = modName(request, body.Mod)});
  writeJSON(reply, Json{{"id", e.ID}, {"text", e.Text}});
}

void postShortLived(Request& request, Reply& reply) {
  ShortLivedBody body;
  if (!readJSON(request, body) || body.Description.empty()) return fail(reply, 400, "description is required");
  // An unregistered type such as "my_type" is emitted as short_lived_event, with "my_type" kept
  // under custom_type, so the client's own name is not lost.
  const std::string type = events::getSchema(body.EventType) ? body.EventType : std::string("short_lived_event");
  Json data = objectOr(body.Data);
  // Set after objectOr, so these two replace keys of the same name in the client's data.
  data["event_id"] = body.EventID;
  data["custom_type"] = body.EventType;
  // Importance has a floor of 2: 0 becomes 2, while 5 stays 5. The description serves as the
  // event's text.
  events::Event e = events::emitEvent({.Type = type,
                                       .Data = std::move(data),
                                       .Originator = body.SourceActor,
                                       .Target = body.TargetActor,
                                       .Text = body.Description,
                                       .Importance = static_cast<int>(std::max<std::int64_t>(body.Importance, 2)),
                                       .TTL = std::chrono::milliseconds(std::max<std::int64_t>(body.TTLMs, 0)),
                                       .ShortLived = true,
                                       .Source = modName(request, body.Mod)});
  writeJSON(reply, Json{{"id", e.ID}});
}

void postModEvent(Request& request, Reply& reply) {
  ModEventBody body;
  if (!readJSON(request, body) || body.EventName.empty()) return fail(reply, 400, "event_name is required");
  // Resolved once, so the sender_name in the data and the event's Source cannot differ.
  const std::string sender = modName(request, body.SenderName);
  Json data{
      {"event_name", body.EventName}, {"str_arg", body.StrArg}, {"num_arg", body.NumArg}, {"sender_name", sender}};
  // A given text is used as it stands and makes the event short-lived. Without one, the text is
  // built from the name and argument, "Door" and "open" giving "Door open", and the event is not
  // marked short-lived.
  const bool given = !body.Text.empty();
  std::string text = given ? body.Text : body.EventName + " " + body.StrArg;
  events::Event e = events::emitEvent({.Type = "mod_event",
                                       .Data = std::move(data),
                                       .Originator = body.Actor,
                                       .Text = std::move(text),
                                       .ShortLived = given,
                                       .Source = sender});
  writeJSON(reply, Json{{"id", e.ID}});
}

void listEvents(Request& request, Reply& reply) {
  // Starts as an array so that no events gives [] rather than null.
  Json out = Json::array();
  for (const auto& e : events::recentEvents(request.queryValue("actor"), 100)) out.push_back(events::publicJson(e));
  writeJSON(reply, out);
}

// Splits a comma list into trimmed names, dropping blank pieces: "a, b,," gives {a, b}. An empty
// set means no filter to streamEvents, so a text of commas alone lets all types through.
std::set<std::string, std::less<>> typeFilter(std::string_view text) {
  std::set<std::string, std::less<>> types;
  while (!text.empty()) {
    std::size_t comma = text.find(',');
    if (auto piece = trimSpace(text.substr(0, comma)); !piece.empty()) types.emplace(piece);
    // Must come before the step below: npos + 1 wraps to 0, which would leave the text unchanged
    // and loop forever.
    if (comma == std::string_view::npos) break;
    text = text.substr(comma + 1);
  }
  return types;
}

void listSchemas(Request&, Reply& reply) {
  Json out = Json::array();
  for (const auto& s : events::schemaList()) out.push_back(toJson(*s));
  writeJSON(reply, out);
}

void showSchema(Request& request, Reply& reply) {
  // An unknown type is not an error here: the answer is registered false with a null schema.
  auto schema = events::getSchema(request.pathValue("type"));
  writeJSON(reply, Json{{"registered", schema != nullptr}, {"schema", schema ? toJson(*schema) : Json(nullptr)}});
}

// Builds the schema in layers: the plain JSON first, then the texts in SchemaExtras on top, and
// the source last. It is registered only after every layer has been read.
void registerSchema(Request& request, Reply& reply) {
  auto body = readJSONValue(request);
  events::EventSchema schema;
  SchemaExtras extras;
  // One body is decoded twice, into the schema and into the extras, so it is read from the request
  // once and kept as a value.
  if (!body || !decodeInto(*body, schema) || !decodeInto(*body, extras)) return fail(reply, 400, "bad JSON");
  // The schema's own type wins; eventType merely fills a gap.
  if (schema.Type.empty()) schema.Type = extras.EventType;
  // A text that does not parse is refused by name: registering it as if it were read would leave the
  // mod's fields silently missing.
  if (!extras.FieldsJson.empty()) {
    // The last argument turns exceptions off: bad text yields a discarded value, which is tested
    // before decoding.
    Json fields = Json::parse(extras.FieldsJson, nullptr, false);
    std::vector<events::SchemaField> parsed;
    if (fields.is_discarded() || !decodeInto(fields, parsed))
      return fail(reply, 400, "fieldsJson is not a JSON list of fields");
    // Replaces the whole list, so fields that came as plain JSON do not survive beside fieldsJson.
    schema.Fields = std::move(parsed);
  }
  if (!extras.FormatTemplatesJson.empty()) {
    Json formats = Json::parse(extras.FormatTemplatesJson, nullptr, false);
    std::map<std::string, std::string> parsed;
    if (formats.is_discarded() || !decodeInto(formats, parsed))
      return fail(reply, 400, "formatTemplatesJson is not a JSON map of format names to templates");
    // Merges by name, unlike the fields above: templates already in the schema stay unless the
    // text holds one of the same name.
    for (auto& [name, text] : parsed) schema.FormatTemplates[name] = std::move(text);
  }
  // Assigned after decoding, so it overrides any source the body may have put into the schema.
  schema.Source = modName(request, extras.Mod);
  // Has to precede the registration, which moves the schema away. The mod is therefore noted even
  // if its schema is then refused.
  noteMod(schema.Source);
  if (auto added = events::registerEventSchema(std::move(schema)); !added)
    return fail(reply, 400, added.error().message);
  ok(reply);
}

void validateSchema(Request& request, Reply& reply) {
  FormatBody body;
  (void)readJSON(request, body);
  // A body that could not be read is not refused; objectOr still supplies an object to check. When
  // there are no problems, errors is null, not an empty list.
  auto problems = events::validateEventData(request.pathValue("type"), objectOr(body.Data));
  writeJSON(reply, Json{{"valid", problems.empty()}, {"errors", problems.empty() ? Json(nullptr) : Json(problems)}});
}

// Fills an event just to render it: it is never emitted, so no subscriber sees it. Its time is the
// moment of the request.
void formatSchema(Request& request, Reply& reply) {
  FormatBody body;
  (void)readJSON(request, body);
  events::Event e;
  e.Type = request.pathValue("type");
  Json data = objectOr(body.Data);
  // Copies a "text" entry to the event's own text before the data is moved away below. The string
  // test matters, since get<std::string> throws on a number.
  if (auto text = data.find("text"); text != data.end() && text->is_string()) e.Text = text->get<std::string>();
  e.Data = events::Frozen<Json>(std::move(data));
  e.Originator = body.Originator;
  e.Target = body.Target;
  e.Time = clock().now();
  writeJSON(reply, Json{{"text", events::formatEvent(body.Format.empty() ? "compact" : body.Format, e)}});
}

void listTriggers(Request&, Reply& reply) { writeJSON(reply, toJson(events::triggerList())); }

void postTrigger(Request& request, Reply& reply) {
  TriggerBody body;
  if (!readJSON(request, body) || body.Yaml.empty())
    return fail(reply, 400, "yaml is required (the trigger in Glenmoor trigger format)");
  auto added = events::registerAPITrigger(body.Yaml, modName(request, body.Mod));
  if (!added) return fail(reply, 400, added.error().message);
  // The request holds just YAML, so the name in the reply comes from the registered trigger.
  writeJSON(reply, Json{{"name", added->Name}});
}

}  // namespace

// In server-sent events a line that starts with a colon is a comment, which clients ignore; the
// blank line closes it.
std::string streamGreeting() { return fmt::format(": Corvane {} event stream\n\n", kVersion); }

namespace {

// What every stream sends for an event, made by the first stream to send it and shared by the others:
// fifty streams cost one public form and one JSON text per event, not fifty. A slot is found from the
// event's number and holds the event weakly; the weak reference keeps the record's control block, so
// a slot matches only the very event it was made for, not a later one that lands in the same slot.
// A part of the program, as the events it holds are.
class EventFrames {
 public:
  // Appends the event's frame to out.
  void append(const events::EventRef& event, std::string& out) {
    // Neighbouring numbers get different slots; with 512 slots, events 5 and 517 would share slot
    // 5. The unsigned cast keeps the index in range even for a negative number.
    Slot& slot = slots_[static_cast<std::uint64_t>(event->ID) % kSlots];
    // Held while the frame is made, so a second stream wanting the same event waits and then finds
    // it ready.
    std::lock_guard lock(slot.mutex);
    // When neither side orders before the other, both share one control block and the frame can be
    // reused. An unused slot holds an empty reference, which differs from any real event, so its
    // first use fills it.
    if (slot.event.owner_before(event) || event.owner_before(slot.event)) {
      slot.event = event;
      // dump() without an indent writes one line and escapes newlines inside strings, so the JSON
      // fits a single data line. The blank line ends the event.
      slot.frame = fmt::format("event: {}\ndata: {}\n\n", event->Type, events::publicJson(*event).dump());
    }
    // Copied under the lock, because another stream may refill the slot for a different event
    // right after.
    out += slot.frame;
  }

 private:
  // More than a subscriber queue holds: a stream that is behind still finds its events' frames.
  static constexpr std::size_t kSlots = 2 * events::kSubscriberEvents;
  // Each slot has its own lock, so streams busy with events in different slots do not wait for
  // each other.
  struct Slot {
    std::mutex mutex;  // guards event and frame
    std::weak_ptr<const events::Event> event;
    std::string frame;
  };
  std::array<Slot, kSlots> slots_;
};

EventFrames& eventFrames() { return part<EventFrames>(); }

}  // namespace

void streamEvents(Request& request, Reply& reply) {
  // Tested before any header or text goes out, while a plain error reply is still possible.
  if (!reply.canFlush()) return fail(reply, 500, "streaming unsupported");
  const auto types = typeFilter(request.queryValue("types"));
  reply.setHeader("Content-Type", "text/event-stream");
  reply.setHeader("Cache-Control", "no-cache");
  // Subscribing comes before the greeting, so an event emitted once the client has seen the
  // greeting is already being queued for it.
  events::EventStream stream = events::subscribeEvents();
  reply.write(streamGreeting());
  reply.flush();
  auto& frames = eventFrames();
  std::string batch;  // its buffer goes back and forth with the reply's, so a burst allocates once
  auto add = [&](const events::EventRef& e) {
    if (types.empty() || types.contains(e->Type)) frames.append(e, batch);
  };
  SteadyTime nextPing = clock().steadyNow() + kStreamPing;
  // A write that fails cancels the request: the loop ends there and the subscription with it, so a gone
  // client holds no queue.
  while (!request.cancelled.stop_requested()) {
    SteadyTime now = clock().steadyNow();
    // Checked before waiting, so the wait below has a positive length. After a delay, one ping
    // covers the missed beats: with the next due at 15 s and the clock at 40 s, the due time steps
    // to 30, then 45.
    if (now >= nextPing) {
      reply.write(": ping\n\n");
      reply.flush();
      while (nextPing <= now) nextPing += kStreamPing;
      continue;
    }
    // Waits no longer than the next ping. An empty result goes back to the top, where cancelling
    // and the ping are checked.
    auto event = stream->popFor(nextPing - now, request.cancelled);
    if (!event) continue;
    // This is the first of the batch, so the loop below counts from 1 and a write covers at most
    // kSubscriberEvents events. Without that cap, a steady flow could hold back both the write and
    // the ping.
    add(*event);
    // What queued up meanwhile goes in the same write: in a burst a stream wakes and writes once for
    // many events.
    for (std::size_t n = 1; n < events::kSubscriberEvents; ++n) {
      auto more = stream->tryPop();
      if (!more) break;
      add(*more);
    }
    // The filter may have turned away everything that was popped; then there is nothing to write.
    if (batch.empty()) continue;
    reply.writeOwned(std::move(batch));
    reply.flush();
    batch = reply.takeBody();
    // Whatever the returned buffer still holds must not go out again with the next batch; clearing
    // drops the text.
    batch.clear();
  }
  stream.end();
}

// The stream handler holds on until its client leaves, so it alone is marked Streaming. The GET
// routes that just look something up are marked Quick, and the POST routes keep the default.
void modEventRoutes(Routes& routes) {
  routes.handle("POST /api/v1/events", modRoute(postTypedEvent));
  routes.handle("POST /api/v1/events/short-lived", modRoute(postShortLived));
  routes.handle("POST /api/v1/events/mod", modRoute(postModEvent));
  routes.handle("GET /api/v1/events", modRoute(listEvents), Runs::Quick);
  routes.handle("GET /api/v1/events/stream", modRoute(streamEvents), Runs::Streaming);
  routes.handle("GET /api/v1/schemas", modRoute(listSchemas), Runs::Quick);
  routes.handle("GET /api/v1/schemas/{type}", modRoute(showSchema), Runs::Quick);
  routes.handle("POST /api/v1/schemas", modRoute(registerSchema));
  routes.handle("POST /api/v1/schemas/{type}/validate", modRoute(validateSchema));
  routes.handle("POST /api/v1/schemas/{type}/format", modRoute(formatSchema));
  routes.handle("GET /api/v1/triggers", modRoute(listTriggers), Runs::Quick);
  routes.handle("POST /api/v1/triggers", modRoute(postTrigger));
}

}  // namespace corvane::web
