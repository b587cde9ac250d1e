// The fixed word tables of voice matching and voice names. Order matters where a comment says so.
#include "program/voices/voice_tables.h"

namespace corvane::voices {

// Searched in this order; the word found earliest in a text wins, then the earlier word here.
const std::array<std::string_view, 56> kAccentWords = {
    // clang-format off
    "cuban", "haitian", "jamaican", "puerto rican", "dominican", "colombian", "venezuelan", "mexican", "latino",
    "hispanic", "spanish", "spanglish", "southern", "country", "redneck", "cajun", "texan", "new york",
    "brooklyn", "bronx", "boston", "jersey", "chicago", "midwest", "canadian", "british", "english", "cockney",
    "scottish", "irish", "australian", "russian", "eastern european", "german", "french", "italian",
    "brazilian", "portuguese", "caribbean", "creole", "bahamian", "african american", "aave", "valley girl",
    "surfer", "asian", "chinese", "vietnamese", "korean", "indian", "arab", "israeli", "polish", "ukrainian",
    "swedish", "dutch",
};

// Words that tell nothing about how a voice sounds, among them those that merely introduce a
// description (talks, speech, voice, tone). In "she talks with a very deep voice" every word but
// deep is in the table. The entries are single words in lower case, so a text has to be split and
// lowered before it can be compared with them. The length is part of the type and stands in the
// header too: an entry too many doesn't compile, while an entry removed without lowering both
// numbers leaves an empty view at the end.
const std::array<std::string_view, 57> kStyleStopWords = {
    "and", "the", "a", "an", "with", "of", "to", "in", "on", "his", "her", "their", "they", "he", "she", "is",
    "are", "that", "like", "but", "or", "for", "when", "at", "as", "lot", "lots", "uses", "use", "talks",
    "talk", "speaks", "speech", "voice", "tone", "words", "word", "very", "bit", "some", "often", "sometimes",
    "always", "never", "not", "no", "into", "from", "every", "other", "out", "up", "about", "it", "its", "them",
    "who",
};

// The part of kAccentWords that counts as Latino, spelled exactly as there, so that a word found
// in that table can be compared here as it is. Puerto rican keeps its space, unlike the key
// puertorican in kAccentWordNames. Hispanic, spanish and spanglish are accent words too but don't
// belong to this table, and neither does portuguese, although brazilian does. A new entry needs
// its twin in kAccentWords, or a search through that table can't yield it.
const std::array<std::string_view, 8> kLatinoAccents = {"cuban", "puerto rican", "dominican", "colombian",
                                                         "venezuelan", "mexican", "latino", "brazilian"};

// First names in lower case, without accents or spaces: rocio and celine stand in their plain
// form, so a name written with accents has to be folded before it can equal an entry. The list
// isn't sorted, which rules out a binary search. Riley, avery and quinn are here and not among the
// male names, and jordyn differs from the male jordan by spelling alone. Brooklyn is also a key of
// both accent tables, and amber, rose and crystal are ordinary words as well, so a hit alone
// doesn't prove that a name was meant.
const std::array<std::string_view, 288> kFemaleFirstNames = {
    "maven", "delphine", "olivia", "emma", "ava", "sophia", "isabella", "mia", "amelia", "harper", "evelyn",
    "abigail", "emily", "elizabeth", "sofia", "avery", "ella", "scarlett", "grace", "chloe", "victoria",
    "riley", "aria", "lily", "aubrey", "zoey", "penelope", "lillian", "addison", "layla", "natalie", "camila",
    "hannah", "brooklyn", "zoe", "nora", "leah", "savannah", "audrey", "claire", "eleanor", "skylar", "ellie",
    "samantha", "stella", "paisley", "violet", "mila", "allison", "alexa", "anna", "hazel", "aaliyah", "ariana",
    "lucy", "caroline", "sarah", "genesis", "kennedy", "sadie", "gabriella", "madelyn", "adeline", "maya",
    "autumn", "aurora", "piper", "hailey", "arianna", "kaylee", "ruby", "serenity", "eva", "naomi", "nevaeh",
    "alice", "luna", "bella", "quinn", "lydia", "peyton", "melanie", "kylie", "aubree", "mackenzie",
    "katherine", "jasmine", "jessica", "ashley", "amanda", "jennifer", "stephanie", "nicole", "melissa",
    "michelle", "kimberly", "rachel", "rebecca", "laura", "heather", "megan", "amber", "danielle", "brittany",
    "tiffany", "crystal", "vanessa", "monica", "veronica", "valentina", "lucia", "lourdes", "milagros",
    "yaneisy", "esperanza", "marisol", "rosa", "maria", "carmen", "elena", "isabel", "gloria", "teresa",
    "juana", "luisa", "ximena", "daniela", "mariana", "fernanda", "paola", "andrea", "alejandra", "catalina",
    "natalia", "valeria", "renata", "jade", "jordyn", "tasha", "keisha", "shanice", "ebony", "tamika", "latoya",
    "imani", "nia", "aisha", "kiara", "destiny", "diamond", "precious", "janelle", "tiana", "dominique",
    "bianca", "giselle", "selena", "serena", "tatiana", "yolanda", "priscilla", "beatrice", "charlotte",
    "josephine", "margaret", "dorothy", "helen", "ruth", "betty", "doris", "gladys", "mildred", "agnes",
    "edith", "florence", "martha", "frances", "judith", "joyce", "diane", "debra", "donna", "sandra", "carol",
    "susan", "karen", "nancy", "linda", "barbara", "patricia", "deborah", "sharon", "cynthia", "kathleen",
    "angela", "brenda", "pamela", "christine", "janet", "catherine", "maureen", "colleen", "kendra", "alexis",
    "brianna", "jocelyn", "trinity", "sierra", "raven", "ivy", "willow", "aspen", "harmony", "melody",
    "rhapsody", "tamsin", "freya", "ingrid", "astrid", "sigrid", "yuki", "sakura", "hana", "aiko", "mei",
    "ling", "xiu", "priya", "ananya", "divya", "kavya", "zara", "amara", "nadia", "leila", "yasmin", "fatima",
    "anya", "katya", "olga", "svetlana", "irina", "natasha", "daisy", "rose", "poppy", "iris", "lilac", "heidi",
    "greta", "liesel", "margot", "colette", "juliette", "amelie", "celine", "elodie", "josie", "maeve",
    "siobhan", "aoife", "niamh", "roisin", "fiona", "kirsty", "morag", "shona", "eilidh", "bonnie", "jolene",
    "loretta", "dolly", "reba", "tammy", "wanda", "yamilet", "nayeli", "liliana", "yesenia", "graciela",
    "adriana", "esmeralda", "guadalupe", "consuelo", "dulce", "perla", "rocio", "araceli",
};

// The counterpart of kFemaleFirstNames in the same form: lower case, no accents (jose, tomas,
// jurgen), not sorted. Variant spellings are entries of their own, such as jackson, jaxon and
// jaxson, or caleb and kaleb, so an exact comparison finds just the spellings listed. Some entries
// are also family names or ordinary words (vargas, baker, hunter, chase, river). A name added here
// should not be in the female table as well, or the answer would depend on which table is asked
// first.
const std::array<std::string_view, 305> kMaleFirstNames = {
    "liam", "noah", "oliver", "elijah", "james", "william", "benjamin", "lucas", "henry", "alexander", "mason",
    "michael", "ethan", "daniel", "jacob", "logan", "jackson", "levi", "sebastian", "mateo", "jack", "owen",
    "theodore", "aiden", "samuel", "joseph", "john", "david", "wyatt", "matthew", "luke", "asher", "carter",
    "julian", "grayson", "leo", "jayden", "gabriel", "isaac", "lincoln", "anthony", "hudson", "dylan", "ezra",
    "thomas", "charles", "christopher", "jaxon", "maverick", "josiah", "isaiah", "andrew", "elias", "joshua",
    "nathan", "caleb", "ryan", "adrian", "miles", "eli", "nolan", "christian", "aaron", "cameron", "ezekiel",
    "colton", "luca", "landon", "hunter", "jonathan", "santiago", "axel", "easton", "cooper", "jeremiah",
    "angel", "roman", "connor", "jameson", "robert", "greyson", "jordan", "ian", "carson", "jaxson", "leonardo",
    "nicholas", "dominic", "austin", "everett", "brooks", "xavier", "kai", "jose", "parker", "adam", "jace",
    "wesley", "kayden", "silas", "bennett", "declan", "waylon", "weston", "evan", "emmett", "micah", "ryder",
    "beau", "damian", "brayden", "gael", "rowan", "harrison", "bryson", "sawyer", "amir", "kingston", "jason",
    "giovanni", "vincent", "ayden", "chase", "myles", "diego", "nathaniel", "legend", "jonah", "river", "tyler",
    "cole", "braxton", "george", "milo", "zachary", "ashton", "luis", "jasper", "kaiden", "adriel", "gavin",
    "bentley", "calvin", "zion", "juan", "maxwell", "kaleb", "malachi", "carlos", "jesus", "antonio", "marcus",
    "derek", "travis", "brandon", "justin", "kevin", "brian", "steven", "timothy", "richard", "kenneth",
    "gregory", "raymond", "frank", "patrick", "dennis", "jerry", "walter", "peter", "harold", "douglas",
    "arthur", "gerald", "russell", "bobby", "victor", "martin", "ernest", "philip", "craig", "shawn",
    "clarence", "curtis", "darnell", "deshawn", "tyrone", "jamal", "terrence", "reggie", "andre", "malik",
    "darius", "marquis", "cedric", "lamar", "dwayne", "rashad", "tremaine", "kareem", "jermaine", "leroy",
    "alonzo", "alejandro", "andres", "eduardo", "fernando", "francisco", "javier", "jorge", "manuel", "miguel",
    "pedro", "rafael", "ramon", "ricardo", "roberto", "sergio", "enrique", "esteban", "hector", "ignacio",
    "julio", "lorenzo", "marco", "mario", "nestor", "orlando", "pablo", "raul", "salvador", "tomas", "ulises",
    "yoel", "yandel", "reinaldo", "rodrigo", "gustavo", "armando", "arturo", "alberto", "cesar", "emilio",
    "felipe", "gonzalo", "hugo", "joaquin", "osvaldo", "octavio", "horacio", "hiroshi", "takeshi", "kenji",
    "haruto", "akira", "ravi", "arjun", "vikram", "rohan", "dmitri", "ivan", "sergei", "nikolai", "boris",
    "viktor", "hans", "klaus", "dieter", "jurgen", "pierre", "jacques", "henri", "laurent", "sean", "cian",
    "ronan", "fergus", "angus", "hamish", "callum", "alistair", "duncan", "bubba", "cletus", "earl", "dale",
    "wade", "clint", "buck", "hank", "jebediash", "quentin", "desmond", "marlon", "reyes", "vargas", "pruitt",
    "boone", "tanner", "sutton", "baker", "cody", "chad", "booker", "wesner",
    // clang-format on
};

// The codes are in lower case with an underscore, so en-US has to become en_us before it can
// match. Language and country decide together: en_in gives Indian English but hi_in Hindi, and
// fr_ca differs from fr_fr. en_gb and en_uk lead to the same name. Québécois French is the one
// name with letters outside ASCII, so its length in bytes is greater than its number of letters.
// The outer braces belong to std::array and the next ones to the array inside it; with a single
// pair this list of pairs would not compile.
const std::array<NamedCode, 34> kLocaleAccents = {{
    {"en_us", "American"},
    {"en_gb", "British"},
    {"en_uk", "British"},
    {"en_au", "Australian"},
    {"en_ca", "Canadian"},
    {"en_in", "Indian English"},
    {"en_ie", "Irish"},
    {"en_za", "South African"},
    {"en_nz", "New Zealand"},
    {"en_sc", "Scottish"},
    {"en_jm", "Jamaican"},
    {"es_mx", "Mexican Spanish"},
    {"es_es", "Castilian Spanish"},
    {"es_us", "US Spanish"},
    {"es_co", "Colombian Spanish"},
    {"es_cu", "Cuban Spanish"},
    {"es_pr", "Puerto Rican Spanish"},
    {"es_419", "Latin American Spanish"},
    {"pt_br", "Brazilian Portuguese"},
    {"pt_pt", "European Portuguese"},
    {"fr_fr", "French"},
    {"fr_ca", "Québécois French"},
    {"de_de", "German"},
    {"it_it", "Italian"},
    {"ja_jp", "Japanese"},
    {"zh_cn", "Mandarin Chinese"},
    {"ko_kr", "Korean"},
    {"ru_ru", "Russian"},
    {"nl_nl", "Dutch"},
    {"pl_pl", "Polish"},
    {"hi_in", "Hindi"},
    {"ar_sa", "Arabic"},
    {"tr_tr", "Turkish"},
    {"ht_ht", "Haitian Creole"},
}};

// The keys hold no spaces (newyork, puertorican), so the two words of such an accent have to be
// joined before they can match. Several keys may share a name: british and english give British;
// newyork, brooklyn and bronx give New York; boston and bostonian give Boston. Cuban gives Miami
// Cuban here, while es_cu in kLocaleAccents gives Cuban Spanish. The names are meant for showing
// and differ from the words of kAccentWords: southern becomes Southern US and midwest becomes
// Midwestern.
const std::array<NamedCode, 32> kAccentWordNames = {{
    // clang-format off
    {"american", "American"},
    {"british", "British"},
    {"english", "British"},
    {"australian", "Australian"},
    {"aussie", "Australian"},
    {"irish", "Irish"},
    {"scottish", "Scottish"},
    {"southern", "Southern US"},
    {"texan", "Texan"},
    {"newyork", "New York"},
    {"brooklyn", "New York"},
    {"bronx", "New York"},
    {"jamaican", "Jamaican"},
    {"cuban", "Miami Cuban"},
    {"latina", "Latina"},
    {"latino", "Latino"},
    {"mexican", "Mexican"},
    {"puertorican", "Puerto Rican"},
    {"haitian", "Haitian"},
    {"indian", "Indian"},
    {"french", "French"},
    {"german", "German"},
    {"italian", "Italian"},
    {"russian", "Russian"},
    {"canadian", "Canadian"},
    {"bostonian", "Boston"},
    {"boston", "Boston"},
    {"cajun", "Cajun"},
    {"midwest", "Midwestern"},
    {"californian", "Californian"},
    {"valley", "Valley girl"},
    {"miami", "Miami"},
}};

// The order matters: styleTags takes the first two found.
const std::array<std::string_view, 46> kStyleTagWords = {
    "young", "teen", "old", "elderly", "senior", "mature", "middleaged", "eager", "calm", "deep", "raspy",
    "gravelly", "warm", "bright", "soft", "energetic", "gruff", "smooth", "husky", "sultry", "cheerful",
    "serious", "confident", "nervous", "tough", "sweet", "playful", "breathy", "nasal", "booming", "gentle",
    "bubbly", "sassy", "laidback", "chill", "authoritative", "friendly", "sleepy", "excited", "angry",
    "seductive", "flirty", "street", "posh", "narrator", "whisper",
    // clang-format on
};

}  // namespace corvane::voices
