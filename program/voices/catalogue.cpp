/*
 * Turns chosen account voices into drafts in the background and writes reviewed drafts into the
 * voice library. startDescribeL claims the provider's slot in the job map and queues runDescribe,
 * which goes batch by batch: listenToBatch gathers sounds, aiDescribeVoices asks the model, and
 * buildDraft merges both with the account's data and the hints in the name. Drafts are appended to
 * the job as they are built, and describeStatus hands out copies meanwhile. The job map is shared
 * between requests and background tasks, so the describe lock guards it. importDrafts works on the
 * list the client sends, not on the job's drafts.
 */
#include "program/voices/catalogue.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "program/ai/llm.h"
#include "program/ai/messages.h"
#include "program/ai/roles.h"
#include "program/base/background.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/link/game_state.h"
#include "program/voices/library.h"
#include "program/voices/matching.h"
#include "program/voices/voicenames.h"
#include "program/web/fw_helpers.h"
#include "program/web/json_replies.h"

namespace corvane::voices {
namespace {

// The order of trust given here (name, then sound, then the rest) is the one buildDraft applies
// again in code, so change both together. The answer keys must match those parseDescribeReply
// reads. Pitches between 155 and 175 Hz are left to the model's judgement. The text ends with
// "Voices:" because describePrompt appends one line per voice right after it.
constexpr std::string_view kInstruction =
    "These are text-to-speech voices on a user's account. They will be given to characters of a Grand Theft Auto VI "
    "role-play set in Vice City and Leonida: locals, hustlers, tourists, cops, rich people, gang members, retirees.\n"
    "Rules:\n"
    "- When the NAME says male or female (the words female/male, woman/man, or a first name: Maven and Delphine are "
    "women, Marcus is a man), that decides the sex over the pitch.\n"
    "- A locale code in the name (en_us, en_gb, es_mx ...) gives the accent (en_us: American).\n"
    "- Otherwise what was MEASURED or HEARD is the truth about how the voice sounds; names such as \"csv_anjavoice\" "
    "say nothing. Under about 155 Hz is a man, over about 175 Hz a woman.\n"
    "- Descriptive words in the name (young, eager, deep ...) go into the style.\n"
    "For each voice give: male (true/false); age (a number, your best guess); a short accent label (for example "
    "\"Miami Cuban\", \"Southern\", \"New York\", \"British\", \"General American\"); a concrete style of 6-14 words "
    "(pace, pitch, texture, attitude, kind of person; for example \"slow raspy drawl, tired, streetwise, a smoker's "
    "laugh\"); a one-sentence description of how it sounds. Do not invent what the name and description "
    "contradict.\n"
    "Answer with a JSON array only, of objects with the keys id, male, age, accent, style and description.\n\n"
    "Voices:\n";

// A finished job stays in the map, so its drafts can still be fetched, until the provider's next
// start replaces it.
struct DescribeJobs {
  std::mutex mutex;  // the describe lock: guards jobs
  std::map<std::string, DescribeJob, std::less<>> jobs;
};
DescribeJobs& describeJobs() { return part<DescribeJobs>(); }

// dscSet: a change of the provider's job, when there is one.
template <class Change>
void dscSet(const std::string& provider, Change&& change) {
  // The change runs with the describe lock held, so it must be short and must not call dscSet,
  // describeStatus or startDescribeL, which lock the same mutex.
  auto& store = describeJobs();
  std::lock_guard lock(store.mutex);
  if (auto it = store.jobs.find(provider); it != store.jobs.end()) change(it->second);
}

// Both ends count: 16 and 95 pass. An age of 0, which stands for unknown in a draft, fails, and
// buildDraft then looks for another source.
bool ageInRange(std::int64_t age) { return age >= 16 && age <= 95; }

// The separator goes before each word but the first: "young" and "deep" by ", " give "young,
// deep"; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& words, std::string_view by) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) out += (i ? std::string(by) : "") + words[i];
  return out;
}

// The sounds of one batch, heard by at most kListeners tasks of its own, all joined before it returns.
std::map<std::string, VoiceSound> listenToBatch(const std::string& provider, const std::vector<AccountVoice>& batch,
                                                int b, int batches, std::stop_token stop) {
  std::mutex mutex;  // the batch lock: guards sounds, next and finished
  std::map<std::string, VoiceSound> sounds;
  std::size_t next = 0;
  int finished = 0;
  auto listener = [&] {
    for (;;) {
      // Checked before a voice is claimed, so a stop lets the voice in progress finish but starts
      // no further one.
      if (stop.stop_requested()) return;
      std::size_t index;
      {
        std::lock_guard lock(mutex);
        // The bounds check and the increment share one lock, so no two listeners get the same
        // voice.
        if (next >= batch.size()) return;
        index = next++;
      }
      const AccountVoice& voice = batch[index];
      Listened heard;
      try {
        heard = listenToVoice(provider, voice);
      } catch (const std::exception& fault) {  // nothing leaves a listening task
        // An exception that left a thread's function would end the whole program through
        // std::terminate, so it becomes an ordinary failure of this one voice.
        heard.Failure = Error{fault.what()};
      }
      if (heard.Failure)
        logf("voice catalogue ({}): couldn't voice {}: {}", provider, voice.Name, heard.Failure->message);
      int done;
      {
        std::lock_guard lock(mutex);
        // A voice that failed gets no entry; runDescribe then passes buildDraft a null sound and
        // the draft rests on the other sources. It still counts as finished below, so the progress
        // can reach the batch size.
        if (!heard.Failure) sounds[voice.ID] = std::move(heard.Sound);
        done = ++finished;
      }
      // Called after the batch lock is released, so the batch lock and the describe lock are not
      // held together. That is why the count was copied into done.
      dscSet(provider, [&](DescribeJob& job) {
        job.Phase = fmt::format("Listening to each voice: batch {} of {}, {} of {} voices heard", b, batches, done,
                                batch.size());
      });
    }
  };
  {
    // The threads use the locals above by reference, so this inner block must end, and join them,
    // before sounds is returned. The listener takes no stop token of its own: it ends when the
    // voices run out or the job's token is stopped.
    std::vector<std::jthread> listeners;
    const std::size_t count = std::min<std::size_t>(kListeners, batch.size());
    for (std::size_t i = 0; i < count; ++i) listeners.emplace_back(listener);
  }  // joined here; a stopping job ends them before their next voice
  return sounds;
}

// Expects the job entry startDescribeL has made, since dscSet does nothing without one. Exceptions
// are left to the caller's handler, which closes the job.
void runDescribe(const std::string& provider, const std::vector<std::string>& ids, bool listen, std::stop_token stop) {
  auto listed = accountVoices(provider);
  if (!listed) {
    return dscSet(provider, [&](DescribeJob& job) {
      job.Running = false;
      job.Error = listed.error().message;
      job.Phase = "failed";
      job.Finished = timeNow();
    });
  }
  // The set drops repeated ids, and ids the account no longer lists fall away below. The drafts
  // therefore follow the account's order, and Total is set again from the voices really found.
  const std::set<std::string> wanted(ids.begin(), ids.end());
  std::vector<AccountVoice> voices;
  for (const auto& v : *listed)
    if (wanted.contains(v.ID)) voices.push_back(v);
  std::vector<std::string> names;
  for (const auto& v : voices) names.push_back(v.Name);
  dscSet(provider, [&](DescribeJob& job) {
    job.Total = static_cast<std::int64_t>(voices.size());
    job.Phase = "Reading the names in the voices' names";
  });
  // Gets the names of the whole job at once, before the first prompt or draft reads hints from
  // them.
  learnNameSexes(names);
  const bool useModel = ai::roleUsable("CharacterProfileGeneration") || ai::roleUsable("meta");
  // Rounds up: 25 voices give (25 + 11) / 12 = 3 batches. With no voices there are 0 batches, and
  // the job goes straight to "ready" without drafts.
  const int batches = static_cast<int>((voices.size() + kDescribeBatch - 1) / kDescribeBatch);
  for (int b = 1; b <= batches && !stop.stop_requested(); ++b) {
    // Batches count from 1. For 25 voices batch 3 runs from index 24 to min(25, 36) = 25, so it
    // holds one voice; without the min the end would lie past the vector.
    const auto first = voices.begin() + static_cast<std::ptrdiff_t>((b - 1) * kDescribeBatch);
    const auto last = voices.begin() + static_cast<std::ptrdiff_t>(std::min(voices.size(), b * kDescribeBatch));
    const std::vector<AccountVoice> batch(first, last);
    dscSet(provider, [&](DescribeJob& job) {
      job.Phase = fmt::format("The AI is listening to the names and descriptions: batch {} of {} ({} voices)", b,
                              batches, batch.size());
    });
    std::map<std::string, VoiceSound> sounds;
    if (listen) {
      sounds = listenToBatch(provider, batch, b, batches, stop);
      dscSet(provider, [&](DescribeJob& job) {
        job.Phase = fmt::format("Writing descriptions from what was heard: batch {} of {}", b, batches);
      });
    }
    std::map<std::string, VoiceDraft> modelDrafts;
    // A failed model call isn't fatal: modelDrafts stays empty and buildDraft falls back to the
    // rules for this batch. Voices the model left out are treated the same way.
    if (useModel && !stop.stop_requested()) {
      auto drafts = aiDescribeVoices(batch, sounds, stop);
      if (!drafts)
        logf("voice catalogue ({}): AI batch {} failed: {} (guessed instead)", provider, b, drafts.error().message);
      else
        for (auto& d : *drafts) modelDrafts[d.ID] = std::move(d);  // the later of two elements wins
    }
    for (const auto& voice : batch) {
      auto model = modelDrafts.find(voice.ID);
      auto sound = sounds.find(voice.ID);
      VoiceDraft draft = buildDraft(voice, model == modelDrafts.end() ? nullptr : &model->second,
                                    sound == sounds.end() ? nullptr : &sound->second);
      // Drafts are published one by one, so a status request in the middle of a batch already sees
      // them. Drafts stays unset until the first one, which sets "nothing yet" apart from an empty
      // list.
      dscSet(provider, [&](DescribeJob& job) {
        if (!job.Drafts) job.Drafts.emplace();
        job.Drafts->push_back(draft);
        job.Done = static_cast<std::int64_t>(job.Drafts->size());
      });
    }
  }
  logf("voice catalogue ({}): {} voices described, ready to review", provider, voices.size());
  dscSet(provider, [&](DescribeJob& job) {
    job.Running = false;
    job.Phase = "ready";
    job.Finished = timeNow();
  });
}

struct DescribeBody {
  std::string Provider;
  std::vector<std::string> IDs;
  // Optional, so that a missing value can be told from false: describeRoute listens unless the
  // client says false.
  std::optional<bool> Listen;
  static constexpr auto jsonFields() {
    return std::tuple{field("provider", &DescribeBody::Provider), field("ids", &DescribeBody::IDs),
                      field("listen", &DescribeBody::Listen)};
  }
};

struct CatalogBody {
  std::string Provider;
  std::vector<VoiceDraft> Voices;
  static constexpr auto jsonFields() {
    return std::tuple{field("provider", &CatalogBody::Provider), field("voices", &CatalogBody::Voices)};
  }
};

void statusRoute(web::Request& request, web::Reply& reply) {
  web::writeJSON(reply, toJson(describeStatus(request.queryValue("provider"))));
}

void describeRoute(web::Request& request, web::Reply& reply) {
  DescribeBody body;
  if (!web::readLoose(request, reply, body)) return;
  if (auto started = startDescribeL(body.Provider, body.IDs, body.Listen.value_or(true)); !started)
    return web::fail(reply, 400, started.error().message);
  // Answers with the job just started, in the same form as the status route, so the client can go
  // on polling from there.
  web::writeJSON(reply, toJson(describeStatus(body.Provider)));
}

void catalogRoute(web::Request& request, web::Reply& reply) {
  CatalogBody body;
  if (!web::readJSON(request, body) || body.Provider.empty()) return web::fail(reply, 400, "need provider and voices");
  auto [added, updated] = importDrafts(body.Provider, body.Voices);
  web::writeJSON(reply, Json{{"added", added}, {"updated", updated}});
}

}  // namespace

Result<void> startDescribeL(const std::string& provider, const std::vector<std::string>& ids, bool listen) {
  if (ids.empty()) return fail("pick at least one voice");
  auto& store = describeJobs();
  {
    // The check and the new entry belong under one lock; otherwise two requests could both find no
    // running job and start two for the same provider. Jobs of different providers may run side by
    // side.
    std::lock_guard lock(store.mutex);
    if (auto it = store.jobs.find(provider); it != store.jobs.end() && it->second.Running)
      return fail("already describing voices for " + provider);
    DescribeJob job;
    job.Provider = provider;
    job.Running = true;
    job.Phase = "Reading your voices…";
    job.Total = static_cast<std::int64_t>(ids.size());
    job.Started = timeNow();
    // Replaces the provider's previous job together with its drafts; those not imported by now are
    // gone.
    store.jobs[provider] = std::move(job);
  }
  // Closes the job after a failure and keeps the drafts built so far. It holds the provider by
  // value because the background task uses it after this function has returned.
  auto fault = [provider](const std::string& error) {
    dscSet(provider, [&](DescribeJob& job) {
      job.Running = false;
      job.Error = error;
      job.Finished = timeNow();
    });
  };
  bool queued = runInBackground("voiceDescribe", [provider, ids, listen, fault](std::stop_token stop) {
    try {
      DashboardHold hold;  // the user's own job: its model calls pass the AI gate while it lasts
      runDescribe(provider, ids, listen, stop);
    } catch (const std::exception& e) {
      logf("voice catalogue ({}): {}", provider, e.what());
      fault(e.what());
    }
  });
  // Without this the entry would stay Running with no task behind it, and each later start for the
  // provider would be refused.
  if (!queued) {
    fault("the description couldn't be started (the program is stopping)");
    return fail("the description couldn't be started (the program is stopping)");
  }
  return {};
}

DescribeJob describeStatus(const std::string& provider) {
  auto& store = describeJobs();
  std::lock_guard lock(store.mutex);
  if (auto it = store.jobs.find(provider); it != store.jobs.end()) return it->second;
  // Built on the fly and not stored, so asking about an unknown provider leaves the map as it was.
  DescribeJob idle;
  idle.Provider = provider;
  idle.Phase = "idle";
  return idle;
}

// Builds one line per voice and leaves out what is unknown, so the model isn't shown empty fields.
// A line may read: - id v1 | name "Marcus" | kind premade | accent British. The id comes first
// because the reply is matched to the voices by it.
std::string describePrompt(const std::vector<AccountVoice>& voices, const std::map<std::string, VoiceSound>& sounds) {
  std::string lines;
  for (const auto& v : voices) {
    std::string line = fmt::format("- id {} | name {} | kind {}", v.ID, quote(v.Name), v.Kind);
    if (!v.Gender.empty()) line += " | gender " + v.Gender;
    if (!v.AgeGroup.empty()) line += " | age group " + v.AgeGroup;
    if (!v.Accent.empty()) line += " | accent " + v.Accent;
    if (!v.Lang.empty()) line += " | language " + v.Lang;
    if (!v.Description.empty()) line += " | provider says: " + truncate(v.Description, 400);
    auto hints = voiceNameHints(v.Name);
    if (!hints.Sex.empty() || !hints.Accent.empty() || !hints.Words.empty()) {
      line += " | the NAME says:";
      if (!hints.Sex.empty()) line += fmt::format(" {} ({});", hints.Sex, hints.Why);
      if (!hints.Accent.empty()) line += fmt::format(" accent {};", hints.Accent);
      if (!hints.Words.empty()) line += " " + joined(hints.Words, ", ");
    }
    if (auto it = sounds.find(v.ID); it != sounds.end()) {
      const VoiceSound& s = it->second;
      // A pitch of 0 means that none was measured; the sex and the sound words drawn from the
      // audio are then left out too.
      if (s.F0 > 0) {
        line += fmt::format(" | MEASURED from its audio: median pitch {:.0f} Hz ({}), pitch movement {:.1f} semitones",
                            s.F0, s.Sex, s.F0Spread);
        if (!s.Words.empty()) line += ", sounds " + s.Words;
      }
      if (!s.Heard.empty()) {
        line += " | a listener HEARD: " + s.Heard;
        if (s.HeardAge > 0) {
          line += fmt::format(" (about {}", s.HeardAge);
          if (s.HeardMale) line += *s.HeardMale ? ", male" : ", female";
          if (!s.HeardAccnt.empty()) line += ", " + s.HeardAccnt + " accent";
          line += ")";
        }
      }
    }
    lines += line + "\n";
  }
  return std::string(kInstruction) + lines;
}

// Cuts from the first "[" to the last "]", so a sentence or code fence around the list does no
// harm. Thinking text is removed first because it may hold brackets of its own.
Result<std::vector<VoiceDraft>> parseDescribeReply(std::string_view reply) {
  const std::string text = ai::stripThinking(reply);
  const auto open = text.find('['), close = text.rfind(']');
  if (open == std::string::npos || close == std::string::npos || open >= close)
    return fail("not a JSON list: " + truncate(text, 120));
  // The last argument turns parse exceptions off; broken JSON comes back as a discarded value,
  // tested on the next line.
  Json list = Json::parse(text.substr(open, close - open + 1), nullptr, false);
  if (list.is_discarded() || !list.is_array()) return fail("the catalogue model's list didn't parse");
  std::vector<VoiceDraft> drafts;
  // A missing key or a value of another type gives an empty string, so one odd field doesn't cost
  // the whole reply.
  auto textOf = [](const Json& e, const char* key) {
    return e.contains(key) && e[key].is_string() ? std::string(trimSpace(e[key].get<std::string>())) : std::string();
  };
  for (const auto& e : list) {
    // One element that isn't an object rejects the whole list, and runDescribe then guesses the
    // entire batch.
    if (!e.is_object()) return fail("the catalogue model's list holds something else than voices");
    VoiceDraft d;
    d.Source = "ai";
    d.ID = e.contains("id") && e["id"].is_string() ? e["id"].get<std::string>() : std::string();
    // Fractions are rounded, so 34.6 becomes 35. A missing or non-numeric age stays 0, which
    // buildDraft replaces.
    if (e.contains("age") && e["age"].is_number())
      d.Age = static_cast<std::int64_t>(std::llround(e["age"].get<double>()));
    d.Accent = textOf(e, "accent");
    d.Style = textOf(e, "style");
    d.Description = textOf(e, "description");
    d.Male = e.contains("male") && e["male"].is_boolean() && e["male"].get<bool>();
    drafts.push_back(std::move(d));
  }
  return drafts;
}

Result<std::vector<VoiceDraft>> aiDescribeVoices(const std::vector<AccountVoice>& voices,
                                                 const std::map<std::string, VoiceSound>& sounds,
                                                 std::stop_token stop) {
  // The same two roles, in the same order, decide in runDescribe whether the model is asked at
  // all.
  const char* role = ai::roleUsable("CharacterProfileGeneration") ? "CharacterProfileGeneration" : "meta";
  std::vector<ai::Msg> messages{ai::Msg{"user", describePrompt(voices, sounds)}};
  std::string reply = TRY(ai::chatMin(role, messages, "Voice catalogue", 2500, stop));
  return parseDescribeReply(reply);
}

// Leaves ID, Name and Kind empty; buildDraft fills them. The voice's name stands in for a missing
// description, and the style is the start of that same text.
VoiceDraft guessDraft(const AccountVoice& voice) {
  VoiceDraft d;
  d.Source = "guess";
  std::tie(d.Male, d.Age) = voiceSexAge(voice);
  d.Description = std::string(trimSpace(voice.Description));
  if (d.Description.empty()) d.Description = voice.Name;
  d.Style = truncate(d.Description, 160);
  d.Accent = voice.Accent.empty() ? voiceNameHints(voice.Name).Accent : voice.Accent;
  return d;
}

// Sources are applied from weakest to strongest, so the order of the steps matters. For the sex,
// the model or guess comes first, then the measured pitch or, where there is one, the listener's
// verdict, and last the hint in the name. A voice heard as female whose name hints at male ends up
// male.
VoiceDraft buildDraft(const AccountVoice& voice, const VoiceDraft* model, const VoiceSound* sound) {
  // A model draft without a style is dropped as a whole, not mixed with the guess.
  VoiceDraft d = model && !model->Style.empty() ? *model : guessDraft(voice);
  // Identity comes from the account, whatever the model wrote for these fields.
  d.ID = voice.ID;
  d.Name = voice.Name;
  d.Kind = voice.Kind;
  d.PreviewURL = voice.PreviewURL;
  d.Original = truncate(voice.Description, 300);
  if (d.Accent.empty()) d.Accent = voice.Accent;
  // Must be read before Source changes below: take and the new Source both depend on it.
  const bool guess = d.Source == "guess";
  if (sound) {
    d.Sound = *sound;
    if (sound->HeardMale) d.Male = *sound->HeardMale;
    else if (sound->Sex == "male") d.Male = true;
    else if (sound->Sex == "female") d.Male = false;
    // A heard age in range wins, then the draft's own. With nothing heard, a draft age of 34
    // stays; a draft age of 0 with the band "older" becomes 60. An unknown band gives 0, which the
    // check after this block replaces.
    if (ageInRange(sound->HeardAge)) d.Age = sound->HeardAge;
    else if (!ageInRange(d.Age))
      d.Age = sound->AgeBand == "adult" ? 38 : sound->AgeBand == "older" ? 60 : sound->AgeBand == "young" ? 24 : 0;
    // What was heard replaces guessed text but only fills gaps in the model's, since the model has
    // already been given the sounds.
    auto take = [&](std::string& value, const std::string& heard) {
      if (!heard.empty() && (value.empty() || guess)) value = heard;
    };
    take(d.Accent, sound->HeardAccnt);
    take(d.Style, sound->HeardStyle);
    take(d.Description, sound->Heard);
    d.Source = guess ? "listened" : "listened+ai";
  }
  if (!ageInRange(d.Age)) d.Age = voiceSexAge(voice).second;
  auto hints = voiceNameHints(voice.Name);
  // Comes after the sound on purpose: a clear hint in the name overrules pitch and listener.
  if (!hints.Sex.empty()) d.Male = hints.Sex == "male";
  if (!hints.Accent.empty()) d.Accent = hints.Accent;
  // Just for guesses without a sound: the words "young, eager" and the style "Warm narrator"
  // become "young, eager; Warm narrator".
  if (d.Source == "guess" && !hints.Words.empty())
    d.Style = std::string(trimSpace(joined(hints.Words, ", ") + "; " + d.Style));
  return d;
}

std::pair<int, int> importDrafts(const std::string& provider, const std::vector<VoiceDraft>& drafts) {
  int added = 0, updated = 0;
  // Held over the whole list, so the drafts go in as one change with a single save at the end.
  LibraryLock lib;
  for (const auto& d : drafts) {
    if (d.ID.empty()) continue;
    DesignedVoice entry;
    entry.Provider = provider;
    entry.VoiceID = d.ID;
    entry.Prompt = std::string(trimSpace(d.Name + ". " + d.Description));
    entry.Male = d.Male;
    entry.Age = d.Age;
    entry.Accent = d.Accent;
    entry.Words = styleWords(d.Style + " " + d.Description + " " + d.Accent);
    entry.For = d.Name;
    entry.Made = timeNow();
    entry.Kind = "imported";
    entry.Style = std::string(trimSpace(d.Style));
    entry.PreviewURL = d.PreviewURL;
    if (int at = findVoice(*lib, provider, d.ID); at >= 0) {
      DesignedVoice& old = lib->voices[static_cast<std::size_t>(at)];
      // The new entry replaces the old one except for what a draft doesn't carry: the creation
      // time, preview and samples. A kind other than "imported" is kept as well, so importing over
      // such a voice doesn't relabel it.
      entry.Made = old.Made;
      entry.Preview = old.Preview;
      entry.Samples = old.Samples;
      if (old.Kind != "imported") entry.Kind = old.Kind;
      old = std::move(entry);
      ++updated;
    } else {
      lib->voices.push_back(std::move(entry));
      ++added;
    }
  }
  lib->limitHit.erase(provider);
  lib.save();
  logf("voice catalogue ({}): {} imported, {} updated", provider, added, updated);
  return {added, updated};
}

void voiceCatalogAPI(web::Routes& routes) {
  routes.handle("GET /api/voices/account/describe", statusRoute);
  routes.handle("POST /api/voices/account/describe", describeRoute);
  routes.handle("POST /api/voices/account/catalog", catalogRoute);
}

}  // namespace corvane::voices
