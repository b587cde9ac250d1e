#pragma once
// Bulk cloning of the game voices on one engine from the dashboard: the plan (which voices have enough
// audio, which are cloned already), a run that clones one voice after another through the clone store,
// its status, and a cancel that ends the run before the next voice. The bulk lock guards the state;
// the run never holds it, nor the clone-store lock, while a voice is cloned.
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "program/base/jsonfields.h"
#include "program/web/http.h"
#include "program/web/routes.h"

namespace corvane::voices {

struct bulkResult {
  std::string Voice;
  std::optional<std::vector<std::string>> Names;
  double Seconds = 0;
  bool OK = false;
  std::string VoiceID;
  std::string Error;
  static constexpr auto jsonFields() {
    return std::tuple{field("voice", &bulkResult::Voice),
                      field("names", &bulkResult::Names),
                      field("seconds", &bulkResult::Seconds),
                      field("ok", &bulkResult::OK),
                      field("voice_id", &bulkResult::VoiceID, Omit::Empty),
                      field("error", &bulkResult::Error, Omit::Empty)};
  }
};

Json bulkPlan(const std::string& provider);
// Whether the request came from this computer (a loopback peer address).
bool fromThisPC(const web::Request& request);
Result<void> bulkCloneStart(const std::string& provider);
Json bulkStatus();
// The three routes of /api/fw/voice-samples/bulk.
void registerBulkClone(web::Routes& routes);

}  // namespace corvane::voices
