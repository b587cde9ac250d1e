#pragma once
// The Agency plug-in ("agency"): in a lull, one lens at a time asks the model whether one of the
// player's companions has something to bring up; a companion it names gets a private direction in its
// prompt and speaks first through the speech turn queue. Raised topics are buried in plugin_agency.json
// in the save chain's folder (it follows the chain on a switch), and open proposals are judged by the
// model every 240 s. All state is behind the agency lock, which is taken after the chain's gate and is
// never held across a model call.
#include <filesystem>
#include <string>
#include <vector>

#include "program/base/clock.h"
#include "program/link/snapshot.h"
#include "program/plugins/pluginhub.h"

namespace corvane::plugins {

struct AgLens {
  std::string ID;  // a built-in id, or "custom1" to "custom3"
  std::string Name;
  std::string Question;
};

// The active lenses: the built-in ones switched on, in order, then the custom ones.
std::vector<AgLens> agLenses(const Plugin& plugin);
// The people the plug-in may speak through, nearest first.
std::vector<Ped> agCompanions(const Plugin& plugin);
// plugin_agency.json in the current chain's folder.
std::filesystem::path agFile();
// "(none yet)", else the last 30 buried topics as "- " lines.
std::string agBuriedText();
// A span as "3m12s", "45s", "1h0m5s": whole seconds, leading zero units left out.
std::string agDuration(Duration span);

// The plug-in's record with its hooks, and its save-chain steps.
Plugin agencyPlugin();
void installAgencyChain();
void agTick(const Plugin& plugin);

}  // namespace corvane::plugins
