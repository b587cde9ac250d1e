#pragma once
// Recall: the few memories of a person that a query and the present moment bring to mind, scored by
// meaning, recency, who is around, mood, place, shared words and effective importance.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/jsonfields.h"
#include "program/base/timestamp.h"

namespace corvane::memory {

struct Recalled {
  std::int64_t ID = 0;
  std::string Content;
  std::string Emotion;
  double Importance = 0;
  std::string Ago;
  corvane::Time Time;
  double Score = 0;
  std::map<std::string, double> Parts;
  std::string Source;

  static constexpr auto jsonFields() {
    return std::tuple{field("id", &Recalled::ID),           field("content", &Recalled::Content),
                      field("emotion", &Recalled::Emotion), field("importance", &Recalled::Importance),
                      field("ago", &Recalled::Ago),         field("time", &Recalled::Time),
                      field("score", &Recalled::Score),     field("parts", &Recalled::Parts),
                      field("source", &Recalled::Source)};
  }
};

// At most n (5 when n < 1) memories, best first. explain: scores only (no rewrite, filters, penalties
// or marking).
std::vector<Recalled> recallExplain(std::string_view id, std::string query, int n, bool explain);
std::vector<Recalled> latelyFor(std::string_view id, const std::vector<Recalled>& recalled, int n);
std::string humanAgo(const corvane::Time& t);

}  // namespace corvane::memory
