/*
 * Holds the lines waiting to be spoken and has their audio made ahead of their turn. enqueue puts
 * a line into two queues: one that takeNextLine reads in speaking order, and one that two worker
 * tasks read to synthesise it, so a line's audio can be ready before the lines ahead of it are
 * done. The line's AudioSlot joins both sides and is filled with null when there is nothing to
 * play, so that a waiter is released. The pending count rises in enqueue and falls in
 * lineFinished, which must be called once for each line taken from the queue.
 */
#include "program/speech/utterances.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <unordered_map>

#include <fmt/format.h>

#include "program/base/bounded_queue.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/link/commands.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/speech/speaker_state.h"
#include "program/speech/synth.h"
#include "program/speech/voices_port.h"

namespace corvane::speech {
namespace {

using namespace std::chrono_literals;

// The number of worker tasks, and so of lines synthesised at the same time.
constexpr int kSynthesisSlots = 2;
// Every job belongs to a line in the queue, the line the player holds, or a line being dropped, so the
// jobs never outnumber the queue by much.
constexpr std::size_t kSynthesisJobs = 2 * kSpeechQueue;
// Longer than any engine's own time-out: a dropped line's synthesis that has begun is waited for.
constexpr auto kSynthesisWait = 120s;
constexpr std::size_t kGroanCache = 300;

// The utterance queue and what goes with it (a part of the program).
struct SpeechState {
  BoundedQueue<UtterancePtr> queue{kSpeechQueue};
  std::mutex pendingMutex;  // guards pending; speechBusy reads the queue's size under it too
  // Taking a line out of the queue doesn't lower this; only lineFinished does, so a line being
  // played still counts.
  int pending = 0;          // lines queued and not yet finished or dropped
  BoundedQueue<UtterancePtr> jobs{kSynthesisJobs};
  std::once_flag workersStarted;
  std::mutex workersMutex;               // guards workers
  std::vector<std::thread::id> workers;  // the synthesis workers' threads while they run
  std::atomic<std::int64_t> until{0};    // speechUntil, nanoseconds since the epoch of the wall clock
  std::mutex groanMutex;                 // guards speakingGroan
  std::string speakingGroan;
  std::mutex cacheMutex;  // guards groans
  std::unordered_map<std::string, std::shared_ptr<const PCM>> groans;
};
SpeechState& speechState() { return part<SpeechState>(); }

// Runs on a worker and fills the line's slot on each way out, because the slot is what others wait
// for.
void synthesize(const UtterancePtr& line) {
  // A line dropped while its job was waiting costs no synthesis, and the put releases
  // interruptSpeech.
  if (line->dropped.load()) return line->audio->put(nullptr);
  ConfigRef c = C();
  std::string spoken = spokenPart(line->text);
  // A line with a gameCtx gets no synthesised audio, nor does one with the engine off or nothing
  // left to speak.
  if (c->TTSEngine == "off" || c->TTSEngine.empty() || !line->gameCtx.empty() || spoken.empty())
    return line->audio->put(nullptr);
  // The cache key is the full text, not the spoken part, and must be the same here as in
  // groanStore below.
  if (line->groan) {
    if (auto cached = groanCached(line->voice, line->text)) return line->audio->put(std::move(cached));
  }
  Result<PCM> made;
  // An exception becomes an ordinary failure, so the slot is still filled and the worker goes on
  // to its next job.
  try {
    made = line->npc ? synthesizeNPC(*line->npc, spoken, line->voice, line->tone)
                     : synthesizeTone(spoken, line->voice, "");
  } catch (const std::exception& e) {
    made = fail(e.what());
  }
  if (made) {
    // Checked before caching, so a groan with unusable audio isn't kept and played again later.
    if (auto fit = checkLineAudio(*made, spoken); !fit) made = std::unexpected(fit.error());
  }
  if (!made) {
    logf("TTS: {}", made.error().message);
    publish("system", "", "Text-to-speech error: " + truncate(made.error().message, 200));
    return line->audio->put(nullptr);
  }
  auto audio = std::make_shared<const PCM>(std::move(*made));
  // Cache and slot share one constant buffer; the samples aren't copied.
  if (line->groan) groanStore(line->voice, line->text, audio);
  line->audio->put(std::move(audio));
}

void synthesisWorker(std::stop_token stop) {
  auto& state = speechState();
  {
    std::lock_guard lock(state.workersMutex);
    state.workers.push_back(std::this_thread::get_id());
  }
  while (!stop.stop_requested()) {
    auto job = state.jobs.popFor(1s, stop);
    if (job) synthesize(*job);
  }
  // Lines still waiting for audio get none, so that nobody waits for a synthesis that will not come.
  while (auto job = state.jobs.tryPop()) (*job)->audio->put(nullptr);
  // The system may give a finished thread's id to a new one, so a stale entry could name an
  // unrelated thread.
  std::lock_guard lock(state.workersMutex);
  std::erase(state.workers, std::this_thread::get_id());
}

// The first line to arrive starts the workers, and call_once keeps simultaneous first lines from
// starting them twice.
void startSynthesis(const UtterancePtr& line) {
  auto& state = speechState();
  std::call_once(state.workersStarted, [] {
    for (int i = 0; i < kSynthesisSlots; ++i) Program::current().startTask("synthesis", synthesisWorker);
  });
  // With the job queue full the line keeps its place in the speech queue but gets no audio.
  if (!state.jobs.tryPush(line)) line->audio->put(nullptr);
}

}  // namespace

// The flag is set under the lock and stays set, so a waiter that comes after the notification
// still returns at once.
void OneShot::fire() {
  {
    std::lock_guard lock(mutex_);
    fired_ = true;
  }
  cv_.notify_all();
}

bool OneShot::fired() const {
  std::lock_guard lock(mutex_);
  return fired_;
}

bool OneShot::waitFor(Duration d, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  // The condition covers both a wake-up without cause and a signal fired before the wait began.
  return clock().waitFor(lock, cv_, d, stop, [this] { return fired_; });
}

// The first put wins and later ones are ignored. filled_ is kept apart from audio_ because null is
// a valid result, meaning that no audio will come.
void AudioSlot::put(std::shared_ptr<const PCM> audio) {
  {
    std::lock_guard lock(mutex_);
    if (filled_) return;
    filled_ = true;
    audio_ = std::move(audio);
  }
  cv_.notify_all();
}

bool AudioSlot::filled() const {
  std::lock_guard lock(mutex_);
  return filled_;
}

bool AudioSlot::waitFor(Duration d, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  return clock().waitFor(lock, cv_, d, stop, [this] { return filled_; });
}

// Null means either not filled yet or filled without audio; filled() tells the two apart.
std::shared_ptr<const PCM> AudioSlot::audio() const {
  std::lock_guard lock(mutex_);
  return audio_;
}

// Counts code points, not bytes, so accented or non-Latin text isn't cut earlier than plain ASCII.
std::string lineText(std::string_view text) {
  std::size_t length = codePoints(text);
  if (length <= kMaxLineChars) return std::string(text);
  std::string cut = truncate(text, kMaxLineChars);
  logf("speech: a line of {} characters is cut to its first {}", length, codePoints(cut));
  return cut;
}

// Grows with the number of characters, with kLeastLineTime as the floor for very short or empty
// text.
Duration untimedLength(std::string_view text) {
  auto perChar = std::chrono::duration<double>(kSecondsPerChar * static_cast<double>(codePoints(text)));
  return std::max<Duration>(kLeastLineTime, std::chrono::duration_cast<std::chrono::milliseconds>(perChar));
}

// The slack is added rather than used as a minimum, so a one-word line also gets all of it.
Duration longestAudioFor(std::string_view spoken) {
  auto perChar = std::chrono::duration<double>(kMostSecondsPerChar * static_cast<double>(codePoints(spoken)));
  return kAudioSlack + std::chrono::duration_cast<std::chrono::milliseconds>(perChar);
}

// Both rate limits and the longest duration are themselves allowed; only values beyond them fail.
Result<void> checkLineAudio(const PCM& audio, std::string_view spoken) {
  if (audio.Rate < kLeastAudioRate || audio.Rate > kMostAudioRate)
    return fail(fmt::format("the voice's audio has a rate of {} Hz, which no voice speaks at", audio.Rate));
  auto longest = std::chrono::duration<double>(longestAudioFor(spoken)).count();
  if (audio.duration() > longest)
    return fail(fmt::format("the voice's audio lasts {:.1f} s, longer than its line of {} characters can ({:.1f} s)",
                            audio.duration(), codePoints(spoken), longest));
  return {};
}

// The slot and both signals must exist before the push, since another thread may take the line at
// that moment.
void enqueue(const UtterancePtr& line) {
  auto& state = speechState();
  line->text = lineText(line->text);
  line->audio = std::make_shared<AudioSlot>();
  line->started = std::make_shared<OneShot>();
  line->done = std::make_shared<OneShot>();
  {
    // Counted before the push: otherwise a quick taker could call lineFinished first and bring the
    // count below zero.
    std::lock_guard lock(state.pendingMutex);
    ++state.pending;
  }
  if (!state.queue.tryPush(line)) {
    // A full queue drops the line; nothing is synthesised for it.
    line->dropped = true;
    line->audio->put(nullptr);
    // Takes back the count made above, and does so before the signals, so a waiter that wakes on
    // done no longer finds this line in speechBusy.
    lineFinished();
    line->started->fire();
    line->done->fire();
    return;
  }
  startSynthesis(line);
}

// Returns a line with slot and signals in place in each case, so the caller can wait on it without
// asking whether it was queued.
UtterancePtr sayToneV(const std::string& id, const std::string& name, const std::string& text, const std::string& tone,
                      npcs::NPC npc, const std::string& vol) {
  auto line = std::make_shared<utterance>();
  line->id = id;
  line->name = name;
  line->text = lineText(text);
  // The voice must be read before npc is moved into the line below.
  line->voice = npcs::voiceFor(npc);
  line->tone = tone;
  line->vol = vol;
  line->npc = std::move(npc);
  auto state = speakerState(id);
  // This line isn't queued or counted, so lineFinished isn't called for it. dropped stays unset;
  // speakLine recognises the case by the fired done signal.
  if (state.dead || state.unconscious) {
    writeSessionLog("speech", npcs::npcName(id) + " can't speak (dead or unconscious): line dropped");
    line->audio = std::make_shared<AudioSlot>();
    line->audio->put(nullptr);
    line->started = std::make_shared<OneShot>();
    line->done = std::make_shared<OneShot>();
    line->started->fire();
    line->done->fire();
    return line;
  }
  // Must be settled before enqueue, because a worker may read gameCtx as soon as the job is
  // queued.
  if (!id.empty() && !pedProtected(id)) line->gameCtx = portOf<VoicesPort>()->gameLineFor(spokenPart(line->text), tone);
  enqueue(line);
  return line;
}

// Unlike sayToneV this doesn't look at the speaker's state, so an unconscious speaker can still
// groan.
void queueGroan(const std::string& id, const std::string& name, const std::string& text, const std::string& voice,
                npcs::NPC npc) {
  auto line = std::make_shared<utterance>();
  line->id = id;
  line->name = name;
  line->text = text;
  line->voice = voice;
  line->npc = std::move(npc);
  line->groan = true;
  line->vol = "self";
  enqueue(line);
}

bool speakLine(const std::string& id, const std::string& name, const std::string& text, const std::string& tone,
               npcs::NPC npc, const std::string& vol) {
  // A line dropped at once (full queue, dead or unconscious speaker) is done before sayToneV returns;
  // a queued one is done only after it has been played or timed.
  auto queued = sayToneV(id, name, text, tone, std::move(npc), vol);
  return queued && !queued->dropped && !queued->done->fired();
}

UtterancePtr sayTone(const std::string& id, const std::string& name, const std::string& text, const std::string& tone,
                     npcs::NPC npc) {
  return sayToneV(id, name, text, tone, std::move(npc), volumeOf(tone, false));
}

// Gives up after 60 s or on a stop request; the line itself stays queued and may still be spoken.
void sayToneAndWait(const std::string& id, const std::string& name, const std::string& text, const std::string& tone,
                    npcs::NPC npc, std::stop_token stop) {
  auto line = sayTone(id, name, text, tone, std::move(npc));
  line->done->waitFor(60s, stop);
}

UtterancePtr sayNarrator(const std::string& text) {
  auto line = std::make_shared<utterance>();
  line->text = text;
  line->voice = C()->NarratorVoice;
  // Without a configured voice the first of the default pool is used; if the pool is empty too,
  // the voice stays empty.
  if (line->voice.empty()) {
    auto pool = defaultVoicePool(true);
    if (!pool.empty()) line->voice = pool.front();
  }
  line->narrator = true;
  enqueue(line);
  return line;
}

// Only the tones' own names count, in either case: the alias "yelling" gives the normal volume, so
// callers should pass a normalised tone.
std::string volumeOf(std::string_view tone, bool toSelf) {
  if (toSelf) return "self";
  std::string lower = lowerAscii(tone);
  if (lower == "shouting") return "shout";
  if (lower == "whispering") return "whisper";
  return "";
}

bool speechBusy() {
  auto& state = speechState();
  std::lock_guard lock(state.pendingMutex);
  return state.pending > 0 || state.queue.size() > 0;
}

std::size_t speechWaiting() { return speechState().queue.size(); }

std::vector<std::thread::id> synthesisThreads() {
  auto& state = speechState();
  std::lock_guard lock(state.workersMutex);
  return state.workers;
}

// Empties the queue but doesn't touch a line already taken from it. The flag lets waiting jobs end
// at once; synthesis under way is waited for, up to kSynthesisWait for each line, so this call can
// block for long.
void interruptSpeech() {
  auto& state = speechState();
  while (auto line = state.queue.tryPop()) {
    (*line)->dropped = true;
    (*line)->audio->waitFor(kSynthesisWait);
    lineFinished();
    (*line)->started->fire();
    (*line)->done->fire();
  }
}

// Before the first setSpeechUntil this is the epoch, a time long past.
SystemTime speechUntil() {
  return SystemTime(
      std::chrono::duration_cast<SystemTime::duration>(std::chrono::nanoseconds(speechState().until.load())));
}

// Overwrites the stored time without comparing, so a caller can also move it earlier.
void setSpeechUntil(SystemTime t) {
  speechState().until.store(std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
}

std::string groanSpeaker() {
  auto& state = speechState();
  std::lock_guard lock(state.groanMutex);
  return state.speakingGroan;
}

void setGroanSpeaker(std::string id) {
  auto& state = speechState();
  std::lock_guard lock(state.groanMutex);
  state.speakingGroan = std::move(id);
}

// The returned pointer shares ownership, so the audio stays valid when groanStore clears the map
// meanwhile.
std::shared_ptr<const PCM> groanCached(const std::string& voice, const std::string& text) {
  auto& state = speechState();
  std::lock_guard lock(state.cacheMutex);
  auto it = state.groans.find(voice + "|" + text);
  return it == state.groans.end() ? nullptr : it->second;
}

void groanStore(const std::string& voice, const std::string& text, std::shared_ptr<const PCM> audio) {
  auto& state = speechState();
  std::lock_guard lock(state.cacheMutex);
  // The test comes before the insertion, so the map can hold 301 entries; the next store then
  // empties it and leaves one.
  if (state.groans.size() > kGroanCache) state.groans.clear();
  state.groans[voice + "|" + text] = std::move(audio);
}

// Null after the timeout or a stop request. The line still counts as pending until the taker calls
// lineFinished.
UtterancePtr takeNextLine(Duration timeout, std::stop_token stop) {
  auto line = speechState().queue.popFor(timeout, stop);
  return line ? *line : nullptr;
}

// A second call for the same line would cancel out another line's count, and speechBusy could then
// report silence too early.
void lineFinished() {
  auto& state = speechState();
  std::lock_guard lock(state.pendingMutex);
  --state.pending;
}

}  // namespace corvane::speech
