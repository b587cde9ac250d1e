#pragma once
// A chat provider at the model test server's address, and a role on one of its models: the setup the
// tests and benchmarks that call a model share.
#include <string>
#include <utility>

#include "program/config/config.h"

namespace corvane::test {

inline Provider chatProvider(std::string id, std::string name, std::string baseUrl, std::string key) {
  Provider p;
  p.ID = std::move(id);
  p.Name = std::move(name);
  p.BaseURL = std::move(baseUrl);
  p.APIKey = std::move(key);
  p.NeedKey = true;
  p.Chat = true;
  return p;
}

inline Role modelRole(std::string provider, std::string model) {
  Role r;
  r.Provider = std::move(provider);
  r.Models = {{std::move(model), 0}};
  return r;
}

}  // namespace corvane::test
