/*
 * Deletes voices in bulk for the dashboard, in one of four areas: Piper voice files, library
 * entries, settings of game voices, or reference recordings and their clones. bulkDeleteRoute
 * reads the request and bulkVoiceDelete passes it to the handler of its area, which adds to a
 * shared table of counts and, except for game voices, a list of errors. An item that fails is
 * noted and the rest go on, so one reply can carry both deletions and errors. For clones the order
 * matters: the account ids are looked up in the clone table before the entries are forgotten.
 */
#include "program/voices/bulk_delete.h"

#include <filesystem>
#include <mutex>
#include <set>

#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/voices/account.h"
#include "program/voices/clones.h"
#include "program/voices/library.h"
#include "program/voices/reference.h"
#include "program/web/json_replies.h"

namespace corvane::voices {
namespace {

namespace fs = std::filesystem;

// Accepts exactly eight characters, digits or capital A to F; deleteRecordings turns the text to
// upper case before asking.
bool gameHash(std::string_view hash) {
  if (hash.size() != 8) return false;
  for (char c : hash)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// The last part of a name given as a path, with either separator.
std::string baseName(std::string_view name) {
  auto slash = name.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

void deletePiper(const bulkVoiceIn& in, BulkCounts& done, std::vector<std::string>& errors) {
  const fs::path folder = programFolder() / "piper" / "voices";
  for (const auto& name : in.Names) {
    // Only the last part of the name is used, so "a/b/voice" means voice.onnx directly in the
    // folder.
    const std::string n = baseName(name);
    std::error_code ec;
    const fs::path voice = folder / (n + ".onnx");
    if (n.empty() || n == "." || n == ".." || !fs::is_regular_file(voice, ec)) {
      errors.push_back(n + ": not found");
      continue;
    }
    // The result is ignored: a voice may have no .json file beside it, and the next remove
    // overwrites ec.
    fs::remove(folder / (n + ".onnx.json"), ec);
    // remove also returns false, without an error code, when the file has vanished since the
    // check; that case is reported as "not removed".
    if (!fs::remove(voice, ec) || ec) {
      errors.push_back(n + ": " + (ec ? ec.message() : std::string("not removed")));
      continue;
    }
    ++done["piper"];
  }
}

void deleteLibrary(const bulkVoiceIn& in, BulkCounts& done, std::vector<std::string>& errors) {
  // Grouping the items gives one account call and one library call per provider instead of one per
  // voice.
  std::map<std::string, std::vector<std::string>> byProvider;
  for (const auto& item : in.Items) byProvider[item.Provider].push_back(item.ID);
  // Adding 0 creates the entry, so the reply says library 0 even when the request names no items.
  done["library"] += 0;
  for (const auto& [provider, ids] : byProvider) {
    if (in.Account) {
      auto [deleted, failed] = deleteAccountVoices(provider, ids);
      done["account"] += deleted;
      errors.insert(errors.end(), failed.begin(), failed.end());
    }
    // Gets all the ids, also those the account refused: with 3 ids and one refusal, the account
    // count grows by 2 and the library is still asked to remove 3.
    done["library"] += removeFromLibrary(provider, ids);
  }
}

void deleteGame(const bulkVoiceIn& in, BulkCounts& done) {
  // Upper case and a set make "0a1b2c3d" and "0A1B2C3D" one voice, in the spelling used for the
  // lookups below.
  std::set<std::string> hashes;
  for (const auto& h : in.Hashes) hashes.insert(upperAscii(h));
  if (in.Override) {
    int removed = 0;
    auto changed = updateConfig([&](Config& c) {
      for (const auto& hash : hashes)
        if (auto it = c.VoiceOverrides.find(hash); it != c.VoiceOverrides.end() && !it->second.empty()) {
          c.VoiceOverrides.erase(it);
          ++removed;
        }
    });
    if (!changed) logf("voices deleted (game): the configuration couldn't be saved: {}", changed.error().message);
    if (removed > 0) done["overrides"] += removed;
  }
  if (in.Reset) {
    // Designed voices are forgotten for the currently configured engine only. "people" counts
    // everyone who speaks with a chosen voice.
    const std::string engine = C()->TTSEngine;
    for (const auto& npc : npcs::allNPCs()) {
      if (npc.GameVoice == 0 || !hashes.contains(npcs::voiceHash(npc.GameVoice))) continue;
      forgetDesigned(engine, npc.Key);
      ++done["people"];
    }
  }
}

void deleteRefs(const bulkVoiceIn& in, BulkCounts& done, std::vector<std::string>& errors) {
  std::map<std::string, std::vector<std::string>> accountIDs;
  auto& store = cloneStore();
  for (const auto& key : in.Keys) {
    if (!in.Clones.empty()) {
      // Must run before forgetClone, as the ids come from the clone table. cloneIDs locks the
      // store itself, so it can't be called with that lock held.
      for (auto& [engine, ids] : cloneIDs(key, in.Clones))
        accountIDs[engine].insert(accountIDs[engine].end(), ids.begin(), ids.end());
      for (const auto& engine : in.Clones) {
        for (const auto& variant : refKeyVariants(key)) {
          const std::string cloneKey = engine + "|" + variant;
          bool existed = false;
          {
            // Whether the clone existed has to be read before it is forgotten, or the count would
            // be wrong. The lock ends with this block, ahead of the forgetClone call.
            std::lock_guard lock(store.mutex);
            existed = store.table.contains(cloneKey);
            store.times.erase(cloneKey);
          }
          forgetClone(engine, variant);
          if (existed) ++done["clones"];
        }
      }
    }
    if (in.Recordings) {
      if (auto removed = deleteRecordings(key); !removed) errors.push_back(key + ": " + removed.error().message);
      else ++done["recordings"];
    }
  }
  (void)saveCloneTimes();  // a failed write of the times is not reported
  // The ids gathered above are used only when the account is to be cleaned too. They come from the
  // chosen clone engines, so a request with no Clones deletes nothing in the account.
  if (!in.Account) return;
  for (const auto& [engine, ids] : accountIDs) {
    auto [deleted, failed] = deleteAccountVoices(engine, ids);
    done["account"] += deleted;
    errors.insert(errors.end(), failed.begin(), failed.end());
  }
}

void bulkDeleteRoute(web::Request& request, web::Reply& reply) {
  bulkVoiceIn in;
  if (!web::readJSON(request, in)) return web::fail(reply, 400, "bad request");
  auto [done, errors] = bulkVoiceDelete(in);
  Json counts = Json::object();
  for (const auto& [name, count] : done) counts[name] = count;
  // Partial failures are still answered as a normal reply; only an unreadable body gives a 400.
  web::writeJSON(reply, Json{{"done", counts}, {"errors", errors.empty() ? Json(nullptr) : Json(errors)}});
}

}  // namespace

Result<void> deleteRecordings(std::string_view refKey) {
  std::error_code ec;
  if (refKey.starts_with("game:")) {
    const std::string hash = upperAscii(refKey.substr(5));
    // Keeps remove_all to the folder of one voice. For a bare "game:" the hash is empty, and
    // without this check the path would be the game folder itself, with the recordings of all
    // voices.
    if (!gameHash(hash)) return fail("bad game voice " + quote(refKey));
    fs::remove_all(voicesFolder() / "game" / hash, ec);
    if (ec) return fail(ec.message());
    return {};
  }
  if (refKey.starts_with("npc:")) {
    const std::string file = baseName(npcFileKey(refKey.substr(4)));
    // No file name means nothing to delete, which counts as success, as does a file that is
    // already gone.
    if (file.empty()) return {};
    fs::remove(voicesFolder() / "npc" / (file + ".wav"), ec);
    if (ec) return fail(ec.message());
    return {};
  }
  return fail("unknown reference " + quote(refKey));
}

std::map<std::string, std::vector<std::string>> cloneIDs(std::string_view refKey,
                                                         const std::vector<std::string>& engines) {
  std::map<std::string, std::vector<std::string>> out;
  auto& store = cloneStore();
  std::lock_guard lock(store.mutex);
  // Looks up engine, "|" and variant for each pair. Empty ids are passed over, and an engine
  // without any id doesn't appear in the result.
  for (const auto& variant : refKeyVariants(refKey))
    for (const auto& engine : engines)
      if (auto it = store.table.find(engine + "|" + variant); it != store.table.end() && !it->second.empty())
        out[engine].push_back(it->second);
  return out;
}

std::pair<BulkCounts, std::vector<std::string>> bulkVoiceDelete(const bulkVoiceIn& in) {
  BulkCounts done;
  std::vector<std::string> errors;
  if (in.Area == "piper") deletePiper(in, done, errors);
  else if (in.Area == "library") deleteLibrary(in, done, errors);
  else if (in.Area == "game") deleteGame(in, done);
  else if (in.Area == "refs") deleteRefs(in, done, errors);
  else errors.push_back("unknown area " + in.Area);
  std::string counts;
  // Builds the log text as name:count pairs with a space between them, such as "account:2
  // library:3".
  for (const auto& [name, count] : done) counts += (counts.empty() ? "" : " ") + name + ":" + std::to_string(count);
  logf("voices deleted ({}): map[{}]; {} errors", in.Area, counts, errors.size());
  return {done, errors};
}

void bulkDeleteRoutes(web::Routes& routes) { routes.handle("POST /api/voices/bulk-delete", bulkDeleteRoute); }

}  // namespace corvane::voices
