#pragma once
// How the companions walk with the player: one of five formations at a spacing and a pace, and four
// standing orders, kept as configuration keys and sent whole to the plug-in as FORM on hello, every 30 s
// while connected, and whenever one of the seven keys changes. Any task.
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "program/config/config.h"
#include "program/link/command_catalogue.h"
#include "program/npcs/npc.h"

namespace corvane::actions {

// The FORM command of a configuration.
Command formationCommandLine(const Config& config);
// Sends FORM from the current configuration.
void sendFormation();
// Changes the settings that are valid (a formation name as given, a pace name, a spacing of 0.5 to 10 m)
// and sends FORM; pass "", "" and 0 to leave one as it is.
void setFormation(const std::string& formation, const std::string& pace, double spacing);
// The phrase of a formation name ("in a V behind you"); empty for other names.
std::string_view formationPhrase(std::string_view name);
// The companion's prompt line about the formation; none for people who neither follow nor guard.
std::vector<std::string> formationNote(const npcs::NPC& npc);
// A typed /formation or /pace line carried out (with its hint); false for any other line.
bool formationCommand(const std::string& text);
// Sends FORM every 30 s while the plug-in is connected, until stop.
void runFormationTicker(std::stop_token stop);

// SetFormation and SetPace into their built-in places; the listener of configuration changes. Install
// step only.
void addFormationActions();
void watchFormationKeys();

}  // namespace corvane::actions
