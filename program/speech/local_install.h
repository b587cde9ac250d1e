#pragma once

namespace corvane::speech {

// Fills the synthesis dispatch's points of the local engines (Piper, Pocket TTS, Qwen3-TTS) and adds
// the supervisors of the local servers and the recogniser's stop at exit. Called by the speech area's
// install step.
void installLocalSpeech();

}  // namespace corvane::speech
