/*
 * Keeps the table of event types: their fields, format texts and parsed formats. Built-in types
 * enter through the constructor and addBuiltin, others through registerSchema, which refuses to
 * replace a built-in one. Stored schemas are immutable and shared, so the lock guards only the
 * map, and a reader's pointer stays good after its entry is replaced. The free functions work on
 * the program's one table; validateEventData checks an event's data against it, while
 * builtinSchema prepares entries for it.
 */
#include "program/events/schema.h"

#include <algorithm>
#include <array>
#include <utility>

#include "program/base/program.h"
#include "program/base/text.h"

namespace corvane::events {
namespace {

// These must be the very names baseFields returns: builtinSchema looks a field up by such a name
// and assigns to it without testing that it was found.
constexpr std::array<std::string_view, 6> kBaseNames = {"originator", "originator_name", "target", "target_name",
                                                        "text",       "importance"};

// Only builtinSchema adds these; a type that comes in through registerSchema has just the fields
// it brings.
std::vector<SchemaField> baseFields() {
  return {
      {"originator", "actor", "UUID of who did it", false},     {"originator_name", "string", "their name", false},
      {"target", "actor", "UUID of who it was done to", false}, {"target_name", "string", "their name", false},
      {"text", "string", "the event as a sentence", false},     {"importance", "number", "1 small .. 5 big", false}};
}

// Parses every format template of the schema; the first that fails gives its parse error.
Result<void> parseFormats(EventSchema& schema) {
  // Whatever the caller left in Parsed is dropped. After a failure, the formats parsed before the
  // bad one remain.
  schema.Parsed.clear();
  for (const auto& [name, text] : schema.FormatTemplates) {
    auto parsed = templates::parseTemplate(schema.Type + "." + name, text);
    if (!parsed) return std::unexpected(parsed.error());
    schema.Parsed.emplace(name, std::move(*parsed));
  }
  return {};
}

bool isNumber(const Json& value) { return value.is_number(); }

}  // namespace

SchemaTable::SchemaTable() {
  // Made before any task runs, so without the lock.
  for (auto& schema : builtinSchemas()) {
    (void)parseFormats(schema);
    // Copied before the move: in an assignment the right side is evaluated first, so schema.Type
    // used as the key would be read after its string was moved away.
    auto type = schema.Type;
    schemas_[type] = std::make_shared<const EventSchema>(std::move(schema));
  }
}

Result<void> SchemaTable::registerSchema(EventSchema schema) {
  if (schema.Type.empty()) return fail("eventType is required");
  // Reads the map, so it must be called with the lock held, shared or exclusive.
  auto refuseBuiltin = [&]() -> Result<void> {
    auto it = schemas_.find(schema.Type);
    if (it != schemas_.end() && it->second->Source == "builtin")
      return fail(quote(schema.Type) + " is a built-in event type");
    return {};
  };
  {
    // This early check spares a refused type the parsing; a shared lock is enough, as nothing is
    // written.
    std::shared_lock lock(mutex_);
    TRY(refuseBuiltin());
  }
  // Parsed outside the lock; the built-in check is repeated under it before the store.
  TRY(parseFormats(schema));
  if (schema.Source.empty()) schema.Source = "api";
  schema.OwnBaseKeys.clear();  // only the program's own types keep base keys of their own
  std::unique_lock lock(mutex_);
  // addBuiltin may have stored this type while the formats were being parsed.
  TRY(refuseBuiltin());
  auto type = schema.Type;
  // Registering a type again that is not built in replaces its earlier schema.
  schemas_[type] = std::make_shared<const EventSchema>(std::move(schema));
  return {};
}

void SchemaTable::addBuiltin(std::vector<EventSchema> schemas) {
  for (auto& schema : schemas) {
    (void)parseFormats(schema);  // a built-in template that does not parse formats as the event's text
    schema.Source = "builtin";
  }
  // Parsing is done by now, so the lock is short, and taking it once means a reader sees the whole
  // batch or none of it. An entry already there under the same type is replaced, whatever its
  // source.
  std::unique_lock lock(mutex_);
  for (auto& schema : schemas) {
    auto type = schema.Type;
    schemas_[type] = std::make_shared<const EventSchema>(std::move(schema));
  }
}

// Null for an unknown type. The returned pointer shares ownership, so it can be used without the
// lock.
SchemaPtr SchemaTable::get(std::string_view type) const {
  std::shared_lock lock(mutex_);
  auto it = schemas_.find(type);
  return it == schemas_.end() ? nullptr : it->second;
}

std::vector<SchemaPtr> SchemaTable::list() const {
  std::shared_lock lock(mutex_);
  std::vector<SchemaPtr> out;
  out.reserve(schemas_.size());
  for (const auto& [type, schema] : schemas_) out.push_back(schema);
  return out;
}

Result<void> registerEventSchema(EventSchema schema) { return part<SchemaTable>().registerSchema(std::move(schema)); }
SchemaPtr getSchema(std::string_view type) { return part<SchemaTable>().get(type); }
std::vector<SchemaPtr> schemaList() { return part<SchemaTable>().list(); }
void addBuiltinSchemas(std::vector<EventSchema> schemas) { part<SchemaTable>().addBuiltin(std::move(schemas)); }

EventSchema builtinSchema(std::string type, std::string displayName, std::string description,
                          std::vector<SchemaField> own, std::int64_t defaultTTLMs, bool isEphemeral,
                          std::string_view format) {
  EventSchema s;
  s.Type = std::move(type);
  s.DisplayName = std::move(displayName);
  s.Description = std::move(description);
  s.Fields = baseFields();
  for (auto& f : own) {
    if (std::find(kBaseNames.begin(), kBaseNames.end(), f.Name) != kBaseNames.end()) {
      // One field per key: the type's own meaning of the key replaces the base field.
      auto at = std::find_if(s.Fields.begin(), s.Fields.end(), [&](const SchemaField& b) { return b.Name == f.Name; });
      // The name is noted before the field is moved from. An own "target" takes the base field's
      // place, third in the list, while an own "speed" is appended after the base fields.
      s.OwnBaseKeys.push_back(f.Name);
      *at = std::move(f);
    } else {
      s.Fields.push_back(std::move(f));
    }
  }
  // Only the texts are set here, the same one under both names; the table parses them when it
  // takes the schema in.
  s.FormatTemplates = {{"compact", std::string(format)}, {"recent_events", std::string(format)}};
  s.IsEphemeral = isEphemeral;
  s.DefaultTTLMs = defaultTTLMs;
  s.Source = "builtin";
  return s;
}

// Returns one sentence for each problem, and an empty list when there is none. Types other than
// "bool" and "number" are not checked, and keys the schema doesn't name are ignored. For example,
// {"importance": "3"} gives "importance should be a number".
std::vector<std::string> validateEventData(std::string_view type, const Json& data) {
  auto schema = getSchema(type);
  if (!schema) return {"unknown event type " + std::string(type)};
  std::vector<std::string> problems;
  for (const auto& f : schema->Fields) {
    const Json* value = nullptr;
    // Data that is not an object counts as having no fields, so only the required ones are
    // reported. A key holding null does count as present and fails a bool or number check.
    if (data.is_object())
      if (auto it = data.find(f.Name); it != data.end()) value = &*it;
    if (value && f.Type == "bool" && !value->is_boolean()) {
      problems.push_back(f.Name + " should be true/false");
    } else if (value && f.Type == "number" && !isNumber(*value)) {
      problems.push_back(f.Name + " should be a number");
    } else if (!value && f.Required) {
      problems.push_back("missing " + f.Name);
    }
  }
  return problems;
}

std::string kindToType(std::string_view kind) {
  static constexpr std::pair<std::string_view, std::string_view> kTable[] = {
      {"hurt", "player_hurt"},          {"crash", "vehicle_crash"},
      {"threat", "weapon_threat"},      {"wanted", "wanted_level_changed"},
      {"vehicle", "player_vehicle"},    {"weather", "weather_change"},
      {"random-event", "random_event"},
  };
  for (const auto& [from, to] : kTable)
    if (kind == from) return std::string(to);
  // A kind outside the table keeps its name with dashes turned to underscores: "knock-out" becomes
  // "knock_out".
  std::string out(kind);
  std::replace(out.begin(), out.end(), '-', '_');
  return out;
}

}  // namespace corvane::events
