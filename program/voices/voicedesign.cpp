/*
 * Finds or makes a voice for a person on a hosted engine. designedVoiceReady gives the voice
 * already assigned, else a library voice that fits well enough, else it queues a design when the
 * limits allow and returns without waiting for it. One background task takes the jobs in turn,
 * asks the engine and has finishDesign store the voice with its assignment or note the failure, so
 * that a later call finds the outcome. The library behind LibraryLock is the shared state; engine
 * requests and notices are kept outside that lock.
 */
#include "program/voices/voicedesign.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include <fmt/format.h>

#include "platform/files.h"
#include "program/ai/calllog.h"
#include "program/base/background.h"
#include "program/base/bounded_queue.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/speech/engine_http.h"
#include "program/speech/engines.h"
#include "program/speech/synth.h"
#include "program/speech/wav.h"
#include "program/voices/clones.h"
#include "program/voices/library.h"
#include "program/voices/matching.h"
#include "program/voices/voicenames.h"

namespace corvane::voices {
namespace {

using namespace std::chrono_literals;

// Counted from the start of one design to the start of the next on the same engine: after a design
// of 20 s the next waits another 45 s.
constexpr auto kDesignGap = 65s;
// How long one person is passed over after a failed design, whatever the cause.
constexpr auto kFailedWait = 10min;
constexpr auto kNoticeGap = 10min;
constexpr std::size_t kDesignQueue = 64;
constexpr std::size_t kElevenReplyLimit = 32u << 20;

// Holds copies of all a design needs, because the job may wait in the queue long after the call
// that granted it has returned.
struct DesignJob {
  std::string engine;
  npcs::NPC npc;
  std::string style;
  std::string key;
  bool male = false;
  std::int64_t age = 0;
  std::string accent;
  std::vector<std::string> words;
};

// The designs granted and not yet begun, and the one task that runs them in turn.
struct DesignQueue {
  BoundedQueue<DesignJob> jobs{kDesignQueue};
  std::once_flag started;
};

DesignQueue& designQueue() { return part<DesignQueue>(); }

bool hostedEngine(std::string_view engine) { return engine == "inworld" || engine == "elevenlabs"; }

struct Notice {
  std::string kind, who, text;
};

void publishAll(const std::vector<Notice>& notices) {
  for (const auto& n : notices) publish(n.kind, n.who, n.text);
}

// The best library voice of the engine scoring above 0 (the first of equal ones), and its score.
struct Best {
  int index = -1;
  double score = 0;
};

Best bestVoice(Library& lib, const std::string& engine, bool male, std::int64_t age, std::string_view accentNorm,
               const std::vector<std::string>& words, bool importedOnly) {
  Best best;
  for (std::size_t i = 0; i < lib.voices.size(); ++i) {
    const auto& v = lib.voices[i];
    if (v.Provider != engine || v.Male != male || (importedOnly && v.Kind != "imported")) continue;
    double s = voiceScoreNormal(male, age, accentNorm, words, v, normalAccent(lib, v.Accent));
    if (s > best.score) best = {static_cast<int>(i), s};
  }
  return best;
}

// The caller holds the lock and passes a valid index, not the -1 of an empty search. An earlier
// assignment under the key is replaced.
void assignLocked(LibraryLock& lib, const std::string& key, int index, double score, const npcs::NPC& npc) {
  VoiceAssign a;
  a.VoiceID = lib->voices[static_cast<std::size_t>(index)].VoiceID;
  a.Score = score;
  a.Name = npc.Name;
  a.At = timeNow();
  lib->assign[key] = std::move(a);
  lib.save();
}

std::string matchNotice(const DesignedVoice& v, double score) {
  return v.Kind == "imported"
             ? fmt::format("Voice: your imported voice {} (fit {:.0f}%)", v.For, 100 * score)
             : fmt::format("Voice: shares the voice designed for {} (fit {:.0f}%)", v.For, 100 * score);
}

// The end of one design: the bookkeeping, the library entry and the notices (published after the lock).
void finishDesign(const DesignJob& job, const Result<std::string>& made) {
  std::vector<Notice> notices;
  bool preview = false;
  {
    LibraryLock lib;
    lib->designInFlight.erase(job.key);
    const SystemTime now = clock().now();
    if (!made) {
      lib->designFailedAt[job.key] = now;
      const std::string& error = made.error().message;
      // The causes are told apart by the wording of the error alone. A plan limit is announced
      // once and closes the engine to new designs while limitHit is set.
      if (error.find("maximum number of custom voices") != std::string::npos ||
          error.find("voice limit") != std::string::npos) {
        if (!lib->limitHit[job.engine]) {
          lib->limitHit[job.engine] = true;
          notices.push_back({"system", "",
                             fmt::format("{}: your plan's custom voice limit is reached. New people now share the "
                                         "closest existing voice (no more designs this session). Delete voices you "
                                         "don't need in your {} account to free slots.",
                                         job.engine, job.engine)});
        }
      } else if (error.find("HTTP 429") != std::string::npos) {
        // When retrySeconds finds 30 the pause is 35 s, and when it finds nothing 60 + 5 = 65 s.
        // It holds for the whole engine; the person whose design failed waits out kFailedWait as
        // well.
        lib->designPausedUntil[job.engine] = now + std::chrono::seconds(retrySeconds(error).value_or(60) + 5);
      } else {
        auto last = lib->lastDesignNotice.find(job.engine);
        if (last == lib->lastDesignNotice.end() || now - last->second > kNoticeGap) {
          lib->lastDesignNotice[job.engine] = now;
          notices.push_back(
              {"system", "",
               fmt::format("Designing a voice for {} on {} failed: {}", job.npc.Name, job.engine, error)});
        }
      }
    } else {
      DesignedVoice v;
      v.Provider = job.engine;
      v.VoiceID = *made;
      v.Prompt = voiceDesignPrompt(job.style, job.npc);
      v.Male = job.male;
      v.Age = job.age;
      v.Accent = job.accent;
      v.Words = job.words;
      v.For = job.npc.Name;
      v.Made = timeNow();
      v.Style = job.style;
      lib->voices.push_back(std::move(v));
      VoiceAssign a;
      a.VoiceID = *made;
      // The top score, which designedVoiceReady takes as final: an assignment below 1 may still
      // move to an imported voice.
      a.Score = 1;
      a.Name = job.npc.Name;
      a.At = timeNow();
      lib->assign[job.key] = std::move(a);
      lib.save();
      preview = true;
      notices.push_back(
          {"voice", job.npc.Name,
           fmt::format("Designed a new voice for {} on {} from their speech style", job.npc.Name, job.engine)});
      writeSessionLog("voice", fmt::format("designed {} for {} -> {}", job.engine, job.npc.Name, *made));
    }
  }
  publishAll(notices);
  // The sample needs another synthesis and savePreview takes the library lock itself, so this
  // comes after the lock's release and in a task of its own, which leaves the design task free for
  // the next job.
  if (preview)
    (void)runInBackground("voice preview", [engine = job.engine, id = *made, npc = job.npc](std::stop_token) {
      savePreview(engine, id, npc);
    });
}

void runDesign(const DesignJob& job, std::stop_token stop) {
  SystemTime last{};
  bool hadOne = false;
  {
    LibraryLock lib;
    if (auto it = lib->lastDesignAt.find(job.engine); it != lib->lastDesignAt.end()) {
      last = it->second;
      hadOne = true;
    }
  }
  if (hadOne) {
    SystemTime due = last + kDesignGap;
    // A stop during the wait ends the job before anything was sent: the key is released and no
    // failure is noted.
    if (SystemTime now = clock().now(); due > now && !clock().sleepFor(due - now, stop)) {
      LibraryLock lib;
      lib->designInFlight.erase(job.key);
      return;
    }
  }
  {
    LibraryLock lib;
    // Set before the request, so that a failed design counts towards the gap too.
    lib->lastDesignAt[job.engine] = clock().now();
  }
  finishDesign(job, designVoice(job.engine, job.style, job.npc));
}

// Runs one job at a time, so the wait for one engine also holds back jobs for the other. The
// one-second limit on the pop lets the loop notice a stop while the queue is empty.
void designWorker(std::stop_token stop) {
  auto& queue = designQueue();
  while (!stop.stop_requested()) {
    auto job = queue.jobs.popFor(1s, stop);
    if (job) runDesign(*job, stop);
  }
  // Designs that did not begin leave nobody waiting on them.
  while (auto job = queue.jobs.tryPop()) {
    LibraryLock lib;
    lib->designInFlight.erase(job->key);
  }
}

// Hands a granted design to the design task; false when its queue is full.
bool startDesign(DesignJob job) {
  auto& queue = designQueue();
  // The task starts with the first design; call_once keeps two callers from starting two workers
  // for the queue.
  std::call_once(queue.started, [] { Program::current().startTask("voice designs", designWorker); });
  return queue.jobs.tryPush(std::move(job));
}

// Goes through the text once from the left; at each place the first pair that fits wins, and what
// it puts in is not searched again. No from text may be empty: it would fit without moving i on,
// and the loop would not end.
std::string replaceAll(std::string_view text,
                       std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [from, to] : pairs) {
      if (text.substr(i, from.size()) == from) {
        out += to;
        i += from.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

// Empty for a missing member, for one that isn't a string and for anything but an object. That
// includes the discarded value of a failed parse, so callers need no separate check for bad JSON.
std::string textMember(const Json& j, const char* name) {
  return j.is_object() && j.contains(name) && j[name].is_string() ? j[name].get<std::string>() : std::string();
}

// The first element's member of a list member: {"previews": [{"generated_voice_id": ...}]}.
std::string firstOf(const Json& j, const char* list, const char* name) {
  if (!j.is_object() || !j.contains(list) || !j[list].is_array() || j[list].empty()) return {};
  return textMember(j[list][0], name);
}

std::string whoOf(const npcs::NPC& npc) { return npc.CVID.empty() ? npc.Name : npc.CVID; }

}  // namespace

std::pair<int, double> spreadImported(Library& lib, const std::string& engine, std::string_view npcKey, bool male,
                                      std::int64_t age, std::string_view accent, double best, double threshold,
                                      const std::vector<std::string>& words) {
  std::vector<std::pair<int, double>> candidates;
  std::string norm = normAccent(accent);
  for (std::size_t i = 0; i < lib.voices.size(); ++i) {
    const auto& v = lib.voices[i];
    if (v.Provider != engine || v.Kind != "imported") continue;
    double s = voiceScoreNormal(male, age, norm, words, v, normalAccent(lib, v.Accent));
    if (s >= threshold && s >= best - 0.06) candidates.emplace_back(static_cast<int>(i), s);
  }
  if (candidates.empty()) return {-1, 0};
  std::uint32_t pick = npcs::seeded(npcKey, "imported-voice") % static_cast<std::uint32_t>(candidates.size());
  return candidates[pick];
}

// An empty answer means no voice for now: designing is off, the engine isn't hosted, the person
// has no key, or a design is under way, has failed lately or could not be granted. Asking again
// later picks up a finished design through its assignment.
std::string designedVoiceReady(const std::string& engine, const npcs::NPC& npc) {
  auto config = C();
  if (!config->VoiceDesign || !hostedEngine(engine) || npc.Key.empty()) return {};
  const std::string style = styleTextOf(npc);
  const std::string key = engine + "|" + npc.Key;
  const std::int64_t age = ageOf(npc);
  const std::string accent = accentOf(style);
  const std::string accentNorm = normAccent(accent);
  const std::vector<std::string> words = styleWords(style);
  const bool male = npc.Male;
  const double threshold = config->VoiceDesignMatch > 0 ? config->VoiceDesignMatch : 0.7;
  std::vector<Notice> notices;
  std::string answer;
  {
    LibraryLock lib;
    if (auto it = lib->assign.find(key); it != lib->assign.end() && !it->second.VoiceID.empty()) {
      const VoiceAssign& assigned = it->second;
      int at = findVoice(*lib, engine, assigned.VoiceID);
      bool importedNow = at >= 0 && lib->voices[static_cast<std::size_t>(at)].Kind == "imported";
      // A person matched to a library voice may move to an imported one, unless the score is 1,
      // the person has a CVID or the present voice is imported already. The gain must be clear:
      // from 0.72 the best import has to score above 0.77.
      if (assigned.Score < 1 && npc.CVID.empty() && !importedNow) {
        Best best = bestVoice(*lib, engine, male, age, accentNorm, words, true);
        if (best.index >= 0 && best.score >= threshold && best.score > assigned.Score + 0.05) {
          auto [index, score] = spreadImported(*lib, engine, npc.Key, male, age, accent, best.score, threshold, words);
          if (index >= 0) {
            assignLocked(lib, key, index, score, npc);
            const auto& v = lib->voices[static_cast<std::size_t>(index)];
            notices.push_back({"voice", npc.Name, matchNotice(v, score)});
            answer = v.VoiceID;
          }
        }
      }
      if (answer.empty()) answer = assigned.VoiceID;
    } else {
      Best best = bestVoice(*lib, engine, male, age, accentNorm, words, false);
      if (best.index >= 0 && best.score >= threshold) {
        auto [index, score] = std::pair{best.index, best.score};
        if (lib->voices[static_cast<std::size_t>(index)].Kind == "imported") {
          auto spread = spreadImported(*lib, engine, npc.Key, male, age, accent, best.score, threshold, words);
          if (spread.first >= 0) std::tie(index, score) = spread;
        }
        assignLocked(lib, key, index, score, npc);
        const auto& v = lib->voices[static_cast<std::size_t>(index)];
        notices.push_back({"voice", npc.Name, matchNotice(v, score)});
        answer = v.VoiceID;
      } else {
        const SystemTime now = clock().now();
        auto failed = lib->designFailedAt.find(key);
        bool recentlyFailed = failed != lib->designFailedAt.end() && now - failed->second < kFailedWait;
        bool limit = lib->limitHit[engine];
        auto paused = lib->designPausedUntil.find(engine);
        bool isPaused = paused != lib->designPausedUntil.end() && now < paused->second;
        if (lib->designInFlight.contains(key) || recentlyFailed) {
          // answer stays empty
        } else if (limit || isPaused) {
          if (best.index >= 0 && best.score >= 0.3) {
            // At the plan's limit no design will come, so the closest voice becomes the
            // assignment. During a pause it is merely lent for this call, and the person can still
            // get a design afterwards.
            if (limit) assignLocked(lib, key, best.index, best.score, npc);
            answer = lib->voices[static_cast<std::size_t>(best.index)].VoiceID;
          }
        } else {
          // Grants are appended, so the oldest come first and all before the first one younger
          // than an hour can go. The list counts grants for both engines together, whether or not
          // the design succeeds.
          auto& times = lib->designTimes;
          times.erase(times.begin(),
                      std::find_if(times.begin(), times.end(), [&](SystemTime t) { return t > now - 1h; }));
          // Zero or less means no hourly limit. With a limit of 3 and grants at minutes 0, 10 and
          // 20, the fourth is possible from minute 60 on.
          if (config->VoiceDesignPerHour <= 0 || static_cast<std::int64_t>(times.size()) < config->VoiceDesignPerHour) {
            DesignJob job{engine, npc, style, key, male, age, accent, words};
            // The task may take the job at once, but it needs the library lock held here to go on,
            // so the key is in designInFlight before anything can erase it. When the queue is full
            // neither the key nor the hourly count changes, and a later call tries again.
            if (startDesign(std::move(job))) {
              lib->designInFlight.insert(key);
              times.push_back(now);
            }
          } else if (best.index >= 0 && best.score >= 0.4) {
            answer = lib->voices[static_cast<std::size_t>(best.index)].VoiceID;
          }
        }
      }
    }
  }
  publishAll(notices);
  return answer;
}

// Records the call whether it succeeded or not. The person's name goes into Model and the new
// voice id into Response; 200 is set by hand, since the engine functions return an id or an error
// but no status.
Result<std::string> designVoice(const std::string& engine, const std::string& style, const npcs::NPC& npc) {
  std::string prompt = voiceDesignPrompt(style, npc);
  ai::AICall call;
  call.Time = timeNow();
  call.Kind = "tts";
  call.Role = "voice_design";
  call.Provider = engine;
  call.Model = npc.Name;
  call.Input = prompt;
  auto started = clock().steadyNow();
  Result<std::string> made = fail(fmt::format("{} can't design voices", engine));
  if (engine == "inworld") made = inworldDesign(prompt, npc);
  else if (engine == "elevenlabs") made = elevenDesign(prompt, npc);
  call.LatencyMS = std::chrono::duration_cast<std::chrono::milliseconds>(clock().steadyNow() - started).count();
  if (!made) {
    call.Error = made.error().message;
  } else {
    call.Response = *made;
    call.Status = 200;
  }
  ai::recordCall(std::move(call));
  return made;
}

std::string voiceDesignPrompt(const std::string& style, const npcs::NPC& npc) {
  std::string job;
  if (npc.Quick && !npc.Quick->Occupation.empty()) job = ", " + npc.Quick->Occupation;
  else if (!npc.Occupation.empty()) job = ", " + npc.Occupation;
  std::string text = fmt::format(
      "{}, about {} years old{}, from Vice City in Leonida (GTA VI's Miami). How they talk: {}. Natural, unpolished "
      "street voice, recorded close, no narrator or announcer tone.",
      npc.Male ? "Male" : "Female", ageOf(npc), job, trimSpace(style));
  // ASCII comes first: it turns a long dash into a hyphen, and the pairs here then make "word,
  // word" of "word - word".
  text = replaceAll(asciiOnly(text), {{"*", ""}, {"--", ", "}, {" - ", ", "}, {"_", " "}});
  // By now each character is one byte, so the cut can't split one.
  if (text.size() > 950) text.resize(950);
  return text;
}

std::string previewLine(const npcs::NPC& npc) {
  std::string topic;
  if (npc.Quick) topic = cutAtCharacter(trimSpace(npc.Quick->TalksAbout), 160);
  if (trimSpace(topic).empty()) topic = "the heat, the traffic on the causeway and the rent going up again";
  while (!topic.empty() && (topic.back() == '.' || topic.back() == ' ')) topic.pop_back();
  return "Man, you don't even know. Every day it's something else down here. Lately it's " + topic +
         ". Anyway, what do you want? I got somewhere to be.";
}

// Slashes and colons become underscores so that the id stays a single file name: a/b:c gives
// a_b_c.wav.
std::string previewPath(std::string_view voiceID) {
  std::string name(voiceID);
  for (char& c : name)
    if (c == ':' || c == '/' || c == '\\') c = '_';
  return (voicesFolder() / "library" / (name + ".wav")).string();
}

// Without audio, or when the file can't be written, the voice simply stays without a preview. The
// file is written before Preview is set, so the entry doesn't point to a file that was not
// written, and the lock is held for that last step alone.
void savePreview(const std::string& engine, const std::string& voiceID, const npcs::NPC& person) {
  auto audio = speech::synthesizeT(previewLine(person), voiceID, "", false);
  if (!audio || audio->Data.empty()) return;
  std::string path = previewPath(voiceID);
  std::error_code ec;
  std::filesystem::create_directories(voicesFolder() / "library", ec);
  if (!platform::writeFileAtomic(path, speech::makeWAV(*audio))) return;
  LibraryLock lib;
  for (auto& v : lib->voices)
    if (v.VoiceID == voiceID && v.Provider == engine) v.Preview = path;
  lib.save();
}

// The listed dashes, quotes and accented letters get a plain equivalent; other characters outside
// ASCII are dropped byte by byte, so ü disappears. Newlines stay, while tabs and carriage returns
// become spaces.
std::string asciiOnly(std::string_view text) {
  std::string plain = replaceAll(text, {{"\u2014", "-"},
                                        {"\u2013", "-"},
                                        {"\u2018", "'"},
                                        {"\u2019", "'"},
                                        {"\u201C", "\""},
                                        {"\u201D", "\""},
                                        {"\u2026", "..."},
                                        {"\u00E9", "e"},
                                        {"\u00E1", "a"},
                                        {"\u00ED", "i"},
                                        {"\u00F3", "o"},
                                        {"\u00FA", "u"},
                                        {"\u00F1", "n"}});
  std::string out;
  out.reserve(plain.size());
  for (char c : plain) {
    if ((c >= ' ' && c <= '~') || c == '\n') out += c;
    else if (c == '\t' || c == '\r') out += ' ';
  }
  return out;
}

// Takes two requests: the first makes a preview voice, the second publishes it under a name built
// from the prompt and the person. If publishing fails the whole design fails; if it succeeds
// without naming an id, the preview's id is used.
Result<std::string> inworldDesign(const std::string& prompt, const npcs::NPC& npc) {
  Json body = {{"designPrompt", prompt},
               {"previewText", asciiOnly(previewLine(npc))},
               {"languageCode", "en-US"},
               {"voiceDesignConfig", {{"numberOfSamples", 1}}}};
  auto reply = speech::inworldPost("/voices/v1/voices:design", body);
  if (!reply) {
    if (reply.error().message.find("HTTP 403") != std::string::npos)
      return fail("your Inworld API key can't create voices (it needs Write access to voices). " +
                  reply.error().message);
    return reply;
  }
  Json answer = Json::parse(*reply, nullptr, false);
  std::string preview = firstOf(answer, "previewVoices", "voiceId");
  if (preview.empty()) return fail("Inworld returned no preview voice: " + truncate(*reply, 200));
  Json publish = {{"displayName", asciiOnly(corvaneVoiceName(npc.Male, styleTags(prompt), whoOf(npc), prompt))},
                  {"description", truncate(prompt, 300)},
                  {"tags", Json::array({"corvane"})}};
  auto published = speech::inworldPost("/voices/v1/voices/" + speech::escapePathSegment(preview) + ":publish", publish);
  if (!published) return fail("publishing the designed voice: " + published.error().message);
  std::string id = textMember(Json::parse(*published, nullptr, false), "voiceId");
  return id.empty() ? preview : id;
}

Result<std::string> elevenPost(const std::string& path, const Json& body) {
  std::string key = speech::ttsKey("elevenlabs");
  if (key.empty()) return fail("no ElevenLabs API key (API Keys page)");
  platform::HttpRequest request;
  request.method = "POST";
  request.url = speech::elevenBase() + path;
  request.headers = {{"Content-Type", "application/json"}, {"xi-api-key", key}};
  request.body = body.dump();
  return speech::engineRequest(std::move(request), key, kElevenReplyLimit);
}

// Designs a preview and then saves it as a voice. The generated id refers to the preview alone, so
// unlike with Inworld there is nothing to fall back on when the second reply lacks a voice_id.
// auto_generate_text leaves the sample text to ElevenLabs, which is why previewLine isn't used
// here.
Result<std::string> elevenDesign(const std::string& prompt, const npcs::NPC& npc) {
  auto reply = TRY(elevenPost("/text-to-voice/design", {{"voice_description", prompt}, {"auto_generate_text", true}}));
  std::string generated = firstOf(Json::parse(reply, nullptr, false), "previews", "generated_voice_id");
  if (generated.empty()) return fail("ElevenLabs returned no preview: " + truncate(reply, 200));
  auto saved =
      elevenPost("/text-to-voice", {{"voice_name", corvaneVoiceName(npc.Male, styleTags(prompt), whoOf(npc), prompt)},
                                    {"voice_description", prompt},
                                    {"generated_voice_id", generated}});
  if (!saved) return fail("saving the designed voice: " + saved.error().message);
  std::string id = textMember(Json::parse(*saved, nullptr, false), "voice_id");
  if (id.empty()) return fail("ElevenLabs didn't return a voice id: " + truncate(*saved, 200));
  return id;
}

}  // namespace corvane::voices
