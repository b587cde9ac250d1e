#pragma once
// The game's own apps as the plug-in's scripts reach them: the settings page on the UI kit (its model
// sent with APPSET, its changes arriving as "app_ev") and the phone app, which shows the heads-up
// phone's state as a text model (APPPHONE) inside the game's phone. The plug-in's "app_bridge" report
// says which of them exist, whether the HUD is drawn inside the game's frame and whether the game can
// play voices at the speaker.
//
// Lock order: the UI lock before the apps lock; the apps lock and the settings-page lock are held only
// for reads and writes of their own fields.
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/clock.h"
#include "program/base/jsonfields.h"

namespace corvane::ui {

class Frame;

// The apps state (a part of the program).
struct AppsState {
  std::mutex mutex;           // the apps lock: guards the four fields below
  bool seen = false;          // an app_bridge report arrived since the last hello
  bool kit = false;           // the settings page can be shown
  bool phone = false;         // the phone app can draw inside the game's phone now
  std::string lastPhoneView;  // the model last sent with APPPHONE

  std::atomic<bool> gameAudio{false};  // the game plays people's voices at the speaker
  SteadyTime nextPagePush{};           // the HUD task only

  std::mutex pageMutex;  // the settings-page lock: guards lastPage
  std::string lastPage;  // the settings page model last sent or shown
};
AppsState& appsState();

// The "app_bridge" report (a missing field is false). The pipe's line consumer.
void onAppBridge(bool kit, bool phone, bool hud, bool aud);
// The "app_ev" event of the settings page: "s=key=value" changes a setting; anything else is ignored.
void onAppEvent(std::string_view event);
// A hello: the apps are forgotten and the settings page is sent again.
void onAppHello();
// After each render, on the HUD task: the phone model when it changed, the settings page at most once a
// second when it changed.
void syncGameApps();
// The game's own settings page can be opened (the plug-in's scripts run with the UI kit). Takes the apps
// lock.
bool gameSettingsPageOn();
// The phone app is usable and the game_phone setting is on. Takes the apps lock (after the UI lock).
bool gamePhoneOn();
// The phone app model of the phone page on top; the caller (render) holds the UI lock.
std::string phoneViewLocked(SystemTime now);
// The phone page on top: drawn into the frame, or handed as a model to the game's phone app when that
// is on. The caller (render) holds the UI lock; the apps lock comes after it.
void drawPhonePage(Frame& frame, SystemTime now);
// {"seen", "kit", "phone"} for the dashboard.
Json appStatus();

// One model item: every field cleaned of TAB, line feed, carriage return and the three separators,
// then joined with U+001F.
std::string pvItem(const std::vector<std::string>& fields);

// The settings page model: 21 rows joined by U+001D, 11 fields each joined by U+001F, choices by U+001E.
std::string gsModel();
// Sends APPSET when the model changed since the last send, or always with force.
enum class PageSend { IfChanged, Force };
void sendGameSettingsPage(PageSend send);
// Applies a change from the settings page (key and value already trimmed).
void gameSettingChanged(const std::string& key, const std::string& value);

}  // namespace corvane::ui
