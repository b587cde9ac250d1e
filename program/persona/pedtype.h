#pragma once
// The game's ped model names: the table of names (built in, extended by pedmodels.txt in the program
// folder, keyed by model key, seeded by model_keys.json), the facts a name encodes and the type text
// stored on every record.
//
// Lock order: the store lock may be held while the model-table lock is taken, never the reverse.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::persona {

struct ModelInfo {
  std::string Name;
  std::string Category;
};

// What a model name says, each text possibly empty.
struct ModelParts {
  std::string Kind;
  std::string Sex;
  std::string Age;
  std::string Theme;
  std::string Details;
  std::string Wealth;
};

ModelParts parseModelName(std::string_view name);

// The name of a population type number, empty for numbers without one.
std::string_view populationTypeName(std::int64_t popType);

// The type text: "ambient civilian · female · activewear (casual) · wealth low".
std::string pedTypeText(std::string_view name, bool male, std::string_view group, std::int64_t popType);

// Reads pedmodels.txt (when folder holds one), the built-in lists and model_keys.json of folder into
// the table, once per table; later calls return at once.
void loadModelNames(const std::filesystem::path& folder);
// Loads the names, keys every name by its model key and fills ModelName and PedType of stored records
// that have a model key but no name. The first task of start-up.
void resolveModelKeys(const std::filesystem::path& folder);

// The model name of a model key, or empty. Takes the model-table lock; callable under the store lock.
std::string modelNameFor(std::string_view key);
// The category of an exact model name, or empty.
std::string modelCategory(std::string_view name);
// Copies of the names in the order they were read.
std::vector<ModelInfo> modelNames();
// Empties the table (tests and a fresh program).
void resetModelTable();

// Parses the line form of a model list into (category, name) pairs, exactly as loading reads it.
std::vector<ModelInfo> parseModelList(std::string_view text);

}  // namespace corvane::persona
