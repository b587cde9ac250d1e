// Writing the two scripts: a header that tells them where their mailbox is, the layout constants and
// this start's session tag, then the carried body. The tags change at every start, so a storage file
// left by an earlier run is told apart from what the new scripts save.
#include <cstdint>

#include "common/version.h"
#include "platform/embedded.h"
#include "plugin/host/host.h"
#include "plugin/host/mailboxes.h"
#include "plugin/scripts/scripts.h"

namespace corvane::plugin::scripts {
namespace {

constexpr std::uint64_t kTagMask = 0xff'ffff'ffffull;
// Spreads the start time for the apps tag, so that the two tags of one start differ.
constexpr std::uint64_t kAppsTagMultiplier = 0x9e37'79b1ull;
constexpr std::size_t kAppsFitLimit = 47'999;

// A bounded text in a static buffer: every append stops at its end (one byte stays for the zero).
struct ScriptText {
  char* data;
  std::size_t size;
  std::size_t length;
  void add(const char* text) {
    while (*text && length + 1 < size) data[length++] = *text++;
    data[length] = '\0';
  }
  void addUint(std::uint64_t value) {
    TextBuffer<24> digits;
    digits.addUint(value);
    add(digits.data);
  }
};

char uiText[kUiScriptBuffer];
char appsText[kAppsScriptBuffer];
char uiTag[32];
char appsTag[32];
bool bridgeOn = false;

void makeTag(char* out, std::uint64_t value) {
  TextBuffer<32> text;
  text.addUint(value & kTagMask);
  copyTextBounded(out, text.data, 32);
}

bool writeFile(const char* folder, const char* name, const ScriptText& text) {
  TextBuffer<600> path;
  path.add(folder).add(name);
  return path.length + 1 < sizeof path.data && platform::writeWholeFile(path.data, text.data, text.length);
}

}  // namespace

bool writeUiScript(const char* folder) {
  auto address = reinterpret_cast<std::uintptr_t>(&uiMailbox());
  makeTag(uiTag, address ^ platform::tickMs());
  ScriptText text{uiText, sizeof uiText, 0};
  text.add("-- Corvane " CORVANE_VERSION_STRING
           ": Corvane.asi writes this file at every game start; do not edit it, your changes are lost.\n");
  text.add("-- Shows Corvane's notices with the game's own UI (vise.gameui); needs DOVU 0.3.2 or later.\n");
  text.add("local MAIL = ");
  text.addUint(address);
  text.add("\nlocal SESSION = \"");
  text.add(uiTag);
  text.add("\"\n");
  text.add(uiScriptBody());
  return writeFile(folder, "corvane_ui.luau", text);
}

bool writeAppsScript(const char* folder) { return writeAppsScriptBody(folder, appsScriptBody()); }

bool writeAppsScriptBody(const char* folder, const char* body) {
  auto address = reinterpret_cast<std::uintptr_t>(&appsMailbox());
  makeTag(appsTag, address ^ (platform::tickMs() * kAppsTagMultiplier));
  ScriptText text{appsText, sizeof appsText, 0};
  text.add("-- Corvane " CORVANE_VERSION_STRING
           ": Corvane.asi writes this file at every game start; do not edit it, your changes are lost.\n");
  text.add("-- Corvane's settings page (its own key, and on the UI kit's Mods page) and the Corvane phone in the "
           "game phone; needs DOVU 0.4 or later.\n");
  text.add("local APP = ");
  text.addUint(address);
  text.add("\nlocal HUD_SEQ, HUD_DATA, ANCH_SEQ, ANCH_DATA, HUD_CAP = 32800, 33328, 32808, 32816, 49152\n");
  text.add("local VS_BASE, VS_SIZE = 82480, 224\n");
  text.add("local SESSION = \"");
  text.add(appsTag);
  text.add("\"\n");
  text.add(body);
  bridgeOn = text.length < kAppsFitLimit;
  if (bridgeOn) hostLog("Corvane: wrote scripts\\corvane_apps.luau (settings page and phone app on DOVU 0.4's UI kit)");
  else hostLog("Corvane: corvane_apps.luau didn't fit");
  return writeFile(folder, "corvane_apps.luau", text);
}

bool appsBridgeOn() { return bridgeOn; }
const char* uiSessionTag() { return uiTag; }
const char* appsSessionTag() { return appsTag; }

}  // namespace corvane::plugin::scripts
