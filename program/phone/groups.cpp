/*
 * Keeps the group records and threads in the phone store and turns them into text for prompts. A
 * change runs inside changePhone, and the event lines, memories and log entries follow once it is
 * through, built from values copied out of the callback. Threads are tied to groups only by the
 * key "group:" plus the id, so whoever removes a group must remove its thread too. The reading
 * functions work on copies of the store's records. groupHeardInPerson carries a text over into
 * speech, held back by one time stamp shared by all groups.
 */
#include "program/phone/groups.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "program/base/hub.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/base/text.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/turns.h"
#include "program/link/snapshot.h"
#include "program/memory/relations.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/phone/store.h"
#include "program/phone/topics.h"
#include "program/sessionlog/doclog.h"
#include "program/speech/roleplay.h"
#include "program/speech/utterances.h"

namespace corvane::phone {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kGroupName = 40;

// Lets callers pass a thread key or an id: "group:12" and "12" both give "12". The bare prefix
// with nothing after it is left as it is and so finds no group. The result is a view into key and
// lives no longer than it.
std::string_view bareId(std::string_view key) {
  if (key.size() > 6 && key.starts_with("group:")) key.remove_prefix(6);
  return key;
}

void eventLine(const std::string& threadKey, const std::string& text) {
  appendMsg(threadKey, phoneMessage("event", text, true, ""));
}

// The exception is compared by key, not by name, so two people with the same name are told apart.
// An empty one lists everybody.
std::string names(const std::vector<std::string>& keys, std::string_view except = {}) {
  std::vector<std::string> out;
  for (const auto& k : keys)
    if (except.empty() || k != except) out.push_back(hrtName(k));
  return fmt::format("{}", fmt::join(out, ", "));
}

bool contains(const std::vector<std::string>& list, const std::string& key) {
  return std::find(list.begin(), list.end(), key) != list.end();
}

// The last in-person reaction to a group text (a part of the program): the injected clock's seconds, 0
// before the first; read and written without a lock.
struct InPerson {
  std::atomic<std::int64_t> last{0};
};
std::atomic<std::int64_t>& lastInPerson() { return part<InPerson>().last; }

}  // namespace

std::string groupThreadKey(const PhoneGroup& group) { return "group:" + group.ID; }

std::optional<PhoneGroup> groupByKey(std::string_view key) { return groupOf(bareId(key)); }

std::vector<PhoneGroup> groupList() {
  std::vector<PhoneGroup> out;
  {
    auto& store = phoneStore();
    std::lock_guard lock(store.mutex);
    for (const auto& [id, group] : store.data.Groups) out.push_back(group);
  }
  // Newest first; the stable sort keeps the store's order for groups made at the same moment.
  std::stable_sort(out.begin(), out.end(),
                   [](const PhoneGroup& a, const PhoneGroup& b) { return a.Created > b.Created; });
  return out;
}

Result<PhoneGroup> createGroup(std::string_view rawName, const std::vector<std::string>& members) {
  if (members.size() < 2) return fail("a group needs at least two contacts");
  std::string name(trimSpace(rawName));
  // A group without a name is called after its members, and that list is cut to kGroupName like a
  // typed name.
  if (name.empty()) name = names(members);
  PhoneGroup group;
  group.Name = truncate(name, kGroupName);
  group.Members = members;
  group.Created = timeNow();
  changePhone([&](PhoneStore& store) {
    // The id is drawn inside the change, so two groups made at once can't get the same one. With
    // NextID at 7 the group gets "8" and its thread "group:8"; the local copy needs the id for the
    // lines below.
    group.ID = std::to_string(++store.data.NextID);
    store.data.Groups[group.ID] = group;
    return true;
  });
  const std::string player = npcs::playerName();
  eventLine(groupThreadKey(group), fmt::format("{} made the group \"{}\" with {}", player, group.Name, names(members)));
  for (const auto& member : members)
    npcs::addMemory(member, fmt::format("{} added you to a group chat \"{}\" with {}.", player, group.Name,
                                        names(members, member)));
  return group;
}

// Swaps the whole list and then works out who left and who came. From {a, b} to {b, c}: a learns
// of being removed, b and c learn that a is gone, and c learns of being added; the thread gets one
// event for a and one for c.
void setGroupMembers(std::string_view rawId, const std::vector<std::string>& members) {
  // Takes the bare id only: a thread key isn't cut here and would find nothing, which ends without
  // an error.
  const std::string id(rawId);
  std::vector<std::string> old;
  std::string name;
  bool found = false;
  changePhone([&](PhoneStore& store) {
    auto it = store.data.Groups.find(id);
    if (it == store.data.Groups.end()) return false;
    found = true;
    // The old list must be taken before it is overwritten, or the comparison below would find no
    // difference.
    old = it->second.Members;
    name = it->second.Name;
    it->second.Members = members;
    return true;
  });
  if (!found) return;
  const std::string player = npcs::playerName();
  const std::string threadKey = "group:" + id;
  for (const auto& gone : old) {
    if (contains(members, gone)) continue;
    const std::string goneName = hrtName(gone);
    eventLine(threadKey, player + " removed " + goneName + " from the group");
    npcs::addMemory(gone, fmt::format("{} removed you from the group chat \"{}\".", player, name));
    for (const auto& member : members)
      npcs::addMemory(member, fmt::format("{} removed {} from the group chat \"{}\".", player, goneName, name));
  }
  for (const auto& added : members) {
    if (contains(old, added)) continue;
    eventLine(threadKey, player + " added " + hrtName(added));
    npcs::addMemory(added, fmt::format("{} added you to the group chat \"{}\".", player, name));
  }
}

void renameGroup(std::string_view rawId, std::string_view rawName) {
  const std::string name = truncate(trimSpace(rawName), kGroupName);
  // A name of nothing but spaces is ignored and the old one stays.
  if (name.empty()) return;
  const std::string id(rawId);
  bool found = false;
  changePhone([&](PhoneStore& store) {
    auto it = store.data.Groups.find(id);
    if (it == store.data.Groups.end()) return false;
    found = true;
    if (it->second.Name == name) return false;
    it->second.Name = name;
    return true;
  });
  if (found) eventLine("group:" + id, npcs::playerName() + " named the group \"" + name + "\"");
}

// Takes a thread key or an id. Group and thread go in one change, so no thread is left behind
// without its group, and the topics kept under the thread key are forgotten after it.
Result<void> deleteGroup(std::string_view key) {
  const std::string id(bareId(key));
  std::string name;
  bool found = false;
  changePhone([&](PhoneStore& store) {
    auto it = store.data.Groups.find(id);
    if (it == store.data.Groups.end()) return false;
    found = true;
    // Copied before the erase, which ends the life of the record the iterator points to.
    name = it->second.Name;
    store.data.Groups.erase(it);
    store.data.Threads.erase("group:" + id);
    return true;
  });
  if (!found) return fail("no such group");
  forgetTopicsOf("group:" + id);
  publish("phone", npcs::playerName(), "Deleted the group chat \"" + name + "\"");
  return {};
}

// Takes the person out of the relations first and then out of the phone: their thread, every
// group's member list and their open meetings. The person's own record isn't touched here.
Result<void> removeContact(std::string_view rawKey) {
  const std::string key(rawKey);
  std::optional<npcs::NPC> person = npcs::newestNPCWhere([&](const npcs::NPC& npc) { return npc.Key == key; });
  if (!person) return fail("no such contact");
  memory::clearContact(key);
  (void)memory::saveRelations();  // written whether or not a relation existed
  changePhone([&](PhoneStore& store) {
    store.data.Threads.erase(key);
    // A group stays even when fewer than two members are left; the chatter check passes over such
    // groups.
    for (auto& [id, group] : store.data.Groups) std::erase(group.Members, key);
    // Meetings are kept and marked, not erased. Only the four open states change, so one that has
    // already ended keeps its outcome.
    for (auto& m : store.data.Meetings)
      if (m.Key == key &&
          (m.State == "pending" || m.State == "scheduled" || m.State == "traveling" || m.State == "waiting")) {
        m.State = "cancelled";
        m.Note = "contact removed";
      }
    return true;
  });
  forgetTopicsFor(key);
  docWrite("phone", "removed contact " + person->Name);
  publish("phone", npcs::playerName(), "Removed " + person->Name + " from contacts");
  return {};
}

// A member is mentioned by "@" and the full name or the first word of it, in any letter case:
// "@ana" is enough for Ana Ruiz. The result follows the order of the member list, not of the text.
std::vector<std::string> groupMentions(const PhoneGroup& group, std::string_view text) {
  const std::string lower = lowerAscii(text);
  std::vector<std::string> out;
  for (const auto& member : group.Members) {
    const std::string name = lowerAscii(hrtName(member));
    if (name.empty()) continue;
    const std::string first = name.substr(0, name.find(' '));
    if (lower.find("@" + name) != std::string::npos || (!first.empty() && lower.find("@" + first) != std::string::npos))
      out.push_back(member);
  }
  return out;
}

std::string groupMemberIDs(const PhoneGroup& group) {
  std::vector<std::string> parts;
  // Someone without a CVID is listed by key, and a key that leads to no person is left out.
  for (const auto& member : group.Members)
    if (auto npc = personByKey(member))
      parts.push_back(fmt::format("{} = {}", npc->CVID.empty() ? member : npc->CVID, npc->Name));
  return fmt::format("{}", fmt::join(parts, ", "));
}

// Reads from the newest entry back, so it is the player's latest text however many members have
// written since.
std::string lastPlayerGroupText(std::string_view threadKey) {
  const auto list = thread(threadKey);
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->From == "player") return it->Text;
  return {};
}

std::string groupThreadText(std::string_view threadKey, int n) {
  std::vector<PhoneMsg> list = thread(threadKey);
  // Keeps the newest n: of 30 entries with n = 24 the first 6 go. A negative n keeps the whole
  // thread.
  if (n >= 0 && list.size() > static_cast<std::size_t>(n)) list.erase(list.begin(), list.end() - n);
  const std::string player = npcs::playerName();
  std::string out;
  for (const PhoneMsg& m : list) {
    if (m.From == "event") out += fmt::format("[{}] ({})\n", m.GameTime, m.Text);
    else out += fmt::format("[{}] {}: {}\n", m.GameTime, m.From == "player" ? player : hrtName(m.Who), m.Text);
  }
  return std::string(trimSpace(out));
}

// Gives a speaker the recent group talk they share with the one they speak to, so that what was
// texted can come up aloud. Without a speaker, or with a target that leads to no person, there are
// no notes.
std::vector<std::string> groupChatNote(std::string_view speakerKey, std::string_view target) {
  std::vector<std::string> notes;
  if (speakerKey.empty()) return notes;
  const bool toPlayer = target == "player";
  std::string targetKey;
  // "self" and "phone" are ways of speaking, not people, so they get no lookup and end at the
  // check below.
  if (!target.empty() && !toPlayer && target != "self" && target != "phone") targetKey = npcs::npcSnapshot(target).Key;
  if (!toPlayer && targetKey.empty()) return notes;
  const std::string speaker(speakerKey);
  const std::string player = npcs::playerName();
  const Time now = timeNow();
  for (const PhoneGroup& group : groupList()) {
    if (!contains(group.Members, speaker)) continue;
    // Both must be members, or the speaker would bring up a chat the listener can't know.
    if (!toPlayer && !contains(group.Members, targetKey)) continue;
    const auto list = thread(groupThreadKey(group));
    std::vector<std::string> lines;
    // Walks back from the newest entry and stops at five lines, at the first entry older than 45
    // minutes or at an event, so nothing from before a change of members or name comes in. The
    // lines are turned round afterwards to read in order.
    for (auto it = list.rbegin(); it != list.rend() && lines.size() < 5; ++it) {
      if (now.at() - it->Time.at() > 45min || it->From == "event") break;
      std::string who = player;
      if (it->From == "npc") who = it->Who == speaker ? "you" : hrtName(it->Who);
      lines.push_back(who + ": " + truncate(speech::spokenPart(it->Text), 140));
    }
    if (lines.empty()) continue;
    std::reverse(lines.begin(), lines.end());
    notes.push_back(fmt::format(
        "Just now in your group chat \"{}\" (texts, not said out loud here): {}. You can bring it up in person if it "
        "fits (react to it, ask about it, tease about it), but don't read it out.",
        group.Name, fmt::join(lines, " | ")));
    // Two notes at most; as groupList puts the newest groups first, older ones give way.
    if (notes.size() == 2) break;
  }
  return notes;
}

// Lets one member standing by the player speak about a text that has just arrived. The checks run
// from cheap to costly, and the moment is claimed only once a fitting member is found, so a text
// that nobody near could hear doesn't start the wait.
void groupHeardInPerson(const PhoneGroup& group, const std::string& senderKey, const std::string& text,
                        std::stop_token stop) {
  const auto seconds = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(clock().now().time_since_epoch()).count();
  };
  // Read once: the same value serves the 120 s check and the exchange below, which fails if
  // another text claimed the moment in between.
  std::int64_t last = lastInPerson().load();
  if (last != 0 && seconds() - last < 120) return;
  if (randomUnit() > 0.4) return;
  SnapshotPtr world = currentWorld();
  if (!world || speech::speechBusy()) return;
  const Player& me = world->PlayerState;
  for (const auto& member : group.Members) {
    if (member == senderKey) continue;
    auto npc = personByKey(member);
    if (!npc || npc->ID.empty()) continue;
    // Points into the snapshot, which world keeps alive for the whole call, as it does for me.
    const Ped* ped = nullptr;
    for (const Ped& p : world->Peds)
      if (p.ID == npc->ID) ped = &p;
    // Within 8 m, height included, so someone on another floor is usually out of reach. Members
    // not among the snapshot's people are passed over.
    if (!ped || ped->Dead || std::hypot(ped->X - me.X, ped->Y - me.Y, ped->Z - me.Z) > 8) continue;
    // Two texts heard at once: only the first to claim the moment reacts.
    if (!lastInPerson().compare_exchange_strong(last, seconds())) return;
    // 3 to 7 s to take out the phone and read. The moment is already claimed, so a stop here still
    // uses up the 120 s.
    if (!clock().sleepFor(std::chrono::seconds(3 + randomBelow(5)), stop)) return;
    const std::string player = npcs::playerName();
    std::string said = fmt::format(
        "(Your phone just buzzed: {} wrote in your group chat \"{}\" (which {} is in too): \"{}\". React out loud to {} "
        "about it, short, in your own words. Don't read it out word for word.)",
        hrtName(senderKey), group.Name, player, truncate(speech::spokenPart(text), 160), player);
    // The callback holds the id and the line by value, so it needs nothing from this call once it
    // has returned.
    dialogue::requestSpeak(3, "group-in-person", said, 0,
                           [id = npc->ID, said](const std::shared_ptr<dialogue::SpeechTurn>& turn) {
                             dialogue::npcRespondT(id, "player", said, 1, turn);
                           });
    // The first member who fits, in the list's order, is the only one to react.
    return;
  }
}

}  // namespace corvane::phone
