/*
 * Picks the model for a call, tells whether a role can be used, and prepares the key its provider
 * sends. The model comes from a hash of the speaker or from a counter kept per role name.
 * roleProblem is the one test of usability, on which roleUsable, noteRoleCall and rolesLeftOut
 * rest, and it asks providerKey whether a key is there. The counters and the refused names are
 * shared by all tasks, each behind its own mutex.
 */
#include "program/ai/roles.h"

#include <cctype>
#include <mutex>
#include <set>
#include <unordered_map>

#include "program/base/hash.h"
#include "program/config/config.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"

namespace corvane::ai {
namespace {

// The rotation counters of a program (a part).
struct Rotation {
  std::mutex mutex;  // guards counters
  std::unordered_map<std::string, std::int64_t> counters;
};

// The roles whose calls were refused for want of a usable provider, each named once in the logs (a part).
struct RefusedRoles {
  std::mutex mutex;  // guards named
  std::set<std::string> named;
};

// The list must not be empty, or the modulo divides by zero; both callers return early for that.
// With three models, index 7 gives the second one.
ModelChoice at(const Role& role, std::uint64_t index) {
  const auto& m = role.Models[index % role.Models.size()];
  return {m.Name, m.Temperature};
}

}  // namespace

std::uint32_t fnv1a(std::string_view text) { return fnv1a32(text); }

ModelChoice nextModel(std::string_view roleName, const Role& role) {
  if (role.Models.empty()) return {};
  std::int64_t count;
  {
    auto& rotation = part<Rotation>();
    std::lock_guard lock(rotation.mutex);
    // A new name starts at 0, so its first call gets the first model of the list.
    auto& counter = rotation.counters[std::string(roleName)];
    count = counter++;
  }
  return at(role, static_cast<std::uint64_t>(count));
}

ModelChoice modelFor(std::string_view roleName, std::string_view who, const Role& role) {
  if (role.Models.empty()) return {};
  // The hash picks a position in the list, so adding or removing a model can give speakers a
  // different one. This path leaves the rotation counter alone.
  if (!who.empty() && role.Models.size() > 1 && C()->ModelPerSpeaker)
    return at(role, fnv1a(lowerAscii(trimSpace(who))));
  return nextModel(roleName, role);
}

bool roleUsable(std::string_view roleName) { return roleProblem(roleName).empty(); }

std::string roleProblem(std::string_view roleName) {
  // Held for the whole function, since the iterator points into this configuration.
  auto config = C();
  auto it = config->Roles.find(std::string(roleName));
  if (it == config->Roles.end()) return "there is no such role";
  if (it->second.Models.empty()) return "it has no model";
  auto provider = providerByID(it->second.Provider);
  if (!provider) return "its provider " + quote(it->second.Provider) + " doesn't exist";
  if (provider->NeedKey && providerKey(*provider).empty()) return "no API key for " + provider->Name;
  return {};
}

void noteRoleCall(std::string_view roleName, bool answered) {
  if (!C()->Roles.contains(std::string(roleName))) return;  // such calls go by the default role
  auto& refused = part<RefusedRoles>();
  if (answered) {
    std::lock_guard lock(refused.mutex);
    // Forgetting the name lets a later refusal be logged again.
    refused.named.erase(std::string(roleName));
    return;
  }
  const std::string problem = roleProblem(roleName);
  if (problem.empty()) return;  // the call failed for another reason
  {
    std::lock_guard lock(refused.mutex);
    // insert tells whether the name was new, so when several tasks fail at once only one of them
    // logs.
    if (!refused.named.insert(std::string(roleName)).second) return;
  }
  logf("the AI role {} can't be used ({}): its work is left out until it can (LLM Roles and API Keys on the "
       "dashboard)",
       roleName, problem);
}

std::vector<std::string> rolesLeftOut() {
  std::vector<std::string> names;
  {
    auto& refused = part<RefusedRoles>();
    std::lock_guard lock(refused.mutex);
    names.assign(refused.named.begin(), refused.named.end());
  }
  // Tested after the lock is released, so the key lookups don't hold up noteRoleCall. A role that
  // became usable is left out of the answer but stays in the set until a call succeeds.
  std::erase_if(names, [](const std::string& name) { return roleUsable(name); });
  return names;
}

std::string hostOf(std::string_view url) {
  auto schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return {};
  const std::string scheme = lowerAscii(url.substr(0, schemeEnd));
  std::string_view rest = url.substr(schemeEnd + 3);
  // The path goes first, so an @ or a colon inside it isn't taken for the user part or the port.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  std::string host = lowerAscii(rest), port;
  // Brackets need their own branch because the address is full of colons: "[::1]:8080" splits into
  // "[::1]" and "8080".
  if (host.starts_with('[')) {  // [v6 address]:port
    auto close = host.find(']');
    if (close == std::string::npos) return {};
    if (close + 1 < host.size() && host[close + 1] == ':') port = host.substr(close + 2);
    host.resize(close + 1);
  } else if (auto colon = host.rfind(':'); colon != std::string::npos) {
    port = host.substr(colon + 1);
    host.resize(colon);
  }
  if (host.empty()) return {};
  // Filling in the usual port makes a URL with ":443" and one without it compare equal in
  // providerKey.
  if (port.empty()) port = scheme == "https" ? "443" : scheme == "http" ? "80" : "";
  return host + ":" + port;
}

std::string providerKey(const Provider& provider) {
  std::string own = cleanKey(provider.APIKey);
  if (!own.empty() || provider.KeyFrom.empty()) return own;
  auto lender = providerByID(provider.KeyFrom);
  if (!lender) return own;
  const std::string host = hostOf(provider.BaseURL);
  // Two URLs without a host would compare equal, hence the test for empty. The port counts too.
  if (host.empty() || host != hostOf(lender->BaseURL)) return own;
  // Borrowing goes one step only: the lender's own key_from isn't followed.
  return cleanKey(lender->APIKey);
}

std::string cleanKey(std::string_view key) {
  static constexpr std::string_view invisible[] = {"\u00a0", "\u200b", "\u200c", "\u200d", "\ufeff"};
  std::string out;
  out.reserve(key.size());
  for (std::size_t i = 0; i < key.size();) {
    char c = key[i];
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
      ++i;
      continue;
    }
    bool skipped = false;
    // These marks take several bytes in UTF-8, so each is matched and skipped as a whole.
    for (auto mark : invisible)
      if (key.substr(i).starts_with(mark)) {
        i += mark.size();
        skipped = true;
        break;
      }
    if (!skipped) out += key[i++];
  }
  auto trimQuotes = [](std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == '"' || s[a] == '\'')) ++a;
    while (b > a && (s[b - 1] == '"' || s[b - 1] == '\'')) --b;
    s = s.substr(a, b - a);
  };
  // Quotes are trimmed before the prefixes, for a quoted "Bearer abc", and again after them, for
  // quotes around the key alone.
  trimQuotes(out);
  // Passes repeat so that a pasted "Authorization: Bearer <key>" also comes out as the key alone.
  for (bool again = true; again;) {
    again = false;
    // Blanks are gone by now, so the text reads "Authorization:Bearerabc": the first pass leaves
    // "Bearerabc", the second "abc".
    for (std::string_view prefix : {"Bearer", "bearer", "Authorization:", "authorization:"})
      if (out.starts_with(prefix)) {
        out.erase(0, prefix.size());
        again = true;
      }
  }
  trimQuotes(out);
  return out;
}

}  // namespace corvane::ai
