#include "program/base/fill.h"

#include <cstddef>
#include <iterator>

namespace corvane {
namespace {

struct FillRow {
  Fill fill;
  std::string_view name;
  std::string_view area;
};

constexpr FillRow kFills[] = {
    {Fill::Config, "config", "config"},
    {Fill::GameData, "game data", "gamedata"},
    {Fill::Link, "link", "link"},
    {Fill::SessionLog, "session log", "sessionlog"},
    {Fill::Chains, "save chains", "chains"},
    {Fill::Npcs, "NPC store", "npcs"},
    {Fill::Ai, "AI client", "ai"},
    {Fill::Templates, "templates", "templates"},
    {Fill::Events, "events", "events"},
    {Fill::Speech, "speech", "speech"},
    {Fill::Memory, "memory", "memory"},
    {Fill::Persona, "personas", "persona"},
    {Fill::Dialogue, "dialogue", "dialogue"},
    {Fill::Senses, "senses", "senses"},
    {Fill::Actions, "actions", "actions"},
    {Fill::Web, "dashboard", "web"},
    {Fill::Knowledge, "knowledge", "memory"},
    {Fill::Voices, "voices", "voices"},
    {Fill::GameControl, "game control", ""},
    {Fill::Companions, "companions", ""},
    {Fill::Vehicles, "vehicles", ""},
    {Fill::Phone, "phone", ""},
    {Fill::UI, "in-game UI", ""},
    {Fill::Plugins, "plug-ins", ""},
    {Fill::Narration, "narration", "dialogue"},
    {Fill::LocalSpeech, "local speech", ""},
    {Fill::GameVoices, "game's own voices", ""},
    {Fill::ModApi, "mod API", ""},
    {Fill::CompanionPack, "companion pack", ""},
    {Fill::Fights, "fights", ""},
    {Fill::Stealth, "stealth", ""},
    {Fill::Activities, "player activities", ""},
    {Fill::Deaths, "deaths", ""},
    {Fill::Gestures, "looks and gestures", ""},
    {Fill::Belongings, "items and money", ""},
};
static_assert(std::size(kFills) == static_cast<std::size_t>(Fill::Belongings) + 1, "one row per filler");

const FillRow& rowOf(Fill fill) { return kFills[static_cast<std::size_t>(fill)]; }

}  // namespace

std::string_view fillName(Fill fill) { return rowOf(fill).name; }
std::string_view fillArea(Fill fill) { return rowOf(fill).area; }

}  // namespace corvane
