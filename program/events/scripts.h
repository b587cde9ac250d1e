#pragma once
// The game's own scripts seen in this run: which are running, how often each started, and the starts of
// scripts the user labelled, which become random events or player activities.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "program/base/jsonfields.h"
#include "program/base/timestamp.h"

namespace corvane::events {

struct ScriptSeen {
  std::string Hash;   // low 32 bits, "%08X"
  std::string Label;  // only in the copies scriptList hands out
  bool Running = false;
  std::int64_t Starts = 0;  // the run's first report counts no starts
  corvane::Time LastSeen;   // the last start; the zero time when it never started
  std::string Where;        // the player's location at the last start

  static constexpr auto jsonFields() {
    return std::tuple{field("hash", &ScriptSeen::Hash),           field("label", &ScriptSeen::Label),
                      field("running", &ScriptSeen::Running),     field("starts", &ScriptSeen::Starts),
                      field("last_start", &ScriptSeen::LastSeen), field("where", &ScriptSeen::Where)};
  }
};

// The table of scripts seen (a part of the program).
struct ScriptTable {
  std::mutex mutex;  // guards scripts and baselined
  std::map<std::string, ScriptSeen> scripts;
  bool baselined = false;  // a report was handled: the first one only marks what runs
};

// Takes one report of running script hashes (the "scripts" message): notes starts since the last report
// and turns the starts of labelled scripts into random events or player activities; unlabelled starts
// go to the dashboard feed. On the line consumer.
void observeScripts(const std::vector<std::int64_t>& hashes);
// Copies of every script seen, each with its current label, the latest start first, then by hash.
std::vector<ScriptSeen> scriptList();

}  // namespace corvane::events
