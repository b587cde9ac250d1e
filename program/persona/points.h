#pragma once
// The personas' registration points (a part of the program), reached through personaPoints(). Personas
<<<<<<< HEAD
// sit above the dialogue engine but below memory, companions, cars and the plug-ins; what they
// need of those areas comes through these hooks, which those areas fill from their install steps.
=======
// sit above speech and memory but below the dialogue engine, companions, cars and the plug-ins; what they
// need of the areas above comes through these hooks, which those areas fill from their install steps.
>>>>>>> wt-layer
// Until then a call answers what the comment says for "absent". Every hook may be called from any task
// with no persona lock held; no hook is called under the store lock.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/hook.h"
#include "program/base/jsonfields.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::persona {

// The relation of two people as personas read it. Familiarity here is the relation store's own count,
// which has no upper bound; the persona's 0-to-1 familiarity is a different number (familiarity.h).
struct RelationView {
  std::string Level;  // "stranger", "met once", "acquaintance", "friend", "close friend", ...
  double RelationFamiliarity = 0;
  double Affinity = 0;
  std::int64_t Interactions = 0;
  bool Contact = false;
};

struct PersonaPoints {
  // --- Memory and relations (filled by the memory area) ---
  // The relation of a and b as seen from a. Absent: a stranger's empty relation.
  Hook<RelationView(std::string_view a, std::string_view b)> relation{Fill::Persona, "PersonaPoints.relation"};
  // Changes a relation by familiarity and affinity with a note. Absent: nothing.
  Hook<void(std::string_view a, std::string_view b, double familiarity, double affinity, const std::string& note)>
      bumpRelation{Fill::Persona, "PersonaPoints.bumpRelation"};
  // What a person knows about the area, as lines. Absent: none.
  Hook<std::vector<std::string>(std::string_view id)> knowledgeFor{Fill::Knowledge, "PersonaPoints.knowledgeFor"};

<<<<<<< HEAD
  // --- Dialogue engine ---
  // Whether any reply is being written now (the speaking set). Absent: false.
  Hook<bool()> dialogueBusy{Fill::Dialogue, "PersonaPoints.dialogueBusy"};
  // The person's recent conversation as prompt text. Absent: empty.
  Hook<std::string(int lines, const npcs::NPC& npc)> historyText{Fill::Dialogue, "PersonaPoints.historyText"};
=======
  // --- Events ---
  // Recent events around a person as lines. Absent: empty.
  Hook<std::string(std::string_view id, int n)> eventLines{Fill::Events, "PersonaPoints.eventLines"};

  // --- Homes and usual days (filled by the NPC store's homes and schedules) ---
  // The home and schedule options for a biography prompt. Absent: no options.
  Hook<PlacesOffer(std::int64_t cash, bool withHomes, double x, double y, const npcs::NPC& npc)> placesOffer{Fill::Npcs, "PersonaPoints.placesOffer"};
  // The home, schedule and public profile read from a reply's JSON text. keepHome, when not null, is
  // the home to keep. Absent: the reply's own "public" object, no home and no schedule.
  Hook<PlacesPick(const PlacesOffer& offer, const std::string& replyJSON, const npcs::NPC& npc, const Json& keepHome)>
      placesPick{Fill::Npcs, "PersonaPoints.placesPick"};
>>>>>>> wt-layer

  // --- Cars (filled by the vehicles area) ---
  // Gives a person without a car one. Called under the store lock. Absent: nothing.
  Hook<void(npcs::NPC& npc)> assignCar{Fill::Vehicles, "PersonaPoints.assignCar"};
  // The person's car in words. Absent: empty.
  Hook<std::string(const npcs::NPC& npc)> carText{Fill::Vehicles, "PersonaPoints.carText"};

  // --- Actions (filled by the actions area) ---
  // A reply cleaned of stage directions. Absent: the text as it is.
  Hook<std::string(const std::string& text)> cleanSpeech{Fill::Actions, "PersonaPoints.cleanSpeech"};
  // A spoken line with conspiracy talk taken out. Absent: the text as it is.
  Hook<std::string(const std::string& text)> noConspiracy{Fill::Actions, "PersonaPoints.noConspiracy"};

  // --- Senses ---
  // A person's combat note. Absent: empty.
  Hook<std::string(std::string_view id)> combatNote{Fill::Senses, "PersonaPoints.combatNote"};

  // --- Plug-ins ---
  // The drunkenness factor of a person's talk. Absent: 1.
  Hook<double(std::string_view key)> drunkChatter{Fill::Plugins, "PersonaPoints.drunkChatter"};

  // --- Companions ---
  // Whether two people are out together. Absent: false.
  Hook<bool(std::string_view a, std::string_view b)> isTogether{Fill::Companions, "PersonaPoints.isTogether"};
};
PersonaPoints& personaPoints();

// The drunkenness factor through its hook, 1 while the hook is empty.
double drunkChatterOf(std::string_view key);

}  // namespace corvane::persona
