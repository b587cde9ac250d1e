/*
 * Turns the hash of a line spoken by the game into readable words and passes the line on. A hash
 * is looked up in an index over one table, which joins the hand-written common labels with
 * descriptions derived from the ambient names by their spelling. The index is built from that
 * table on first use and refers to its rows by position, so the table must not change afterwards.
 * onVanillaSpeech then uses the label for an optional overhead subtitle and for the entry it gives
 * to the voices port.
 */
#include "program/dialogue/vanilla_speech.h"

#include <unordered_map>

#include <fmt/format.h>

#include "common/joaat.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/dialogue/ui_port.h"
#include "program/dialogue/voices_port.h"
#include "program/npcs/npcstore.h"

namespace corvane::dialogue {
namespace {

// These rows come first in the joined table, so their wording wins over a derived description of
// the same name. The spelling in capitals does not affect the lookup, because names are lowered
// before hashing.
constexpr std::pair<std::string_view, std::string_view> kCommon[] = {
    {"GENERIC_HI", "says hi"},
    {"GENERIC_HOWS_IT_GOING", "asks how it's going"},
    {"GENERIC_BYE", "says bye"},
    {"GENERIC_THANKS", "says thanks"},
    {"GENERIC_YES", "says yes"},
    {"GENERIC_NO", "says no"},
    {"GENERIC_WHATEVER", "says whatever"},
    {"GENERIC_INSULT_HIGH", "hurls an insult"},
    {"GENERIC_INSULT_MED", "insults someone"},
    {"GENERIC_CURSE_HIGH", "curses loudly"},
    {"GENERIC_CURSE_MED", "curses"},
    {"GENERIC_FUCK_YOU", "swears at someone"},
    {"GENERIC_SHOCKED_HIGH", "shouts in shock"},
    {"GENERIC_SHOCKED_MED", "sounds shocked"},
    {"GENERIC_FRIGHTENED_HIGH", "screams in fear"},
    {"GENERIC_FRIGHTENED_MED", "sounds scared"},
    {"GENERIC_WAR_CRY", "yells a war cry"},
    {"GENERIC_BUMP", "complains about being bumped"},
    {"BUMP", "complains about being bumped"},
    {"CHAT_STATE", "makes small talk"},
    {"CHAT_RESP", "answers in small talk"},
    {"CHAT_ACROSS_STREET_STATE", "calls across the street"},
    {"PROVOKE_GENERIC", "provokes someone"},
    {"PROVOKE_TRESPASS", "warns off a trespasser"},
    {"PROVOKE_STARING", "asks what you're staring at"},
    {"GUN_BEG", "begs not to be shot"},
    {"GUN_COOL", "admires a gun"},
    {"SHOOT", "shouts during a shootout"},
    {"GET_HIM", "yells to get him"},
    {"COVER_ME", "shouts for cover"},
    {"CRASH_GENERIC", "reacts to a crash"},
    {"CRASH_CAR", "yells about a car crash"},
    {"BLOCKED_GENERIC", "complains about being blocked"},
    {"BLOCKED_IN_PURSUIT", "yells to get out of the way"},
    {"JACKED_GENERIC", "yells about being carjacked"},
    {"JACKING_GENERIC", "carjacks someone"},
    {"PHONE_CONV1_INTRO", "talks on the phone"},
    {"KIFFLOM_GREET", "greets with Kifflom"},
    {"APOLOGY_NO_TROUBLE", "apologises"},
    {"CHALLENGE_THREATEN", "threatens someone"},
    {"FIGHT", "talks trash in a fight"},
    {"DYING_HELP", "begs for help, dying"},
    {"DYING_MOAN", "moans in pain"},
    {"PAIN_RAPIDS", "groans in pain"},
    {"SHOP_GREET", "greets a customer"},
    {"SHOP_GOODBYE", "says goodbye to a customer"},
    {"STAY_DOWN", "shouts stay down"},
    {"SURROUNDED", "shouts we're surrounded"},
    {"TAKE_COVER", "shouts take cover"},
    {"WON_DISPUTE", "gloats"},
    {"SOLICIT", "solicits"},
    {"COP_SEES_WEAPON", "spots a weapon"},
    {"COP_ARRIVAL_ANNOUNCE", "announces police arrival"},
    {"SUSPECT_SPOTTED", "spots a suspect"},
    {"ARREST_PLAYER", "orders an arrest"},
    {"STOP_VEHICLE_GENERIC_MEGAPHONE", "orders a vehicle to stop"},
    {"CHASE_VEHICLE_MEGAPHONE", "shouts over the megaphone"},
    {"REQUEST_BACKUP", "calls for backup"},
    {"MOVE_IN", "orders to move in"},
    {"SPOT_SUSPECT_CHASE", "spots the suspect"},
};

// Decides which naming rule applies: a name without lower-case letters is read as a conversation,
// any other as a single line of one.
bool hasLower(std::string_view name) {
  for (char c : name)
    if (c >= 'a' && c <= 'z') return true;
  return false;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The bracketed tags of a conversation name, or "".
std::string conversationTags(std::string_view name) {
  // The checks run in order and the first match gives the tags. These names are compared whole, so
  // a longer name that merely starts like one of them gets no tag here.
  if (name == "MOBILE_PHONE_AGITATED" || name == "MOBILE_PHONE_AGITATED2" || name == "MOBILE_PHONE_AGITATED_FX" ||
      name == "TOPIC_LISTENING_AGITATED")
    return "emotional";
  // A riff name with none of the three endings matches nothing further down and ends without tags.
  if (name.starts_with("RIFF_DUO_") || name.starts_with("RIFF_SOLO_")) {
    if (name.ends_with("_DEPRESS")) return "depressant";
    if (name.ends_with("_STIM")) return "stim";
    if (name.ends_with("_WEED")) return "weed";
  }
  if (name.starts_with("TOPIC_BLATHERING")) return "blather";
  if (name == "TOPIC_GROUP_CHAT_HOOKUPGUYS" || name == "TOPIC_GROUP_CHAT_PARTYSCENE" || name == "TRANSITION_SILENT")
    return "party";
  if (name.starts_with("VEHICLE_BANTER_")) {
    auto has = [&](std::string_view word) { return name.find(word) != std::string_view::npos; };
    // Each banter name gets three tags, with the last choice as the fallback. A name with FLOW and
    // COOL gives "invehicle, destructive, cool", while FLOW without CHAOTIC or COOL falls through
    // to "blackmail".
    std::string kind = has("CRIME")                                     ? "criminal"
                       : has("LEISURE")                                 ? "leisure"
                       : has("FLOW") && (has("CHAOTIC") || has("COOL")) ? "destructive"
                                                                        : "blackmail";
    std::string mood = has("CHAOTIC")     ? "chaotic"
                       : has("COOL")      ? "cool"
                       : has("PRAGMATIC") ? "relpragnatic"
                                          : "relromantic";
    return "invehicle, " + kind + ", " + mood;
  }
  return {};
}

}  // namespace

std::string gameSpeechDescription(std::string_view name) {
  // Three names with fixed wording, tested first because the general rules below would spell out
  // their parts instead.
  if (name == "TOPIC_GROUP_CHAT_CONSPIRACIES") return "ambient conversation: group small talk";
  if (name == "Group_Conspiracies_Initiator") return "ambient conversation line: group small talk (starting)";
  if (name == "Group_Conspiracies_Responder") return "ambient conversation line: group small talk (answering)";
  // An empty name also takes this branch, as it has no lower-case letter.
  if (!hasLower(name)) {
    std::string words;
    for (std::size_t i = 0; i < name.size(); ++i) {
      char c = name[i];
      if (c == '_') {
        words += ' ';
        continue;
      }
      // A letter after a digit starts a new word, but a digit stays with the letters before it:
      // "CONV1INTRO" reads "conv1 intro", and "AGITATED2" stays one word.
      if (i > 0 && isLetter(c) && isDigit(name[i - 1])) words += ' ';
      words += c;
    }
    std::string out = "ambient conversation: " + lowerAscii(words);
    if (std::string tags = conversationTags(name); !tags.empty()) out += " [" + tags + "]";
    return out;
  }
  std::string_view stem = name;
  std::string role;
  if (stem.ends_with("_Initiator")) {
    // Ten is the length of "_Initiator" and of "_Responder" below; the role is added back after
    // the words.
    stem.remove_suffix(10);
    role = " (starting)";
  } else if (stem.ends_with("_Responder")) {
    stem.remove_suffix(10);
    role = " (answering)";
  }
  std::string words;
  for (std::size_t i = 0; i < stem.size(); ++i) {
    char c = stem[i];
    if (c == '_') {
      // Leading and repeated underscores add no extra space.
      if (!words.empty() && words.back() != ' ') words += ' ';
      continue;
    }
    bool capital = c >= 'A' && c <= 'Z';
    // A capital starts a new word only after a lower-case letter or a digit, so a run of capitals
    // stays together. "Group_SmallTalk2Bar_Initiator" reads "group small talk2 bar (starting)".
    if (capital && i > 0 && ((stem[i - 1] >= 'a' && stem[i - 1] <= 'z') || isDigit(stem[i - 1])) && !words.empty() &&
        words.back() != ' ')
      words += ' ';
    words += c;
  }
  return "ambient conversation line: " + lowerAscii(words) + role;
}

const std::vector<std::pair<std::string, std::string>>& contextDescriptions() {
  // Initialised by the first caller, with others waiting until it is done; from then on the table
  // is only read, so references to it stay valid.
  static const std::vector<std::pair<std::string, std::string>> table = [] {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [name, text] : kCommon) out.emplace_back(name, text);
    for (auto name : gameSpeechContextNames()) {
      // A name already in the table keeps its first description. The search is linear, which is
      // paid once, while the table is built.
      bool known = false;
      for (const auto& [k, v] : out) known = known || k == name;
      if (!known) out.emplace_back(name, gameSpeechDescription(name));
    }
    return out;
  }();
  return table;
}

std::pair<std::string, std::string> vanillaContext(std::uint32_t hash) {
  static const std::unordered_map<std::uint32_t, std::size_t> byHash = [] {
    std::unordered_map<std::uint32_t, std::size_t> out;
    const auto& table = contextDescriptions();
    // emplace leaves an existing entry alone, so if two names share a hash the earlier row wins, a
    // common one before an ambient one.
    for (std::size_t i = 0; i < table.size(); ++i) out.emplace(joaat(lowerAscii(table[i].first)), i);
    return out;
  }();
  if (auto it = byHash.find(hash); it != byHash.end()) return contextDescriptions()[it->second];
  // An unknown hash is padded to eight digits: 0x1A2B gives "0x00001A2B".
  return {hash == 0 ? std::string() : fmt::format("0x{:08X}", hash), "says something (game line)"};
}

void onVanillaSpeech(const std::string& id, std::uint32_t hash, bool player) {
  // With the setting off, the line gets neither a subtitle nor transcription.
  if (!C()->LogVanillaSpeech) return;
  auto [context, label] = vanillaContext(hash);
  VanillaPending line{player ? std::string("player") : id, "(" + label + ")", context, player, timeNow()};
  // wasGameLine is asked last because it answers true only once: asking it when no subtitle is due
  // would use up the answer. A true answer suppresses the subtitle only; the line still goes to
  // vanillaLine.
  if (C()->OverheadVanilla && !player && !context.empty() && !context.starts_with("0x") &&
      !portOf<VoicesPort>()->wasGameLine(id))
    portOf<UiPort>()->overheadSubtitle(id, npcs::npcName(id), line.text, 0xbfbfbfffu);
  portOf<VoicesPort>()->vanillaLine(line);
}

}  // namespace corvane::dialogue
