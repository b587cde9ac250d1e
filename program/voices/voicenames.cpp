/*
 * Reads hints on sex, accent, locale and character out of voice names, and builds the names of the
 * program's own voices. voiceNameHints cuts a name into words and also joins its letters, then
 * tries plain words for the sex, the model's earlier answer and the first-name lists, in that
 * order. learnNameSexes fills the shared store of model answers and llmSexOf reads it, so names
 * have to be learned before the hints can use them; until then the lists decide. corvaneVoiceName
 * puts a name together from cleaned parts and ends it with the code localeFor finds, and
 * cloneVoiceName uses it when the sex of the reference is known.
 */
#include "program/voices/voicenames.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "program/ai/llm.h"
#include "program/ai/roles.h"
#include "program/base/jsonfields.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/voices/voice_tables.h"

namespace corvane::voices {
namespace {

bool isLower(char c) { return c >= 'a' && c <= 'z'; }

// The sets hold views into the name tables, not copies. Taking the female names out of the male
// set keeps the two apart, so a name on both lists counts as a woman's and cannot cancel itself
// out in voiceNameHints.
struct FirstNames {
  std::set<std::string_view> female;
  std::set<std::string_view> male;  // without the names that are also female
  FirstNames() {
    female.insert(kFemaleFirstNames.begin(), kFemaleFirstNames.end());
    for (auto name : kMaleFirstNames)
      if (!female.contains(name)) male.insert(name);
  }
};

// Built once, on first use; the language makes the initialisation of a function's static safe
// between tasks, and the sets are const afterwards, so reading them needs no lock.
const FirstNames& firstNames() {
  static const FirstNames names;
  return names;
}

// What the model said of voice names, for the run.
struct LearnedNames {
  std::mutex mutex;                                       // nameSexMu: guards sex and names
  std::map<std::string, std::string, std::less<>> sex;    // lower-cased trimmed name -> "female", "male" or ""
  std::map<std::string, std::string, std::less<>> names;  // the same key -> first names, ", " between
};

LearnedNames& learned() { return part<LearnedNames>(); }

// Writing and looking up both go through this key, so " Vanja " and "vanja" share one answer.
std::string nameKey(std::string_view name) { return lowerAscii(trimSpace(name)); }

std::string capitalised(std::string_view word) {
  std::string out(word);
  if (!out.empty() && isLower(out[0])) out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

// The first "ll[_-]rr" (region of two or three letters, or 419) standing apart from other letters.
std::string localeCode(std::string_view lower) {
  // Adding on both sides instead of subtracting from size() keeps the unsigned bound from wrapping
  // on texts shorter than four characters.
  for (std::size_t i = 0; i + 4 < lower.size() + 1; ++i) {
    // A letter before the pair means it is the tail of a word: the "ne" of "delphine_female" is no
    // language code.
    if (i > 0 && isLower(lower[i - 1])) continue;
    if (i + 2 >= lower.size() || !isLower(lower[i]) || !isLower(lower[i + 1])) continue;
    if (lower[i + 2] != '_' && lower[i + 2] != '-') continue;
    std::size_t r = i + 3;
    // Digits fail the letter test below, so this region needs a case of its own: "es-419" gives
    // "es_419". A hyphen always comes out as an underscore, the form the locale table is compared
    // in.
    if (lower.substr(r, 3) == "419" && (r + 3 == lower.size() || !isLower(lower[r + 3])))
      return std::string(lower.substr(i, 2)) + "_419";
    std::size_t end = r;
    while (end < lower.size() && isLower(lower[end])) ++end;
    // The whole run of letters is measured, so "my_voice" is passed over (five letters) while
    // "en_us" is taken.
    if (end - r >= 2 && end - r <= 3)
      return std::string(lower.substr(i, 2)) + "_" + std::string(lower.substr(r, end - r));
  }
  return {};
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (isLower(c)) c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Leading or repeated spaces give no empty words. The clear() after the move is needed because a
// moved-from string may hold anything.
std::vector<std::string> spacedWords(std::string_view spaced) {
  std::vector<std::string> words;
  std::string word;
  for (char c : spaced) {
    if (c == ' ') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

bool hasWord(const std::vector<std::string>& words, std::initializer_list<std::string_view> any) {
  for (const auto& w : words)
    for (auto a : any)
      if (w == a) return true;
  return false;
}

// "(^|[^e])male" in the joined form.
bool saysMale(std::string_view joined) {
  // The search goes on after a "male" that follows an e, so "female" alone does not count but a
  // separate "male" later in the name still can.
  for (std::size_t at = joined.find("male"); at != std::string_view::npos; at = joined.find("male", at + 1))
    if (at == 0 || joined[at - 1] != 'e') return true;
  return false;
}

// The text ends right after "Names:" and a line feed because learnNameSexes appends the numbered
// lines directly. The keys in the sample answer have to match the jsonFields of LearnedEntry and
// LearnedName.
constexpr const char* kLearnInstruction =
    "These are names of text-to-speech voices, often run together with codes and tags (for example "
    "\"csvanjavoice\" or \"Delphine_female_unique_en_us\"). For each numbered name, find the human first names "
    "inside it (in those examples: Vanja, Delphine) and say whether each is a woman's or a man's name. Ignore "
    "words that are not names, such as female, male, unique, young, eager, deep, voice, narrator, en_us and "
    "the like. Answer with JSON only, one entry per line number, in this form:\n"
    "[{\"n\": 1, \"names\": [{\"name\": \"Delphine\", \"sex\": \"female\"}]}, {\"n\": 2, \"names\": []}]\n\nNames:\n";

struct LearnedName {
  std::string Name;
  std::string Sex;
  static constexpr auto jsonFields() {
    return std::tuple{field("name", &LearnedName::Name), field("sex", &LearnedName::Sex)};
  }
};
struct LearnedEntry {
  // Zero lies outside the line numbers, which start at 1, so an entry left at this value is
  // dropped.
  std::int64_t N = 0;
  std::vector<LearnedName> Names;
  static constexpr auto jsonFields() {
    return std::tuple{field("n", &LearnedEntry::N), field("names", &LearnedEntry::Names)};
  }
};

}  // namespace

// Each kind of hint is found on its own, so a name may give an accent but no sex, or the other way
// round. llmSexOf takes the lock on the learned names, so the caller must not hold it.
VoiceNameInfo voiceNameHints(std::string_view name) {
  VoiceNameInfo info;
  std::string lower = lowerAscii(name);
  // Only a code in the table counts. With any other, Accent and Locale stay empty and the accent
  // words below get their turn.
  if (std::string code = localeCode(lower); !code.empty()) {
    for (const auto& [c, accent] : kLocaleAccents) {
      if (c != code) continue;
      auto bar = code.find('_');
      info.Accent = fmt::format("{} ({}_{})", accent, code.substr(0, bar), upper(code.substr(bar + 1)));
      info.Locale = code;
      break;
    }
  }
  // Each run of other characters becomes one space: "Delphine_female_01" gives the words
  // "delphine" and "female". The joined form has no spaces and serves for words run together with
  // codes, such as "vanja" in "csvanjavoice".
  std::string spaced;
  for (char c : lower) {
    if (isLower(c)) spaced += c;
    else if (spaced.empty() || spaced.back() != ' ') spaced += ' ';
  }
  std::string joined;
  for (char c : spaced)
    if (c != ' ') joined += c;
  auto words = spacedWords(spaced);

  // The longest accent word found names it (bostonian before boston), then the table's order.
  if (info.Accent.empty()) {
    std::size_t longest = 0;
    for (const auto& [word, accent] : kAccentWordNames)
      if (word.size() > longest && joined.find(word) != std::string::npos) {
        longest = word.size();
        info.Accent = std::string(accent);
      }
  }

  const auto& names = firstNames();
  auto inEither = [&](const std::string& w) { return names.female.contains(w) || names.male.contains(w); };
  // The female signs go first and win when a name holds signs of both sexes. "her" has to be a
  // word of its own, since it is also part of words like "father".
  for (auto sign : {"female", "woman", "girl", "lady"})
    if (joined.find(sign) != std::string::npos || hasWord(words, {"her"})) {
      info.Sex = "female";
      info.Why = "the name says female";
      break;
    }
  // The short words count only when they stand alone: "man" is also inside "german", and "boy"
  // inside "boyish".
  if (info.Sex.empty() && (saysMale(joined) || hasWord(words, {"man", "guy", "boy", "dude"}))) {
    info.Sex = "male";
    info.Why = "the name says male";
  }
  if (info.Sex.empty()) {
    // The model's answer comes before the lists because it was given for this very name. An empty
    // sex, from a name not yet asked or one with mixed names, leads on to the lists.
    auto [sex, learnedNames] = llmSexOf(name);
    if (!sex.empty()) {
      info.Sex = sex;
      info.Why = (sex == "male" ? "a man's name (" : "a woman's name (") + learnedNames + ")";
    }
  }
  // The sex is settled here; listed first names among the words are only added to the reason, even
  // those of the other sex.
  if (!info.Sex.empty()) {
    for (const auto& w : words)
      if (inEither(w)) info.Why += ", " + capitalised(w);
  } else {
    std::vector<std::string> female, male;
    for (const auto& w : words) {
      if (names.female.contains(w)) female.push_back(w);
      if (names.male.contains(w)) male.push_back(w);
    }
    // Searching inside the joined letters is the last resort, used when no whole word is a listed
    // name. Names of four letters or fewer are left out, as they turn up too easily inside other
    // words.
    if (female.empty() && male.empty()) {
      for (auto n : names.female)
        if (n.size() > 4 && joined.find(n) != std::string::npos) female.emplace_back(n);
      for (auto n : names.male)
        if (n.size() > 4 && joined.find(n) != std::string::npos) male.emplace_back(n);
    }
    // Sorting makes the name given as the reason the first in the alphabet, whatever the order in
    // the voice name.
    std::sort(female.begin(), female.end());
    std::sort(male.begin(), male.end());
    // Names of both sexes cancel each other out, and Sex stays empty.
    if (!female.empty() && male.empty()) {
      info.Sex = "female";
      info.Why = "a woman's name (" + capitalised(female.front()) + ")";
    } else if (!male.empty() && female.empty()) {
      info.Sex = "male";
      info.Why = "a man's name (" + capitalised(male.front()) + ")";
    }
  }
  bool bold = joined.find("bold") != std::string::npos;
  for (auto word : kStyleTagWords) {
    // "bold" contains "old", so without this a bold voice would also be tagged as old.
    if (word == "old" && bold) continue;
    if (joined.find(word) != std::string::npos) info.Words.emplace_back(word);
  }
  return info;
}

namespace {

// Whether word stands in text as a word of its own, not inside a longer one ("polish" is not in
// "unpolished").
bool hasWholeWord(std::string_view text, std::string_view word) {
  // Expects both texts in lower case, as only a to z count as letters here; digits, marks and the
  // ends of the text bound a word.
  for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    bool before = at > 0 && isLower(text[at - 1]);
    bool after = at + word.size() < text.size() && isLower(text[at + word.size()]);
    if (!before && !after) return true;
  }
  return false;
}

}  // namespace

std::string localeFor(std::string_view text) {
  std::string lower = lowerAscii(text);
  if (!lower.empty()) {
    // The longest name found is the most particular one ("latin american spanish" over "american").
    std::string_view best;
    std::size_t longest = 0;
    for (const auto& [code, accent] : kLocaleAccents) {
      std::string name = lowerAscii(accent);
      // The length test also keeps an empty table name from matching, and of names equally long
      // the first in the table stays.
      if (name.size() > longest && hasWholeWord(lower, name)) {
        longest = name.size();
        best = code;
      }
    }
    if (!best.empty()) return std::string(best);
  }
  // Reached when no accent name of the table stands in the text. These are substrings, so
  // "jamaican" and "haitian" match too, and the order of the tests decides when several fit:
  // "british, cuban mother" gives "en_gb".
  auto any = [&](std::initializer_list<std::string_view> words) {
    for (auto w : words)
      if (lower.find(w) != std::string::npos) return true;
    return false;
  };
  if (any({"british", "london", "cockney"})) return "en_gb";
  if (any({"cuban", "latin", "spanish", "mexican", "puerto"})) return "es_us";
  if (any({"jamaica"})) return "en_jm";
  if (any({"haiti"})) return "ht_ht";
  return "en_us";
}

std::vector<std::string> styleTags(std::string_view text) {
  std::string lower = lowerAscii(text);
  std::vector<std::string> tags;
  for (auto word : kStyleTagWords) {
    if (tags.size() == 2) break;
    if (lower.find(word) != std::string::npos) tags.emplace_back(word);
  }
  return tags;
}

// Underscores separate the parts, so tags and who are stripped to letters and digits first. For a
// man with the tags "deep" and "raspy", who "CV-0012" and an empty style text, the result is
// "Corvane_male_deep_raspy_cv0012_en_us".
std::string corvaneVoiceName(bool male, const std::vector<std::string>& tags, std::string_view who,
                             std::string_view styleText) {
  std::vector<std::string> parts = {"Corvane", male ? "male" : "female"};
  for (const auto& tag : tags) {
    std::string clean;
    for (char c : lowerAscii(tag))
      if (isLower(c) || (c >= '0' && c <= '9')) clean += c;
    // Two parts are there already, so the limit of five leaves room for three tags; a tag with
    // nothing left after cleaning takes no place.
    if (!clean.empty() && parts.size() < 5) parts.push_back(std::move(clean));
  }
  std::string id;
  for (char c : who) {
    // The character functions need a value in the range of unsigned char, and a plain char may be
    // negative. The test below 0x80 drops the bytes of multi-byte letters.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80 && std::isalnum(u)) id += static_cast<char>(std::tolower(u));
  }
  if (!id.empty()) parts.push_back(std::move(id));
  parts.push_back(localeFor(styleText));
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '_';
    out += p;
  }
  return out;
}

std::string cloneVoiceName(std::string_view refKey) {
  // Stays unset when nobody matches the reference, which leads to the neutral name at the end.
  std::optional<bool> male;
  if (refKey.starts_with("npc:")) {
    std::string_view key = refKey.substr(4);
    for (const auto& npc : npcs::allNPCs())
      if (npc.Key == key) {
        male = npc.Male;
        break;
      }
  } else if (refKey.starts_with("game:")) {
    std::string_view hash = refKey.substr(5);
    // Many people can share one game voice, so the majority decides and a tie counts as male: two
    // men and two women give "male".
    int men = 0, women = 0;
    for (const auto& npc : npcs::allNPCs())
      if (npc.GameVoice != 0 && npcs::voiceHash(npc.GameVoice) == hash) ++(npc.Male ? men : women);
    if (men + women > 0) male = men >= women;
  }
  auto colon = refKey.find(':');
  std::string id(colon == std::string_view::npos ? refKey : refKey.substr(colon + 1));
  // Only the last 12 bytes are kept, counted before cleaning, so the id in the name can be
  // shorter. "npc:abcdefghijklmnop" ends as "efghijklmnop".
  if (id.size() > 12) id = id.substr(id.size() - 12);
  if (male) return corvaneVoiceName(*male, {"clone"}, id, "");
  std::string clean;
  for (char c : id) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80 && std::isalnum(u)) clean += static_cast<char>(std::tolower(u));
  }
  return "Corvane_voice_clone_" + clean + "_en_us";
}

// An answer is stored even when it is empty, and that keeps a name from being asked again. Names
// in a failed batch, or left out of the reply, get no entry, so a later call asks for them again.
void learnNameSexes(const std::vector<std::string>& names) {
  std::vector<std::string> asked;
  {
    auto& l = learned();
    std::lock_guard lock(l.mutex);
    std::set<std::string, std::less<>> seen;
    for (const auto& name : names) {
      std::string key = nameKey(name);
      // The key decides what is a duplicate, while the name goes to the model as it was written.
      if (key.empty() || l.sex.contains(key) || !seen.insert(key).second) continue;
      asked.push_back(name);
    }
  }
  if (asked.empty() || !ai::roleUsable("meta")) return;
  for (std::size_t start = 0; start < asked.size(); start += 40) {
    std::size_t end = std::min(asked.size(), start + 40);
    std::string message = kLearnInstruction;
    // Numbers start at 1 in each batch: 85 names make batches of 40, 40 and 5.
    for (std::size_t i = start; i < end; ++i) message += fmt::format("{}. {}\n", i - start + 1, asked[i]);
    auto reply = ai::chatMin("meta", {ai::Msg{"user", message}}, "Voice names", 1500);
    if (!reply) {
      logf("voice names (meta): {}", reply.error().message);
      return;
    }
    std::string text = ai::stripThinking(*reply);
    // Cutting from the first "[" to the last "]" drops prose or code fences around the array.
    auto open = text.find('['), close = text.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    auto tree = parseJsonText(std::string_view(text).substr(open, close - open + 1));
    if (!tree || !tree->is_array()) continue;
    std::vector<LearnedEntry> entries;
    std::string error;
    fromJson(*tree, entries, error);
    if (!error.empty()) continue;
    auto& l = learned();
    std::lock_guard lock(l.mutex);
    std::size_t batch = end - start;
    for (const auto& entry : entries) {
      // A number outside the batch would store the answer under another batch's name or read past
      // the end of the list.
      if (entry.N < 1 || static_cast<std::size_t>(entry.N) > batch) continue;
      int women = 0, men = 0;
      std::string found;
      for (const auto& n : entry.Names) {
        std::string sex = lowerAscii(trimSpace(n.Sex));
        if (sex == "f" || sex == "woman" || sex == "female") ++women;
        else if (sex == "m" || sex == "man" || sex == "male") ++men;
        if (!found.empty()) found += ", ";
        found += n.Name;
      }
      // Turns the batch's number back into a place in the whole list: in the second batch, which
      // starts at 40, entry 3 is asked[42].
      std::string key = nameKey(asked[start + static_cast<std::size_t>(entry.N) - 1]);
      // A sex is stored only when all names of known sex agree; one woman's and one man's name
      // give "".
      l.sex[key] = women > 0 && men == 0 ? "female" : men > 0 && women == 0 ? "male" : "";
      l.names[key] = found;
    }
  }
}

// The texts are copied out while the lock is held. The sex can be empty although names were found,
// so callers test the sex.
std::pair<std::string, std::string> llmSexOf(std::string_view name) {
  auto& l = learned();
  std::string key = nameKey(name);
  std::lock_guard lock(l.mutex);
  auto sex = l.sex.find(key);
  if (sex == l.sex.end()) return {};
  auto found = l.names.find(key);
  return {sex->second, found == l.names.end() ? std::string() : found->second};
}

}  // namespace corvane::voices
