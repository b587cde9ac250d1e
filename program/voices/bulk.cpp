/*
 * Clones the recorded game voices on one engine, one after another, and lets the dashboard plan,
 * start, follow and cancel the run. bulkCloneStart picks the voices with enough audio and no clone
 * yet, marks the run as started and hands the list to runBulk as a job. The run and the status
 * route meet in the shared Bulk state, whose lock is taken for short updates and never during a
 * clone. Cancelling only sets a flag, which runBulk reads before each voice and while it waits for
 * its turn to clone.
 */
#include "program/voices/bulk.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <mutex>

#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/voices/clones.h"
#include "program/voices/library.h"
#include "program/voices/reference.h"
#include "program/voices/sample_table.h"
#include "program/voices/sampler.h"
#include "program/web/fw_helpers.h"
#include "program/web/json_replies.h"

namespace corvane::voices {
namespace {

namespace fs = std::filesystem;

// Both the plan and the start use this limit; exactly 5.0 seconds is enough.
constexpr double kReadySeconds = 5.0;

// The state outlives the run, so the last results stay readable until the next start clears them.
// done includes the failed voices, and cancel is atomic because it is read and set without the
// lock.
struct Bulk {
  std::mutex mutex;  // the bulk lock: guards every field below but cancel
  bool running = false;
  int done = 0, total = 0, failed = 0;
  std::string current, provider;
  std::vector<bulkResult> results;
  std::atomic<bool> cancel{false};
};
Bulk& bulk() { return part<Bulk>(); }

// Collects at most four names of people who speak with this voice; nullopt when nobody does. A
// GameVoice of 0 is passed over.
std::optional<std::vector<std::string>> namesOf(const std::string& hash) {
  std::vector<std::string> names;
  for (const auto& npc : npcs::allNPCs()) {
    if (npc.GameVoice == 0 || npcs::voiceHash(npc.GameVoice) != hash) continue;
    names.push_back(npc.Name);
    if (names.size() == 4) break;
  }
  if (names.empty()) return std::nullopt;
  return names;
}

void runBulk(const std::string& provider, const std::vector<std::string>& hashes, std::stop_token stop) {
  Bulk& b = bulk();
  DashboardHold hold;  // the run is the user's own: its calls pass the AI gate while it lasts
  for (const auto& hash : hashes) {
    // Tested between voices, so a cancel doesn't cut off a clone that is already under way through
    // this check.
    if (b.cancel.load() || stop.stop_requested()) break;
    {
      std::lock_guard lock(b.mutex);
      b.current = hash;
    }
    const std::string refKey = "game:" + hash, cloneKey = provider + "|" + refKey;
    {
      auto& store = cloneStore();
      std::lock_guard lock(store.mutex);
      // Drops the error of an earlier attempt, so bulkPlan doesn't go on showing it while the
      // voice is tried again.
      store.errors.erase(cloneKey);
    }
    const auto files = sampleFiles(hash);
    bulkResult result{hash, namesOf(hash), roundedTenth(filesSeconds(files)), false, {}, {}};
    // The pacing between clones is waited for, so that a run does not fail every voice after the
    // first; the plan limit ends the voice (and so the run) with its reason.
    std::string gate = waitForCloneGate(provider, stop, [&b] { return b.cancel.load(); });
    // A wait that was stopped leaves no result and doesn't count the voice as done or failed.
    if (gate == "stopped") break;
    // An empty gate means the clone may go ahead; any other text becomes the voice's error without
    // cloneFor being called.
    Result<std::string> cloned =
        gate.empty() ? cloneFor(provider, refKey, files, "voice " + hash, stop) : Result<std::string>(fail(gate));
    if (cloned) {
      result.VoiceID = *cloned;
      // A clone call that succeeds but returns no id still counts as failed, with an empty error
      // text.
      result.OK = !cloned->empty();
    } else {
      result.Error = cloned.error().message;
      logf("bulk clone {} on {}: {}", hash, provider, result.Error);
    }
    std::lock_guard lock(b.mutex);
    ++b.done;
    if (!result.OK) ++b.failed;
    b.results.push_back(std::move(result));
  }
  int done = 0, total = 0;
  {
    std::lock_guard lock(b.mutex);
    b.running = false;
    b.current.clear();
    // Here done means successes: 10 voices handled with 3 failures out of 12 planned reports "7 of
    // 12". The numbers are copied under the lock so that publish runs without it.
    done = b.done - b.failed;
    total = b.total;
  }
  publish("voice", "", fmt::format("Bulk clone finished: {} of {} voices", done, total));
}

bool loopbackHost(std::string_view host) {
  if (host == "::1") return true;
  // 127.0.0.0/8 in dotted form, or as an IPv4-mapped IPv6 address.
  if (host.starts_with("::ffff:")) host.remove_prefix(7);
  int parts = 0, value = -1, first = -1;
  for (char c : host) {
    if (c == '.') {
      if (value < 0 || value > 255) return false;
      if (parts == 0) first = value;
      ++parts;
      value = -1;
    } else if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value * 10) + (c - '0');
      // Checking after each digit keeps value at 2559 or less, so a long row of digits can't
      // overflow it.
      if (value > 255) return false;
    } else {
      return false;
    }
  }
  return parts == 3 && value >= 0 && first == 127;
}

void statusRoute(web::Request&, web::Reply& reply) { web::writeJSON(reply, bulkStatus()); }

void planRoute(web::Request& request, web::Reply& reply) {
  std::string provider = request.queryValue("provider");
  if (provider.empty()) provider = C()->TTSEngine;
  web::writeJSON(reply, bulkPlan(provider));
}

void postRoute(web::Request& request, web::Reply& reply) {
  // Comes before the body is read and covers both starting and cancelling.
  if (!fromThisPC(request))
    return web::fail(reply, 403,
                     "bulk cloning can only be started or cancelled from the dashboard on the PC running Corvane");
  Json body;
  if (!web::readLooseObject(request, reply, body)) return;
  if (web::presentBool(body, "cancel").value_or(false)) {
    // Returns without waiting for the run, so the status sent back can still say running.
    bulk().cancel.store(true);
    return web::writeJSON(reply, bulkStatus());
  }
  std::string engine = web::presentText(body, "provider").value_or("");
  if (engine.empty()) engine = C()->TTSEngine;
  // bulkCloneStart takes the engine as given, so this check has to come before it.
  if (engine != "inworld" && engine != "elevenlabs")
    return web::fail(reply, 400, "pick Inworld or ElevenLabs as the voice engine first");
  if (auto started = bulkCloneStart(engine); !started) return web::fail(reply, 409, started.error().message);
  web::writeJSON(reply, bulkStatus());
}

}  // namespace

Json bulkPlan(const std::string& provider) {
  Json rows = Json::array();
  std::vector<VoiceSampleRow> table = voiceSampleTable();
  auto& store = cloneStore();
  for (const auto& row : table) {
    if (!row.Key.starts_with("game:")) continue;
    // Cuts the five characters of "game:" off the key; the clone table is keyed by engine, "|" and
    // the full reference key.
    const std::string hash = row.Key.substr(5), cloneKey = provider + "|game:" + hash;
    std::string voiceID, error;
    {
      std::lock_guard lock(store.mutex);
      if (auto it = store.table.find(cloneKey); it != store.table.end()) voiceID = it->second;
      if (auto it = store.errors.find(cloneKey); it != store.errors.end()) error = it->second;
    }
    // "ready" is judged on the unrounded seconds, so 4.96 is not ready even where it is displayed
    // as 5.0. "need" repeats kReadySeconds for the dashboard, and the two must change together.
    rows.push_back(Json{{"voice", hash},
                        {"names", row.Names ? Json(*row.Names) : Json(nullptr)},
                        {"seconds", roundedTenth(row.Seconds)},
                        {"need", 5},
                        {"ready", row.Seconds >= kReadySeconds},
                        {"cloned", !voiceID.empty()},
                        {"voice_id", voiceID},
                        {"error", error},
                        {"male", row.Male}});
  }
  // Ready voices come first, then those with more audio. Readiness is compared separately because
  // rounded seconds can tie across the limit.
  std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) {
    if (a["ready"] != b["ready"]) return a["ready"].get<bool>();
    return a["seconds"].get<double>() > b["seconds"].get<double>();
  });
  return rows;
}

bool fromThisPC(const web::Request& request) {
  std::string_view address = request.remoteAddress;
  std::string_view host;
  if (address.starts_with("[")) {
    auto close = address.find("]:");
    if (close == std::string_view::npos) return false;
    host = address.substr(1, close - 1);
  } else {
    auto colon = address.rfind(':');
    if (colon == std::string_view::npos || address.find(':') != colon) return false;
    host = address.substr(0, colon);
  }
  return loopbackHost(host);
}

Result<void> bulkCloneStart(const std::string& provider) {
  Bulk& b = bulk();
  // Held from the running check until running is set, so a second start waits and is then refused.
  // Status requests wait during the folder scan too.
  std::unique_lock lock(b.mutex);
  if (b.running) return fail("a bulk clone is already running");
  std::error_code ec;
  std::vector<std::string> hashes;
  // If the folder can't be opened, the iterator is at its end at once and the list stays empty;
  // the job then still runs, with a total of 0.
  for (const auto& entry : fs::directory_iterator(voicesFolder() / "game", ec))
    if (entry.is_directory(ec)) hashes.push_back(entry.path().filename().string());
  // Directory order is unspecified; sorting gives the run a repeatable order.
  std::sort(hashes.begin(), hashes.end());
  std::vector<std::string> kept;
  for (const auto& hash : hashes) {
    auto files = sampleFiles(hash);
    if (files.empty() || filesSeconds(files) < kReadySeconds) continue;
    auto& store = cloneStore();
    std::lock_guard storeLock(store.mutex);  // bulk lock, then clone-store lock: never the other way
    if (store.table.contains(provider + "|game:" + hash)) continue;
    kept.push_back(hash);
  }
  b.running = true;
  b.done = b.failed = 0;
  b.total = static_cast<int>(kept.size());
  b.current.clear();
  b.provider = provider;
  b.results.clear();
  // Must be released before the failure branch below, which locks the same mutex again.
  lock.unlock();
  // The flag of an earlier cancel stays set until here; without the reset the new run would end
  // before its first voice.
  b.cancel.store(false);
  // One clone after another with pauses between them, for minutes: a job.
  if (auto started = startJob("bulkClone", [provider, kept](std::stop_token stop) { runBulk(provider, kept, stop); });
      !started) {
    // Takes back the running mark, as no runBulk will clear it and later starts would be refused.
    std::lock_guard again(b.mutex);
    b.running = false;
    return fail("the bulk clone couldn't be started (" + started.error().message + ")");
  }
  return {};
}

Json bulkStatus() {
  Bulk& b = bulk();
  // One lock for the whole answer, so the counters and the result list belong to the same moment.
  std::lock_guard lock(b.mutex);
  Json results = Json::array();
  for (const auto& r : b.results) results.push_back(toJson(r));
  return Json{{"running", b.running}, {"done", b.done},         {"total", b.total},  {"failed", b.failed},
              {"current", b.current}, {"provider", b.provider}, {"results", results}};
}

void registerBulkClone(web::Routes& routes) {
  routes.handle("GET /api/fw/voice-samples/bulk", statusRoute, web::Runs::Waiting);
  routes.handle("GET /api/fw/voice-samples/bulk/plan", planRoute);
  routes.handle("POST /api/fw/voice-samples/bulk", postRoute);
}

}  // namespace corvane::voices
