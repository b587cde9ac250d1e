#pragma once
// What the game link needs of the actions above it, which keep what people carry: a port
// (program/base/port.h) that program/actions/for_link.cpp implements.
#include <cstdint>
#include <string_view>

#include "program/base/fill.h"
#include "program/link/snapshot.h"

namespace corvane::link {

struct ActionsPort {
  static constexpr Fill kFiller = Fill::Actions;
  static constexpr std::string_view kName = "link.ActionsPort";
  virtual ~ActionsPort() = default;

  // A person's pocket cash, for the humans of a new snapshot that carry less than 1. Called on the line
  // consumer for each snapshot before it is published, so it must not wait. Absent: their cash stays.
  virtual std::int64_t pocketCash(const Ped& person) { return person.Cash; }
};

}  // namespace corvane::link
