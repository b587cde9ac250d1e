/*
 * Copies a provider's account voices into the voice library in the background and answers the
 * dashboard's requests about them. startImport checks the request, records a running job and
 * queues runImport, which reads the account, adds the chosen voices under the library lock and
 * reports its progress through impSet. importStatus hands out a copy of the job, so a poller never
 * holds a reference into the shared map. The job has to be recorded before the work is queued,
 * because impSet changes an existing job and never creates one.
 */
#include "program/voices/account_import.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "program/base/background.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/link/game_state.h"
#include "program/speech/synth.h"
#include "program/voices/account.h"
#include "program/voices/library.h"
#include "program/voices/matching.h"
#include "program/voices/voicenames.h"
#include "program/web/fw_helpers.h"
#include "program/web/json_replies.h"

namespace corvane::voices {
namespace {

struct ImportJobs {
  std::mutex mutex;  // the import lock: guards jobs (taken after libraryMu, never before it)
  std::map<std::string, ImportJob, std::less<>> jobs;
};
ImportJobs& importJobs() { return part<ImportJobs>(); }

// impSet: a change of the provider's job, when there is one.
template <class Change>
void impSet(const std::string& provider, Change&& change) {
  // The change runs with the import lock held. It must stay short and must not call importStatus
  // or impSet itself, since the mutex is not recursive.
  auto& store = importJobs();
  std::lock_guard lock(store.mutex);
  if (auto it = store.jobs.find(provider); it != store.jobs.end()) change(it->second);
}

// Ends the job but leaves its counters as they were, so the dashboard can still show how far the
// import came.
void endFailed(const std::string& provider, const std::string& error) {
  impSet(provider, [&](ImportJob& job) {
    job.Running = false;
    job.Error = error;
    job.Phase = "failed";
    job.Finished = timeNow();
  });
}

// An unknown scope chooses nothing here; startImport refuses it before a job exists.
bool scopeChooses(const std::string& scope, const std::set<std::string>& ids, const AccountVoice& v) {
  if (scope == "selected") return ids.contains(v.ID);
  if (scope == "mine") return v.Mine;
  return scope == "all";
}

void runImport(const std::string& provider, const std::string& scope, const std::vector<std::string>& ids) {
  DashboardHold hold;  // the user's own job: its calls pass the AI gate while it lasts
  // The callback runs while the account is being read, before the library lock is taken, and needs
  // the import lock only for each update of the phase.
  auto listed = accountVoices(provider, [&](int voices, int page) {
    impSet(provider, [&](ImportJob& job) {
      job.Phase = fmt::format("Reading the voice list… page {}, {} voices so far", page, voices);
    });
  });
  if (!listed) {
    logf("voice import ({}): {}", provider, listed.error().message);
    return endFailed(provider, listed.error().message);
  }
  const std::set<std::string> chosenIDs(ids.begin(), ids.end());
  std::vector<std::string> names;
  for (const auto& v : *listed)
    if (scopeChooses(scope, chosenIDs, v)) names.push_back(v.Name);
  // Read counts the whole account and Total only the choice: with 120 voices listed, 30 of them
  // the user's own, scope "mine" gives Read 120 and Total 30.
  impSet(provider, [&](ImportJob& job) {
    job.Read = static_cast<std::int64_t>(listed->size());
    job.Total = static_cast<std::int64_t>(names.size());
    job.Phase = "Reading the names in the voices' names…";
  });
  // Comes before the library lock is taken, so other users of the library don't wait for it.
  learnNameSexes(names);
  impSet(provider, [](ImportJob& job) { job.Phase = "Adding voices to the library…"; });

  std::vector<ImportedRow> rows;
  int leftOut = 0, imported = 0, already = 0, skipped = 0, failed = 0, libraryCount = 0;
  {
    // Held from building the known ids to the final count, so no other holder of the lock can add
    // a voice between the check and the save. The impSet calls inside take the import lock second,
    // which is the permitted order.
    LibraryLock lib;
    fixLibrarySexesLocked(lib, provider);
    // Holds ids of this provider only; the same id under another provider doesn't make a voice
    // "already" present.
    std::set<std::string> known;
    for (const auto& v : lib->voices)
      if (v.Provider == provider) known.insert(v.VoiceID);
    for (const auto& v : *listed) {
      auto [male, age] = voiceSexAge(v);
      ImportedRow row{v.ID, v.Name, v.Kind, male, age, v.Accent, {}, {}};
      if (v.ID.empty()) {
        row.Status = "failed";
        row.Why = "no voice id";
        ++failed;
      } else if (!scopeChooses(scope, chosenIDs, v)) {
        ++leftOut;
        // A voice left out gets no row, so it counts neither in Done nor in the result list.
        continue;
      } else if (known.contains(v.ID)) {
        row.Status = "already";
        ++already;
      } else if (!v.Lang.empty() && !lowerAscii(v.Lang).starts_with("en")) {
        row.Status = "skipped";
        row.Why = "not an English voice (" + v.Lang + ")";
        ++skipped;
      } else {
        DesignedVoice entry;
        entry.Provider = provider;
        entry.VoiceID = v.ID;
        // With the name "Anna" and no description this gives "Anna.", because the trailing space
        // is trimmed. The accent, when the provider names none, and the style words are derived
        // from this text.
        entry.Prompt = std::string(trimSpace(v.Name + ". " + v.Description));
        entry.Male = male;
        entry.Age = age;
        entry.Accent = v.Accent.empty() ? accentOf(entry.Prompt) : v.Accent;
        entry.Words = styleWords(entry.Prompt);
        entry.For = v.Name;
        entry.Made = timeNow();
        entry.Kind = "imported";
        entry.Style = entry.Prompt;
        entry.PreviewURL = v.PreviewURL;
        lib->voices.push_back(std::move(entry));
        // Makes an id that the listing repeats count as "already" the second time, instead of
        // entering the library twice.
        known.insert(v.ID);
        row.Status = "imported";
        ++imported;
      }
      rows.push_back(std::move(row));
      // Publishes the counters after each row; the rows themselves reach the job only at the end.
      impSet(provider, [&](ImportJob& job) {
        job.Done = static_cast<std::int64_t>(rows.size());
        job.Imported = imported;
        job.Already = already;
        job.Skipped = skipped;
        job.Failed = failed;
      });
    }
    // The limitHit entry is erased before the save, so both changes go out in one write; a run
    // that added nothing leaves the entry alone.
    if (imported > 0) {
      lib->limitHit.erase(provider);
      lib.save();
    }
    for (const auto& v : lib->voices)
      if (v.Provider == provider) ++libraryCount;
  }
  // Puts the imported rows first and, being stable, keeps the listing order within both groups:
  // already A, imported B, skipped C, imported D becomes B, D, A, C.
  std::stable_sort(rows.begin(), rows.end(), [](const ImportedRow& a, const ImportedRow& b) {
    return a.Status == "imported" && b.Status != "imported";
  });
  std::string line = fmt::format(
      "voice import ({}, {}): {} voices in the account, {} left out by the choice, {} imported, {} already in the "
      "library, {} skipped, {} failed; library now has {} {} voices",
      provider, scope, listed->size(), leftOut, imported, already, skipped, failed, libraryCount, provider);
  logf("{}", line);
  writeSessionLog("voices", line);
  // Running turns false under the same lock as the rows and final counts arrive, so a poller that
  // sees the job ended also sees its full result. Rows stays unset when there are none.
  impSet(provider, [&](ImportJob& job) {
    job.Running = false;
    job.Phase = "done";
    job.Finished = timeNow();
    job.Done = static_cast<std::int64_t>(rows.size());
    if (!rows.empty()) job.Rows = rows;
    job.LibraryCount = libraryCount;
    job.Imported = imported;
    job.Already = already;
    job.Skipped = skipped;
    job.Failed = failed;
  });
}

// The body of the three POST routes; the remove and delete routes ignore the scope.
struct ProviderIDs {
  std::string Provider;
  std::string Scope;
  std::vector<std::string> IDs;
  static constexpr auto jsonFields() {
    return std::tuple{field("provider", &ProviderIDs::Provider), field("scope", &ProviderIDs::Scope),
                      field("ids", &ProviderIDs::IDs)};
  }
};

void listRoute(web::Request& request, web::Reply& reply) {
  auto voices = accountVoices(request.queryValue("provider"));
  if (!voices) return web::fail(reply, 400, voices.error().message);
  web::writeJSON(reply, web::jsonRows(*voices));
}

void importStatusRoute(web::Request& request, web::Reply& reply) {
  web::writeJSON(reply, toJson(importStatus(request.queryValue("provider"))));
}

void importRoute(web::Request& request, web::Reply& reply) {
  ProviderIDs body;
  if (!web::readLoose(request, reply, body)) return;
  // The default is applied here only; startImport itself refuses an empty scope.
  if (body.Scope.empty()) body.Scope = "mine";
  if (auto started = startImport(body.Provider, body.Scope, body.IDs); !started)
    return web::fail(reply, 400, started.error().message);
  web::writeJSON(reply, toJson(importStatus(body.Provider)));
}

void removeRoute(web::Request& request, web::Reply& reply) {
  ProviderIDs body;
  if (!web::readLoose(request, reply, body)) return;
  web::writeJSON(reply, Json{{"removed", removeFromLibrary(body.Provider, body.IDs)}});
}

// Voices that couldn't be deleted don't turn the reply into a failure: they are listed in
// "errors", which is null when there are none.
void deleteRoute(web::Request& request, web::Reply& reply) {
  ProviderIDs body;
  if (!web::readLoose(request, reply, body)) return;
  auto [deleted, errors] = deleteAccountVoices(body.Provider, body.IDs);
  logf("voice delete ({}): {} deleted, {} failed", body.Provider, deleted, errors.size());
  web::writeJSON(reply, Json{{"deleted", deleted}, {"errors", errors.empty() ? Json(nullptr) : Json(errors)}});
}

}  // namespace

Result<void> startImport(const std::string& provider, const std::string& scope, const std::vector<std::string>& ids) {
  if (provider != "inworld" && provider != "elevenlabs") return fail("only Inworld and ElevenLabs");
  if (speech::ttsKey(provider).empty()) return fail(fmt::format("no {} API key (API Keys page)", provider));
  // Any other scope would choose no voice and still import every one.
  if (scope != "selected" && scope != "mine" && scope != "all")
    return fail(fmt::format("unknown import scope {} (selected, mine or all)", quote(scope)));
  auto& store = importJobs();
  {
    // The check for a running job and the recording of the new one share one lock, so of two
    // starts at the same time only one gets through. The lock is released before the work is
    // queued.
    std::lock_guard lock(store.mutex);
    if (auto it = store.jobs.find(provider); it != store.jobs.end() && it->second.Running)
      return fail("an import from " + provider + " is already running");
    ImportJob job;
    job.Provider = provider;
    job.Scope = scope;
    job.Running = true;
    job.Phase = "Reading the voice list…";
    job.Started = timeNow();
    store.jobs[provider] = std::move(job);
  }
  // Captures copies, because the task can outlive this call and the arguments it was given by
  // reference.
  bool queued = runInBackground("voiceImport", [provider, scope, ids](std::stop_token) {
    // An exception has to end the job too; otherwise Running would stay true and block further
    // imports from this provider.
    try {
      runImport(provider, scope, ids);
    } catch (const std::exception& fault) {
      logf("voice import ({}): {}", provider, fault.what());
      endFailed(provider, fault.what());
    }
  });
  // The job is already recorded as running, so it must be ended here as well as reported to the
  // caller.
  if (!queued) {
    endFailed(provider, "the import couldn't be started (the program is stopping)");
    return fail("the import couldn't be started (the program is stopping)");
  }
  return {};
}

ImportJob importStatus(const std::string& provider) {
  auto& store = importJobs();
  std::lock_guard lock(store.mutex);
  if (auto it = store.jobs.find(provider); it != store.jobs.end()) return it->second;
  // The idle job is made up for the answer and not stored.
  ImportJob idle;
  idle.Provider = provider;
  idle.Phase = "idle";
  return idle;
}

void voiceAccountAPI(web::Routes& routes) {
  routes.handle("GET /api/voices/account", listRoute);
  routes.handle("GET /api/voices/account/import", importStatusRoute);
  routes.handle("POST /api/voices/account/import", importRoute);
  routes.handle("POST /api/voices/library/remove", removeRoute);
  routes.handle("POST /api/voices/account/delete", deleteRoute);
}

}  // namespace corvane::voices
