/*
 * Makes, stores and looks up phone numbers for the people in the NPC store. phoneOf does the
 * making: homeText gathers words about the home, areaOf finds a known place in them, areaCodeFor
 * turns that place or the visitor's kind into an area code, and random digits are drawn until the
 * number is free. The shared NumberIndex records the numbers taken, and its mutex is held from the
 * first look to the reservation. The Phone in the record has the last word, and npcByPhone
 * searches the records, not the index.
 */
#include "program/npcs/phonenumbers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "program/base/program.h"
#include "program/base/random.h"
#include "program/base/text.h"
#include "program/gamedata/data.h"
#include "program/npcs/homes.h"
#include "program/npcs/npcstore.h"

namespace corvane::npcs {
namespace {

struct AreaCodes {
  std::string_view primary;
  std::vector<std::string_view> extra;
};

// Every name in kSearchOrder and every place in kAliases must be a key here, because areaCodeFor
// looks the place up with at(), which throws on a missing key.
const std::unordered_map<std::string_view, AreaCodes>& areaCodesByPlace() {
  static const std::unordered_map<std::string_view, AreaCodes> table{
      {"Belpoint", {"239", {}}},
      {"Watson Bay", {"352", {}}},
      {"Vice City", {"305", {"786", "645"}}},
      {"Vice Beach", {"786", {"305", "645"}}},
      {"Vice-Dale County", {"305", {"786", "645"}}},
      {"Hamlet", {"305", {"786"}}},
      {"Leonida Keys", {"305", {"786", "645"}}},
      {"Mariana County", {"305", {"786", "239"}}},
      {"Port Gellhorn", {"850", {"448", "813", "656", "727"}}},
      {"Kelly County", {"239", {"941", "813", "656"}}},
      {"Capri", {"863", {"239"}}},
      {"Belville", {"239", {"352"}}},
      {"Ambrosia", {"863", {"407", "689"}}},
      {"Lake Leonida", {"863", {"561", "728"}}},
      {"Grassrivers", {"239", {"305", "863"}}},
      {"Leonard County", {"954", {"754", "561", "728", "772", "321"}}},
      {"Waning Sands", {"954", {"754"}}},
      {"North Beaches", {"561", {"728"}}},
      {"Mount Kalaga", {"386", {"352", "850"}}},
      {"Lummox County", {"904", {"324", "386"}}},
  };
  return table;
}

// The left side must be in lower case, since areaOf searches for it as written in lowered text.
constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
    {"ocean beach", "Vice Beach"}, {"washington beach", "Vice Beach"}, {"vice beach", "Vice Beach"},
    {"keys", "Leonida Keys"},      {"leonida keys", "Leonida Keys"},   {"grassriver", "Grassrivers"},
    {"glades", "Grassrivers"},
};

// The first name found wins, so the order decides when a text names two places: "Vice City" stands
// last, and "Vice Beach, Vice City" gives "Vice Beach".
constexpr std::string_view kSearchOrder[] = {"Vice Beach",       "Leonida Keys",   "Port Gellhorn", "Watson Bay",
                                             "Lake Leonida",     "Mount Kalaga",   "Waning Sands",  "North Beaches",
                                             "Vice-Dale County", "Leonard County", "Lummox County", "Kelly County",
                                             "Mariana County",   "Grassrivers",    "Ambrosia",      "Belpoint",
                                             "Belville",         "Capri",          "Hamlet",        "Vice City"};

// None of these codes appears in areaCodesByPlace(), so a tourist or snowbird never gets a local
// one. A code added to either table should keep that so.
constexpr std::string_view kOutOfState[] = {"212", "917", "312", "773", "404", "678", "617", "713", "214", "702",
                                            "213", "310", "415", "202", "215", "313", "504", "615", "704", "206"};

// The number index: ten digits -> holder's key. Built at the first number made in a run, never emptied.
struct NumberIndex {
  std::mutex mutex;  // guards used and built
  std::unordered_map<std::string, std::string> used;
  bool built = false;
};

std::string digitsOf(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

// The district and region of the place nearest to (x, y) when it lies within 3,000 m.
void addNearestWords(std::vector<std::string>& words, double x, double y) {
  // Exactly (0, 0) counts as no recorded position; without this check it would be matched with a
  // place near the origin.
  if (x == 0 && y == 0) return;
  const Place* nearest = nullptr;
  double best = 0;
  for (const Place& place : places()) {
    double d = std::hypot(place.X - x, place.Y - y);
    if (!nearest || d < best) nearest = &place, best = d;
  }
  if (nearest && best < 3000) {
    words.push_back(nearest->District);
    words.push_back(nearest->Region);
  }
}

// The words of one stored address: its text, district and building, and the nearest place's.
bool addAddressWords(std::vector<std::string>& words, const Json& address) {
  // The result says whether the address was an object, not whether it held words: an object
  // without fields still keeps homeText from falling back to the last position.
  if (!address.is_object()) return false;
  auto text = [&](const char* key) {
    auto it = address.find(key);
    return it != address.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  auto number = [&](const char* key) {
    auto it = address.find(key);
    return it != address.end() && it->is_number() ? it->get<double>() : 0.0;
  };
  words.push_back(text("text"));
  words.push_back(text("district"));
  words.push_back(text("building"));
  addNearestWords(words, number("x"), number("y"));
  return true;
}

// The caller must hold index.mutex. The records are read once, and phoneOf adds later numbers
// itself. Stored numbers without exactly ten digits are left out; if two records share a number,
// the one read last is kept as its holder.
void buildUsedNums(NumberIndex& index) {
  if (index.built) return;
  const auto numbers = pickFromNPCs([](const NPC& npc) {
    std::string digits = digitsOf(npc.Phone);
    return digits.size() == 10 ? std::optional(std::pair{std::move(digits), npc.Key}) : std::nullopt;
  });
  for (const auto& [digits, key] : numbers) index.used[digits] = key;
  index.built = true;
}

void addOnce(std::vector<std::string>& list, const std::string& key) {
  if (std::ranges::find(list, key) == list.end()) list.push_back(key);
}

}  // namespace

std::string homeText(const NPC& npc) {
  std::vector<std::string> words;
  bool any = false;
  if (npc.Bio) any = addAddressWords(words, npc.Bio->Address) || any;
  // The call stands before the || so that it always runs; with any in front, a biography address
  // would keep the quick biography's home out of the text.
  if (npc.Quick) any = addAddressWords(words, npc.Quick->Home) || any;
  if (!any) addNearestWords(words, npc.LastPos[0], npc.LastPos[1]);
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) out += (i ? " " : "") + words[i];
  return out;
}

// Looks for plain substrings in any letter case, the aliases before the full names: "12 Ocean
// Beach Drive, Vice City" gives "Vice Beach" through its alias, although "Vice City" is in the
// text too.
std::string areaOf(std::string_view text) {
  std::string lower = lowerAscii(text);
  for (const auto& [alias, place] : kAliases)
    if (lower.find(alias) != std::string::npos) return std::string(place);
  for (std::string_view name : kSearchOrder)
    if (lower.find(lowerAscii(name)) != std::string::npos) return std::string(name);
  return {};
}

std::string areaCodeFor(const NPC& npc) {
  std::string kind = visitorKind(npc);
  if (kind == "tourist" || kind == "snowbird") return std::string(kOutOfState[randomBelow(std::size(kOutOfState))]);
  if (kind == "international") {
    // Draws again while the code is a primary or extra code of some place, so 305 is rejected and
    // an international visitor never looks local.
    while (true) {
      std::string code = fmt::format("{}{}{}", randomBetween(2, 9), randomBetween(0, 9), randomBetween(0, 9));
      bool local = false;
      for (const auto& [place, codes] : areaCodesByPlace())
        local = local || codes.primary == code || std::ranges::find(codes.extra, code) != codes.extra.end();
      if (!local) return code;
    }
  }
  std::string place = areaOf(homeText(npc));
  if (place.empty()) place = "Vice City";
  const AreaCodes& codes = areaCodesByPlace().at(place);
  // A draw below 0.3 picks one of the extra codes: Vice Beach then gives 305 or 645, and otherwise
  // 786. A place without extra codes, such as Belpoint, gives its primary one every time.
  if (!codes.extra.empty() && randomUnit() < 0.3) return std::string(codes.extra[randomBelow(codes.extra.size())]);
  return std::string(codes.primary);
}

std::string phoneOf(std::string_view id) {
  auto found = personaOrNPC(id);
  if (!found) return {};
  NPC npc = std::move(*found);
  if (!npc.Phone.empty()) return npc.Phone;
  std::string digits;
  {
    auto& index = part<NumberIndex>();
    // Held across the index build, the draw and the reservation, so two tasks can't take the same
    // free number. It is released before the record is written.
    std::lock_guard lock(index.mutex);
    buildUsedNums(index);
    std::string area = areaCodeFor(npc);
    do {
      // Area 305 with draws 4, 7 and 32 gives 3054070032, shown as (305) 407-0032. The zero
      // padding keeps the length at ten digits, which the substr calls below and buildUsedNums
      // rely on.
      digits = area + fmt::format("{}{:02d}", randomBetween(2, 9), randomBetween(0, 99)) +
               fmt::format("{:04d}", randomBetween(0, 9999));
    } while (index.used.contains(digits));
    index.used[digits] = npc.Key;
  }
  std::string number = "(" + digits.substr(0, 3) + ") " + digits.substr(3, 3) + "-" + digits.substr(6);
  std::string result = number;
  withNPC(npc.Key, [&](NPC& record) {
    // Another task may have stored a number since the copy was read. The stored one then wins and
    // is returned, while the number drawn here stays reserved in the index.
    if (record.Phone.empty()) record.Phone = number;
    else result = record.Phone;
  });
  return result;
}

std::optional<NPC> npcByPhone(std::string_view number) {
  std::string wanted = digitsOf(number);
  // "1-305-407-0032" has eleven digits and loses its leading 1; the ten left are compared whole.
  // "407-0032" has seven and matches the end of a stored number, so several people may fit and the
  // newest is taken.
  if (wanted.size() == 11 && wanted.front() == '1') wanted.erase(0, 1);
  if (wanted.size() != 10 && wanted.size() != 7) return std::nullopt;
  return newestNPCWhere([&](const NPC& npc) {
    std::string digits = digitsOf(npc.Phone);
    return !digits.empty() &&
           (digits == wanted || (wanted.size() == 7 && digits.size() >= 7 && digits.ends_with(wanted)));
  });
}

void learnNumbers(std::string_view first, std::string_view second) {
  // Both ids are turned into record keys first, so the lists hold keys, and two ids of one person
  // are seen as equal and change nothing.
  std::string a = npcSnapshot(first).Key, b = npcSnapshot(second).Key;
  if (a.empty() || b.empty() || a == b) return;
  phoneOf(a);
  phoneOf(b);
  withNPC(a, [&](NPC& npc) { addOnce(npc.Numbers, b); });
  withNPC(b, [&](NPC& npc) { addOnce(npc.Numbers, a); });
}

std::string numbersText(std::string_view id) {
  NPC npc = npcSnapshot(id);
  std::vector<std::string> parts;
  // phoneOf may make and store the person's number here, so building this text can change the
  // record. The contacts below get none made: those without a number are left out.
  if (!npc.Key.empty()) parts.push_back("Your own number: " + phoneOf(npc.Key));
  for (const std::string& key : npc.Numbers) {
    auto other = personaOrNPC(key);
    if (other && !other->Phone.empty()) parts.push_back(other->Name + ": " + other->Phone);
  }
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "; " : "") + parts[i];
  return out;
}

}  // namespace corvane::npcs
