#pragma once
// The game's own UI: the two Luau scripts written into the game's scripts folder at every start, the
// storage polls that turn what they save into messages, the head anchors and the interaction prompts.
// Game thread only.
#include <cstddef>
#include <cstdint>

#include "common/link_args.h"

namespace corvane::plugin::scripts {

inline constexpr std::size_t kUiScriptBuffer = 20'000;
inline constexpr std::size_t kAppsScriptBuffer = 48'000;

// The script bodies the plug-in carries (behind the headers the writers put in front of them).
const char* uiScriptBody();
const char* appsScriptBody();

// Writes corvane_ui.luau into the folder (with its trailing separator) with a new UI session tag; true
// when the file was written. The caller logs the success.
bool writeUiScript(const char* folder);
// Writes corvane_apps.luau with a new apps session tag and sets the apps bridge: on when the whole text
// fit, off (with its log line) when it was cut. True when the file was written.
bool writeAppsScript(const char* folder);
// The same with another body (the carried one is writeAppsScript's).
bool writeAppsScriptBody(const char* folder, const char* body);
bool appsBridgeOn();
const char* uiSessionTag();
const char* appsSessionTag();

// The storage polls: the saved "out" value of each script read from .data in the scripts folder and
// turned into "ui_bridge" and "ui_answer", "app_bridge" and "app_ev" messages.
void pollUiStorage();
void pollAppsStorage();
// The same over the storage files of another scripts folder (with its trailing separator).
void pollUiStorageIn(const char* folder);
void pollAppsStorageIn(const char* folder);
// Whether the apps script last reported that it draws the HUD itself.
bool appsScriptDrawsHud();

// Section 16: the head anchors of the draw list's people, into the apps mailbox and the "anch" message.
void updateHeadAnchors();

// The interaction prompts (PROMPT, PROMPT2) and the section 18 work of prompt keys and list-menu keys.
void showPrompt(const link::EntityId& person, const char* text);
void showPrompt2(const link::EntityId& person, const char* text);
void removePrompt();
void removePrompt2();
void promptSection();
// When the typing capture last ended (0 before it first did).
std::uint64_t captureEndedAt();

}  // namespace corvane::plugin::scripts
