#pragma once
// The import of account voices into the library: one background job per provider (the last one started
// stays until the next start replaces it), followed by the dashboard, and the five account routes. The
// import lock guards the jobs; it is taken after libraryMu, never before it.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/error.h"
#include "program/base/jsonfields.h"
#include "program/base/timestamp.h"
#include "program/web/routes.h"

namespace corvane::voices {

struct ImportedRow {
  std::string ID;
  std::string Name;
  std::string Kind;
  bool Male = false;
  std::int64_t Age = 0;
  std::string Accent;
  std::string Status;  // "imported", "already", "skipped", "failed"
  std::string Why;

  static constexpr auto jsonFields() {
    return std::tuple{field("id", &ImportedRow::ID),         field("name", &ImportedRow::Name),
                      field("kind", &ImportedRow::Kind),     field("male", &ImportedRow::Male),
                      field("age", &ImportedRow::Age),       field("accent", &ImportedRow::Accent, Omit::Empty),
                      field("status", &ImportedRow::Status), field("why", &ImportedRow::Why, Omit::Empty)};
  }
};

struct ImportJob {
  std::string Provider;
  std::string Scope;
  bool Running = false;
  std::string Phase;
  std::int64_t Read = 0, Total = 0, Done = 0, Imported = 0, Already = 0, Skipped = 0, Failed = 0;
  std::string Error;
  Time Started;
  Time Finished;
  std::optional<std::vector<ImportedRow>> Rows;
  std::int64_t LibraryCount = 0;

  static constexpr auto jsonFields() {
    return std::tuple{field("provider", &ImportJob::Provider), field("scope", &ImportJob::Scope),
                      field("running", &ImportJob::Running),   field("phase", &ImportJob::Phase),
                      field("read", &ImportJob::Read),         field("total", &ImportJob::Total),
                      field("done", &ImportJob::Done),         field("imported", &ImportJob::Imported),
                      field("already", &ImportJob::Already),   field("skipped", &ImportJob::Skipped),
                      field("failed", &ImportJob::Failed),     field("error", &ImportJob::Error, Omit::Empty),
                      field("started", &ImportJob::Started),   field("finished", &ImportJob::Finished),
                      field("rows", &ImportJob::Rows),         field("library", &ImportJob::LibraryCount)};
  }
};

// Starts the provider's import ("selected" ids, the user's own voices "mine", or "all") as a background
// task and returns at once; refuses an unknown provider or scope, a missing key and a second start while
// one runs.
Result<void> startImport(const std::string& provider, const std::string& scope, const std::vector<std::string>& ids);
// A copy of the provider's job; phase "idle" when there is none.
ImportJob importStatus(const std::string& provider);

// The five routes of the account voices.
void voiceAccountAPI(web::Routes& routes);

}  // namespace corvane::voices
