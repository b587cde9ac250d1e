/*
 * Turns a person's stored record and the current world snapshot into the prose blocks that
 * describe who they are and how they talk. bioText puts the quirk section after bioTextBase, which
 * picks one of three layouts by whether the record holds a full biography, a quick one or neither.
 * speechStyleFor joins a style from speechStyleBase with the tone from voiceManner.
 * speechStyleBase takes the biography's own style when there is one, filtered by tameSignatures,
 * and otherwise builds one from wealth, job, place and group, with placeWords supplying the place.
 * workplaceHint stands apart and works from the live ped and its nearest place alone.
 */
#include "program/persona/persona_text.h"

#include "program/base/port.h"
#include "program/base/regex.h"
#include "program/gamedata/data.h"
#include "program/link/snapshot.h"
#include "program/npcs/groups.h"
#include "program/npcs/homes.h"
#include "program/npcs/npclines.h"
#include "program/persona/pedfacts.h"
#include "program/persona/places.h"
#include "program/persona/quirks.h"
#include "program/persona/textutil.h"
#include "program/persona/traits.h"
#include "program/persona/vehicles_port.h"

namespace corvane::persona {
namespace {

// Accepts an address stored as a plain string or as an object. The keys are tried in order and a
// key whose value is not a string is passed over, so a number under "address" still lets "Address"
// or "text" answer. Anything else gives an empty string.
std::string addressText(const Json& address) {
  if (address.is_string()) return address.get<std::string>();
  if (address.is_object()) {
    for (const char* key : {"address", "Address", "text"})
      if (auto it = address.find(key); it != address.end() && it->is_string()) return it->get<std::string>();
  }
  return {};
}

// Only a JSON true counts. The type is tested before get<bool>, which throws on other types, so
// the string "true" or the number 1 reads as false.
bool addressFlag(const Json& address, const char* key) {
  if (!address.is_object()) return false;
  auto it = address.find(key);
  return it != address.end() && it->is_boolean() && it->get<bool>();
}

std::string addressHometown(const Json& address) {
  if (!address.is_object()) return {};
  auto it = address.find("hometown");
  return it != address.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string nicknamesSection(const npcs::NPC& npc) {
  if (npc.Nicknames.empty()) return {};
  std::string body;
  for (const auto& [key, nick] : npc.Nicknames) {  // a map: sorted by person key
    // The map key stands in for a missing Who, so each line still says whom the nickname is for.
    body += "- " + (nick.Who.empty() ? key : nick.Who) + ": \"" + nick.Name + "\"";
    if (!nick.Reason.empty()) body += " (" + nick.Reason + ")";
    body += "\n";
  }
  return "### What you call people\n" + body;
}

// Hometown is tested before its section is built because the visiting suffix would make the text
// non-empty even with no town stored.
std::string quickBioText(const npcs::QuickBio& q) {
  return section("Occupation", q.Occupation) + section("Personality", q.Personality) +
         (q.Hometown.empty() ? "" : section("From", q.Hometown + " (visiting Vice City)")) +
         section("Background", q.Background) + section("Speech style", q.SpeechStyle) +
         section("Talks about", q.TalksAbout) + section("Never talks about", q.Avoid);
}

// A full biography wins when the record has both kinds. The quick one is used only while Bio is
// unset.
std::string bioTextBase(const npcs::NPC& npc) {
  if (!npc.Bio && npc.Quick)
    return "## " + npc.Name + "\n" + npcs::describePersona(npc) + "\n" + quickBioText(*npc.Quick) +
           nicknamesSection(npc);
  // With no biography at all there is no name heading and no nickname section, and this is the one
  // layout that spells out police duty.
  if (!npc.Bio) {
    std::string out = npcs::describePersona(npc) + "\n";
    if (npc.Police) out += "You are a Vice City police officer (VCPD) on duty.\n";
    return out;
  }
  // The two returns above have dealt with each record lacking a Bio, so the dereference holds from
  // here on.
  const npcs::Bio& b = *npc.Bio;
  std::string out = "## " + npc.Name + "\n";
  out += section("What the game made you", npc.PedType);
  // The vehicles port is asked only when the record holds a car.
  if (!npc.Car.is_null()) out += section("Your car", portOf<VehiclesPort>()->carText(npc));
  out += section("Summary", b.Summary) + section("Occupation", b.Occupation) + section("Personality", b.Personality) +
         section("Background", b.Background) + section("Appearance", b.Appearance) + section("Skills", b.Skills) +
         section("Relationships", b.Relationships) + section("Aspirations", b.Aspirations) +
         section("Speech style", b.SpeechStyle);
  out += "### Traits (the lens for everything: what you notice, how you judge it, what you say and how, what you "
         "remember)\n" +
         traitsLens(12, npc) + "\n";
  out += nicknamesSection(npc);
  if (!b.Address.is_null()) {
    std::string text = addressText(b.Address);
    std::string home;
    // Homeless is tested before visitor, so a record with both flags reads as homeless. A plain
    // string address has no flags and ends in the "You live at" form.
    if (addressFlag(b.Address, "homeless")) home = text + " (homeless)";
    else if (addressFlag(b.Address, "visitor")) {
      home = "You're visiting Vice City";
      // The town is optional: with "Ohio" the line opens "You're visiting Vice City from Ohio:
      // you're staying at", and without it the "from" part drops out.
      if (std::string town = addressHometown(b.Address); !town.empty()) home += " from " + town;
      home += ": you're staying at " + text + ".";
    } else home = "You live at " + text + ".";
    out += section("Home", home);
  }
  out += section("Born", b.DateOfBirth);
  return out;
}

std::string bioText(const npcs::NPC& npc) { return bioTextBase(npc) + quirkSection(npc); }

// Guesses from the snapshot whether a person works where they stand. An empty result means no
// hint: no world, no places loaded, a person not in the snapshot, or nothing businesslike close
// by.
std::string workplaceHint(std::string_view id) {
  auto world = currentWorld();
  if (!world || places().empty()) return {};
  const Ped* ped = world->ped(id);
  if (!ped) return {};
  auto near = nearestPlaces(1, ped->X, ped->Y);
  if (near.empty()) return {};
  const Place& place = *near[0].first;
  double distance = near[0].second;
  std::string name = place.Name, cat = lowerAscii(place.Category);
  // The service group is settled before the category and distance filter, so these people get a
  // hint wherever they stand. Distance only decides whether the business is named: at 70 it is, at
  // 71 the wording stays general.
  if (npcs::groupName(static_cast<std::uint32_t>(ped->Grp)) == "REL_SERVICE") {
    if (distance <= 70) return "The game lists them as service staff, at " + name + " (" + cat + "): they work there.";
    return "The game lists them as service staff: they work at the business right here.";
  }
  // Compared whole and case-sensitively with the place's category as stored, not with the
  // lower-cased copy made for the text. A category missing here gives no hint outside the service
  // group.
  static const char* kinds[] = {"Shops",
                                "Food & Drink",
                                "Gas Stations",
                                "Hotels & Motels",
                                "Services",
                                "Entertainment & Leisure",
                                "Industrial & Utilities",
                                "Emergency & Government",
                                "Businesses & Other"};
  bool business = false;
  for (const char* k : kinds) business = business || place.Category == k;
  if (distance > 70 || !business) return {};
  // An absent interior and interior 0 both count as outdoors.
  bool indoors = ped->Int && *ped->Int > 0;
  // The wording weakens with the evidence: indoors with a scenario, then indoors alone, then a
  // scenario outdoors, then mere nearness. The combined case must stay first or the indoor test
  // would swallow it.
  if (indoors && ped->Scen)
    return "Inside " + name + " (" + cat +
           "), standing at a fixed spot doing a routine: almost certainly works there "
           "(staff, clerk, cashier, attendant, bartender...).";
  if (indoors) return "Inside " + name + " (" + cat + "): a customer or someone who works there.";
  if (ped->Scen) return "Outside " + name + " (" + cat + "), doing a routine on the spot: may work there or nearby.";
  return "Near " + name + " (" + cat + ").";
}

// Rewrites the signature phrase sentence and leaves other text alone. "Calm. Signature phrases:
// 'hey you', 'my back hurts'." becomes "Calm. Signature phrases: 'hey you'.", as the second phrase
// holds banned words.
std::string tameSignatures(std::string_view style) {
  // Group 1 is the lead-in, group 2 the phrases up to the next period or the end of the text, and
  // group 3 that period if present. Groups 1 and 3 are put back around the kept phrases.
  static const Regex lead(R"((?i)(signature (?:phrases|lines|sayings)\s*(?:include)?\s*:?\s*)([^.]*)(\.?))");
  // A comma separates only with a quotation mark on both sides, so 'well, well' stays one phrase.
  static const Regex separator(R"(['\x{2019}"\x{201D}]\s*,\s*(?:and\s+)?['\x{2018}"\x{201C}])");
  // Whole words in either case. One hit drops the entire phrase, while "myth" does not count as
  // "my".
  static const Regex banned(
      R"((?i)\b(my|levels?|sugar|glucose|insulin|meds?|pills?|numbers?|steps?|diet|gym|workout|sore|tired|back|knees?|blood|doctor|watch|thick|health|weight|calories|sleep)\b)");
  return lead.replaceAll(style, [](const RegexMatch& m) -> std::string {
    std::string phrases = trimmed(m.view(2));
    // Quotation marks at the ends: straight or opening ones in front, straight or closing ones behind.
    for (bool again = true; again;) {
      // A removed mark can expose another that this pass has already tried: with '" in front, the
      // single quote goes first and the double quote needs a second pass.
      again = false;
      for (std::string_view q : {"\"", "'", "\u201c", "\u2018"})
        if (phrases.starts_with(q)) {
          // The erase takes the mark's own length, since a curly quote is several bytes long.
          phrases.erase(0, q.size());
          again = true;
        }
    }
    for (bool again = true; again;) {
      again = false;
      for (std::string_view q : {"\"", "'", "\u201d", "\u2019"})
        if (phrases.ends_with(q)) {
          phrases.erase(phrases.size() - q.size());
          again = true;
        }
    }
    // The phrases between the separators, at most three kept.
    std::vector<std::string> pieces;
    // Start of the piece being read. Each separator closes a piece there and moves it past itself.
    std::size_t last = 0;
    separator.forEachMatch(phrases, [&](const RegexMatch& s) {
      pieces.push_back(phrases.substr(last, s.position() - last));
      last = s.end();
    });
    // The text after the last separator, or all of it when there was none.
    pieces.push_back(phrases.substr(last));
    std::vector<std::string> kept;
    for (const auto& piece : pieces) {
      // The limit counts kept phrases, so a rejected one does not use up a place.
      if (kept.size() >= 3) break;
      std::string p = trimmed(piece);
      if (p.empty()) continue;
      // Counts the steps from space to non-space, so a run of spaces does not add words.
      std::size_t words = 0;
      bool inWord = false;
      for (char c : p) {
        bool space = c == ' ' || c == '\t' || c == '\n';
        if (!space && !inWord) ++words;
        inWord = !space;
      }
      if (words > 4 || banned.find(p)) continue;
      kept.push_back("'" + p + "'");
    }
    // With nothing kept, the lead-in and its period go too, rather than leaving a list with no
    // entries.
    if (kept.empty()) return "";
    return m.str(1) + join(kept, ", ") + m.str(3);
  });
}

// The words are meant for substring tests such as those in speechStyleBase, hence the lower case
// and the plain joining of district, region and name. Without a world the result is empty and no
// place test matches.
std::string placeWords(std::string_view id, const npcs::NPC& npc) {
  auto world = currentWorld();
  if (!world) return "";
  // A person out of sight is placed where the player is: that is where they would be talked to. Inside
  // or out is the player's either way: the snapshot knows the interior of the player alone for sure.
  const Player& me = world->PlayerState;
  double x = me.X, y = me.Y;
  // An empty id means the record's own. Finding the ped replaces only the position.
  if (const Ped* p = world->ped(id.empty() ? std::string_view(npc.ID) : id)) {
    x = p->X;
    y = p->Y;
  }
  std::string words = describeLocation(me.Interior > 0, x, y);
  auto near = nearestPlaces(1, x, y);
  if (!near.empty() && near[0].second < 2500) {
    const Place& place = *near[0].first;
    words += " " + place.District + " " + place.Region + " " + place.Name;
  }
  return lowerAscii(words);
}

// The first source that applies decides: the biography's style, then the educated voice, then a
// mix of phrases. A style of blanks alone counts as absent.
std::string speechStyleBase(std::string_view id, const npcs::NPC& npc) {
  if (npc.Bio && !trimmed(npc.Bio->SpeechStyle).empty()) return tameSignatures(npc.Bio->SpeechStyle);
  std::string group = upper(npc.Group);
  std::string place = placeWords(id, npc);
  // Matches anywhere in the occupation, so "retired lawyer" counts. The pattern is lower case,
  // which is why the occupation is lowered first.
  static const Regex educated("lawyer|attorney|judge|surgeon|doctor|physician|dentist|executive|ceo|banker|"
                              "broker|investor|consultant|engineer|architect|professor|accountant|analyst");
  // Returns at once, so a wealthy or educated person gets no group, street or police phrase.
  if (npcs::wealthOf(npc, 0) == "high" || educated.find(lowerAscii(npc.Occupation))) {
    std::string out = "educated and concise: precise words, full sentences, little slang, swears rarely and pointedly";
    if (contains(place, "little cuba")) out += "; a light Cuban-American accent, a Spanish word now and then";
    return out + ".";
  }
  // Gathers at most one place phrase and one from the group table, then the street and police
  // phrases where they apply. A "dealer" in Little Cuba gets the Cuban-American phrase and the
  // street slang, joined by "; ".
  std::vector<std::string> phrases;
  // The first matching place wins. The short "key" can turn up inside other words, so it comes
  // after the longer names above it.
  if (contains(place, "little cuba"))
    phrases.push_back(
        "Cuban-American English, warm and quick, a Spanish word now and then (oye, mira, chico), not every line");
  else if (contains(place, "la perle"))
    phrases.push_back(
        "Haitian or Caribbean English, a krey\u00f2l or patois word slipping in now and then (sak pase, wah gwan)");
  else if (containsAny(place, {"ocean beach", "washington beach", "vice beach"}))
    phrases.push_back("easygoing beach-town talk, relaxed, a bit tourist-weary");
  else if (containsAny(place, {"ambrosia", "port gellhorn", "hamlet", "county"}))
    phrases.push_back("Southern drawl, y'all, ain't, fixin' to, dropped g's");
  else if (contains(place, "key")) phrases.push_back("laid-back Keys boat-bum drawl, man, brother, no rush");
  else if (containsAny(place, {"rockridge", "southside", "salton"}))
    phrases.push_back("street talk, AAVE grammar (ain't, finna, gonna), slang now and then, not in every line");
  else if (containsAny(place, {"tequesta", "bayside", "decor"}))
    phrases.push_back("polished and trendy: well-spoken, a fashionable word once in a while");
  // Names are compared whole with the upper-cased group. No name stands in two rows, and a
  // repeated one would have no effect in the later row because the search stops at the first hit.
  static const std::vector<std::pair<std::vector<std::string_view>, std::string_view>> groups = {
      {{"RURAL", "REDNECKS"}, "Southern/rural drawl: y'all, ain't, fixin' to, dropped g's"},
      {{"JUNKIES", "TWEAKERS"}, "wired and jumpy or slurred and drifting, paranoid, mid-sentence topic changes"},
      {{"TOURIST", "TOURIST_YOUNG", "TOURIST_MID_OLD"},
       "an out-of-towner: tourist talk, wide-eyed or entitled, their own hometown accent, not Vice City slang"},
      {{"NEW_MONEY", "SNOBBY_FASHIONABLE"}, "flashy new-money talk: brands, the right spots, a little showy"},
      {{"OLD_MONEY"}, "old money: clipped, polished vocabulary, quietly superior"},
      {{"REL_GUARD", "REL_BOUNCER"}, "door/security talk: short commands, 'move along', 'not tonight', unimpressed"},
      {{"CITY_URBAN", "VICECITY_LOCALS"}, "born-and-raised Vice City street talk"},
      {{"REL_BOATING"}, "marina/boat talk: laid-back, salty, weather and fish"},
      {{"REL_SERVICE"},
       "at work: customer-service voice that cracks into their real one fast; knows the prices and the rules here"},
      {{"BODY_BUILDER"}, "gym talk: gains, reps, protein, confident and upbeat"},
      {{"SHABBY_HOMELESS"}, "street-worn: rambling or blunt, asks for change, sharp about who's a mark"},
      {{"REL_CONSTRUCTION"}, "job-site talk: blunt, crude humour, complaining about the foreman and the heat"},
  };
  for (const auto& [names, phrase] : groups) {
    bool hit = false;
    for (auto n : names) hit = hit || group == n;
    if (hit) {
      phrases.emplace_back(phrase);
      break;
    }
  }
  // "GANG" may stand anywhere in the group name, while the other three must match exactly.
  if (contains(group, "GANG") || group == "DEALER" || group == "CRIMINAL" || group == "REL_PILL_GANG")
    phrases.push_back("hard street slang, swearing, short with strangers");
  if (npc.Police) phrases.push_back("cop talk: clipped, commanding, sir/buddy, procedural with a mean streak");
  // The local voice is only a fallback for when no place, group, street or police phrase was
  // added.
  if (phrases.empty())
    phrases.push_back("Vice City local: casual and friendly, contractions and dropped g's, swears now and then");
  return join(phrases, "; ") + ".";
}

// Age matters for men only: 34 gets the young line and 35 the grown one.
std::string voiceManner(const npcs::NPC& npc) {
  std::string out;
  if (npc.Male && npc.Age < 35)
    out = "Young guy, but a pet word like 'bro' only once in a while, never every sentence.";
  else if (npc.Male)
    out = "Talks like a grown man his age: plain and steady, no teenage slang, never 'bro' in every sentence.";
  else
    out = "Delivery: warm and sweet, soft-spoken, kind (unless scared or angry). Sweet is the tone, not pet names: no "
          "sweetheart, honey, babe or sweetie as a habit.";
  // Only a clear leaning is put in words. Values from -39 to 39 add nothing.
  std::int64_t proper = traitValue(traitsOf(npc), "proper");
  if (proper >= 40) out += " Proper: clean language and good manners.";
  else if (proper <= -40) out += " Crude: coarse words come easy.";
  return out;
}

std::string speechStyleFor(std::string_view id, const npcs::NPC& npc) {
  // The base can come back empty, when a biography's style was just a signature sentence with no
  // phrase kept. Trimming then removes the joining space.
  return trimmed(speechStyleBase(id, npc) + " " + voiceManner(npc));
}

}  // namespace corvane::persona
