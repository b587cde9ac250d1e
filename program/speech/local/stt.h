#pragma once
// Speech-to-text: one recording sent to an OpenAI-compatible transcription endpoint (a hosted service,
// or the local whisper.cpp server as "whisper_local"), with the names of the people around as a hint,
// and push-to-talk, which records while the key is held and says the words as the player's line.
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/speech/pcm.h"

namespace corvane::speech {

inline constexpr std::string_view kLocalWhisperID = "whisper_local";

// A multipart/form-data body: its fields in the order added, then its files.
class MultipartForm {
 public:
  explicit MultipartForm(std::string boundary);
  void field(std::string_view name, std::string_view value);
  void file(std::string_view name, std::string_view fileName, std::string_view contentType, std::string_view bytes);
  // The body with its closing boundary, and the Content-Type that names the boundary.
  std::string body() const;
  std::string contentType() const;

 private:
  std::string boundary_;
  std::string body_;
};

// The player's name, then the names of up to 8 people within earshot in that order, leaving out empty
// names and "someone"; joined by ", ".
std::string nameHints();

// Transcribes the audio with the configured provider (stt_provider, stt_model, stt_language, the name
// hints as stt_name_hints / stt_name_hints_local say). Passes the AI gate first; every outcome after it
// is one call record of kind "stt". The text, trimmed; errors in the user's words ("no speech-to-text
// provider chosen", "no API key for ...", the local server not running, "HTTP %d: %s", an answer that is
// not the expected JSON). Any task; blocks for the request (90 s at most).
Result<std::string> transcribeHint(const PCM& audio, const std::string& hints);

// Push-to-talk. pttDown opens the microphone (a notice on failure, else the HUD status for 30 s);
// pttUp closes it and, for a recording of 0.4 s or more, transcribes it in a task of its own and says
// the words as the player's line to the person picked for voice chat. Any task.
void pttDown();
void pttUp();

}  // namespace corvane::speech
