/*
 * Masks credentials in two passes: first the exact key of the provider behind the role, or behind
 * "default" when the role is unknown, then key-like query values and bearer tokens, whatever the
 * configuration holds.
 */
#include "program/dialogue/secrets.h"

#include "program/ai/llm.h"
#include "program/ai/roles.h"
#include "program/base/regex.h"
#include "program/config/config.h"

namespace corvane::dialogue {

std::string withoutSecrets(std::string_view text, std::string_view role) {
  std::string out(text);
  ConfigRef config = C();
  auto roleIt = config->Roles.find(std::string(role));
  if (roleIt == config->Roles.end()) roleIt = config->Roles.find("default");
  if (roleIt != config->Roles.end()) {
    for (const auto& provider : config->Providers) {
      if (provider.ID != roleIt->second.Provider) continue;
      if (std::string key = ai::providerKey(provider); !key.empty()) out = ai::withoutKey(out, key);
    }
  }
  static const Regex query(R"((?i)([?&;](?:key|api_key|apikey|token|access_token)=)[^&\s"'#]+)");
  static const Regex bearer(R"((?i)(Bearer\s+)[^\s"']+)");
  // $1 puts the matched prefix back: "?key=abc&x=1" becomes "?key=***&x=1".
  out = query.replaceAll(out, "$1***");
  out = bearer.replaceAll(out, "$1***");
  return out;
}

}  // namespace corvane::dialogue
