/*
 * Tells a character how to treat the player in talk, and turns the score of a player's line into a
 * change of affinity. rapportNote builds prompt notes from the character's traits, their relation
 * to the player and the shared VibeBook; approachLikes and opennessText supply the part about
 * personality. applyVibe counts the line in the VibeBook and moves the relation, with vibeAffinity
 * setting the size of the step. The next call of rapportNote then sees the new count and affinity,
 * so the notes shift from first meeting to warming up, cooling off or offering contact.
 */
#include "program/persona/rapport.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "program/base/clock.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/base/regex.h"
#include "program/memory/relations.h"
#include "program/npcs/npcstore.h"
#include "program/persona/familiarity.h"
#include "program/persona/pedfacts.h"
#include "program/persona/places.h"
#include "program/persona/textutil.h"
#include "program/persona/traits.h"

namespace corvane::persona {

// The vibe counts and contact-offer times of a program (a part).
struct VibeBook {
  // Not recursive, so neither function here may lock it again while already holding it.
  std::mutex mutex;  // guards counts and offers
  // Lines scored so far, by record key; a missing entry counts as 0.
  std::map<std::string, int> counts;
  // When the hint to offer contact was last put in the notes, whether or not the character acted
  // on it.
  std::map<std::string, SteadyTime> offers;
};

namespace {

// One end of one trait, with what it makes a person like and dislike. An empty string means there
// is nothing to say on that side.
struct ApproachRow {
  const char* trait;
  bool high;  // the row applies at 30 or more; else at -30 or less
  const char* likes;
  const char* dislikes;
};

// The order matters for ties: of two traits with equal strength, the one listed earlier goes
// first. A trait may have a row for each end, and at most one of them can apply to a given value.
constexpr ApproachRow kApproach[] = {
    {"humorous", true, "banter and jokes, someone who doesn't take themselves too seriously",
     "stiff, humorless small talk"},
    {"humorous", false, "being taken seriously and talked to straight", "clowning around and corny jokes"},
    {"friendly", true, "warmth and a smile", "coldness and rudeness"},
    {"friendly", false, "someone who gives them a reason to talk instead of just barging in",
     "being crowded or pushed by a stranger"},
    {"trusting", false, "people who are upfront about who they are and what they want",
     "nosy personal questions too early"},
    {"trusting", true, "honesty; they open up quickly to someone who seems genuine", "being lied to"},
    {"flirtatious", true, "flirting back, a bit of playful tension", "dull, timid approaches"},
    {"flirtatious", false, "respect and taking it slow", "cheesy pickup lines and being hit on straight away"},
    {"respectful", true, "good manners", "pushy, disrespectful behavior"},
    {"proper", true, "clean, polite talk", "crude talk and vulgar jokes"},
    {"proper", false, "rough, unfiltered banter", "prissy, stuck-up talk"},
    {"materialistic", true, "nice cars, money and success", "someone who seems broke or cheap"},
    {"status_seeking", true, "people with status, connections, a nice ride", "being looked down on"},
    {"empathetic", true, "someone who asks how they're actually doing and listens",
     "self-centered people who only talk about themselves"},
    {"talkative", true, "being asked about themselves and their day", "one-word answers"},
    {"talkative", false, "short, easy back-and-forth", "being interrogated with question after question"},
    {"attention_seeking", true, "compliments and attention", "being ignored"},
    {"attention_seeking", false, "low-key conversation", "being fussed over or loudly complimented"},
    {"extroverted", true, "invitations, plans, going out", "boring, going-nowhere talk"},
    {"extroverted", false, "a calm one-on-one", "loud, over-the-top energy"},
    {"confrontational", true, "someone who can hold their own and push back", "pushovers"},
    {"confrontational", false, "calm, easygoing people", "aggression and arguing"},
    {"fashion_conscious", true, "someone who notices their style", "sloppy, careless looks"},
    {"thrill_seeker", true, "excitement: fast cars, a little danger", "playing it safe and boring"},
    {"thrill_seeker", false, "feeling safe", "reckless talk and danger"},
    {"romantic", true, "sweet, thoughtful gestures", "crass come-ons"},
    {"crime_loving", true, "a bit of an edge, street smarts", "goody-goodies and snitches"},
    {"crime_loving", false, "decent, law-abiding people", "crime talk and guns waved around"},
    {"party_loving", true, "talk of nights out, clubs, a good time", "homebody talk"},
    {"foodie", true, "talking about good food and places to eat", ""},
    {"sensitive", true, "kindness and tact", "teasing and insults, even as a joke"},
    {"sensitive", false, "teasing and roasting each other", ""},
    {"patient", false, "getting to the point", "rambling and stalling"},
    {"ambitious", true, "people with drive and plans", "aimless slackers"},
    {"judgmental", true, "people who seem to have it together", "anything they find trashy"},
    {"perverted", true, "innuendo and dirty jokes", "prudes"},
    {"perverted", false, "clean, decent talk", "sleazy innuendo"}};

// The index is drawn with std::size, so entries can be added or removed freely. Each must read on
// after "how you like to be talked to: ".
constexpr const char* kOpenings[] = {
    "something about your own day, mood or where you're headed",
    "a remark about something you both can see right here (the place, a car, the weather, someone passing)",
    "a question about what they're up to around here",
    "a light tease about something they said (not about how they approached you)",
    "a bit of your own opinion or a complaint that shows your personality",
    "asking their name, or giving yours",
    "something about your work or what you were just doing",
    "a remark about the neighbourhood or what's going on in town",
    "a question about something they're wearing, carrying or driving",
    "just answering and letting a pause hang, waiting to see what they say next",
};

}  // namespace

// Ranks the matching rows by how extreme the trait is and takes up to three likes and three
// dislikes. The two lists fill separately. With foodie 90, ambitious 60, patient -50 and
// judgmental 40, the likes come from the first three, but foodie has no dislike, so judgmental
// supplies the third one.
Approach approachLikes(const npcs::NPC& npc) {
  TraitMap t = traitsOf(npc);
  struct Hit {
    const ApproachRow* row;
    std::int64_t strength;
  };
  std::vector<Hit> hits;
  for (const auto& row : kApproach) {
    auto it = t.find(row.trait);
    if (it == t.end()) continue;
    // Values from -29 to 29 match no row, so a person with only moderate traits gets two empty
    // lists.
    if (row.high ? it->second >= 30 : it->second <= -30) hits.push_back({&row, std::abs(it->second)});
  }
  // Strength is the absolute value, so -80 ranks above 60. The stable sort keeps the table order
  // between equals.
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.strength > b.strength; });
  Approach out;
  for (const auto& h : hits) {
    if (*h.row->likes && out.Likes.size() < 3) out.Likes.emplace_back(h.row->likes);
    if (*h.row->dislikes && out.Dislikes.size() < 3) out.Dislikes.emplace_back(h.row->dislikes);
  }
  return out;
}

// Picks one description, and the first test that fits wins: archetype, then social mood, then
// traits. The order is part of the result, since later tests lean on the earlier ones having
// failed.
std::string opennessText(const npcs::NPC& npc) {
  std::string a = archetypeOf(npc);
  if (a == "gang")
    return "A stranger walking up to you gets sized up: suspicion first, a hard stare or a \"the fuck you want?\"; "
           "disrespect gets you in their face fast. Earn it and you're cool.";
  if (a == "tweaker")
    return "A stranger walking up gets twitchy suspicion, a hustle, or a rant: your mood swings fast, and you snap easily.";
  if (a == "vagrant")
    return "A stranger walking up is either a mark for some change or a hassle: you're rough and quick to snap, though "
           "a little kindness or cash goes a long way.";
  // The mood of the moment goes before character, so someone shy by their traits still counts as
  // easy to approach at 2 or more.
  int s = socialness(npc);
  if (s >= 3)
    return "You're out to have a good time and very easy to talk to: a stranger striking up a conversation is part of "
           "the fun, and you give as good as you get.";
  if (s == 2) return "You're in a social mood and easy to approach: you chat with strangers readily.";
  TraitMap t = traitsOf(npc);
  std::int64_t f = traitValue(t, "friendly"), k = traitValue(t, "talkative"), e = traitValue(t, "extroverted");
  if (f >= 30 && (k >= 30 || e >= 30))
    return "You're easy to talk to: you'll happily chat with a stranger who's friendly.";
  // Must stand before the two looser tests below, which would otherwise catch the same people.
  // Friendly -40 with talkative -40 is guarded, -40 with 0 is wary, and 0 with -40 is shy.
  if (f <= -30 && k <= -30)
    return "You're guarded and quiet with strangers, but not a wall: a friendly stranger gets short answers and a "
           "chance; they have to earn more.";
  if (f <= -30) return "You're wary of strangers at first: you'll talk, but you make them work for it.";
  if (k <= -30 || e <= -30)
    return "You're shy or reserved: short answers at first, warmer once someone puts you at ease. You don't shut a "
           "friendly stranger down.";
  return "You're open to a conversation with a friendly stranger, in your own way.";
}

// Returns no notes unless a character with a key, who is not police, is speaking to the player.
// Otherwise it gives the general attitude, perhaps an opening for a first meeting, the progress so
// far, and perhaps a line about phone numbers.
std::vector<std::string> rapportNote(std::string_view speakerId, std::string_view targetId, std::string_view playerLine,
                                     const npcs::NPC& npc) {
  std::vector<std::string> notes;
  if (targetId != "player" || npc.Key.empty() || npc.Police) return notes;
  // A speaker who is already a contact gets no notes, so the hints about swapping numbers below
  // cannot reach them.
  if (relationOf(speakerId, "player").Contact) return notes;
  RelationView rel = relationOf(npc.Key, "player");
  if (rel.Level == "enemy") return notes;
  std::string player = npcs::playerName();
  Approach a = approachLikes(npc);
  std::string first = opennessText(npc);
  if (!a.Likes.empty()) first += " What wins you over: " + join(a.Likes, "; ") + ".";
  if (!a.Dislikes.empty()) first += " What puts you off: " + join(a.Dislikes, "; ") + ".";
  first +=
      " You never say this outright: you show it. Warm up when " + player +
      " gets it right, cool off when they don't, and leave little hints in what you ask, notice or light up about, "
      "so they can figure you out.";
  notes.push_back(first);
  auto& book = part<VibeBook>();
  int count = 0;
  std::optional<SteadyTime> offered;
  {
    // Both values are copied out and the lock ends with this block; the offer branch further down
    // takes the same mutex again and would otherwise block on itself.
    std::lock_guard lock(book.mutex);
    if (auto it = book.counts.find(npc.Key); it != book.counts.end()) count = it->second;
    if (auto it = book.offers.find(npc.Key); it != book.offers.end()) offered = it->second;
  }
  static const Regex intro(R"((?i)\b(i'?m|i am|my name'?s|my name is|call me|name'?s)\s+[a-z])");
  // Holds for the first two lines while at most one has been scored. Someone with familiarity
  // above 2 gets it only if the player's line reads like an introduction.
  if (count <= 1 && (rel.RelationFamiliarity <= 2 || intro.find(playerLine)))
    notes.push_back(
        std::string("You've only just met. After you answer, you may leave an opening that hints at who you "
                    "are and how you like to be talked to: ") +
        kOpenings[randomBelow(std::size(kOpenings))] +
        ". Say it in your own words, tied to what was actually said and to the place; not every reply "
        "needs one. Never comment on the way they came up to you or started talking (no \"do you always "
        "walk up to people like that\" or anything like it): it's been said far too often.");
  // Tested from the top down: 30 and up, then 15 to 30, then -10 and below; what lies between -10
  // and 15 is neutral.
  const char* progress = rel.Affinity >= 30    ? "you're really enjoying talking to them"
                         : rel.Affinity >= 15  ? "you're warming up to them"
                         : rel.Affinity <= -10 ? "they're rubbing you the wrong way"
                                               : "neutral so far";
  notes.push_back("How " + player + " is doing with you so far: " + progress + ".");
  SteadyTime now = clock().steadyNow();
  // Affinity from 12 up to 22 gives neither note, and neither does 25 with a hint 3 minutes old,
  // so the character is not pushed either way.
  if (rel.Affinity >= 22 && (!offered || now - *offered > std::chrono::minutes(5))) {
    notes.push_back("You like them enough that if it feels natural, you could offer to swap numbers or ask to keep in "
                    "touch (GiveContactToPlayer) - only if it fits the moment and who you are.");
    // The time is stored as the hint is given, so the next replies don't repeat it for five
    // minutes.
    std::lock_guard lock(book.mutex);
    book.offers[npc.Key] = now;
  } else if (rel.Affinity < 12) {
    notes.push_back("If they ask for your phone number now, it's too soon for you: deflect in your own way (a joke, a "
                    "condition, \"maybe if I see you around again\") - don't give it yet unless they've really won "
                    "you over.");
  }
  return notes;
}

// A point is worth 4, but gains shrink as affinity grows while losses keep their full size. A
// score of 2 gives 8 at affinity 0 and 4 at 60; a score of -2 takes 8 at any affinity.
double vibeAffinity(int score, double affinity) {
  double change = 4.0 * score;
  // The factor stops falling at 0.35, reached at affinity 78, so a good line still counts for
  // close friends. Below zero it exceeds 1: at -60 a score of 2 gives 12, which makes it easier to
  // recover.
  if (score > 0) change *= std::max(0.35, 1 - affinity / 120);
  return change;
}

// Call it once per scored line, as each call adds to the count and moves the relation again.
void applyVibe(std::string_view speakerId, int score, const npcs::NPC& npc) {
  if (!npc.Key.empty()) {
    auto& book = part<VibeBook>();
    std::lock_guard lock(book.mutex);
    // Counted before the test for 0, because a line that changed nothing still uses up part of the
    // first meeting in rapportNote.
    ++book.counts[npc.Key];
  }
  if (score == 0) return;
  // Read after the mutex is released and before the bump, so the step is sized by the affinity the
  // line met.
  double affinity = relationOf(npc.Key, "player").Affinity;
  char note[48];
  // The sign is always printed, as in "+2". The text and the longest int take 37 characters with
  // the ending zero, so 48 is enough.
  std::snprintf(note, sizeof note, "the player's line landed %+d", score);
  (void)memory::bumpRelation(speakerId, "player", note, 0, vibeAffinity(score, affinity));
}

}  // namespace corvane::persona
