/*
 * Gives a person a lasting quirk made of an obsession, a habit and a trigger, picked from fixed
 * lists by a hash of their key. quirkSection asks quirkFor for the text and turns it into a prompt
 * section; quirkFor returns the stored quirk or collects the obsessions in use, has buildQuirk
 * make a new one and stores it. The three parts are kept as one string joined by "; ", and both
 * the search for used obsessions and the prompt text cut it at those marks. For that reason no
 * list entry may contain a semicolon.
 */
#include "program/persona/quirks.h"

#include <array>
#include <string_view>
#include <vector>

#include "program/npcs/npcstore.h"
#include "program/persona/pedfacts.h"

namespace corvane::persona {
namespace {

// The lists are chosen from by index: their order is part of every stored quirk.
constexpr std::array<std::string_view, 60> kBase = {
    "is convinced the pelicans on the causeway are watching them specifically",
    "keeps a running tally of every person who's ever cut them off in traffic, by license plate",
    "believes they were a famous DJ in a past life and acts like it",
    "is weirdly obsessed with one brand of hot sauce and judges people by whether they've tried it",
    "thinks their ex is secretly following them and checks every reflection",
    "is sure they'll win big on scratch-offs if they find the right gas station",
    "rates everyone's shoes out loud, harshly",
    "is planning, very seriously, to open a gator-themed nightclub",
    "collects grudges against chain restaurants and recites them",
    "believes the heat is a personal attack on them",
    "is convinced they're a natural fighter despite never winning a fight",
    "thinks every stranger is a cop until proven otherwise",
    "is obsessed with getting a specific vanity plate nobody else wants",
    "keeps telling people about the time they almost got on a reality show",
    "is certain they can tell your star sign from how you stand, and they're always wrong",
    "hoards hotel shampoos and brags about the collection",
    "believes mopeds are the future and everyone else is stupid",
    "is fixated on a beef with a neighbor's rooster",
    "thinks they're an undiscovered stand-up comedian and tests material on strangers",
    "is sure the city's iguanas are getting bigger every year",
    "won't shut up about the one time they met a minor celebrity",
    "believes cash is the only real money and distrusts anyone who taps a card",
    "is obsessed with their own jawline",
    "is convinced the boat they'll buy 'next year' will change everything",
    "thinks gyms are a scam but is jacked anyway and won't explain",
    "is furious about parking in this city, constantly, personally",
    "believes every good idea they've ever had was stolen by someone in Vice City",
    "is sure their mom's cooking is the best in Leonida and will fight you on it",
    "has a vendetta against seagulls after an incident nobody's allowed to ask about",
    "thinks they could've gone pro in some sport and keeps picking a different one",
    "is obsessed with true crime and narrates life like a podcast",
    "is convinced they're psychic about the weather and announces forecasts",
    "keeps a secret rating system for every bar in the city and shares it unprompted",
    "thinks they're the best driver in Vice City and drives like a maniac",
    "is fixated on getting rich off a business idea that changes every week",
    "is in a one-sided rivalry with a stranger from their gym",
    "believes their phone is listening and talks to it sarcastically",
    "is weirdly protective of a stray cat that may not exist",
    "keeps insisting they 'know a guy' for literally everything",
    "is sure they've been cursed by a lady at a flea market",
    "thinks they're a lot more famous online than they are",
    "is convinced their landlord is a vampire, half-seriously",
    "has an irrational hatred of people who wear sunglasses at night, and wears them anyway",
    "is obsessed with tipping etiquette and lectures everyone about it",
    "believes they can talk their way out of anything, and keeps testing it",
    "is stuck on a song from 2009 and brings it up like it just came out",
    "thinks the Keys are overrated and the Glades are underrated, loudly",
    "is waiting for an inheritance from an uncle who is very much alive",
    "has strong, wrong opinions about how to cook a steak",
    "is certain they could survive a gator attack and explains the technique",
    "keeps score of every favor anyone owes them, to the dollar",
    "believes Florida weather is a conspiracy by air-conditioner companies, as a bit they've committed to too hard",
    "is obsessed with their car's sound system and judges everyone else's",
    "collects stories about people who got arrested doing dumb shit and tells them as warnings",
    "thinks they have a perfect nose for when someone's lying",
    "is on a 'cleanse' that is clearly just being hungry and angry",
    "is in love with a bartender who doesn't know their name",
    "won't stop talking about crypto they sold too early",
    "is convinced the city's fireworks are aimed at them",
    "has a grudge against the ocean"};

// Extra obsessions for people with an archetype. They come first in the pool, so for these people
// the entries of kBase start at index 14 and not 0. Adding or removing one changes both the pool
// size and those positions, and with them which obsession a given hash leads to.
constexpr std::array<std::string_view, 14> kArchetype = {
    "is sure somebody on the block snitched and is working out who",
    "thinks the cops have a file on them three inches thick and is proud of it",
    "is convinced the voices in the air conditioning have opinions",
    "has a plan to get rich that involves a stolen jet ski",
    "believes they're untouchable because of who they know",
    "keeps hearing helicopters that aren't there",
    "is fixated on a debt somebody owes them and talks about collecting",
    "is sure everyone wants what they've got and guards it like a dog",
    "thinks they're running the block even when they're clearly not",
    "believes the motel manager is plotting against them",
    "is convinced there's money buried somewhere in the Glades and they're close",
    "keeps score of every disrespect, by name",
    "thinks the gas station clerk is in love with them",
    "is in a war with a shopping cart they claim is theirs"};

// The size 45 is repeated as a plain number in buildQuirk. If the list grows and that number
// doesn't, the new entries are never picked; if the list shrinks, the index can run past the end.
constexpr std::array<std::string_view, 45> kHabits = {
    "answers questions with questions when they feel cornered",
    "swears creatively and never uses the same insult twice",
    "laughs at their own jokes before the punchline",
    "gets loud when they're right and louder when they're wrong",
    "calls everybody by a made-up nickname within seconds of meeting them",
    "insults people they like, affectionately and brutally",
    "cuts people off mid-sentence to correct them",
    "talks about themselves in the third person when they're proud",
    "changes the subject to money whenever possible",
    "keeps score out loud in arguments",
    "makes up statistics on the spot with total confidence",
    "is blunt to the point of being rude and doesn't notice",
    "overshares one weirdly specific detail and then clams up",
    "repeats the last word someone said, mockingly, when annoyed",
    "threatens people casually, as a figure of speech, mostly",
    "narrates what they're about to do before doing it",
    "gives unsolicited advice nobody wanted, very aggressively",
    "flirts by roasting people",
    "goes quiet and stares when someone says something dumb, then lets them have it",
    "pretends not to care, badly",
    "hypes up everything to an absurd degree",
    "makes every story about the time they 'almost died'",
    "swears in two languages when they get heated",
    "treats small talk like a negotiation",
    "loses track of what they were saying halfway through",
    "gets weirdly formal when they're angry",
    "accuses people of things as a joke that isn't fully a joke",
    "pronounces brand names wrong on purpose to annoy people",
    "never admits they don't know something",
    "calls people 'chief', 'boss' or 'champ' with open contempt",
    "interrupts with 'nah, nah, nah' before disagreeing",
    "turns every complaint into a rant about the city",
    "challenges people to dumb bets",
    "compliments people and insults them in the same breath",
    "has a dark joke ready for every situation",
    "gets suspicious when someone's too nice",
    "talks fast when excited and you can barely keep up",
    "brags, then immediately undercuts themselves",
    "mocks people's accents, including their own",
    "gets competitive about literally anything",
    "keeps saying they're 'done with this city' and never leaves",
    "sizes everyone up like a fight might happen",
    "makes sex jokes at the worst possible moment",
    "calls out bullshit instantly, often wrongly",
    "answers simple questions with way too much attitude"};

// As with the habits, the size 25 is written out again in buildQuirk and the two must change
// together.
constexpr std::array<std::string_view, 25> kTriggers = {
    "loses it when someone touches their car",
    "gets set off by anyone who says 'relax'",
    "snaps when people are slow at a counter",
    "goes off when someone brings up their ex",
    "can't let it go when someone's wrong about sports",
    "gets heated about rent prices at the drop of a hat",
    "gets nasty when someone acts rich",
    "gets petty when they're ignored",
    "loses their cool at bad drivers, which is everyone",
    "gets defensive about where they're from",
    "blows up when someone doubts their story",
    "gets hostile with anyone who acts like a cop",
    "turns mean when they're hungry",
    "can't stand people who talk about the gym",
    "gets loud when anyone mentions tourists",
    "takes jokes about their mom personally and dishes them out constantly",
    "gets weird when someone asks what they do for work",
    "gets fired up about anything to do with money owed",
    "is set off by phones out at the table",
    "gets prickly about their age",
    "cannot handle being told what to do",
    "gets ugly when someone's flirting with the person they like",
    "gets heated about Vice City versus everywhere else",
    "loses it over cold food",
    "gets dramatic about the heat"};

// Cuts a stored quirk back to its first part, which is the exact list entry and can be compared
// with the pool. Without a semicolon find returns npos, and the whole text is taken.
std::string obsessionOf(std::string_view quirk) { return std::string(quirk.substr(0, quirk.find(';'))); }

}  // namespace

// Pure choice without storing: the same key, archetype result and used set give the same quirk.
// Only the obsession is kept apart from other people's; habits and triggers may repeat freely. For
// example, a hash of 1000000 without an archetype starts at 1000000 % 60 = 40, the entry about
// being famous online.
std::string buildQuirk(const npcs::NPC& npc, const std::set<std::string>& used) {
  std::vector<std::string_view> pool;
  // The pool has 60 entries, or 74 with an archetype. Its size enters the modulo below, so the
  // same hash usually lands elsewhere once a person has an archetype: 1000000 % 74 is 38, which is
  // entry 24 of kBase.
  if (!archetypeOf(npc).empty()) pool.insert(pool.end(), kArchetype.begin(), kArchetype.end());
  pool.insert(pool.end(), kBase.begin(), kBase.end());
  const auto n = static_cast<std::uint32_t>(pool.size());
  // Seeded by the key and a fixed word, so the choice doesn't depend on the order in which people
  // are met, apart from the obsessions already taken.
  const std::uint32_t h = npcs::seeded(npc.Key, "quirk");
  std::string_view obsession = pool[h % n];
  for (std::uint32_t i = 0; i < n; ++i) {
    // Steps of 7 share no factor with 60 or 74, so the walk reaches all entries before it repeats,
    // as long as the sum doesn't wrap. If entry 40 is taken in a pool of 60, the next one tried is
    // 47, then 54, then 1.
    std::string_view entry = pool[(h + 7u * i) % n];  // wraps at 2^32 like the stored choices did
    // When no free entry is found, the obsession keeps its starting value from above and is shared
    // with someone else. The function thus returns a quirk however many people there are.
    if (!used.contains(std::string(entry))) {
      obsession = entry;
      break;
    }
  }
  // Habit and trigger use higher bits of the same hash, so people with the same obsession can
  // still differ in the rest. With 1000000, the shift by 7 gives 7812 and habit 27, the brand
  // names; the shift by 15 gives 30 and trigger 5, the rent prices.
  return std::string(obsession) + "; " + std::string(kHabits[(h >> 7) % 45]) + "; " +
         std::string(kTriggers[(h >> 15) % 25]);
}

// Works from the snapshot it is given and goes to the store only when that snapshot has no quirk.
// The store is visited twice, first to read what others have and then to write, and buildQuirk
// runs between the two visits.
std::string quirkFor(const npcs::NPC& npc) {
  // Without a key there is neither a seed for the hash nor a record to store under, so nothing is
  // made up.
  if (!npc.Quirk.empty() || npc.Key.empty()) return npc.Quirk;
  std::set<std::string> used;
  // People without a quirk yield nullopt and add nothing; the rest give their obsession alone,
  // since buildQuirk compares whole list entries.
  for (std::string& taken : npcs::pickFromNPCs([](const npcs::NPC& other) {
         return other.Quirk.empty() ? std::nullopt : std::optional(obsessionOf(other.Quirk));
       }))
    used.insert(std::move(taken));
  std::string quirk = buildQuirk(npc, used);
  // The emptiness test is repeated on the live record, because another caller may have stored a
  // quirk since the snapshot was taken. A quirk once stored is part of the person and is not
  // overwritten here.
  npcs::withNPC(npc.Key, [&](npcs::NPC& live) {
    if (live.Quirk.empty()) live.Quirk = quirk;
  });
  return quirk;
}

// Returns an empty string when there is no quirk, so no heading appears without text under it. The
// first call for a person also stores their quirk, through quirkFor, so the store rule of quirkFor
// holds for callers of this too.
std::string quirkSection(const npcs::NPC& npc) {
  std::string quirk = quirkFor(npc);
  if (quirk.empty()) return {};
  std::string body;
  std::size_t at = 0;
  for (;;) {
    std::size_t next = quirk.find("; ", at);
    // Turns "a; b; c" into "a. You b. You c"; the return below adds the first "You" and the last
    // full stop. Only the first piece starts at 0, which is why that test decides whether the
    // joining words are needed.
    body += (at == 0 ? "" : ". You ") + quirk.substr(at, next == std::string::npos ? std::string::npos : next - at);
    if (next == std::string::npos) break;
    // Skips the two characters of "; ", so the next piece starts at its first letter.
    at = next + 2;
  }
  return "### Your particular brand of crazy (everyone here has one; this is yours, let it show now and then, not "
         "every line)\nYou " +
         body + ".\n";
}

}  // namespace corvane::persona
