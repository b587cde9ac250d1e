#pragma once
// The personas' registration points (a part of the program), reached through personaPoints(). Personas
// sit above speech and memory but below the dialogue engine, companions, cars and the plug-ins; what they
// need of the areas above comes through these hooks, which those areas fill from their install steps.
// Until then a call answers what the comment says for "absent". Every hook may be called from any task
// with no persona lock held; no hook is called under the store lock.
#include <cstdint>
#include <string>
#include <string_view>

#include "program/base/hook.h"
#include "program/base/jsonfields.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::persona {

struct PersonaPoints {
  // --- Cars (filled by the vehicles area) ---
  // Gives a person without a car one. Called under the store lock, where a biography is written. Absent:
  // nothing.
  Hook<void(npcs::NPC& npc)> assignCar{Fill::Vehicles, "PersonaPoints.assignCar"};
  // The person's car in words. Absent: empty.
  Hook<std::string(const npcs::NPC& npc)> carText{Fill::Vehicles, "PersonaPoints.carText"};

  // --- Actions (filled by the actions area) ---
  // Both are called by the dialect pass: in a reply's task, a reaction's or the Game Master's speech turn,
  // and the dashboard's AI tools route.
  // A reply cleaned of stage directions. Absent: the text as it is.
  Hook<std::string(const std::string& text)> cleanSpeech{Fill::Actions, "PersonaPoints.cleanSpeech",
                                                         [](const std::string& text) { return text; }};
  // A spoken line with conspiracy talk taken out. Absent: the text as it is.
  Hook<std::string(const std::string& text)> noConspiracy{Fill::Actions, "PersonaPoints.noConspiracy",
                                                          [](const std::string& text) { return text; }};

  // --- Senses ---
  // A person's combat note. Called in a reply's task, a reaction's speech turn and by the emotes on the
  // shared pool. Absent: empty.
  Hook<std::string(std::string_view id)> combatNote{Fill::Senses, "PersonaPoints.combatNote"};

  // --- Plug-ins ---
  // The drunkenness factor of a person's talk. Any task without the store lock held: the drunk plug-in
  // reads the level from a copy of the record. Absent: 1.
  Hook<double(std::string_view key)> drunkChatter{Fill::Plugins, "PersonaPoints.drunkChatter", answers(1.0)};

  // --- Voices ---
  // A person's age in years, the voices' answer (never below 1). Absent: the stored age.
  Hook<std::int64_t(const npcs::NPC& npc)> ageOf{Fill::Voices, "PersonaPoints.ageOf",
                                                 [](const npcs::NPC& npc) { return npc.Age; }};

  // --- Companions ---
  // Whether two people are out together. Any task: the companions read it under the together lock.
  // Absent: false.
  Hook<bool(std::string_view a, std::string_view b)> isTogether{Fill::Companions, "PersonaPoints.isTogether"};
};
PersonaPoints& personaPoints();

// The drunkenness factor through its hook, 1 while the hook is empty.
double drunkChatterOf(std::string_view key);

}  // namespace corvane::persona
