/*
 * Turns an action file into the function that carries it out, as one game command or as a POST to
 * the file's URL. Both factories capture a copy of the file, so the function does not depend on
 * the caller's object. The game path renders the two templates, resolves the target to an id and
 * sends the line within the call. The HTTP path builds its JSON first and leaves the exchange to a
 * background task, so a failure there can only be published.
 */
#include "program/actions/executors.h"

#include "platform/http_client.h"
#include "program/actions/people.h"
#include "program/actions/rules.h"
#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/own_server.h"
#include "program/base/text.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/templates/actors.h"
#include "program/templates/jinja_eval.h"

namespace corvane::actions {
namespace {

// The prefix must be given in lower case, since only the text is lowered before comparing.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && lowerAscii(text.substr(0, prefix.size())) == prefix;
}

// Whether host is a dotted IPv4 address in 127.0.0.0/8, written the plain way (four decimal parts).
bool loopbackIPv4(std::string_view host) {
  int parts = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = host.find('.', start);
    std::string_view part = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // At most three digits per part keep value at 999 or less. An empty part also ends it here, as
    // in "127.0.0.1." with its last dot.
    if (part.empty() || part.size() > 3) return false;
    int value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255 || (parts == 0 && value != 127)) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // "127.1" passes each part's check but has only two parts, so it is refused here.
  return parts == 4;
}

templates::Map templateVariables(const npcs::NPC& person, const Params& params) {
  templates::Map p;
  for (const auto& [name, value] : params) p.emplace(name, templates::Value::string(value));
  return {{"params", templates::Value::map(std::move(p))},
          {"actor", templates::actorInfo(person.ID)},
          {"player", templates::playerInfo()}};
}

// The description search gets the text in lower case, while resolveActor gets it as written and is
// asked only when that search finds nobody.
std::string targetOf(const SnapshotPtr& world, const npcs::NPC& person, const std::string& text) {
  if (text.empty() || text == "player") return std::string(kPlayerId);
  if (auto found = findPedByDescription(world.get(), person.ID, lowerAscii(text))) return found->ID;
  templates::ResolvedActor who = templates::resolveActor(text);
  if (who.ped) return who.ped->ID;
  return std::string(kPlayerId);
}

}  // namespace

bool isLoopbackURL(std::string_view url) {
  std::string_view rest;
  if (startsWithNoCase(url, "http://")) rest = url.substr(7);
  else if (startsWithNoCase(url, "https://")) rest = url.substr(8);
  else return false;
  // Without the cast, bytes above 0x7F would be negative where char is signed and be refused as
  // control characters.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= ' ' || c == '\\' || c == 0x7F) return false;
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // Text before an @ is user information, so "localhost@name" would have "name" as its host.
  if (authority.find('@') != std::string_view::npos) return false;
  std::string_view host = authority, port;
  // An IPv6 host has colons of its own, so the port is looked for only after the bracket:
  // "[::1]:8080" gives "[::1]" and "8080".
  if (authority.starts_with('[')) {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return false;
      port = after.substr(1);
    }
  } else if (std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (port.size() > 5) return false;
  for (char c : port)
    if (c < '0' || c > '9') return false;
  const std::string lower = lowerAscii(host);
  return lower == "localhost" || lower == "[::1]" || loopbackIPv4(lower);
}

RunFn gameExecutor(const ActionFile& file) {
  return [file](const SnapshotPtr& world, const npcs::NPC& person, const Params& params) {
    templates::Map variables = templateVariables(person, params);
    // Trimmed before the lookup, so a template that renders to blanks counts as empty and means
    // the player.
    const std::string target(trimSpace(templates::renderString("target", file.Executor.Target, variables).text));
    const std::string arg(trimSpace(templates::renderString("arg", file.Executor.Arg, variables).text));
    sendCmd(cmd::actWord(file.Executor.Command, person.ID, targetOf(world, person, target), arg));
    return std::string();
  };
}

RunFn httpExecutor(const ActionFile& file) {
  return [file](const SnapshotPtr&, const npcs::NPC& person, const Params& params) {
    if (file.Executor.URL.empty()) {
      publish("action", person.Name, file.Name + " has no executor.url: nothing ran");
      return std::string();
    }
    Json body = {{"action", file.Name},           {"speaker", valueJson(templates::actorInfo(person.ID))},
                 {"params", Json(params)},        {"player", valueJson(templates::playerInfo())},
                 {"scriptName", file.ScriptName}, {"executionFunctionName", file.ExecutionFunctionName}};
    std::string name = file.Name, url = file.Executor.URL;
    // An action file may name any address, also the program's own, which would be asked in a loop.
    if (callsOwnServer(url)) {
      publish("system", "", "Action " + name + ": the callback was not sent: " + std::string(kOwnServerCallback));
      return std::string();
    }
    // The task gets its own strings because person and params are references that may be gone when
    // it runs.
    runInBackground("actionCallback", [name, url, text = dumpJson(body)](std::stop_token stop) {
      platform::HttpRequest request;
      request.method = "POST";
      request.url = url;
      request.headers = {{"Content-Type", "application/json"}};
      request.body = text;
      request.timeout = kCallbackTimeout;
      request.maxBody = 64 * 1024;  // the answer is not used
      // callsOwnServer was asked about this URL only; a redirect could lead to an address it never
      // saw.
      request.noRedirects = true;
      request.stop = stop;
      if (auto answer = platform::httpSend(request); !answer)
        publish("system", "", "Action " + name + ": the mod's callback failed: " + answer.error().message);
    });
    return std::string();
  };
}

}  // namespace corvane::actions
