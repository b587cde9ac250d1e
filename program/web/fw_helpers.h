#pragma once
// What the framework pages of the dashboard share: the display lines of an action's eligibility rules,
// the mods registered in this run, the name rule of the YAML files the pages write and the writing
// itself, the lenient body reading of their routes, and the hash text of the assets and inspector pages.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/error.h"
#include "program/actions/action_def.h"
#include "program/memory/memory_store.h"
#include "program/web/dashboard_body.h"
#include "program/web/json_replies.h"
#include "program/web/modapi/mods.h"

namespace corvane::web {

// One line per required rule, in rule order: each condition as its function's name with its arguments
// in parentheses (in the templates' text form, joined by ", "), then the operator and the expected value
// when they are there; conditions joined by " OR " for an "or" rule (any case), else by " AND ".
std::vector<std::string> ruleText(const std::vector<actions::EligibilityRule>& rules);

// Copies of the mods registered in this run (not those only remembered from mods.json). Any task.
std::vector<ModInfo> modsList();

// Whether a file name the dashboard names for the folders "actions" and "triggers" is allowed: letters,
// digits, "_", "-", "." and blanks, ending in ".yaml"; so no folder part is possible.
bool yamlFileName(std::string_view name);

// Writes text as the file name in folder (made 0755 when missing), through a temporary file that is
// renamed into place, so a failed write leaves the old file whole and no half file behind; the file
// gets 0644. The write error names the file relative to the program folder.
Result<void> writePageFile(const std::filesystem::path& folder, const std::string& name, std::string_view text);

// Removes the file name from folder; a missing file is no error.
Result<void> removePageFile(const std::filesystem::path& folder, const std::string& name);

// A member of a body object by its key, else by a key that differs in ASCII case only, when it holds a
// value of that type; none when it is missing or of another type, so that a switch the body does not
// name (or names with something else than true or false) changes nothing.
std::optional<bool> presentBool(const Json& body, std::string_view key);
std::optional<std::string> presentText(const Json& body, std::string_view key);

// The records as a JSON list through their field tables ("[]" for none).
template <class T>
Json jsonRows(const std::vector<T>& items) {
  Json out = Json::array();
  for (const auto& item : items) out.push_back(toJson(item));
  return out;
}

// The body of the routes that save and delete the pages' YAML files.
struct YamlFileBody {
  std::string File;
  std::string Yaml;
  static constexpr auto jsonFields() {
    return std::tuple{field("file", &YamlFileBody::File), field("yaml", &YamlFileBody::Yaml)};
  }
};

// Memories as the pages show them: their records without the embedding and its model's name.
Json memoryRows(const std::vector<memory::Memory>& memories);

// A 32-bit hash as 8 upper-case hexadecimal digits.
std::string hashText(std::uint32_t hash);

// Reads the body onto target for a route that goes on with whatever decoded: false (the reply written)
// only for a body over the cap.
template <class T>
bool readLoose(Request& request, Reply& reply, T& target) {
  auto read = readJSON(request, target);
  if (!read && read.error().message == kBodyTooLarge) {
    failBody(reply, read.error());
    return false;
  }
  return true;
}

// Reads the body as an object for a route that goes on without one: an empty object when it is missing,
// not JSON or no object; false (the reply written) only for a body over the cap.
bool readLooseObject(Request& request, Reply& reply, Json& body);

}  // namespace corvane::web
