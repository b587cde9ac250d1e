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
    {Fill::Web, "dashboard", "web"},
    {Fill::Knowledge, "knowledge", "memory"},
    {Fill::GameControl, "game control", ""},
    {Fill::Senses, "senses", ""},
    {Fill::Actions, "actions", ""},
    {Fill::Companions, "companions", ""},
    {Fill::Vehicles, "vehicles", ""},
    {Fill::Phone, "phone", ""},
    {Fill::UI, "in-game UI", ""},
    {Fill::Voices, "voices", ""},
    {Fill::Plugins, "plug-ins", ""},
    {Fill::Narration, "narration", "dialogue"},
    {Fill::LocalSpeech, "local speech", ""},
    {Fill::GameVoices, "game's own voices", ""},
    {Fill::ModApi, "mod API", ""},
    {Fill::CompanionPack, "companion pack", ""},
};
static_assert(std::size(kFills) == static_cast<std::size_t>(Fill::CompanionPack) + 1, "one row per filler");

const FillRow& rowOf(Fill fill) { return kFills[static_cast<std::size_t>(fill)]; }

}  // namespace

std::string_view fillName(Fill fill) { return rowOf(fill).name; }
std::string_view fillArea(Fill fill) { return rowOf(fill).area; }

}  // namespace corvane
