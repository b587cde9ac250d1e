#pragma once
// Providers at the model test server's address and roles on their models: the setup the tests and
// benchmarks that call a model share.
#include <string>
#include <utility>
#include <vector>

#include "program/config/config.h"

namespace corvane::test {

inline Provider provider(std::string id, std::string name, std::string base, std::string key, bool needKey,
                         bool decisions = false, std::string keyFrom = {}) {
  Provider p;
  p.ID = std::move(id);
  p.Name = std::move(name);
  p.BaseURL = std::move(base);
  p.APIKey = std::move(key);
  p.NeedKey = needKey;
  p.Chat = !decisions;
  p.Decisions = decisions;
  p.KeyFrom = std::move(keyFrom);
  return p;
}

// A chat provider that needs its key.
inline Provider chatProvider(std::string id, std::string name, std::string base, std::string key) {
  return provider(std::move(id), std::move(name), std::move(base), std::move(key), true);
}

inline Role role(std::string provider, std::vector<ModelParam> models, int maxTokens = 0, int timeoutS = 0) {
  Role r;
  r.Provider = std::move(provider);
  r.Models = std::move(models);
  r.MaxTokens = maxTokens;
  r.TimeoutS = timeoutS;
  return r;
}

// A role on one model.
inline Role modelRole(std::string provider, std::string model) {
  return role(std::move(provider), {{std::move(model), 0}});
}

}  // namespace corvane::test
