#pragma once
// What the memory needs of the voices above it, which know how old a person sounds: a port
// (program/base/port.h) that program/voices/for_memory.cpp implements.
#include <cstdint>
#include <string_view>

#include "program/base/fill.h"

namespace corvane::memory {

struct VoicesPort {
  static constexpr Fill kFiller = Fill::Voices;
  static constexpr std::string_view kName = "memory.VoicesPort";
  virtual ~VoicesPort() = default;

  // How old the person of this store key sounds, in years. Called on the dashboard's people route.
  // Absent: 0.
  virtual std::int64_t ageOf(std::string_view /*key*/) { return 0; }
};

}  // namespace corvane::memory
