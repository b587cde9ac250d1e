#pragma once
// User-interface translation: the language table and the current language, the dictionaries in the
// program folder's "i18n" (one file per language, filled by the language model on first use), tr for
// the in-game pages, the background task and the batch translator that fill the dictionaries, and the
// language instruction other prompts append (withLang, chatL).
#include <map>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/error.h"
#include "program/ai/messages.h"
#include "program/base/jsonfields.h"

namespace corvane::ai {

struct Lang {
  std::string Code;
  std::string Native;
  std::string English;

  static constexpr auto jsonFields() {
    return std::tuple{field("Code", &Lang::Code), field("Native", &Lang::Native), field("English", &Lang::English)};
  }
};

using Dictionary = std::map<std::string, std::string>;

inline constexpr std::size_t kTranslationChunk = 12;
inline constexpr int kChunkCallsAtOnce = 6;
inline constexpr int kChunkSplits = 3;
inline constexpr std::size_t kWorkerBatch = 80;
inline constexpr std::size_t kRequestStrings = 120;

// The fifteen languages, in table order; the first (English) is the fallback.
std::span<const Lang> languageTable();
// The language of the configured code; English for an unknown one.
Lang curLang();
// The Qwen3-TTS language name of a code; empty when the engine has none.
std::string_view qwenLanguageName(std::string_view code);

// For a language other than English, a copy of messages whose last plain-text message carries the
// language instruction; otherwise messages as they are.
std::vector<Msg> withLang(const std::vector<Msg>& messages);
// A model call whose answer comes in the user's language.
Result<std::string> chatL(std::string_view role, const std::vector<Msg>& messages, std::string_view who,
                          std::stop_token stop = {});

// Whether a text is worth translating (not a number, JSON, a model id, an escaped line, a thought...).
bool translatable(std::string_view text);

// The text in the current language, or the text itself. Never waits for the model: a miss queues the
// text (its numbers replaced by "#") for the background task, which starts when AI is on. Any thread;
// meant for the in-game UI loop.
std::string tr(std::string_view text);

// Translates English texts into lang (chunks of 12, at most 6 model calls at once, failed chunks split
// in halves up to three times), stores the new translations and answers text -> translation, where an
// existing dictionary entry wins. stop ends the waiting calls.
Dictionary translateBatch(const Lang& lang, const std::vector<std::string>& texts, std::stop_token stop = {});
// One model call for a few texts: text -> translation, or an error (logged) when no usable pair came.
Result<Dictionary> translatePart(const Lang& lang, const std::vector<std::string>& texts, std::stop_token stop = {});

// A copy of the dictionary of a language (loaded from its file on first use).
Dictionary dictionaryOf(std::string_view code);
// Translates the dashboard's texts into the current language: at most 120 new translatable ones, with
// the dashboard hold raised. English gives an empty map.
Dictionary translateRequested(const std::vector<std::string>& strings);

// Switches the language (configuration and the speech settings that follow it); false for a code not
// in the table.
bool setLanguage(std::string_view code);

// Texts waiting for the background task, and whether it runs (tests, diagnostics).
std::size_t pendingTranslations();
bool translationTaskRunning();

}  // namespace corvane::ai
