#pragma once
// The AI voice catalogue: chosen account voices become drafts of full library entries (sex, age,
// accent, style, a sentence on how they sound), from the names and descriptions, what the voices sound
// like when spoken, and a language model twelve voices at a time; the user reviews the drafts and sends
// them back into the library. One describe job per provider, guarded by the describe lock.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "program/base/jsonfields.h"
#include "program/base/timestamp.h"
#include "program/voices/account.h"
#include "program/voices/listening.h"
#include "program/web/routes.h"

namespace corvane::voices {

struct VoiceDraft {
  std::string ID;
  std::string Name;
  std::string Kind;
  bool Male = false;
  std::int64_t Age = 0;
  std::string Accent;
  std::string Style;
  std::string Description;
  std::string Source;  // "ai", "guess", "listened", "listened+ai"
  std::string PreviewURL;
  std::string Original;
  std::optional<VoiceSound> Sound;

  static constexpr auto jsonFields() {
    return std::tuple{field("id", &VoiceDraft::ID),
                      field("name", &VoiceDraft::Name),
                      field("kind", &VoiceDraft::Kind),
                      field("male", &VoiceDraft::Male),
                      field("age", &VoiceDraft::Age),
                      field("accent", &VoiceDraft::Accent),
                      field("style", &VoiceDraft::Style),
                      field("description", &VoiceDraft::Description),
                      field("source", &VoiceDraft::Source),
                      field("preview_url", &VoiceDraft::PreviewURL, Omit::Empty),
                      field("original", &VoiceDraft::Original, Omit::Empty),
                      field("sound", &VoiceDraft::Sound, Omit::Empty)};
  }
};

struct DescribeJob {
  std::string Provider;
  bool Running = false;
  std::string Phase;
  std::int64_t Total = 0;
  std::int64_t Done = 0;
  std::string Error;
  std::optional<std::vector<VoiceDraft>> Drafts;
  Time Started;
  Time Finished;

  static constexpr auto jsonFields() {
    return std::tuple{field("provider", &DescribeJob::Provider), field("running", &DescribeJob::Running),
                      field("phase", &DescribeJob::Phase),       field("total", &DescribeJob::Total),
                      field("done", &DescribeJob::Done),         field("error", &DescribeJob::Error, Omit::Empty),
                      field("drafts", &DescribeJob::Drafts),     field("started", &DescribeJob::Started),
                      field("finished", &DescribeJob::Finished)};
  }
};

// How many listening tasks a batch runs at once, and the batch size of one model call.
inline constexpr int kListeners = 3;
inline constexpr std::size_t kDescribeBatch = 12;

// Starts the provider's describe job over these account voice ids; listen: each voice is heard first.
Result<void> startDescribeL(const std::string& provider, const std::vector<std::string>& ids, bool listen);
// A copy of the provider's job; phase "idle" when there is none.
DescribeJob describeStatus(const std::string& provider);

// One model call for a batch, with the sounds heard so far by voice id.
Result<std::vector<VoiceDraft>> aiDescribeVoices(const std::vector<AccountVoice>& voices,
                                                 const std::map<std::string, VoiceSound>& sounds,
                                                 std::stop_token stop = {});
// The model's message for a batch (its instruction and one line per voice).
std::string describePrompt(const std::vector<AccountVoice>& voices, const std::map<std::string, VoiceSound>& sounds);
// The drafts of a model reply.
Result<std::vector<VoiceDraft>> parseDescribeReply(std::string_view reply);
// The rule-based draft.
VoiceDraft guessDraft(const AccountVoice& voice);
// One voice's draft from the model's drafts of its batch (nullptr: none) and its sound (nullptr: not heard).
VoiceDraft buildDraft(const AccountVoice& voice, const VoiceDraft* model, const VoiceSound* sound);
// Writes reviewed drafts into the library: (added, updated).
std::pair<int, int> importDrafts(const std::string& provider, const std::vector<VoiceDraft>& drafts);

// The three catalogue routes.
void voiceCatalogAPI(web::Routes& routes);

}  // namespace corvane::voices
