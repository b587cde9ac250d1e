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
    {Fill::Companions, "companions", "companions"},
    {Fill::Web, "dashboard", "web"},
    {Fill::Knowledge, "knowledge", "memory"},
    {Fill::LocalSpeech, "local speech", "speech"},
    {Fill::Voices, "voices", "voices"},
    {Fill::GameControl, "game control", "vehicles"},
    {Fill::Vehicles, "vehicles", "vehicles"},
    {Fill::Phone, "phone", "phone"},
    {Fill::UI, "in-game UI", "ui"},
    {Fill::Plugins, "plug-ins", "plugins"},
    {Fill::Narration, "narration", "dialogue"},
    {Fill::GameVoices, "game's own voices", "voices"},
    {Fill::ModApi, "mod API", "web"},
    {Fill::CompanionPack, "companion pack", "plugins"},
    {Fill::Deaths, "deaths", "senses"},
    {Fill::PromptNotes, "senses' prompt notes", "senses"},
    {Fill::Encounters, "encounters", "phone"},
    {Fill::Gestures, "looks and gestures", "actions"},
    {Fill::Belongings, "items and money", "actions"},
    {Fill::Company, "company texts", "companions"},
    {Fill::Friends, "friends", "companions"},
    {Fill::Restoring, "bringing companions back", "companions"},
    {Fill::Meetups, "meet-ups", "companions"},
    {Fill::GameUI, "game UI bridge", ""},
    {Fill::HudPhone, "heads-up phone", "ui"},
    {Fill::Stories, "errands and stories", "plugins"},
};
static_assert(std::size(kFills) == static_cast<std::size_t>(Fill::Stories) + 1, "one row per filler");

const FillRow& rowOf(Fill fill) { return kFills[static_cast<std::size_t>(fill)]; }

}  // namespace

std::string_view fillName(Fill fill) { return rowOf(fill).name; }
std::string_view fillArea(Fill fill) { return rowOf(fill).area; }

}  // namespace corvane
