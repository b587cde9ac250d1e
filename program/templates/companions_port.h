#pragma once
// What the template function catalogue and the actor objects need of the companions above them, which
// run people's behaviour packages, know who is out together and how people refer to each other: a port
// (program/base/port.h) that program/companions/for_templates.cpp implements.
//
// Every function may be called from any task rendering a template, many at once, with no lock of ours
// held; the implementation takes its own locks and must not render a template while holding one.
#include <string>
#include <string_view>
#include <vector>

#include "program/base/fill.h"
#include "program/link/snapshot.h"
#include "program/templates/jinja_value.h"

namespace corvane::templates {

struct CompanionsPort {
  static constexpr Fill kFiller = Fill::Companions;
  static constexpr std::string_view kName = "templates.CompanionsPort";
  virtual ~CompanionsPort() = default;

  // The names of a person's behaviour packages, top first. Absent: none.
  virtual std::vector<std::string> packageNames(std::string_view /*id*/) { return {}; }
  // Whether the person runs a package of that name (ignoring case). Absent: false.
  virtual bool hasPackage(std::string_view /*id*/, const std::string& /*name*/) { return false; }
  // The packages of a person ("" for everyone's), newest first, each under the package's JSON keys.
  // Absent: none.
  virtual List packageList(std::string_view /*id*/) { return {}; }
  // The entity ids of the living people out together with a person, nearest first. Absent: nobody.
  virtual std::vector<std::string> companionsOf(const Snapshot& /*world*/, std::string_view /*id*/) { return {}; }
  // How a speaker refers to another person (the company texts). Absent: empty.
  virtual std::string otherFor(std::string_view /*speaker*/, std::string_view /*other*/) { return {}; }
  // A one-phrase look of a person ("a young woman"; the company texts). Absent: empty.
  virtual std::string lookOf(std::string_view /*id*/) { return {}; }
};

}  // namespace corvane::templates
