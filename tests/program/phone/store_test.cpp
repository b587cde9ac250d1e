// The phone store through its file: the repeat rule, the thread cap, read marks, the contact list and
// the contact references, the game clock, phone.json as Python's json reads it, damaged files, failed
// writes and the chain switch.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/files.h"
#include "program/base/log.h"
#include "program/chains/chains.h"
#include "program/npcs/meetings.h"
#include "program/phone/install.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "program/phone/meetings.h"
#include "program/phone/store.h"
#include "tests/program/phone/phone_fixture.h"

namespace corvane::phone {
namespace {

using namespace std::chrono_literals;
using test::entity;
using test::Someone;
using test::testClock;

// Stamps the time at which it is called, so a message built ahead of a clock change carries the
// older time. The who field is for group threads, where it tells the members apart.
PhoneMsg msg(std::string from, std::string text, std::string who = {}) {
  PhoneMsg m;
  m.From = std::move(from);
  m.Text = std::move(text);
  m.Time = timeNow();
  m.Who = std::move(who);
  return m;
}

// A missing file reads as an empty string, so a search in it simply finds nothing. Tests that care
// about the file being there ask for that separately.
std::string readFile(const std::filesystem::path& path) { return platform::readWholeFile(path).value_or(""); }

// Runs a Python program on the file; its exit status (0 when every assert held).
int python(const std::string& program, const std::filesystem::path& file) {
  // The script lands next to the checked file, so that folder must exist already.
  auto script = file.parent_path() / "check.py";
  // The stream is a temporary that closes at the end of this statement, so the script is complete
  // on disk before python3 starts.
  std::ofstream(script) << program;
  // Error output is joined to normal output, because a failed Python assert prints its trace there
  // and the pipe reads only the latter.
  std::string command = "python3 " + script.string() + " " + file.string() + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[512];
  std::string output;
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  // Zero only when the script ran to its end. Anything else puts the collected output into the
  // test's failure message, and the caller's comparison with 0 fails too.
  int status = ::pclose(pipe);
  if (status != 0) ADD_FAILURE() << output;
  return status;
}

class Store : public test::PhoneTest {};

TEST_F(Store, TheRepeatRule) {
  // A text is dropped when the same sender wrote nearly the same less than 180 s before; at
  // exactly 180 s it is kept. "Nearly" goes by shared words: five of six is a repeat, while "meet
  // me at noon" and "meet me at nine" share three of four words each and both stay. Event lines
  // are exempt.
  struct Case {
    const char* name;
    PhoneMsg first, second;
    Duration between;
    bool kept;
  } cases[] = {
      {"the same words within 180 s", msg("npc", "See you at the pier"), msg("npc", "See you at the pier"), 179s,
       false},
      {"the same words after 180 s", msg("npc", "See you at the pier"), msg("npc", "See you at the pier"), 180s, true},
      {"the same words from the other side", msg("npc", "See you at the pier"), msg("player", "See you at the pier"),
       10s, true},
      {"two members of a group", msg("npc", "who's in", "cv:cv-0001"), msg("npc", "who's in", "cv:cv-0002"), 10s, true},
      {"two words in another case and spaces", msg("npc", "Hey there"), msg("npc", "  hey THERE "), 10s, false},
      {"five words and a sixth", msg("npc", "we should grab some food"), msg("npc", "we should grab some food later"),
       10s, false},
      {"four words sharing three", msg("npc", "meet me at noon"), msg("npc", "meet me at nine"), 10s, true},
      {"an event line", msg("event", "You met at the pier"), msg("event", "You met at the pier"), 1s, true},
  };
  int n = 0;
  for (auto& c : cases) {
    // A thread of its own for each case, so no earlier text can count as the one being repeated.
    const std::string key = "thread-" + std::to_string(++n);
    // The table was built before the loop moved the clock, so both messages get their time here.
    // With the old stamps the gap between them would be zero in every case.
    c.first.Time = timeNow();
    EXPECT_TRUE(appendMsg(key, c.first)) << c.name << ": a thread's first message";
    testClock().advance(c.between);
    c.second.Time = timeNow();
    EXPECT_EQ(appendMsg(key, c.second), c.kept) << c.name;
    EXPECT_EQ(thread(key).size(), c.kept ? 2u : 1u) << c.name;
  }
}

TEST_F(Store, AThreadKeepsItsNewest200AndSoDoesTheFile) {
  // The clock stands still here, so all these texts fall inside the repeat window. They pass
  // because the number differs: "text number 1" and "text number 2" share two words of three. The
  // 201st text pushes out the first.
  for (int i = 1; i <= 201; ++i) ASSERT_TRUE(appendMsg("cv:cv-0009", msg("npc", "text number " + std::to_string(i))));
  auto list = thread("cv:cv-0009");
  ASSERT_EQ(list.size(), 200u);
  EXPECT_EQ(list.front().Text, "text number 2");
  EXPECT_EQ(list.back().Text, "text number 201");
  EXPECT_EQ(python(R"(
import json, sys
store = json.load(open(sys.argv[1]))
thread = store["threads"]["cv:cv-0009"]
assert len(thread) == 200, len(thread)
assert thread[0]["text"] == "text number 2"
)",
                   phoneFile()),
            0);
}

TEST_F(Store, StarsAreTidiedAndTheGameTimeIsNoted) {
  // The snapshot brings the game clock from which the store fills in GameAt; the message itself is
  // added without one.
  world({});
  // Covers three repairs at once: doubled stars become single, the run of blanks shrinks to one,
  // and the blanks just inside a pair of stars go.
  ASSERT_TRUE(appendMsg("k", msg("npc", "**smiles**  hi * there *")));
  PhoneMsg stored = thread("k").back();
  EXPECT_EQ(stored.Text, "*smiles* hi *there*");
  EXPECT_FALSE(stored.GameAt.isZero());
  EXPECT_EQ(std::string(std::string_view(timeTextUtc(stored.GameAt))), "2026-03-04T14:00:00Z");
}

TEST_F(Store, MarkingReadWritesOnlyWhatChanged) {
  ASSERT_TRUE(appendMsg("k", msg("npc", "one")));
  markRead("k");
  EXPECT_TRUE(thread("k").back().Read);
  // With the file gone, any write would bring it back, so its absence after the next two calls
  // proves that neither saved.
  std::filesystem::remove(phoneFile());
  markRead("k");
  // A thread that does not exist has nothing unread either, and must not cause a save.
  markRead("nobody");
  EXPECT_FALSE(std::filesystem::exists(phoneFile())) << "nothing was unread: the file is not written again";
  // A new text is unread again and makes the store write the whole file, after which marking it
  // read has something to change.
  ASSERT_TRUE(appendMsg("k", msg("npc", "two")));
  markRead("k");
  EXPECT_NE(readFile(phoneFile()).find("\"read\": true"), std::string::npos);
}

TEST_F(Store, TheGameClock) {
  EXPECT_EQ(gameClock(), "") << "no snapshot yet";
  // Days run from 0 for Sunday to 6 for Saturday. A day outside that range, here -1 and 7, drops
  // the day's name and leaves the time, with hours and minutes padded to two digits.
  struct Case {
    int dow, h, m;
    std::string text;
  } cases[] = {{0, 14, 5, "Sun 14:05"}, {6, 9, 0, "Sat 09:00"}, {-1, 7, 30, "07:30"}, {7, 7, 30, "07:30"}};
  for (const auto& c : cases) {
    // The timer goes up with each line, so every snapshot is newer than the last one.
    handleGameLine(corvane::test::SnapshotLine()
                       .gameTimer(++gameTimer)
                       .focused()
                       .set("clock", {{"h", c.h}, {"m", c.m}, {"dow", c.dow}})
                       .player(corvane::test::SnapPlayer())
                       .people()
                       .line());
    EXPECT_EQ(gameClock(), c.text) << c.dow;
  }
}

TEST_F(Store, TheContactList) {
  // The player stands at the origin and the contacts on the x axis, so each x is the distance in
  // metres: 39 counts as nearby and 41 does not.
  world({}, {.x = 0, .y = 0});
  const std::string ana = contact(1, "Ana", 39, 0), bo = contact(2, "Bo", 41, 0), cy = contact(3, "Cy", 500, 0);
  const std::string dee = contact(4, "Dee", 10, 0), eve = contact(5, "Eve", 10, 0, false);
  npcs::withNPC(dee, [](npcs::NPC& npc) { npc.Deceased = true; });
  ASSERT_TRUE(appendMsg(cy, msg("npc", "first")));
  // The steps of one second give the texts distinct times, which makes the order of the list
  // certain: Cy wrote last, then comes Bo's thread, then Ana without any text.
  testClock().advance(1s);
  ASSERT_TRUE(appendMsg(bo, msg("npc", "second")));
  testClock().advance(1s);
  ASSERT_TRUE(appendMsg(bo, msg("player", "right back")));
  testClock().advance(1s);
  ASSERT_TRUE(appendMsg(cy, msg("npc", "unread too")));
  // Typing is counted, not switched: two starts need two ends before the mark goes away.
  typingStarted(ana);
  typingStarted(ana);
  typingEnded(ana);

  auto list = contacts();
  ASSERT_EQ(list.size(), 3u) << "the dead and the one without a number are left out";
  EXPECT_EQ(list[0].Name, "Cy");
  EXPECT_EQ(list[0].Unread, 2);
  EXPECT_EQ(list[0].Last, "unread too");
  EXPECT_EQ(list[1].Name, "Bo");
  EXPECT_EQ(list[1].Last, "You: right back");
  // Only the other side's texts count as unread. The player's own answer adds nothing, and it does
  // not mark the earlier text as read either.
  EXPECT_EQ(list[1].Unread, 1);
  EXPECT_FALSE(list[1].Nearby) << "41 m";
  EXPECT_EQ(list[2].Name, "Ana");
  EXPECT_EQ(list[2].Last, "");
  EXPECT_TRUE(list[2].LastTime.isZero());
  EXPECT_TRUE(list[2].Nearby) << "39 m";
  EXPECT_TRUE(list[2].Typing) << "two reply runs, one ended: still typing";
  EXPECT_EQ(list[2].Level, memory::relationLevel(memory::getRelation(ana, "player")));
  EXPECT_EQ(list[2].Level, "acquaintance") << "the number's bump of 3";
  EXPECT_EQ(list[2].CVID, "cv-0001");
  typingEnded(ana);
  // Ana is still third, since typing has no influence on the order.
  EXPECT_FALSE(contacts()[2].Typing);
  (void)eve;
}

TEST_F(Store, TwoContactsWithoutTextsSortByName) {
  world({});
  // Created in the opposite order to the alphabet, so a list in order of creation would fail.
  contact(1, "Zed");
  contact(2, "Amy");
  auto list = contacts();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Name, "Amy");
  EXPECT_EQ(list[1].Name, "Zed");
}

TEST_F(Store, ContactReferences) {
  world({});
  const std::string ana = contact(1, "Ana Lima"), bo = contact(2, "Bo", 200, 0, false);
  // A person can be named by key, ID, game entity or name in any case. Bo's row returns both a
  // person and an error, so finding someone does not yet mean the player may text them; only Cy's
  // row has no person.
  struct Case {
    std::string reference;
    std::string name;  // empty: nobody
    std::string error;
  } cases[] = {
      {ana, "Ana Lima", ""},
      {"cv-0001", "Ana Lima", ""},
      {entity(1), "Ana Lima", ""},
      {"ana LIMA", "Ana Lima", ""},
      {"Bo", "Bo", "Bo hasn't given Jason their number"},
      {"Cy", "", "no contact Cy"},
  };
  for (const auto& c : cases) {
    ContactRef ref = contactKey(c.reference);
    EXPECT_EQ(ref.error, c.error) << c.reference;
    EXPECT_EQ(ref.person ? ref.person->Name : "", c.name) << c.reference;
  }
  // An earlier person in cv_id order wins, even when a later one matches by key.
  npcs::withNPC(ana, [&](npcs::NPC& npc) { npc.Name = bo; });
  EXPECT_EQ(contactKey(bo).person->Key, ana);
}

TEST_F(Store, PhoneJsonAsPythonReadsIt) {
  world({});
  const std::string ana = contact(1, "Ana");
  PhoneMsg rich = msg("npc", "<b>Tom & Jerry</b>\xE2\x80\xA8next\xE2\x80\xA9last");
  rich.Action = "MeetPlayer (place: the pier)";
  rich.Source = "reply";
  // The displayed game time comes from the caller and is left out of the file when empty, as the
  // bare message shows. The game_at field is filled in by the store for both messages.
  rich.GameTime = gameClock();
  ASSERT_TRUE(appendMsg(ana, rich));
  PhoneMsg bare;
  bare.From = "player";
  bare.Text = "ok";
  ASSERT_TRUE(appendMsg("cv:cv-0042", bare));  // no time, no game time, nothing optional
  // A place nobody knows still makes a meeting, in state "pending" and with its coordinates
  // written. It takes ID 1, which is why next_id must then be 2.
  ASSERT_TRUE(scheduleMeeting("nowhere at all", *npcs::personaOrNPC(ana)));
  const std::string text = readFile(phoneFile());
  EXPECT_NE(text.find("\\u003cb\\u003eTom \\u0026 Jerry\\u003c/b\\u003e\\u2028next\\u2029last"), std::string::npos)
      << text;
  // Searching backwards from position 0 can only match at the very start, so this asks whether the
  // text begins with these characters.
  EXPECT_EQ(text.rfind("{\n \"threads\": {\n  \"", 0), 0u) << "one blank per level:\n" << text.substr(0, 80);
  // OrderedDict keeps the members as the file has them, so the list comparisons check the order of
  // the fields as well as their presence. Empty optional fields must be absent.
  EXPECT_EQ(python(R"(
import json, sys
from collections import OrderedDict
store = json.load(open(sys.argv[1]), object_pairs_hook=OrderedDict)
assert list(store) == ["threads", "meetings", "next_id", "last_gm", "last_group_chatter"], list(store)
assert list(store["threads"]) == sorted(store["threads"]), "thread keys in sorted order"
rich = store["threads"]["cv:cv-0001"][-1]
assert list(rich) == ["from", "text", "time", "game_time", "game_at", "read", "action", "source"], list(rich)
assert rich["text"] == "<b>Tom & Jerry</b>\u2028next\u2029last"
assert rich["game_at"] == "2026-03-04T14:00:00Z", rich["game_at"]
assert rich["game_time"] == "Wed 14:00"
bare = store["threads"]["cv:cv-0042"][0]
assert list(bare) == ["from", "text", "time", "game_at", "read"], list(bare)
assert bare["time"] == "0001-01-01T00:00:00Z" and bare["game_at"] == "2026-03-04T14:00:00Z", bare
meeting = store["meetings"][0]
assert list(meeting) == ["id", "key", "cv_id", "name", "place", "x", "y", "z", "created", "state", "at"], list(meeting)
assert meeting["at"] == "0001-01-01T00:00:00Z" and meeting["state"] == "pending" and meeting["id"] == 1
assert store["next_id"] == 2
assert store["last_gm"] == "0001-01-01T00:00:00Z" and store["last_group_chatter"] == "0001-01-01T00:00:00Z"
)",
                   phoneFile()),
            0);
}

TEST_F(Store, AFileOfGroupsAndANullThreadMap) {
  std::filesystem::create_directories(phoneFile().parent_path());
  // Each oddity may cost only its own field: the null thread map loads as empty and the number in
  // last_gm as a zero time, while next_id and the group beside them survive.
  ASSERT_TRUE(platform::writeFileAtomic(phoneFile(), R"({"threads": null, "next_id": 7, "last_gm": 5,
    "groups": {"3": {"id": "3", "name": "Crew", "members": ["cv:cv-0001"], "created": "2026-03-04T10:00:00Z"}}})"));
  loadPhone();
  EXPECT_TRUE(thread("cv:cv-0001").empty());
  // A group is found by its thread key "group:3" and by the bare ID "3".
  ASSERT_TRUE(groupOf("group:3"));
  EXPECT_EQ(groupOf("3")->Name, "Crew");
  // Adding a text proves that the thread map is usable after the null, and makes the store write
  // the file that Python then reads.
  ASSERT_TRUE(appendMsg("k", msg("npc", "hi")));
  EXPECT_EQ(python(R"(
import json, sys
from collections import OrderedDict
store = json.load(open(sys.argv[1]), object_pairs_hook=OrderedDict)
assert list(store) == ["threads", "meetings", "next_id", "last_gm", "last_group_chatter", "groups"], list(store)
assert store["next_id"] == 7 and store["last_gm"] == "0001-01-01T00:00:00Z", "a wrong type leaves that field"
assert list(store["groups"]["3"]) == ["id", "name", "members", "created"]
)",
                   phoneFile()),
            0);

  // The other chain's file has no groups: none are left.
  ASSERT_TRUE(switchChain("second"));
  EXPECT_FALSE(groupOf("3"));
  EXPECT_TRUE(thread("k").empty());
  ASSERT_TRUE(switchChain("default"));
  // Coming back reads the first chain's own file, so its group and its text are there again.
  EXPECT_TRUE(groupOf("3"));
  EXPECT_EQ(thread("k").size(), 1u);
}

TEST_F(Store, ADamagedFileIsKeptAside) {
  // Two kinds of damage: JSON cut off in the middle, and valid JSON whose top level is a list
  // instead of an object. Both must be treated alike.
  for (std::string broken : {std::string("{\"threads\": {\"k\": [{\"from\": "), std::string("[1, 2, 3]")}) {
    std::filesystem::create_directories(phoneFile().parent_path());
    ASSERT_TRUE(platform::writeFileAtomic(phoneFile(), broken));
    loadPhone();
    EXPECT_FALSE(std::filesystem::exists(phoneFile())) << broken;
    bool kept = false;
    // The name of the kept copy has a changing part after "phone.bad-", so the folder is searched
    // and the content decides which copy is meant.
    for (const auto& entry : std::filesystem::directory_iterator(phoneFile().parent_path()))
      if (entry.path().filename().string().starts_with("phone.bad-") && readFile(entry.path()) == broken) kept = true;
    EXPECT_TRUE(kept) << broken;
    ASSERT_TRUE(appendMsg("k", msg("npc", "fresh start " + broken)));
    // One text, in the second round too: loading the damaged file starts from an empty store and
    // does not keep the threads held in memory.
    EXPECT_EQ(thread("k").size(), 1u);
    std::filesystem::remove(phoneFile());
  }
}

TEST_F(Store, AFailedWriteIsLoggedAndMadeGoodLater) {
  ASSERT_TRUE(appendMsg("k", msg("npc", "before")));
  auto obstacle = phoneFile();
  // Appends to the file name itself without a separator, giving phone.json.tmp, the name a save
  // uses for its temporary file.
  obstacle += ".tmp";
  // A folder with something in it cannot be opened as a file, so each save fails until the
  // obstacle is removed.
  std::filesystem::create_directories(obstacle / "in the way");  // the temporary file cannot be made
  // Still true: the result tells whether the text was taken into the thread, not whether it
  // reached the disk.
  ASSERT_TRUE(appendMsg("k", msg("npc", "while it fails")));
  auto logged = recentLog();
  EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const std::string& line) {
    return line.find("phone: the save failed, will try again with the next change") != std::string::npos;
  }));
  EXPECT_EQ(thread("k").size(), 2u) << "the change is kept";
  EXPECT_EQ(readFile(phoneFile()).find("while it fails"), std::string::npos);
  EXPECT_FALSE(flushPhone()) << "the exit's save fails too while the obstacle stays";
  std::filesystem::remove_all(obstacle);
  // No text was added since the failure, so this succeeds only because the store remembers that a
  // save is still owed.
  ASSERT_TRUE(flushPhone());
  EXPECT_NE(readFile(phoneFile()).find("while it fails"), std::string::npos) << "the exit wrote what was owed";
}

// A writer killed in the middle of a save (its temporary file is there) leaves the old file whole, and
// the next load removes the half-written copy.
TEST(StoreKill, AKillDuringASaveLeavesTheOldFileWhole) {
  corvane::test::TempFolder folder{"phone-kill"};
  const auto file = folder.path() / "saves" / "default" / "phone.json";
  auto tmp = file;
  tmp += ".tmp";
  // The rounds share one folder, so from the second on the child starts with what the killed one
  // left behind.
  for (int round = 0; round < 3; ++round) {
    corvane::test::ChildProcess child(corvane::test::testBinaryFolder() + "/phone-save-child",
                                      {folder.path().string()});
    // Both files at once mean that an earlier save was finished and another is under way, which is
    // the moment to kill the child.
    ASSERT_TRUE(corvane::test::waitUntil([&] { return std::filesystem::exists(file) && std::filesystem::exists(tmp); },
                                         std::chrono::seconds(60)));
    child.kill();
    // The child must be gone before the file is read, or it could still be replacing it.
    ASSERT_TRUE(child.wait());
    EXPECT_EQ(python(R"(
import json, sys
store = json.load(open(sys.argv[1]))
assert store["threads"], "the old file is whole and holds texts"
)",
                     file),
              0)
        << "round " << round;
  }
  // Loads in this process with the same steps as the child: folder, configuration, install, then
  // the chain, whose load brings in the phone store.
  Program program;
  program.setFolder(folder.path());
  loadConfig(folder.path());
  phone::install(program);
  loadChain();
  EXPECT_FALSE(std::filesystem::exists(tmp)) << "the half-written copy is removed at load";
  // The child numbers its threads without leading zeros, and its very first message goes to this
  // one, so it must hold texts.
  EXPECT_FALSE(thread("cv:cv-1").empty());
}

}  // namespace
}  // namespace corvane::phone
