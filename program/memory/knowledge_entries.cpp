// The store of knowledge entries and its file, knowledge.json in the program folder.
#include "program/memory/knowledge_entries.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>

#include "platform/files.h"
#include "program/base/damaged.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/memory/knowledge_store.h"
#include "program/memory/lore_text.h"
#include "program/templates/jinja_syntax.h"

namespace corvane::memory {
namespace {

// Holds the list of knowledge entries in memory and mirrors it to one JSON file. Loading decodes
// the file, adds absent built-ins and refreshes outdated built-in texts; saving and restoring
// build a whole new list, publish it and write it out. A published list is swapped, not edited, so
// a reader keeps the one it took. The removed ids tell a built-in the user deleted from one the
// file has not seen yet. loadKnowledge has to come first: until then the list is empty, and a save
// or restore would replace the file without having read it.
struct KnowledgeFile {
  std::vector<Knowledge> Entries;
  std::optional<std::vector<std::string>> RemovedBuiltin;  // null when there is none

  static constexpr auto jsonFields() {
    return std::tuple{field("entries", &KnowledgeFile::Entries),
                      field("removed_builtin", &KnowledgeFile::RemovedBuiltin)};
  }
};

struct KnowledgeStore {
  std::mutex mutex;  // the knowledge lock: guards entries, removed and keepFile
  // Starts as an empty list, not a null pointer, so readers may dereference it before the first
  // load.
  KnowledgeListPtr entries = std::make_shared<const std::vector<Knowledge>>();
  // Built-in ids that a load must not add back.
  std::vector<std::string> removed;
  // A damaged file that could be neither moved aside nor copied: it is never written over.
  bool keepFile = false;
};

KnowledgeStore& store() { return part<KnowledgeStore>(); }

std::filesystem::path knowledgePath() { return programFolder() / "knowledge.json"; }

// With the knowledge lock held. A failed write leaves the store as it is; the log says so.
void writeLocked(const KnowledgeStore& s) {
  // Changes then live in memory only, until a later load clears the flag and looks at the file
  // again.
  if (s.keepFile) return;
  KnowledgeFile file{*s.entries, std::nullopt};
  if (!s.removed.empty()) file.RemovedBuiltin = s.removed;
  auto written = platform::writeFileAtomic(knowledgePath(), dumpJson(toJson(file), 2));
  if (!written) logf("knowledge: {}", written.error().message);
}

// Reads the ids leniently, skipping elements that are not strings, so they can be had even when
// the rest of the object does not decode.
std::optional<std::vector<std::string>> removedOf(const Json& object) {
  auto it = object.find("removed_builtin");
  if (it == object.end() || !it->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& id : *it)
    if (id.is_string()) out.push_back(id.get<std::string>());
  return out;
}

// The entries and removed ids of the file's text, in the object form or the older bare array; nothing
// (and the removed ids the object form gave, when it gave them) when it decodes in neither.
struct Decoded {
  // Null means undecodable. An empty list is a valid result and does not cause the file to be kept
  // aside.
  std::optional<std::vector<Knowledge>> entries;
  std::vector<std::string> removed;
  std::string problem;
};

Decoded decodeKnowledge(std::string_view text) {
  Decoded out;
  auto parsed = parseJsonText(text);
  if (!parsed) {
    out.problem = parsed.error().message;
    return out;
  }
  if (parsed->is_object()) {
    // Taken before the entries are tried, so that built-ins the user deleted stay deleted even
    // when the entries turn out to be damaged.
    out.removed = removedOf(*parsed).value_or(std::vector<std::string>{});
    auto entries = parsed->find("entries");
    // An object without an entries array counts as damaged, not as an empty list.
    if (entries != parsed->end() && entries->is_array()) {
      KnowledgeFile file;
      if (auto decoded = decodeInto(*parsed, file); decoded) {
        out.entries = std::move(file.Entries);
        out.removed = file.RemovedBuiltin.value_or(std::vector<std::string>{});
        return out;
      } else {
        out.problem = decoded.error().message;
      }
    } else {
      out.problem = "no list of entries";
    }
  }
  if (parsed->is_array()) {
    std::vector<Knowledge> list;
    // The bare array has no room for removed ids, so they stay empty and loadKnowledge adds every
    // built-in the array lacks.
    if (auto decoded = decodeInto(*parsed, list); decoded) {
      out.entries = std::move(list);
      out.problem.clear();
      return out;
    } else {
      out.problem = decoded.error().message;
    }
  }
  // Valid JSON that is a number, a string or null arrives here with no problem noted yet.
  if (out.problem.empty()) out.problem = "neither a list of entries nor an object holding one";
  return out;
}

// Keeps a file that did not decode: moved aside, else copied; when neither works it is left alone and
// never written over.
void keepAside(KnowledgeStore& s, const std::filesystem::path& path, std::string_view bytes, std::string_view problem) {
  auto aside = moveDamagedAside(path, "knowledge");
  // The copy is made from the bytes already read; the damaged file then stays at its path, where
  // the next write may replace it.
  if (!aside) aside = keepDamagedCopy(programFolder(), "knowledge", bytes);
  if (aside) {
    logf("{} could not be read ({}); kept as {} and the built-in entries are used", path.string(), problem,
         aside->string());
  } else {
    s.keepFile = true;
    logf("{} could not be read ({}) nor kept aside; the built-in entries are used and the file is not written over",
         path.string(), problem);
  }
}

// Only logs: a stored entry with a bad condition stays in the list, whereas saveKnowledge refuses
// one.
void checkConditions(const std::vector<Knowledge>& entries) {
  for (const auto& e : entries) {
    if (e.Condition.empty()) continue;
    if (auto parsed = templates::parseExpr(e.Condition); !parsed)
      logf("knowledge.json: {}: condition: {}; the entry never applies", e.ID, parsed.error().message);
  }
}

bool containsId(const std::vector<std::string>& ids, std::string_view id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

KnowledgeListPtr knowledgeShared() {
  auto& s = store();
  std::lock_guard lock(s.mutex);
  return s.entries;
}

void loadKnowledge() {
  const auto path = knowledgePath();
  removeStaleTemporary(path);
  std::optional<std::string> bytes;
  std::error_code ec;
  // With an error code given, a failed check counts as no file instead of throwing.
  if (std::filesystem::exists(path, ec)) bytes = platform::readWholeFile(path);
  auto& s = store();
  std::lock_guard lock(s.mutex);
  s.keepFile = false;
  std::vector<Knowledge> list;
  std::vector<std::string> removed;
  bool changed = false;
  if (bytes) {
    Decoded decoded = decodeKnowledge(*bytes);
    removed = std::move(decoded.removed);
    if (decoded.entries) list = std::move(*decoded.entries);
    else keepAside(s, path, *bytes, decoded.problem);
  }
  // Holds copies of the ids, because the list grows in the next loop and its records may move.
  std::set<std::string, std::less<>> stored;
  for (const auto& e : list) stored.insert(e.ID);
  for (auto& builtin : defaultKnowledge()) {
    // With a and b stored, c removed and a to d built in, only d is appended. It goes to the end,
    // so the stored order is kept.
    if (stored.contains(builtin.ID) || containsId(removed, builtin.ID)) continue;
    list.push_back(std::move(builtin));
    changed = true;
  }
  const auto defaults = defaultKnowledge();
  for (auto& e : list) {
    auto earlier = earlierBuiltinContent(e.ID);
    // Only a text identical to the earlier one is upgraded; an entry the user has edited differs
    // and is left as it is.
    if (!earlier || e.Content != *earlier) continue;
    auto current = std::find_if(defaults.begin(), defaults.end(), [&](const Knowledge& d) { return d.ID == e.ID; });
    if (current == defaults.end()) continue;
    // Only the content changes; the user's priority, enabled flag and other fields carry over.
    Knowledge upgraded = e;
    upgraded.Content = current->Content;
    e = std::move(upgraded);
    changed = true;
  }
  checkConditions(list);
  s.entries = std::make_shared<const std::vector<Knowledge>>(std::move(list));
  s.removed = std::move(removed);
  // A file that needed no addition or upgrade is not rewritten.
  if (!bytes || changed) writeLocked(s);
}

// Every check runs before the lock is taken, so a refused list leaves store and file as they were.
// Success means the list is published; a failed write only reaches the log.
Result<void> saveKnowledge(std::vector<Knowledge> entries) {
  std::set<std::string, std::less<>> seen;
  for (auto& e : entries) {
    // Trimmed before the duplicate test, so " a" and "a" clash; the trimmed id is also the one
    // stored.
    e.ID = trimmedText(e.ID);
    if (e.ID.empty()) return fail("an entry has no id");
    if (!seen.insert(e.ID).second) return fail("two entries are called " + quote(e.ID));
    if (!e.Condition.empty())
      if (auto parsed = templates::parseExpr(e.Condition); !parsed)
        return fail(e.ID + ": condition: " + parsed.error().message);
  }
  auto& s = store();
  std::lock_guard lock(s.mutex);
  // Brings the removed ids in line with the new list: an absent built-in is noted once, a present
  // one is struck off. Ids that are no longer built in are not touched.
  for (const auto& builtin : defaultKnowledge()) {
    if (!seen.contains(builtin.ID)) {
      if (!containsId(s.removed, builtin.ID)) s.removed.push_back(builtin.ID);
    } else {
      std::erase(s.removed, builtin.ID);
    }
  }
  s.entries = std::make_shared<const std::vector<Knowledge>>(std::move(entries));
  writeLocked(s);
  return {};
}

std::size_t restoreKnowledgeDefaults(bool reset) {
  auto& s = store();
  std::lock_guard lock(s.mutex);
  std::vector<Knowledge> list = *s.entries;
  std::map<std::string, std::size_t, std::less<>> at;
  // Positions, not pointers, since push_back may move the records. If a loaded file repeats an id,
  // the last one counts.
  for (std::size_t i = 0; i < list.size(); ++i) at[list[i].ID] = i;
  std::size_t count = 0;
  for (auto& builtin : defaultKnowledge()) {
    if (auto it = at.find(builtin.ID); it != at.end()) {
      if (!reset) continue;
      // Replaces the whole record in its old position, so the user's edits to it are lost, the
      // enabled flag included.
      list[it->second] = std::move(builtin);
    } else {
      list.push_back(std::move(builtin));
    }
    // With 70 built-ins and 3 of them missing, the count is 3 without reset and 70 with it.
    ++count;
  }
  // The list now holds every built-in, so no id may remain marked as removed when the file is
  // written.
  s.removed.clear();
  s.entries = std::make_shared<const std::vector<Knowledge>>(std::move(list));
  writeLocked(s);
  return count;
}

// The copying happens after the lock is released, which works because a published list is const
// and the pointer keeps it alive.
std::vector<Knowledge> knowledgeList() { return *knowledgeShared(); }

std::vector<std::string> removedBuiltins() {
  auto& s = store();
  std::lock_guard lock(s.mutex);
  return s.removed;
}

}  // namespace corvane::memory
