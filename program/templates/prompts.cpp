// The prompt folder: installing the defaults, names and paths, the cache of parsed prompts, and the
// editor's list, save and reset.
#include "program/templates/prompts.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <unordered_map>

#include <fmt/format.h>

#include "platform/files.h"
#include "program/assets/embedded.h"
#include "program/base/clock.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"

namespace corvane::templates {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kExtension = ".prompt";
// How often a parsed prompt's file is looked at again. A render uses a template and up to a dozen includes:
// two file-system calls for each on every render cost more than the render itself.
constexpr Duration kFileCheckInterval = std::chrono::seconds(1);

// What tells a changed prompt file: its modification time, and its size for an edit within the same
// tick of the file system's clock (the first render may come right after the start wrote the file).
struct FileStamp {
  fs::file_time_type time;
  std::uintmax_t size = 0;
  bool operator==(const FileStamp&) const = default;
};

// The folder and the cache of parsed prompts (a part of the program).
class PromptStore {
 public:
  struct Cached {
    std::shared_ptr<const Template> parsed;
    std::optional<FileStamp> modified;  // of the file when it was parsed; none without a file
    SteadyTime checked;                 // when the file was last seen to have that stamp
  };

  bool ready() const { return ready_.load(std::memory_order_acquire); }
  void setReady() { ready_.store(true, std::memory_order_release); }

  // Whether a parse is used at now without a look at its file: one of a file whose check is not due. A
  // time before the check (another clock installed since) makes the check due.
  static bool trusted(const Cached& cached, SteadyTime now) {
    if (!cached.modified) return false;
    const Duration since = now - cached.checked;
    return since >= Duration::zero() && since < kFileCheckInterval;
  }
  // The trusted parse of a name, or null.
  std::shared_ptr<const Template> trustedParse(std::string_view name, SteadyTime now) const {
    std::lock_guard lock(mutex_);
    auto it = cache_.find(name);
    return it != cache_.end() && trusted(it->second, now) ? it->second.parsed : nullptr;
  }
  std::optional<Cached> find(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = cache_.find(name);
    if (it == cache_.end()) return std::nullopt;
    return it->second;
  }
  void store(const std::string& name, Cached cached) {
    std::lock_guard lock(mutex_);
    cache_.insert_or_assign(name, std::move(cached));
  }
  // The file still has the stamp it was parsed with, as seen at `when`; a newer parse is left alone.
  void markChecked(const std::string& name, const FileStamp& stamp, SteadyTime when) {
    std::lock_guard lock(mutex_);
    auto it = cache_.find(name);
    if (it != cache_.end() && it->second.modified == stamp) it->second.checked = when;
  }
  void forget(const std::string& name) {
    std::lock_guard lock(mutex_);
    cache_.erase(name);
  }

 private:
  std::atomic<bool> ready_{false};  // loadPrompts has set the folder up
  mutable std::mutex mutex_;        // guards cache_; held for a lookup, a store or a removal only
  std::unordered_map<std::string, Cached, NameHash, std::equal_to<>> cache_;  // under cleaned, good names
};

PromptStore& store() { return part<PromptStore>(); }

fs::path promptFolder() { return programFolder() / "prompts"; }

std::optional<std::string> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(buffer).str();
}

std::string_view withoutTrailingLineFeeds(std::string_view text) {
  while (text.ends_with('\n')) text.remove_suffix(1);
  return text;
}

std::optional<FileStamp> modifiedTime(const fs::path& path) {
  std::error_code ec;
  auto time = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  auto size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  return FileStamp{time, size};
}

// Writes text and one line feed, making the file's folder first.
Result<void> writePromptFile(const fs::path& path, std::string_view text) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::string bytes(text);
  bytes += '\n';
  return platform::writeFileAtomic(path, bytes);
}

bool nameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

std::map<std::string, std::string, std::less<>> readDefaults() {
  std::map<std::string, std::string, std::less<>> table;
  for (const auto& file : assets::embeddedFolder("prompts")) {
    if (!file.path.ends_with(kExtension)) continue;
    std::string_view name = file.path.substr(0, file.path.size() - kExtension.size());
    table.emplace(std::string(name), std::string(withoutTrailingLineFeeds(file.bytes)));
  }
  return table;
}

bool startsWithAny(std::string_view name, std::initializer_list<std::string_view> prefixes) {
  return std::ranges::any_of(prefixes, [&](std::string_view p) { return name.starts_with(p); });
}

bool isAny(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::ranges::find(names, name) != names.end();
}

bool hiddenFolder(std::string_view name) { return startsWithAny(name, {"_defaults/", "legacy-1.1/"}); }

PromptInfo infoOf(const std::string& name) {
  PromptInfo info;
  info.Name = name;
  std::string text = promptText(name);
  auto fallback = defaultPrompt(name);
  info.Default = fallback.has_value();
  info.Modified = fallback && trimSpace(text) != trimSpace(*fallback);
  info.Size = static_cast<std::int64_t>(text.size());
  info.Group = promptGroup(name);
  return info;
}

}  // namespace

const std::map<std::string, std::string, std::less<>>& defaultPrompts() {
  // Built from the files built into the program, which never change while it runs.
  static const auto table = readDefaults();
  return table;
}

std::optional<std::string_view> defaultPrompt(std::string_view name) {
  const auto& table = defaultPrompts();
  auto it = table.find(name);
  if (it == table.end()) return std::nullopt;
  return std::string_view(it->second);
}

void loadPrompts() {
  const fs::path folder = promptFolder();
  std::error_code ec;
  fs::create_directories(folder / "submodules", ec);

  int moved = 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string file = it->path().filename().string();
    if (file.find(".tmpl") == std::string::npos || !it->is_regular_file(ec)) continue;
    std::error_code moveError;
    fs::create_directories(folder / "legacy-1.1", moveError);
    fs::rename(it->path(), folder / "legacy-1.1" / file, moveError);
    if (!moveError) ++moved;
  }
  if (moved > 0)
    logf("moved {} v1.1 prompt files to prompts\\legacy-1.1 (v1.2 uses Glenmoor-style .prompt files)", moved);

  fs::create_directories(folder / "_defaults" / "submodules", ec);
  for (const auto& [name, text] : defaultPrompts()) {
    const fs::path file = promptPath(name);
    const fs::path mirror = folder / "_defaults" / (name + std::string(kExtension));
    auto current = readFile(file);
    auto installed = readFile(mirror);
    std::string wanted = text + "\n";
    // An unedited file (still equal to the default installed last) follows a changed default; an edited
    // one, or one without a mirror to compare with, is the user's.
    if (!current || (installed && *current == *installed && *current != wanted)) (void)writePromptFile(file, text);
    // Written only when it differs: every write syncs the disk, and a start writes none when nothing changed.
    if (!installed || *installed != wanted) (void)writePromptFile(mirror, text);
  }
  store().setReady();
}

std::string cleanPromptName(std::string_view name) {
  if (name.ends_with(".tmpl")) name.remove_suffix(5);
  if (name.ends_with(kExtension)) name.remove_suffix(kExtension.size());
  std::string cleaned(name);
  std::ranges::replace(cleaned, '\\', '/');
  auto first = cleaned.find_first_not_of('/');
  if (first == std::string::npos) return {};
  cleaned.erase(0, first);
  cleaned.erase(cleaned.find_last_not_of('/') + 1);
  return cleaned;
}

bool goodPromptName(std::string_view cleaned) {
  if (cleaned.empty()) return false;
  bool segmentEmpty = true;
  for (char c : cleaned) {
    if (c == '/') {
      if (segmentEmpty) return false;
      segmentEmpty = true;
    } else if (nameCharacter(c)) {
      segmentEmpty = false;
    } else {
      return false;
    }
  }
  return !segmentEmpty;
}

fs::path promptPath(std::string_view cleaned) {
  fs::path path = promptFolder();
  std::string_view rest = cleaned;
  for (;;) {
    auto slash = rest.find('/');
    if (slash == std::string_view::npos) break;
    path /= std::string(rest.substr(0, slash));
    rest.remove_prefix(slash + 1);
  }
  return path / (std::string(rest) + std::string(kExtension));
}

std::string promptText(std::string_view name) {
  std::string cleaned = cleanPromptName(name);
  // A name that is not a prompt name could lead out of the prompt folder.
  if (!goodPromptName(cleaned)) return {};
  if (store().ready())
    if (auto text = readFile(promptPath(cleaned))) return std::string(withoutTrailingLineFeeds(*text));
  if (auto fallback = defaultPrompt(cleaned)) return std::string(*fallback);
  return {};
}

Result<std::shared_ptr<const Template>> loadPromptTemplate(std::string_view name) {
  PromptStore& prompts = store();
  const SteadyTime now = clock().steadyNow();
  // A parse of a file is trusted for a while; one without a file (or from before the folder was set up)
  // is not, so a file that appears is used at once. The cache holds only cleaned, good names: a name
  // found in it as it is needs neither step (includes name their prompts that way).
  if (prompts.ready())
    if (auto parsed = prompts.trustedParse(name, now)) return parsed;
  std::string cleaned = cleanPromptName(name);
  if (!goodPromptName(cleaned)) return fail(fmt::format("bad prompt name {}", quote(cleaned)));
  auto cached = prompts.find(cleaned);
  if (cached && prompts.ready() && PromptStore::trusted(*cached, now)) return cached->parsed;
  std::optional<FileStamp> modified;
  if (prompts.ready()) modified = modifiedTime(promptPath(cleaned));
  if (cached && modified && cached->modified == modified) {
    prompts.markChecked(cleaned, *modified, now);
    return cached->parsed;
  }

  std::string text = promptText(cleaned);
  auto fallback = defaultPrompt(cleaned);
  if (text.empty() && !fallback) return fail(fmt::format("no prompt {}", quote(cleaned)));
  auto parsed = parseTemplate(cleaned, text);
  if (!parsed) {
    logf("prompt {} has an error ({}): using the default", cleaned, parsed.error().message);
    parsed = parseTemplate(cleaned, fallback.value_or(std::string_view()));
    if (!parsed) return parsed;
  }
  prompts.store(cleaned, PromptStore::Cached{*parsed, modified, now});
  return parsed;
}

std::string promptGroup(std::string_view name) {
  if (name.starts_with("submodules/")) return "Submodules";
  if (name.starts_with("dialogue") || isAny(name, {"setting", "reaction", "narration"})) return "Dialogue";
  if (name.starts_with("decision") || isAny(name, {"action_select", "emote_pick"})) return "Decisions & actions";
  if (name.starts_with("gm_")) return "Game Master";
  if (name.starts_with("memory") || isAny(name, {"diary_entry", "character_profile", "persona_name"}))
    return "Memory & bios";
  if (isAny(name, {"thought", "player_dialogue"})) return "Triggers";
  if (isAny(name, {"ruruzuvad_scene", "describe_person"})) return "Vision";
  if (defaultPrompt(name)) return "Other";
  return "Custom";
}

std::vector<PromptInfo> promptList() {
  std::vector<PromptInfo> rows;
  std::set<std::string, std::less<>> seen;
  for (const auto& [name, text] : defaultPrompts()) {
    if (hiddenFolder(name)) continue;
    seen.insert(name);
    rows.push_back(infoOf(name));
  }
  if (store().ready()) {
    const fs::path folder = promptFolder();
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      std::error_code typeError;
      if (!it->is_regular_file(typeError) || it->path().extension() != kExtension) continue;
      std::string relative = it->path().lexically_relative(folder).generic_string();
      std::string name = cleanPromptName(relative);
      if (hiddenFolder(name) || !goodPromptName(name) || !seen.insert(name).second) continue;
      rows.push_back(infoOf(name));
    }
  }
  std::ranges::sort(rows, [](const PromptInfo& a, const PromptInfo& b) {
    return std::tie(a.Group, a.Name) < std::tie(b.Group, b.Name);
  });
  return rows;
}

Result<void> savePrompt(std::string_view name, std::string_view text) {
  std::string cleaned = cleanPromptName(name);
  if (!goodPromptName(cleaned)) return fail("prompt names use letters, digits, _ and - (folders with /)");
  if (auto parsed = parseTemplate(cleaned, text); !parsed) return std::unexpected(parsed.error());
  store().forget(cleaned);
  // Through a temporary file: a save that fails half-way leaves the old prompt whole.
  return writePromptFile(promptPath(cleaned), withoutTrailingLineFeeds(text));
}

Result<void> resetPrompt(std::string_view name) {
  std::string cleaned = cleanPromptName(name);
  if (!goodPromptName(cleaned)) return fail(fmt::format("bad prompt name {}", quote(cleaned)));
  if (auto fallback = defaultPrompt(cleaned)) return savePrompt(cleaned, *fallback);
  store().forget(cleaned);
  std::error_code ec;
  if (!fs::remove(promptPath(cleaned), ec) || ec)
    return fail(
        fmt::format("can't delete the prompt {}: {}", quote(cleaned), ec ? ec.message() : "there is no such file"));
  return {};
}

}  // namespace corvane::templates
