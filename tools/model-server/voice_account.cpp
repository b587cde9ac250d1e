/*
 * Plays the voice account of Inworld and of ElevenLabs: designing, publishing, cloning, listing
 * and deleting custom voices. The path decides the kind of call, and one method answers all kinds,
 * since both services go through the same steps and differ in field names, status codes and wire
 * form. A design leaves a preview behind, publishing turns that preview into a voice of the
 * account, and listing and deleting work on the voices held for that service. Previews, voices and
 * the counter for new ids live in the object behind one mutex, so a sequence of requests sees the
 * effects of the earlier ones.
 */
#include "tools/model-server/voice_account.h"

#include <algorithm>
#include <cstdlib>

#include "tools/model-server/speech_answers.h"
#include "tools/voice-helper/espeak.h"

namespace corvane::tools {
namespace {

std::string text(const Json& j, const char* name) {
  return j.is_object() && j.contains(name) && j[name].is_string() ? j[name].get<std::string>() : std::string();
}

// Decodes percent escapes and keeps everything else, "+" and incomplete escapes included: "a%20b%"
// becomes "a b%".
std::string unescaped(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both digits are checked first because std::stoi throws when it finds no number.
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The path segment after marker, up to the next "/" or ":" (an Inworld verb), unescaped.
std::string segmentAfter(std::string_view path, std::string_view marker) {
  // For ".../voices/v1/voices/design-preview-1:publish" and the marker "/voices/v1/voices/" this
  // gives "design-preview-1". The segment is cut before it is unescaped, so an escaped "/" or ":"
  // inside an id does not end it.
  auto at = path.rfind(marker);
  if (at == std::string_view::npos) return {};
  std::string_view rest = path.substr(at + marker.size());
  rest = rest.substr(0, rest.find_first_of("/:"));
  return unescaped(rest);
}

// A query parameter of the target, unescaped; empty when absent.
std::string queryText(std::string_view target, std::string_view name) {
  // The first parameter of that name wins, and names are compared as sent, without unescaping. A
  // name without "=" reads as empty, just like an absent one.
  auto q = target.find('?');
  if (q == std::string_view::npos) return {};
  std::string_view rest = target.substr(q + 1);
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    auto eq = pair.find('=');
    if (pair.substr(0, eq) == name)
      return eq == std::string_view::npos ? std::string() : unescaped(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return {};
}

// Absent and non-numeric values both give 0, which the paging code takes as no size asked for.
std::size_t queryNumber(std::string_view target, std::string_view name) {
  std::string value = queryText(target, name);
  return value.empty() ? 0 : std::strtoull(value.c_str(), nullptr, 10);
}

// The result is also the key under which the account's voices are kept, so the two services never
// see each other's.
std::string serviceOf(std::string_view api) { return api.starts_with("inworld") ? "inworld" : "elevenlabs"; }

// The code appears in ElevenLabs errors only. Without one, and for Inworld, the general form of
// speechErrorBody is used.
void fail(Answer& a, const std::string& api, int status, const std::string& message, const std::string& code = "") {
  a.status = status;
  if (api.starts_with("elevenlabs") && !code.empty())
    a.body = Json{{"detail", {{"status", code}, {"message", message}}}}.dump();
  else a.body = speechErrorBody(api, status, message);
}

// A rule's scripted failure in the service's words; false when the rule scripts none.
bool scriptedError(const Json& rule, const std::string& api, Answer& a) {
  std::string error = rule.is_object() ? text(rule, "error") : std::string();
  if (error.empty()) return false;
  const bool inworld = api.starts_with("inworld");
  if (error == "rate_limit") {
    // The waiting time is put into the message text alone, so a client has to read it from there.
    int seconds = rule.value("retry_seconds", 20);
    std::string message =
        "Too many requests: rate limit exceeded, try again in " + std::to_string(seconds) + " seconds.";
    fail(a, api, 429, message, "too_many_concurrent_requests");
  } else if (error == "voice_limit") {
    fail(a, api, 400,
         inworld ? "You have reached the maximum number of custom voices for your plan."
                 : "You have reached your maximum number of custom voices. Delete voices or upgrade your plan.",
         "voice_limit_reached");
  } else if (error == "forbidden") {
    fail(a, api, 403,
         inworld ? "The API key lacks the permission voices:write."
                 : "The API key you used is missing the permission "
                   "voices_write to execute this operation.",
         "missing_permissions");
  } else {
    // An unknown error name counts as none, and the request is then answered normally.
    return false;
  }
  return true;
}

// When espeak-ng fails the result is empty, so a design still succeeds, with a preview that has no
// audio.
std::string audioBase64(const std::string& said) {
  auto [wav, error] = espeakWav({said.empty() ? std::string("Hello there.") : said, "en", 0, "medium"});
  return error.empty() ? base64Of(wav) : std::string();
}

}  // namespace

// The order matters. Inworld's "/voices/v1/voices" also ends with "/v1/voices", so a list or
// delete for Inworld would be taken for ElevenLabs if those tests came first. HEAD is classed like
// GET.
std::string voiceAccountApiOf(std::string_view method, std::string_view path) {
  const bool post = method == "POST", get = method == "GET" || method == "HEAD", del = method == "DELETE";
  const bool inworldVoices = path.find("/voices/v1/voices") != std::string_view::npos;
  if (post && path.ends_with("/voices/v1/voices:design")) return "inworld_design";
  if (post && path.ends_with("/voices/v1/voices:clone")) return "inworld_clone";
  if (post && inworldVoices && path.ends_with(":publish")) return "inworld_publish";
  if (get && path.ends_with("/voices/v1/voices")) return "inworld_voices";
  if (del && path.find("/voices/v1/voices/") != std::string_view::npos) return "inworld_delete";
  if (post && path.ends_with("/text-to-voice/design")) return "elevenlabs_design";
  if (post && path.ends_with("/text-to-voice")) return "elevenlabs_create";
  if (post && path.ends_with("/voices/add")) return "elevenlabs_clone";
  if (get && (path.ends_with("/v1/voices") || path.ends_with("/v2/voices"))) return "elevenlabs_voices";
  if (del && path.find("/v1/voices/") != std::string_view::npos) return "elevenlabs_delete";
  return {};
}

// This list has to match the names voiceAccountApiOf can return; a new kind belongs in both.
bool voiceAccountApi(std::string_view api) {
  for (std::string_view kind :
       {"inworld_design", "inworld_publish", "inworld_clone", "inworld_voices", "inworld_delete", "elevenlabs_design",
        "elevenlabs_create", "elevenlabs_clone", "elevenlabs_voices", "elevenlabs_delete"})
    if (api == kind) return true;
  return false;
}

void VoiceAccount::answer(const RecordedRequest& r, const Json& body, const Json& rule, const Json& script, Answer& a) {
  const std::string& api = r.api;
  // Comes before the lock because a scripted failure neither reads nor changes the account.
  if (scriptedError(rule, api, a)) return;
  const std::string service = serviceOf(api);
  const bool inworld = service == "inworld";
  // Held to the end of the method, also while espeak-ng speaks a preview, so account calls are
  // answered one after another.
  std::lock_guard lock(mutex_);
  // Voices are kept per service, while previews_ and counter_ serve both.
  auto& own = voices_[service];
  // Lets a rule fix the id of a new voice so that a test can know it beforehand. The fallback is
  // worked out by the caller first, so a counter used in it advances even when the rule's id wins.
  auto ruleId = [&](const std::string& fallback) {
    return rule.is_object() && rule.contains("voice_id") && rule["voice_id"].is_string()
               ? rule["voice_id"].get<std::string>()
               : fallback;
  };
  // A new custom voice, unless the account's slots are full.
  auto add = [&](Voice v) -> bool {
    // The limit comes from the script as a whole, not from the matching rule, and counts one
    // service's own voices. With "voice_slots" 2 the third voice is refused; with 0 the first one
    // is.
    if (script.is_object() && script.contains("voice_slots") && script["voice_slots"].is_number_integer() &&
        static_cast<long long>(own.size()) >= script["voice_slots"].get<long long>()) {
      // Reuses the scripted failure, so a full account and a rule with "voice_limit" answer in the
      // same words. The caller must return at once on false, as the answer is already filled.
      scriptedError(Json{{"error", "voice_limit"}}, api, a);
      return false;
    }
    own.push_back(std::move(v));
    return true;
  };
  // The form of one voice in the lists and in the publish and Inworld clone answers.
  auto voiceJson = [&](const Voice& v) {
    if (inworld)
      return Json{{"voiceId", v.id},     {"displayName", v.name}, {"description", v.description},
                  {"langCode", "EN_US"}, {"tags", v.tags},        {"source", v.category}};
    return Json{{"voice_id", v.id},
                {"name", v.name},
                {"category", v.category},
                {"description", v.description},
                {"labels", Json::object()},
                {"preview_url", nullptr},
                {"available_for_tiers", Json::array()},
                {"high_quality_base_model_ids", Json::array()}};
  };

  if (api == "inworld_design" || api == "elevenlabs_design") {
    // A successful answer with no previews, unlike a scripted error; nothing is remembered for
    // publishing.
    if (rule.is_object() && rule.value("no_preview", false)) {
      a.body = inworld ? Json{{"previewVoices", Json::array()}}.dump()
                       : Json{{"previews", Json::array()}, {"text", ""}}.dump();
      return;
    }
    std::string description = text(body, inworld ? "designPrompt" : "voice_description");
    std::string said = inworld ? text(body, "previewText") : "Every day it's something else down here.";
    // One counter numbers the previews of both services and the default ids of created ElevenLabs
    // voices, so numbers can skip within a service: "design-preview-1" may be followed by
    // "generated-2".
    std::string id = (inworld ? "design-preview-" : "generated-") + std::to_string(++counter_);
    // Publishing looks up the id alone; the description of the finished voice comes from the
    // publish request.
    previews_[id] = description;
    if (inworld) {
      a.body = Json{{"previewVoices",
                     Json::array({{{"voiceId", id}, {"previewText", said}, {"previewAudio", audioBase64(said)}}})},
                    {"langCode", "EN_US"}}
                   .dump();
    } else {
      a.body = Json{
          {"previews", Json::array({{{"audio_base_64", audioBase64(said)},
                                     {"generated_voice_id", id},
                                     {"media_type", "audio/wav"},
                                     {"duration_secs", 3.0},
                                     {"language", "en"}}})},
          {"text",
           said}}.dump();
    }
    return;
  }
  if (api == "inworld_publish" || api == "elevenlabs_create") {
    // Inworld names the preview in the path, before ":publish"; ElevenLabs names it in the body.
    std::string preview = inworld ? segmentAfter(r.path, "/voices/v1/voices/") : text(body, "generated_voice_id");
    auto found = previews_.find(preview);
    if (found == previews_.end()) {
      fail(a, api, inworld ? 404 : 400, "no designed voice " + preview + " (voice not found)", "voice_not_found");
      return;
    }
    std::string name = text(body, inworld ? "displayName" : "voice_name");
    // Without a rule's id an Inworld voice is named after its display name, so "Mara" gives
    // "corvane-test__Mara", while an ElevenLabs voice takes the next number.
    Voice v{ruleId(inworld ? "corvane-test__" + name : "designed-voice-" + std::to_string(++counter_)),
            name,
            text(body, inworld ? "description" : "voice_description"),
            inworld ? "DESIGN" : "generated",
            {}};
    if (inworld && body.contains("tags") && body["tags"].is_array())
      for (const auto& t : body["tags"])
        if (t.is_string()) v.tags.push_back(t.get<std::string>());
    // A full account returns before the erase below, so the same preview can still be published
    // once a voice has been deleted. The voice is passed as a copy because the answer needs it
    // afterwards.
    if (!add(v)) return;
    // A preview can be published once; a second try with its id finds no voice.
    previews_.erase(found);
    a.body = voiceJson(v).dump();
    return;
  }
  if (api == "inworld_clone" || api == "elevenlabs_clone") {
    std::string name = inworld ? text(body, "displayName") : std::string("instant clone");
    Voice v{ruleId("cloned-voice-" + std::to_string(own.size() + 1)), name, "", inworld ? "IVC" : "cloned", {}};
    if (!add(v)) return;
    // Inworld returns the whole voice, ElevenLabs just its id, so a client has to ask for the list
    // to see the rest.
    a.body = inworld ? Json{{"voice", voiceJson(v)}}.dump()
                     : Json{{"voice_id", v.id}, {"requires_verification", false}}.dump();
    return;
  }
  if (api == "inworld_voices" || api == "elevenlabs_voices") {
    // The whole list: the rule's (in the service's wire form), else the stock voice and the account's own.
    Json list;
    if (rule.is_object() && rule.contains("voices") && rule["voices"].is_array()) {
      // Replaces the stock voice and the account's own voices alike, without changing what is
      // stored.
      list = rule["voices"];
    } else {
      // The stock voice exists in this list only. It takes up no slot, and deleting it answers as
      // for an unknown voice.
      list = inworld ? Json::array({{{"voiceId", "default-dennis"},
                                     {"displayName", "Dennis"},
                                     {"langCode", "EN_US"},
                                     {"source", "SYSTEM"}}})
                     : Json::array({Json{{"voice_id", "21m00Tcm4TlvDq8ikWAM"},
                                         {"name", "Rachel"},
                                         {"category", "premade"},
                                         {"labels", Json::object()}}});
      for (const auto& v : own) list.push_back(voiceJson(v));
    }
    // An ElevenLabs path that does not end in /v2/voices gets the full list at once, with no
    // paging fields.
    const bool v1 = !inworld && !r.path.ends_with("/v2/voices");
    if (v1) {
      a.body = Json{{"voices", list}}.dump();
      return;
    }
    // Pages of the size asked for (a rule's "page_size" makes them smaller), the token the offset.
    std::size_t size = inworld ? 500 : 100;
    if (auto asked = queryNumber(r.target, inworld ? "pageSize" : "page_size"); asked > 0) size = std::min(size, asked);
    if (rule.is_object() && rule.contains("page_size") && rule["page_size"].is_number_integer() &&
        rule["page_size"].get<long long>() > 0)
      size = std::min(size, static_cast<std::size_t>(rule["page_size"].get<long long>()));
    // With five voices and a page size of 2, the first page holds 0 and 1 and gives "page-2", the
    // next gives "page-4", and the last holds voice 4 and gives no token.
    std::string token = queryText(r.target, inworld ? "pageToken" : "next_page_token");
    // A missing token, or one without this prefix, starts at the beginning.
    std::size_t from = token.starts_with("page-") ? std::strtoull(token.c_str() + 5, nullptr, 10) : 0;
    // The list may have shrunk since the token was given out, or the number may be made up; the
    // page is then empty rather than out of range.
    from = std::min(from, list.size());
    const std::size_t to = std::min(list.size(), from + std::max<std::size_t>(size, 1));
    Json page = Json::array();
    for (std::size_t i = from; i < to; ++i) page.push_back(list[i]);
    const std::string next = to < list.size() ? "page-" + std::to_string(to) : std::string();
    // The end of the list shows as an empty token for Inworld, and as has_more false with a null
    // token for ElevenLabs, whose total_count covers all pages.
    if (inworld) {
      a.body = Json{{"voices", page}, {"nextPageToken", next}}.dump();
    } else {
      a.body = Json{{"voices", page},
                    {"has_more", !next.empty()},
                    {"total_count", list.size()},
                    {"next_page_token", next.empty() ? Json(nullptr) : Json(next)}}
                   .dump();
    }
    return;
  }
  // Deletes.
  std::string id = segmentAfter(r.path, inworld ? "/voices/v1/voices/" : "/v1/voices/");
  auto it = std::find_if(own.begin(), own.end(), [&](const Voice& v) { return v.id == id; });
  if (it == own.end()) {
    fail(a, api, inworld ? 404 : 400, "A voice with the voice_id " + id + " does not exist (voice not found).",
         "voice_does_not_exist");
    return;
  }
  // Frees a slot, so an account that was full can take a new voice again.
  own.erase(it);
  a.body = inworld ? "{}" : Json{{"status", "ok"}}.dump();
}

}  // namespace corvane::tools
