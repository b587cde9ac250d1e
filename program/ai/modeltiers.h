#pragma once
// Model tiers: a built-in table of three ready model choices ("budget", "high", "low") per known
// provider, the listing of it next to the models in use, and applying one tier to the configuration.
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/error.h"
#include "program/base/jsonfields.h"

namespace corvane {
struct Config;
}

namespace corvane::ai {

// Not a model name: applying it gives each role its own default model list back.
inline constexpr std::string_view kPerRoleDefaults = "(Corvane's per-role defaults)";

struct ModelTier {
  std::string Tier;
  std::string Model;
  std::string Note;

  static constexpr auto jsonFields() {
    return std::tuple{field("tier", &ModelTier::Tier), field("model", &ModelTier::Model),
                      field("note", &ModelTier::Note)};
  }
};

struct ProviderTiers {
  std::string Provider;  // provider id
  std::string Kind;      // "chat" or "tts"
  std::vector<ModelTier> Tiers;
  std::string Note;

  static constexpr auto jsonFields() {
    return std::tuple{field("provider", &ProviderTiers::Provider), field("kind", &ProviderTiers::Kind),
                      field("tiers", &ProviderTiers::Tiers), field("note", &ProviderTiers::Note, Omit::Empty)};
  }
};

// One row of the listing: the table row, the provider's display name and what is in use now.
struct TierView {
  ProviderTiers Row;
  std::string Name;
  std::string Current;
};

// The eleven rows, in table order, each with its tiers in the order budget, high, low.
std::span<const ProviderTiers> tierTable();

// The rows whose provider exists in config, in table order, with what each uses now.
std::vector<TierView> tierViews(const Config& config);
Json tierViewJson(const TierView& view);

// What applying a tier did: Changed counts the settings it applied, also those that already held the
// value (the dashboard reads that count); Unchanged says why nothing at all differs afterwards, empty
// when something did.
struct TierApplied {
  int Changed = 0;
  std::string Unchanged;
};

// Applies a tier through updateConfig (which saves). The error "no such provider / tier" for an
// unknown row or tier, or one without a model. Any task.
Result<TierApplied> applyTier(std::string_view provider, std::string_view kind, std::string_view tier);

}  // namespace corvane::ai
