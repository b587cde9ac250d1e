/*
 * Looks up the log name and the area name of a filler in one constant table, indexed directly by
 * the enum's value. Two compile-time checks keep that indexing right: one compares the row count
 * with the enum, the other each row's position, so a row out of place fails the build.
 */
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
    {Fill::Ai, "AI client", "ai"},
    {Fill::Npcs, "NPC store", "npcs"},
    {Fill::Templates, "templates", "templates"},
    {Fill::Events, "events", "events"},
    {Fill::Speech, "speech", "speech"},
    {Fill::Memory, "memory", "memory"},
    {Fill::Persona, "personas", "persona"},
    {Fill::Dialogue, "dialogue", "dialogue"},
    {Fill::Senses, "senses", "senses"},
    {Fill::Actions, "actions", "actions"},
    {Fill::Companions, "companions", "companions"},
    {Fill::Vehicles, "vehicles", "vehicles"},
    {Fill::Web, "dashboard", "web"},
    {Fill::Phone, "phone", "phone"},
    {Fill::UI, "in-game UI", "ui"},
    {Fill::Voices, "voices", "voices"},
    {Fill::Plugins, "plug-ins", "plugins"},
};
// Counts from the last enumerator, so Plugins has to stay last in the enum.
static_assert(std::size(kFills) == static_cast<std::size_t>(Fill::Plugins) + 1, "one row per filler");

constexpr bool rowsInOrder() {
  for (std::size_t i = 0; i < std::size(kFills); ++i)
    if (static_cast<std::size_t>(kFills[i].fill) != i) return false;
  return true;
}
static_assert(rowsInOrder(), "rows in the order of the enum");

// No range check: fill must be a declared enumerator. Fill::Link, value 2, gives the third row.
const FillRow& rowOf(Fill fill) { return kFills[static_cast<std::size_t>(fill)]; }

}  // namespace

std::string_view fillName(Fill fill) { return rowOf(fill).name; }
std::string_view fillArea(Fill fill) { return rowOf(fill).area; }

}  // namespace corvane
