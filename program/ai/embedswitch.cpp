/*
 * Changes the embedding model in steps that can each fail, and keeps one shared job map that tells
 * the dashboard how far it got. startEmbeddingSwitch claims that map under its mutex and queues
 * switchEmbedding, which notes the old settings, downloads and tests the model where needed,
 * writes the new settings and then has the memories embedded again. Each step reports through
 * setEmJob, which merges keys into the map and broadcasts the result. Every failure inside the
 * switch ends in failSwitch, which restores the noted settings.
 */
#include "program/ai/embedswitch.h"

#include <mutex>

#include <fmt/format.h>

#include "platform/http_client.h"
#include "program/ai/embedcall.h"
#include "program/ai/memory_port.h"
#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/link/game_state.h"

namespace corvane::ai {
namespace {

struct JobState {
  std::mutex mutex;  // guards job; held only to set or copy it (and to send the copy in order)
  EmbedJob job{{"state", "idle"}};
};

JobState& jobState() { return part<JobState>(); }

// "idle", "done" and "failed" count as not running, and so does a state that is absent or not a
// string, so a new switch may start from any of these.
bool running(const EmbedJob& job) {
  auto it = job.find("state");
  if (it == job.end() || !it->second.is_string()) return false;
  const auto& state = it->second.get_ref<const std::string&>();
  return state == "downloading" || state == "testing" || state == "re-embedding";
}

Json asJson(const EmbedJob& job) {
  Json out = Json::object();
  for (const auto& [key, value] : job) out[key] = value;
  return out;
}

void feedOutcome(std::string text) { publish("system", "", text); }

// The failure path before the configuration has been left switched: job failed, the noted settings
// back (saved again), one feed item.
void failSwitch(const std::string& provider, const std::string& model, const std::string& error,
                const std::string& oldProvider, const std::string& oldModel) {
  setEmJob({{"state", "failed"}, {"error", error}, {"provider", provider}, {"model", model}});
  // Done for each failure, also for one before the new settings were written, so the caller
  // needn't track how far the switch got.
  updateConfig([&](Config& c) {
    c.EmbeddingProvider = oldProvider;
    c.EmbeddingModel = oldModel;
  });
  logf("embedding switch to {} {} failed: {}", provider, model, error);
  feedOutcome("Memory embedding model not changed: " + error);
}

}  // namespace

std::span<const EmbedPreset> embedPresets() {
  // The static vector outlives the call, which keeps the returned span valid.
  static const std::vector<EmbedPreset> presets = {
      {"local", "Corvane offline (hashing)", "local", "",
       "No download, no key; matches shared words only, English-centred."},
      {"granite", "Granite Embedding 278M Multilingual (Ollama)", "ollama", "granite-embedding:278m",
       "Multilingual; about 560 MB; needs Ollama running."},
      {"bge-m3", "BGE-M3 multilingual (Ollama)", "ollama", "bge-m3",
       "Strong multilingual recall; about 1.2 GB; needs Ollama."},
      {"nomic", "nomic-embed-text (Ollama)", "ollama", "nomic-embed-text",
       "Fast English recall; about 270 MB; needs Ollama."},
      {"openai-small", "OpenAI text-embedding-3-small", "openai", "text-embedding-3-small",
       "Multilingual, cloud; needs an OpenAI key; tiny cost."},
  };
  return presets;
}

void setEmJob(std::initializer_list<std::pair<const std::string, Json>> values) {
  auto& state = jobState();
  std::lock_guard lock(state.mutex);
  // Merging lets a step name only what changes: {"state", "testing"} leaves provider and model
  // from the first update in place.
  for (const auto& [key, value] : values) state.job[key] = value;
  // Sent under the job mutex so that the stream sees the updates in the order they were made; the hub
  // never waits for a reader.
  broadcast("embedding_job", asJson(state.job));
}

EmbedJob embedJob() {
  auto& state = jobState();
  std::lock_guard lock(state.mutex);
  return state.job;
}

Json embedJobJson() { return asJson(embedJob()); }

Result<void> ollamaPull(std::string_view baseURL, std::string_view model, std::stop_token stop) {
  std::string root(baseURL);
  while (!root.empty() && root.back() == '/') root.pop_back();
  // The pull endpoint lies beside "/v1", not under it. Trailing slashes must go first: "host/v1/"
  // becomes "host/v1", then "host".
  if (root.ends_with("/v1")) root.resize(root.size() - 3);
  platform::HttpRequest request;
  request.method = "POST";
  request.url = root + "/api/pull";
  // Without streaming Ollama answers once, when the pull has ended, so a single exchange spans the
  // whole download.
  request.body = dumpJson(Json{{"model", std::string(model)}, {"stream", false}});
  request.headers = {{"Content-Type", "application/json"}};
  request.timeout = kOllamaPullLimit;  // the client caps one exchange at kHttpMaxTimeout
  request.maxBody = 1u << 20;
  request.stop = stop;
  platform::HttpRequest alive;
  alive.url = root + "/api/tags";
  alive.timeout = std::chrono::seconds(5);
  alive.stop = stop;
  // A download longer than one exchange may last ends that exchange; Ollama keeps what it has fetched,
  // so the pull is asked again while Ollama still answers, until the download limit has passed.
  const SteadyTime deadline = clock().steadyNow() + kOllamaPullLimit;
  for (;;) {
    auto answer = platform::httpSend(request);
    // Any HTTP answer ends the loop, a refusal included; only a transport failure reaches the
    // retry below.
    if (answer) {
      if (answer->status >= 200 && answer->status <= 299) return {};
      return fail(fmt::format("Ollama couldn't download {}: {}", model, truncate(answer->body, 200)));
    }
    // The probe comes last, so it is sent only when neither stop nor the deadline has settled the
    // matter. Any HTTP status counts as alive, and the reported error is the pull's, not the
    // probe's.
    if (stop.stop_requested() || clock().steadyNow() >= deadline || !platform::httpSend(alive))
      return fail(fmt::format("Ollama isn't reachable at {} ({})", root, answer.error().message));
    logf("ollama: downloading {} goes on ({})", model, answer.error().message);
    if (!clock().sleepFor(std::chrono::seconds(1), stop))
      return fail(fmt::format("Ollama isn't reachable at {} ({})", root, answer.error().message));
  }
}

void switchEmbedding(const std::string& provider, const std::string& model, std::stop_token stop) {
  DashboardHold hold;
  std::string oldProvider, oldModel;
  {
    // Copied before anything is changed, because failSwitch needs the old values; the block also
    // lets go of the config handle before the long download.
    auto config = C();
    oldProvider = config->EmbeddingProvider;
    oldModel = config->EmbeddingModel;
  }
  // Since setEmJob merges, the error and counts of an earlier run must be cleared explicitly.
  setEmJob(
      {{"state", "downloading"}, {"provider", provider}, {"model", model}, {"error", ""}, {"done", 0}, {"total", 0}});
  auto failed = [&](const std::string& error) { failSwitch(provider, model, error, oldProvider, oldModel); };

  // "local" skips lookup, download and test, so its job goes from "downloading" straight to
  // "re-embedding".
  if (provider != "local") {
    auto found = providerByID(provider);
    if (!found) return failed("unknown provider " + provider);
    if (provider == "ollama") {
      if (auto pulled = ollamaPull(found->BaseURL, model, stop); !pulled) return failed(pulled.error().message);
    }
    setEmJob({{"state", "testing"}});
    // The vector itself is dropped; what counts is that the provider returned one.
    if (auto tested = remoteEmbed(provider, model, kTestSentence, stop); !tested)
      return failed("the model didn't answer: " + tested.error().message);
  }
  auto& memory = portOf<MemoryPort>();
  // Checked before the new settings are written.
  if (!memory.isSet()) return failed(std::string(kNoReembedding));

  updateConfig([&](Config& c) {
    c.EmbeddingProvider = provider;
    c.EmbeddingModel = model;
  });
  auto count = memory->reembedMemories(
      [](int done, int total) {
        // The first call opens the phase and carries the total; later ones send only done, and
        // total survives the merge.
        if (done == 0) setEmJob({{"state", "re-embedding"}, {"done", 0}, {"total", total}});
        else setEmJob({{"done", done}});
      },
      stop);
  if (!count) return failed(count.error().message);

  setEmJob({{"state", "done"}, {"done", *count}});
  feedOutcome(fmt::format("Memory embedding model is now {}; {} memories re-embedded",
                          model.empty() ? std::string("Corvane offline") : model, *count));
}

Result<EmbedJob> startEmbeddingSwitch(const std::string& provider, const std::string& model) {
  auto& state = jobState();
  EmbedJob now;
  {
    // Check and claim share one lock, so two requests can't both pass. setEmJob can't be used in
    // here, as it locks the same non-recursive mutex.
    std::lock_guard lock(state.mutex);
    if (running(state.job)) return fail("a switch is already running");
    // Claimed here, so that a second request between this answer and the task's first step is refused.
    state.job["state"] = "downloading";
    // Copied under the lock, so the caller sees the claim even if the task has already moved on.
    now = state.job;
  }
  // The strings are captured by value because the task can outlive the caller's references.
  bool queued = runInBackground("switchEmbedding",
                                [provider, model](std::stop_token stop) { switchEmbedding(provider, model, stop); });
  // "failed" releases the claim; left at "downloading", the job would refuse every later request.
  if (!queued) {
    setEmJob({{"state", "failed"}, {"error", "the switch could not start: the background queue is full"}});
    return fail("the switch could not start: the background queue is full");
  }
  return now;
}

}  // namespace corvane::ai
