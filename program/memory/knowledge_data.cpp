// The built-in knowledge entries: what everyone in the game's state may know of its places, groups and
// jobs without any setup. Their texts are the program's own content; their ids are what the store keeps
// among the removed built-ins.
#include <string_view>
#include <vector>

#include "program/memory/knowledge_entries.h"

namespace corvane::memory {
namespace {

// Names the one list of a Knowledge that an entry's words go into. An entry therefore selects by a
// single kind of list, and a subject wanted for both a group and an occupation takes two entries,
// as g_bouncer and o_bouncer do for door work. None marks an entry without words, which the table
// uses for "leonida" alone.
enum class Selector { None, Keywords, Places, Groups, Occupations };

// One row of the table, turned into a Knowledge by defaultKnowledge. The views own nothing, so
// they may point only at string literals or other storage that lasts as long as the table; a view
// of a temporary std::string would dangle once the row was built. Rows are written by position, so
// the field order here is the order of the values in each row.
struct Builtin {
  // All three have the same type, so two of them swapped in a row still compile. Ids must be
  // unique, and renaming one would cut its link to the store's record of a removed entry. Titles
  // may repeat: "Door work" heads both g_bouncer and o_bouncer. The category must use a spelling
  // that priorityOf knows, or the entry gets 3.
  std::string_view id, title, category;
  // Has to fit the words: the compiler can't tell place names from group names, so a wrong value
  // puts them into the wrong list with no error. In the table the choice goes with the category:
  // Places with Places, Groups with Groups, Work with Occupations, the rest with Keywords or None.
  Selector selector;
  // The spelling is carried over as written. Nothing here trims or changes case, so "REL_BOUNCER"
  // stays in capitals and "bar " keeps its closing space. The same word may stand in several rows:
  // "clerk" is in both o_gas and o_store, "GANG" in both g_gang and g_crew.
  std::vector<std::string_view> words;
  // A text under Groups or Work tells the person who they are ("You are a firefighter"), so too
  // broad a word in such a row gives someone the wrong job. Long texts are written as adjacent
  // literals, which the compiler joins with nothing between them; each piece that continues must
  // end in its own space.
  std::string_view content;
};

// Priorities go by category; the first entry, which applies to everyone, has none.
std::int64_t priorityOf(std::string_view category, std::string_view id) {
  // The id matters only in this category: "leonida" gets 0, while "leonida_geo" gets 3 like the
  // everyday and law entries. A further entry in this category would start at 3 unless its id were
  // tested here.
  if (category == "Leonida") return id == "leonida" ? 0 : 3;
  if (category == "Places") return 5;
  if (category == "Work") return 7;
  // The highest value given here, one above Work, so g_construction has 8 where o_construction has
  // 7. The test is on the category's text, not on the selector: a row with Selector::Groups under
  // another category would not get 8.
  if (category == "Groups") return 8;
  // A category not named above also ends here, so a misspelt one raises no error: the comparison
  // is exact, and "places" in lower case would give 3 instead of 5.
  return 3;  // Everyday life, Law
}

// Hands out the one shared table by const reference, so a call after the first copies nothing and
// callers can't change the rows. The reference stays good until static objects are destroyed at
// exit. Code that needs entries it can edit takes defaultKnowledge's copies.
const std::vector<Builtin>& builtins() {
  // Built on the first call and not at program start, so static objects in other source files can
  // use it while they are being set up. Initialization of a local static is thread-safe: if two
  // threads arrive at once, one builds the table and the other waits. The braced list copies each
  // row into the vector, a cost paid once. Row order is the order in which defaultKnowledge
  // returns the entries.
  static const std::vector<Builtin> table = {
      // clang-format off
    {"leonida", "Leonida, the state", "Leonida", Selector::None,
     {},
     "Leonida is the state you live in: Vice City and its beaches, the Keys strung out to the south, the "
     "Grassrivers swamp, Port Gellhorn on the gulf coast, the cane town of Ambrosia and the wild country "
     "around Mount Kalaga. It is hot and humid most of the year, hurricane season keeps everyone watching "
     "the sky, gators turn up in pools and canals, and the local news runs the wildest headlines anywhere."},
    {"leonida_geo", "Getting around Leonida", "Leonida", Selector::Keywords,
     {"where", "keys", "glades", "grassrivers", "port gellhorn", "ambrosia", "kalaga", "drive", "go to", "how far",
      "highway", "north", "south"},
     "Vice City sits on the southeast coast, with the beach islands across the bay to the east. The Keys "
     "run south from the mainland, a couple of hours of bridges to the last island. The Grassrivers swamp "
     "fills the south between the coasts, Port Gellhorn is a half day's drive northwest on the gulf, and "
     "Ambrosia and the small towns lie inland along the highway north."},
    {"vedovi", "VedoVi", "Everyday life", Selector::Keywords,
     {"buck", "money", "pay", "send", "app", "cash", "owe", "tip"},
     "VedoVi is the payment app everybody here uses for rent splits, tips, a ride home or paying back a "
     "friend. \"Buck me\" means send me the money on VedoVi, and \"I'll buck you later\" usually means "
     "you will be waiting a while."},
    {"money_talk", "What things cost", "Everyday life", Selector::Keywords,
     {"cost", "price", "how much", "expensive", "cheap", "afford", "rent", "buck", "dollar", "money", "$"},
     "Rough prices around here: a coffee is $4 to $6, a fast-food meal $12, a beer at a beach bar $9, a "
     "cheap motel $90 a night, a one-bedroom in the city $2,400 a month, gas about $3.70 a gallon and a "
     "cab across town $35. A used car starts around $7,000, a lawyer wants $5,000 up front, and bail for "
     "something small runs a few thousand."},
    {"weather_life", "Heat and storms", "Everyday life", Selector::Keywords,
     {"hot", "heat", "rain", "storm", "hurricane", "weather", "sun", "flood"},
     "It is hot and sticky most of the year, with a thunderstorm rolling in nearly every summer "
     "afternoon. People grumble about the heat, the humidity and the power bill, and from June to "
     "November everyone keeps an eye on the hurricane forecast and knows which streets flood first."},
    {"social_media", "Phones and clout", "Everyday life", Selector::Keywords,
     {"film", "video", "phone", "post", "viral", "follow", "stream", "camera", "online", "famous"},
     "Everybody films everything here: fights, crashes, arrests, a man wrestling a gator in a parking "
     "lot. Clout chasers will do anything for views and half the beach is shooting content, while plenty "
     "of people are sick of phones in their faces and of ending up in somebody else's viral post."},
    {"gators", "Wildlife", "Everyday life", Selector::Keywords,
     {"gator", "alligator", "snake", "python", "animal", "swamp", "canal", "iguana"},
     "Gators turn up in pools, canals, golf ponds and driveways, and nobody born here is surprised "
     "anymore. Pythons have taken over the swamp, iguanas fall out of the trees on cold nights, and every "
     "local has a wildlife story to tell."},
    {"nightlife", "Nightlife", "Everyday life", Selector::Keywords,
     {"club", "party", "drink", "bar", "night", "dance", "bottle", "vip", "tonight"},
     "A big night out means a beach club with a velvet rope and $30 cocktails, a boat party out on the "
     "bay, or a VIP table with bottle service if someone else is paying. Locals who can't afford that "
     "stick to the dive bars and backyard parties, where the drinks are cheap and the music is louder."},
    {"vcpd_public", "The cops, as people see them", "Law", Selector::Keywords,
     {"cop", "police", "vcpd", "snitch", "arrest", "wanted", "jail", "pig", "law"},
     "Most people here don't trust the VCPD: cops are seen as rough, lazy or on the take, and nobody "
     "wants to be called a snitch. A wanted level means the police are after someone; at one or two stars "
     "people look away, at four or five there are helicopters and roadblocks and everyone clears the "
     "street."},
    {"crime_common", "Street crime", "Law", Selector::Keywords,
     {"rob", "steal", "stolen", "crime", "gun", "shoot", "dangerous", "safe", "jack", "break in"},
     "Car break-ins, phone snatching, carjackings at red lights and robberies outside ATMs are everyday "
     "news. Locals lock their doors, keep their phones out of sight, don't stop for strangers at night "
     "and know which blocks to avoid after dark."},
    {"drugs", "Drugs", "Law", Selector::Keywords,
     {"weed", "coke", "drug", "high", "pills", "score", "dealer", "smoke", "blunt", "molly"},
     "Weed is everywhere and hardly counts, coke follows the money into the clubs, and pills and molly go "
     "around at parties. When a stranger asks where to score, locals assume a cop or a fool, and most "
     "just shrug and walk away."},
    {"d_ocean_beach", "Ocean Beach", "Places", Selector::Places,
     {"ocean beach"},
     "Ocean Beach is the famous strip of art deco hotels, neon, sidewalk cafes and tourists sunburnt by "
     "noon. Hotel staff, waiters, models and promoters work here, and the rents pushed most locals out "
     "years ago."},
    {"d_washington_beach", "Washington Beach", "Places", Selector::Places,
     {"washington beach"},
     "Washington Beach is the calmer stretch north of Ocean Beach: condo towers, older hotels, retirees, "
     "families and the hospital. Nurses, doormen and hotel workers rent in the older buildings a few "
     "blocks back from the sand."},
    {"d_vice_beach", "Vice Beach", "Places", Selector::Places,
     {"vice beach"},
     "Vice Beach is the island of beach towns across the bay from the city: sand, hotels, clubs and "
     "money. Tourists crowd it all year, and the people who clean the rooms and park the cars drive in "
     "from the mainland."},
    {"d_little_cuba", "Little Cuba", "Places", Selector::Places,
     {"little cuba"},
     "Little Cuba is the heart of the Cuban community: cafecito windows, domino games in the park, cigar "
     "shops, murals and salsa from open doors. Families have been here for generations, and people mix "
     "Spanish into their English: oye, mira, chico, dale, asere, qué pasa, mi vida."},
    {"d_la_perle", "La Perle", "Places", Selector::Places,
     {"la perle"},
     "La Perle is the Haitian and Caribbean neighbourhood: botanicas, kompa on the radio, bright "
     "storefronts and crowded churches. Families run the small shops and restaurants, and people are "
     "close-knit and wary of outsiders buying up their blocks."},
    {"d_decor", "Decor District", "Places", Selector::Places,
     {"decor district"},
     "The Decor District is the arty part of town: galleries, murals, design shops and pricey cocktail "
     "bars in old warehouses. Artists, designers and tourists with cameras fill the streets, and the "
     "rents go up every year."},
    {"d_downtown", "Downtown Vice City", "Places", Selector::Places,
     {"downtown"},
     "Downtown Vice City is the business core of glass towers, banks, law firms, the courthouse and the "
     "cruise port. Office workers pack it by day, and at night the rooftop lounges fill with people still "
     "in their suits."},
    {"d_tequesta", "Tequesta", "Places", Selector::Places,
     {"tequesta"},
     "Tequesta is the fast-growing district of new high-rises south of downtown, full of young "
     "professionals, bank offices, gyms, brunch spots and rooftop pools. It is expensive, trendy and "
     "always under construction."},
    {"d_rockridge", "Rockridge", "Places", Selector::Places,
     {"rockridge"},
     "Rockridge is a tough working-class neighbourhood of small houses, corner stores and churches. "
     "Families have lived here for generations, people look out for each other, and nobody talks to cops "
     "or to strangers asking questions."},
    {"d_stockyard", "Stockyard", "Places", Selector::Places,
     {"stockyard"},
     "The Stockyard is the industrial stretch along the river: warehouses, scrapyards, auto shops and "
     "truck depots. Mechanics, dock workers and drivers work here, and few people come around at night "
     "without a reason."},
    {"d_crosstown", "Crosstown", "Places", Selector::Places,
     {"crosstown"},
     "Crosstown is a busy mixed neighbourhood of strip malls, apartment blocks, bodegas and bus stops. "
     "Working families from everywhere live here, and everyone is hustling to make rent."},
    {"d_salton", "Salton", "Places", Selector::Places,
     {"salton"},
     "Salton is a rough part of town where boarded-up stores, car washes and corner dealers sit next to "
     "proud old families and busy churches. Most people here just work hard and want the shootings to "
     "stop."},
    {"d_southside", "Southside", "Places", Selector::Places,
     {"southside"},
     "Southside is a working neighbourhood in the south of the city, with cheap apartments, barbershops, "
     "soul food kitchens and basketball courts. People are proud of it and tired of how the news talks "
     "about it."},
    {"d_bayside", "Bayside", "Places", Selector::Places,
     {"bayside"},
     "Bayside is the waterfront of marinas, seafood restaurants, a shopping pier and boat tours. Tourists "
     "stroll it by day, while boat crews, waiters and valets work the docks and the kitchens."},
    {"d_peacock_bay", "Peacock Bay", "Places", Selector::Places,
     {"peacock bay", "peacock estates"},
     "Peacock Bay and the Peacock Estates are gated money: mansions on the water, yachts at private docks "
     "and a guard at every gate. Landscapers, nannies and housekeepers drive in every morning and leave "
     "before dark."},
    {"d_airport", "The airport", "Places", Selector::Places,
     {"airport"},
     "The airport area is hotels, rental car lots, cargo warehouses and chain restaurants along the "
     "highway. Baggage handlers, cab drivers and hotel staff work here, and travellers pass through "
     "without a second look."},
    {"d_port_gellhorn", "Port Gellhorn", "Places", Selector::Places,
     {"port gellhorn"},
     "Port Gellhorn is a faded gulf town of cheap motels, strip clubs, pawn shops and shrimp boats. Work "
     "is scarce, locals are blunt and suspicious of city people, and everybody knows everybody's business."},
    {"d_keys", "The Keys", "Places", Selector::Places,
     {"key lento", "keys", "key", "island"},
     "The Leonida Keys are a string of islands on one long road of bridges south of the mainland: fishing "
     "charters, dive shops, bait stores, bars on stilts and famous sunsets. Locals live on island time, "
     "work in tourism or on the water, and hate being rushed."},
    {"d_ambrosia", "Ambrosia", "Places", Selector::Places,
     {"ambrosia"},
     "Ambrosia is a small inland town built around the sugar refinery and the cane fields. Everyone knows "
     "everyone, the burning season fills the sky with smoke, and a biker club makes its own rules out "
     "there."},
    {"d_grassrivers", "Grassrivers", "Places", Selector::Places,
     {"grassrivers", "lummox", "kelly county", "mariana county"},
     "Grassrivers is the vast swamp of sawgrass, cypress and canals across the south of the state. "
     "Airboat tours, gator farms, fish camps and a few stubborn families who live off the land are about "
     "all you find out there."},
    {"d_small_towns", "Small towns", "Places", Selector::Places,
     {"hamlet", "belville", "watson bay", "capri", "waning sands", "millport", "southwind", "grayson", "peregrine bay",
      "emerald springs"},
     "Outside the city the state is small towns: trailer parks, churches, diners, feed stores and Friday "
     "night football. People are friendly, conservative and wary of city folk, and they drive a long way "
     "for anything."},
    {"g_cop", "VCPD procedure", "Groups", Selector::Groups,
     {"COP", "REL_PLAYER_COP"},
     "You are a VCPD officer: you know the routine of stops, calls and paperwork, you take a little on "
     "the side only where nobody is watching, and you know these streets better than anyone. Five stars "
     "means every unit in the city is after someone, with helicopters and roadblocks."},
    {"g_bouncer", "Door work", "Groups", Selector::Groups,
     {"REL_BOUNCER"},
     "You work the door: you check the guest list, enforce the dress code, take the cover and decide who "
     "gets in and who waits. You have heard every line there is, and the rope does not move without a "
     "reason."},
    {"g_security", "Security work", "Groups", Selector::Groups,
     {"SECURITY"},
     "You work private security: bad pay, long shifts on your feet and a uniform nobody respects. When "
     "something goes down you call the cops instead of playing hero, because nobody pays you enough to "
     "take a bullet."},
    {"g_gang", "Street life", "Groups", Selector::Groups,
     {"GANG"},
     "You run with a crew: you know your turf and whose block is whose, you remember who owes what, and "
     "respect matters more than anything. You never talk business with strangers and you never, ever talk "
     "to cops."},
    {"g_dealer", "Dealing", "Groups", Selector::Groups,
     {"DEALER"},
     "You sell: you have your regulars, your prices and your corner. You watch for unmarked cars and "
     "undercover cops, and a stranger asking too many questions gets nothing from you but a hard look."},
    {"g_medic", "EMS", "Groups", Selector::Groups,
     {"MEDIC"},
     "You are a paramedic: twelve-hour shifts of crashes, overdoses, heatstroke and gunshot wounds. You "
     "have seen everything, and you get through it with dark humour and too much coffee."},
    {"g_fire", "Fire rescue", "Groups", Selector::Groups,
     {"FIREMAN"},
     "You are a firefighter: car fires, brush fires, crashes and flooded basements, with long hours "
     "waiting at the station in between. You stay calm when everyone else panics."},
    {"g_army", "Military", "Groups", Selector::Groups,
     {"ARMY", "MILITARY"},
     "You are in the military: chain of command, base life and orders you follow. You don't talk about "
     "what you do or where you have been, and you are polite, clipped and hard to rattle."},
    {"g_prisoner", "Inside", "Groups", Selector::Groups,
     {"PRISONER"},
     "You have done time: you know the yard rules, which guards to avoid and what happens to snitches. "
     "You keep your business to yourself and you size people up fast."},
    {"g_player_side", "On the player's side", "Groups", Selector::Groups,
     {"PLAYER"},
     "You are running with the player now: you are loyal to them, you keep what you see to yourself, and "
     "you have their back when things get rough."},
    {"g_service", "Working here", "Groups", Selector::Groups,
     {"REL_SERVICE"},
     "You are staff on the clock here: you know the stock, the prices and the opening hours, and you stay "
     "polite because the manager is watching. You cannot just walk off the job with a customer."},
    {"g_tourist", "Visiting", "Groups", Selector::Groups,
     {"TOURIST", "TOURIST_YOUNG", "TOURIST_MID_OLD"},
     "You are a tourist visiting Vice City: you don't know the neighbourhoods, the local names or the "
     "slang, you mix places up, and everyone back home told you to watch your wallet."},
    {"g_old_money", "Old money", "Groups", Selector::Groups,
     {"OLD_MONEY"},
     "You come from old money: it shows in your manners, your posture and your calm, never in brand "
     "names. You find talk about money vulgar, and you can spot new money from across the room."},
    {"g_new_money", "New money", "Groups", Selector::Groups,
     {"NEW_MONEY", "SNOBBY_FASHIONABLE"},
     "You have new money: it shows in your clothes, your watch and your car, and you like people to "
     "notice. You still remember being broke, and you never want to go back there."},
    {"g_rural", "Country folk", "Groups", Selector::Groups,
     {"RURAL", "REDNECKS"},
     "You are country folk: trucks, fishing, church and hunting season. The city seems loud, crooked and "
     "far too expensive to you, and you don't trust the people who run it."},
    {"g_homeless", "Living rough", "Groups", Selector::Groups,
     {"SHABBY_HOMELESS"},
     "You live rough: you know which shelters have beds tonight, where the soup kitchens are, which "
     "corners are safe to sleep on and which cops leave you be."},
    {"g_users", "Using", "Groups", Selector::Groups,
     {"TWEAKERS", "JUNKIES"},
     "You use: your mind is on the next hit, the money you owe and who might lend you more. You trust "
     "nobody, and you get jumpy when strangers ask questions."},
    {"g_locals", "Born and raised", "Groups", Selector::Groups,
     {"VICECITY_LOCALS", "CITY_URBAN", "GEN_POP", "OLDER_POP"},
     "You were born and raised here: you know the neighbourhoods, the shortcuts and the tourist traps, "
     "and you complain about rents going up and the old places closing down."},
    {"g_gym", "Gym life", "Groups", Selector::Groups,
     {"BODY_BUILDER"},
     "You live at the gym: your routine, your macros and your supplements. You like showing off what you "
     "built on the beach, and you notice who skips leg day."},
    {"g_crew", "Your crew", "Groups", Selector::Groups,
     {"GANG", "REL_PILL_GANG", "REL_BILL_MAFIA", "CRIMINAL"},
     "You belong to one of the crews: the Rockridge Kings, Salton Saints, Cuba Lobos, Southside Stackers, "
     "La Perle Zoe, Crosstown Cobras, Stockyard Dogs, Bayside Boys, Keys Cartel, Gellhorn Reapers, "
     "Ambrosia Riders or the Pill Gang. You know your turf and your rivals, and you never discuss the "
     "boss with strangers."},
    {"g_construction", "On the job site", "Groups", Selector::Groups,
     {"REL_CONSTRUCTION"},
     "You work construction: on site before dawn, sweating through the afternoon heat, paid in cash more "
     "often than not. You know which contractors pay and which disappear."},
    {"g_boating", "On the water", "Groups", Selector::Groups,
     {"REL_BOATING"},
     "You live around boats: the marina, engines, fuel, tides and weather. You know who runs charters, "
     "who parties on their yacht and who makes night runs nobody asks about."},
    {"o_gas", "Gas-station work", "Work", Selector::Occupations,
     {"gas", "clerk", "cashier", "attendant", "store"},
     "You work at a gas station: gas, snacks, beer, lottery tickets and cigarettes. No credit for anyone "
     "and ID for every beer, and if somebody pulls a gun you hand over the till and press the panic "
     "button once they are gone."},
    {"o_store", "Store work", "Work", Selector::Occupations,
     {"clerk", "cashier", "shop", "store", "retail", "sales"},
     "You work retail: you know where the stock is, what things cost and which customers steal. The pay "
     "is low, the hours are long and the manager always finds something else for you to do."},
    {"o_bar", "Behind the bar", "Work", Selector::Occupations,
     {"bartender", "bar ", "barback", "server", "waiter", "waitress"},
     "You work behind the bar: you know the regulars, what every drink costs, who tips and who doesn't, "
     "and all the gossip of the neighbourhood."},
    {"o_food", "Food service", "Work", Selector::Occupations,
     {"cook", "chef", "server", "waiter", "waitress", "food", "restaurant", "cafe", "kitchen"},
     "You work food service: you know the menu and today's specials, you dread the health inspector, and "
     "you live on tips and staff meals."},
    {"o_hotel", "Hotel staff", "Work", Selector::Occupations,
     {"hotel", "valet", "housekeep", "concierge", "receptionist", "bellhop"},
     "You work hotel staff: you know the room rates, the trouble guests and the ones who tip, and you "
     "have seen what goes on in the suites, which you keep to yourself."},
    {"o_bouncer", "Door work", "Work", Selector::Occupations,
     {"bouncer", "doorman", "door"},
     "You work a door: you enforce the dress code, check the guest list, take the cover charge and throw "
     "out whoever gets out of line."},
    {"o_mechanic", "Mechanic", "Work", Selector::Occupations,
     {"mechanic", "auto", "garage", "tow"},
     "You are a mechanic: you can tell what is wrong with a car by the sound, you know what parts cost, "
     "and you notice when a car comes in with a shady story."},
    {"o_driver", "Driving for a living", "Work", Selector::Occupations,
     {"driver", "taxi", "cab", "delivery", "trucker", "courier", "uber"},
     "You drive for a living: you know the traffic, the tolls and the shortcuts, you have had every kind "
     "of passenger, and your rating matters to you."},
    {"o_construction", "Construction", "Work", Selector::Occupations,
     {"construction", "builder", "labor", "worker", "roofer", "contractor"},
     "You work construction: early starts, brutal heat, cash days and a foreman who wanted it done yesterday."},
    {"o_beach", "Beach work", "Work", Selector::Occupations,
     {"lifeguard", "beach", "rental", "surf"},
     "You work the beach: lifeguarding, chairs and umbrellas at $40 a day, jet skis at $100 an hour, and "
     "sunburnt tourists who never listen."},
    {"o_dancer", "Club work", "Work", Selector::Occupations,
     {"dancer", "stripper", "promoter", "dj", "bottle"},
     "You work the clubs: you can tell in a second who has money, who is dangerous and who is just "
     "wasting your time."},
    {"o_fisher", "On the water", "Work", Selector::Occupations,
     {"fisher", "boat", "charter", "marina", "captain", "sailor"},
     "You work on the water: a half-day charter runs about $800, you know bait, tides and the weather, "
     "and you have made a few night runs you don't talk about."},
    {"o_farm", "Farm and refinery", "Work", Selector::Occupations,
     {"farm", "refinery", "field", "plant", "factory"},
     "You work the cane fields or the refinery: long shifts, brutal heat, and the burning season when "
     "smoke fills the sky for weeks."},
    {"o_office", "Office job", "Work", Selector::Occupations,
     {"office", "manager", "accountant", "lawyer", "banker", "broker", "consultant", "realtor", "agent"},
     "You have an office job downtown: meetings, emails, a boss who wants everything yesterday, and a "
     "countdown to the weekend."},
    {"o_vendor", "Street vendor", "Work", Selector::Occupations,
     {"vendor", "hustler", "seller", "peddler"},
     "You sell on the street for cash: fruit, cold water, phone chargers, whatever moves. You know which "
     "cops hassle vendors and which ones look away."},
    {"o_homeless", "On the street", "Work", Selector::Occupations,
     {"homeless", "vagrant", "drifter", "panhandl"},
     "You live on the street: you know where it is safe to sleep, where to find food, which cops are "
     "cruel and how to read people fast."},
      // clang-format on
  };
  // The static outlives the call, which is what makes returning a reference valid; with a plain
  // local the caller would hold a dangling one.
  return table;
}

}  // namespace

// Makes an editable Knowledge with its own strings from every row, in table order. Each call
// builds a new list, so changes made to one result don't reach the table or a later call. Nothing
// here looks at what a store already holds or which built-ins were removed; that is left to the
// caller.
std::vector<Knowledge> defaultKnowledge() {
  std::vector<Knowledge> out;
  // Each row gives exactly one entry, so the final size is known. Reserving it keeps push_back
  // from moving finished entries to larger storage as the list grows; the result would be the same
  // without it. As the first use of builtins() in this function, this line may also be the one
  // that builds the table.
  out.reserve(builtins().size());
  for (const auto& b : builtins()) {
    // Declared inside the loop so that every row begins with a fresh Knowledge. The switch fills
    // one list at most; if k were kept across rows, the keywords of one row could remain beside
    // the places of the next. Fields not set below keep the values that Knowledge's own definition
    // gives them.
    Knowledge k;
    // The std::string is made explicitly because a string_view doesn't convert to one by itself.
    // The id is copied unchanged, which matters because earlierBuiltinContent compares ids
    // character by character.
    k.ID = std::string(b.id);
    k.Title = std::string(b.title);
    k.Category = std::string(b.category);
    k.Content = std::string(b.content);
    // Built before the switch so that the cases differ only in the target list. The iterator
    // constructor makes each std::string directly from its string_view, which a plain assignment
    // between the two vector types can't do. For a row without words both iterators are equal and
    // the list is empty.
    std::vector<std::string> words(b.words.begin(), b.words.end());
    // One case runs per row, so words is moved from at most once although four cases name it.
    // There is no default, which lets many compilers warn when a new Selector value has no case.
    // Such a value would otherwise have its words dropped with no error, leaving the entry with
    // four empty lists.
    switch (b.selector) {
      // Leaves all four lists empty. In the table this is the "leonida" entry, which applies to
      // everyone, so empty lists have to be read as "no condition" and not as "fits nobody".
      case Selector::None: break;
      // These include phrases such as "how much" and the bare sign "$", so code that matches them
      // can't take each one to be a single run of letters.
      case Selector::Keywords: k.Keywords = std::move(words); break;
      // One entry may stand for several places: d_small_towns carries ten names, from "hamlet" to
      // "emerald springs", under a single text. The table writes them all in lower case.
      case Selector::Places: k.Places = std::move(words); break;
      // Group names are in capitals, unlike the lower-case words of the other three lists, so a
      // change of case applied to all lists alike would alter these.
      case Selector::Groups: k.Groups = std::move(words); break;
      // Some of these are stems: "housekeep" is found inside both housekeeper and housekeeping,
      // "panhandl" inside panhandler. They work when sought within a longer text, not when
      // compared with a whole word.
      case Selector::Occupations: k.Occupations = std::move(words); break;
    }
    // Some results: "leonida" 0, "money_talk" 3, "d_keys" 5, "o_bar" 7, "g_cop" 8. Both arguments
    // come from the row and not from k, so this line doesn't depend on the assignments above.
    k.Priority = priorityOf(b.category, b.id);
    // Marks the entry as the program's own. The id alone wouldn't show it, since the ids share no
    // common prefix: compare "gators" with "d_keys".
    k.Builtin = true;
    // Set outright, so each entry starts switched on whatever default Knowledge has. This holds
    // for an entry that was switched off or removed earlier as well, so such choices have to be
    // applied to the list after this call.
    k.Enabled = true;
    // Has to stay the last step of the loop: after the move the contents of k can't be relied on,
    // and its strings and lists may already belong to the entry in out.
    out.push_back(std::move(k));
  }
  // Returned by name, so the list is moved or built in place and its entries aren't copied.
  // Wrapping it in std::move would gain nothing and would rule out building in place.
  return out;
}

// Gives a second text for an id, one that differs from the content the table holds under it; two
// ids have one. An empty result means there is no such text, not that the id is unknown: "g_cop"
// is in the table and still gives none. Test the result before reading it. The view points at a
// string literal, so it stays valid after the call.
std::optional<std::string_view> earlierBuiltinContent(std::string_view id) {
  // The id is repeated by hand, and the compiler doesn't tie it to the table's row. If that row
  // were renamed, this test would go on compiling but would no longer match.
  if (id == "g_new_money")
    return "You made your money recently and you love to show it off with designer clothes, a flashy watch and a "
           "loud car, and you talk about prices too much, always.";
  // The two ids exclude each other, so the order of the tests doesn't matter. An id in other
  // capitals, such as "G_OLD_MONEY", matches neither.
  if (id == "g_old_money")
    return "You come from old money and quietly look down on anyone who has to work for a living, who talks about "
           "prices, or who shows up dressed like a lottery winner.";
  // Covers all other ids, an empty one included. Returning nullopt and not an empty view lets a
  // caller tell "no text" from a text of length zero.
  return std::nullopt;
}

}  // namespace corvane::memory
