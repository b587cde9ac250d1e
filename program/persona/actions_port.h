#pragma once
// What the personas need of the actions above them, which know the stage directions and the banned talk
// of a spoken line: a port (program/base/port.h) that program/actions/for_persona.cpp implements. Both are
// called by the dialect pass: in a reply's task, a reaction's or the Game Master's speech turn, and the
// dashboard's AI tools route; the dialogue and the phone clean their lines through it too.
#include <string>
#include <string_view>

#include "program/base/fill.h"

namespace corvane::persona {

struct ActionsPort {
  static constexpr Fill kFiller = Fill::Actions;
  static constexpr std::string_view kName = "persona.ActionsPort";
  virtual ~ActionsPort() = default;

  // A reply cleaned of stage directions. Absent: the text as it is.
  virtual std::string cleanSpeech(const std::string& text) { return text; }
  // A spoken line with conspiracy talk taken out. Absent: the text as it is.
  virtual std::string noConspiracy(const std::string& text) { return text; }
};

}  // namespace corvane::persona
