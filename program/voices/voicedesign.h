#pragma once
// Voice design with the hosted services: which library voice a person on "inworld" or "elevenlabs" gets
// (a match good enough, else a new voice the service designs from a description of the person), the
// designs themselves one at a time (65 s apart on one engine, an hourly budget, a pause after HTTP 429,
// a stop for the run at the plan's custom-voice limit), both services' design protocols and the
// recorded preview of a library voice.
//
// Everything designedVoiceReady reads or writes is under libraryMu, never held across a service call or
// a wait. Designs run on one owned task of their own (started with the first design), which the program
// stops and joins at shutdown.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "program/base/jsonfields.h"
#include "program/npcs/npc.h"

namespace corvane::voices {

struct Library;

// The person's library voice on this engine, deciding and recording it when needed; "" while a design
// starts or runs, when designs are blocked and nothing fits, or when voice design is off. Any task.
std::string designedVoiceReady(const std::string& engine, const npcs::NPC& npc);

// People for whom several imported voices fit about equally are spread over them by their key: the
// library index and score of the one this person gets, (-1, 0) when none. libraryMu held.
std::pair<int, double> spreadImported(Library& lib, const std::string& engine, std::string_view npcKey, bool male,
                                      std::int64_t age, std::string_view accent, double best, double threshold,
                                      const std::vector<std::string>& words);

// One design on the service, recorded as an AI call (role "voice_design").
Result<std::string> designVoice(const std::string& engine, const std::string& style, const npcs::NPC& npc);
// The description sent to the service: ASCII, no "*", "_" or double hyphens, at most 950 bytes.
std::string voiceDesignPrompt(const std::string& style, const npcs::NPC& npc);
// The line a new voice speaks for its preview.
std::string previewLine(const npcs::NPC& npc);
// Records a preview of a library voice in voices/library (one WAV per voice id) and notes it in the
// library. Errors leave the entry without a preview.
void savePreview(const std::string& engine, const std::string& voiceID, const npcs::NPC& person);
// The path a library voice's preview has.
std::string previewPath(std::string_view voiceID);
// Printable ASCII and line feeds only; typographic marks and a few accented letters become their ASCII
// forms, tabs and carriage returns spaces, everything else goes.
std::string asciiOnly(std::string_view text);

// The two services' design protocols: design, then publish (Inworld) or create (ElevenLabs).
Result<std::string> inworldDesign(const std::string& prompt, const npcs::NPC& npc);
Result<std::string> elevenDesign(const std::string& prompt, const npcs::NPC& npc);
// One JSON POST to the ElevenLabs API: the body of a 2xx reply, else "HTTP %d: %s".
Result<std::string> elevenPost(const std::string& path, const Json& body);

}  // namespace corvane::voices
