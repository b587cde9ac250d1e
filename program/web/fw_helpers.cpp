#include "program/web/fw_helpers.h"

#include <fmt/format.h>

#include "platform/files.h"
#include "program/base/text.h"
#include "program/templates/jinja_value.h"

namespace corvane::web {
namespace fs = std::filesystem;
namespace {

constexpr auto kFileMode =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
constexpr auto kFolderMode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;

std::string conditionText(const actions::Condition& condition) {
  std::string text = condition.DecoratorName + "(";
  for (std::size_t i = 0; i < condition.Arguments.size(); ++i)
    text += (i ? ", " : "") + templates::jString(templates::jValue(condition.Arguments[i]));
  text += ")";
  if (!condition.ComparisonOperator.empty()) text += " " + condition.ComparisonOperator;
  if (!condition.ExpectedValue.is_null()) text += " " + templates::jString(templates::jValue(condition.ExpectedValue));
  return text;
}

}  // namespace

std::vector<std::string> ruleText(const std::vector<actions::EligibilityRule>& rules) {
  std::vector<std::string> lines;
  for (const auto& rule : rules) {
    if (!rule.Required) continue;
    const std::string_view joint = lowerAscii(rule.LogicalOperator) == "or" ? " OR " : " AND ";
    std::string line;
    for (std::size_t i = 0; i < rule.Conditions.size(); ++i)
      line += (i ? std::string(joint) : std::string()) + conditionText(rule.Conditions[i]);
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<ModInfo> modsList() { return modRegistry().registered(); }

bool yamlFileName(std::string_view name) {
  constexpr std::string_view suffix = ".yaml";
  if (name.size() <= suffix.size() || !name.ends_with(suffix)) return false;
  for (char c : name.substr(0, name.size() - suffix.size())) {
    bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                   c == '.' || c == ' ';
    if (!allowed) return false;
  }
  return true;
}

Result<void> writePageFile(const fs::path& folder, const std::string& name, std::string_view text) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    fs::create_directories(folder, ec);
    if (ec) return corvane::fail(fmt::format("can't make the folder {}: {}", folder.filename().string(), ec.message()));
    fs::permissions(folder, kFolderMode, ec);
  }
  const fs::path path = folder / name;
  TRY(platform::writeFileAtomic(path, text));
  fs::permissions(path, kFileMode, ec);
  return {};
}

Result<void> removePageFile(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  fs::remove(folder / name, ec);
  if (ec) return corvane::fail(fmt::format("can't remove {}: {}", name, ec.message()));
  return {};
}

namespace {

const Json* member(const Json& body, std::string_view key) {
  if (!body.is_object()) return nullptr;
  if (auto it = body.find(key); it != body.end()) return &*it;
  for (auto it = body.begin(); it != body.end(); ++it)
    if (lowerAscii(it.key()) == lowerAscii(key)) return &it.value();
  return nullptr;
}

}  // namespace

std::optional<bool> presentBool(const Json& body, std::string_view key) {
  const Json* value = member(body, key);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::optional<std::string> presentText(const Json& body, std::string_view key) {
  const Json* value = member(body, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

bool readLooseObject(Request& request, Reply& reply, Json& body) {
  auto read = readJSONValue(request);
  if (!read && read.error().message == kBodyTooLarge) {
    failBody(reply, read.error());
    return false;
  }
  body = read && read->is_object() ? std::move(*read) : Json::object();
  return true;
}

Json memoryRows(const std::vector<memory::Memory>& memories) {
  Json rows = jsonRows(memories);
  for (auto& row : rows) {
    row.erase("embedding");
    row.erase("embed_model");
  }
  return rows;
}

std::string hashText(std::uint32_t hash) { return fmt::format("{:08X}", hash); }

}  // namespace corvane::web
