#pragma once
// The transcription endpoint of the model test server (OpenAI-compatible POST .../audio/transcriptions,
// a multipart form with the recording as its "file" part): the words are really heard, by Debian's
// pocketsphinx with its US English model, unless the rule gives a "reply" to answer with instead. Its general
// language model hears synthetic voices poorly; a rule's "phrases" (a list of sentences) make it listen
// for those sentences alone, as a command grammar does: it answers the one it heard, or nothing for
// silence or any other words.
#include <optional>
#include <string>
#include <string_view>

#include "tools/model-server/answers.h"

namespace corvane::tools {

// The bytes of the named part of a multipart/form-data body whose Content-Type is contentType; none when
// the type names no boundary or the body has no such part.
std::optional<std::string> formPart(std::string_view contentType, std::string_view body, std::string_view name);

// Fills the answer {"text": ...} of a transcription request: the rule's "reply", else what the recogniser
// heard in the "file" part (a 16 kHz mono 16-bit WAV), listening for the rule's "phrases" when it has them. A request without the part answers 400, a
// recogniser that cannot run 500, each in OpenAI's error form.
void transcriptionAnswer(const RecordedRequest& request, const Json& rule, Answer& answer);

}  // namespace corvane::tools
