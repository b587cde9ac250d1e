// The plug-in's skeleton: both halves of init around the areas' install steps, the shutdown entry point
// and the per-frame callback that drives the frame (plugin/host/frame_driver.cpp). All state is static and touched only on the game
// thread.
#include <cstring>

#include "common/version.h"
#include "platform/embedded.h"
#include "plugin/host/dispatch.h"
#include "plugin/host/exports.h"
#include "plugin/host/extensions.h"
#include "plugin/host/host.h"
#include "plugin/host/host_commands.h"
#include "plugin/host/hud_draw_list.h"
#include "plugin/host/install.h"
#include "plugin/host/keys.h"
#include "plugin/host/line_writer.h"
#include "plugin/host/link.h"
#include "plugin/host/mod_bus.h"
#include "plugin/host/native_guard.h"
#include "plugin/host/points.h"
#include "plugin/host/settings.h"

namespace corvane::plugin {
namespace {

constexpr std::uint64_t kStoragePollMs = 500;

std::uint64_t tickHandle = 0;
void (*unloadSteps[4])() = {};
bool capabilitySeen = false;
bool keyboardRunning = false;
std::uint64_t lastUiPollMs = 0;
std::uint64_t lastAppsPollMs = 0;
// Empty until findScriptsFolder has had the UI script written; onGameTick polls the UI storage
// only while it holds a path.
char scripts[520] = {};

ScriptHooks scriptHooks;
KeyboardHooks keyboardHooks;

bool textLabelsResolved = false;
TextLabelNatives textLabels = {};

constexpr char kName[] = "Corvane";
constexpr const char* kStartingLine =
    "Corvane " CORVANE_VERSION_STRING ": loaded; starting Corvane.exe from plugins\\Corvane";

// Does no frame work until the host answers non-zero for "natives"; a table without the capability
// function leaves answer at 0 and so never gets past that test. The positive answer is remembered
// and not asked for again.
void onGameTick() {
  const HostTable* host = hostTable();
  if (!host) return;
  if (!capabilitySeen) {
    std::uint32_t answer = 0;
    if (host->capability) host->capability(host->context, HostText{"natives", 7}, &answer);
    if (answer == 0) return;
    capabilitySeen = true;
  }
  reportNativeFaults();
  runFrame();
  std::uint64_t now = nowMs();
  // The two polls share the 500 ms interval but keep separate times: a UI poll at 10000 is
  // followed by the next on the first frame at 10500 or later, whatever the apps bridge does.
  if (scripts[0] && now - lastUiPollMs >= kStoragePollMs) {
    lastUiPollMs = now;
    if (scriptHooks.pollUiStorage) scriptHooks.pollUiStorage();
  }
  if (scriptHooks.appsBridgeOn && scriptHooks.appsBridgeOn() && now - lastAppsPollMs >= kStoragePollMs) {
    lastAppsPollMs = now;
    if (scriptHooks.pollAppsStorage) scriptHooks.pollAppsStorage();
  }
}

// The game folder is the plug-ins folder's parent; the scripts live in its "scripts" folder.
void findScriptsFolder() {
  // Cleared first, so that each early return below leaves the empty path that means no UI script.
  scripts[0] = '\0';
  TextBuffer<520> folder;
  folder.add(pluginFolder());
  if (folder.length < 2) return;
  std::size_t end = folder.length - 1;  // the plug-in folder's trailing separator
  while (end > 0 && folder.data[end - 1] != platform::kPathSeparator) --end;
  if (end == 0) return;
  folder.length = end;
  folder.data[end] = '\0';
  folder.add("scripts").addChar(platform::kPathSeparator);
  if (folder.length + 1 >= sizeof folder.data) return;
  if (!platform::folderExists(folder.data)) {
    hostLog("Corvane: no scripts folder next to plugins: game notices use the hint box");
    return;
  }
  // A folder the UI script cannot be written into counts as missing; the hint box carries the notices.
  if (!scriptHooks.writeUiScript || !scriptHooks.writeUiScript(folder.data)) return;
  hostLog("Corvane: wrote scripts\\corvane_ui.luau (game notices through vise.gameui)");
  copyTextBounded(scripts, folder.data, sizeof scripts);

  TextBuffer<520> fonts;
  fonts.add(scripts).add("corvane_fonts");
  platform::makeFolder(fonts.data);
  fonts.addChar(platform::kPathSeparator).add("corvane.ttf");
  char windows[260];
  // An existing corvane.ttf is kept. Otherwise the semibold Segoe UI is copied under that name, or
  // the regular one when that copy fails; if both fail, start-up goes on without the font.
  if (!platform::fileExists(fonts.data) && platform::windowsFolder(windows, sizeof windows)) {
    TextBuffer<300> font;
    font.add(windows).add("Fonts").addChar(platform::kPathSeparator).add("seguisb.ttf");
    if (!platform::copyFileIfAbsent(font.data, fonts.data)) {
      font.clear();
      font.add(windows).add("Fonts").addChar(platform::kPathSeparator).add("segoeui.ttf");
      platform::copyFileIfAbsent(font.data, fonts.data);
    }
  }
  if (scriptHooks.writeAppsScript) scriptHooks.writeAppsScript(scripts);
}

// The script hooks wait for the game UI scripts.
void listHostPoints(WaitingVisitor visit, void* context) {
  const struct {
    bool filled;
    const char* name;
  } points[] = {
      {scriptHooks.writeUiScript != nullptr, "ScriptHooks.writeUiScript"},
      {scriptHooks.writeAppsScript != nullptr, "ScriptHooks.writeAppsScript"},
      {scriptHooks.pollUiStorage != nullptr, "ScriptHooks.pollUiStorage"},
      {scriptHooks.pollAppsStorage != nullptr, "ScriptHooks.pollAppsStorage"},
      {scriptHooks.appsBridgeOn != nullptr, "ScriptHooks.appsBridgeOn"},
  };
  for (const auto& point : points)
    if (!point.filled) visit(point.name, Filler::GameUi, context);
}

}  // namespace

// Must be called before startPlugin, whose findScriptsFolder uses writeUiScript at once: without
// that hook the scripts path stays empty and neither script is written.
void setScriptHooks(const ScriptHooks& hooks) { scriptHooks = hooks; }
void setKeyboardHooks(const KeyboardHooks& hooks) { keyboardHooks = hooks; }
const TextLabelNatives& textLabelNatives() { return textLabels; }
const char* scriptsFolder() { return scripts; }
std::uint64_t pluginStartMs() { return driverState().loadedAt; }

void resolveTextLabelNatives() {
  if (textLabelsResolved) return;
  // Set before the work, so the look-ups and the message over the link happen at most once,
  // however often the upkeep pass calls this.
  textLabelsResolved = true;
  textLabels.setLabel = nativeHashByName("DOVU::_SET_TEXT_LABEL");
  textLabels.clearLabel = nativeHashByName("DOVU::_CLEAR_TEXT_LABEL");
  textLabels.promptText = nativeHashByName("DOVU::_SET_INTERACTION_PROMPT_TEXT");
  if (!linkOpen()) return;
  lineBegin(link::MessageType::Ui);
  lineAppendBoolField("labels", textLabels.setLabel != 0);
  lineAppendBoolField("prompt_text", textLabels.promptText != 0);
  lineAppendChar('}');
  lineSend();
}

bool takeHostTable(const HostTable* host, PluginInfo* info) {
  // The size is tested before the version fields are read. Tables of version 1.1 and later 1.x
  // pass; 1.0 and 2.x are refused, and then neither the stored table nor info is touched.
  if (!host || host->size < kHostTableMinSize || host->major != 1 || host->minor == 0) return false;
  setHostTable(host);
  if (info) {
    info->size = sizeof(PluginInfo);
    info->versionMajor = 1;
    info->versionMinor = 1;
    info->name = HostText{kName, sizeof kName - 1};
    info->version = HostText{kVersion, sizeof CORVANE_VERSION_STRING - 1};
    info->displayName = HostText{kName, sizeof kName - 1};
  }
  return true;
}

// Needs a non-null host, such as a table that takeHostTable accepted. A missing registerTick
// counts as status 1, and a non-zero status is handed back before the keyboard starts, so a failed
// registration leaves no keyboard hook running from here.
std::int32_t startPlugin(const HostTable* host) {
  notePluginFolder();
  loadNativeGuard();
  findScriptsFolder();

  tickHandle = 0;
  std::int32_t status = host->registerTick ? host->registerTick(host->context, onGameTick, 0, &tickHandle) : 1;
  if (status != 0) return status;
  if (keyboardHooks.start) keyboardRunning = keyboardHooks.start();
  hostLog(kStartingLine);
  return kInitLoaded;
}

void host::install() {
  registerPointLister(listHostPoints);
  registerHostCommands();
  registerHudCommands();
  registerKeyboard();
  registerSettingsCommands();
  registerQueryCommands();
  registerUiCommands();
  registerGameUiCommands();
  registerVoiceCommands();
  registerVehicleCommands();
  registerFrameWork(FrameSection::ModBus, modBusStep);
  // Beside the companion upkeep that comes with the companions: resolved on the first upkeep pass.
  registerFrameWork(FrameSection::CompanionUpkeep, resolveTextLabelNatives, SectionPoint::Beside);
}

void registerUnloadStep(void (*step)()) {
  for (auto*& slot : unloadSteps) {
    // Slots fill from the front, so a step already listed is met before the first free slot and is
    // not added twice.
    if (slot == step || !slot) {
      slot = step;
      return;
    }
  }
}

// The order matters: the unload steps run first, before the link is dropped and the host table
// cleared. Clearing the table comes last, and from then on onGameTick returns at its first test.
// tickHandle and keyboardRunning are reset on the way, so a second call neither unregisters the
// tick nor stops the keyboard again.
CORVANE_EXPORT void vise_plugin_shutdown(const HostTable* host) {
  driverState().loadedNoticeShown = false;
  for (auto* step : unloadSteps)
    if (step) step();
  if (host && host->unregisterTick && tickHandle != 0) host->unregisterTick(host->context, tickHandle);
  tickHandle = 0;
  if (keyboardRunning && keyboardHooks.stop) keyboardHooks.stop();
  keyboardRunning = false;
  dropLink(nullptr);
  // The host may unload the library next: no handler of ours may stay behind, and its table may go.
  unloadNativeGuard();
  setHostTable(nullptr);
}

}  // namespace corvane::plugin
