/*
 * Turns text into vectors, either by hashing its features into a fixed number of dimensions or by
 * asking the configured provider. embedText chooses the way, keeps remote results in a shared
 * cache behind a mutex and returns the model's name with the vector, so a caller can tell which
 * embedder made it. The built-in path runs from tokens through addFeature to normalise; its
 * non-zero vectors have unit length, so the dot product of two is their cosine.
 */
#include "program/memory/embeddings.h"

#include <array>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "platform/http_client.h"
#include "program/ai/calllog.h"
#include "program/ai/embedcall.h"
#include "program/ai/llm.h"
#include "program/ai/roles.h"
#include "program/base/hash.h"
#include "program/base/jsonreader.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/config/providers.h"
#include "program/link/game_state.h"
#include "program/memory/memory_store.h"

namespace corvane::memory {
namespace {

// The size must follow the list: one word too many does not compile, and a size too large would
// add empty entries.
constexpr std::array<std::string_view, 31> kStopWords = {
    "the", "a",    "an",   "and", "or",   "to", "of",  "in", "on",  "at",   "is", "was", "it",  "i",    "you", "me",
    "my",  "that", "this", "for", "with", "be", "are", "he", "she", "they", "we", "his", "her", "said", "says"};

void addFeature(std::vector<float>& v, std::string_view feature, float weight) {
  // The lowest bit picks the sign and the rest the dimension: hash 7 subtracts the weight at 3.
  // With signs, features that share a dimension can cancel out instead of always adding up.
  std::uint32_t h = fnv1a32(feature);
  std::size_t at = (h >> 1) % kLocalDims;
  if (h & 1u) v[at] -= weight;
  else v[at] += weight;
}

// The code points of UTF-8 text as their byte spans (a stray byte counts as one).
std::vector<std::string_view> codePointsOf(std::string_view s) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A character cut off at the end of the text yields the bytes that are left.
    n = std::min(n, s.size() - i);
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

// The process-wide cache of remote embeddings (a part): provider|model|text to vector.
struct EmbedCache {
  std::mutex mutex;  // guards vectors
  std::unordered_map<std::string, std::vector<float>> vectors;
};

}  // namespace

bool isStopWord(std::string_view word) {
  for (auto w : kStopWords)
    if (w == word) return true;
  return false;
}

// Bytes outside ASCII letters, digits and the apostrophe separate words, so an accented letter
// splits its word.
std::vector<std::string> tokens(std::string_view text) {
  auto wordByte = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '\''; };
  std::string lowered(text);
  for (auto& c : lowered) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  std::vector<std::string> out;
  for (std::size_t i = 0; i < lowered.size();) {
    if (!wordByte(lowered[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < lowered.size() && wordByte(lowered[end])) ++end;
    std::string match = lowered.substr(i, end - i);
    i = end;
    // Tested before the endings are cut, so "its" passes and becomes the token "it".
    if (match.size() <= 1 || isStopWord(match)) continue;
    // Both cuts can apply to one word: "boss's" becomes "boss", then "bos". Texts and queries go
    // through the same cuts, so they still match.
    if (match.ends_with("'s")) match.resize(match.size() - 2);
    if (!match.empty() && match.back() == 's') match.pop_back();
    out.push_back(match);
  }
  return out;
}

void normalise(std::vector<float>& v) {
  double sum = 0;
  for (float x : v) sum += static_cast<double>(x) * x;
  // A zero vector has no direction, and scaling it would divide by zero.
  if (sum == 0) return;
  float scale = static_cast<float>(1.0 / std::sqrt(sum));
  for (auto& x : v) x *= scale;
}

float dot(const std::vector<float>& a, const std::vector<float>& b) { return dot(std::span(a), std::span(b)); }

float dot(std::span<const float> a, std::span<const float> b) {
  const std::size_t n = std::min(a.size(), b.size());
  const float* x = a.data();
  const float* y = b.data();
  // Eight running sums, which the compiler keeps in vector registers (a single sum must be added in
  // order and stays scalar); recall runs this over every memory of a person.
  std::array<float, 8> lanes{};
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8)
    for (std::size_t j = 0; j < 8; ++j) lanes[j] += x[i + j] * y[i + j];
  float s = 0;
  for (float lane : lanes) s += lane;
  // The up to seven values left over; two built-in vectors leave none, as 384 is 48 times 8.
  for (; i < n; ++i) s += x[i] * y[i];
  return s;
}

std::vector<float> localEmbed(std::string_view text) {
  std::vector<float> v(kLocalDims, 0.0f);
  auto words = tokens(text);
  std::string feature;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto& t = words[i];
    // The prefixes w:, b: and c: keep words, pairs and letter triples apart in the hash, so a
    // three-letter word is not the same feature as its own triple.
    feature = "w:" + t;
    addFeature(v, feature, 1.0f);
    if (i > 0) {
      feature = "b:" + words[i - 1] + " " + t;
      addFeature(v, feature, 0.5f);
    }
    // The spaces mark where the word starts and ends: "cat" gives " ca", "cat" and "at ".
    const std::string padded = " " + t + " ";  // the views below point into it
    auto points = codePointsOf(padded);
    for (std::size_t k = 0; k + 3 <= points.size(); ++k) {
      feature = "c:";
      for (std::size_t j = k; j < k + 3; ++j) feature.append(points[j]);
      addFeature(v, feature, 0.25f);
    }
  }
  normalise(v);
  return v;
}

Result<std::vector<float>> remoteEmbed(const std::string& providerID, const std::string& model, const std::string& text,
                                       std::stop_token stop) {
  return ai::remoteEmbed(providerID, model, text, stop);
}

std::pair<std::vector<float>, std::string> embedText(const std::string& text, std::stop_token stop) {
  auto config = C();
  const std::string provider = config->EmbeddingProvider;
  const std::string model = config->EmbeddingModel;
  if (provider.empty() || provider == "local") return {localEmbed(text), std::string(kLocalModel)};
  auto& cache = part<EmbedCache>();
  // Provider and model are part of the key, so a change of either does not bring back the other's
  // vectors.
  const std::string key = provider + "|" + model + "|" + text;
  {
    // The lock is not held during the remote call, so other lookups need not wait for the network.
    // Two tasks may then fetch the same text; emplace keeps the first result.
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.vectors.find(key); it != cache.vectors.end()) return {it->second, model};
  }
  auto remote = remoteEmbed(provider, model, text, stop);
  if (!remote) {
    logf("embedding failed ({}): using the offline embedder", remote.error().message);
    // The fallback carries the built-in model's name and is not cached, so the next call for this
    // text tries the provider again.
    return {localEmbed(text), std::string(kLocalModel)};
  }
  {
    std::lock_guard lock(cache.mutex);
    cache.vectors.emplace(key, *remote);
  }
  return {std::move(*remote), model};
}

}  // namespace corvane::memory
