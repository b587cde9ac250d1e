/*
 * Translates user-interface texts with a language model and keeps the results in one dictionary
 * per language, in memory and as a JSON file. tr answers at once from the dictionary and queues a
 * miss for gameWorker, while translateRequested waits for its texts; both routes end in
 * translateBatch. That function spreads chunks over several threads, each calling translatePart,
 * then merges the results into the dictionary and saves it. The shared state sits behind one
 * mutex, which is released before model calls and file writes. setLanguage picks the language that
 * curLang then reports to the other functions.
 */
#include "program/ai/i18n.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "program/ai/llm.h"
#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/config/ui_port.h"
#include "program/link/game_state.h"

namespace corvane::ai {
namespace {

// The dictionaries of a program (a part).
struct I18nState {
  // Guards dictionaries, loaded, pending, inFlight and running. Never held during a model call or a
  // file write.
  std::mutex mutex;
  // By language code, then by source text. Keys that come from tr have their numbers replaced by
  // "#"; those from translateRequested keep their digits.
  std::map<std::string, Dictionary, std::less<>> dictionaries;
  // Codes whose file has been tried, also when it was missing or unreadable, so that it isn't read
  // again on every lookup.
  std::set<std::string, std::less<>> loaded;
  // A set, so a text missed on every redraw is queued once. No language is stored: a text is
  // translated into the language current when its batch is taken.
  std::set<std::string> pending;
  // The texts the background task is translating now: the UI asks for them again several times a
  // second meanwhile, and queueing them again would translate each twice.
  std::set<std::string> inFlight;
  // Set by tr before the task is queued and cleared when it ends, which keeps it to one task at a
  // time.
  bool running = false;
  // Orders the writes of the dictionary files (taken before mutex, never inside it), so that a newer
  // copy is never overwritten by an older one.
  std::mutex saveMutex;
};

I18nState& i18n() { return part<I18nState>(); }

const std::vector<Lang>& languages() {
  static const std::vector<Lang> table = {
      {"en", "English", "English"},       {"es", "Español", "Spanish"},
      {"pt", "Português", "Portuguese"},  {"fr", "Français", "French"},
      {"de", "Deutsch", "German"},        {"it", "Italiano", "Italian"},
      {"ru", "Русский", "Russian"},       {"zh", "中文（简体）", "Simplified Chinese"},
      {"ja", "日本語", "Japanese"},       {"ko", "한국어", "Korean"},
      {"hi", "हिन्दी", "Hindi"},           {"ar", "العربية", "Arabic"},
      {"tr", "Türkçe", "Turkish"},        {"id", "Bahasa Indonesia", "Indonesian"},
      {"vi", "Tiếng Việt", "Vietnamese"},
  };
  return table;
}

std::filesystem::path dictionaryFile(std::string_view code) {
  return programFolder() / "i18n" / (std::string(code) + ".json");
}

// The language's dictionary, read from its file the first time the code is asked for in this run. The
// caller holds the dictionary mutex.
Dictionary& loadLocked(I18nState& state, std::string_view code) {
  // Map references survive later insertions, so the result stays valid, but it may be used only
  // while the mutex is held.
  auto& dictionary = state.dictionaries[std::string(code)];
  // A missing or broken file, or one that isn't a JSON object, leaves the dictionary empty; values
  // that aren't strings are skipped.
  if (state.loaded.insert(std::string(code)).second) {
    std::ifstream in(dictionaryFile(code), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = parseJsonText(text.str());
    if (parsed && parsed->is_object())
      for (const auto& [key, value] : parsed->items())
        if (value.is_string()) dictionary[key] = value.get<std::string>();
  }
  return dictionary;
}

// Writes the dictionary held in memory to its file: keys sorted, indented by one space, <, > and &
// escaped. Errors cost the file only (the dictionary stays in memory).
void saveDictionary(I18nState& state, std::string_view code) {
  std::lock_guard saving(state.saveMutex);
  Json object = Json::object();
  {
    // Held just for the copy, so tr isn't kept waiting by the disk.
    std::lock_guard lock(state.mutex);
    for (const auto& [key, value] : loadLocked(state, code)) object[key] = value;
  }
  std::string text = dumpJson(object, 1);
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (c == '<') escaped += "\\u003c";
    else if (c == '>') escaped += "\\u003e";
    else if (c == '&') escaped += "\\u0026";
    else escaped += c;
  }
  // The error_code overload doesn't throw on a file system error; if the folder can't be made, the
  // stream fails to open and the write does nothing.
  std::error_code error;
  std::filesystem::create_directories(dictionaryFile(code).parent_path(), error);
  std::ofstream out(dictionaryFile(code), std::ios::binary | std::ios::trunc);
  out << escaped;
}

// Decodes one UTF-8 code point at i (advancing it); U+FFFD for a broken sequence.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
  auto c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  // The lead byte tells how many continuation bytes follow. A stray continuation byte (0x80 to
  // 0xBF) gives 0 and is reported as broken.
  int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  if (more == 0) return 0xFFFD;
  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
  // more bytes. For C3 A9, C3 gives 3, and 3 << 6 | 0x29 is 0xE9, "é".
  char32_t cp = c & (0x3F >> more);
  for (int k = 0; k < more; ++k) {
    // i stays on the offending byte, which is then decoded on its own. As the lead byte was
    // already passed, each call moves on by at least one and the caller's loop ends.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return cp;
}

// A letter of any script, as far as a user-interface text needs: ASCII letters and the code points
// outside the punctuation, symbol, emoji and private-use blocks.
bool isLetter(char32_t cp) {
  // Setting bit 0x20 folds upper case onto lower: "A" (0x41) becomes "a" (0x61). The neighbours
  // "@" and "[" land on 0x60 and 0x7B, just outside the range.
  if (cp < 0x80) return (cp | 0x20) >= 'a' && (cp | 0x20) <= 'z';
  // Rejects Latin-1 controls and signs, the multiplication and division signs, and the value
  // nextCodePoint returns for broken input.
  if (cp < 0xC0 || cp == 0xD7 || cp == 0xF7 || cp == 0xFFFD) return false;
  if (cp >= 0x2000 && cp <= 0x2BFF) return false;  // punctuation, symbols, arrows, shapes
  if (cp >= 0x3000 && cp <= 0x303F) return false;  // CJK punctuation
  if (cp >= 0xE000 && cp <= 0xF8FF) return false;  // private use
  if (cp >= 0xFE00 && cp <= 0xFE0F) return false;  // variation selectors
  if (cp >= 0xFF00 && cp <= 0xFF20) return false;  // full-width punctuation and digits
  if (cp >= 0x1F000) return false;                 // emoji and pictographs
  return true;
}

// The cast matters: a negative char passed to std::isalnum is undefined behaviour.
bool isAsciiAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// provider/model: [A-Za-z0-9_.-]+ "/" [A-Za-z0-9_.:-]+
bool isModelID(std::string_view t) {
  // Only the first slash divides the text. "vendor/model:free" matches; "a/b/c" doesn't, as the
  // second part allows no slash, and neither does "Yes / No", because of its spaces.
  auto slash = t.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == t.size()) return false;
  for (std::size_t i = 0; i < slash; ++i)
    if (!isAsciiAlnum(t[i]) && t[i] != '_' && t[i] != '.' && t[i] != '-') return false;
  for (std::size_t i = slash + 1; i < t.size(); ++i)
    if (!isAsciiAlnum(t[i]) && t[i] != '_' && t[i] != '.' && t[i] != ':' && t[i] != '-') return false;
  return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The numbers of a text (12, 3.5, 1,000, 10:30) and the text with each replaced by "#".
std::string numbersOut(std::string_view core, std::vector<std::string>& numbers) {
  std::string key;
  for (std::size_t i = 0; i < core.size();) {
    if (!isDigit(core[i])) {
      key += core[i++];
      continue;
    }
    std::size_t start = i;
    while (i < core.size() && isDigit(core[i])) ++i;
    // A separator joins the number only when a digit follows. "1,000 of 3.5." becomes "# of #."
    // with the numbers "1,000" and "3.5", and the full stop stays in the text.
    while (i + 1 < core.size() && (core[i] == '.' || core[i] == ',' || core[i] == ':') && isDigit(core[i + 1])) {
      ++i;
      while (i < core.size() && isDigit(core[i])) ++i;
    }
    numbers.emplace_back(core.substr(start, i - start));
    key += '#';
  }
  return key;
}

// The nth "#" takes the nth number, which is why the prompt in translatePart insists on their
// order: "# von #" with "3" and "10" gives "3 von 10". A "#" beyond the last number is kept as it
// is.
std::string numbersIn(std::string_view translation, const std::vector<std::string>& numbers) {
  std::string out;
  std::size_t next = 0;
  for (char c : translation) {
    if (c == '#' && next < numbers.size()) out += numbers[next++];
    else out += c;
  }
  return out;
}

// The background task: takes up to 80 pending texts at a time and translates them into the current
// language, until none are left, AI is switched off or the program stops.
void gameWorker(std::stop_token stop) {
  auto& state = i18n();
  // For the exits that don't hold the mutex; the exit inside the locked block clears running
  // itself, since locking again would deadlock.
  auto end = [&state] {
    std::lock_guard lock(state.mutex);
    state.running = false;
  };
  // Misses that arrive during this wait join the first batch.
  if (!clock().sleepFor(std::chrono::milliseconds(1500), stop)) return end();
  for (;;) {
    std::vector<std::string> texts;
    {
      std::lock_guard lock(state.mutex);
      // AI switched off (or the language back to English): the texts stay queued for the next miss.
      if (state.pending.empty() || !C()->AIOn || curLang().Code == "en") {
        state.running = false;
        return;
      }
      while (!state.pending.empty() && texts.size() < kWorkerBatch)
        texts.push_back(state.pending.extract(state.pending.begin()).value());
      state.inFlight.insert(texts.begin(), texts.end());
    }
    // The texts of a failed batch aren't put back. Once out of inFlight they are queued again by
    // the next tr that misses them.
    const bool translated = !translateBatch(curLang(), texts, stop).empty();
    {
      std::lock_guard lock(state.mutex);
      // Cleared only after translateBatch has stored its results, so that tr finds a finished text
      // in the dictionary instead of queueing it anew.
      state.inFlight.clear();
    }
    // A batch that brought nothing doesn't wake the UI, as there is nothing new to show.
    if (translated) portOf<config::UiPort>()->wakeUI();
    if (!clock().sleepFor(std::chrono::milliseconds(500), stop)) return end();
  }
}

}  // namespace

std::span<const Lang> languageTable() { return languages(); }

Lang curLang() {
  const std::string code = C()->Language;
  for (const auto& lang : languages())
    if (lang.Code == code) return lang;
  return languages().front();
}

std::string_view qwenLanguageName(std::string_view code) {
  static constexpr std::pair<std::string_view, std::string_view> names[] = {
      {"en", "English"}, {"zh", "Chinese"}, {"ja", "Japanese"},   {"ko", "Korean"},  {"de", "German"},
      {"fr", "French"},  {"ru", "Russian"}, {"pt", "Portuguese"}, {"es", "Spanish"}, {"it", "Italian"}};
  for (const auto& [c, name] : names)
    if (c == code) return name;
  return {};
}

std::vector<Msg> withLang(const std::vector<Msg>& messages) {
  const Lang lang = curLang();
  // If the last message isn't plain text, nothing is added and no earlier message is used instead.
  if (lang.Code == "en" || messages.empty() || !messages.back().Content.isText()) return messages;
  std::vector<Msg> out = messages;
  *out.back().Content.text() += "\n\n(LANGUAGE: write everything that is said, texted, thought or narrated in " +
                                lang.English + " (" + lang.Native +
                                "). Keep names as they are, and keep any JSON keys, action names, tags and the "
                                "exact reply format in English.)";
  return out;
}

Result<std::string> chatL(std::string_view role, const std::vector<Msg>& messages, std::string_view who,
                          std::stop_token stop) {
  return chatMin(role, withLang(messages), who, 0, stop);
}

bool translatable(std::string_view text) {
  std::string_view t = trimSpace(text);
  // The limit counts bytes, not characters.
  if (t.empty() || t.size() > 600) return false;
  if (t.starts_with('[') || t.starts_with('{') || t.starts_with("THOUGHT:")) return false;
  if (t.find("{\"") != std::string_view::npos || t.find("}\"") != std::string_view::npos) return false;
  // This is a backslash followed by an "n", as in escaped source text; a real line break passes.
  if (t.find("\\n") != std::string_view::npos) return false;
  // Finds a JSON key with a string value anywhere in the text: after the quote and colon, white
  // space is skipped and another quote rejects it. A quoted word followed by a colon and plain
  // words passes.
  for (std::size_t q = t.find("\":"); q != std::string_view::npos; q = t.find("\":", q + 1)) {
    std::size_t i = q + 2;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
    if (i < t.size() && t[i] == '"') return false;
  }
  if (isModelID(t)) return false;
  // One letter is enough, so "100%" and "10:30" fail here while "10 km" passes.
  for (std::size_t i = 0; i < t.size();)
    if (isLetter(nextCodePoint(t, i))) return true;
  return false;
}

std::string tr(std::string_view text) {
  std::string out(text);
  const Lang lang = curLang();
  if (lang.Code == "en" || !translatable(text)) return out;
  const std::string_view core = trimSpace(text);
  std::vector<std::string> numbers;
  const std::string key = numbersOut(core, numbers);
  std::string translation;
  // Decided under the lock, so one caller alone claims the start, but acted on after it is
  // released, because the failure branch below locks again.
  bool start = false;
  {
    auto& state = i18n();
    std::lock_guard lock(state.mutex);
    auto& dictionary = loadLocked(state, lang.Code);
    // An entry with an empty value still counts as a hit: nothing is queued and the original text
    // is returned.
    if (auto hit = dictionary.find(key); hit != dictionary.end()) {
      translation = hit->second;
    } else if (!state.inFlight.contains(key)) {
      state.pending.insert(key);
      // Background translation obeys the AI switch: the text waits in the queue until AI is on again.
      if (!state.running && C()->AIOn) start = state.running = true;
    }
  }
  // A full queue gives the claim back, and the text stays pending, so a later miss can try again.
  if (start && !runInBackground("i18nGameWorker", gameWorker)) {
    std::lock_guard lock(i18n().mutex);
    i18n().running = false;
  }
  if (translation.empty()) return out;
  // Replacing only the core keeps the surrounding white space: " 3 messages " looks up "#
  // messages" and might become " 3 Nachrichten ". The first match is the right one, as only white
  // space precedes the core.
  out.replace(out.find(core), core.size(), numbersIn(translation, numbers));
  return out;
}

Result<Dictionary> translatePart(const Lang& lang, const std::vector<std::string>& texts, std::stop_token stop) {
  Json numbered = Json::object();
  // Index keys let the reply be matched by position, without relying on the model to repeat the
  // English text exactly.
  for (std::size_t i = 0; i < texts.size(); ++i) numbered[std::to_string(i)] = texts[i];
  std::string message =
      "Translate these user-interface strings of a GTA VI mod (Corvane: AI characters, its control panel and "
      "in-game phone) from English to " +
      lang.English + " (" + lang.Native +
      ").\n"
      "Keep exactly as they are: names of people, places, products and AI models (Corvane, Inworld, OpenRouter, "
      "Whisper...), key names (Ctrl, Enter, F5), numbers, units, file paths, URLs, code, and anything like ${x}, "
      "{{ x }}, %s, <b>.\n"
      "# stands for a number: keep every #, as many and in the same order.\n"
      "Keep each one about as short as the English, in the usual wording of software in that language.\n"
      "Reply with ONLY a JSON object with the same keys, each value the translation of that string. No "
      "explanations.\n\n" +
      dumpJson(numbered);
  auto reply = chatMin("meta", {Msg{"user", message}}, "test", 3000, stop);
  if (!reply) {
    logf("translation to {}: {}", lang.English, reply.error().message);
    return std::unexpected(reply.error());
  }
  // Cuts from the first "{" to the last "}", which drops any prose or code fence around the
  // object. Without such a pair the body is parsed as it came.
  std::string_view body = trimSpace(*reply);
  auto open = body.find('{');
  auto close = body.rfind('}');
  if (open != std::string_view::npos && close != std::string_view::npos && open < close)
    body = body.substr(open, close - open + 1);
  auto parsed = parseJsonText(body);
  bool strings = parsed && parsed->is_object();
  // A single value that isn't a string rejects the whole reply, so get<std::string> below meets
  // nothing else.
  if (strings)
    for (const auto& [key, value] : parsed->items()) strings = strings && value.is_string();
  if (!strings) {
    logf("translation to {}: the reply wasn't a JSON object ({} strings asked): trying smaller", lang.English,
         texts.size());
    return fail("the reply wasn't a JSON object");
  }
  Dictionary out;
  // A partial reply is accepted: missing or blank entries are left out, and keys that weren't
  // asked for are ignored.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    auto it = parsed->find(std::to_string(i));
    if (it == parsed->end()) continue;
    std::string value(trimSpace(it->get<std::string>()));
    if (!value.empty()) out[texts[i]] = std::move(value);
  }
  if (out.empty()) return fail("no usable translation in the reply");
  return out;
}

Dictionary translateBatch(const Lang& lang, const std::vector<std::string>& texts, std::stop_token stop) {
  struct Chunk {
    std::vector<std::string> texts;
    // How often this piece has been halved; both halves inherit the count plus one. A chunk of 12
    // that keeps failing goes to 6, then 3, then 1 and 2, where it stops.
    int splits = 0;
  };
  std::mutex mutex;  // guards work, outstanding and results
  std::condition_variable_any ready;
  std::deque<Chunk> work;
  // Chunks queued or being translated. An empty queue alone doesn't mean the end, since a call
  // still under way may fail and put back two halves.
  std::size_t outstanding = 0;
  Dictionary results;
  // 30 texts give chunks of 12, 12 and 6.
  for (std::size_t at = 0; at < texts.size(); at += kTranslationChunk) {
    work.push_back({{texts.begin() + at, texts.begin() + std::min(texts.size(), at + kTranslationChunk)}, 0});
    ++outstanding;
  }
  auto chunkWorker = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      ready.wait(lock, [&] { return !work.empty() || outstanding == 0; });
      if (work.empty()) return;
      Chunk chunk = std::move(work.front());
      work.pop_front();
      // Released for the model call; otherwise the workers would take turns instead of running
      // side by side.
      lock.unlock();
      auto part = translatePart(lang, chunk.texts, stop);
      lock.lock();
      if (part) {
        results.insert(part->begin(), part->end());
      } else if (chunk.texts.size() > 1 && chunk.splits < kChunkSplits && !stop.stop_requested()) {
        const std::size_t half = chunk.texts.size() / 2;  // the first half is the smaller one
        work.push_back({{chunk.texts.begin(), chunk.texts.begin() + half}, chunk.splits + 1});
        work.push_back({{chunk.texts.begin() + half, chunk.texts.end()}, chunk.splits + 1});
        // The halves are added before the failed chunk is subtracted, under one lock, so the count
        // can't touch 0 while work remains: 1 + 2 - 1 = 2.
        outstanding += 2;
      }
      --outstanding;
      // All must wake: either there are new halves to take, or the count is 0 and every waiting
      // worker has to leave.
      ready.notify_all();
    }
  };
  {
    std::vector<std::jthread> workers;
    // Bounded by texts, not chunks, so spare workers may wait for halves to take. No texts means
    // no threads and an empty result.
    const std::size_t count = std::min<std::size_t>(kChunkCallsAtOnce, texts.size());
    for (std::size_t i = 0; i < count; ++i) workers.emplace_back(chunkWorker);
  }  // joined here
  if (results.empty()) return results;

  auto& state = i18n();
  {
    std::lock_guard lock(state.mutex);
    auto& dictionary = loadLocked(state, lang.Code);
    // emplace keeps an entry that is already there and returns it, so the results carry the
    // wording that is in the dictionary.
    for (auto& [text, translation] : results) translation = dictionary.emplace(text, translation).first->second;
  }
  // Must come after the block above: saveDictionary takes saveMutex and then mutex, and would
  // deadlock if mutex were still held.
  saveDictionary(state, lang.Code);
  return results;
}

Dictionary dictionaryOf(std::string_view code) {
  auto& state = i18n();
  std::lock_guard lock(state.mutex);
  return loadLocked(state, code);
}

Dictionary translateRequested(const std::vector<std::string>& strings) {
  const Lang lang = curLang();
  if (lang.Code == "en") return {};
  std::vector<std::string> wanted;
  {
    auto& state = i18n();
    std::lock_guard lock(state.mutex);
    const auto& dictionary = loadLocked(state, lang.Code);
    std::set<std::string> taken;
    for (const auto& s : strings) {
      // Counts accepted texts, so known, repeated or untranslatable ones don't use up the limit.
      // What lies beyond it is left to a later request.
      if (wanted.size() >= kRequestStrings) break;
      std::string text(trimSpace(s));
      // The trimmed text is the key, so callers find the translation under that form and not under
      // the untrimmed one.
      if (!translatable(text) || dictionary.contains(text) || !taken.insert(text).second) continue;
      wanted.push_back(std::move(text));
    }
  }
  if (wanted.empty()) return {};
  // Raised only once there is work for the model; requests answered by the early returns don't
  // raise it.
  DashboardHold hold;
  return translateBatch(lang, wanted, Program::current().stopToken());
}

// Codes must match exactly: "DE" is refused, and nothing is changed then.
bool setLanguage(std::string_view code) {
  const Lang* found = nullptr;
  for (const auto& lang : languages())
    if (lang.Code == code) found = &lang;
  if (!found) return false;
  const std::string qwen(qwenLanguageName(found->Code));
  updateConfig([&](Config& c) {
    c.Language = found->Code;
    c.STTLanguage = found->Code;
    // A language without a name in that table gets "Auto": "tr" does, while "de" gets "German".
    c.Qwen3ttsLanguage = qwen.empty() ? "Auto" : qwen;
    c.GeminiTTSLang = found->Code == "en" ? "" : found->Code;
  });
  logf("language: {}", found->English);  // updateConfig has woken the in-game UI
  return true;
}

// Texts already taken by the task aren't counted, so 0 doesn't mean that all translations have
// arrived.
std::size_t pendingTranslations() {
  std::lock_guard lock(i18n().mutex);
  return i18n().pending.size();
}

// Already true when tr has claimed the start, before the task itself has begun.
bool translationTaskRunning() {
  std::lock_guard lock(i18n().mutex);
  return i18n().running;
}

}  // namespace corvane::ai
