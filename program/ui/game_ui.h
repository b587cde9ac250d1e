#pragma once
// The game UI bridge: every short message to the player (cards, headlines, toasts, tips, questions and
// interaction groups) leaves as one UI command when the plug-in's UI script can draw it with the game's
// own UI, else as a native help message, else as a card of the HUD's feed. Answers come back as
// "ui_answer" lines and reach the waiting callback once; a callback that hears nothing is answered 0
// when its time is up, on the injected clock. The repeat rules keep the player from being flooded.
//
// Locks: the game-UI lock (bridge state, request counter, waiting callbacks), the notice lock
// (duplicates and recent word sets), the error lock and the native-HUD lock. Each is held only for its
// own step, never together, never across sendCmd, the feed or a callback.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/clock.h"
#include "program/base/jsonfields.h"

namespace corvane::ui {

// 1-based option taken, 0 none taken (time ran out, no options), -1 not shown.
using AnswerFn = std::function<void(int answer)>;

inline constexpr std::string_view kCtxTag = "tag:cvctx";

// The bridge's state (a part of the program).
struct GameUiState {
  std::mutex mutex;                     // the game-UI lock: the fields up to pending
  std::condition_variable_any changed;  // a callback with a deadline was stored
  bool ready = false, hint = false;
  std::string status;
  std::uint64_t counter = 0;  // shared by every request id ("r" + counter)
  struct Waiting {
    AnswerFn answer;
    SystemTime expires{};  // the epoch: no expiry (interaction groups)
    std::string tag;       // "cvctx" for interaction groups, else empty
  };
  std::map<std::string, Waiting, std::less<>> pending;

  std::mutex noticeMutex;  // guards dups and recent
  std::map<std::string, SystemTime, std::less<>> dups;
  struct Recent {
    std::set<std::string> words;
    SystemTime at;
  };
  std::deque<Recent> recent;

  std::mutex errorMutex;  // guards errors
  std::map<std::string, SystemTime, std::less<>> errors;

  std::atomic<std::int64_t> lastNoticeAt{0};  // ns since the epoch; 0 never

  std::mutex nhudMutex;  // the native-HUD lock: the last "nhud" report
  bool helpText = false, titled = false, subtitles = false;
  std::string why;
};
GameUiState& gameUiState();

// Text rules.
std::string plainText(std::string_view s);
std::string uiText(std::string_view s);
std::string errorKey(std::string_view text);
bool errorRepeat(std::string_view text);
bool dupNotice(std::string_view key);
std::set<std::string> noticeWords(std::string_view text);
bool sameAsRecentNotice(std::string_view text);
bool noticeShownSince(SystemTime at);
SystemTime lastNoticeAt();
// The shortest decimal form without exponent ("6", "4.5").
std::string secondsWord(double seconds);

// The bridge.
void gameUI(std::string kind, std::string_view title, std::string_view text, const std::vector<std::string>& choices,
            double seconds, const std::string& picture, AnswerFn answer = {});
void gameUIReq(std::string kind, std::string_view title, std::string_view text, const std::vector<std::string>& choices,
               double seconds, const std::string& picture, const std::string& tag);
bool guiOK();
void onUIBridge(bool ready, bool hint, const std::string& status);
void onUIAnswer(const std::string& req, std::int64_t answer);
// Stores the callback under a new request id and answers the id; a tag of "cvctx" first drops the
// callbacks of earlier groups under that tag (the plug-in never answers a replaced group).
std::string storeAnswer(AnswerFn answer, Duration expiresIn, std::string_view tag = {});
void dropTagged(std::string_view tag);
// Runs the callbacks whose time is up with 0 until stop (the HUD task slot's expiry task).
void runAnswerExpiry(std::stop_token stop);

std::filesystem::path uiScriptsDir();
std::string guiPicture(const std::string& path);

// Wrappers.
void uiHintMsg(const std::string& text);
void uiNote(std::string_view icon, std::string_view title, std::string_view text);
void uiCard(const std::string& key, const std::string& title, const std::string& text);
// The card of a person (store key, name) who has given the player their number, naming the phone key;
// nothing while the player has not got the number.
void numberCard(const std::string& key, const std::string& name);
void uiBig(const std::string& title, const std::string& text);
void uiToast(const std::string& text);
void uiChoice(const std::string& title, const std::string& text, const std::vector<std::string>& choices,
              AnswerFn answer, double seconds);
void uiTip(const std::string& tag, const std::string& text, double seconds);

// Native HUD help messages.
void onNativeHUD(bool text, bool titled, bool subs, const std::string& why);
bool nhOK();
bool nativeNotice(std::string_view kind, std::string_view title, std::string_view text, double seconds);
Json nativeHUDStatus();

// Runs work in a task of its own (inline when the pool refuses it).
void runDetached(std::string_view name, std::function<void()> work);

}  // namespace corvane::ui
