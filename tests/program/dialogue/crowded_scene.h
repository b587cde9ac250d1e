#pragma once
// A reply's prompt at the size a busy street gives it: thirty-two people around the player, the speaker
// known for twenty lines, the world-knowledge pack and the places around loaded, and a line that names
// things the pack knows. Shared by the check that holds the prompt's bytes and the benchmark of a reply.
// The caller has installed the areas and pointed the default role at a model.
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/joaat.h"
#include "program/ai/messages.h"
#include "program/gamedata/data.h"
#include "program/link/messages.h"
#include "program/memory/knowledge_entries.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "tests/support/snapshot_builder.h"

namespace corvane::dialogue::crowd {

inline constexpr int kPeople = 32;
inline constexpr const char* kLine =
    "Is that cafe in Little Cuba still open? I heard the VCPD shut a place down on Ocean Drive last night, "
    "something about crypto, a boat party out of Port Gellhorn, gators in the Grassrivers and a club in the Keys.";

inline std::string person(int n) {
  std::string digits = std::to_string(n);
  return std::string(32 - digits.size(), 'D') + digits;
}

// The speaker, two metres from the player.
inline std::string speaker() { return person(1); }

// The snapshot line: people in a ring out to about fifteen metres, a few of them officers, one driving by.
inline std::string snapshotLine(long long gameTimer) {
  test::SnapshotLine line;
  line.ms(gameTimer).gameTimer(gameTimer).focused();
  line.player(test::SnapPlayer().at(0, 0, 30).set("male", true).set("hp", 200).set("maxhp", 200).set("mv", "walk"));
  line.set("clock", {{"h", 15}, {"m", 7}, {"dow", 5}, {"day", 14}, {"mon", 5}, {"yr", 2026}});
  for (int i = 1; i <= kPeople; ++i) {
    test::SnapPerson p(person(i));
    p.human().male(i % 2 == 1).hp(150 + i).at(i == 1 ? 2.0 : 1.0 + i * 0.45, (i % 5) - 2.0, 30);
    p.set("mv", i % 3 ? "walk" : "still").set("grp", i % 7 == 0 ? joaat("COP") : 0).set("los", true);
    if (i == 9) p.inVehicle().set("drv", true).set("vmk", "00000000b779a091");
    line.person(p);
  }
  return line.line();
}

// Loads the pack and the places, plays the snapshot in and gives the speaker a biography, thirty
// memories and forty lines with the player.
inline void fill() {
  memory::loadKnowledge();
  std::vector<Place> places;
  const char* names[] = {"Cafe Oye", "Ocean Drive Diner", "Little Cuba Cigars", "Pier 4 Bait", "Vice Beach Gym"};
  for (int i = 0; i < 5; ++i) {
    Place p;
    p.Name = names[i];
    p.Category = i % 2 ? "Shops" : "Food & Drink";
    p.Region = "Vice City";
    p.District = "Little Cuba";
    p.X = 4.0 + i * 30;
    p.Y = i * 12.0;
    places.push_back(p);
  }
  addPlaces(places);
  handleGameLine(snapshotLine(1000));
  for (int i = 0; i < 40; ++i)
    npcs::addHistory(speaker(), i % 2 ? "Jason" : npcs::npcName(speaker()),
                     fmt::format("Line number {} of an ordinary chat about the docks and who works them.", i));
  npcs::withNPC(speaker(), [](npcs::NPC& n) {
    // The traits are drawn from the identity, which is random for a new person: this one keeps hers.
    n.UUID = "0b5e3c1e-7d2a-4f6b-9a41-2c8d5e7f1a30";
    npcs::Bio bio;
    const std::string filler = " She keeps her word, counts every dollar twice and knows which boats come in late.";
    bio.FullName = "Marisol Reyes";
    bio.Summary =
        "A dock clerk from Little Cuba who has seen every kind of cargo and trouble come through Port Gellhorn." +
        filler;
    bio.Personality =
        "Dry, patient, curious about people, quick to laugh at herself, slow to trust a stranger." + filler;
    bio.Background =
        "Grew up above her aunt's bakery, worked the night shift at the port for eleven years." + filler + filler;
    bio.Skills = "Forklifts, paperwork, Spanish and English, spotting a lie, fixing outboard motors." + filler;
    bio.Relationships =
        "Close to her cousin Ray, who drives a cab; on and off with a bartender on Ocean Drive." + filler;
    bio.Aspirations = "Open a small boat repair shop of her own before she turns forty." + filler;
    bio.Occupation = "dock clerk";
    bio.SpeechStyle = "Short sentences, Miami slang, the odd Spanish word, never swears in front of kids.";
    bio.Source = "bench";
    n.Bio = std::move(bio);
    for (int m = 0; m < 30; ++m)
      n.Memories.push_back(
          fmt::format("Mar {} 09:{:02d}: the stranger asked about shipment {} and left a good tip.", 1 + m % 28, m, m));
  });
}

// The text of a request's messages, as the model reads it.
template <class Messages>
std::string promptText(const Messages& messages) {
  std::string out;
  for (const auto& m : messages)
    out += "[" + m["role"].template get<std::string>() + "]\n" + m["content"].template get<std::string>() + "\n";
  return out;
}

}  // namespace corvane::dialogue::crowd
