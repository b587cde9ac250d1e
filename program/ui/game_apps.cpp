/*
 * Turns the phone page on top into one text model and decides when that model and the settings
 * page go out to the plug-in. During a render, under the UI lock, drawPhonePage either paints the
 * phone or stores the model in phoneView; afterwards syncGameApps copies that string and sends it
 * if it differs from lastPhoneView. Reports from the plug-in set the flags that choose between the
 * two ways, and a hello clears them until the next report. The render takes the apps lock inside
 * the UI lock; the sync lets go of the first before taking the second.
 */
#include "program/ui/game_apps.h"

#include <algorithm>

#include <fmt/format.h>

#include "program/ai/i18n.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/phone/groups.h"
#include "program/phone/store.h"
#include "program/phone/text_tools.h"
#include "program/ui/phone.h"
#include "program/ui/state.h"

namespace corvane::ui {
namespace {

using namespace std::chrono_literals;

// The thread part of the phone app model stays within these bounds whatever the thread holds.
constexpr int kModelMessages = 40;
// Counts the message rows after cleaning, plus one separator each; the scroll note, the typing
// row, the text box and the mention list come on top of it.
constexpr std::size_t kModelThreadBytes = 12000;

using Item = std::vector<std::string>;

// A selected row is marked by the case of its kind letter alone: "c" becomes "C", "r" becomes "R".
// Only ASCII letters change.
std::string pvSel(bool selected, std::string letter) {
  if (selected)
    std::transform(letter.begin(), letter.end(), letter.begin(),
                   [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
  return letter;
}

// A page without a stored selection counts as having its first row chosen.
int selOf(const UiState& state, Page page) {
  auto it = state.pageSel.find(page);
  return it == state.pageSel.end() ? 0 : it->second;
}

// Appends the rows of the open thread, oldest message first. It reads the phone pages directly, so
// the caller must hold the UI lock, as phoneViewLocked requires.
void threadRows(std::vector<Item>& rows, const PhonePages& p) {
  std::optional<phone::PhoneGroup> group = phone::groupByKey(p.phoneThread);
  if (p.phoneScroll > 0) rows.push_back({"n", fmt::format("({} newer below)", p.phoneScroll), "dim"});
  std::vector<phone::PhoneMsg> list = phone::stamped(phone::thread(p.phoneThread));
  // m is one past the newest message in view. With 50 messages and a scroll of 5 it is 45, so the
  // loop walks from index 44 down to 5, which is 40 messages. A scroll beyond the list gives 0 and
  // no messages.
  long m = std::max(0L, static_cast<long>(list.size()) - p.phoneScroll);
  std::vector<Item> taken;
  std::size_t total = 0;
  for (long i = m - 1; i >= 0 && i >= m - kModelMessages; --i) {
    const phone::PhoneMsg& msg = list[static_cast<std::size_t>(i)];
    std::string kind = msg.From == "event" ? "e" : msg.From == "player" ? "m>" : "m<";
    std::string text = phoneText(msg.Text);
    if (group && msg.From == "npc") text = firstWord(phone::hrtName(msg.Who)) + ": " + text;
    std::string stamp;
    // Only the first message of a run with the same sender and the same stamp carries the stamp.
    // The comparison uses the whole list, not just the rows taken.
    if (msg.From != "event" && !msg.Stamp.empty() &&
        (i == 0 || list[static_cast<std::size_t>(i - 1)].From != msg.From ||
         list[static_cast<std::size_t>(i - 1)].Stamp != msg.Stamp))
      stamp = msg.Stamp;
    Item row = {kind, text, stamp, msg.Action.empty() ? std::string() : actionText(msg.Action)};
    std::size_t length = pvItem(row).size();
    // Stops at the first row that does not fit instead of skipping it, so the messages shown are
    // an unbroken stretch ending at the newest one in view.
    if (total + length > kModelThreadBytes) break;
    total += length + 1;
    taken.push_back(std::move(row));
  }
  // The rows were gathered newest first so that the limits cut off the oldest ones; the model
  // wants them in reading order.
  std::reverse(taken.begin(), taken.end());
  for (auto& row : taken) rows.push_back(std::move(row));
  // The typing row belongs under the newest message, so it is left out while the player has
  // scrolled up.
  if (p.phoneScroll == 0 && phone::isTyping(p.phoneThread)) rows.push_back({"t", "", ""});
  rows.push_back({"i", utf8Of(p.phoneTyped), "Text message"});
  if (p.mentionOpen && group)
    for (std::size_t k = 0; k < group->Members.size(); ++k)
      rows.push_back({static_cast<int>(k) == p.mentionSel ? "@!" : "@", phone::hrtName(group->Members[k])});
}

}  // namespace

AppsState& appsState() { return part<AppsState>(); }

std::string pvItem(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += "\x1f";
    // Each cleaned byte becomes exactly one blank, so a field keeps its length and cannot open a
    // new field or row: "a\tb" turns into "a b". Bytes of multi-byte characters pass through
    // untouched.
    for (char c : fields[i]) out += (c == '\t' || c == '\n' || c == '\r' || (c >= 0x1d && c <= 0x1f)) ? ' ' : c;
  }
  return out;
}

void onAppBridge(bool kit, bool phone, bool hud, bool aud) {
  AppsState& apps = appsState();
  bool changed = false;
  {
    std::lock_guard lock(apps.mutex);
    // The first report after a hello counts as a change even when both flags are false, because
    // seen was cleared; the state is then logged and the UI sent again.
    changed = !apps.seen || kit != apps.kit || phone != apps.phone;
    apps.kit = kit;
    apps.phone = phone;
    apps.seen = true;
  }
  if (apps.gameAudio.exchange(aud) != aud)
    logf("NPC voices: {}", aud && C()->ViseSpatialVoices ? "DOVU's spatial audio in the game (from the speaker)"
                                                         : "Corvane.exe's own playback");
  // exchange gives back the old value in the same step, so a report that repeats the known state
  // neither logs nor resends.
  if (hudWake().hudInGame.exchange(hud) != hud) {
    logf("Corvane's HUD (subtitles, text box, phone, notices): {}",
         hud ? "drawn inside the game's frame (screenshots and streams have it)" : "Corvane's own overlay window");
    uiResend();
  }
  if (changed) {
    logf("in-game apps: settings page {}, phone app {}",
         kit ? "on the Mods page" : "not available (needs DOVU 0.4's UI kit)",
         phone ? "ready" : "not available (needs DOVU 0.4's phone_app and its overlay)");
    uiResend();
  }
}

void onAppEvent(std::string_view event) {
  if (!event.starts_with("s=")) return;
  std::string_view rest = event.substr(2);
  // Splits at the first '=' after the prefix, so the value may hold more of them: "s=name=a=b"
  // gives the key "name" and the value "a=b". Without a second '=' the event is dropped.
  std::size_t eq = rest.find('=');
  if (eq == std::string_view::npos) return;
  gameSettingChanged(std::string(trimSpace(rest.substr(0, eq))), std::string(trimSpace(rest.substr(eq + 1))));
}

void onAppHello() {
  {
    AppsState& apps = appsState();
    std::lock_guard lock(apps.mutex);
    apps.lastPhoneView = std::string(1, '\0');  // no model equals it, so the next sync sends one
    apps.kit = false;
    apps.phone = false;
    apps.seen = false;
  }
  // Forced, since the settings page may equal the last one sent while the side that just said
  // hello has not received it. The apps lock is already released here.
  sendGameSettingsPage(PageSend::Force);
}

void syncGameApps() {
  std::string view;
  {
    std::lock_guard lock(uiState().mutex);
    view = phonePages().phoneView;
  }
  AppsState& apps = appsState();
  bool send = false;
  {
    std::lock_guard lock(apps.mutex);
    // Comparing and storing under one lock makes each new model go out once. An emptied view
    // differs from the last one too, so it is also sent.
    send = view != apps.lastPhoneView;
    apps.lastPhoneView = view;
  }
  if (send) sendCmd(cmd::appPhone(view));
  SteadyTime now = clock().steadyNow();
  // The default time point lies at the epoch, so the first call tries at once; after that the page
  // is looked at no more than once a second.
  if (now > apps.nextPagePush) {
    apps.nextPagePush = now + 1s;
    sendGameSettingsPage(PageSend::IfChanged);
  }
}

bool gameSettingsPageOn() {
  AppsState& apps = appsState();
  std::lock_guard lock(apps.mutex);
  return apps.kit;
}

bool gamePhoneOn() {
  bool phone = false;
  {
    AppsState& apps = appsState();
    std::lock_guard lock(apps.mutex);
    phone = apps.phone;
  }
  return phone && C()->GamePhone;
}

void drawPhonePage(Frame& frame, SystemTime now) {
  // Only stores the model; syncGameApps sends it once the render has let go of the UI lock.
  if (gamePhoneOn()) phonePages().phoneView = phoneViewLocked(now);
  else drawPhone(frame, now);
}

// The model is a head item (title, subtitle, hint, an empty field, game clock) followed by one
// item for each row. As the clock is part of it, a new clock text alone makes syncGameApps send
// again.
std::string phoneViewLocked(SystemTime now) {
  const UiState& state = uiState();
  const PhonePages& p = phonePages();
  Page page = cur(state);
  std::vector<Item> rows;
  std::string title, sub, hint;
  if (page == kContacts) {
    title = p.phoneArchived ? "Archived" : "Messages";
    hint = "Up/Down choose \u00b7 Enter open \u00b7 Del remove \u00b7 Backspace close";
    int sel = selOf(state, kContacts);
    for (std::size_t j = 0; j < p.phoneRows.size(); ++j) {
      const phone::Contact& row = p.phoneRows[j];
      rows.push_back({pvSel(static_cast<int>(j) == sel, "c"), row.Name, phoneText(rowSecondLine(row)),
                      std::to_string(row.Unread)});
    }
  } else if (page == kThread) {
    title = threadTitle(p.phoneThread);
    sub = threadSubtitle(p.phoneThread);
    // The group hint needs a key that still resolves to a group; otherwise the thread gets the
    // hint of a single contact.
    hint = isGroupKey(p.phoneThread) && phone::groupByKey(p.phoneThread)
               ? "Enter send \u00b7 @ mention \u00b7 Tab members \u00b7 /l location \u00b7 Backspace back"
               : "Enter send \u00b7 Up/Down scroll \u00b7 /l your location \u00b7 Backspace back";
    threadRows(rows, p);
  } else if (page == kGroupEdit) {
    bool editing = !p.editGroupID.empty();
    title = editing ? "Group settings" : "New group";
    hint = "Enter: add/remove - type the name - Backspace: back";
    // The selection runs over the name row (0), the candidates (1 to n) and the button (n + 1).
    // With three candidates, 4 is the button.
    int sel = selOf(state, kGroupEdit);
    rows.push_back({pvSel(sel == 0, "r"),
                    "Name: " + (p.editName.empty() ? std::string("(type a name)") : utf8Of(p.editName)), ""});
    for (std::size_t i = 0; i < p.editCands.size(); ++i) {
      const phone::Contact& c = p.editCands[i];
      auto ticked = p.editPicked.find(c.Key);
      // A candidate with no entry in the map counts as not ticked.
      bool on = ticked != p.editPicked.end() && ticked->second;
      rows.push_back({pvSel(sel == static_cast<int>(i) + 1, "r"), std::string(on ? "[x]" : "[  ]") + " " + c.Name, ""});
    }
    rows.push_back({pvSel(sel == static_cast<int>(p.editCands.size()) + 1, "b"), editing ? "Save" : "Create group"});
  } else if (page == kAddNumber) {
    title = "Add contact";
    hint = "Numbers only - Enter: save - Backspace: back";
    rows.push_back({"f", formatPhone(utf8Of(p.numDigits)), "Phone number"});
    // The result of the last save is shown only until its deadline; a render after that leaves it
    // out.
    if (!p.numResult.empty() && now < p.numResultUntil)
      rows.push_back({"n", p.numResult, p.numResult == "Save failed" ? "warn" : "good"});
  }
  std::string model = pvItem({ai::tr(title), sub, ai::tr(hint), "", phone::gameClock()});
  for (Item& row : rows) {
    // The texts of buttons and notes are translated after the cleaning, as the game shows them.
    if ((row[0] == "b" || row[0] == "B" || row[0] == "n") && row.size() > 1) row[1] = ai::tr(pvItem({row[1]}));
    model += "\x1d";
    // Cleans the row once more, which also covers separators that a translated text might bring
    // in.
    model += pvItem(row);
  }
  return model;
}

Json appStatus() {
  AppsState& apps = appsState();
  std::lock_guard lock(apps.mutex);
  return Json{{"seen", apps.seen}, {"kit", apps.kit}, {"phone", apps.phone}};
}

}  // namespace corvane::ui
