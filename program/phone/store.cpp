/*
 * Keeps the phone's threads, groups, meetings and typing marks in one PhoneStore in memory and
 * mirrors its data to the current chain's phone.json. loadPhone fills the store; changes go in
 * through changePhone or appendMsg, which take the chain gate before the phone lock, save under
 * both and wake the HUD once both are released. Readers such as thread and groupOf hand out
 * copies, so callers work on them without the lock. A failed save leaves its reason in failing,
 * and flushPhone tries again on that sign, so it has to run before clearPhone, which drops the
 * data and the reason.
 */
#include "program/phone/store.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

#include "platform/files.h"
#include "platform/localtime.h"
#include "program/base/background.h"
#include "program/base/damaged.h"
#include "program/base/jsonstream.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/config/ui_port.h"
#include "program/dialogue/guardrails.h"
#include "program/link/snapshot.h"
#include "program/memory/relations.h"
#include "program/npcs/gameclock.h"
#include "program/npcs/npcstore.h"
#include "program/phone/gametimes.h"
#include "program/speech/roleplay.h"

namespace corvane::phone {
namespace {

using namespace std::chrono_literals;

constexpr auto kRepeatWindow = 180s;
constexpr std::string_view kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// The style of phone.json: one blank per level, <, > and & escaped.
constexpr JsonStyle kFileStyle{.indent = 1, .escapeHtml = true};

// U+2028 and U+2029 end a line in JavaScript: phone.json writes them as escapes. Outside strings JSON text
// holds only ASCII, so every occurrence in the text is inside a string.
void escapeLineSeparators(std::string& text) {
  // The two separators differ only in their third byte, so the search looks for the two bytes they
  // share. The escape put in is plain ASCII, so going on from at + 1 cannot match inside it.
  for (std::size_t at = text.find("\xE2\x80"); at != std::string::npos; at = text.find("\xE2\x80", at + 1)) {
    if (at + 2 >= text.size() || (text[at + 2] != '\xA8' && text[at + 2] != '\xA9')) continue;
    text.replace(at, 3, text[at + 2] == '\xA8' ? "\\u2028" : "\\u2029");
  }
}

// What the contact list and the reference lookup read of a persistent person.
struct Persona {
  std::string Key, CVID, Name, Label, ID;
  bool Deceased = false;
  Time DiedAt;
};

// The persistent people, in cv_id order (byte order), read under the store lock without copying records.
std::vector<Persona> personasBrief() {
  std::vector<Persona> out;
  {
    std::lock_guard lock(npcs::storeMutex());
    npcs::readIndexedHeld(npcs::Indexed::Kept, [&](const npcs::NPC& npc) {
      out.push_back({npc.Key, npc.CVID, npc.Name, npc.GameLabel, npc.ID, npc.Deceased, npc.DiedAt});
    });
  }
  // Sorted after the store lock is released, since out holds its own strings. contactKey's first
  // match and the order of the archive rest on this order.
  std::sort(out.begin(), out.end(), [](const Persona& a, const Persona& b) { return a.CVID < b.CVID; });
  return out;
}

bool equalFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && lowerAscii(a) == lowerAscii(b);
}

// Whether a new message repeats the thread's newest one (see appendMsg).
bool repeats(const PhoneMsg& last, const PhoneMsg& next) {
  // Who tells the members of a group apart, so two people who send the same words in one thread
  // are both kept.
  if (last.From != next.From || last.Who != next.Who) return false;
  // The same words after 179 s are a repeat, after 180 s a new message. A last message without a
  // time gives no gap to measure, so nothing is dropped on its account.
  if (last.Time.isZero() || next.Time.at() - last.Time.at() >= kRepeatWindow) return false;
  if (equalFold(trimSpace(last.Text), trimSpace(next.Text))) return true;
  return dialogue::grSimilar(last.Text, next.Text) > 0.85;
}

// Whether text is one JSON object, whatever its members hold.
bool isJsonObject(std::string_view text) {
  JsonReader r(text);
  if (r.peek() != JsonKind::Object) return false;
  return r.skipValue() && r.finish();
}

}  // namespace

PhoneStore& phoneStore() { return part<PhoneStore>(); }

std::filesystem::path phoneFile() { return chainDir() / "phone.json"; }

void uiDirty() { portOf<config::UiPort>()->wakeUI(); }

void savePhoneLocked(PhoneStore& store) {
  // The lambda lets each step leave early with its error, so that the outcome is booked in one
  // place below: success clears failing and counts the write, failure keeps the reason for
  // flushPhone to find.
  auto written = [&]() -> Result<void> {
    // While fileProtected is set, a save ends here and counts as failed: changes live in memory
    // only, and flushPhone returns this error.
    if (store.fileProtected) return fail("the damaged " + phoneFile().string() + " is not written over");
    auto text = TRY(encodeJson(store.data, kFileStyle));
    escapeLineSeparators(text);
    std::error_code ec;
    // The error code is not looked at: if the folder could not be made, creating the file in it
    // fails next and TRY carries that reason out.
    std::filesystem::create_directories(phoneFile().parent_path(), ec);
    auto file = TRY(platform::AtomicFile::create(phoneFile()));
    TRY(file.write(text));
    return file.commit();
  }();
  if (written) {
    if (!store.failing.empty()) logf("phone: saved again after a failure");
    store.failing.clear();
    ++store.writes;
    return;
  }
  // Compared with the last reason before that is overwritten, so a disk that stays full gives one
  // log line and not one per message.
  if (written.error().message != store.failing)
    logf("phone: the save failed, will try again with the next change: {}", written.error().message);
  store.failing = written.error().message;
}

bool changePhone(const std::function<bool(PhoneStore& store)>& change) {
  bool changed = false;
  {
    // The gate comes before the phone lock, as in appendMsg and in rekeyPhone's task; the opposite
    // order in one place could deadlock. change runs under both, so it must not call thread,
    // groupOf or another function that takes the phone lock, because std::mutex is not recursive.
    auto held = holdChain();
    auto& store = phoneStore();
    std::lock_guard lock(store.mutex);
    changed = change(store);
    if (changed) savePhoneLocked(store);
  }
  if (changed) uiDirty();
  return changed;
}

void loadPhone() {
  PhoneData loaded;
  bool protect = false;
  const auto path = phoneFile();
  removeStaleTemporary(path);
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    auto text = platform::readWholeFile(path);
    std::string problem;
    // Only the first two cases set problem and get the file moved aside. A decode error is just
    // logged, so that file stays in place and what decodeJson put into loaded is used.
    if (!text) problem = "unreadable";
    else if (!isJsonObject(*text)) problem = "not a JSON object";
    else if (auto decoded = decodeJson(*text, loaded); !decoded)
      logf("{}: {}; that value was left out", path.string(), decoded.error().message);
    if (!problem.empty()) {
      loaded = PhoneData{};
      if (auto aside = moveDamagedAside(path, "phone"); !aside) {
        protect = true;
        logf("{} could not be loaded ({}) nor moved aside; it is left as it is and not written over", path.string(),
             problem);
      } else {
        logf("{} could not be loaded ({}); kept as {}", path.string(), problem, aside->string());
      }
    }
  }
  auto& store = phoneStore();
  std::lock_guard lock(store.mutex);
  // The file was read and decoded before the lock was taken, so other tasks wait only for the
  // swap. The old data ends up in loaded, which is declared before the guard and so is destroyed
  // after the unlock.
  std::swap(store.data, loaded);
  // runs is keyed by meeting id, and the ids now belong to another set of meetings. failing is
  // reset below for the same reason: it spoke of the data just replaced.
  store.runs.clear();
  store.fileProtected = protect;
  store.failing.clear();
}

void clearPhone() {
  PhoneData old;  // destroyed after the lock is released
  auto& store = phoneStore();
  std::lock_guard lock(store.mutex);
  std::swap(store.data, old);
  store.runs.clear();
  // Drops an owed save together with the data. fileProtected keeps its value until loadPhone sets
  // it anew.
  store.failing.clear();
}

Result<void> flushPhone() {
  auto& store = phoneStore();
  std::lock_guard lock(store.mutex);
  // Empty means that no save has failed since the last success, load or clear, so nothing is
  // written.
  if (store.failing.empty()) return {};
  savePhoneLocked(store);
  // savePhoneLocked returns nothing; whether this try worked is read from failing, which it clears
  // on success and fills otherwise.
  if (!store.failing.empty()) return fail(store.failing);
  return {};
}

std::vector<PhoneMsg> thread(std::string_view key) {
  auto& store = phoneStore();
  std::lock_guard lock(store.mutex);
  auto it = store.data.Threads.find(std::string(key));
  if (it == store.data.Threads.end()) return {};
  return it->second;
}

void markRead(std::string_view key) {
  changePhone([&](PhoneStore& store) {
    auto it = store.data.Threads.find(std::string(key));
    if (it == store.data.Threads.end()) return false;
    // A change is reported only when a message really flipped, so opening a thread that is already
    // read costs no file write.
    bool changed = false;
    for (PhoneMsg& m : it->second)
      if (!m.Read) m.Read = true, changed = true;
    return changed;
  });
}

std::string gameClock() {
  SnapshotPtr world = currentWorld();
  if (!world) return {};
  const auto& c = world->Clock;
  // kWeekdays has seven entries with Sunday at 0, so a weekday outside 0 to 6 must not reach the
  // lookup. Weekday 1, hour 7 and minute 5 give "Mon 07:05".
  if (c.DOW < 0 || c.DOW > 6) return fmt::format("{:02d}:{:02d}", c.H, c.M);
  return fmt::format("{} {:02d}:{:02d}", kWeekdays[c.DOW], c.H, c.M);
}

std::string boundedText(std::string text, std::string_view key) {
  const std::size_t length = codePoints(text);
  if (length <= kTextChars) return text;
  const std::string note = fmt::format(" (cut: the text was {} characters long)", length);
  // The note counts towards the limit. With a five-digit length it is 42 characters long, so the
  // text keeps its first kTextChars - 42 and the result is at the limit, not over it.
  const std::size_t keep = kTextChars - codePoints(note);
  logf("phone: a text of {} characters in the thread {} is cut to its first {}", length, logSafe(key), keep);
  return truncate(text, keep) + note;
}

bool appendMsg(const std::string& key, PhoneMsg msg) {
  // Cut first, then tidied; the tidied text is what repeats compares and what is stored. This and
  // the game time are worked out before the locks are taken, which keeps the locked part short.
  msg.Text = speech::normalizeRP(boundedText(std::move(msg.Text), key));
  // A GameAt the caller set is kept. When the game clock cannot be read the field stays zero, and
  // msgStamp then goes by real time.
  if (msg.GameAt.isZero())
    if (npcs::GameWhen now = npcs::gameNowT(); now.Ok) msg.GameAt = timeOfGame(now.Time);
  bool stored = false;
  {
    auto held = holdChain();
    auto& store = phoneStore();
    std::lock_guard lock(store.mutex);
    // Makes the thread when absent. No empty thread is left behind, since an empty list skips the
    // repeat test and the message is then added. Only the newest entry is compared, so the same
    // words sent again after an "event" line are stored.
    auto& list = store.data.Threads[key];
    if (!list.empty() && msg.From != "event" && repeats(list.back(), msg)) return false;
    list.push_back(std::move(msg));
    // Drops the oldest from the front: usually one, but more after rekeyPhone has joined two long
    // threads.
    if (list.size() > kThreadMessages) list.erase(list.begin(), list.end() - kThreadMessages);
    savePhoneLocked(store);
    stored = true;
  }
  uiDirty();
  return stored;
}

namespace {

// "Jan 2" of a time, in local time.
std::string dayOf(const Time& at) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm local = platform::localTime(std::chrono::system_clock::to_time_t(at.at()));
  return fmt::format("{} {}", kMonths[local.tm_mon >= 0 && local.tm_mon < 12 ? local.tm_mon : 0], local.tm_mday);
}

// The contact rows of the persistent people alive (or dead) whose relation with the player has the contact
// flag, in cv_id order, with their thread's unread count and newest text. A dead person's row is an archive
// entry: labelled "Archived", its level the day of death, its newest text as written, nothing unread.
std::vector<Contact> contactRows(bool deceased) {
  SnapshotPtr world = currentWorld();
  std::vector<Contact> out;
  for (const Persona& p : personasBrief()) {
    if (p.Deceased != deceased) continue;
    // People and relations are looked up before the phone lock is taken; the second loop then adds
    // the thread data to all rows under one hold of it.
    memory::Relation relation = memory::getRelation(p.Key, "player");
    if (!relation.Contact) continue;
    Contact c;
    c.Key = p.Key;
    c.CVID = p.CVID;
    c.Name = p.Name;
    if (deceased) {
      c.Label = "Archived";
      c.Level = "died " + dayOf(p.DiedAt);
      out.push_back(std::move(c));
      // Archive rows skip the nearness check, but the loop over the threads below still gives them
      // Last and LastTime.
      continue;
    }
    c.Label = p.Label;
    c.Level = memory::relationLevel(relation);
    if (world && !p.ID.empty())
      for (const Ped& ped : world->Peds)
        if (ped.ID == p.ID) {
          const auto& me = world->PlayerState;
          // Straight-line distance, height included: offsets of 30, 20 and 10 give about 37.4 and
          // count as nearby, 30, 30 and 0 give about 42.4 and do not. Without a snapshot or an
          // entity id Nearby keeps its default.
          c.Nearby = std::hypot(ped.X - me.X, ped.Y - me.Y, ped.Z - me.Z) < 40;
          break;
        }
    out.push_back(std::move(c));
  }
  auto& store = phoneStore();
  std::lock_guard lock(store.mutex);
  for (Contact& c : out) {
    c.Typing = !deceased && store.typing.contains(c.Key);
    auto it = store.data.Threads.find(c.Key);
    // A person without messages keeps the default LastTime, so contacts sorts such people among
    // themselves by name.
    if (it == store.data.Threads.end() || it->second.empty()) continue;
    if (!deceased)
      for (const PhoneMsg& m : it->second) c.Unread += m.From == "npc" && !m.Read;
    const PhoneMsg& last = it->second.back();
    c.Last = last.From == "player" && !deceased ? "You: " + last.Text : last.Text;
    c.LastTime = last.Time;
  }
  return out;
}

}  // namespace

std::vector<Contact> contacts() {
  std::vector<Contact> out = contactRows(false);
  // Rows with equal times and names stay in cv_id order, because the sort is stable and
  // contactRows delivers them that way.
  std::stable_sort(out.begin(), out.end(), [](const Contact& a, const Contact& b) {
    if (a.LastTime != b.LastTime) return a.LastTime > b.LastTime;
    return a.Name < b.Name;
  });
  return out;
}

std::vector<Contact> archivedContacts() { return contactRows(true); }

PhoneMsg phoneMessage(std::string from, std::string_view text, bool read, std::string_view source) {
  PhoneMsg m;
  m.From = std::move(from);
  m.Text = std::string(text);
  m.Time = timeNow();
  m.GameTime = gameClock();
  m.Read = read;
  m.Source = std::string(source);
  return m;
}

ContactRef contactKey(std::string_view reference) {
  ContactRef out;
  for (const Persona& p : personasBrief()) {
    // Key, cv_id and entity id must match exactly, only the name ignores case. The test goes
    // person by person, so a name match on an earlier person wins over a key match on a later one.
    if (p.Key != reference && p.CVID != reference && p.ID != reference && !equalFold(p.Name, reference)) continue;
    out.person = npcs::npcSnapshot(p.Key);
    // The person is set along with this error, so a caller has to look at error and not only at
    // whether person is there.
    if (!memory::getRelation(p.Key, "player").Contact)
      out.error = fmt::format("{} hasn't given {} their number", out.person->Name, npcs::playerName());
    return out;
  }
  out.error = "no contact " + std::string(reference);
  return out;
}

void typingStarted(const std::string& key) {
  {
    auto& store = phoneStore();
    std::lock_guard lock(store.mutex);
    // Two overlapping runs take the count to 1, 2, then back to 1 and 0, and the mark goes only
    // with the last step.
    ++store.typing[key];
  }
  uiDirty();
}

void typingEnded(const std::string& key) {
  {
    auto& store = phoneStore();
    std::lock_guard lock(store.mutex);
    auto it = store.typing.find(key);
    // Erased at zero, since isTyping and contactRows ask only whether the key is present. An end
    // without a start finds no entry and changes nothing.
    if (it != store.typing.end() && --it->second <= 0) store.typing.erase(it);
  }
  uiDirty();
}

bool isTyping(std::string_view key) {
  auto& store = phoneStore();
  std::lock_guard lock(store.mutex);
  return store.typing.contains(key);
}

std::optional<PhoneGroup> groupOf(std::string_view key) {
  // Groups is keyed by the bare id: dropping six characters turns "group:7" into "7".
  if (key.starts_with("group:")) key.remove_prefix(6);
  auto& store = phoneStore();
  std::lock_guard lock(store.mutex);
  auto it = store.data.Groups.find(std::string(key));
  if (it == store.data.Groups.end()) return std::nullopt;
  return it->second;
}

void phoneNote(const std::string& key, const std::string& text) {
  const std::string trimmed(trimSpace(text));
  if (trimSpace(key).empty() || trimmed.empty()) return;
  // Being an "event", the note is not dropped as a repeat by appendMsg, and lastTextTime passes
  // over it.
  appendMsg(key, phoneMessage("event", trimmed, true, "in-person"));
}

corvane::Time lastTextTime(std::string_view key) {
  auto list = thread(key);
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->From == "player" || it->From == "npc") return it->Time;
  return {};
}

std::string lastPlayerText(std::string_view key) {
  auto list = thread(key);
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->From == "player") return it->Text;
  return {};
}

std::vector<std::string> ownTexts(std::string_view key, std::size_t n) {
  std::vector<std::string> out;
  auto list = thread(key);
  for (auto it = list.rbegin(); it != list.rend() && out.size() < n; ++it)
    if (it->From == "npc") out.push_back(it->Text);
  return out;
}

std::optional<npcs::NPC> personByKey(std::string_view key) {
  if (key.empty()) return std::nullopt;
  auto npc = npcs::personaOrNPC(key);
  // The found record's own key is compared, so a record reached in any way but by its exact key
  // counts as not found.
  if (!npc || npc->Key != key) return std::nullopt;
  return npc;
}

std::string hrtName(std::string_view key) {
  if (key == "player") return npcs::playerName();
  std::lock_guard lock(npcs::storeMutex());
  // npc points at a record that the store lock guards, so the name is copied out before the lock
  // goes.
  if (const npcs::NPC* npc = npcs::readRecordHeld(key)) return npc->Name;
  return std::string(key);
}

void rekeyPhone(const std::string& from, const std::string& to) {
  if (from == to) return;
  bool changed = false;
  {
    auto& store = phoneStore();
    std::lock_guard lock(store.mutex);
    auto& threads = store.data.Threads;
    if (auto it = threads.find(from); it != threads.end()) {
      auto& into = threads[to];
      // The old key's messages go in front, taken as the earlier ones. The joined thread may hold
      // more than kThreadMessages until the next appendMsg trims it.
      into.insert(into.begin(), it->second.begin(), it->second.end());
      threads.erase(from);
      changed = true;
    }
    for (auto& [id, group] : store.data.Groups)
      for (auto& member : group.Members)
        if (member == from) member = to, changed = true;
    for (auto& m : store.data.Meetings)
      if (m.Key == from) m.Key = to, changed = true;
    // Typing marks are not part of phone.json, so moving one does not set changed and asks for no
    // save.
    if (auto it = store.typing.find(from); it != store.typing.end()) {
      store.typing[to] += it->second;
      store.typing.erase(it);
    }
  }
  if (!changed) return;
  // The move arrives while the persistence lock is held: the save waits for the chain gate elsewhere.
  runInBackground("phone rekey save", [](std::stop_token) {
    auto held = holdChain();
    auto& store = phoneStore();
    std::lock_guard lock(store.mutex);
    savePhoneLocked(store);
  });
}

}  // namespace corvane::phone
