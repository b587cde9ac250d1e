#pragma once
// What the game link needs of the NPC store above it, which keeps the records of the people: a port
// (program/base/port.h) that program/npcs/for_link.cpp implements.
#include <string>
#include <string_view>

#include "program/base/fill.h"

namespace corvane::link {

// What the NPC store knows of a person, for the muted-voice list.
struct MuteInfo {
  bool Known = false;       // the store has a record
  bool Persistent = false;  // the record has a CVID
  bool Talked = false;      // its last-talk time is set
};

struct NpcsPort {
  static constexpr Fill kFiller = Fill::Npcs;
  static constexpr std::string_view kName = "link.NpcsPort";
  virtual ~NpcsPort() = default;

  // What the store knows of a person. Called in the task that sends the game settings (the line consumer
  // on the game's hello, a settings save, the mod bus), so it must not wait. Absent: nobody is known.
  virtual MuteInfo muteInfo(std::string_view /*id*/) { return {}; }
  // A person's display name, for log and session-log lines. Any task: the line consumer's messages and
  // the command a task sent that the game refused. Absent: the id.
  virtual std::string npcName(std::string_view id) { return std::string(id); }
};

}  // namespace corvane::link
