#pragma once
// The embedding model switch: one background job, started from the dashboard, that makes sure the new
// model is there (Ollama downloads it), checks that it answers, switches the configuration and has the
// memory store embed every memory again. Its progress is the job map (polled by the dashboard and sent
// on the dashboard stream as "embedding_job") and its outcome a feed item.
#include <chrono>
#include <functional>
#include <map>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "program/base/jsonfields.h"

namespace corvane::ai {

inline constexpr std::string_view kTestSentence = "Vice City test sentence";

struct EmbedPreset {
  std::string ID;
  std::string Label;
  std::string Provider;  // "local" is the program's own offline embedder, not a configured provider
  std::string Model;
  std::string Note;

  static constexpr auto jsonFields() {
    return std::tuple{field("id", &EmbedPreset::ID), field("label", &EmbedPreset::Label),
                      field("provider", &EmbedPreset::Provider), field("model", &EmbedPreset::Model),
                      field("note", &EmbedPreset::Note)};
  }
};

// The five offered choices, in order.
std::span<const EmbedPreset> embedPresets();

// The job: state ("idle", "downloading", "testing", "re-embedding", "done", "failed"), provider, model,
// error (text) and done, total (integers).
using EmbedJob = std::map<std::string, Json>;

// Sets the keys named (the others keep their values) and sends the whole job on the dashboard stream.
void setEmJob(std::initializer_list<std::pair<const std::string, Json>> values);
// A copy of the job.
EmbedJob embedJob();
Json embedJobJson();

// Called by the memory store while it re-embeds: once with done 0 when it has collected the memories,
// then with the count finished so far.
using ReembedProgress = std::function<void(int done, int total)>;

inline constexpr std::string_view kNoReembedding = "this build has no memory store that can re-embed memories";

// Runs the whole switch in the calling task; the outcome is in the job, the feed and the configuration.
// Raises the dashboard hold for its duration (a switch is user-started work). stop ends it early.
void switchEmbedding(const std::string& provider, const std::string& model, std::stop_token stop = {});

// Claims the job and starts switchEmbedding as a background task, as one step: the error "a switch is
// already running" while one runs, else the job as it is now. Any task.
Result<EmbedJob> startEmbeddingSwitch(const std::string& provider, const std::string& model);

inline constexpr std::chrono::minutes kOllamaPullLimit{30};

// Asks Ollama at baseURL (with or without a trailing "/v1") to download model and waits up to 30
// minutes for it; nothing on success. An exchange that breaks off while Ollama still answers is asked
// again (Ollama goes on from what it has); one that cannot reach Ollama fails at once.
Result<void> ollamaPull(std::string_view baseURL, std::string_view model, std::stop_token stop = {});

}  // namespace corvane::ai
