#pragma once
// The utterance queue: every line a person or the narrator says aloud. A line enters with its synthesis
// about to start (two at most run at once, in queue order); the one player task takes lines strictly in
// the order queued. Callers keep the utterance and wait on its started and done signals.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "program/base/clock.h"
#include "program/npcs/npc.h"
#include "program/speech/pcm.h"
#include "program/speech/roleplay.h"

namespace corvane::speech {

inline constexpr std::size_t kSpeechQueue = 64;

// The longest text one spoken line carries, in characters: a longer one is cut where it enters the
// speech road, so that neither its synthesis nor its timing can hold the one player for long.
inline constexpr std::size_t kMaxLineChars = 1000;
// A line without audio lasts this long for each character, and at least kLeastLineTime.
inline constexpr double kSecondsPerChar = 0.065;
inline constexpr Duration kLeastLineTime = std::chrono::milliseconds(2500);
// Audio is refused as not being its line when it lasts longer than kAudioSlack and kMostSecondsPerChar
// for each character of the spoken text (a very slow voice says about 7 characters a second), or when
// its rate is outside kLeastAudioRate to kMostAudioRate.
inline constexpr double kMostSecondsPerChar = 0.15;
inline constexpr Duration kAudioSlack = std::chrono::seconds(5);
inline constexpr int kLeastAudioRate = 8000;
inline constexpr int kMostAudioRate = 96000;

// A signal that fires once; waiting on a fired signal returns at once, and many may wait.
class OneShot {
 public:
  void fire();
  bool fired() const;
  // True once fired; false when d passed (on the injected clock) or stop came first.
  bool waitFor(Duration d, std::stop_token stop = {});

 private:
  mutable std::mutex mutex_;  // guards fired_
  std::condition_variable_any cv_;
  bool fired_ = false;
};

// The one-slot queue a line's synthesis fills once: its audio, or none.
class AudioSlot {
 public:
  // The first put wins.
  void put(std::shared_ptr<const PCM> audio);
  bool filled() const;
  bool waitFor(Duration d, std::stop_token stop = {});
  // The audio put (null for none, or while not filled).
  std::shared_ptr<const PCM> audio() const;

 private:
  mutable std::mutex mutex_;  // guards filled_ and audio_
  std::condition_variable_any cv_;
  bool filled_ = false;
  std::shared_ptr<const PCM> audio_;
};

// One line queued for speaking.
struct utterance {
  std::string id;    // the speaker's entity id; empty for the narrator
  std::string name;  // for the subtitle
  std::string text;  // as written, roleplay *actions* included
  std::string voice;
  std::string tone;
  std::string gameCtx;  // a game speech context said instead, or empty
  std::string vol;      // "", "self", "shout", "whisper" or "phone"
  bool narrator = false;
  std::optional<npcs::NPC> npc;
  bool groan = false;
  // Filled in by enqueue.
  std::shared_ptr<AudioSlot> audio;
  std::shared_ptr<OneShot> started;
  std::shared_ptr<OneShot> done;
  // Set when the line was dropped before it played: a synthesis not yet begun is skipped.
  std::atomic<bool> dropped{false};
};
using UtterancePtr = std::shared_ptr<utterance>;

// Queues a prepared line and its synthesis; fills in audio, started and done. Never blocks: with 64
// lines waiting the line is dropped (both signals fire at once, nothing is synthesised). Any task.
void enqueue(const UtterancePtr& line);

// A person's line with an explicit volume class. A dead or unconscious speaker's line is not queued (its
// signals have fired); the session log says so. Any task.
UtterancePtr sayToneV(const std::string& id, const std::string& name, const std::string& text, const std::string& tone,
                      npcs::NPC npc, const std::string& vol);
// A groan of a person who is down, spoken to themselves. Any task.
void queueGroan(const std::string& id, const std::string& name, const std::string& text, const std::string& voice,
                npcs::NPC npc);
// A reply's spoken line with its volume class ("", "shout", "whisper", "self", "phone"). False when the
// queue dropped it at once (full, or a dead or unconscious speaker). Any task.
bool speakLine(const std::string& id, const std::string& name, const std::string& text, const std::string& tone,
               npcs::NPC npc, const std::string& vol);
// sayToneV with the class volumeOf(tone, false).
UtterancePtr sayTone(const std::string& id, const std::string& name, const std::string& text, const std::string& tone,
                     npcs::NPC npc);
// sayTone, then waits until the line is done or 60 s have passed.
void sayToneAndWait(const std::string& id, const std::string& name, const std::string& text, const std::string& tone,
                    npcs::NPC npc, std::stop_token stop = {});
// A narrator line, in narrator_voice or the engine's first male voice.
UtterancePtr sayNarrator(const std::string& text);

// "self" for a line to oneself; "shout" or "whisper" for those tones (any case); else "".
std::string volumeOf(std::string_view tone, bool toSelf);

// Lines queued and not yet finished or dropped, or any waiting in the queue.
bool speechBusy();
// Lines waiting in the queue (not the one playing).
std::size_t speechWaiting();
// The threads of the running synthesis workers (none before the first line is queued). Any thread: a
// test on a manual clock asks whether they sleep on it, so that its steps wait for a synthesis at work.
std::vector<std::thread::id> synthesisThreads();

// Drops every line still waiting; the line now playing goes on. Waits for the synthesis of each line it
// drops that has already begun. Any task.
void interruptSpeech();

// The text of one spoken line: text itself, or, when it is longer than kMaxLineChars characters, its
// first characters ending in "…" (the cut is logged, once for the line). Any task.
std::string lineText(std::string_view text);
// How long a line of text lasts without audio: kSecondsPerChar for each character, at least
// kLeastLineTime, to the millisecond.
Duration untimedLength(std::string_view text);
// The longest audio that can be a line of this spoken text.
Duration longestAudioFor(std::string_view spoken);
// Audio fit to be the line of this spoken text; else why not ("the voice's audio ...").
Result<void> checkLineAudio(const PCM& audio, std::string_view spoken);

// The end of the line now playing (an hour back while the game says its own line). Any task.
SystemTime speechUntil();
// The person whose groan is playing now, or empty. Any task.
std::string groanSpeaker();

// A cached groan of a voice and text, or null; and storing one (the cache starts over past 300).
std::shared_ptr<const PCM> groanCached(const std::string& voice, const std::string& text);
void groanStore(const std::string& voice, const std::string& text, std::shared_ptr<const PCM> audio);

// ---- For the player task (player.cpp) ----
// The next queued line, waiting up to timeout.
UtterancePtr takeNextLine(Duration timeout, std::stop_token stop);
// The line is over (played or dropped): the pending count goes down.
void lineFinished();
void setSpeechUntil(SystemTime t);
void setGroanSpeaker(std::string id);

}  // namespace corvane::speech
