#pragma once

namespace corvane::speech {

// Fills the settings routes' points of the local engines' installers and servers (Piper, Qwen3-TTS) and
// adds the supervisors of the local servers and the recogniser's stop at exit. Called by the speech
// area's install step.
void installLocal();

}  // namespace corvane::speech
