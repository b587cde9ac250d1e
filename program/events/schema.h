#pragma once
// The catalogue of event types: each type's display name, typed data fields, format templates, default
// life and the source that registered it. The program's own types are in the table from the start; mods
// add theirs through the mod API and may replace their own, never a built-in one.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/error.h"
#include "program/base/jsonfields.h"
#include "program/templates/jinja_syntax.h"

namespace corvane::events {

struct SchemaField {
  std::string Name;
  std::string Type;  // "string", "number", "bool", "actor", "object", or a word of a mod's own
  std::string Description;
  bool Required = false;

  static constexpr auto jsonFields() {
    return std::tuple{field("name", &SchemaField::Name), field("type", &SchemaField::Type),
                      field("description", &SchemaField::Description),
                      field("required", &SchemaField::Required, Omit::Empty)};
  }
};

struct EventSchema {
  std::string Type;
  std::string DisplayName;
  std::string Description;
  std::vector<SchemaField> Fields;
  std::map<std::string, std::string> FormatTemplates;  // format name -> template text
  bool IsEphemeral = false;
  std::int64_t DefaultTTLMs = 0;  // 0: none (the bus uses 300 s)
  std::string Source;
  // Not written out. Base field names that this built-in type declares as fields of its own: the bus
  // leaves these data keys to the emitter (memory_created's importance 0-1, phone_message's text).
  std::vector<std::string> OwnBaseKeys;
  // The format templates, parsed once when the schema is stored.
  std::map<std::string, std::shared_ptr<const templates::Template>, std::less<>> Parsed;

  static constexpr auto jsonFields() {
    return std::tuple{field("type", &EventSchema::Type),
                      field("displayName", &EventSchema::DisplayName),
                      field("description", &EventSchema::Description),
                      field("fields", &EventSchema::Fields),
                      field("formatTemplates", &EventSchema::FormatTemplates, Omit::Empty),
                      field("isEphemeral", &EventSchema::IsEphemeral),
                      field("defaultTTLMs", &EventSchema::DefaultTTLMs),
                      field("source", &EventSchema::Source)};
  }
};

using SchemaPtr = std::shared_ptr<const EventSchema>;

// The schema table (a part of the program), filled with the program's own types when it is made. Its
// reader-writer lock is held only for a look-up, a listing or a store, never while templates render.
class SchemaTable {
 public:
  SchemaTable();
  Result<void> registerSchema(EventSchema schema);
  void addBuiltin(std::vector<EventSchema> schemas);
  SchemaPtr get(std::string_view type) const;
  std::vector<SchemaPtr> list() const;

 private:
  mutable std::shared_mutex mutex_;  // the schema lock: guards schemas_
  std::map<std::string, SchemaPtr, std::less<>> schemas_;
};

// Stores a schema of a mod (or of the mod API without a source: "api"). Refuses an empty type ("eventType
// is required"), a built-in type ("\"dialogue\" is a built-in event type") and a format template that
// does not parse (the parser's error); nothing is stored then. A type a mod stored before is replaced.
// Any thread.
Result<void> registerEventSchema(EventSchema schema);
// The stored schema of a type, or nullptr. The record is shared and read-only.
SchemaPtr getSchema(std::string_view type);
// Every stored schema, by type in byte order.
std::vector<SchemaPtr> schemaList();

// A built-in type's schema: the six base fields, then its own (an own field named like a base field
// takes that field's place and its data key is left to the emitter), both formats "compact" and
// "recent_events" set to format, source "builtin".
EventSchema builtinSchema(std::string type, std::string displayName, std::string description,
                          std::vector<SchemaField> own, std::int64_t defaultTTLMs, bool isEphemeral,
                          std::string_view format = "{{ text }}");
// Stores built-in schemas (source "builtin"), which mods can then not replace: for the subsystems that
// define event types of their own (senses and player state), from their install steps before any task
// runs.
void addBuiltinSchemas(std::vector<EventSchema> schemas);
// The program's own schemas, as the table starts with them.
std::vector<EventSchema> builtinSchemas();

// The problems of data measured against the type's schema (booleans, numbers, required keys), in the
// schema's field order; empty when valid. "unknown event type X" for a type without schema.
std::vector<std::string> validateEventData(std::string_view type, const Json& data);

// The event type of a detected world event's kind word ("hurt" -> player_hurt); other words with
// hyphens turned into underscores.
std::string kindToType(std::string_view kind);

}  // namespace corvane::events
