/*
 * Turns the start and end messages of game speech into cut, checked audio clips. A start opens a
 * track per ped. The end closes it, decides whether the line is to be saved, transcribed or both,
 * and hands the slow part to a job, which waits for the tail, cuts the clip from the capture,
 * levels it and writes it or passes it on. A separate loop switches the capture on and off and
 * refreshes the transcription flag that the message handlers read. The remembered text lines of
 * each voice are kept here too, under a lock of their own.
 */
#include "program/voices/harvest.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>

#include "platform/files.h"
#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/link/snapshot.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/speech/gains.h"
#include "program/speech/loopback.h"
#include "program/speech/utterances.h"
#include "program/speech/wav.h"
#include "program/voices/game_text.h"
#include "program/voices/library.h"
#include "program/voices/pitch.h"
#include "program/voices/reference.h"
#include "program/voices/sampler.h"

namespace corvane::voices {
namespace {

using namespace std::chrono_literals;

// A line starting within this time after the program's own speech counts as overlapped, since the
// end of that speech may still be sounding.
constexpr Duration kOverlapAfterSpeech = 300ms;
// Equal to the longest line the rules accept, so a track dropped as stale could not have been used
// anyway.
constexpr Duration kStaleTrack = 15s;
// Longer than kClipAfter, so the audio after the line's end has been captured by the time the clip
// is cut.
constexpr Duration kTailWait = 400ms;
constexpr Duration kClipBefore = 150ms;
constexpr Duration kClipAfter = 250ms;
// Root mean square on the scale of 16-bit samples; a clip below it is treated as if nothing had
// been heard.
constexpr double kQuietest = 300.0;
constexpr double kPeak = 0.7;
constexpr int kClipRate = 24000;
constexpr std::size_t kMostClips = 10;
constexpr double kMostSeconds = 40.0;
constexpr std::size_t kLinesKept = 30;
// Both the period of the capture check and the step in which a longer wait after a failure is cut
// up.
constexpr Duration kSwitchEvery = 2s;
constexpr Duration kRetryAfterFailure = 30s;

// What a folder holds, kept so that the pipe task does not list it for every line. The folder's own
// time changes with every file added or removed there (a bulk delete, the pitch filter, the user's file
// manager), so one look at it tells whether the estimate still holds.
struct FolderEstimate {
  std::size_t files = 0;
  bool takesMore = true;
  std::filesystem::file_time_type changed{};
};

// The two mutexes guard separate things and no function here takes both, so there is no lock order
// to keep. Folder listing and file writing happen outside the harvest lock, because the message
// handlers need it.
struct Harvest {
  std::mutex mutex;  // the harvest lock: guards every field below but the atomics
  std::map<std::string, HarvestTrack, std::less<>> tracks;
  std::uint64_t saved = 0, discarded = 0;
  std::string last;
  std::string captureFailure;
  std::map<std::string, FolderEstimate, std::less<>> folders;
  // Refreshed by the capture switch every 2 s: whether the status sources ask is too slow for the pipe.
  std::atomic<bool> transcribe{false};
  std::mutex linesMutex;  // the voice-lines lock: serialises lines.txt
};
Harvest& harvest() { return part<Harvest>(); }

std::filesystem::path gameFolder(const std::string& hash) { return voicesFolder() / "game" / hash; }

// Answers from the kept estimate while the folder's time is unchanged, otherwise lists the files
// again. The time is read before the listing: a file added in between leaves an older time in the
// estimate, so the next call looks again instead of trusting a stale count. If the time can't be
// read, the estimate is never reused.
bool folderOpen(Harvest& h, const std::string& hash) {
  std::error_code ec;
  const auto changed = std::filesystem::last_write_time(gameFolder(hash), ec);
  {
    std::lock_guard lock(h.mutex);
    if (auto it = h.folders.find(hash); it != h.folders.end() && !ec && it->second.changed == changed)
      return it->second.takesMore;
  }
  auto files = sampleFiles(hash);
  FolderEstimate estimate{files.size(), folderTakesMore(files), ec ? std::filesystem::file_time_type{} : changed};
  std::lock_guard lock(h.mutex);
  h.folders[hash] = estimate;
  return estimate.takesMore;
}

void forgetFolder(Harvest& h, const std::string& hash) {
  std::lock_guard lock(h.mutex);
  h.folders.erase(hash);
}

// Sums in double, since the squares of 16-bit samples would soon overflow an int. An empty clip
// gives 0 and so falls under kQuietest.
double rms(const speech::PCM& pcm) {
  if (pcm.Data.empty()) return 0;
  double sum = 0;
  for (auto s : pcm.Data) sum += static_cast<double>(s) * s;
  return std::sqrt(sum / static_cast<double>(pcm.Data.size()));
}

// Everything the job needs, copied at the line's end, because the track is already erased by then
// and the person may change while the job waits. Saving and transcribing are decided
// independently; either flag alone is enough for a job.
struct ClipJob {
  std::string ped;
  HarvestTrack track;
  SystemTime end{};
  bool save = false;
  bool slot = false;
  bool clean = false;
  double distance = 0;
  std::string hash;
  npcs::NPC npc;
};

void discard(Harvest& h) {
  std::lock_guard lock(h.mutex);
  ++h.discarded;
}

// Runs on a job, as it sleeps and writes files. The ped's pending text line is either handed to
// the transcription or given up; the sampler is told the outcome only when the clip was meant to
// be saved.
void clipWork(const ClipJob& job, std::stop_token stop) {
  Harvest& h = harvest();
  if (!clock().sleepFor(kTailWait, stop)) return;
  // The margins catch speech slightly outside the two messages: a line of 2 s gives a window of
  // 2.4 s.
  auto clip = speech::loopbackClip(job.track.start - kClipBefore, job.end + kClipAfter);
  if (!clip || rms(*clip) < kQuietest) {
    if (job.save) {
      discard(h);
      sampleDone(job.ped, false);
    }
    vanillaUnheard(job.ped, job.track.player);
    return;
  }
  // Must come before the normalisation, which would wipe out the loudness being measured.
  // Overlapped lines are left out, as their level includes other voices.
  if (job.clean) speech::noteVanillaLevel(*clip, job.distance);
  speech::PCM clip24 = resample(normalizePCM(*clip, kPeak), kClipRate);
  if (job.slot) {
    // The transcription blocks, so it gets its own task and the saving below goes on meanwhile.
    // The job is captured by copy because that task can outlive this call.
    runInBackground("transcribeVanilla", [job, clip24](std::stop_token) {
      transcribeVanilla(job.ped, job.hash, job.npc.Name, job.track.player, clip24);
    });
  } else {
    vanillaUnheard(job.ped, job.track.player);
  }
  if (!job.save) return;
  const double pitch = medianF0(clip24);
  // A pitch of 0 is not judged and the clip is kept. A rejected clip is only lost as a sample; a
  // transcription started above still runs.
  if (pitch > 0 && !pitchFits(pitch, job.npc.Male)) {
    discard(h);
    sampleDone(job.ped, false);
    writeSessionLog("voice",
                    fmt::format("sample of {} dropped: pitch {:.0f} Hz is the other sex's (someone else talking?)",
                                job.npc.Name, pitch));
    return;
  }
  std::error_code ec;
  const std::filesystem::path folder = gameFolder(job.hash);
  std::filesystem::create_directories(folder, ec);
  const auto path = folder / fmt::format("harvest-{}.wav", unixMillis());
  if (!platform::writeFileAtomic(path, speech::makeWAV(clip24))) return;
  // The new clip changes both count and seconds, so the next line for this voice has to list the
  // folder again.
  forgetFolder(h, job.hash);
  const double seconds = clip24.duration();
  {
    std::lock_guard lock(h.mutex);
    ++h.saved;
    h.last = fmt::format("{} ({}, {:.1f} s)", job.npc.Name, job.hash, seconds);
  }
  publish("voice", job.npc.Name,
          fmt::format("Recorded a {:.1f} s voice sample of {} (voice {})", seconds, job.npc.Name, job.hash));
  sampleDone(job.ped, true);
  writeSessionLog("voice", "harvested " + path.string());
}

// Returns 0 both without a world snapshot and when the ped is not in it, so 0 does not have to
// mean close.
double cameraDistance(const std::string& id) {
  SnapshotPtr world = currentWorld();
  if (!world) return 0;
  for (const auto& ped : world->Peds) {
    if (ped.ID != id) continue;
    double dx = ped.X - world->Cam.X, dy = ped.Y - world->Cam.Y, dz = ped.Z + 0.6 - world->Cam.Z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  return 0;
}

std::string trimmedLine(std::string_view s) { return std::string(trimSpace(s)); }

// The text is trimmed first, so the newline ending the file yields no empty last entry, and an
// empty file yields no lines rather than one empty line.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  std::string_view rest = trimSpace(text);
  if (rest.empty()) return out;
  while (true) {
    auto at = rest.find('\n');
    out.emplace_back(rest.substr(0, at));
    if (at == std::string_view::npos) break;
    rest.remove_prefix(at + 1);
  }
  return out;
}

std::string readText(const std::filesystem::path& path) { return platform::readWholeFile(path).value_or(""); }

}  // namespace

// With general harvesting off, or all game speech muted, only a ped whose sample was requested or
// whose voice needs one still qualifies.
bool harvestFor(const std::string& pedID) {
  {
    ConfigRef c = C();
    if (c->HarvestSamples && c->VanillaMute != "all") return true;
  }
  return sampleRequested(pedID) || voiceNeedsSample(pedID);
}

bool cleanLine(const HarvestTrack& track, Duration d, SystemTime now, SystemTime speechEnd) {
  return !track.overlap && d >= 500ms && d <= 15s && transcribableLine(d, now, speechEnd);
}

// now - d is the moment the line began. A 3 s line ending at second 10 began at 7, so the
// program's own speech must have ended by second 6.
bool transcribableLine(Duration d, SystemTime now, SystemTime speechEnd) {
  return d >= 400ms && d <= 15s && speechEnd <= now - d - 1s;
}

// The limits are tested before a clip is added, so the total may end above them: 9 files with 39 s
// still take one more clip of any accepted length.
bool folderTakesMore(const std::vector<std::string>& files) {
  if (files.size() >= kMostClips) return false;
  return filesSeconds(files) < kMostSeconds;
}

// Overlap works both ways: the new line spoils every open track and is itself spoiled by any of
// them. A second start for the same ped before its end also finds its old track open, so the
// replacement is marked as overlapped.
void harvestStart(const std::string& pedID, bool player) {
  Harvest& h = harvest();
  if (!harvestFor(pedID) && !transcribeWantedLately()) return;
  const SystemTime now = clock().now();
  const SystemTime speechEnd = speech::speechUntil();
  std::lock_guard lock(h.mutex);
  // A track whose end never came can no longer be cut out of the ring; it must not spoil later lines.
  std::erase_if(h.tracks, [&](const auto& entry) { return now - entry.second.start > kStaleTrack; });
  // Taken after the stale tracks are gone and before the new one is inserted, which would
  // otherwise count itself.
  bool any = !h.tracks.empty();
  for (auto& [id, track] : h.tracks) track.overlap = true;
  h.tracks[pedID] = HarvestTrack{now, any || now < speechEnd + kOverlapAfterSpeech, player};
}

// The track is copied and erased under the lock, and all the deciding is done without it. An end
// without a start is ignored.
void harvestEnd(const std::string& pedID) {
  Harvest& h = harvest();
  HarvestTrack track;
  {
    std::lock_guard lock(h.mutex);
    auto it = h.tracks.find(pedID);
    if (it == h.tracks.end()) return;
    track = it->second;
    h.tracks.erase(it);
  }
  const SystemTime now = clock().now();
  const Duration d = now - track.start;
  if (d > kStaleTrack) return vanillaUnheard(pedID, track.player);
  const SystemTime speechEnd = speech::speechUntil();
  const bool clean = cleanLine(track, d, now, speechEnd);
  npcs::NPC npc = npcs::npcSnapshot(pedID);
  const std::string hash = npc.GameVoice != 0 ? npcs::voiceHash(npc.GameVoice) : std::string();
  const bool wanted = harvestFor(pedID);
  // The folder check stands last because it may touch the disk; it is reached only by a line that
  // passes everything else. The player's own lines are never saved as samples.
  const bool save = !track.player && wanted && !hash.empty() && clean && d >= 700ms && folderOpen(h, hash);
  bool slot = false;
  // Taking a slot uses it up for a while, so it is asked for only after the cheaper conditions
  // hold. An overlapped line may still be transcribed, though not saved.
  if (transcribeWantedLately() && transcribableLine(d, now, speechEnd) && speakerNear(pedID)) slot = sttSlot();
  if (save || slot) {
    ClipJob job{pedID, track, now, save, slot, clean, cameraDistance(pedID), hash, std::move(npc)};
    // It waits for the line's tail to reach the capture first: a job.
    if (startJob("harvestClip", [job = std::move(job)](std::stop_token stop) { clipWork(job, stop); })) return;
  }
  // Reached when nothing is to be done with the line or the job did not start. Clean lines turned
  // away here, for instance because the folder is full, do not count as discarded.
  if (!clean && wanted) discard(h);
  vanillaUnheard(pedID, track.player);
}

// With a largest sample of 8000 and a peak of 0.7 the factor is about 2.867, so 4000 becomes
// 11468. Quiet clips are raised and loud ones lowered by the same rule.
speech::PCM normalizePCM(const speech::PCM& pcm, double peak) {
  int largest = 0;
  for (auto s : pcm.Data) largest = std::max(largest, std::abs(static_cast<int>(s)));
  if (largest < 1) return pcm;
  const double factor = peak * 32767.0 / largest;
  speech::PCM out;
  out.Rate = pcm.Rate;
  out.Data.reserve(pcm.Data.size());
  for (auto s : pcm.Data) out.Data.push_back(static_cast<std::int16_t>(std::clamp(s * factor, -32768.0, 32767.0)));
  return out;
}

// Acts only when the need and the state of the capture differ, so a capture stopped elsewhere is
// started again at the next check if still needed.
void runHarvester(std::stop_token stop) {
  Harvest& h = harvest();
  std::int64_t failedFor = -1;  // the game's process id when a start last failed
  while (!stop.stop_requested()) {
    Duration rest = kSwitchEvery;
    const bool transcribe = transcribeWanted();
    h.transcribe.store(transcribe);
    bool wanted = samplingWanted() || transcribe;
    {
      ConfigRef c = C();
      wanted = wanted || (c->HarvestSamples && c->VanillaMute != "all");
    }
    const bool running = speech::loopbackRunning();
    if (wanted && !running) {
      if (auto started = speech::loopbackStart(); !started) {
        {
          std::lock_guard lock(h.mutex);
          h.captureFailure = started.error().message;
        }
        logf("voice harvester: {}", started.error().message);
        // Makes the wait 32 s, walked in steps of 2 s so that a changed process id or a stop
        // request cuts it short.
        rest += kRetryAfterFailure;
        failedFor = gamePid();
      }
    } else if (!wanted && running) {
      speech::loopbackStop();
    }
    // A new game process is tried at the next check rather than after the failure's wait.
    for (Duration waited{}; waited < rest; waited += kSwitchEvery) {
      if (!clock().sleepFor(kSwitchEvery, stop)) break;
      if (failedFor >= 0 && gamePid() != failedFor) break;
    }
    failedFor = -1;
  }
  // The capture goes with the harvester that started it.
  speech::loopbackStop();
}

Json harvestStatus() {
  ConfigRef c = C();
  const bool capturing = speech::loopbackRunning();
  Harvest& h = harvest();
  std::lock_guard lock(h.mutex);
  std::string why;
  if (!c->HarvestSamples) why = "off (Settings > Voice)";
  else if (c->VanillaMute == "all") why = "only lines Corvane asks for (voice sampling): vanilla NPC speech is muted";
  if (!h.captureFailure.empty() && !capturing) why = "can't record the game's audio: " + h.captureFailure;
  return Json{{"active", c->HarvestSamples && c->VanillaMute != "all"},
              {"enabled", c->HarvestSamples},
              {"why", why},
              {"source", "the game's audio only (not other programs)"},
              {"saved", h.saved},
              {"discarded", h.discarded},
              {"last", h.last},
              {"capturing", capturing}};
}

void saveVoiceLine(const std::string& hash, const std::string& name, const std::string& line) {
  if (hash.empty()) return;
  Harvest& h = harvest();
  const std::string wanted = trimmedLine(line);
  {
    // Held over reading, changing and writing, or two lines transcribed at once for the same voice
    // could overwrite each other's addition. A line already present leaves the file untouched and
    // keeps its old place.
    std::lock_guard lock(h.linesMutex);
    const auto folder = gameFolder(hash);
    const auto path = folder / "lines.txt";
    std::vector<std::string> lines = splitLines(readText(path));
    const std::string lower = lowerAscii(wanted);
    for (const auto& old : lines)
      if (lowerAscii(trimSpace(old)) == lower) return;
    lines.push_back(wanted);
    // Drops from the front, where the oldest lines stand: with 31 lines the first one goes.
    if (lines.size() > kLinesKept) lines.erase(lines.begin(), lines.end() - kLinesKept);
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!platform::writeFileAtomic(path, text)) return;
  }
  publish("voice", name,
          fmt::format("Voice {} says: {} (style example for NPCs with this voice)", hash, quote(wanted)));
}

// Walks the file from its end; blank lines are skipped without counting towards n. A person
// without a game voice has no lines.
std::vector<std::string> voiceLines(int n, const npcs::NPC& npc) {
  std::vector<std::string> out;
  if (npc.GameVoice == 0 || n <= 0) return out;
  Harvest& h = harvest();
  std::string text;
  {
    std::lock_guard lock(h.linesMutex);
    text = readText(gameFolder(npcs::voiceHash(npc.GameVoice)) / "lines.txt");
  }
  auto lines = splitLines(text);
  for (auto it = lines.rbegin(); it != lines.rend() && static_cast<int>(out.size()) < n; ++it) {
    std::string l = trimmedLine(*it);
    if (!l.empty()) out.push_back(std::move(l));
  }
  return out;
}

// Reads an atomic, so it needs no lock; the answer is false until the capture switch has run once.
bool transcribeWantedLately() { return harvest().transcribe.load(); }

std::size_t openHarvestTracks() {
  Harvest& h = harvest();
  std::lock_guard lock(h.mutex);
  return h.tracks.size();
}

}  // namespace corvane::voices
