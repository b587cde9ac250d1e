/*
 * Takes short messages for the player through cleaning, translation and the repeat rules, then
 * sends them by the best way that is open at that moment. gameUI stores a callback under a fresh
 * id before the command leaves; onUIAnswer or runAnswerExpiry later removes it from pending under
 * the game-UI lock, and whichever does so first runs it. gameUIReq sends a tag chosen by the
 * caller instead and stores no callback. Callbacks go through runDetached with no lock of this
 * module held, because they may run on the calling thread and call back into it.
 */
#include "program/ui/game_ui.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "platform/files.h"
#include "program/ai/i18n.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/memory/relations.h"
#include "program/ui/keynames.h"
#include "program/ui/notices.h"
#include "program/ui/painter.h"

namespace corvane::ui {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

GameUiState& gameUiState() { return Program::current().part<GameUiState>(); }

namespace {

constexpr auto kDupWindow = 8s;
constexpr auto kRecentWindow = 10s;
constexpr auto kErrorWindow = 600s;
// The tables of duplicates and errors are swept of old entries only once they grow past this size,
// so small tables may keep expired keys, which the time checks ignore.
constexpr std::size_t kSweepAbove = 200;
constexpr std::size_t kMaxUiText = 250;
constexpr std::uintmax_t kMaxPicture = 4'194'304;

// The next code point of s at i (i moves past it); bytes that are not valid UTF-8 give U+FFFD.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
  // i + extra is the index of the last byte needed; this catches stray continuation bytes and a
  // character cut off at the end of the text.
  if (extra < 0 || i + extra >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  // Keeps the payload bits of the lead byte: five for a two-byte character, four for three bytes,
  // three for four.
  char32_t cp = b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms, values above the Unicode range and surrogates. The bytes C0 AF, for
  // instance, decode to 0x2F, which is below the two-byte minimum of 0x80.
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += extra + 1;
  return cp;
}

// Tests ASCII white space by hand, since std::isspace depends on the locale and is undefined for
// negative char values, which UTF-8 bytes can be.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Runs of white space folded into single blanks, none at the ends.
std::string foldSpaces(std::string_view s) {
  std::string out;
  bool gap = false;
  for (char c : s) {
    if (isSpace(c)) {
      // A gap is remembered only once something has been written, and its blank is added only
      // before the next character; that keeps both ends free of blanks.
      gap = !out.empty();
      continue;
    }
    if (gap) out += ' ';
    gap = false;
    out += c;
  }
  return out;
}

bool containsAnyOf(std::string_view text, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (text.find(w) != std::string_view::npos) return true;
  return false;
}

// last holds either the request id of a stored callback or a "tag:" word chosen by the caller; it
// is empty when nothing waits for an answer.
void sendUI(std::string_view kind, std::string_view title, std::string_view text, double seconds,
            std::string_view choices, std::string_view picture, std::string_view last) {
  sendCmd({link::commandWord(link::CommandWord::Ui), kind, title, text, secondsWord(seconds), choices, picture, last});
}

// "big", "tip", "hint" and "toast" become cards with the info icon when they have no picture.
void oneHUD(std::string& kind, std::string& picture) {
  if (kind == "big" || kind == "tip" || kind == "hint" || kind == "toast") {
    kind = "card";
    if (picture.empty()) picture = uiIcon("info");
  }
}

void overlayFallback(const std::string& title, const std::string& text, const std::string& picture) {
  // With only one of the two texts present, that one becomes the body and the program's name the
  // heading, so the notice never has an empty body.
  std::string shownTitle = title.empty() || text.empty() ? "Corvane" : title;
  feedNoticeOverlayPic(shownTitle, text.empty() ? title : text, picture);
}

std::string joinChoices(const std::vector<std::string>& choices) {
  std::string out;
  for (const auto& c : choices) {
    if (!out.empty()) out += '|';
    out += c;
  }
  return out;
}

bool safeNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

}  // namespace

// Drops every code point from U+2190 up, such as arrows and emoji. Invalid bytes decode to U+FFFD
// and so fall out by the same test. Kept characters are copied as their original bytes.
std::string plainText(std::string_view s) {
  std::string kept;
  kept.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t from = i;
    char32_t cp = nextCodePoint(s, i);
    if (cp < 0x2190) kept.append(s.substr(from, i - from));
  }
  return foldSpaces(kept);
}

// Makes a text fit for one field of the UI command. '|' is blanked because joinChoices uses it
// between options, and the blanks are folded again since that step can leave new runs. The limit
// counts bytes: a longer text is cut to at most 247 at a character boundary and gets three dots.
std::string uiText(std::string_view s) {
  std::string out = plainText(s);
  for (char& c : out) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || c == '|') c = ' ';
  }
  out = foldSpaces(out);
  if (out.size() > kMaxUiText) {
    out = cutAtCharacter(out, kMaxUiText - 3) + "...";
  }
  return out;
}

std::string secondsWord(double seconds) {
  if (!std::isfinite(seconds)) return "0";
  // Fixed notation avoids exponents. 4.5 is written as "4.500000" and trimmed to "4.5"; 6 becomes
  // "6." and then "6". The point stops the trimming, so 10 stays "10".
  std::string out = fmt::format("{:.6f}", seconds);
  while (!out.empty() && out.back() == '0') out.pop_back();
  if (!out.empty() && out.back() == '.') out.pop_back();
  if (out == "-0" || out.empty()) out = "0";
  return out;
}

// Reduces an error message to a key that stays the same when only its numbers, paths or ids
// differ. An empty key means that the text does not count as an error.
std::string errorKey(std::string_view text) {
  std::string t = lowerAscii(text);
  if (!containsAnyOf(t, {"error",       "failed",          "fail:",        "couldn't", "could not", "can't reach",
                         "cannot",      "unreachable",     "timed out",    "timeout",  "refused",   "no such host",
                         "unavailable", "not responding",  "429",          "500",      "502",       "503",
                         "504",         "invalid api key", "unauthorized", "forbidden"}))
    return "";
  // All connection trouble shares one key, so differently worded failures of the same outage count
  // as repeats of each other.
  if (containsAnyOf(t, {"dial tcp", "no such host", "connection refused", "connection reset", "network is unreachable",
                        "i/o timeout", "timed out", "timeout", "eof", "tls handshake", "context deadline",
                        "no internet", "offline"}))
    return "network";
  // Example: "Request 1234 failed: HTTP 500." becomes "request failed http ". Punctuation is
  // trimmed from the ends of each word, and words holding a digit, '/', '=' or '@' are skipped
  // without counting towards the six.
  static constexpr std::string_view kTrim = "\"'`()[]{}<>.,:;!?";
  std::string key;
  int kept = 0;
  std::size_t i = 0;
  while (i < t.size() && kept < 6) {
    while (i < t.size() && isSpace(t[i])) ++i;
    std::size_t start = i;
    while (i < t.size() && !isSpace(t[i])) ++i;
    std::string_view piece = std::string_view(t).substr(start, i - start);
    while (!piece.empty() && kTrim.find(piece.front()) != std::string_view::npos) piece.remove_prefix(1);
    while (!piece.empty() && kTrim.find(piece.back()) != std::string_view::npos) piece.remove_suffix(1);
    if (piece.empty()) continue;
    if (std::any_of(piece.begin(), piece.end(),
                    [](char c) { return (c >= '0' && c <= '9') || c == '/' || c == '=' || c == '@'; }))
      continue;
    key.append(piece);
    key += ' ';
    ++kept;
  }
  return key;
}

bool errorRepeat(std::string_view text) {
  std::string key = errorKey(text);
  if (key.empty()) return false;
  auto& s = gameUiState();
  SystemTime now = clock().now();
  std::lock_guard lock(s.errorMutex);
  // A repeat does not renew the time, so an error that keeps coming back is let through again ten
  // minutes after it was last let through.
  if (auto it = s.errors.find(key); it != s.errors.end() && now - it->second < kErrorWindow) return true;
  s.errors[key] = now;
  if (s.errors.size() > kSweepAbove)
    std::erase_if(s.errors, [&](const auto& e) { return now - e.second > kErrorWindow; });
  return false;
}

// Asking also records: a key that is not a repeat is stored at once. Calls with the same key at 0,
// 3, 6 and 9 seconds give false, true, true and false, as a repeat leaves the stored time alone.
bool dupNotice(std::string_view key) {
  auto& s = gameUiState();
  SystemTime now = clock().now();
  std::lock_guard lock(s.noticeMutex);
  if (auto it = s.dups.find(key); it != s.dups.end() && now - it->second < kDupWindow) return true;
  s.dups[std::string(key)] = now;
  if (s.dups.size() > kSweepAbove) std::erase_if(s.dups, [&](const auto& e) { return now - e.second > kDupWindow; });
  return false;
}

std::set<std::string> noticeWords(std::string_view text) {
  // Common words are left out so that two notices do not look alike merely because of them.
  static const std::set<std::string, std::less<>> kStop = {"a",   "an",  "is",  "of",   "to",   "and", "are",
                                                           "now", "the", "you", "just", "with", "your"};
  std::set<std::string> out;
  std::string word;
  auto flush = [&] {
    if (!word.empty() && !kStop.contains(word)) out.insert(word);
    word.clear();
  };
  for (char c : lowerAscii(text)) {
    auto b = static_cast<unsigned char>(c);
    // Bytes from 0x80 up count as letters, which keeps accented words whole. "You're now near the
    // shop" gives "you're", "near" and "shop".
    bool part = b >= 0x80 || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '\'';
    if (part) word += c;
    else flush();
  }
  flush();
  return out;
}

bool sameAsRecentNotice(std::string_view text) {
  std::set<std::string> words = noticeWords(text);
  if (words.empty()) return false;
  auto& s = gameUiState();
  SystemTime now = clock().now();
  std::lock_guard lock(s.noticeMutex);
  // Old entries must go before the comparison, since the loop below does not look at their age.
  std::erase_if(s.recent, [&](const GameUiState::Recent& r) { return now - r.at > kRecentWindow; });
  bool similar = false;
  for (const auto& r : s.recent) {
    std::size_t m = std::min(words.size(), r.words.size());
    std::size_t shared = 0;
    for (const auto& w : words) shared += r.words.count(w);
    // Measured against the smaller set: with four and six words, three shared ones are enough. A
    // text with a single word never matches, because at least two words are needed on both sides.
    if (m >= 2 && static_cast<double>(shared) >= 0.75 * static_cast<double>(m)) {
      similar = true;
      break;
    }
  }
  // Only a text that matched nothing is remembered, so suppressed notices do not stretch the
  // window.
  if (!similar) s.recent.push_back({std::move(words), now});
  return similar;
}

SystemTime lastNoticeAt() {
  std::int64_t ns = gameUiState().lastNoticeAt.load();
  // The store keeps nanoseconds, while the system clock may count in coarser steps, hence the
  // conversion.
  return SystemTime(std::chrono::duration_cast<SystemTime::duration>(std::chrono::nanoseconds(ns)));
}

bool noticeShownSince(SystemTime at) {
  std::int64_t ns = gameUiState().lastNoticeAt.load();
  if (ns == 0) return false;
  return lastNoticeAt() >= at;
}

bool guiOK() {
  auto& s = gameUiState();
  std::lock_guard lock(s.mutex);
  return s.ready;
}

void runDetached(std::string_view name, std::function<void()> work) {
  // The work sits behind a shared pointer so that it is still at hand to run inline when the pool
  // turns the task down. Callers must therefore hold no lock that the work might take.
  auto shared = std::make_shared<std::function<void()>>(std::move(work));
  if (!Program::current().background().submit(name, [shared](std::stop_token) { (*shared)(); })) (*shared)();
}

std::string storeAnswer(AnswerFn answer, Duration expiresIn, std::string_view tag) {
  auto& s = gameUiState();
  std::string id;
  {
    std::lock_guard lock(s.mutex);
    // Runs only for a non-empty tag; otherwise each untagged request would throw out all the other
    // untagged ones.
    if (!tag.empty()) std::erase_if(s.pending, [&](const auto& e) { return e.second.tag == tag; });
    id = "r" + std::to_string(++s.counter);
    // The epoch stands for no deadline and stays in place when expiresIn is zero or negative.
    SystemTime expires{};
    if (expiresIn > Duration::zero())
      expires = clock().now() + std::chrono::duration_cast<SystemTime::duration>(expiresIn);
    s.pending.emplace(id, GameUiState::Waiting{std::move(answer), expires, std::string(tag)});
  }
  // Wakes the expiry task, which may be sleeping towards a later deadline than the new one.
  s.changed.notify_all();
  return id;
}

void dropTagged(std::string_view tag) {
  auto& s = gameUiState();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.pending, [&](const auto& e) { return e.second.tag == tag; });
}

// Each pass collects the callbacks that are due and notes the nearest deadline among the rest,
// then sleeps until that time, a newly stored callback or a stop.
void runAnswerExpiry(std::stop_token stop) {
  auto& s = gameUiState();
  std::unique_lock lock(s.mutex);
  while (!stop.stop_requested()) {
    SystemTime now = clock().now();
    SystemTime next{};
    std::vector<AnswerFn> due;
    for (auto it = s.pending.begin(); it != s.pending.end();) {
      SystemTime at = it->second.expires;
      if (at != SystemTime{} && at <= now) {
        // Taking the callback and erasing its entry in one locked step means that a late answer
        // finds nothing, so the callback cannot run twice.
        due.push_back(std::move(it->second.answer));
        it = s.pending.erase(it);
        continue;
      }
      if (at != SystemTime{} && (next == SystemTime{} || at < next)) next = at;
      ++it;
    }
    if (!due.empty()) {
      // The lock is released because runDetached may run a callback right here, and one that asks
      // a new question would lock the same mutex in storeAnswer.
      lock.unlock();
      for (auto& fn : due)
        if (fn) runDetached("uiAnswerExpired", [fn = std::move(fn)] { fn(0); });
      lock.lock();
      // Scans afresh, since entries may have come or gone while the lock was open and the deadline
      // found before may be stale.
      continue;
    }
    Duration wait = next == SystemTime{} ? Duration(std::chrono::hours(1)) : Duration(next - now);
    // Read under the lock, so a callback stored at any time after this changes the counter and
    // ends the wait. An answered entry does not wake the task; it simply finds nothing due at the
    // old deadline.
    std::uint64_t seen = s.counter;
    clock().waitFor(lock, s.changed, wait, stop, [&] { return s.counter != seen; });
  }
}

void gameUI(std::string kind, std::string_view rawTitle, std::string_view rawText,
            const std::vector<std::string>& choices, double seconds, const std::string& rawPicture, AnswerFn answer) {
  std::string title = ai::tr(uiText(rawTitle)), text = ai::tr(uiText(rawText));
  if (title.empty() && text.empty()) return;
  // Questions and interaction groups skip the repeat rules, since a caller may be waiting for
  // their answer.
  if (kind != "choice" && kind != "group") {
    if (errorRepeat(title + " " + text)) return;
    // The zero byte keeps title and text apart, so "ab" with "c" and "a" with "bc" give different
    // keys.
    bool dup = dupNotice(title + std::string(1, '\0') + text);
    if (dup || sameAsRecentNotice(text)) return;
    gameUiState().lastNoticeAt.store(
        std::chrono::duration_cast<std::chrono::nanoseconds>(clock().now().time_since_epoch()).count());
  }
  std::string picture = rawPicture;
  oneHUD(kind, picture);
  // Without the game's UI nothing can be picked, so a question is shown as plain text and its
  // callback gets -1; a group is refused without showing anything.
  if (!isConnected() || !guiOK()) {
    auto refuse = [&] {
      if (answer) runDetached("uiAnswerRefused", [answer] { answer(-1); });
    };
    if (kind == "group") return refuse();
    if (kind == "choice") {
      overlayFallback(title, text, picture);
      return refuse();
    }
    if (!nativeNotice(kind, title, text, seconds)) {
      overlayFallback(title, text, picture);
      refuse();
    }
    return;
  }
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < choices.size() && i < 4; ++i)
    if (std::string c = uiText(choices[i]); !c.empty()) kept.push_back(std::move(c));
  std::string id;
  if (answer) {
    // The callback outlives the display time by about 15 seconds, leaving room for the answer to
    // arrive: 4.5 seconds on screen gives 19.5, rounded down to 19.
    double total = std::floor(15.0 + std::max(0.0, seconds));
    // Stored before the command is sent, so even an immediate answer finds its callback.
    id = storeAnswer(std::move(answer), std::chrono::seconds(static_cast<std::int64_t>(total)));
  }
  sendUI(kind, title, text, seconds, joinChoices(kept), guiPicture(picture), id);
}

// For messages that carry a tag instead of a callback. Only the error rule applies, so the same
// tip may be sent again straight away; an empty text or a missing link drops the message.
void gameUIReq(std::string kind, std::string_view rawTitle, std::string_view rawText,
               const std::vector<std::string>& choices, double seconds, const std::string& rawPicture,
               const std::string& tag) {
  std::string title = ai::tr(uiText(rawTitle)), text = ai::tr(uiText(rawText));
  if (text.empty() || !isConnected() || errorRepeat(title + " " + text)) return;
  std::string picture = rawPicture;
  oneHUD(kind, picture);
  if (guiOK()) {
    sendUI(kind, title, text, seconds, joinChoices(choices), guiPicture(picture), tag);
    return;
  }
  if (!nativeNotice(kind, title, text, seconds)) feedNoticeOverlayPic(title.empty() ? "Corvane" : title, text, picture);
}

void uiTip(const std::string& tag, const std::string& text, double seconds) {
  if (foldSpaces(text).empty()) {
    // A blank text withdraws the tip shown under this tag. The command goes out only while the
    // bridge can draw.
    if (guiOK() && isConnected()) sendUI("cancel", "", "", 0, "", "", "tag:" + tag);
    return;
  }
  gameUIReq("tip", "", text, {}, seconds, "", "tag:" + tag);
}

void onUIBridge(bool ready, bool hint, const std::string& status) {
  auto& s = gameUiState();
  bool changed;
  {
    std::lock_guard lock(s.mutex);
    // Repeated reports with the same state are stored but not logged.
    changed = s.ready != ready || s.hint != hint || s.status != status;
    s.ready = ready;
    s.hint = hint;
    s.status = status;
  }
  if (changed) logf("game UI bridge: notices {}, hint box {} ({})", ready, hint, truncate(status, 200));
}

void onUIAnswer(const std::string& req, std::int64_t answer) {
  auto& s = gameUiState();
  AnswerFn fn;
  {
    std::lock_guard lock(s.mutex);
    auto it = s.pending.find(req);
    // An id that is unknown, already answered, expired or dropped with its tag is ignored.
    if (it == s.pending.end()) return;
    fn = std::move(it->second.answer);
    s.pending.erase(it);
  }
  if (fn)
    runDetached("uiAnswer",
                [fn = std::move(fn), a = static_cast<int>(std::clamp<std::int64_t>(answer, -1, 1'000'000))] { fn(a); });
}

// Goes two levels up from the program's folder: for /g/a/b it gives /g/scripts. A trailing
// separator leaves an empty file name, which is dropped first so that it does not count as a
// level.
fs::path uiScriptsDir() {
  fs::path folder = fs::absolute(programFolder()).lexically_normal();
  if (!folder.has_filename()) folder = folder.parent_path();
  return folder.parent_path().parent_path() / "scripts";
}

// Copies a picture into the scripts folder and returns its path relative to that folder. An empty
// result means no picture, which is what a wrong extension, an empty or oversized file or a failed
// read or write gives.
std::string guiPicture(const std::string& path) {
  if (path.empty()) return "";
  fs::path source(path);
  std::string ext = lowerAscii(source.extension().string());
  if (ext != ".png" && ext != ".jpg" && ext != ".jpeg") return "";
  std::error_code ec;
  std::uintmax_t size = fs::file_size(source, ec);
  if (ec || size == 0 || size > kMaxPicture) return "";
  std::optional<std::string> read = platform::readWholeFile(source);
  if (!read) return "";
  std::string bytes = std::move(*read);
  // Checked again after reading, because the file may have changed since its size was taken.
  if (bytes.empty() || bytes.size() > kMaxPicture) return "";
  fs::path folder = uiScriptsDir() / "corvane_pics";
  fs::create_directories(folder, ec);
  if (ec) return "";
  std::string name;
  std::string base = source.filename().string();
  for (std::size_t i = 0; i < base.size();) {
    std::size_t from = i;
    nextCodePoint(base, i);
    // A character of several bytes becomes one underscore, not one for each byte, and a blank
    // becomes one too: "my pic.png" is stored as "my_pic.png".
    if (i - from == 1 && safeNameChar(base[from])) name += base[from];
    else name += '_';
  }
  fs::path copy = folder / name;
  bool same = false;
  // Contents are compared only when the sizes match, and an identical copy is left as it is, which
  // saves writing the file for every notice.
  if (fs::file_size(copy, ec) == bytes.size() && !ec) {
    std::optional<std::string> have = platform::readWholeFile(copy);
    same = have && *have == bytes;
  }
  if (!same && !writeFileAtomically(copy, bytes)) return "";
  return "corvane_pics/" + name;
}

void uiHintMsg(const std::string& text) { gameUI("card", "Corvane", text, {}, 6, uiIcon("info")); }
void uiNote(std::string_view icon, std::string_view title, std::string_view text) {
  gameUI("card", title, text, {}, 6, uiIcon(icon));
}
void uiCard(const std::string& key, const std::string& title, const std::string& text) {
  gameUI("card", title, text, {}, 6, avatarFor(key));
}
void numberCard(const std::string& key, const std::string& name) {
  // Reads the relation from the person towards the player, so it is the person's side that must
  // have given the contact.
  if (!memory::getRelation(key, "player").Contact) return;
  uiCard(key, name, fmt::format("Shared their number. Text them from Corvane Messages ({}).", keyName(C()->KeyPhone)));
}
void uiBig(const std::string& title, const std::string& text) { gameUI("big", title, text, {}, 5, ""); }
void uiToast(const std::string& text) { gameUI("toast", "", text, {}, 5, ""); }
void uiChoice(const std::string& title, const std::string& text, const std::vector<std::string>& choices,
              AnswerFn answer, double seconds) {
  gameUI("choice", title, text, choices, seconds, "", std::move(answer));
}

void onNativeHUD(bool text, bool titled, bool subs, const std::string& why) {
  auto& s = gameUiState();
  {
    std::lock_guard lock(s.nhudMutex);
    s.helpText = text;
    s.titled = titled;
    s.subtitles = subs;
    s.why = why;
  }
  logf("native HUD: help text {}, titled messages {}, subtitles {}{}", text, titled, subs,
       why.empty() ? std::string() : " (" + why + ")");
}

bool nhOK() {
  auto& s = gameUiState();
  std::lock_guard lock(s.nhudMutex);
  return s.helpText && isConnected();
}

// Answers false when the help message could not be handed over, which tells the callers to fall
// back on the feed.
bool nativeNotice(std::string_view, std::string_view title, std::string_view text, double seconds) {
  if (!nhOK()) return false;
  // Written as a negated comparison so that NaN also ends up at five seconds, along with zero and
  // negative values.
  if (!(seconds > 0)) seconds = 5;
  // Help messages have no title field, so a title other than the program's own name is put in
  // front of the text.
  std::string message = title.empty() || title == "Corvane" || text.empty() ? std::string(text.empty() ? title : text)
                                                                            : fmt::format("{}: {}", title, text);
  return trySendCmd({"NHUD", "help", std::to_string(static_cast<std::int64_t>(seconds)), uiText(message)});
}

Json nativeHUDStatus() {
  auto& s = gameUiState();
  std::lock_guard lock(s.nhudMutex);
  return Json{{"help_text", s.helpText}, {"titled", s.titled}, {"subtitles", s.subtitles}, {"why", s.why}};
}

}  // namespace corvane::ui
