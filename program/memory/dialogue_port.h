#pragma once
// What the memory needs of the dialogue engine above it, whose ambient talk knows the animals: a port
// (program/base/port.h) that program/dialogue/for_memory.cpp implements.
#include <string_view>

#include "program/base/fill.h"

namespace corvane::memory {

struct DialoguePort {
  static constexpr Fill kFiller = Fill::Dialogue;
  static constexpr std::string_view kName = "memory.DialoguePort";
  virtual ~DialoguePort() = default;

  // Whether a model name is an animal's. Called by the diaries task and the dashboard's people route.
  // Absent: never an animal.
  virtual bool isAnimalModel(std::string_view /*modelName*/) { return false; }
};

}  // namespace corvane::memory
