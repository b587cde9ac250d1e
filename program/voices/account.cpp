/*
 * Fetches the voices of an Inworld or ElevenLabs account page by page, turns both reply formats
 * into one record and keeps the local voice library in step when voices are removed. Listing reads
 * the library's IDs first, then pages through the provider, then marks and sorts the records.
 * Requests go through one function that checks the provider and its key before sending. Library
 * changes happen under a LibraryLock, and the helpers whose names end in Locked need the caller to
 * hold it already. Sex and age are guessed from the finished record, so its description has to be
 * complete by then.
 */
#include "program/voices/account.h"

#include <algorithm>
#include <set>

#include "program/base/clock.h"
#include "program/base/log.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/speech/engine_http.h"
#include "program/speech/engines.h"
#include "program/speech/synth.h"
#include "program/voices/library.h"
#include "program/voices/matching.h"
#include "program/voices/voicenames.h"

namespace corvane::voices {
namespace {

constexpr std::size_t kListLimit = 32u << 20;
// These caps end the paging even if a service keeps handing out tokens. With the page sizes asked
// for below, they allow for 50 * 500 = 25,000 Inworld voices and 100 * 100 = 10,000 ElevenLabs
// voices.
constexpr int kInworldPages = 50, kElevenPages = 100;
constexpr auto kDeleteSpacing = std::chrono::milliseconds(150);

bool knownProvider(std::string_view provider) { return provider == "inworld" || provider == "elevenlabs"; }

std::string textOf(const Json& j, const char* key) {
  // The contains test has to come before the lookup, because operator[] on a const Json must not
  // be used with a missing key. A missing key, a non-string value and a non-object all give the
  // empty string.
  return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

// The v2 list lives beside the configured v1 base ("…/v1" -> "…/v2/voices"), so a configured base (a
// proxy, the test server) gets it as well as the public host does.
std::string elevenV2List() {
  std::string base = speech::elevenBase();
  if (base.ends_with("/v1")) return base.substr(0, base.size() - 3) + "/v2/voices";
  auto scheme = base.find("://");
  auto path = base.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return base.substr(0, path) + "/v2/voices";
}

// The two id sets of the provider's library entries: all, and those not imported.
std::pair<std::set<std::string>, std::set<std::string>> libraryIDs(std::string_view provider) {
  // The IDs are copied out under the lock, so the caller can do its slow network calls without
  // holding it. The second set is always a subset of the first.
  std::pair<std::set<std::string>, std::set<std::string>> ids;
  LibraryLock lib;
  for (const auto& v : lib->voices) {
    if (v.Provider != provider) continue;
    ids.first.insert(v.VoiceID);
    if (v.Kind != "imported") ids.second.insert(v.VoiceID);
  }
  return ids;
}

Result<Json> parsedPage(const std::string& body, std::string_view what) {
  // The false argument turns parse exceptions off; malformed text comes back as a discarded value,
  // which is tested before anything else.
  Json page = Json::parse(body, nullptr, false);
  if (page.is_discarded()) return fail(fmt::format("{} voice list didn't parse: invalid JSON", what));
  if (!page.is_object()) return fail(fmt::format("{} voice list didn't parse: not an object", what));
  return page;
}

Result<void> readInworld(std::vector<AccountVoice>& out, const ListProgress& progress) {
  std::string token;
  for (int page = 1; page <= kInworldPages; ++page) {
    std::string path = "/voices/v1/voices?pageSize=500";
    if (page > 1) path += "&pageToken=" + urlSegment(token);
    auto body = providerDo("inworld", "GET", path);
    // Only a failure on the first page is an error. If a later request fails, the voices read so
    // far are kept and the list counts as read, though it may be incomplete.
    if (!body) {
      if (page == 1) return std::unexpected(body.error());
      break;
    }
    Json list = TRY(parsedPage(*body, "Inworld's"));
    const Json voices = list.contains("voices") && list["voices"].is_array() ? list["voices"] : Json::array();
    for (const auto& v : voices) out.push_back(inworldVoice(v));
    if (progress) progress(static_cast<int>(out.size()), page);
    token = textOf(list, "nextPageToken");
    // A page without voices ends the loop even when it carries a token, since following it could
    // go on to the page cap for nothing.
    if (token.empty() || voices.empty()) break;
  }
  return {};
}

Result<void> readEleven(std::vector<AccountVoice>& out, const ListProgress& progress) {
  std::string token;
  for (int page = 1; page <= kElevenPages; ++page) {
    std::string url = elevenV2List() + "?page_size=100&include_total_count=true";
    if (page > 1) url += "&next_page_token=" + urlSegment(token);
    auto body = providerReq("elevenlabs", "GET", url);
    // A failure on page 1 leads to the older list under the v1 base, and only if that fails too
    // does the caller get an error. A failure on a later page keeps what was read.
    if (!body && page > 1) break;
    const bool older = !body;
    if (older) body = TRY(providerDo("elevenlabs", "GET", "/voices"));
    Json list = TRY(parsedPage(*body, "ElevenLabs'"));
    const Json voices = list.contains("voices") && list["voices"].is_array() ? list["voices"] : Json::array();
    for (const auto& v : voices) out.push_back(elevenVoice(v));
    if (progress) progress(static_cast<int>(out.size()), page);
    // The older list is taken as one complete reply, so no token is looked for.
    if (older) break;
    token = textOf(list, "next_page_token");
    const bool more = list.contains("has_more") && list["has_more"].is_boolean() && list["has_more"].get<bool>();
    if (!more || token.empty() || voices.empty()) break;
  }
  return {};
}

// The first stand-alone two-digit number of the text (a word of exactly two digits), or -1.
int twoDigitWord(std::string_view t) {
  // An underscore counts as part of a word, as letters and digits do. So "42" is found in "voice
  // 42.", but nothing is found in "v42", "42_b" or "123".
  auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (i > 0 && word(t[i - 1])) continue;
    if (!std::isdigit(static_cast<unsigned char>(t[i])) || !std::isdigit(static_cast<unsigned char>(t[i + 1])))
      continue;
    if (i + 2 < t.size() && word(t[i + 2])) continue;
    return (t[i] - '0') * 10 + (t[i + 1] - '0');
  }
  return -1;
}

// Adds to count instead of setting it, so the caller must start it at zero. The limit flag is
// cleared and the library saved even when no entry matched.
void dropFromLibraryLocked(LibraryLock& lib, const std::string& provider, const std::set<std::string>& ids,
                           int& count) {
  auto& voices = lib->voices;
  auto end = std::remove_if(voices.begin(), voices.end(),
                            [&](const DesignedVoice& v) { return v.Provider == provider && ids.contains(v.VoiceID); });
  // The count is taken before the erase, which invalidates end.
  count += static_cast<int>(voices.end() - end);
  voices.erase(end, voices.end());
  for (auto it = lib->assign.begin(); it != lib->assign.end();) {
    // Assignment keys begin with the provider and "|". Testing that prefix as well as the ID keeps
    // another provider's assignment that happens to have the same voice ID.
    if (ids.contains(it->second.VoiceID) && it->first.starts_with(provider + "|")) it = lib->assign.erase(it);
    else ++it;
  }
  lib->limitHit.erase(provider);
  lib.save();
}

}  // namespace

std::string urlSegment(std::string_view text) {
  std::string out = speech::escapePathSegment(text);
  // "." and ".." stay dot segments after escaping the rest; a client or proxy would resolve them.
  if (out == "." || out == "..") {
    // One "%2E" is written per dot, so ".." becomes "%2E%2E".
    std::string dots;
    for (std::size_t i = 0; i < out.size(); ++i) dots += "%2E";
    return dots;
  }
  return out;
}

// An unknown provider or an empty key fails here before any request goes out. The size limit is
// passed along for every method, deletions included.
Result<std::string> providerReq(std::string_view provider, std::string_view method, const std::string& url) {
  if (!knownProvider(provider)) return fail("only Inworld and ElevenLabs");
  std::string key = speech::ttsKey(provider);
  if (key.empty()) return fail(fmt::format("no {} API key (API Keys page)", provider));
  platform::HttpRequest request;
  request.method = std::string(method);
  request.url = url;
  if (provider == "inworld") return speech::inworldSend(std::move(request), kListLimit);
  request.headers.push_back({"xi-api-key", key});
  return speech::engineRequest(std::move(request), key, kListLimit);
}

Result<std::string> providerDo(std::string_view provider, std::string_view method, const std::string& path) {
  if (provider == "inworld") return providerReq(provider, method, speech::inworldBase() + path);
  if (provider == "elevenlabs") return providerReq(provider, method, speech::elevenBase() + path);
  return fail("only Inworld and ElevenLabs");
}

AccountVoice inworldVoice(const Json& v) {
  AccountVoice a;
  a.ID = textOf(v, "voiceId");
  const std::string source = upperAscii(trimSpace(textOf(v, "source")));
  // An ID containing "__" marks the voice as the user's own even when source is missing or
  // unfamiliar. With no source, "a__b" becomes Mine with the kind "custom", while "ab" becomes
  // "system".
  a.Mine = source == "IVC" || source == "TVD" || source == "PVC" || a.ID.find("__") != std::string::npos;
  a.Deletable = a.Mine;
  if (source == "SYSTEM") a.Kind = "system";
  else if (source == "IVC") a.Kind = "instant clone";
  else if (source == "TVD") a.Kind = "designed";
  else if (source == "PVC") a.Kind = "pro clone";
  else if (source == "OTHER") a.Kind = "other";
  else if (!source.empty()) a.Kind = lowerAscii(source);
  else a.Kind = a.Mine ? "custom" : "system";
  a.Name = textOf(v, "displayName");
  if (a.Name.empty()) a.Name = a.ID;
  std::string description = textOf(v, "description");
  if (v.contains("tags") && v["tags"].is_array()) {
    description += " ";
    bool first = true;
    for (const auto& tag : v["tags"])
      if (tag.is_string()) {
        description += (first ? "" : " ") + tag.get<std::string>();
        first = false;
      }
  }
  a.Description = std::string(trimSpace(description));
  a.Gender = lowerAscii(textOf(v, "gender"));
  a.AgeGroup = lowerAscii(textOf(v, "ageGroup"));
  // The accent is sought in the description with its tags first, and the name is only the
  // fallback, so the description must be set before this.
  a.Accent = accentOf(a.Description);
  if (a.Accent.empty()) a.Accent = voiceNameHints(a.Name).Accent;
  a.Lang = textOf(v, "langCode");
  if (a.Lang.empty()) a.Lang = textOf(v, "languageCode");
  return a;
}

AccountVoice elevenVoice(const Json& v) {
  AccountVoice a;
  a.ID = textOf(v, "voice_id");
  const std::string category = textOf(v, "category");
  // A missing category counts as not the user's own, so such a voice is not marked deletable
  // either.
  a.Mine = !category.empty() && category != "premade";
  a.Deletable = a.Mine;
  a.Kind = category.empty() ? "voice" : category;
  a.Name = textOf(v, "name");
  std::map<std::string, std::string> labels;
  if (v.contains("labels") && v["labels"].is_object())
    for (const auto& [key, value] : v["labels"].items())
      if (value.is_string()) labels[key] = value.get<std::string>();
  std::vector<std::string> written;
  for (const auto& [key, value] : labels) written.push_back(key + ": " + value);
  std::sort(written.begin(), written.end());
  std::string joined;
  for (std::size_t i = 0; i < written.size(); ++i) joined += (i ? ", " : "") + written[i];
  // The labels become part of the description, where the accent search and voiceSexAge can find
  // them. "Calm" with gender "female" and age "young" gives "Calm age: young, gender: female".
  a.Description = std::string(trimSpace(textOf(v, "description") + " " + joined));
  // Operator[] adds an empty entry for a missing label. The label text is already built at this
  // point, so no blank label ends up in the description.
  a.Gender = lowerAscii(labels["gender"]);
  a.AgeGroup = lowerAscii(labels["age"]);
  a.Accent = labels["accent"];
  if (a.Accent.empty()) a.Accent = accentOf(a.Description);
  if (a.Accent.empty()) a.Accent = voiceNameHints(a.Name).Accent;
  a.PreviewURL = textOf(v, "preview_url");
  return a;
}

Result<std::vector<AccountVoice>> accountVoices(std::string_view provider, const ListProgress& progress) {
  auto [all, ours] = libraryIDs(provider);
  std::vector<AccountVoice> out;
  if (provider == "inworld") TRY(readInworld(out, progress));
  else if (provider == "elevenlabs") TRY(readEleven(out, progress));
  else return fail("only Inworld and ElevenLabs");
  for (auto& v : out) {
    v.InLibrary = all.contains(v.ID);
    v.MadeByCV = ours.contains(v.ID);
  }
  // The user's own voices come first, then names without regard to case. Names that differ only in
  // case keep the order the provider sent.
  std::stable_sort(out.begin(), out.end(), [](const AccountVoice& a, const AccountVoice& b) {
    if (a.Mine != b.Mine) return a.Mine;
    return lowerAscii(a.Name) < lowerAscii(b.Name);
  });
  return out;
}

std::pair<bool, std::int64_t> voiceSexAge(const AccountVoice& voice) {
  // The added spaces let patterns such as " lady" or " old" match at the very start of the name,
  // while " old" still doesn't match inside "bold".
  const std::string t = " " + lowerAscii(voice.Name + ". " + voice.Description) + " ";
  auto has = [&](std::string_view s) { return t.find(s) != std::string::npos; };
  // The sex is settled in rising order of trust: words in the text, then hints from the name, then
  // the gender field. Each later source overrides the earlier ones, and with no clue at all the
  // answer is male.
  bool male = !(has("female") || has(" woman") || has(" girl") || has(" lady"));
  if (auto hints = voiceNameHints(voice.Name); !hints.Sex.empty()) male = hints.Sex == "male";
  if (voice.Gender == "man" || voice.Gender == "male") male = true;
  if (voice.Gender == "woman" || voice.Gender == "female") male = false;
  std::int64_t age = 35;
  if (has("young") || has("teen")) age = 23;
  else if (has("middle")) age = 45;
  else if (has(" old") || has("elder") || has("senior")) age = 66;
  std::string group = voice.AgeGroup;
  // Spaces become underscores so that "middle aged" and "middle_aged" are treated alike.
  std::replace(group.begin(), group.end(), ' ', '_');
  if (group == "old" || group == "elderly") age = 67;
  else if (group == "young") age = 24;
  else if (group == "middle_aged") age = 44;
  // A number from 16 to 90 overrides both the words and the age group. "Anna 52" with the group
  // "middle aged" goes from 35 to 44 and ends at 52.
  if (int number = twoDigitWord(t); number >= 16 && number <= 90) age = number;
  return {male, age};
}

int removeFromLibrary(const std::string& provider, const std::vector<std::string>& ids) {
  int count = 0;
  LibraryLock lib;
  dropFromLibraryLocked(lib, provider, std::set<std::string>(ids.begin(), ids.end()), count);
  return count;
}

std::pair<int, std::vector<std::string>> deleteAccountVoices(const std::string& provider,
                                                             const std::vector<std::string>& ids) {
  int deleted = 0;
  std::vector<std::string> errors;
  for (const auto& id : ids) {
    const std::string path = (provider == "inworld" ? "/voices/v1/voices/" : "/voices/") + urlSegment(id);
    // The account comes first and the library follows only on success, so a voice that couldn't be
    // deleted keeps its library entry and assignments. One failure doesn't stop the remaining IDs.
    if (auto done = providerDo(provider, "DELETE", path); !done) {
      errors.push_back(id + ": " + done.error().message);
      continue;
    }
    {
      // This block releases the library lock before the pause below. The dropped count is not
      // used, because the result counts account deletions, whether or not the library had the
      // voice.
      int dropped = 0;
      LibraryLock lib;
      dropFromLibraryLocked(lib, provider, {id}, dropped);
    }
    clock().sleepFor(kDeleteSpacing);
    ++deleted;
  }
  return {deleted, errors};
}

int fixLibrarySexesLocked(LibraryLock& lib, const std::string& provider) {
  int count = 0;
  for (auto& v : lib->voices) {
    if (v.Provider != provider || v.Kind != "imported") continue;
    auto hints = voiceNameHints(v.For);
    // Entries whose name gives no hint keep their sex, and those that already agree are skipped,
    // so count holds real changes only and an unchanged library is not saved.
    if (hints.Sex.empty() || v.Male == (hints.Sex == "male")) continue;
    v.Male = hints.Sex == "male";
    ++count;
  }
  if (count > 0) {
    lib.save();
    logf("voice library ({}): {} voices' sex corrected from their names", provider, count);
  }
  return count;
}

}  // namespace corvane::voices
