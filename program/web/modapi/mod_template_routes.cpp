/*
 * Lets a mod register and call template functions, render or check template text, read actor
 * objects and have a model answer a rendered prompt. JSON arguments enter the template engine
 * through jValue, and its values come back out through valueJson. renderRoute and customPrompt
 * share renderFor, which chooses between a named prompt and inline text. customPrompt then passes
 * the rendered text to customModelCall, either inside the request or in a background job that
 * posts the answer to the mod's callback address.
 */
#include "program/web/modapi/mod_template_routes.h"

#include <algorithm>
#include <chrono>

#include "platform/http_client.h"
#include "program/actions/rules.h"
#include "program/ai/llm.h"
#include "program/ai/roles.h"
#include "program/base/own_server.h"
#include "program/base/background.h"
#include "program/base/log.h"
#include "program/config/config.h"
#include "program/link/snapshot.h"
#include "program/templates/actors.h"
#include "program/templates/decorators.h"
#include "program/templates/decorators_url.h"
#include "program/templates/jinja_eval.h"
#include "program/templates/jinja_syntax.h"
#include "program/templates/prompts.h"
#include "program/web/json_replies.h"
#include "program/web/modapi/mod_api.h"
#include "program/web/modapi/mods.h"

namespace corvane::web {
namespace {

// How long a mod's listener has to take a custom prompt's answer.
constexpr auto kCustomPromptCallbackTimeout = std::chrono::seconds(10);

// Decoded from the same JSON object as the Decorator record, so the mod's name sits beside the
// decorator's own fields.
struct DecoratorBody {
  std::string Mod;
  static constexpr auto jsonFields() { return std::tuple{field("mod", &DecoratorBody::Mod)}; }
};

struct ValueBody {
  Json Value;
  static constexpr auto jsonFields() { return std::tuple{field("value", &ValueBody::Value)}; }
};

struct ArgsBody {
  std::vector<Json> Args;
  static constexpr auto jsonFields() { return std::tuple{field("args", &ArgsBody::Args)}; }
};

// "promptName" wins over "template" when both are given. "actor" is optional and adds that
// person's values to "vars".
struct RenderBody {
  std::string Template, PromptName, Actor;
  Json Vars;
  static constexpr auto jsonFields() {
    return std::tuple{field("template", &RenderBody::Template), field("promptName", &RenderBody::PromptName),
                      field("vars", &RenderBody::Vars), field("actor", &RenderBody::Actor)};
  }
};

// A temperature or token count of 0 counts as not given, and the role's settings apply. An empty
// callback address means that the answer comes back in the reply itself.
struct CustomPromptBody {
  std::string PromptName, Template, Actor, Role, CallbackURL, Mod;
  Json Vars;
  double Temperature = 0;
  std::int64_t MaxTokens = 0;
  static constexpr auto jsonFields() {
    return std::tuple{field("promptName", &CustomPromptBody::PromptName),
                      field("template", &CustomPromptBody::Template),
                      field("vars", &CustomPromptBody::Vars),
                      field("actor", &CustomPromptBody::Actor),
                      field("role", &CustomPromptBody::Role),
                      field("temperature", &CustomPromptBody::Temperature),
                      field("maxTokens", &CustomPromptBody::MaxTokens),
                      field("callbackUrl", &CustomPromptBody::CallbackURL),
                      field("mod", &CustomPromptBody::Mod)};
  }
};

void listDecorators(Request&, Reply& reply) { writeJSON(reply, toJson(templates::decoratorList())); }

void registerDecorator(Request& request, Reply& reply) {
  // The body is parsed once into a JSON value because two structs are decoded from it.
  auto body = readJSONValue(request);
  templates::Decorator record;
  DecoratorBody extras;
  if (!body || !decodeInto(*body, record) || !decodeInto(*body, extras)) return fail(reply, 400, "bad JSON");
  // Replaces any source given in the body with the mod's name. The name must be noted before the
  // record is moved into the registration, so a mod whose decorator is then refused has still been
  // noted.
  record.Source = modName(request, extras.Mod);
  noteMod(record.Source);
  if (auto added = templates::registerExternalDecorator(std::move(record)); !added)
    return fail(reply, 400, added.error().message);
  ok(reply);
}

void setValue(Request& request, Reply& reply) {
  ValueBody body;
  // An unreadable body and a name that setDecoratorValue turns down get the same 400 answer.
  if (!readJSON(request, body) || !templates::setDecoratorValue(request.pathValue("name"), body.Value))
    return fail(reply, 400, "no value-mode decorator with that name");
  ok(reply);
}

void callRoute(Request& request, Reply& reply) {
  // An unreadable body is not refused: the function is then called with no arguments.
  ArgsBody body;
  (void)readJSON(request, body);
  templates::List args;
  for (const Json& a : body.Args) args.push_back(templates::jValue(a));
  templates::DecoratorCall call = templates::callDecorator(request.pathValue("name"), std::move(args));
  if (!call.ok()) return fail(reply, 400, call.error->message);
  writeJSON(reply, Json{{"value", actions::valueJson(call.value)}});
}

// Gives the handlers an object in every case: null, a number, a string or an array is replaced by
// {}. They then add members by name, which the JSON library refuses on an array or a string.
Json objectOr(Json value) { return value.is_object() ? std::move(value) : Json::object(); }

// A named prompt takes vars as they are, while inline text is rendered with what promptVars makes
// of them. inlineName is the name given to inline text and has no effect on a named prompt.
templates::RenderResult renderFor(const std::string& promptName, const std::string& text, std::string_view inlineName,
                                  const Json& vars) {
  if (!promptName.empty()) return templates::renderPromptErr(promptName, vars);
  return templates::renderString(inlineName, text, templates::promptVars(vars));
}

void renderRoute(Request& request, Reply& reply) {
  RenderBody body;
  if (!readJSON(request, body)) return fail(reply, 400, "bad JSON");
  Json vars = objectOr(std::move(body.Vars));
  // The actor's values are written after the mod's own, so they replace any "npc" or "npc_id" sent
  // in "vars".
  if (!body.Actor.empty()) {
    vars["npc"] = actions::valueJson(templates::actorInfo(body.Actor));
    vars["npc_id"] = body.Actor;
  }
  auto rendered = renderFor(body.PromptName, body.Template, "api", vars);
  if (!rendered.ok()) return fail(reply, 400, rendered.error->message);
  writeJSON(reply, Json{{"text", rendered.text}});
}

// A template with a syntax error is a normal result here: the reply has "valid" false and the
// parser's message, not a failure status. Nothing is rendered.
void parseRoute(Request& request, Reply& reply) {
  RenderBody body;
  (void)readJSON(request, body);
  auto parsed = templates::parseTemplate("check", body.Template);
  if (parsed) return writeJSON(reply, Json{{"valid", true}});
  writeJSON(reply, Json{{"valid", false}, {"error", parsed.error().message}});
}

// Lists the humans in the current snapshot, nearest first. With no snapshot the result is an empty
// array.
void listActors(Request&, Reply& reply) {
  SnapshotPtr world = currentWorld();
  std::vector<Json> actors;
  if (world)
    for (const Ped& p : world->Peds)
      if (p.Human) actors.push_back(actions::valueJson(templates::actorInfo(p.ID)));
  // An actor without a numeric distance counts as 1e18 away and so goes last: distances 12, none
  // and 5 come out as 5, 12, none. The stable sort keeps the snapshot's order among equals.
  auto distance = [](const Json& a) {
    auto it = a.find("distance");
    return it != a.end() && it->is_number() ? it->get<double>() : 1e18;
  };
  std::stable_sort(actors.begin(), actors.end(),
                   [&](const Json& a, const Json& b) { return distance(a) < distance(b); });
  writeJSON(reply, Json(actors));
}

void showActor(Request& request, Reply& reply) {
  writeJSON(reply, actions::valueJson(templates::actorInfo(request.pathValue("id"))));
}

// Sends the rendered text as a single user message with the settings of the requested role. It
// blocks until the model answers, fails or is stopped, so customPrompt chooses the thread and the
// stop token.
Result<std::string> customModelCall(const CustomPromptBody& body, const std::string& text, const std::string& mod,
                                    std::stop_token stop) {
  const std::string role = body.Role.empty() ? std::string("default") : body.Role;
  // Held in one local so that both lookups and the end() comparisons work on the same map.
  ConfigRef config = C();
  auto found = config->Roles.find(role);
  // An unknown role borrows the settings of "default" but keeps its own name: "poet" without an
  // entry still goes to nextModel and the call as "poet". If "default" is missing too, an empty
  // Role is used.
  if (found == config->Roles.end()) found = config->Roles.find("default");
  const Role settings = found == config->Roles.end() ? Role{} : found->second;
  ai::ModelChoice model = ai::nextModel(role, settings);
  // The body's limits win only when they are set: maxTokens 200 is used as given, while 0 or -5
  // falls back to the role's number. A temperature of 0.7 is used, and 0 falls back to the chosen
  // model's.
  ai::ChatParams params{.role = role,
                        .provider = settings.Provider,
                        .model = model.name,
                        .maxTokens = static_cast<int>(body.MaxTokens >= 1 ? body.MaxTokens : settings.MaxTokens),
                        .timeoutS = static_cast<int>(settings.TimeoutS),
                        .temperature = body.Temperature > 0 ? body.Temperature : model.temperature};
  return ai::chatWith(params, {ai::Msg{.Role = "user", .Content = text}}, "mod:" + mod, stop);
}

// All checks and the rendering happen inside the request, also when a callback is given, so a bad
// template or address is reported at once with 400. Only the model call and the posting move to
// the background.
void customPrompt(Request& request, Reply& reply) {
  CustomPromptBody body;
  if (!readJSON(request, body) || (body.PromptName.empty() && body.Template.empty()))
    return fail(reply, 400, "promptName or template is required");
  // Checked before any model work: the answer goes to this address.
  if (!body.CallbackURL.empty() && !templates::isLocalCallback(body.CallbackURL))
    return fail(reply, 400, "callbackUrl must be on this PC");
  // A test of its own, because an address on this PC can still be this program's own server.
  if (callsOwnServer(body.CallbackURL)) return fail(reply, 400, kOwnServerCallback);
  Json vars = objectOr(std::move(body.Vars));
  // Only the id is added here. Unlike renderRoute, this leaves any "npc" in "vars" as the mod sent
  // it.
  if (!body.Actor.empty()) vars["npc_id"] = body.Actor;
  auto rendered = renderFor(body.PromptName, body.Template, "custom", vars);
  if (!rendered.ok()) return fail(reply, 400, rendered.error->message);
  const std::string mod = modName(request, body.Mod);
  if (!body.CallbackURL.empty()) {
    // The job captures copies of the body, the text and the mod's name because it can outlive this
    // handler and its locals. For the same reason it uses its own stop token and not the
    // request's.
    runInBackground("customPromptCallback", [body, text = rendered.text, mod](std::stop_token stop) {
      auto answer = customModelCall(body, text, mod, stop);
      // "response" is there in both cases and is empty after a failure, when "error" is added. The
      // listener should therefore go by "success".
      Json out{{"promptName", body.PromptName},
               {"response", answer ? *answer : std::string()},
               {"success", answer.has_value()}};
      if (!answer) out["error"] = answer.error().message;
      // Redirects are off because only the given address was checked, and following one could take
      // the answer elsewhere. The result of the send is dropped, so a listener that misses this
      // post gets no second one.
      platform::HttpRequest post{.method = "POST",
                                 .url = body.CallbackURL,
                                 .headers = {{"Content-Type", "application/json"}},
                                 .body = out.dump(),
                                 .timeout = kCustomPromptCallbackTimeout,
                                 .maxBody = 4096,
                                 .noRedirects = true,
                                 .stop = stop};
      (void)platform::httpSend(post);
    });
    // Sent without waiting for the model. It carries no job id, so the posted answer can be
    // matched only by its "promptName".
    return writeJSON(reply, Json{{"queued", true}});
  }
  // Without a callback the request stays open for the whole model call and hands over its own
  // cancel token.
  auto answer = customModelCall(body, rendered.text, mod, request.cancelled);
  if (!answer) return fail(reply, 502, answer.error().message);
  writeJSON(reply, Json{{"response", *answer}});
}

}  // namespace

void modTemplateRoutes(Routes& routes) {
  routes.handle("GET /api/v1/decorators", modRoute(listDecorators), Runs::Quick);
  routes.handle("POST /api/v1/decorators", modRoute(registerDecorator));
  routes.handle("POST /api/v1/decorators/{name}/value", modRoute(setValue));
  routes.handle("POST /api/v1/decorators/{name}/call", modRoute(callRoute));
  routes.handle("POST /api/v1/templates/render", modRoute(renderRoute));
  routes.handle("POST /api/v1/templates/parse", modRoute(parseRoute));
  routes.handle("GET /api/v1/actors", modRoute(listActors));
  routes.handle("GET /api/v1/actors/{id}", modRoute(showActor));
  routes.handle("POST /api/v1/llm/custom-prompt", modRoute(customPrompt));
}

}  // namespace corvane::web
