#pragma once
// Voice names: the one display-name form of the voices the program creates on a hosted service
// ("Corvane_male_deep_raspy_cv0012_en_us"), and what the name of any account voice tells about its sex,
// accent, locale and character words, helped by first-name lists and by what the language model said
// once about such names (kept for the run under nameSexMu, never held during a model call).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::voices {

struct VoiceNameInfo {
  std::string Sex;                 // "female", "male" or "" when the name does not tell
  std::string Accent;              // "American (en_US)", "Southern US", ...
  std::string Locale;              // "en_us" when the name holds a known locale code
  std::vector<std::string> Words;  // character words found, in table order
  std::string Why;                 // the reason for Sex
};

VoiceNameInfo voiceNameHints(std::string_view name);
// "Corvane", the sex, up to three tags, who (letters and digits, lower case) and localeFor(styleText).
std::string corvaneVoiceName(bool male, const std::vector<std::string>& tags, std::string_view who,
                             std::string_view styleText);
// A locale code for a free text; never empty ("en_us" when nothing is named).
std::string localeFor(std::string_view text);
// At most two character words found in a text (as substrings), in table order.
std::vector<std::string> styleTags(std::string_view text);
// The display name of a clone of a reference set ("npc:<key>" or "game:<hash>").
std::string cloneVoiceName(std::string_view refKey);

// Asks the "meta" role once per name (batches of 40) which first names the voice names hold and their
// sex. Blocks the caller until the model has answered; a failing call ends the run (logged).
void learnNameSexes(const std::vector<std::string>& names);
// The learned sex and first names of a voice name, or two empty texts.
std::pair<std::string, std::string> llmSexOf(std::string_view name);

}  // namespace corvane::voices
