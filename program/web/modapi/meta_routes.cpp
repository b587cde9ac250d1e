// The routes of the per-person plug-in fields. The site's loopback rules (Host and Origin) hold for
// them as for every route, so a web page elsewhere cannot change a person's saved values.
#include "program/web/modapi/meta_routes.h"

#include "program/events/trigger_meta.h"
#include "program/web/json_replies.h"

namespace corvane::web {
namespace {

// Body of POST /api/fw/npc/meta. The field is named either whole in Field or as Plugin plus Key;
// setField takes the parts only when Field is empty.
struct MetaSetBody {
  std::string ID, Plugin, Key, Field;
  Json Value;
  bool Delete = false, Force = false;
  static constexpr auto jsonFields() {
    return std::tuple{field("id", &MetaSetBody::ID),       field("plugin", &MetaSetBody::Plugin),
                      field("key", &MetaSetBody::Key),     field("field", &MetaSetBody::Field),
                      field("value", &MetaSetBody::Value), field("delete", &MetaSetBody::Delete),
                      field("force", &MetaSetBody::Force)};
  }
};

void listDefs(Request&, Reply& reply) {
  Json out = Json::array();
  for (const auto& def : events::metaDefs()) out.push_back(toJson(def));
  writeJSON(reply, out);
}

// The store has the last word on a definition: its refusal becomes a 400 with its own message, and
// the reply's "field" is what the store returned, not what the body said.
void define(Request& request, Reply& reply) {
  events::MetaDef def;
  if (!readJSON(request, def)) return fail(reply, 400, "bad JSON");
  auto stored = events::metaDefine(std::move(def));
  if (!stored) return fail(reply, 400, stored.error().message);
  writeJSON(reply, Json{{"ok", true}, {"field", *stored}});
}

void personFields(Request& request, Reply& reply) {
  const std::string id = request.queryValue("id");
  // A missing id and an unknown person get the same 404.
  if (id.empty() || !events::metaPersonKnown(id)) return fail(reply, 404, "no such NPC");
  writeJSON(reply, events::metaOf(id));
}

void setField(Request& request, Reply& reply) {
  MetaSetBody body;
  if (!readJSON(request, body)) return fail(reply, 400, "bad JSON");
  std::string name = body.Field;
  // Only the plug-in part is lowered, and only its ASCII letters; the key keeps its case. Plugin
  // "MyMod" with key "Mood" becomes "mymod.Mood".
  if (name.empty()) {
    std::string plugin = body.Plugin;
    for (char& c : plugin)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    name = plugin + "." + body.Key;
  }
  // Removing a value is setting it to null, so with "delete" the body's value is ignored.
  auto stored = events::metaSet(body.ID, name, body.Delete ? Json(nullptr) : body.Value, body.Force);
  if (!stored) return fail(reply, 400, stored.error().message);
  // The change is announced only once the store has accepted it, under the same assembled name; a
  // refused value has already returned above.
  events::metaChanged(name, body.ID);
  writeJSON(reply, Json{{"ok", true}, {"field", name}, {"value", *stored}});
}

}  // namespace

void metaRoutes(Routes& routes) {
  routes.handle("GET /api/fw/meta/defs", listDefs);
  routes.handle("POST /api/fw/meta/define", define);
  routes.handle("GET /api/fw/npc/meta", personFields);
  routes.handle("POST /api/fw/npc/meta", setField);
}

}  // namespace corvane::web
