#pragma once
// The voices on the user's Inworld and ElevenLabs accounts: the list in one common record, the guess of
// a voice's sex and age from its name and labels, removing voices from the library and deleting them
// from the account. Requests go out with the user's key; nothing of the list is cached.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "program/base/jsonfields.h"

namespace corvane::voices {

class LibraryLock;

struct AccountVoice {
  std::string ID;
  std::string Name;
  std::string Description;
  std::string Kind;
  std::string Gender;
  std::string AgeGroup;
  std::string Accent;
  std::string Lang;
  std::string PreviewURL;
  bool Mine = false;
  bool InLibrary = false;
  bool MadeByCV = false;
  bool Deletable = false;

  static constexpr auto jsonFields() {
    return std::tuple{field("id", &AccountVoice::ID),
                      field("name", &AccountVoice::Name),
                      field("description", &AccountVoice::Description),
                      field("kind", &AccountVoice::Kind),
                      field("gender", &AccountVoice::Gender, Omit::Empty),
                      field("age_group", &AccountVoice::AgeGroup, Omit::Empty),
                      field("accent", &AccountVoice::Accent, Omit::Empty),
                      field("lang", &AccountVoice::Lang, Omit::Empty),
                      field("preview_url", &AccountVoice::PreviewURL, Omit::Empty),
                      field("mine", &AccountVoice::Mine),
                      field("in_library", &AccountVoice::InLibrary),
                      field("made_by_corvane", &AccountVoice::MadeByCV),
                      field("deletable", &AccountVoice::Deletable)};
  }
};

// The reply body of one request without a body to a full URL of "inworld" or "elevenlabs", with the
// provider's key; "HTTP <status>: <body cut to 300>" for a status other than 2xx. Blocks for the call.
Result<std::string> providerReq(std::string_view provider, std::string_view method, const std::string& url);
// providerReq under the provider's API base.
Result<std::string> providerDo(std::string_view provider, std::string_view method, const std::string& path);
// The text as one URL path segment (or query component): nothing in it can leave the segment.
std::string urlSegment(std::string_view text);

// The whole voice list of the account, the user's own voices first, then by name. progress, when set,
// is called after each page with (voices so far, page number). Takes libraryMu briefly.
using ListProgress = std::function<void(int voices, int page)>;
Result<std::vector<AccountVoice>> accountVoices(std::string_view provider, const ListProgress& progress = {});
// One page of each service's list as AccountVoices (exposed for the rule tables).
AccountVoice inworldVoice(const Json& voice);
AccountVoice elevenVoice(const Json& voice);

// The guessed sex (true: male) and age of an account voice from its name, description and labels.
std::pair<bool, std::int64_t> voiceSexAge(const AccountVoice& voice);

// Removes the library entries of the provider with these ids and their assignments, clears the
// provider's limit flag and saves. Returns how many entries went. The account is not touched.
int removeFromLibrary(const std::string& provider, const std::vector<std::string>& ids);
// Deletes the voices from the account one after another (150 ms after each success), and each deleted
// one from the library. Answers the count and "<id>: <error>" for each failure.
std::pair<int, std::vector<std::string>> deleteAccountVoices(const std::string& provider,
                                                             const std::vector<std::string>& ids);
// Corrects the sex of the provider's imported entries from their names; saves when any changed. The
// caller holds libraryMu (the lock given). Returns how many changed.
int fixLibrarySexesLocked(LibraryLock& lib, const std::string& provider);

}  // namespace corvane::voices
