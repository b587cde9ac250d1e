#pragma once
// Vectors for memory texts and recall queries: the built-in hashing embedder (no network) or a
// provider's OpenAI-compatible /embeddings endpoint with a cache and a fallback; and the word tokens
// that keyword matching and the built-in embedder share.
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace corvane::memory {

inline constexpr int kLocalDims = 384;

bool isStopWord(std::string_view word);
std::vector<std::string> tokens(std::string_view text);
std::vector<float> localEmbed(std::string_view text);
// Unit length, or unchanged when all zeros.
void normalise(std::vector<float>& v);
float dot(const std::vector<float>& a, const std::vector<float>& b);
// The same over the shorter length of the two, summed in the same order (so to the same bits).
float dot(std::span<const float> a, std::span<const float> b);

// The embedding in use: built-in or remote (cached), falling back to the built-in one on any failure (a
// remote call that stop ended included).
std::pair<std::vector<float>, std::string> embedText(const std::string& text, std::stop_token stop = {});
// One call of a provider's /embeddings endpoint, recorded in the AI call log.
Result<std::vector<float>> remoteEmbed(const std::string& providerID, const std::string& model, const std::string& text,
                                       std::stop_token stop = {});

}  // namespace corvane::memory
