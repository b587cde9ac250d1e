#pragma once
// What the template function catalogue and the actor objects need of the memory area above them, which
// keeps what people remember, how they stand with each other and who attacked the player: a port
// (program/base/port.h) that program/memory/for_templates.cpp implements.
//
// Every function may be called from any task rendering a template, many at once, with no lock of ours
// held (recall on a worker of the pool); the implementation takes its own locks and must not render a
// template while holding one.
#include <cstdint>
#include <string>
#include <string_view>

#include "program/base/fill.h"
#include "program/templates/catalogue_records.h"
#include "program/templates/jinja_value.h"

namespace corvane::templates {

struct MemoryPort {
  static constexpr Fill kFiller = Fill::Memory;
  static constexpr std::string_view kName = "templates.MemoryPort";
  virtual ~MemoryPort() = default;

  // The relation of two people as seen from the first: with, with_name, level, familiarity, affinity,
  // interactions, contact, last, notes. Absent: the stranger's empty relation.
  virtual Value relationMap(std::string_view a, std::string_view b) { return strangerRelation(a, b); }
  // Every relation of a person with at least that familiarity, as relationMap objects, closest first.
  // Absent: none.
  virtual List relationsOf(std::string_view /*id*/, double /*minimum*/) { return {}; }
  // Memories recalled for a person and a query, best first, as objects under the recall record's JSON
  // keys. A real recall: counts rise and a model call may widen the query. Absent: none.
  virtual List recall(std::string_view /*id*/, const std::string& /*query*/, int /*max*/) { return {}; }
  // How many memories are filed for the person. Absent: 0.
  virtual std::int64_t memoryCount(std::string_view /*id*/) { return 0; }
  // The person (by relation key) attacked the player in the last two hours (the attack table).
  // Absent: false.
  virtual bool attackedPlayerRecently(std::string_view /*key*/) { return false; }
};

}  // namespace corvane::templates
