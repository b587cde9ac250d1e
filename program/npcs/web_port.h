#pragma once
// What the NPC store needs of the dashboard above it, whose wiring renders the prompt templates for
// looking at people, naming them and writing their usual days: a port (program/base/port.h) that
// program/web/for_npcs.cpp implements.
#include <string>
#include <string_view>

#include "platform/error.h"
#include "program/base/fill.h"
#include "program/base/jsonfields.h"

namespace corvane::npcs {

struct WebPort {
  static constexpr Fill kFiller = Fill::Web;
  static constexpr std::string_view kName = "npcs.WebPort";
  virtual ~WebPort() = default;

  // A new persistent character, in its enrichment on the shared pool; describePrompt also from the
  // dashboard's persistent-character route.
  // The prompt "describe_person" for the gender ("man" or "woman"). Absent: an error, and nobody is
  // described by vision.
  virtual Result<std::string> describePrompt(const std::string& /*gender*/) {
    return fail("the describe_person prompt isn't available in this build (it waits for the dashboard)");
  }
  // The prompt "persona_name" with its variables. Absent: an error, and names are not made up.
  virtual Result<std::string> namePrompt(const Json& /*variables*/) {
    return fail("the persona_name prompt isn't available in this build (it waits for the dashboard)");
  }

  // The prompt "schedule" with its variables, where a usual day is written: on the shared pool and from
  // the dashboard's route. Absent: an error, and no usual day is written.
  virtual Result<std::string> schedulePrompt(const Json& /*variables*/) {
    return fail("the schedule prompt isn't available in this build (it waits for the dashboard)");
  }
};

}  // namespace corvane::npcs
