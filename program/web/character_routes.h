#pragma once
// The dashboard's people and voice routes: the people known and nearby, one person's record, edits of a
// biography, its memories and usual day, a new biography from the model, talking to a person, the Game
// Master now, the voice settings and their test, and the library of designed voices.
#include <filesystem>
#include <string_view>

#include <vector>

#include "program/npcs/npc.h"
#include "program/web/routes.h"

namespace corvane::web {

// GET /api/npcs, GET /api/character, POST /api/character/{bio,generate,memories,schedule}, POST /api/talk,
// POST /api/gm/trigger, GET and POST /api/voices, POST /api/voices/test, GET /api/voices/designed,
// GET /api/voices/library/preview, POST /api/voices/designed/forget.
void characterRoutes(Routes& routes);

// POST /api/fw/npcs/clear.
void npcClearRoutes(Routes& routes);

// Copies of all records, newest seen first. The store lock is held for a few hundred records at a
// time, so that a large store keeps no other task waiting through the whole copy.
std::vector<npcs::NPC> copyPeople();
inline constexpr std::size_t kCopyChunk = 256;

// Sends a file of the disk with that content type, or the one part of it a "Range: bytes=" header asks
// for (206; 416 when none of it lies in the file); the plain-text 404 when it cannot be read.
void sendDiskFile(const Request& request, Reply& reply, const std::filesystem::path& path,
                  std::string_view contentType);

}  // namespace corvane::web
