// The storage polls: each script answers by saving one text value, "out", which the script host keeps in
// a small JSON file under .data in the scripts folder. Every 500 ms the plug-in reads the start of each
// file, checks the session tag of this start and turns what is new into messages for Corvane.exe.
#include <cstring>

#include "common/link_args.h"
#include "platform/embedded.h"
#include "plugin/host/extensions.h"
#include "plugin/host/host.h"
#include "plugin/host/host_commands.h"
#include "plugin/host/line_writer.h"
#include "plugin/host/link.h"
#include "plugin/host/mailboxes.h"
#include "plugin/scripts/scripts.h"

namespace corvane::plugin::scripts {
namespace {

constexpr std::uint64_t kReportAgainMs = 10'000;
constexpr int kRememberedTags = 8;
constexpr std::size_t kTagBytes = 48;  // 47 and a zero

struct UiPoll {
  bool reported = false;
  bool ready = false;
  std::uint64_t reportedAt = 0;
  char tags[kRememberedTags][kTagBytes] = {};
  int nextTag = 0;
};

struct AppsPoll {
  bool reported = false;
  bool kit = false, phone = false, hud = false, audio = false;
  std::uint64_t reportedAt = 0;
  char instance[24] = {};
  std::int64_t highestEvent = 0;
};

UiPoll ui;
AppsPoll apps;
char fileText[4096];
char outValue[3000];

// Reads the start of .data/<name> and takes the "out" value: after the first "out" in double quotes, the
// characters from the next double quote up to the following one, at most limit bytes. False without one.
bool readOut(const char* folder, const char* name, std::size_t readLimit, std::size_t limit) {
  TextBuffer<600> path;
  path.add(folder).add(".data").addChar(platform::kPathSeparator).add(name);
  if (path.length + 1 >= sizeof path.data) return false;
  std::size_t n = platform::readFileStart(path.data, fileText, readLimit);
  if (n == 0) return false;
  fileText[n] = '\0';
  const char* key = std::strstr(fileText, "\"out\"");
  if (!key) return false;
  const char* open = std::strchr(key + 5, '"');
  if (!open) return false;
  const char* close = std::strchr(open + 1, '"');
  if (!close) return false;
  std::size_t length = static_cast<std::size_t>(close - open - 1);
  if (length > limit) length = limit;
  std::memcpy(outValue, open + 1, length);
  outValue[length] = '\0';
  return true;
}

// Splits text in place at the bar into at most count fields, the last keeping any further bar; answers
// how many fields there are.
int splitFields(char* text, char** fields, int count) {
  int n = 0;
  fields[n++] = text;
  for (char* c = text; *c && n < count; ++c) {
    if (*c != '|') continue;
    *c = '\0';
    fields[n++] = c + 1;
  }
  return n;
}

bool tagSeen(const char* tag) {
  for (const auto& seen : ui.tags)
    if (seen[0] && std::strcmp(seen, tag) == 0) return true;
  return false;
}

// An answer is a plain integer or nothing: raw text never goes into the line.
void appendAnswer(const char* answer) {
  const char* digits = answer[0] == '-' ? answer + 1 : answer;
  std::size_t count = std::strlen(digits);
  bool plain = count > 0 && count <= 9;
  for (std::size_t i = 0; plain && i < count; ++i) plain = digits[i] >= '0' && digits[i] <= '9';
  if (plain) lineAppendInt(link::parseIntArg(answer));
  else lineAppendInt(0);
}

void handleAnswers(char* answers) {
  char* cursor = answers;
  while (char* entry = link::nextItem(cursor, ';')) {
    char* colon = std::strrchr(entry, ':');
    if (!colon) continue;
    *colon = '\0';
    char tag[kTagBytes];
    copyTextBounded(tag, entry, sizeof tag);
    if (tagSeen(tag)) continue;
    copyTextBounded(ui.tags[ui.nextTag], tag, kTagBytes);
    ui.nextTag = (ui.nextTag + 1) % kRememberedTags;
    lineBegin(link::MessageType::UiAnswer);
    lineAppendKey("req");
    lineAppendString(tag);
    lineAppendKey("a");
    appendAnswer(colon + 1);
    lineAppendChar('}');
    lineSend();
  }
}

}  // namespace

void pollUiStorage() { pollUiStorageIn(scriptsFolder()); }
void pollAppsStorage() { pollAppsStorageIn(scriptsFolder()); }

void pollUiStorageIn(const char* folder) {
  // Until the program is connected a report or an answer would be lost while counted as sent: the bridge
  // would seem down for the first 10 s, and an answer's tag would be taken as passed on.
  if (!linkOpen()) return;
  if (!folder[0] || !readOut(folder, "corvane_ui.json", 2047, 1599)) return;
  char* fields[5];
  int count = splitFields(outValue, fields, 5);
  if (count < 4 || std::strcmp(fields[0], uiSessionTag()) != 0) return;
  bool ready = fields[1][0] == '1';
  std::uint64_t now = nowMs();
  if (!ui.reported || ready != ui.ready || now - ui.reportedAt >= kReportAgainMs) {
    ui.reported = true;
    ui.ready = ready;
    ui.reportedAt = now;
    setGameUiReady(ready);
    lineBegin(link::MessageType::UiBridge);
    lineAppendBoolField("ready", ready);
    lineAppendBoolField("hint", !hintBoxOff());
    lineAppendKey("status");
    lineAppendString(count > 4 ? fields[4] : "");
    lineAppendChar('}');
    lineSend();
  }
  handleAnswers(fields[3]);
}

void pollAppsStorageIn(const char* folder) {
  // As for the UI bridge: nothing is taken as passed on before the program is connected.
  if (!linkOpen()) return;
  if (!appsBridgeOn() || !folder[0] || !readOut(folder, "corvane_apps.json", 4095, 2999)) return;
  char* fields[6];
  int count = splitFields(outValue, fields, 6);
  if (count < 6 || std::strcmp(fields[0], appsSessionTag()) != 0) return;
  char instance[24];
  copyTextBounded(instance, fields[1], sizeof instance);
  if (std::strcmp(instance, apps.instance) != 0) {
    copyTextBounded(apps.instance, instance, sizeof apps.instance);
    apps.highestEvent = 0;  // a restarted script counts its events from 1 again
  }
  bool kit = fields[2][0] == '1';
  bool phone = fields[3][0] == '1';
  bool hud = fields[4][0] == '1';
  bool audio = fields[4][0] != '\0' && fields[4][1] == 'a';
  std::uint64_t now = nowMs();
  if (!apps.reported || kit != apps.kit || phone != apps.phone || hud != apps.hud || audio != apps.audio ||
      now - apps.reportedAt >= kReportAgainMs) {
    apps.reported = true;
    apps.kit = kit;
    apps.phone = phone;
    apps.hud = hud;
    apps.audio = audio;
    apps.reportedAt = now;
    lineBegin(link::MessageType::AppBridge);
    lineAppendBoolField("kit", kit);
    lineAppendBoolField("phone", phone);
    lineAppendBoolField("hud", hud);
    lineAppendBoolField("aud", audio);
    lineAppendChar('}');
    lineSend();
  }
  std::int64_t before = apps.highestEvent;
  std::int64_t highest = -1;
  char* cursor = fields[5];
  while (char* entry = link::nextItem(cursor, ';')) {
    char* colon = std::strchr(entry, ':');
    if (!colon) continue;
    *colon = '\0';
    float value = link::parseFloatArg(entry);
    if (!(value > -1e15f && value < 1e15f)) continue;  // no number an event could carry
    auto number = static_cast<std::int64_t>(value);
    if (number > highest) highest = number;
    if (number <= before) continue;
    lineBegin(link::MessageType::AppEv);
    lineAppendKey("e");
    lineAppendString(colon + 1);
    lineAppendChar('}');
    lineSend();
  }
  if (highest >= 0) apps.highestEvent = highest;
}

bool appsScriptDrawsHud() { return apps.hud; }

}  // namespace corvane::plugin::scripts
