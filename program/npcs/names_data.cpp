/*
 * Holds the fixed tables that names, jobs and traits are drawn from, and the words that cannot be
 * part of a game name. The tables are compile-time arrays of views on string literals, so the
 * spans handed out stay valid for the whole run and need no lock. pickFirstName takes a table from
 * firstNamesByBackground and indexes it by seed, which makes the order and length of a table part
 * of the result: a changed table gives the same seed a different name. isGenericWord serves
 * gameNameFor through a set built on first use.
 */
#include "program/npcs/names_data.h"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace corvane::npcs {
namespace {

using Names = std::string_view;

// clang-format off
constexpr Names latinoMen[] = {
    "Luis", "Carlos", "Hector", "Miguel", "Javier", "Rico", "Victor", "Manny", "Omar", "Junior", "Alejandro",
    "Diego", "Jorge", "Rafael", "Ernesto", "Pedro", "Raul", "Andres", "Julio", "Fernando", "Ramon", "Esteban",
    "Yandel", "Osvaldo", "Reinaldo", "Yoel", "Alvarez", "Reyes", "Delgado", "Hernandez", "Castillo", "Santos",
    "Diaz", "Morales", "Vargas", "Rivera", "Mendez", "Gomez", "Pena", "Cruz", "Ortiz"};
constexpr Names latinoWomen[] = {
    "Maria", "Rosa", "Carmen", "Lucia", "Elena", "Marisol", "Sofia", "Yesenia", "Daniela", "Gabriela",
    "Valentina", "Ximena", "Adriana", "Lourdes", "Yamilet", "Dayana", "Mariela", "Isabel", "Paola", "Leticia",
    "Beatriz", "Yaneisy", "Camila", "Graciela", "Ana", "Milagros", "Esperanza", "Nayeli", "Vanessa", "Liliana"};
constexpr Names whiteMen[] = {
    "Billy", "Travis", "Cody", "Wade", "Dale", "Kevin", "Derek", "Brandon", "Jimmy", "Eddie", "Frankie", "Tony",
    "Ray", "Danny", "Chad", "Kyle", "Bobby", "Randy", "Tanner", "Hunter", "Garrett", "Logan", "Connor", "Dustin",
    "Brent", "Todd", "Scott", "Baker", "Miller", "Fletcher", "Tucker", "Boone", "Pruitt", "Moore"};
constexpr Names whiteWomen[] = {
    "Brittany", "Tammy", "Amber", "Crystal", "Becky", "Mandy", "Dana", "Shelby", "Debbie", "Kayla",
    "Jen", "Trish", "Wanda", "Lisa", "Ashley", "Courtney", "Heather", "Megan", "Kelsey", "Taylor",
    "Madison", "Brooke", "Kristen", "Stacy", "Lindsey", "Carly", "Jessica", "Holly", "Molly", "Harper"};
constexpr Names blackMen[] = {
    "Darnell", "Tyrell", "Andre", "Jamal", "DeShawn", "Marcus", "Terrence", "Malik", "Reggie", "Dwayne", "Lamar",
    "Cedric", "Jerome", "Darius", "Tremaine", "Keon", "Rashad", "Quentin", "Devonte", "Isaiah", "Jaylen",
    "Kareem", "Otis", "Curtis", "Shawn", "Maurice", "Booker", "Washington", "Coleman", "Carter", "Brooks",
    "Johnson"};
constexpr Names blackWomen[] = {
    "Keisha", "Tasha", "Monique", "Destiny", "Jasmine", "Aaliyah", "Shanice", "Tamika", "Imani", "Latoya",
    "Ebony", "Kiara", "Nia", "Precious", "Shante", "Tiana", "Dominique", "Raven", "Janae", "Deja",
    "Ayesha", "Yolanda", "Kenya", "Brianna", "Chantel", "Essence", "Gloria", "Price", "Hayes", "Sutton"};
// The tables are independent of each other: "Junior" stands here and among the Latino men, which
// only means that two backgrounds can yield it.
constexpr Names caribbeanMen[] = {"Jean",  "Pierre", "Wesner", "Ricardo", "Dwight", "Delroy",
                                  "Winston", "Desmond", "Fritz", "Jacques", "Kemar", "Damian",
                                  "Leroy", "Marlon", "Junior", "Stanley", "Clive", "Errol"};
// The escape writes è without relying on the encoding of the source file. In UTF-8 it takes two
// bytes, so size() is larger than the number of letters.
constexpr Names caribbeanWomen[] = {"Marie",  "Nad\u00e8ge", "Fabienne", "Guerline", "Shanelle", "Kerline",
                                    "Natasha", "Simone", "Claudette", "Monica", "Sherene", "Tanisha",
                                    "Paulette", "Roseline", "Yvette", "Jasmine"};
constexpr Names asianMen[] = {"Kevin", "Brian", "Jason", "Minh", "Tuan", "Hiro", "Kenji", "Jun", "Wei", "Hao",
                              "Ravi", "Arjun", "Sanjay", "Vikram", "Jin", "Daniel", "Dennis", "Andrew", "Tommy",
                              "Raj"};
constexpr Names asianWomen[] = {"Mei", "Linh", "Thao", "Yuki", "Hana", "Priya", "Anjali", "Jia", "Mai",
                                "Kim", "Grace", "Jenny", "Michelle", "Christine", "Sunny", "Lily", "Nina", "Ivy"};

// The length is the divisor in pickFirstName, so one added name shifts the others: a quotient of
// 50 gives index 9, "Junior", with 41 entries but index 8, "Omar", with 42. The checks also catch
// a forgotten comma, which would silently join two neighbouring literals into one entry. They do
// not notice entries that merely change places.
static_assert(std::size(latinoMen) == 41 && std::size(latinoWomen) == 30);
static_assert(std::size(whiteMen) == 34 && std::size(whiteWomen) == 30);
static_assert(std::size(blackMen) == 32 && std::size(blackWomen) == 30);
static_assert(std::size(caribbeanMen) == 18 && std::size(caribbeanWomen) == 16);
static_assert(std::size(asianMen) == 20 && std::size(asianWomen) == 18);

// Some of these also occur in the first-name tables, "Baker" and "Reyes" for example, so a first
// and a last name drawn separately can be equal.
constexpr Names lastNames[] = {"Alvarez", "Johnson", "Reyes",    "Baker",    "Washington", "Ortiz",
                               "Miller",  "Delgado", "Brooks",   "Hernandez", "Price",     "Castillo",
                               "Moore",   "Santos",  "Carter",   "Diaz",     "Fletcher",   "Morales",
                               "Hayes",   "Vargas",  "Coleman",  "Rivera",   "Tucker",     "Mendez",
                               "Pruitt",  "Gomez",   "Sutton",   "Pena",     "Boone",      "Cruz"};
static_assert(std::size(lastNames) == 30);

// Entries mix nouns with verb phrases ("nurse", "works retail"), so a sentence built around one
// has to read well with both.
constexpr Names jobs[] = {"works retail",      "drives for a rideshare app", "bartender",      "unemployed",
                          "construction worker", "nurse",                    "student",        "small-time hustler",
                          "real estate agent", "line cook",                  "security guard", "retiree",
                          "personal trainer",  "tattoo artist",              "mechanic",       "content creator",
                          "office worker",     "fisherman",                  "club promoter",  "hotel housekeeper"};
static_assert(std::size(jobs) == 20);

// Mostly adjectives, with some nouns such as "hustler" and "influencer wannabe"; text that uses a
// trait must allow for both.
constexpr Names traits[] = {"chatty",       "suspicious",    "laid-back",         "short-tempered", "nosy",
                            "sarcastic",    "friendly",      "wary",              "flirty",         "grumpy",
                            "petty",        "boastful",      "nervous",           "street-smart",   "gossipy",
                            "deadpan",      "hustler",       "conspiracy-minded", "filthy-mouthed", "influencer wannabe",
                            "messy",        "tourist at heart", "unhinged",       "loud",           "shy"};
// clang-format on
static_assert(std::size(traits) == 25);

// The literals are joined into one text, so each line but the last must end in a blank; without it
// "women" and "lady" would become "womenlady" and neither would be found. Words must be in lower
// case, since gameNameFor looks up lower-case parts. A word added here takes the game name from
// every model whose name contains it: "john" already makes "ig_john_baker" nameless.
constexpr std::string_view genericText =
    "cop cops police officer guard guards security boss worker workers girl girls boy boys man men woman women "
    "lady ladies guy guys dude dealer dealers chef cook bartender barman barmaid dancer stripper doctor doc nurse "
    "cashier clerk prisoner inmate tourist hooker pimp biker bikers gang gangster goon goons thug thugs pilot "
    "driver mechanic hipster hobo tramp homeless vendor staff crew agent agents sheriff deputy ranger paramedic "
    "medic fireman firefighter swat fib iaa merc mercs soldier army military mafia cartel henchman bodyguard valet "
    "waiter waitress barber priest jogger cyclist generic ped peds civ civilian civilians customer customers "
    "shopper hostage victim body corpse bouncer manager owner employee clerks attendant janitor cleaner maid "
    "butler chauffeur rapper dj singer fan fans reporter journalist cameraman photographer lawyer judge mayor "
    "senator kid kids child teen teens old young fat thin m f y o x male female mule runner lookout shooter "
    "sniper hitman buyer seller client john punter mark target gunman gunmen robber robbers thief burglar crook "
    "pusher junkie tweaker addict alien zombie clown mascot model models extra extras crowd npc test dummy temp "
    "double stunt stand in out";

// The set is built on the first call, which C++ makes thread-safe for a local static, and is const
// from then on, so concurrent lookups need no lock. Its views point into genericText, which
// outlives them, so no word is copied.
const std::unordered_set<std::string_view>& genericWords() {
  static const std::unordered_set<std::string_view> words = [] {
    std::unordered_set<std::string_view> out;
    std::size_t at = 0;
    while (at < genericText.size()) {
      std::size_t end = genericText.find(' ', at);
      // The last word has no blank after it; ending it at the text's size keeps it, and at then
      // passes the size and ends the loop.
      if (end == std::string_view::npos) end = genericText.size();
      // Two blanks in a row give end == at, which would otherwise insert an empty word.
      if (end > at) out.insert(genericText.substr(at, end - at));
      at = end + 1;
    }
    return out;
  }();
  return words;
}

}  // namespace

std::span<const std::string_view> firstNamesByBackground(Background background, bool male) {
  switch (background) {
    // Both sides are turned into spans explicitly because the arrays differ in length and so in
    // type; left bare, they would decay to pointers and lose their sizes.
    case Background::Latino: return male ? std::span<const Names>(latinoMen) : std::span<const Names>(latinoWomen);
    case Background::White: return male ? std::span<const Names>(whiteMen) : std::span<const Names>(whiteWomen);
    case Background::Black: return male ? std::span<const Names>(blackMen) : std::span<const Names>(blackWomen);
    case Background::Caribbean:
      return male ? std::span<const Names>(caribbeanMen) : std::span<const Names>(caribbeanWomen);
    case Background::Asian: return male ? std::span<const Names>(asianMen) : std::span<const Names>(asianWomen);
  }
  // Reached only by a value outside the cases above. pickFirstName divides by the size of the
  // returned span, so each background it can choose needs a case with a non-empty table.
  return {};
}

// The array converts to a span that carries its length, so callers can take the size from it
// instead of repeating the number.
std::span<const std::string_view> seededLastNames() { return lastNames; }
std::span<const std::string_view> seededJobs() { return jobs; }
std::span<const std::string_view> seededTraits() { return traits; }

// Matches whole words in exact case: "cop" is generic, "Cop" and "copper" are not.
bool isGenericWord(std::string_view word) { return genericWords().contains(word); }

}  // namespace corvane::npcs
