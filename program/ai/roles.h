#pragma once
// Roles to concrete models: rotation through a role's models, one model per speaker, whether a role can
// be used, and the API key a provider sends.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "program/config/providers.h"

namespace corvane::ai {

struct ModelChoice {
  std::string name;
  double temperature = 0;
};

// The next model of the role's rotation; every caller of one role name shares one counter (counters start
// at 0 with the program and are never saved). Empty for a role without models. Any task.
ModelChoice nextModel(std::string_view roleName, const Role& role);

// With a speaker, several models and model_per_speaker on: the speaker's own model (FNV-1a of the
// trimmed, lower-cased speaker text); otherwise nextModel. Any task.
ModelChoice modelFor(std::string_view roleName, std::string_view who, const Role& role);

// Whether a call for the role can be made now: it has models, its provider exists and has the key it
// needs.
bool roleUsable(std::string_view roleName);
// Why no call for the role can be made now, as a sentence for the user ("no API key for OpenRouter"); empty
// when it can.
std::string roleProblem(std::string_view roleName);

// What became of a call for a role of the configuration: a role that work asked for and could not use is
// named once in the main and session logs (again only after it worked in between). Called by chatMin.
void noteRoleCall(std::string_view roleName, bool answered);
// The roles that work asked for since start and that still cannot be used, by name. Any task.
std::vector<std::string> rolesLeftOut();

// The provider's cleaned API key, possibly empty. A provider with no key of its own borrows its key_from
// provider's key, but only when both point at the same host: a key is never sent to another host.
std::string providerKey(const Provider& provider);

// A pasted key without blanks, line breaks, invisible characters, quotes and "Bearer"/"Authorization:".
std::string cleanKey(std::string_view key);

// 32-bit FNV-1a over the bytes.
std::uint32_t fnv1a(std::string_view text);

// The lower-cased host and port of a URL ("openrouter.ai:443"); empty when there is none.
std::string hostOf(std::string_view url);

}  // namespace corvane::ai
