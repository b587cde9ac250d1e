#include "program/dialogue/secrets.h"

#include <regex>

#include "program/ai/llm.h"
#include "program/ai/roles.h"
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
  static const std::regex query(R"(([?&;](?:key|api_key|apikey|token|access_token)=)[^&\s"'#]+)", std::regex::icase);
  static const std::regex bearer(R"((Bearer\s+)[^\s"']+)", std::regex::icase);
  out = std::regex_replace(out, query, "$1***");
  out = std::regex_replace(out, bearer, "$1***");
  return out;
}

}  // namespace corvane::dialogue
