// The dashboard's emote pages (the search log, a test search, the catalogue, playing one for a person and
// the label fixes), the paired-animation catalogue's reset or merge, and the clothing catalogue.
#include "program/web/emote_routes.h"

#include <algorithm>

#include "program/actions/gestures/clothes.h"
#include "program/actions/gestures/emotefix.h"
#include "program/actions/gestures/emotes.h"
#include "program/actions/gestures/paired.h"
#include "program/base/background.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/npcs/npcstore.h"
#include "program/web/json_replies.h"

namespace corvane::web {
namespace {

// Handed to playEmote for each play started from the dashboard.
constexpr auto kDashboardPlay = std::chrono::seconds(10);

// A text member of a body, found by its key in any case.
std::string member(const Json& body, std::string_view key) {
  // Only the body's keys are lowered, so the key asked for must be given in lower case: "id" finds
  // "ID", but asking for "Id" finds nothing. A body that is no object, a missing key and a value
  // that is no string all give an empty string.
  if (!body.is_object()) return "";
  for (const auto& [k, v] : body.items())
    if (lowerAscii(k) == key && v.is_string()) return v.get<std::string>();
  return "";
}

void log(Request&, Reply& reply) {
  std::vector<actions::EmoteSearch> searches = actions::emoteSearches();
  std::reverse(searches.begin(), searches.end());
  writeJSON(reply, toJson(searches));
}

void search(Request& request, Reply& reply) {
  // Any value of "female" that is not empty selects female, even "0" or "false"; leaving it out
  // selects male.
  const bool male = request.queryValue("female").empty();
  writeJSON(reply, toJson(actions::searchEmotes(request.queryValue("q"), male, 25)));
}

void list(Request&, Reply& reply) { writeJSON(reply, actions::emoteListRows()); }

// Answers as soon as the play is handed to the background, so "ok" does not mean that the emote
// was found or played. An unreadable body and a blank id both end in the 400.
void play(Request& request, Reply& reply) {
  auto body = readJSONValue(request);
  const std::string id = body ? std::string(trimSpace(member(*body, "id"))) : std::string();
  if (id.empty()) return fail(reply, 400, "bad request");
  const std::string query = member(*body, "query");
  npcs::NPC person = npcs::npcSnapshot(id);
  // Everything is captured by value, because the request and these locals may be gone by the time
  // the task runs.
  runInBackground("dashboardEmote", [id, name = person.Name, query, male = person.Male](std::stop_token) {
    actions::playEmote(id, name, "(dashboard test)", query, male, kDashboardPlay);
  });
  writeJSON(reply, Json{{"ok", true}});
}

void fixes(Request&, Reply& reply) { writeJSON(reply, actions::emoteFixRows()); }

void changeFix(Request& request, Reply& reply) {
  auto body = readJSONValue(request);
  // An unreadable body is passed on as null, which leaves the verdict, and the message sent with
  // the 400, to postEmoteFix.
  auto changed = actions::postEmoteFix(body ? *body : Json());
  if (!changed) return fail(reply, 400, changed.error().message);
  writeJSON(reply, Json{{"ok", true}});
}

void pairedCatalog(Request& request, Reply& reply) {
  // Replacing needs a real boolean true. No body, an unreadable one or the string "true" leaves
  // this false and merges, which starts from the catalogue in place.
  bool replace = false;
  if (auto body = readJSONValue(request); body && body->is_object())
    if (auto it = body->find("replace"); it != body->end() && it->is_boolean()) replace = it->get<bool>();
  auto saved = updateConfig([&](Config& c) {
    // A blank catalogue takes the built-in one even when a merge was asked for.
    c.PairedAnims = replace || trimSpace(c.PairedAnims).empty() ? actions::builtinPairedCatalog()
                                                                : actions::mergePairedCatalog(c.PairedAnims);
  });
  // Comes before the check of the save, so it also runs when saving failed.
  actions::forgetPairedQuery();
  if (answeredUnsaved(reply, saved)) return;
  // Reads the configuration again, so that the reply shows the catalogue after the change.
  writeJSON(reply, Json{{"paired_anims", C()->PairedAnims}, {"count", actions::pairedAnims().size()}});
}

void clothing(Request&, Reply& reply) { writeJSON(reply, toJson(actions::clothingItems())); }

}  // namespace

void emoteRoutes(Routes& routes) {
  routes.handle("GET /api/emotes/log", log);
  routes.handle("GET /api/emotes/search", search);
  routes.handle("GET /api/emotes/list", list);
  routes.handle("POST /api/emotes/play", play);
  routes.handle("GET /api/emotes/fixes", fixes);
  routes.handle("POST /api/emotes/fixes", changeFix);
}

void pairedCatalogRoutes(Routes& routes) { routes.handle("POST /api/fw/pairedanims/catalog", pairedCatalog); }

void clothingRoutes(Routes& routes) { routes.handle("GET /api/fw/clothing", clothing); }

}  // namespace corvane::web
