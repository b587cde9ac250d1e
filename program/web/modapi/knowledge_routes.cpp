// The dashboard's knowledge page: saving the knowledge entries, restoring the built-ins, why an entry
// applies to a person, and the world-knowledge pack's status and reload.
#include "program/web/modapi/knowledge_routes.h"

#include "program/memory/knowledge_entries.h"
#include "program/memory/lore.h"
#include "program/web/json_replies.h"

namespace corvane::web {
namespace {

void saveEntries(Request& request, Reply& reply) {
  std::vector<memory::Knowledge> entries;
  auto body = readJSONValue(request);
  if (!body || !body->is_array() || !decodeInto(*body, entries)) return fail(reply, 400, "bad request");
  if (auto saved = memory::saveKnowledge(std::move(entries)); !saved) return fail(reply, 400, saved.error().message);
  writeJSON(reply, Json{{"ok", true}});
}

// A body that does not decode restores without reset.
void restoreDefaults(Request& request, Reply& reply) {
  bool reset = false;
  if (auto body = readJSONValue(request); body && body->is_object())
    if (auto it = body->find("reset"); it != body->end() && it->is_boolean()) reset = it->get<bool>();
  writeJSON(reply, Json{{"restored", memory::restoreKnowledgeDefaults(reset)}});
}

void why(Request& request, Reply& reply) {
  const std::string id = request.queryValue("id");
  const std::string context = request.queryValue("context");
  writeJSON(reply, Json{{"entries", memory::knowledgeWhy(id, context)}, {"texts", memory::knowledgeFor(id, context)}});
}

void loreStatus(Request&, Reply& reply) { writeJSON(reply, memory::loreStatusInfo()); }

void loreReload(Request&, Reply& reply) { writeJSON(reply, Json{{"records", memory::reloadLore()}}); }

}  // namespace

void knowledgeRoutes(Routes& routes) {
  routes.handle("POST /api/fw/knowledge", saveEntries);
  routes.handle("POST /api/fw/knowledge/restore", restoreDefaults);
  routes.handle("GET /api/fw/knowledge/why", why);
  routes.handle("GET /api/fw/lore", loreStatus);
  routes.handle("POST /api/fw/lore/reload", loreReload);
}

}  // namespace corvane::web
