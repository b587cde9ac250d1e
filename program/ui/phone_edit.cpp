// The group edit and add-number pages of the heads-up phone: they only gather input; the group
// operations are the phone store's, the contact flag the relations' and persistence the NPC store's.
#include <fmt/format.h>

#include "program/base/background.h"
#include "program/base/text.h"
#include "program/memory/relations.h"
#include "program/npcs/persistent.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/phonenumbers.h"
#include "program/phone/groups.h"
#include "program/phone/store.h"
#include "program/ui/frame.h"
#include "program/ui/pages.h"
#include "program/ui/phone.h"
#include "program/ui/subtitles.h"

namespace corvane::ui {
namespace {

using namespace std::chrono_literals;

// These are virtual-key codes and are compared with vk only. Typed characters arrive separately in
// ch, so a typed '&', whose character code is also 38, isn't mistaken for Up.
constexpr std::int64_t kBackspace = 8, kEnter = 13, kEsc = 27, kUp = 38, kDown = 40;
constexpr std::size_t kNameMax = 40, kDigitsMax = 11;

void dropTop() { pop(); }

// Copies the form under the UI lock and works on the copies after releasing it, because openThread
// must not be called with that lock held. A non-empty group id means an edit, an empty one a
// creation.
void saveGroup() {
  std::string id, name;
  std::vector<std::string> members;
  {
    std::lock_guard lock(uiState().mutex);
    PhonePages& p = phonePages();
    id = p.editGroupID;
    name = utf8Of(p.editName);
    // Walks the candidates and not the tick map, so the members come out in list order. A contact
    // ticked and unticked again stays in the map as false, hence the test of the value.
    for (const auto& c : p.editCands) {
      auto it = p.editPicked.find(c.Key);
      if (it != p.editPicked.end() && it->second) members.push_back(c.Key);
    }
  }
  if (!id.empty()) {
    // An edit saved with nobody ticked leaves the stored members alone and still applies the name.
    if (!members.empty()) phone::setGroupMembers(id, members);
    phone::renameGroup(id, name);
    dropTop();
    return;
  }
  Result<phone::PhoneGroup> made = phone::createGroup(name, members);
  if (!made) {
    // A failed creation leaves the page and its input in place, so the player can change them and
    // press Enter again.
    setStatus(made.error().message, 4);
    uiDirty();
    return;
  }
  {
    std::lock_guard lock(uiState().mutex);
    uiState().pageStack = {kContacts};
  }
  openThread(phone::groupThreadKey(*made));
}

// The result stays "Save failed" unless somebody has this number and at least 7 digits were typed.
// Persisting runs in the background so that the key handler doesn't wait; "Saved" therefore
// reports the contact flag, not a finished persist.
void saveNumber() {
  std::string number;
  {
    std::lock_guard lock(uiState().mutex);
    number = utf8Of(phonePages().numDigits);
  }
  std::string result = "Save failed";
  std::optional<npcs::NPC> person = npcs::npcByPhone(number);
  if (person && number.size() >= 7) {
    std::string key = !person->ID.empty() ? person->ID : person->Key;
    memory::setContact(key);
    std::string reason = npcs::playerName() + " saved their number";
    runInBackground("persistSavedNumber", [key, reason](std::stop_token) { (void)npcs::persistNPC(key, reason); });
    result = "Saved: " + person->Name + " " + person->Phone;
  }
  {
    std::lock_guard lock(uiState().mutex);
    PhonePages& p = phonePages();
    p.numResult = result;
    p.numResultUntil = clock().now() + 4s;
    // Digits that failed stay for correction. The text doubles as the success flag here and in
    // drawAddNum, so a new wording has to be changed in all three places.
    if (result != "Save failed") p.numDigits.clear();
  }
  uiDirty();
}

}  // namespace

// A typed eleventh digit makes the grouping disappear again.
std::string formatPhone(std::string_view digits) {
  if (digits.size() != 10) return std::string(digits);
  return fmt::format("({}) {}-{}", digits.substr(0, 3), digits.substr(3, 3), digits.substr(6));
}

void openGroupEdit(const std::string& id) {
  // Fetched before the UI lock is taken, so rendering doesn't wait for this store call.
  std::vector<phone::Contact> cands = phone::contacts();
  {
    UiState& state = uiState();
    std::lock_guard lock(state.mutex);
    PhonePages& p = phonePages();
    p.editGroupID = id;
    p.editCands = std::move(cands);
    p.editPicked.clear();
    p.editName.clear();
    if (!id.empty()) {
      if (std::optional<phone::PhoneGroup> group = phone::groupByKey("group:" + id)) {
        p.editName = codePointsOf(group->Name);
        for (const auto& member : group->Members) p.editPicked[member] = true;
      }
    }
    state.pageSel[kGroupEdit] = 0;
    state.pageStack.push_back(kGroupEdit);
  }
  uiDirty();
}

void keyGroupEdit(std::int64_t vk, std::int64_t ch) {
  UiState& state = uiState();
  std::unique_lock lock(state.mutex);
  PhonePages& p = phonePages();
  // Row 0 is the name, rows 1 to n are the candidates and n + 1 is the save button. With 3
  // candidates, sel 2 stands for editCands[1] and sel 4 saves.
  int& sel = state.pageSel[kGroupEdit];
  int n = static_cast<int>(p.editCands.size());
  // Backspace deletes a letter only on the name row with text in it, and otherwise leaves the
  // page. The pop_back further down relies on this test for a non-empty name.
  if (vk == kEsc || (vk == kBackspace && (sel > 0 || p.editName.empty()))) {
    lock.unlock();
    return dropTop();
  }
  if (vk == kEnter && (sel == 0 || sel == n + 1)) {
    // saveGroup locks the same mutex, so it has to be released first.
    lock.unlock();
    return saveGroup();
  }
  if (vk == kBackspace) {
    p.editName.pop_back();
  } else if (vk == kUp) {
    if (sel > 0) --sel;
  } else if (vk == kDown) {
    if (sel < n + 1) ++sel;
  } else if (vk == kEnter) {
    // Rows 0 and n + 1 were handled above, so sel - 1 is a valid index. A key not yet in the map
    // is inserted as false and turns true with this press.
    bool& ticked = p.editPicked[p.editCands[static_cast<std::size_t>(sel - 1)].Key];
    ticked = !ticked;
  } else if (ch >= 32 && sel == 0 && p.editName.size() < kNameMax) {
    p.editName += static_cast<char32_t>(ch);
  }
  lock.unlock();
  uiDirty();
}

void keyAddNum(std::int64_t vk, std::int64_t ch) {
  UiState& state = uiState();
  std::unique_lock lock(state.mutex);
  PhonePages& p = phonePages();
  if (vk == kEsc || (vk == kBackspace && p.numDigits.empty())) {
    lock.unlock();
    return dropTop();
  }
  if (vk == kEnter) {
    lock.unlock();
    return saveNumber();
  }
  if (vk == kBackspace) p.numDigits.pop_back();
  else if (ch >= '0' && ch <= '9' && p.numDigits.size() < kDigitsMax) p.numDigits += static_cast<char32_t>(ch);
  lock.unlock();
  uiDirty();
}

void drawGroupEdit(Frame& frame, double x, double y, double w, double bottom) {
  const UiState& state = uiState();
  const PhonePages& p = phonePages();
  auto it = state.pageSel.find(kGroupEdit);
  int sel = it == state.pageSel.end() ? 0 : it->second;
  int n = static_cast<int>(p.editCands.size());
  bool editing = !p.editGroupID.empty();
  frame.textB(0xFFFFFFFF, 0, editing ? "Group settings" : "New group", x + 0.012, y, 0.024);
  double y1 = y + 0.042;
  if (sel == 0) frame.rect(x, y1 - 0.004, w, 0.034, 0x2B3644F2);
  frame.text(0x5DE0C9FF, 0, "Name: ", x + 0.012, y1, 0.016);
  frame.text(0xFFFFFFFF, 0, p.editName.empty() ? std::string("(type a name)") : truncate(utf8Of(p.editName), 24),
             x + 0.012 + textW("Name: ", 0.016), y1, 0.016);
  double y2 = y1 + 0.034;
  int visible = static_cast<int>((bottom - 0.08 - y2) / 0.034);
  // Scrolls just far enough to keep the selection on the last visible row. With 10 visible, sel 10
  // still starts at candidate 0, while sel 11 starts at 1 and shows candidates 1 to 10.
  int first = sel - 1 < visible ? 0 : sel - visible;
  for (int i = first; i < n && i < first + visible; ++i) {
    double yi = y2 + 0.034 * (i - first);
    const phone::Contact& c = p.editCands[static_cast<std::size_t>(i)];
    if (sel == i + 1) frame.rect(x, yi - 0.004, w, 0.034, 0x2B3644F2);
    auto ticked = p.editPicked.find(c.Key);
    frame.text(0x5DE0C9FF, 0, ticked != p.editPicked.end() && ticked->second ? "[x]" : "[  ]", x + 0.012, yi, 0.016);
    frame.text(0xE8ECF2FF, 0, truncate(c.Name, 22), x + 0.04, yi, 0.016);
  }
  double yb = bottom - 0.075;
  if (sel == n + 1) frame.rect(x, yb - 0.004, w, 0.034, 0x2B3644F2);
  frame.textB(0x8CF0A8FF, 1, editing ? "Save" : "Create group", x + w / 2, yb, 0.017);
  frame.text(0x9CA3AFFF, 1, "Enter: add/remove - type the name - Backspace: back", x + w / 2, bottom - 0.03, 0.012);
}

void drawAddNum(Frame& frame, SystemTime now, double x, double y, double w, double bottom) {
  const PhonePages& p = phonePages();
  frame.textB(0xFFFFFFFF, 0, "Add contact", x + 0.012, y, 0.024);
  frame.rect(x + 0.006, y + 0.06, w - 0.012, 0.044, 0x262A34FF);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // The caret changes every half second: 1200 ms gives 2, hidden, and 1700 ms gives 3, shown.
  std::string caret = (ms / 500) % 2 != 0 ? "|" : " ";
  if (!p.numDigits.empty())
    frame.text(0xFFFFFFFF, 0, formatPhone(utf8Of(p.numDigits)) + caret, x + 0.016, y + 0.072, 0.02);
  else frame.text(0x7D8696FF, 0, "Phone number" + caret, x + 0.016, y + 0.072, 0.018);
  if (!p.numResult.empty() && now < p.numResultUntil)
    frame.textB(p.numResult == "Save failed" ? 0xFF8A8AFF : 0x8CF0A8FF, 1, truncate(p.numResult, 30), x + w / 2,
                y + 0.13, 0.019);
  frame.text(0x9CA3AFFF, 1, "Numbers only - Enter: save - Backspace: back", x + w / 2, bottom - 0.03, 0.013);
}

}  // namespace corvane::ui
