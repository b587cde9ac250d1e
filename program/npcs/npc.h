#pragma once
// The record of one known person, its sub-records, and the seeded identity a person gets when first seen.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "program/base/boxed.h"
#include "program/base/jsonfields.h"
#include "program/base/stored_text.h"
#include "program/base/timestamp.h"

namespace corvane::npcs {

// One line of conversation. A store keeps thousands of people with dozens of lines each: the speaker is a shared name and the
// text one block (stored_text.h).
struct Line {
  corvane::Time Time;
  SharedName Speaker;  // display name of who said it; the player's name or "player" for the player
  StoredText Text;

  static constexpr auto jsonFields() {
    return std::tuple{field("time", &Line::Time), field("speaker", &Line::Speaker), field("text", &Line::Text)};
  }
};

struct Nick {
  std::string Name;
  std::string Who;
  std::string Reason;
  Time Since;

  static constexpr auto jsonFields() {
    return std::tuple{field("name", &Nick::Name), field("who", &Nick::Who), field("reason", &Nick::Reason),
                      field("since", &Nick::Since)};
  }
};

struct Thought {
  corvane::Time Time;
  std::string Text;
  std::string Said;
  std::string To;

  static constexpr auto jsonFields() {
    return std::tuple{field("time", &Thought::Time), field("text", &Thought::Text),
                      field("said", &Thought::Said, Omit::Empty), field("to", &Thought::To, Omit::Empty)};
  }
};

struct DiaryEntry {
  corvane::Time Time;
  std::string GameTime;
  std::string Text;

  static constexpr auto jsonFields() {
    return std::tuple{field("time", &DiaryEntry::Time), field("game_time", &DiaryEntry::GameTime, Omit::Empty),
                      field("text", &DiaryEntry::Text)};
  }
};

// The full biography. Address, Public and Schedule are kept as read, so that keys this version does not
// know survive a save; the home, public-profile and usual-day records (homes.h, schedule.h) read them.
struct Bio {
  std::string Summary;
  std::string Personality;
  std::string Background;
  std::string Appearance;
  std::string Skills;
  std::string Relationships;
  std::string Aspirations;
  std::string Occupation;
  std::string SpeechStyle;
  std::string InterjectSummary;
  std::string FullName;
  std::string DateOfBirth;
  std::string Looks;
  std::string Tattoos;
  std::string Clothing;
  Json Address;
  std::string PedType;
  Json Public;
  Json Schedule;
  Time Generated;
  std::string Source;

  static constexpr auto jsonFields() {
    return std::tuple{field("summary", &Bio::Summary),
                      field("personality", &Bio::Personality),
                      field("background", &Bio::Background),
                      field("appearance", &Bio::Appearance),
                      field("skills", &Bio::Skills),
                      field("relationships", &Bio::Relationships),
                      field("aspirations", &Bio::Aspirations),
                      field("occupation", &Bio::Occupation),
                      field("speech_style", &Bio::SpeechStyle),
                      field("interject_summary", &Bio::InterjectSummary),
                      field("full_name", &Bio::FullName, Omit::Empty),
                      field("date_of_birth", &Bio::DateOfBirth, Omit::Empty),
                      field("looks", &Bio::Looks, Omit::Empty),
                      field("tattoos", &Bio::Tattoos, Omit::Empty),
                      field("clothing", &Bio::Clothing, Omit::Empty),
                      field("address", &Bio::Address, Omit::Empty),
                      field("ped_type", &Bio::PedType, Omit::Empty),
                      field("public", &Bio::Public, Omit::Empty),
                      field("schedule", &Bio::Schedule, Omit::Empty),
                      field("generated", &Bio::Generated),
                      field("source", &Bio::Source)};
  }
};

// The quick biography. Public, Schedule and Home are kept as read, as in Bio.
struct QuickBio {
  std::string Occupation;
  std::int64_t Age = 0;
  std::string Personality;
  std::string Background;
  std::string SpeechStyle;
  std::string TalksAbout;
  std::string Avoid;
  std::string Wealth;
  std::string Hometown;
  std::string Facts;
  Json Public;
  Json Schedule;
  Json Home;
  Time Made;

  static constexpr auto jsonFields() {
    return std::tuple{field("occupation", &QuickBio::Occupation),
                      field("age", &QuickBio::Age),
                      field("personality", &QuickBio::Personality),
                      field("background", &QuickBio::Background),
                      field("speech_style", &QuickBio::SpeechStyle),
                      field("talks_about", &QuickBio::TalksAbout),
                      field("avoid", &QuickBio::Avoid),
                      field("wealth", &QuickBio::Wealth),
                      field("hometown", &QuickBio::Hometown, Omit::Empty),
                      field("facts", &QuickBio::Facts),
                      field("public", &QuickBio::Public, Omit::Empty),
                      field("schedule", &QuickBio::Schedule, Omit::Empty),
                      field("home", &QuickBio::Home, Omit::Empty),
                      field("made", &QuickBio::Made)};
  }
};

// Filled for few people (those the vision model has looked at): its texts are one pointer each while empty.
struct Appearance {
  StoredText Description;
  std::int64_t ApparentAge = 0;
  StoredText Build;
  StoredText Skin;
  StoredText Hair;
  StoredText Face;
  StoredText Tattoos;
  StoredText Clothing;
  StoredText Accessories;
  StoredText Heritage;
  StoredText Portrait;
  StoredText Source;

  static constexpr auto jsonFields() {
    return std::tuple{field("description", &Appearance::Description),
                      field("apparent_age", &Appearance::ApparentAge, Omit::Empty),
                      field("build", &Appearance::Build, Omit::Empty),
                      field("skin", &Appearance::Skin, Omit::Empty),
                      field("hair", &Appearance::Hair, Omit::Empty),
                      field("face", &Appearance::Face, Omit::Empty),
                      field("tattoos", &Appearance::Tattoos, Omit::Empty),
                      field("clothing", &Appearance::Clothing, Omit::Empty),
                      field("accessories", &Appearance::Accessories, Omit::Empty),
                      field("apparent_heritage", &Appearance::Heritage, Omit::Empty),
                      field("portrait", &Appearance::Portrait, Omit::Empty),
                      field("source", &Appearance::Source)};
  }
};

// The record of one known person. Every field is guarded by the store lock (npcstore.h) while the record
// is in the store; copies handed out belong to their holder. Texts that most people never get are
// StoredText (one pointer while empty): a store keeps thousands of records.
struct NPC {
  std::string Key;
  std::string UUID;
  std::string ID;
  StoredText PCHash;
  std::string Name;
  std::int64_t Age = 0;
  std::vector<std::string> Traits;
  std::string Occupation;
  std::int64_t Model = 0;
  std::int64_t GameVoice = 0;
  std::string Group;
  Time FirstSeen;
  Time LastSeen;
  Time LastTalk;
  std::string Mood;
  std::vector<Line> History;
  std::vector<StoredText> Memories;
  std::int64_t Summarized = 0;
  std::vector<std::string> Items;
  std::int64_t Bucked = 0;
  Boxed<npcs::Bio> Bio;  // boxed: many people never get one
  Boxed<QuickBio> Quick;
  Json Car;  // the vehicles read and write it as their car record (a later area); null without a car
  StoredText CarEnt;
  Time CarEntAt;
  Time DiedAt;
  StoredText DiedHow;
  std::vector<Thought> Thoughts;
  std::string First;
  StoredText Middle;
  std::string Last;
  std::int64_t Spoken = 0;
  std::vector<std::string> PlayerSaid;
  std::vector<std::string> AskedPlayer;
  StoredText Quirk;
  std::map<std::string, Json> Meta;
  StoredText FirstDoing;
  StoredText FirstPlace;
  std::int64_t FirstSocial = 0;
  std::array<double, 2> WorkSpot{};
  StoredText GameName;
  std::vector<DiaryEntry> Diary;
  StoredText Phone;
  std::vector<std::string> Numbers;
  std::map<std::string, std::int64_t> TraitVals;
  std::map<std::string, Nick> Nicknames;
  Time DetourUntil;  // memory only
  std::string CVID;
  Time PersistedAt;
  StoredText PersistReason;
  StoredText PrevName;
  StoredText GameLabel;
  StoredText Nickname;
  StoredText DOB;
  npcs::Appearance Appearance;
  std::string ModelKey;
  StoredText Outfit;
  StoredText OutfitMK;
  StoredText OutfitDesc;
  StoredText FirstVoice;
  Time OutfitDescAt;
  std::array<double, 3> LastPos{};
  StoredText MetAt;
  std::int64_t Respawns = 0;
  std::string ModelName;
  std::string PedType;
  std::int64_t PopType = 0;
  // The flags sit together: one after each text would cost a padded word each.
  bool Persistent = false;
  bool Male = false;
  bool Police = false;
  bool Following = false;
  bool Guard = false;
  bool Deceased = false;
  std::optional<bool> KeepAfterDeath;
  bool TraitsByHand = false;
  bool FirstNoted = false;
  bool GameNameChecked = false;
  bool KeepFirst = false;
  bool Captive = false;
  bool Waiting = false;
  bool Despawned = false;
  bool OccFitted = false;
  bool KnowsName = false;

  static constexpr auto jsonFields() {
    return std::tuple{field("key", &NPC::Key),
                      field("uuid", &NPC::UUID),
                      field("id", &NPC::ID),
                      field("persistent", &NPC::Persistent),
                      field("pc_hash", &NPC::PCHash, Omit::Empty),
                      field("name", &NPC::Name),
                      field("male", &NPC::Male),
                      field("age", &NPC::Age),
                      field("traits", &NPC::Traits),
                      field("occupation", &NPC::Occupation),
                      field("model", &NPC::Model),
                      field("game_voice", &NPC::GameVoice),
                      field("group", &NPC::Group),
                      field("police", &NPC::Police),
                      field("first_seen", &NPC::FirstSeen),
                      field("last_seen", &NPC::LastSeen),
                      field("last_talk", &NPC::LastTalk),
                      field("following", &NPC::Following),
                      field("guard", &NPC::Guard),
                      field("mood", &NPC::Mood),
                      field("history", &NPC::History),
                      field("memories", &NPC::Memories),
                      field("summarized", &NPC::Summarized),
                      field("items", &NPC::Items),
                      field("bucked", &NPC::Bucked),
                      field("bio", &NPC::Bio, Omit::Empty),
                      field("quick_bio", &NPC::Quick, Omit::Empty),
                      field("car", &NPC::Car, Omit::Empty),
                      field("car_ent", &NPC::CarEnt, Omit::Empty),
                      field("car_ent_at", &NPC::CarEntAt),
                      field("deceased", &NPC::Deceased, Omit::Empty),
                      field("died_at", &NPC::DiedAt),
                      field("died_how", &NPC::DiedHow, Omit::Empty),
                      field("persist_after_death", &NPC::KeepAfterDeath, Omit::Empty),
                      field("thoughts", &NPC::Thoughts, Omit::Empty),
                      field("first", &NPC::First, Omit::Empty),
                      field("middle", &NPC::Middle, Omit::Empty),
                      field("last", &NPC::Last, Omit::Empty),
                      field("spoken", &NPC::Spoken, Omit::Empty),
                      field("player_said", &NPC::PlayerSaid, Omit::Empty),
                      field("asked_player", &NPC::AskedPlayer, Omit::Empty),
                      field("quirk", &NPC::Quirk, Omit::Empty),
                      field("traits_by_hand", &NPC::TraitsByHand, Omit::Empty),
                      field("meta", &NPC::Meta, Omit::Empty),
                      field("first_noted", &NPC::FirstNoted, Omit::Empty),
                      field("first_doing", &NPC::FirstDoing, Omit::Empty),
                      field("first_place", &NPC::FirstPlace, Omit::Empty),
                      field("first_social", &NPC::FirstSocial, Omit::Empty),
                      field("work_spot", &NPC::WorkSpot),
                      field("game_name", &NPC::GameName, Omit::Empty),
                      field("game_name_checked", &NPC::GameNameChecked, Omit::Empty),
                      field("keep_first", &NPC::KeepFirst, Omit::Empty),
                      field("captive", &NPC::Captive, Omit::Empty),
                      field("waiting", &NPC::Waiting, Omit::Empty),
                      field("diary", &NPC::Diary, Omit::Empty),
                      field("phone", &NPC::Phone, Omit::Empty),
                      field("numbers", &NPC::Numbers, Omit::Empty),
                      field("trait_values", &NPC::TraitVals, Omit::Empty),
                      field("nicknames", &NPC::Nicknames, Omit::Empty),
                      field("cv_id", &NPC::CVID, Omit::Empty),
                      field("persisted_at", &NPC::PersistedAt),
                      field("persist_reason", &NPC::PersistReason, Omit::Empty),
                      field("prev_name", &NPC::PrevName, Omit::Empty),
                      field("game_label", &NPC::GameLabel, Omit::Empty),
                      field("nickname", &NPC::Nickname, Omit::Empty),
                      field("dob", &NPC::DOB, Omit::Empty),
                      field("appearance", &NPC::Appearance),
                      field("model_key", &NPC::ModelKey, Omit::Empty),
                      field("outfit", &NPC::Outfit, Omit::Empty),
                      field("outfit_mk", &NPC::OutfitMK, Omit::Empty),
                      field("outfit_desc", &NPC::OutfitDesc, Omit::Empty),
                      field("first_voice", &NPC::FirstVoice, Omit::Empty),
                      field("outfit_desc_at", &NPC::OutfitDescAt),
                      field("last_pos", &NPC::LastPos),
                      field("met_at", &NPC::MetAt, Omit::Empty),
                      field("despawned", &NPC::Despawned, Omit::Empty),
                      field("respawns", &NPC::Respawns, Omit::Empty),
                      field("model_name", &NPC::ModelName, Omit::Empty),
                      field("ped_type", &NPC::PedType, Omit::Empty),
                      field("occ_fitted", &NPC::OccFitted, Omit::Empty),
                      field("pop_type", &NPC::PopType, Omit::Empty),
                      field("knows_name", &NPC::KnowsName, Omit::Empty)};
  }
};

// The record as the store file writes it: lists that hold nothing are written as null.
Json npcToJson(const NPC& npc);

// What the store reads of one person of a snapshot.
struct PedFacts {
  std::string ID;  // entity id, 32 hexadecimal digits
  double X = 0, Y = 0, Z = 0;
  std::int64_t Model = 0;
  bool Male = false;
  bool Human = false;
  std::int64_t Grp = 0;  // relationship group hash
  std::int64_t PC = 0;   // character hash of a story character, else 0
  bool Follower = false;
  bool Guard = false;
  std::string MK;                   // model key
  std::int64_t Pop = 0;             // population type
  bool Veh = false;                 // in a vehicle
  std::int64_t Scnt = 0;            // scenario hash
  std::optional<std::int64_t> Int;  // interior id, when reported
};

// The two protagonists' character hashes.
inline constexpr std::uint32_t kJasonHash = 0x072B3FF4;
inline constexpr std::uint32_t kLuciaHash = 0xD058819F;
inline constexpr std::string_view kPoliceJob = "Vice City police officer (VCPD), on duty";

// The source of every stable personal fact: 32-bit FNV-1a over key then salt.
std::uint32_t seeded(std::string_view key, std::string_view salt);
// 32-bit FNV-1a over text.
std::uint32_t fnv1a(std::string_view text);

// A new random version-4 UUID, lower case, 8-4-4-4-12.
std::string newUUID();
// Gives the record a UUID when it has none and derives GameVoice from it (never 0). The caller holds
// the store lock or owns the record alone.
void ensureIdentity(NPC& npc);

// "pc:%08X" of the low 32 bits of a character hash.
std::string pcKey(std::int64_t pc);
// The store key of a snapshot person: its pc key for a story character, else its entity id.
std::string naturalKey(const PedFacts& ped);
// Whether a record is one of the two protagonists (by PCHash).
bool isProtagonist(const NPC& npc);

// The identity of a person seen for the first time; not stored (the caller stores it under its Key).
// Calls into names and groups only; takes no store lock.
NPC newNPC(const PedFacts& ped);

}  // namespace corvane::npcs
