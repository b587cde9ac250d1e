/*
 * Checks the text that tells a prompt who a person is and how they speak: signature phrases are
 * thinned out, a speaking style is put together from work, place, group and police, and the
 * biography block and workplace hint are built. Styles and hints read the published snapshot and
 * the added places, so both must be set before the question is asked. The full block is tested
 * through the store because the quirk it shows has to be kept there.
 */
#include "program/persona/persona_text.h"

#include "common/joaat.h"
#include "program/base/port.h"
#include "program/npcs/npclines.h"
#include "program/persona/traits.h"
#include "program/templates/persona_port.h"
#include "program/templates/prompts.h"
#include "tests/program/persona/persona_fixture.h"

namespace corvane::persona {
namespace {

using test::PersonaTest;

// In the first case five phrases come in and three go out: the one about low sugar and the one of
// six words are dropped. Kept phrases end up in single quotes with commas between them, whatever
// quotes or "and" the input had, and text outside the clause is untouched.
TEST(SpeechStyle, SignaturePhrasesAreTamed) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"Fast and loud. Signature phrases include: \"my sugar is low\", \"oye chico\", \"no way\", \"this is way too long man\", "
       "\"dale\". Laughs a lot.",
       "Fast and loud. Signature phrases include: 'oye chico', 'no way', 'dale'. Laughs a lot."},
      {"Quiet. Signature lines: 'my back hurts', 'need sleep'. Smiles.",
       "Quiet.  Smiles."},  // the clause goes, its spaces stay
      {"Signature sayings: \u201cyo\u201d, and \u201cbet\u201d", "Signature sayings: 'yo', 'bet'"},
      {"No phrases here.", "No phrases here."},
  };
  for (const auto& c : cases) EXPECT_EQ(tameSignatures(c.in), c.want) << c.in;
}

TEST_F(PersonaTest, StylesByWealthPlaceGroupAndPolice) {
  // The place words are the place's district, region and name: the area it lies in is not among them.
  Place baitShop = test::place("Bait Shop", "Shops", 30000, 30000, "Marathon");
  baitShop.Region = "Vice City";
  baitShop.Area = "Marathon Key";
  // The places lie thousands of metres apart, so each x of the cases picks one of them, or none at
  // 20000. The bait shop at 30000 must give the same general local voice as that empty spot.
  addPlaces({test::place("Cafe Oye", "Food & Drink", 0, 0, "Little Cuba"),
             test::place("Corner Store", "Shops", 9000, 9000, "Rockridge"), baitShop});
  // A style is made of pieces joined with semicolons. The surgeon at 0 gets the educated voice and
  // then the accent of Little Cuba, and the OLD_MONEY officer gets the group's voice with cop talk
  // behind it. The general local voice is expected where none of these pieces applies.
  struct Case {
    std::string occupation, group;
    double x;
    bool police;
    std::string want;
  } cases[] = {
      {"surgeon", "", 0, false,
       "educated and concise: precise words, full sentences, little slang, swears rarely and pointedly; a light "
       "Cuban-American accent, a Spanish word now and then."},
      {"cook", "GANG_1", 9000, false,
       "street talk, AAVE grammar (ain't, finna, gonna), slang now and then, not in every line; hard street slang, "
       "swearing, short with strangers."},
      {"cook", "OLD_MONEY", 20000, true,
       "old money: clipped, polished vocabulary, quietly superior; cop talk: clipped, commanding, sir/buddy, "
       "procedural with a mean streak."},
      {"cook", "", 20000, false,
       "Vice City local: casual and friendly, contractions and dropped g's, swears now and then."},
      {"cook", "", 30000, false,
       "Vice City local: casual and friendly, contractions and dropped g's, swears now and then."},
  };
  for (const auto& c : cases) {
    npcs::NPC n;
    n.Key = "k";
    n.Occupation = c.occupation;
    n.Group = c.group;
    n.Police = c.police;
    n.LastPos = {-c.x, -c.x, 0};  // where they were once counts for nothing
    // Out of sight, the person is placed where the player stands.
    auto world = std::make_shared<Snapshot>();
    // The places lie on the diagonal, so both coordinates must be c.x: with one alone the player
    // would stand thousands of metres from the shops at 9000 and 30000.
    world->PlayerState.X = world->PlayerState.Y = c.x;
    publishSnapshot(world);
    EXPECT_EQ(speechStyleBase("", n), c.want) << c.occupation << c.group;
  }
  // In sight, where they stand: the surgeon in Little Cuba while the player is far away.
  auto world = std::make_shared<Snapshot>();
  // At 20000 the player's own spot gives no accent, so the Cuban one expected below can only come
  // from the surgeon's position, which is the origin by default.
  world->PlayerState.X = world->PlayerState.Y = 20000;
  Ped surgeonThere = test::ped(test::entity(5));
  world->Peds = {surgeonThere};
  publishSnapshot(world);
  npcs::NPC surgeon;
  surgeon.Key = "s";
  // Ties the record to the published person; without a match the style would be taken from where
  // the player stands.
  surgeon.ID = test::entity(5);
  surgeon.Occupation = "surgeon";
  EXPECT_EQ(speechStyleBase("", surgeon), cases[0].want);
  npcs::NPC withBio;
  withBio.Bio = npcs::Bio{};
  withBio.Bio->SpeechStyle = "Slow drawl.";
  withBio.Male = true;
  withBio.Age = 40;
  // With every defined trait pinned at 0, proper at -40 is the one that can add a sentence, the
  // closing "Crude" one. The middle sentence comes from the sex and age, and the biography's own
  // style replaces the one by place.
  for (const auto& d : traitDefs()) withBio.TraitVals[d.Key] = 0;
  withBio.TraitVals["proper"] = -40;
  EXPECT_EQ(speechStyleFor("", withBio),
            "Slow drawl. Talks like a grown man his age: plain and steady, no teenage slang, never 'bro' in every "
            "sentence. Crude: coarse words come easy.");
}

TEST(PersonaBlock, QuickSectionsLeaveOutEmptyOnes) {
  npcs::QuickBio q;
  q.Occupation = "cashier";
  q.Hometown = "Ohio";
  // Blanks alone count as empty, so no heading for this field may appear.
  q.Avoid = "  ";
  EXPECT_EQ(quickBioText(q), "### Occupation\ncashier\n### From\nOhio (visiting Vice City)\n");
}

TEST_F(PersonaTest, TheFullBlockHasItsSectionsInOrderAndTheQuirkLast) {
  see(test::facts(test::entity(1)));
  npcs::withNPC(test::entity(1), [](npcs::NPC& n) {
    n.Name = "Rosa";
    n.PedType = "ambient civilian";
    n.Bio = npcs::Bio{};
    n.Bio->Summary = "A cashier.";
    n.Bio->SpeechStyle = "Quick.";
    n.Bio->DateOfBirth = "1990-02-03";
    // The visitor flag changes the wording of the home section from living there to staying there.
    n.Bio->Address = Json::parse(R"({"address":"The Palms Motel","visitor":true})");
    // Zero for all traits fixes the lens to its "even-keeled" line, which the test can then search
    // for word for word.
    for (const auto& d : traitDefs()) n.TraitVals[d.Key] = 0;
  });
  npcs::NPC n = npcs::npcSnapshot(test::entity(1));
  std::string text = portOf<templates::PersonaPort>()->bioText(n);  // through the filled point
  EXPECT_TRUE(text.starts_with("## Rosa\n### What the game made you\nambient civilian\n### Summary\nA cashier.\n"));
  EXPECT_NE(text.find("### Speech style\nQuick.\n### Traits (the lens"), std::string::npos);
  EXPECT_NE(text.find("\neven-keeled: no extreme traits\n"), std::string::npos);
  EXPECT_NE(
      text.find("### Home\nYou're visiting Vice City: you're staying at The Palms Motel.\n### Born\n1990-02-03\n"),
      std::string::npos);
  EXPECT_NE(text.find("### Your particular brand of crazy"), std::string::npos);
  // The text was made from a copy of the record, so the store is read afresh to see that the quirk
  // was kept there too.
  EXPECT_FALSE(npcs::npcSnapshot(test::entity(1)).Quirk.empty());
  EXPECT_EQ(text.find("### Personality"), std::string::npos);

  // Without a biography the block falls back to the general description, and the police sentence
  // is added after it.
  npcs::NPC none = n;
  none.Bio.reset();
  none.Police = true;
  EXPECT_EQ(bioTextBase(none), npcs::describePersona(none) + "\nYou are a Vice City police officer (VCPD) on duty.\n");
}

TEST_F(PersonaTest, WorkplaceHintsFromTheNearestPlace) {
  addPlaces({test::place("Quik Mart", "Shops", 0, 0), test::place("Big Park", "Nature", 5000, 0)});
  Ped inside = test::ped(test::entity(1), 10, 0);
  inside.Int = 4;
  inside.Scen = true;
  Ped near = test::ped(test::entity(2), 20, 0);
  Ped service = test::ped(test::entity(3), 80, 0);
  // A snapshot carries the group as the hash of its name. This person and the next stand on the
  // same spot, 80 m from the shop and too far for "Near", so the group alone makes the difference.
  service.Grp = static_cast<std::int64_t>(joaat("REL_SERVICE"));
  Ped other = test::ped(test::entity(4), 80, 0);
  // Only 10 m from the park, but a place of the Nature category gives no workplace hint.
  Ped park = test::ped(test::entity(5), 5000, 10);
  test::publishWorld({inside, near, service, other, park});
  EXPECT_EQ(workplaceHint(test::entity(1)),
            "Inside Quik Mart (shops), standing at a fixed spot doing a routine: almost certainly works there (staff, "
            "clerk, cashier, attendant, bartender...).");
  EXPECT_EQ(workplaceHint(test::entity(2)), "Near Quik Mart (shops).");
  EXPECT_EQ(workplaceHint(test::entity(3)),
            "The game lists them as service staff: they work at the business right here.");
  EXPECT_EQ(workplaceHint(test::entity(4)), "");
  EXPECT_EQ(workplaceHint(test::entity(5)), "");
  EXPECT_EQ(workplaceHint("nobody"), "");
}

}  // namespace
}  // namespace corvane::persona
