/*
 * Runs the phone pages of the HUD: the contact list and the message threads, with their keys,
 * their actions on the message store and their drawing. Keys enter through keyPhone, which picks
 * the handler for the open page; handlers change the shared page state under the UI lock and end
 * by marking the HUD dirty. Lists are built from the store before the lock is taken and then
 * swapped in, and sending runs on a background task. drawPhone reads the same state and paints the
 * frame, then the page on top of the stack.
 */
#include "program/ui/phone.h"

#include <fmt/format.h>

#include "platform/localtime.h"
#include "program/actions/gestures/emotefix.h"
#include "program/base/background.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/memory/relations.h"
#include "program/npcs/phonenumbers.h"
#include "program/phone/group_replies.h"
#include "program/phone/groups.h"
#include "program/phone/store.h"
#include "program/phone/text_tools.h"
#include "program/phone/texting.h"
#include "program/ui/frame.h"
#include "program/ui/notices.h"
#include "program/ui/pages.h"
#include "program/ui/subtitles.h"

namespace corvane::ui {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kBackspace = 8, kTab = 9, kEnter = 13, kEsc = 27, kUp = 38, kDown = 40, kDelete = 46;
// Counted in code points, since the draft is kept as UTF-32. Only single typed characters are
// checked against it; a name inserted from the mention list is not.
constexpr std::size_t kTypedMax = 300;

// Builds a list row that is an action rather than a person. Its key is what pickRow and
// isSpecialRow recognise, and its label and level become the second line.
phone::Contact specialRow(std::string key, std::string name, std::string label, std::string level) {
  phone::Contact row;
  row.Key = std::move(key);
  row.Name = std::move(name);
  row.Label = std::move(label);
  row.Level = std::move(level);
  return row;
}

// Must name the same keys that phoneList gives its action rows. A key left out here would let
// Delete treat that row as a contact to remove.
bool isSpecialRow(std::string_view key) {
  return key == "newgroup" || key == "addnum" || key == "archived" || key == "archback";
}

// Takes no lock of its own, so the caller has to hold the UI lock. A page without a stored
// selection counts as being on row 0.
int selOf(const UiState& state, Page page) {
  auto it = state.pageSel.find(page);
  return it == state.pageSel.end() ? 0 : it->second;
}

// Takes the UI lock for the read, so it must be called without it.
bool archivedNow() {
  std::lock_guard lock(uiState().mutex);
  return phonePages().phoneArchived;
}

// Rebuilds the rows for the list now shown and stores them; the selection is left as it is.
std::vector<phone::Contact> refreshRows() {
  // The list is built before the lock is taken, so the lock is held only for the copy.
  std::vector<phone::Contact> rows = phoneList(archivedNow());
  std::lock_guard lock(uiState().mutex);
  phonePages().phoneRows = rows;
  return rows;
}

// Switches between the normal and the archived list, the selection on the first row.
void showArchived(bool archived) {
  std::vector<phone::Contact> rows = phoneList(archived);
  {
    // Flag, rows and selection change in one locked step; otherwise a reader could pair the rows
    // of one list with the heading or selection of the other.
    std::lock_guard lock(uiState().mutex);
    phonePages().phoneArchived = archived;
    phonePages().phoneRows = std::move(rows);
    uiState().pageSel[kContacts] = 0;
  }
  uiDirty();
}

// Action rows are told apart by their key, and any other key opens a thread. The number page is
// pushed on top of the list with its old digits and result cleared.
void pickRow(const phone::Contact& row) {
  if (row.Key == "archived") return showArchived(true);
  if (row.Key == "archback") return showArchived(false);
  if (row.Key == "newgroup") return openGroupEdit("");
  if (row.Key == "addnum") {
    {
      std::lock_guard lock(uiState().mutex);
      phonePages().numDigits.clear();
      phonePages().numResult.clear();
      uiState().pageStack.push_back(kAddNumber);
    }
    uiDirty();
    return;
  }
  openThread(row.Key);
}

// Deleting takes two presses on the same row. The first arms it and shows a prompt, the second
// within 4 seconds carries it out. The match is by key and not by position, so a list that shifts
// in between cannot redirect the deletion to another row.
void deletePress(const std::vector<phone::Contact>& rows) {
  int sel = 0;
  {
    std::lock_guard lock(uiState().mutex);
    sel = selOf(uiState(), kContacts);
  }
  // Covers a stored selection that no longer fits the current rows.
  if (sel < 0 || sel >= static_cast<int>(rows.size())) return;
  const phone::Contact& row = rows[static_cast<std::size_t>(sel)];
  if (isSpecialRow(row.Key)) return;
  PendingDelete& pending = pendingDelete();
  SystemTime now = clock().now();
  // A different row or a gap over 4 seconds arms again: a press at 0 s and one at 3.5 s delete,
  // while one at 5 s only renews the prompt.
  if (pending.key != row.Key || now - pending.at > 4s) {
    pending.key = row.Key;
    pending.at = now;
    std::string what =
        isGroupKey(row.Key) ? "delete the group \"" + row.Name + "\"" : "remove " + row.Name + " from contacts";
    setStatus("Press Delete again to " + what, 4);
    uiDirty();
    return;
  }
  // Disarmed before acting, so another press needs a new confirmation even when the deletion
  // fails.
  pending.key.clear();
  Result<void> done = isGroupKey(row.Key) ? phone::deleteGroup(row.Key) : phone::removeContact(row.Key);
  if (!done) setStatus(done.error().message, 4);
  std::vector<phone::Contact> fresh = phoneList(archivedNow());
  {
    std::lock_guard lock(uiState().mutex);
    int count = static_cast<int>(fresh.size());
    phonePages().phoneRows = std::move(fresh);
    int& at = uiState().pageSel[kContacts];
    // Removing the last of 9 rows moves the selection from 8 to 7. The result cannot go below 0,
    // because phoneList always adds at least one action row.
    if (at >= count) at = count - 1;
  }
  uiDirty();
}

// Rebuilds the rows on each key, so that the selection is applied to the current list.
void keyContacts(std::int64_t vk) {
  std::vector<phone::Contact> rows = refreshRows();
  bool archived = archivedNow();
  // In the archive Backspace returns to the normal list, while Esc closes the phone from either.
  // Both keys are handled before keyList, whose own branches for them are not reached from here.
  if (vk == kBackspace && archived) return showArchived(false);
  if (vk == kBackspace || vk == kEsc) {
    {
      std::lock_guard lock(uiState().mutex);
      // Reset so that the phone opens on the normal list next time.
      phonePages().phoneArchived = false;
    }
    return closeMenu();
  }
  if (vk == kDelete) return deletePress(rows);
  // keyList checks the upper bound only, so the callback guards against a negative index as well.
  keyList(kContacts, static_cast<int>(rows.size()), vk, [&](int sel) {
    if (sel >= 0 && sel < static_cast<int>(rows.size())) pickRow(rows[static_cast<std::size_t>(sel)]);
  });
}

// Sends a typed text; on a task of its own so that the key handler never waits for the store.
void startSend(const std::string& key, const std::string& text) {
  // Key and text are captured by copy because the task may outlive this call.
  runInBackground("phoneSend", [key, text](std::stop_token) {
    if (isGroupKey(key)) {
      std::string lower = lowerAscii(text);
      // In a group, these prefixes rename it instead of sending. The comparison is done in lower
      // case but the name is cut from the original text, so "/Name Old Friends" gives "Old
      // Friends" with its capitals. substr(6) strips "group:" from the key.
      if (lower.starts_with("/name ") || lower.starts_with("/rename ")) {
        std::string name(trimSpace(std::string_view(text).substr(text.find(' ') + 1)));
        phone::renameGroup(key.substr(6), name);
        uiDirty();
        return;
      }
    }
    Result<void> sent = isGroupKey(key) ? phone::playerTextsGroup(key, text) : phone::playerTexts(key, text, "phone");
    if (!sent) setStatus(sent.error().message, 4);
  });
}

// Runs with the UI lock already held by keyThread and must not take it. Unlike the list pages, the
// selection stops at both ends. If the group no longer exists, m is 0 and nothing can be chosen.
void keyMention(std::int64_t vk) {
  PhonePages& p = phonePages();
  std::optional<phone::PhoneGroup> group = phone::groupByKey(p.phoneThread);
  int m = group ? static_cast<int>(group->Members.size()) : 0;
  if (vk == kUp && p.mentionSel > 0) --p.mentionSel;
  else if (vk == kDown && p.mentionSel < m - 1) ++p.mentionSel;
  else if (vk == kBackspace || vk == kEsc) {
    p.mentionOpen = false;
    // Cancelling also removes the "@" that opened the list.
    if (!p.phoneTyped.empty() && p.phoneTyped.back() == U'@') p.phoneTyped.pop_back();
  } else if (vk == kTab || vk == kEnter) {
    // The "@" is already in the draft, so only the name follows: picking "Anna Bell" leaves "@Anna
    // " ready for more text.
    if (group && p.mentionSel >= 0 && p.mentionSel < m)
      p.phoneTyped +=
          codePointsOf(firstWord(phone::hrtName(group->Members[static_cast<std::size_t>(p.mentionSel)])) + " ");
    p.mentionOpen = false;
  }
}

void keyThread(std::int64_t vk, std::int64_t ch) {
  UiState& state = uiState();
  PhonePages& p = phonePages();
  // A unique_lock, because several branches must release it early before calling something that
  // takes the UI lock itself, such as openGroupEdit.
  std::unique_lock lock(state.mutex);
  bool group = isGroupKey(p.phoneThread);
  // While the mention list is open it receives every key, so Esc closes the list and not the
  // thread, and letters are not typed.
  if (p.mentionOpen) {
    keyMention(vk);
    lock.unlock();
    uiDirty();
    return;
  }
  if (vk == kTab && group) {
    // Copied while the lock is held, since the thread key may change once it is released.
    std::string id = p.phoneThread.substr(6);
    lock.unlock();
    return openGroupEdit(id);
  }
  // Esc leaves at any time, Backspace only once the draft is empty. The stack is replaced, so the
  // contact list becomes the sole page whatever lay below.
  if (vk == kEsc || (vk == kBackspace && p.phoneTyped.empty())) {
    state.pageStack = {kContacts};
    bool archived = p.phoneArchived;
    lock.unlock();
    // The rows are rebuilt without the lock, which is then taken again to store them.
    std::vector<phone::Contact> rows = phoneList(archived);
    {
      std::lock_guard again(state.mutex);
      p.phoneRows = std::move(rows);
    }
    uiDirty();
    return;
  }
  if (vk == kBackspace) {
    // There is something to remove here, because the empty case has returned above.
    p.phoneTyped.pop_back();
  } else if (vk == kUp) {
    // The scroll stops at the thread's length: beyond it nothing more would show.
    if (p.phoneScroll < static_cast<int>(phone::thread(p.phoneThread).size())) ++p.phoneScroll;
  } else if (vk == kDown) {
    if (p.phoneScroll > 0) --p.phoneScroll;
  } else if (vk == kEnter) {
    // Text and key are taken out under the lock, and the draft and scroll reset, before the send
    // starts. A draft of blanks is cleared without sending anything.
    std::string text = phone::fillLocation(trimSpace(utf8Of(p.phoneTyped)));
    p.phoneTyped.clear();
    p.phoneScroll = 0;
    std::string key = p.phoneThread;
    lock.unlock();
    if (!text.empty()) startSend(key, text);
    uiDirty();
    return;
  } else if (ch > 31 && p.phoneTyped.size() < kTypedMax) {
    // Values up to 31, including 0 for a key without a character, were filtered out by the
    // condition above.
    p.phoneTyped += static_cast<char32_t>(ch);
    // A space ends a word, so the whole draft is run through the location filler at that moment
    // and replaced by its result.
    if (ch == ' ') p.phoneTyped = codePointsOf(phone::fillLocationTyped(utf8Of(p.phoneTyped)));
    // Comes after the append, so that keyMention finds the "@" at the end of the draft when the
    // list is cancelled.
    if (ch == '@' && group) {
      p.mentionOpen = true;
      p.mentionSel = 0;
    }
  }
  lock.unlock();
  uiDirty();
}

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string deathDate(const corvane::Time& at) {
  // The day is taken in the player's local time zone, not in UTC.
  std::tm local = platform::localTime(std::chrono::system_clock::to_time_t(at.at()));
  // tm_mon counts from 0, so 2 with day 5 gives "Mar 5". The remainder keeps the index inside the
  // table.
  return fmt::format("{} {}", kMonths[local.tm_mon % 12], local.tm_mday);
}

void drawList(Frame& frame, const UiState& state, const PhonePages& p) {
  frame.textB(0xFFFFFFFF, 0, p.phoneArchived ? "Archived" : "Messages", 0.79, 0.407, 0.028);
  int sel = selOf(state, kContacts);
  // Seven rows fit. Once the selection passes the seventh, the window moves so that it stays on
  // the bottom line: selection 9 shows rows 3 to 9.
  int first = sel >= 7 ? sel - 6 : 0;
  int count = static_cast<int>(p.phoneRows.size());
  for (int j = first; j < count && j < first + 7; ++j) {
    const phone::Contact& row = p.phoneRows[static_cast<std::size_t>(j)];
    double b = 0.457 + 0.064 * (j - first);
    if (j == sel) frame.rect(0.778, b - 0.004, 0.188, 0.064, 0x2B3644F2);
    frame.image(0.786, b + 0.004, 0.026, 0, 0xFF, avatarFor(row.Key));
    frame.text(0xFFFFFFFF, 0, truncate(row.Name, 22), 0.82, b + 0.004, 0.019);
    std::uint32_t colour = row.Typing ? 0x8CF0A8FF : 0x9AA4B2FF;
    // Set after the typing colour, so unread messages win when both apply.
    if (row.Unread > 0) colour = 0xE8ECF2FF;
    frame.text(colour, 0, truncate(phoneText(rowSecondLine(row)), 27), 0.82, b + 0.032, 0.015);
    if (row.Unread > 0) {
      frame.rect(0.942, b + 0.006, 0.016, 0.026, 0x5DE0C9FF);
      frame.text(0xFFFFFFFF, 1, std::to_string(row.Unread), 0.95, b + 0.009, 0.016);
    }
    frame.rect(0.82, b + 0.058, 0.138, 0.001, 0x2A2F3AFF);
  }
  frame.text(0x9CA3AFFF, 1, "Enter: open  -  Del: remove  -  Backspace: close", 0.872, 0.923, 0.014);
}

// The messages from the newest up, each stopping when it would pass the header.
void drawMessages(Frame& frame, const PhonePages& p, bool group) {
  std::vector<phone::PhoneMsg> list = phone::stamped(phone::thread(p.phoneThread));
  // Lower limit for the next bubble, just above the input box that starts at 0.875. Each message
  // drawn moves it up.
  double bottom = 0.863;
  if (phone::isTyping(p.phoneThread)) {
    frame.rect(0.788, 0.829, 0.04, 0.03, 0x2C2F37FF);
    frame.text(0xC8CED8FF, 1, "...", 0.808, 0.833, 0.018);
    // The typing bubble takes the lowest place, so the messages start above it.
    bottom = 0.829;
  }
  // Scrolling skips the newest messages: with 10 messages and a scroll of 2 the first one drawn is
  // index 7. The signed index matters, as a scroll equal to the length starts at -1 and draws
  // nothing.
  for (long i = static_cast<long>(list.size()) - p.phoneScroll - 1; i >= 0; --i) {
    const phone::PhoneMsg& msg = list[static_cast<std::size_t>(i)];
    std::string text = phoneText(msg.Text);
    // Added before wrapping so that the name counts towards the line length.
    if (group && msg.From == "npc") text = firstWord(phone::hrtName(msg.Who)) + ": " + text;
    std::vector<std::string> lines = rpLines(wrap(text, 24));
    // Padding plus 0.023 for each line: three lines take 0.014 + 0.069 = 0.083. Action lines add
    // to it below.
    double h = 0.014 + 0.023 * static_cast<double>(lines.size());
    std::vector<std::string> actions;
    if (!msg.Action.empty()) {
      actions = wrap(actionText(msg.Action), 30);
      h += 0.023 * static_cast<double>(actions.size());
    }
    // Room for a time stamp, reserved only at the start of a run. A message with the same sender
    // kind and stamp as the one before it gets none, so the time is not repeated.
    double s = 0;
    if (msg.From != "event" && !msg.Stamp.empty()) {
      if (i == 0 || list[static_cast<std::size_t>(i - 1)].From != msg.From ||
          list[static_cast<std::size_t>(i - 1)].Stamp != msg.Stamp)
        s = 0.018;
    }
    // Checked before anything of the message is drawn. The header ends at 0.457, so a bubble that
    // would reach above 0.467 is left out whole, along with all older ones.
    if (bottom - h - s < 0.467) break;
    double w = 0;
    for (const auto& line : lines) w = std::max(w, textW(line, 0.016));
    double top = bottom - 0.01 - h;
    bottom = top;
    // Events are centred plain lines without a bubble or stamp; their space was already taken from
    // bottom above.
    if (msg.From == "event") {
      for (std::size_t k = 0; k < lines.size(); ++k)
        frame.text(0x9CA3AFFF, 1, lines[k], 0.872, top + 0.007 + 0.023 * static_cast<double>(k), 0.0144);
      continue;
    }
    w += 0.018;
    bool mine = msg.From == "player";
    std::uint32_t bubble = mine ? 0x2B7BF0FF : 0x2C2F37FF;
    std::uint32_t ink = mine ? 0xFFFFFFFF : 0xE8ECF2FF;
    // The player's bubbles are aligned by their right edge at 0.956, the others by their left edge
    // at 0.788. The width includes the 0.009 margin on both sides.
    double x = mine ? 0.956 - w : 0.788;
    if (s > 0) {
      frame.text(0x9CA3AFFF, mine ? 2 : 0, msg.Stamp, mine ? 0.954 : 0.79, top - 0.016, 0.011);
      // The next older message must also clear the stamp: one line without actions from 0.863 puts
      // top at 0.816, and the stamp moves the limit to 0.798.
      bottom = top - s;
    }
    frame.rect(x, top, w, h, bubble);
    for (std::size_t k = 0; k < lines.size(); ++k)
      frame.text(ink, 0, lines[k], x + 0.009, top + 0.007 + 0.023 * static_cast<double>(k), 0.016);
    for (std::size_t k = 0; k < actions.size(); ++k)
      frame.text(0x8CF0A8FF, 0, actions[k], x + 0.009, top + 0.007 + 0.023 * static_cast<double>(lines.size() + k),
                 0.013);
  }
}

void drawThread(Frame& frame, const PhonePages& p, SystemTime now) {
  std::optional<phone::PhoneGroup> group = phone::groupByKey(p.phoneThread);
  bool isGroup = group.has_value();
  frame.rect(0.778, 0.401, 0.188, 0.056, 0x1B1E26FF);
  frame.image(0.786, 0.407, 0.024, 0, 0xFF, isGroup ? uiIcon("people") : avatarFor(p.phoneThread));
  frame.text(0xFFFFFFFF, 0, truncate(threadTitle(p.phoneThread), 21), 0.818, 0.409, 0.02);
  frame.text(0x9CA3AFFF, 0, truncate(threadSubtitle(p.phoneThread), 30), 0.818, 0.434, 0.014);
  frame.rect(0.784, 0.875, 0.176, 0.04, 0x262A34FF);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // Blinks by the wall clock, changing every half second: 1200 ms gives step 2 and a blank, 1700
  // ms gives step 3 and the bar.
  std::string caret = (ms / 500) % 2 != 0 ? "|" : " ";
  if (p.phoneTyped.empty()) {
    frame.text(0x7D8696FF, 0, "Text message" + caret, 0.792, 0.886, 0.016);
  } else {
    std::u32string_view shown = p.phoneTyped;
    // Keeps the last 26 code points, so the end being typed stays visible. Cutting in UTF-32
    // cannot split a character's bytes.
    if (shown.size() > 26) shown = shown.substr(shown.size() - 26);
    frame.text(0xFFFFFFFF, 0, utf8Of(shown) + caret, 0.792, 0.886, 0.016);
  }
  frame.text(
      0x9CA3AFFF, 1,
      isGroup ? "@: mention - Tab: name & members - /name X" : "Enter: send  -  Up/Down: scroll  -  Backspace: back",
      0.872, 0.923, 0.013);
  drawMessages(frame, p, isGroup);
  if (p.phoneScroll > 0) frame.text(0x9CA3AFFF, 1, fmt::format("({} newer below)", p.phoneScroll), 0.872, 0.465, 0.013);
  if (p.mentionOpen && group) {
    double m = static_cast<double>(group->Members.size());
    // The box grows upwards from the input line with the number of members: three give a height of
    // 0.096 and a top of 0.773. It is drawn after the messages so that it lies over them.
    double e = 0.012 + 0.028 * m;
    double top = 0.875 - e - 0.006;
    frame.rect(0.788, top, 0.168, e, 0x20242EFF);
    for (std::size_t k = 0; k < group->Members.size(); ++k) {
      double y = top + 0.006 + 0.028 * static_cast<double>(k);
      if (static_cast<int>(k) == p.mentionSel) frame.rect(0.788, y - 0.002, 0.168, 0.028, 0x2B3644F2);
      frame.text(0xFFFFFFFF, 0, "@" + truncate(phone::hrtName(group->Members[k]), 22), 0.798, y + 0.003, 0.016);
    }
  }
}

}  // namespace

// Shared by the key handlers and the drawing. Access to it belongs under the UI lock.
PhonePages& phonePages() { return part<PhonePages>(); }
PendingDelete& pendingDelete() { return part<PendingDelete>(); }

// Flattens a message to one line: outer blanks go and each inner run of white space becomes one
// space, so "a \n b" gives "a b". The space is written only when another character follows. Other
// bytes pass unchanged, which keeps UTF-8 intact.
std::string phoneText(std::string_view text) {
  std::string out;
  bool space = false;
  for (char c : trimSpace(text)) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      space = true;
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

std::string actionText(std::string action) {
  for (std::size_t at = action.find("MeetPlayer: "); at != std::string::npos; at = action.find("MeetPlayer: ", at)) {
    // The search text is 12 characters long and its replacement 11, which is why the position
    // moves on by 11, past the new text.
    action.replace(at, 12, "Meeting at ");
    at += 11;
  }
  return action;
}

// The prefix has six characters, and the places that use substr(6) to get the group's id depend on
// that.
bool isGroupKey(std::string_view key) { return key.starts_with("group:"); }

std::string memberNames(const std::vector<std::string>& keys) {
  std::string out;
  for (const auto& key : keys) {
    if (!out.empty()) out += ", ";
    out += phone::hrtName(key);
  }
  return out;
}

// The added " x" guarantees a word to return: "Anna Bell" gives "Anna", while an empty or blank
// name gives "x". The view points into the padded copy, so the result is copied out before that
// goes.
std::string firstWord(std::string_view name) {
  std::string padded = std::string(name) + " x";
  std::string_view rest = trimSpace(padded);
  return std::string(rest.substr(0, rest.find_first_of(" \t\n\r")));
}

// Typing comes first, then the last message; a row with neither, such as an action row, shows its
// label and level.
std::string rowSecondLine(const phone::Contact& row) {
  if (row.Typing) return "typing...";
  if (!row.Last.empty()) return row.Last;
  return row.Label + " - " + row.Level;
}

// An unknown key gives an empty title.
std::string threadTitle(const std::string& key) {
  if (std::optional<phone::PhoneGroup> group = phone::groupByKey(key)) return group->Name;
  std::optional<npcs::NPC> person = phone::personByKey(key);
  return person ? person->Name : std::string();
}

// Groups list the player first, who is not among the stored members. A dead contact shows the date
// of death instead of the number and the relation.
std::string threadSubtitle(const std::string& key) {
  if (std::optional<phone::PhoneGroup> group = phone::groupByKey(key)) return "You, " + memberNames(group->Members);
  std::optional<npcs::NPC> person = phone::personByKey(key);
  if (person && person->Deceased) return "Died " + deathDate(person->DiedAt) + " - archived";
  return npcs::phoneOf(key) + " - " + memory::relationLevel(memory::getRelation(key, "player"));
}

// Builds the rows in display order: groups, contacts, then the action rows. It does not take the
// UI lock itself, and callers run it before locking.
std::vector<phone::Contact> phoneList(bool archived) {
  std::vector<phone::Contact> rows;
  if (archived) {
    rows = phone::archivedContacts();
    rows.push_back(specialRow("archback", "< Back to messages", "Archived", "chats with people who died"));
    return rows;
  }
  for (const phone::PhoneGroup& group : phone::groupList()) {
    phone::Contact row;
    row.Key = phone::groupThreadKey(group);
    row.Name = group.Name;
    row.Label = "Group";
    // Plus one for the player, so three members read "4 people".
    row.Level = fmt::format("{} people", group.Members.size() + 1);
    std::vector<phone::PhoneMsg> msgs = phone::thread(row.Key);
    // Only messages from characters can be unread; the player's own and events do not count.
    for (const auto& msg : msgs)
      if (msg.From == "npc" && !msg.Read) ++row.Unread;
    if (!msgs.empty()) {
      const phone::PhoneMsg& newest = msgs.back();
      row.Last = newest.From == "npc" ? firstWord(phone::hrtName(newest.Who)) + ": " + newest.Text : newest.Text;
      row.LastTime = newest.Time;
    }
    row.Typing = phone::isTyping(row.Key);
    rows.push_back(std::move(row));
  }
  for (auto& contact : phone::contacts()) rows.push_back(std::move(contact));
  rows.push_back(specialRow("newgroup", "+ New group", "Group chat", "pick 2+ contacts"));
  rows.push_back(specialRow("addnum", "+ Add contact by number", "Contacts", "type the number"));
  // The archive row appears only when there is something in it.
  std::size_t archivedCount = phone::archivedContacts().size();
  if (archivedCount > 0)
    rows.push_back(
        specialRow("archived", fmt::format("Archived chats ({})", archivedCount), "Archived", "people who died"));
  return rows;
}

void openPhone() {
  std::vector<phone::Contact> rows = phoneList(archivedNow());
  ConfigRef config = C();
  {
    UiState& state = uiState();
    std::lock_guard lock(state.mutex);
    // The flag pairs with closeMenu, which sends the stop only if it is set. Opening again while
    // the animation runs does not start a second one, and with the setting off neither command is
    // sent.
    if (!state.phoneAnimOn && config->PhoneAnim) {
      state.phoneAnimOn = true;
      sendCmd(cmd::phoneAnim(actions::bestPhoneScenario()));  // never blocks
    }
    state.menuOpen = true;
    state.pageStack = {kContacts};
    int& sel = state.pageSel[kContacts];
    // The selection survives from the last visit unless the list has become too short for it.
    if (sel >= static_cast<int>(rows.size()) || sel < 0) sel = 0;
    phonePages().phoneRows = std::move(rows);
  }
  sendCmd(cmd::capture(true));
  uiDirty();
}

void openThread(const std::string& key) {
  {
    UiState& state = uiState();
    std::lock_guard lock(state.mutex);
    PhonePages& p = phonePages();
    p.phoneThread = key;
    p.phoneTyped.clear();
    p.phoneScroll = 0;
    p.mentionOpen = false;
    // When a thread is already on top, its content is switched in place, so one Backspace step
    // still leaves it. The draft is dropped either way.
    if (cur(state) != kThread) state.pageStack.push_back(kThread);
  }
  // Called after the lock is released, so the store is not entered with the UI lock held.
  phone::markRead(key);
  uiDirty();
}

// True only while that thread is the top page of an open HUD; with the group editor above it, the
// thread does not count as viewed. Takes the UI lock, so call it without.
bool phoneViewing(const std::string& key) {
  UiState& state = uiState();
  std::lock_guard lock(state.mutex);
  return state.menuOpen && cur(state) == kThread && phonePages().phoneThread == key;
}

// The contact list gets no character because nothing is typed there; the other pages need both the
// key and the code point.
void keyPhone(Page page, std::int64_t vk, std::int64_t ch) {
  switch (page) {
    case kContacts: return keyContacts(vk);
    case kThread: return keyThread(vk, ch);
    case kGroupEdit: return keyGroupEdit(vk, ch);
    case kAddNumber: return keyAddNum(vk, ch);
    default: return;
  }
}

// Paints the case, the screen and the status line first and the page after them, so the page lies
// on top. It reads state that the key handlers change under the UI lock but takes no lock itself,
// so the caller must hold it.
void drawPhone(Frame& frame, SystemTime now) {
  const UiState& state = uiState();
  const PhonePages& p = phonePages();
  frame.rect(0.772, 0.355, 0.2, 0.61, 0x08090CF6);
  frame.rect(0.778, 0.367, 0.188, 0.586, 0x14161CFF);
  frame.text(0xE8ECF2FF, 0, phone::gameClock(), 0.788, 0.375, 0.016);
  frame.text(0x9AA4B2FF, 2, "Corvane 2.1.26", 0.956, 0.375, 0.014);
  switch (cur(state)) {
    case kContacts: return drawList(frame, state, p);
    case kThread: return drawThread(frame, p, now);
    case kGroupEdit: return drawGroupEdit(frame, 0.778, 0.407, 0.188, 0.953);
    case kAddNumber: return drawAddNum(frame, now, 0.778, 0.407, 0.188, 0.953);
    default: return;
  }
}

}  // namespace corvane::ui
