#pragma once
// The voice library: the voices on the user's Inworld and ElevenLabs accounts that people may be given
// (designed here, imported, ready-made, cloned), and per engine and person the voice that person was
// given, so that a person keeps one voice for good. Kept in voices/designed.json, with the read-only
// ready-made voices of voices/bundled/designed.json merged in once per run.
//
// One lock, libraryMu (Library::mutex), guards the library, the assignments, the limit flags, the
// design bookkeeping and the rescued voices. It is taken after the clone store's lock, never before it,
// and never held across a call to a service, a wait or a file write.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "program/base/clock.h"
#include "program/base/jsonfields.h"
#include "program/base/timestamp.h"
#include "program/npcs/npc.h"

namespace corvane::voices {

struct DesignedVoice {
  std::string Provider;  // "inworld" or "elevenlabs"
  std::string VoiceID;
  std::string Prompt;
  bool Male = false;
  std::int64_t Age = 0;
  std::string Accent;
  std::vector<std::string> Words;
  std::string For;
  Time Made;
  std::string Kind;  // "" designed here, "imported", "bundled", "cloned"
  std::string Style;
  std::vector<std::string> Samples;
  std::string Preview;  // a WAV path; "-" when a preview was tried and could not be made
  std::string PreviewURL;

  static constexpr auto jsonFields() {
    return std::tuple{field("provider", &DesignedVoice::Provider),
                      field("voice_id", &DesignedVoice::VoiceID),
                      field("prompt", &DesignedVoice::Prompt),
                      field("male", &DesignedVoice::Male),
                      field("age", &DesignedVoice::Age),
                      field("accent", &DesignedVoice::Accent, Omit::Empty),
                      field("words", &DesignedVoice::Words),
                      field("for", &DesignedVoice::For),
                      field("made", &DesignedVoice::Made),
                      field("kind", &DesignedVoice::Kind, Omit::Empty),
                      field("style", &DesignedVoice::Style, Omit::Empty),
                      field("samples", &DesignedVoice::Samples, Omit::Empty),
                      field("preview", &DesignedVoice::Preview, Omit::Empty),
                      field("preview_url", &DesignedVoice::PreviewURL, Omit::Empty)};
  }
};

struct VoiceAssign {
  std::string VoiceID;
  double Score = 0;  // exactly 1: designed for this person
  std::string Name;
  Time At;

  static constexpr auto jsonFields() {
    return std::tuple{field("voice_id", &VoiceAssign::VoiceID), field("score", &VoiceAssign::Score),
                      field("name", &VoiceAssign::Name), field("at", &VoiceAssign::At)};
  }
};

// The library and what the design work keeps beside it (a part of the program, library()). Every field
// is read and written only under mutex, after load().
struct Library {
  std::mutex mutex;  // libraryMu: guards every field below
  bool loaded = false;
  std::vector<DesignedVoice> voices;                  // file order; new entries at the end
  std::map<std::string, VoiceAssign> assign;          // engine "|" NPC key
  std::map<std::string, bool, std::less<>> limitHit;  // the engine's custom-voice limit was answered
  // Design bookkeeping (voicedesign.h), in memory only.
  std::set<std::string, std::less<>> designInFlight;  // assignment keys queued or designing
  std::map<std::string, SystemTime, std::less<>> designFailedAt;
  std::map<std::string, SystemTime, std::less<>> designPausedUntil;  // per engine
  std::map<std::string, SystemTime, std::less<>> lastDesignAt;       // per engine
  std::map<std::string, SystemTime, std::less<>> lastDesignNotice;   // per engine
  std::vector<SystemTime> designTimes;                               // designs granted, oldest first
  // Refused library voices and what replaced them ("" while running, or when nothing could).
  std::map<std::string, std::string, std::less<>> rescued;
  // designed.json could not be read nor kept aside: it is never written over in this run.
  bool fileProtected = false;
  // The canonical form of each accent label seen (normAccent), so that a pass over the library does not
  // normalise the same few labels again and again.
  std::map<std::string, std::string, std::less<>> accentNorms;
};
Library& library();

// Holds libraryMu with the store loaded. save() serialises the store under the lock; the file is
// written when the lock is released (unlock() or the end of the scope), so that no task waits behind
// a disk write. One thread.
class LibraryLock {
 public:
  LibraryLock();
  ~LibraryLock();
  LibraryLock(const LibraryLock&) = delete;
  LibraryLock& operator=(const LibraryLock&) = delete;

  Library* operator->() const { return &lib_; }
  Library& operator*() const { return lib_; }
  // saveDesignedLocked: serialises the store now.
  void save();
  // Releases the lock and writes what save() serialised. Idempotent.
  void unlock();

 private:
  Library& lib_;
  std::unique_lock<std::mutex> lock_;
  bool saved_ = false;
};

std::filesystem::path voicesFolder();
std::filesystem::path designedFile();
std::filesystem::path bundledFolder();

// The text of the store in its layout: one space per level, the keys of the top object and of "assign"
// sorted, each record's fields in order. The caller holds libraryMu.
std::string designedText(const Library& lib);

// The person's speech style: the biography's when not blank, else the quick biography's, else "".
std::string speechStyleOf(const npcs::NPC& npc);
// The style used when speechStyleOf is blank: the persona's speech style, else a Vice City local's.
std::string fallbackSpeechStyle(const npcs::NPC& npc);
// speechStyleOf trimmed, or the fallback when blank: the text that gives accent and style words.
std::string styleTextOf(const npcs::NPC& npc);
// The person's entity id while that ped is in the current snapshot, else "".
std::string npcPedID(const npcs::NPC& npc);

// Enters a new clone into the library (or gives an existing entry of that id its reference files).
void registerClone(const std::string& engine, const std::string& voiceID, const std::vector<std::string>& files,
                   const npcs::NPC& npc);
// Whether a design hit the engine's custom-voice limit in this run. Takes libraryMu.
bool dvFullFor(std::string_view engine);

struct DesignedFor {
  std::string VoiceID;
  std::string Name;
  Time At;
  bool Found = false;
  double Score = 0;
};
// The person's assignment on that engine.
DesignedFor designedFor(std::string_view engine, std::string_view npcKey);
// The dashboard's library table, newest first (14 keys a row).
Json designedTable();
// Forgets the person's voice choice on that engine (and their first voice), then saves.
void forgetDesigned(const std::string& engine, const std::string& npcKey);

// normAccent of a label, remembered in the library. The caller holds libraryMu.
const std::string& normalAccent(Library& lib, const std::string& label);

// The first library index of that provider and id; -1 when none. The caller holds libraryMu.
int findVoice(const Library& lib, std::string_view provider, std::string_view voiceID);

}  // namespace corvane::voices
