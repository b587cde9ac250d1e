#pragma once
// The voices of the model test server's accounts at the two speech services, kept while the server runs:
// Inworld's design (preview voices), publish, clone, list and delete calls, and ElevenLabs' design,
// create, instant clone, list (v1 and v2) and delete calls, in each service's wire form and with its
// error forms.
//
// Script members: "voice_slots" (how many custom voices an account may hold; none: no limit). Rule
// members: "error" = "rate_limit" (429, "... try again in <retry_seconds, 20> seconds"), "voice_limit"
// (the plan's custom-voice limit), "forbidden" (403, a key without write access), "no_preview" (a design
// with no preview); "voice_id" (the id a clone, publish or create answers); "voices" (the whole account
// list in the service's wire form, Inworld's or ElevenLabs'); "page_size" (smaller list pages). The lists
// page as the services do: Inworld by pageSize (at most 500) with "nextPageToken", ElevenLabs' v2 by
// page_size (at most 100) with "has_more" and "next_page_token"; its v1 list is one page.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/model-server/answers.h"

namespace corvane::tools {

// Whether the kind is one of the account calls ("inworld_design", "inworld_publish", "inworld_clone",
// "inworld_voices", "inworld_delete", "elevenlabs_design", "elevenlabs_create", "elevenlabs_clone",
// "elevenlabs_voices", "elevenlabs_delete").
bool voiceAccountApi(std::string_view api);
// The account kind of a request, or empty.
std::string voiceAccountApiOf(std::string_view method, std::string_view path);

class VoiceAccount {
 public:
  // Answers one account call and keeps what it changes. Thread-safe.
  void answer(const RecordedRequest& request, const Json& body, const Json& rule, const Json& script, Answer& answer);

 private:
  struct Voice {
    std::string id;
    std::string name;
    std::string description;
    std::string category;  // "cloned", "generated" / "DESIGN", "IVC"
    std::vector<std::string> tags;
  };
  std::mutex mutex_;                                  // guards every field below
  std::map<std::string, std::vector<Voice>> voices_;  // service -> its account's own voices, oldest first
  std::map<std::string, std::string> previews_;       // design preview id -> its description
  int counter_ = 0;
};

}  // namespace corvane::tools
