/*
 * Holds the table of traits and everything computed from it. Each trait is one signed number from
 * its opposite at -100 to the trait itself at +100. seededTraits derives a repeatable starting set
 * from the person's record, traitsOfRaw lets stored values override it, and traitsOf aligns the
 * result unless it was set by hand; traitsLens, talkChance and talkStyle all read through
 * traitsOf. For ratings by the model, traitKeysText lists the keys, parseTraits reads the answer
 * and fillTraits completes it from the seed.
 */
#include "program/persona/traits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "program/base/hash.h"
#include "program/base/jsonfields.h"
#include "program/base/port.h"
#include "program/base/text.h"
#include "program/npcs/homes.h"
#include "program/persona/places.h"
#include "program/persona/plugins_port.h"
#include "program/persona/textutil.h"

namespace corvane::persona {
namespace {

// pos also yields the stored key, so rewording it renames the trait in saved records and in the
// adjustments below that use the key; neg is accepted by parseTraits as another name for the
// trait.
struct Row {
  const char* pos;
  const char* neg;
  const char* desc;
};
struct Category {
  const char* name;
  std::vector<Row> rows;
};

// "Social-Media-Obsessed" becomes "social_media_obsessed".
std::string keyOf(std::string_view pos) {
  std::string k = lowerAscii(pos);
  for (char& c : k)
    if (c == '-' || c == ' ') c = '_';
  return k;
}

std::vector<TraitDef> buildTable() {
  // Row order matters. seededTraits draws one number per row in turn, so a row inserted in the
  // middle changes the seed of every trait after it, and traitsLens breaks ties by this order.
  const std::vector<Category> cats = {
      {"Risk, crime and driving",
       {{"Reckless Driver", "Cautious Driver", "Enjoys or dislikes speeding, drifting and dangerous driving."},
        {"Crime-Loving", "Law-Abiding", "Approves or disapproves of criminal activity."},
        {"Thrill-Seeker", "Risk-Averse", "Seeks or avoids dangerous situations."},
        {"Aggressive", "Peaceful", "Initiates or avoids physical confrontations."},
        {"Rebellious", "Obedient", "Challenges or respects authority."},
        {"Materialistic", "Non-Materialistic", "Places importance on possessions and wealth."},
        {"Vengeful", "Forgiving", "Seeks retaliation or moves past wrongdoing."},
        {"Mischievous", "Well-Behaved", "Enjoys or dislikes pranks and causing trouble."},
        {"Dishonest", "Honest", "Willingness to lie and deceive."},
        {"Corruptible", "Principled", "Willingness to accept bribes or compromise morals."}}},
      {"Social behavior",
       {{"Extroverted", "Introverted", "Seeks social interaction or solitude."},
        {"Talkative", "Reserved", "How often and how long they talk."},
        {"Friendly", "Unfriendly", "First reaction to strangers."},
        {"Trusting", "Suspicious", "How easily they trust others."},
        {"Judgmental", "Accepting", "Reactions to other people's lifestyles and decisions."},
        {"Respectful", "Disrespectful", "Manners and how they treat others."},
        {"Humorous", "Serious", "Joking and playful conversation."},
        {"Attention-Seeking", "Unassuming", "Seeks or avoids being the center of attention."},
        {"Confrontational", "Conflict-Avoidant", "Willingness to argue."},
        {"Dominant", "Submissive", "Takes control or defers to others."},
        {"Proper", "Crude", "Polite, clean language and manners, or vulgar and coarse."},
        {"Social-Media-Obsessed", "Offline",
         "Posts, films and checks their phone for likes, or doesn't care about social media at all."}}},
      {"Emotional and romantic behavior",
       {{"Romantic", "Unromantic", "Enjoys or dislikes romantic gestures."},
        {"Faithful", "Unfaithful", "Willingness to cheat on a partner."},
        {"Jealous", "Secure", "Reaction to romantic competition."},
        {"Affectionate", "Emotionally Distant", "How often they show affection."},
        {"Commitment-Oriented", "Commitment-Averse", "Seeks or avoids long-term relationships."},
        {"Flirtatious", "Restrained", "How often they flirt unprompted."},
        {"Sexual", "Chaste", "How much sex is on their mind and in what they say."},
        {"Perverted", "Decent", "Dirty-minded, innuendo and leering, or decent and clean-minded."},
        {"Empathetic", "Callous", "Concern for other people's suffering."},
        {"Sensitive", "Thick-Skinned", "Reaction to criticism and insults."},
        {"Hot-Tempered", "Calm", "How quickly they get angry."},
        {"Patient", "Impatient", "How long they'll wait, and how they take delays."},
        {"Optimistic", "Pessimistic", "Expectations and reactions to setbacks."}}},
      {"Lifestyle and daily behavior",
       {{"Spontaneous", "Methodical", "Unexpected activities or planned routines."},
        {"Energetic", "Lethargic", "How physically active they are."},
        {"Clean", "Messy", "Cleanliness and keeping house."},
        {"Party-Loving", "Party-Averse", "Parties and nightlife."},
        {"Alcohol-Loving", "Alcohol-Averse", "Willingness to drink."},
        {"Gambling-Loving", "Gambling-Averse", "Interest in gambling."},
        {"Outdoorsy", "Homebody", "Outdoor activities or staying home."},
        {"Foodie", "Indifferent to Food", "Importance of food quality and variety."},
        {"Fashion-Conscious", "Fashion-Indifferent", "Clothes and spending on appearance."},
        {"Adventurous", "Habitual", "New experiences or familiar ones."}}},
      {"Work, ambition and finances",
       {{"Ambitious", "Unambitious", "Desire for career advancement and success."},
        {"Hardworking", "Lazy", "Effort put into tasks and work."},
        {"Greedy", "Generous", "Willingness to share money and resources."},
        {"Frugal", "Extravagant", "Spending habits."},
        {"Competitive", "Noncompetitive", "Desire to outperform others."},
        {"Entrepreneurial", "Security-Oriented", "Own business or stable employment."},
        {"Authoritative", "Cooperative", "Directing others or working together."},
        {"Perfectionist", "Careless", "Attention to detail and quality of work."},
        {"Status-Seeking", "Status-Indifferent", "Values or ignores social rank and prestige."},
        {"Opportunistic", "Selfless", "Own advantage or other people's welfare."}}},
  };
  std::vector<TraitDef> out;
  for (const auto& c : cats)
    for (const auto& r : c.rows) out.push_back({keyOf(r.pos), r.pos, r.neg, r.desc, c.name});
  return out;
}

// Bounds the value after each step, not at the end, so near the limits the order of adjustments
// counts: 90 + 30 stops at 100, and a following -10 gives 90. A key not yet in the map starts from
// 0.
void shift(TraitMap& m, const std::string& key, std::int64_t amount) {
  m[key] = std::clamp<std::int64_t>(m[key] + amount, -100, 100);
}

}  // namespace

std::span<const TraitDef> traitDefs() {
  // Built once on the first call, which the language makes thread-safe, and never changed
  // afterwards, so the span and pointers into the table stay valid while the program runs.
  static const std::vector<TraitDef> table = buildTable();
  return table;
}

bool isTraitKey(std::string_view key) {
  for (const auto& d : traitDefs())
    if (d.Key == key) return true;
  return false;
}

// A missing trait reads as 0, which means neither side.
std::int64_t traitValue(const TraitMap& traits, std::string_view key) {
  auto it = traits.find(std::string(key));
  return it == traits.end() ? 0 : it->second;
}

// Uses no random source: the same record gives the same traits each time, so a person stays
// consistent before any rating is stored. Layers of adjustments follow the base draw, for people
// in general, age, sex, wealth, group and police.
TraitMap seededTraits(const npcs::NPC& npc) {
  // Key, UUID and name are chained into one hash, so changing any of them gives the person a
  // different base.
  std::uint64_t h = fnv1a64(npc.Name, fnv1a64(npc.UUID, fnv1a64(npc.Key)));
  TraitMap m;
  for (const auto& d : traitDefs()) {
    // Xorshift steps that scramble the hash again for each trait, giving each its own draw.
    h ^= h << 13;
    h ^= h >> 7;
    h ^= h << 17;
    // The remainder is 0 to 50, so the base lies between -25 and +25; a hash of 60 leaves 9 and
    // gives -16.
    m[d.Key] = static_cast<std::int64_t>(h % 51) - 25;
  }
  auto add = [&](const std::string& key, std::int64_t amount) { shift(m, key, amount); };
  // Tilts the whole population: friendly, for example, moves from -25..25 to -10..40, and
  // perverted to -50..0.
  for (auto [k, v] : {std::pair{"friendly", 15},
                      {"aggressive", -15},
                      {"empathetic", 5},
                      {"patient", -10},
                      {"proper", -20},
                      {"humorous", 15},
                      {"judgmental", 15},
                      {"confrontational", 10},
                      {"perverted", -25},
                      {"social_media_obsessed", -30},
                      {"sexual", -5}})
    add(k, v);
  // An age of 0 falls outside both the young and the 55-and-over adjustments, but the first branch
  // for women below accepts it.
  const std::int64_t age = npc.Age;
  if (age >= 1 && age <= 27)
    for (auto [k, v] : {std::pair{"social_media_obsessed", 15},
                        {"party_loving", 20},
                        {"reckless_driver", 15},
                        {"thrill_seeker", 15},
                        {"patient", -10}})
      add(k, v);
  if (age >= 55) {
    m["methodical"] = 0;
    for (auto [k, v] : {std::pair{"spontaneous", -20}, {"party_loving", -25}, {"patient", 15}, {"proper", 15}})
      add(k, v);
  }
  if (!npc.Male) {
    add("empathetic", 10);
    add("aggressive", -10);
    add("affectionate", 10);
    // Ages 1 to 17 match none of these branches and get no change to flirtatious or sexual here.
    if (age == 0 || (age >= 18 && age <= 34)) {
      add("flirtatious", 30);
      add("sexual", 25);
      add("attention_seeking", 10);
    } else if (age >= 35 && age <= 49) {
      add("flirtatious", 18);
      add("sexual", 18);
    } else if (age >= 50) {
      add("flirtatious", 5);
      add("sexual", 8);
    }
  }
  // Any answer other than "low" or "high" leaves the values as they are.
  std::string wealth = npcs::wealthOf(npc, 0);
  if (wealth == "low") {
    add("frugal", 25);
    add("proper", -10);
  } else if (wealth == "high") {
    for (auto k : {"materialistic", "status_seeking", "fashion_conscious"}) add(k, 20);
    add("proper", 15);
    add("ambitious", 15);
  }
  // Groups are compared in upper case. GANG may stand anywhere in the name, while DEALER and
  // CRIMINAL must be the whole name.
  std::string g = upper(npc.Group);
  if (contains(g, "GANG") || g == "DEALER" || g == "CRIMINAL")
    for (auto [k, v] : {std::pair{"crime_loving", 55},
                        {"aggressive", 35},
                        {"hot_tempered", 30},
                        {"friendly", -35},
                        {"trusting", -30},
                        {"proper", -25}})
      add(k, v);
  if (npc.Police) {
    add("crime_loving", -60);
    add("authoritative", 40);
    add("trusting", -25);
  }
  // socialSeed gets the add callback, so its changes pass through the same bounds as the others.
  socialSeed(add, npc);
  return m;
}

// A stored set smaller than the table is laid over the seed, so traits it lacks still get a value
// and stored ones win. A set at least as large as the table is returned as it is.
TraitMap traitsOfRaw(const npcs::NPC& npc) {
  if (npc.TraitVals.empty()) return seededTraits(npc);
  if (npc.TraitVals.size() < traitDefs().size()) {
    TraitMap m = seededTraits(npc);
    for (const auto& [k, v] : npc.TraitVals) m[k] = v;
    return m;
  }
  return npc.TraitVals;
}

TraitMap traitsOf(const npcs::NPC& npc) {
  // Values set by hand are not aligned, so what was entered is what the prompts use.
  if (npc.TraitsByHand) return traitsOfRaw(npc);
  return *alignTraits(traitsOfRaw(npc), npc);
}

// Names the n strongest traits in words, strongest first; a negative n sets no limit. Values
// between -34 and 34 are too mild to mention. A patient of -47 reads "quite impatient (-47)", a
// hot_tempered of 82 "extremely hot-tempered (+82)".
std::string traitsLens(int n, const npcs::NPC& npc) {
  TraitMap t = traitsOf(npc);
  struct Kept {
    const TraitDef* def;
    std::int64_t v;
  };
  std::vector<Kept> kept;
  for (const auto& d : traitDefs())
    if (std::int64_t v = traitValue(t, d.Key); std::abs(v) >= 35) kept.push_back({&d, v});
  // The stable sort keeps equally strong traits in table order, so the same person gets the same
  // text each time.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Kept& a, const Kept& b) { return std::abs(a.v) > std::abs(b.v); });
  if (n >= 0 && kept.size() > static_cast<std::size_t>(n)) kept.resize(static_cast<std::size_t>(n));
  if (kept.empty()) return "even-keeled: no extreme traits";
  std::vector<std::string> phrases;
  for (const auto& k : kept) {
    std::int64_t a = std::abs(k.v);
    const char* intensity = a >= 80 ? "extremely" : a >= 60 ? "very" : a >= 45 ? "quite" : "somewhat";
    char value[16];
    std::snprintf(value, sizeof value, "%+lld", static_cast<long long>(k.v));
    phrases.push_back(std::string(intensity) + " " + lowerAscii(k.v > 0 ? k.def->Pos : k.def->Neg) + " (" + value +
                      ")");
  }
  return join(phrases, ", ");
}

// Scales a base chance by drink and by the two social traits. With p 0.5, talkative 50,
// extroverted 25 and a drink factor of 1 it is 0.5 x (1 + 0.3 + 0.1) = 0.7. The bounds mean that
// nobody is certain to talk or to stay silent; even a p of 0 gives 0.05.
double talkChance(double p, const npcs::NPC& npc) {
  TraitMap t = traitsOf(npc);
  double result = p * portOf<PluginsPort>()->drunkChatter(npc.Key) *
                  (1 + 0.6 * traitValue(t, "talkative") / 100.0 + 0.4 * traitValue(t, "extroverted") / 100.0);
  return std::clamp(result, 0.05, 0.95);
}

// Talkative decides first; introversion counts only when talkative lies between -24 and 24. At
// talkative 30 and extroverted -80 the person is still called talkative. The strong thresholds
// must be tested before the milder ones, which would otherwise catch their cases. Empty means
// there is nothing special to say.
std::string talkStyle(const npcs::NPC& npc) {
  TraitMap tr = traitsOf(npc);
  std::int64_t t = traitValue(tr, "talkative"), e = traitValue(tr, "extroverted");
  if (t >= 60)
    return "You're very talkative: your lines run to the long end (up to two full sentences), you add a detail or a "
           "story, and you often ask a question back.";
  if (t >= 25) return "You're talkative: a sentence or two, and now and then a question back.";
  if (t <= -60)
    return "You're very reserved: as few words as possible, often a single word or a short phrase, and you almost "
           "never ask anything back.";
  if (t <= -25) return "You're reserved: short lines, and you rarely ask questions.";
  if (e <= -50) return "You're introverted: short lines, you don't start conversations.";
  return {};
}

// Lines such as "friendly: +Friendly / -Unfriendly"; the keys shown are the ones parseTraits
// recognises.
std::string traitKeysText() {
  std::string out;
  for (const auto& d : traitDefs()) out += d.Key + ": +" + d.Pos + " / -" + d.Neg + "\n";
  return out;
}

// Reads a model's answer leniently about names but strictly about values. Gives none for empty
// input, for anything but a JSON object, and when no known trait is named, so that the caller can
// fall back to the seed.
std::optional<TraitMap> parseTraits(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  auto parsed = parseJsonText(bytes);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  // Runs before anything is taken over: a single value that is not a number rejects the whole
  // answer, even under an unknown name.
  for (const auto& [k, v] : parsed->items())
    if (!v.is_number()) return std::nullopt;
  TraitMap out;
  for (const auto& [name, v] : parsed->items()) {
    // Brings the name into key form, so "Thrill Seeker" and "thrill-seeker" both find
    // thrill_seeker.
    std::string n = lowerAscii(trimSpace(name));
    for (char& c : n)
      if (c == '-' || c == ' ') c = '_';
    std::string key;
    // Read as a double so that fractions reach the final rounding: 12.5 becomes 13, and 250 is cut
    // to 100.
    double value = v.get<double>();
    if (isTraitKey(n)) key = n;
    else {
      // A trait named by its opposite is stored under the trait's own key with the sign turned:
      // "Cautious Driver": 40 becomes reckless_driver -40.
      for (const auto& d : traitDefs()) {
        std::string neg = lowerAscii(d.Neg), both = neg;
        for (char& c : neg)
          if (c == ' ') c = '_';
        for (char& c : both)
          if (c == ' ' || c == '-') c = '_';
        if (neg == n || both == n) {
          key = d.Key;
          value = -value;
          break;
        }
      }
    }
    // Names that match no trait are skipped without spoiling the rest.
    if (key.empty()) continue;
    // A key named twice (as itself and by its opposite): the entry read last wins, in the reply's order.
    out[key] = static_cast<std::int64_t>(std::clamp(std::round(value), -100.0, 100.0));
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// A rating that covers only some traits keeps its numbers, because try_emplace adds just the keys
// it lacks. Without a rating the whole seed is returned.
TraitMap fillTraits(std::optional<TraitMap> rating, const npcs::NPC& npc) {
  TraitMap seed = seededTraits(npc);
  if (!rating) return seed;
  for (const auto& [k, v] : seed) rating->try_emplace(k, v);
  return *rating;
}

}  // namespace corvane::persona
