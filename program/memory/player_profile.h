#pragma once
// The player's written profile: what a person sees at once (appearance) and what reaches them once they
// have met the player; and its generation by the model from a few words of guidance.
#include <array>
#include <expected>
#include <cstdint>
#include <string>
#include <string_view>

#include "program/base/jsonfields.h"

namespace corvane::memory {

inline constexpr std::array<std::string_view, 9> kPlayerBioFields = {"summary",       "occupation",  "personality",
                                                                     "background",    "appearance",  "skills",
                                                                     "relationships", "aspirations", "speech_style"};

std::string playerBioFor(std::string_view who);

// A generated profile, stored in the configuration; or the HTTP status and message of the failure.
struct GeneratedBio {
  Json Bio;
  std::int64_t Millis = 0;
};
struct BioFailure {
  int Status = 502;
  std::string Message;
};
std::expected<GeneratedBio, BioFailure> generatePlayerBio(std::string_view guide);

}  // namespace corvane::memory
