#include "program/npcs/npcfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>

#include <fmt/format.h>

#include "program/base/log.h"

#include "program/chains/chains.h"
#include "program/npcs/npcclear.h"
#include "program/npcs/npcstore.h"
#include "tests/program/npcs/npc_fixture.h"
#include "tests/support/wait.h"

namespace corvane::npcs {
namespace {

using namespace std::chrono_literals;
using test::entity;

class NPCFileTest : public test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    loadChain();
  }
  void put(NPC n) {
    std::lock_guard lock(storeMutex());
    if (!n.ID.empty()) storeMaps().ids[n.ID] = n.Key;
    std::string key = n.Key;
    storeMaps().records[key] = std::make_shared<NPC>(std::move(n));
  }
  Json fileJson() { return Json::parse(corvane::test::readFile(npcStorePath())); }
};

NPC full(std::string key) {
  NPC n;
  n.Key = key;
  n.ID = key;
  n.Name = "Luis Reyes";
  n.First = "Luis";
  n.Last = "Reyes";
  n.Age = 33;
  n.Traits = {"chatty"};
  n.Model = -1234567;
  n.LastSeen = timeNow();
  n.FirstSeen = timeNow();
  n.History = {{timeNow(), "Luis", "hey"}};
  n.Memories = {"Mar 7 09:05: met the player"};
  n.Bio.emplace();
  n.Bio->Summary = "a line cook";
  n.Bio->Address = Json{{"text", "12 Ocean Dr"}};
  n.Bio->Generated = timeNow();
  n.Meta["mod.score"] = 3;
  n.TraitVals["warmth"] = 7;
  n.Nicknames["pc:072B3FF4"] = Nick{"J", "Luis", "short", timeNow()};
  n.KeepAfterDeath = false;
  n.WorkSpot = {1.5, -2.25};
  n.Appearance.Description = "tall";
  n.Car = Json{{"model", "BANSHEE"}};
  ensureIdentity(n);
  return n;
}

TEST_F(NPCFileTest, RoundTripKeepsEveryField) {
  NPC n = full(entity(1));
  put(n);
  (void)saveNPCStore();
  Json first = fileJson();
  test::resetStore();
  loadNPCStore();
  NPC back = npcSnapshot(entity(1));
  EXPECT_EQ(toJson(back), toJson(n));
  (void)saveNPCStore();
  EXPECT_EQ(fileJson(), first);
}

TEST_F(NPCFileTest, FileFormat) {
  NPC n;
  n.Key = "pc:072B3FF4";
  n.Persistent = true;
  put(n);
  NPC m = full(entity(2));
  m.Traits.clear();
  m.Items.clear();
  put(m);
  (void)saveNPCStore();
  std::string text = corvane::test::readFile(npcStorePath());
  EXPECT_EQ(text.find('\n'), std::string::npos);  // compact
  Json j = Json::parse(text);
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j.begin().key(), entity(2));  // ascending byte order: digits-and-letters before "pc:"
  const Json& pc = j["pc:072B3FF4"];
  EXPECT_EQ(pc["first_seen"], "0001-01-01T00:00:00Z");  // times always written
  EXPECT_TRUE(pc["traits"].is_null());                  // never-filled lists are null
  EXPECT_TRUE(pc.contains("appearance"));
  EXPECT_TRUE(pc.contains("work_spot"));
  EXPECT_TRUE(pc.contains("last_pos"));
  EXPECT_FALSE(pc.contains("first"));  // empty omitted fields are left out
  EXPECT_FALSE(pc.contains("bio"));
  EXPECT_FALSE(pc.contains("detour_until"));
  EXPECT_TRUE(pc.contains("persistent"));
  EXPECT_EQ(j[entity(2)]["persist_after_death"], false);  // an optional set to false is kept
}

TEST_F(NPCFileTest, PassersByOlderThanTwoHoursAreDropped) {
  auto now = test::testClock().now();
  NPC fresh = full(entity(3));
  fresh.LastSeen = Time(now - 7199s);
  NPC stale = full(entity(4));
  stale.LastSeen = Time(now - 7200s);
  NPC never = full(entity(5));
  never.LastSeen = Time{};
  NPC keptForever = full("cv:cv-0003");
  keptForever.ID = entity(6);
  keptForever.Persistent = true;
  keptForever.CVID = "cv-0003";
  keptForever.LastSeen = Time{};
  for (auto* n : {&fresh, &stale, &never, &keptForever}) put(*n);
  (void)saveNPCStore();
  Json j = fileJson();
  EXPECT_TRUE(j.contains(entity(3)));
  EXPECT_FALSE(j.contains(entity(4)));
  EXPECT_FALSE(j.contains(entity(5)));
  EXPECT_TRUE(j.contains("cv:cv-0003"));
  // Gone from memory too, and from the id map.
  EXPECT_EQ(test::recordCount(), 2u);
  std::lock_guard lock(storeMutex());
  EXPECT_FALSE(storeMaps().ids.contains(entity(4)));
  EXPECT_TRUE(storeMaps().ids.contains(entity(3)));
}

TEST_F(NPCFileTest, LoadFixUps) {
  NPC persistent = full("cv:cv-0007");
  persistent.ID = entity(7);
  persistent.Persistent = true;
  persistent.CVID = "cv-0007";
  NPC noKey = full(entity(8));
  NPC otherKey = full("key-inside");
  NPC unsplit;
  unsplit.Key = entity(9);
  unsplit.Name = "Ana Maria Cruz";
  unsplit.Persistent = true;
  Json doc = Json::object();
  doc["cv:cv-0007"] = npcToJson(persistent);
  Json nk = npcToJson(noKey);
  nk.erase("key");
  doc[entity(8)] = nk;
  doc["member-name"] = npcToJson(otherKey);
  doc[entity(9)] = npcToJson(unsplit);
  doc["not-a-record"] = 5;
  std::filesystem::create_directories(npcStorePath().parent_path());
  corvane::test::writeFile(npcStorePath(), doc.dump());
  loadNPCStore();
  NPC p = npcSnapshot("cv:cv-0007");
  EXPECT_EQ(p.ID, "");
  EXPECT_TRUE(p.Despawned);
  EXPECT_EQ(npcKeyFor(entity(7)), "");  // no id-map entry for a despawned character
  EXPECT_EQ(npcSnapshot(entity(8)).Key, entity(8));
  EXPECT_EQ(npcKeyFor("key-inside"), "key-inside");
  EXPECT_EQ(npcKeyFor("member-name"), "");
  NPC u = npcSnapshot(entity(9));
  EXPECT_EQ(u.First, "Ana");
  EXPECT_EQ(u.Last, "Cruz");
  EXPECT_EQ(u.Name, "Ana Maria Cruz");
  EXPECT_EQ(npcSnapshot(entity(8)).First, "Luis");  // a first name is not re-split
  // The chain never hands out a number already used in this store.
  EXPECT_GE(chainState().Next, 8);
}

TEST_F(NPCFileTest, AnUndecodableFileIsKeptAsideAndNotOverwritten) {
  std::filesystem::create_directories(npcStorePath().parent_path());
  corvane::test::writeFile(npcStorePath(), "{\"cv:cv-0001\": {\"name\": \"Rosa\"");  // cut short
  loadNPCStore();
  EXPECT_EQ(test::recordCount(), 0u);
  auto copies = corvane::test::filesNamed(npcStorePath().parent_path(), "npcs.bad-", ".json");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(corvane::test::readFile(copies[0]), "{\"cv:cv-0001\": {\"name\": \"Rosa\"");
  (void)saveNPCStore();
  EXPECT_EQ(corvane::test::readFile(copies[0]), "{\"cv:cv-0001\": {\"name\": \"Rosa\"");
  EXPECT_EQ(fileJson(), Json::object());
}

// A file of many records, the one at `at` holding values of the wrong type: past a few hundred records
// the records are decoded on threads of their own.
std::string manyRecords(int count, int at) {
  std::string text = "{";
  for (int i = 1; i <= count; ++i) {
    if (i > 1) text += ',';
    text +=
        fmt::format(R"("cv:cv-{:04d}":{{"name":"P{}","persistent":true{}}})", i, i, i == at ? R"(,"age":"old")" : "");
  }
  return text + "}";
}

// Whether this process holds the file open or mapped (Linux's view of it).
bool heldOpen(const std::filesystem::path& file) {
  std::error_code ec;
  const auto wanted = std::filesystem::weakly_canonical(file, ec);
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code linkError;
    if (std::filesystem::read_symlink(it->path(), linkError) == wanted) return true;
  }
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.ends_with(" " + wanted.string())) return true;
  return false;
}

// Another program cuts the file short while the store reads it: the load ends with what it could take or
// an error, and the program goes on.
TEST_F(NPCFileTest, AFileCutShortWhileItIsReadIsAnErrorNotACrash) {
  constexpr std::size_t kPeople = 20000;
  for (std::size_t i = 0; i < kPeople; ++i) {
    NPC n = full(fmt::format("cv:cv-{:05d}", i));
    n.Persistent = true;
    n.CVID = n.Key.substr(3);
    put(std::move(n));
  }
  ASSERT_TRUE(saveNPCStore());
  const auto size = std::filesystem::file_size(npcStorePath());
  ASSERT_GT(size, 20u << 20);
  test::resetStore();

  auto loading = std::async(std::launch::async, [] { loadNPCStore(); });
  EXPECT_TRUE(corvane::test::waitUntil(
      [&] { return heldOpen(npcStorePath()) || loading.wait_for(0s) == std::future_status::ready; }));
  ::truncate(npcStorePath().c_str(), 100);
  loading.get();

  const std::size_t loaded = test::recordCount();
  EXPECT_TRUE(loaded == 0 || loaded == kPeople) << loaded;
  if (loaded == 0) {
    bool logged = false;
    for (const auto& line : recentLog()) logged = logged || line.find("could not be loaded") != std::string::npos;
    EXPECT_TRUE(logged);
  }
}

// Entries that are no records, and values of the wrong type (which the record's defaults replace), are
// lost by the next save: the file is kept aside first, whole, and the records that decode are loaded.
TEST_F(NPCFileTest, EntriesThatAreNoRecordsKeepTheFileAside) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t records;
    const char* logged;
  };
  const Case cases[] = {
      {"only entries of the wrong type", R"({"a":3,"b":"x","c":[{"name":"Rosa"}],"d":null})", 0,
       "could not be loaded (4 of its 4 entries are not records)"},
      {"one among records", R"({"cv:cv-0001":{"name":"Rosa Diaz","persistent":true},"n":7})", 1,
       "is damaged (1 of its 2 entries are not records); the records were loaded"},
      {"values of the wrong type",
       R"({"cv:cv-0001":{"name":"Rosa Diaz","persistent":true,"age":"thirty","traits":"grumpy","history":{"a":1}},)"
       R"("cv:cv-0002":{"name":"Al Reyes","persistent":true,"age":41}})",
       2,
       "is damaged (1 of its 2 records hold values of the wrong type, which their defaults replace; the first: cv:cv-0001: "},
      {"a value of the wrong type among hundreds", manyRecords(400, 350), 400,
       "is damaged (1 of its 400 records hold values of the wrong type, which their defaults replace; the first: cv:cv-0350: "},
  };
  auto folder = npcStorePath().parent_path();
  std::filesystem::create_directories(folder);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& old : corvane::test::filesNamed(folder, "npcs.bad-", ".json")) std::filesystem::remove(old);
    test::resetStore();
    corvane::test::writeFile(npcStorePath(), c.text);
    loadNPCStore();
    EXPECT_EQ(test::recordCount(), c.records);
    auto copies = corvane::test::filesNamed(folder, "npcs.bad-", ".json");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(corvane::test::readFile(copies[0]), c.text);
    bool logged = false;
    for (const auto& line : recentLog()) logged = logged || line.find(c.logged) != std::string::npos;
    EXPECT_TRUE(logged) << c.logged;
    ASSERT_TRUE(saveNPCStore());
    EXPECT_EQ(fileJson().size(), c.records);
    EXPECT_EQ(corvane::test::readFile(copies[0]), c.text);
    test::testClock().advance(1s);
  }
}

TEST_F(NPCFileTest, EachDamagedFileKeepsACopyOfItsOwnUpToFive) {
  auto folder = npcStorePath().parent_path();
  for (int i = 0; i < 7; ++i) {
    corvane::test::writeFile(npcStorePath(), "{\"damaged\": " + std::to_string(i));
    loadNPCStore();
    test::testClock().advance(1s);
  }
  auto copies = corvane::test::filesNamed(folder, "npcs.bad-", ".json");
  ASSERT_EQ(copies.size(), 5u);
  // The newest five are kept, the two oldest pruned.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(corvane::test::readFile(copies[static_cast<std::size_t>(i)]), "{\"damaged\": " + std::to_string(i + 2));
}

// The store as the writer of a document tree wrote it, member by member.
std::string treeText(const std::map<std::string, std::shared_ptr<NPC>>& records) {
  std::string text = "{";
  for (const auto& [key, npc] : records) {
    if (text.size() > 1) text += ',';
    // nlohmann's own text, not dumpJson's, which goes through the program's writer as the save does.
    text += Json(key).dump() + ':' + npcToJson(*npc).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  return text + '}';
}

// Records that reach every corner of the format: escapes, control characters, text that is not UTF-8,
// numbers that print oddly, raw JSON values, empty and absent lists and maps.
std::vector<NPC> oddRecords() {
  std::vector<NPC> out;
  NPC a = full(entity(21));
  a.Name = "Zoë \"Z\" <b>&amp;</b> \\ \t\n\x01\x1f\x7f end";
  a.Memories = {"\xff\xfe not UTF-8", "cut \xe2\x82", "snow \xe2\x98\x83 and \xf0\x9f\x98\x80", ""};
  a.WorkSpot = {0.1, 1e21};
  a.LastPos = {-0.0, 1e-7, 123456789.125};
  a.Model = std::numeric_limits<std::int64_t>::min();
  a.Meta["deep"] = Json::parse(R"({"b":[1,2.5,{"c":null}],"a":"x","u":18446744073709551615})");
  a.Meta["empty"] = Json::array();
  a.Thoughts = {{timeNow(), "hm", "", "x"}};
  a.Diary = {{Time{}, "", "d"}};
  a.TraitVals["z"] = -1;
  a.Quick.emplace();
  a.Quick->Age = 41;
  a.Quick->Home = Json::object();
  out.push_back(a);
  NPC b;
  b.Key = "pc:072B3FF4";
  b.Persistent = true;
  b.LastPos = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 2};
  out.push_back(b);
  NPC c = full("cv:cv-0004");
  c.Persistent = true;
  c.CVID = "cv-0004";
  c.KeepAfterDeath.reset();
  c.Car = nullptr;
  out.push_back(c);
  return out;
}

TEST_F(NPCFileTest, TheFileIsByteForByteWhatTheTreeWriterWrote) {
  std::map<std::string, std::shared_ptr<NPC>> records;
  for (auto& n : oddRecords()) {
    records[n.Key] = std::make_shared<NPC>(n);
    put(n);
  }
  const std::string expected = treeText(records);
  EXPECT_EQ(encodeStore(records), expected);
  ASSERT_TRUE(saveNPCStore());
  EXPECT_EQ(corvane::test::readFile(npcStorePath()), expected);
}

// A store large enough that its save encodes on several threads, in runs that join end to end, with
// records of every size: the file is still the tree writer's, byte for byte, in the keys' order.
TEST_F(NPCFileTest, ALargeStoreIsWrittenAsTheTreeWriterWrote) {
  std::map<std::string, std::shared_ptr<NPC>> records;
  for (int i = 0; i < 3000; ++i) {
    NPC n = full(entity(1000 + i));
    n.Persistent = true;
    n.Memories.assign(static_cast<std::size_t>(i % 7 == 0 ? 400 : i % 5), "remembered \"thing\" " + std::to_string(i));
    if (i % 11 == 0) n.History.clear();
    records[n.Key] = std::make_shared<NPC>(n);
    put(n);
  }
  const std::string expected = treeText(records);
  ASSERT_TRUE(saveNPCStore());
  EXPECT_TRUE(corvane::test::readFile(npcStorePath()) == expected) << "the file differs from the tree writer's";
  ASSERT_TRUE(saveNPCStore());
  EXPECT_TRUE(corvane::test::readFile(npcStorePath()) == expected) << "a second save differs";
}

// The store's records as they stand now.
std::map<std::string, std::shared_ptr<NPC>> storeRecords() {
  std::lock_guard lock(storeMutex());
  return {storeMaps().records.begin(), storeMaps().records.end()};
}

std::vector<PedFacts> passerBy(int n) { return {test::person(entity(n))}; }

// A save after the last copies the texts of the records that did not change from the file it wrote:
// after each kind of change the file is still what the tree writer writes for the store as it stands,
// and what a fresh load reads back.
TEST_F(NPCFileTest, EachSaveAfterAChangeWritesWhatTheTreeWriterWrites) {
  const auto now = test::testClock().now();
  for (int i = 0; i < 400; ++i) {
    NPC n = full(entity(2000 + i));
    n.Persistent = i % 2 == 0;
    n.Memories.assign(static_cast<std::size_t>(i % 9), "remembered thing " + std::to_string(i));
    put(n);
  }
  NPC leaving = full(entity(2990));
  leaving.LastSeen = Time(now - kKeepUnseen + 90s);
  put(leaving);
  ASSERT_TRUE(saveNPCStore());
  ASSERT_TRUE(corvane::test::readFile(npcStorePath()) == treeText(storeRecords()));
  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  auto change = [](int n, auto&& how) { return [n, how] { withNPC(entity(n), how); }; };
  const std::vector<Change> changes = {
      {"a field", change(2003, [](NPC& n) { n.Mood = "cross"; })},
      {"a time", change(2004, [](NPC& n) { n.LastTalk = timeNow(); })},
      {"a list entry, in place and as long", change(2005, [](NPC& n) { n.Memories[0] = "remembered thing 9999"; })},
      {"a line added", change(2010,
                              [](NPC& n) {
                                n.History.push_back({timeNow(), "Luis", "and another"});
                              })},
      {"a boxed record's field", change(2011, [](NPC& n) { n.Bio->Summary = "a line cook, now a chef"; })},
      {"a raw value", change(2012, [](NPC& n) { n.Meta["mod.score"] = 4; })},
      {"a map's entry", change(2013, [](NPC& n) { n.Nicknames["pc:072B3FF4"].Reason = "long"; })},
      {"a record changed in place by hand",
       [] {
         std::lock_guard lock(storeMutex());
         lookupToChange(entity(2014))->Mood = "wary";
       }},
      {"two records, one of them twice",
       [&] {
         withNPC(entity(2015), [](NPC& n) { n.Mood = "glad"; });
         withNPC(entity(2016), [](NPC& n) { n.Age = 51; });
         withNPC(entity(2015), [](NPC& n) { n.Mood = "gladder"; });
       }},
      {"the first and the last record",
       [&] {
         withNPC(entity(2000), [](NPC& n) { n.Age = 34; });
         withNPC(entity(2990), [](NPC& n) { n.Age = 35; });
       }},
      {"every fourth record",
       [] {
         for (int i = 0; i < 400; i += 4) withNPC(entity(2000 + i), [](NPC& n) { n.Mood = "busy"; });
       }},
      {"a record added", [] { observePeople(passerBy(2500), timeNow()); }},
      {"a record added before every other", [] { observePeople(passerBy(1), timeNow()); }},
      {"a record removed", [] { EXPECT_EQ(clearNPCKeys({entity(2007)}), 1); }},
      {"a record replaced under its key",
       [this] {
         NPC other = full(entity(2008));
         other.Name = "Ana Reyes";
         other.Persistent = true;
         put(other);
       }},
      {"nothing", [] {}},
      {"a passer-by whose two hours ran out", [] { test::testClock().advance(120s); }},
      {"a person seen again", [] { observePeople(passerBy(2500), timeNow()); }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    c.apply();
    ASSERT_TRUE(saveNPCStore());
    EXPECT_TRUE(corvane::test::readFile(npcStorePath()) == treeText(storeRecords())) << "the file differs";
  }
  EXPECT_FALSE(fileJson().contains(entity(2990)));
  EXPECT_FALSE(fileJson().contains(entity(2007)));
  EXPECT_EQ(fileJson()[entity(2008)]["name"], "Ana Reyes");
  const std::string written = corvane::test::readFile(npcStorePath());
  test::resetStore();
  loadNPCStore();
  EXPECT_TRUE(encodeStore(storeRecords()) == written) << "a fresh load reads other records";
}

// A save that would write the same bytes leaves the file as it is; a change, or a file gone, writes it.
TEST_F(NPCFileTest, ASaveWithNothingChangedLeavesTheFileAlone) {
  for (int i = 0; i < 50; ++i) put(full(entity(4000 + i)));
  ASSERT_TRUE(saveNPCStore());
  auto identity = [] {
    struct stat st {};
    EXPECT_EQ(::stat(npcStorePath().c_str(), &st), 0);
    return std::pair{st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
  };
  const auto first = identity();
  ASSERT_TRUE(saveNPCStore());
  EXPECT_EQ(identity(), first) << "a save with nothing to change wrote the file";
  withNPC(entity(4020), [](NPC& n) { n.Mood = "tired"; });
  ASSERT_TRUE(saveNPCStore());
  EXPECT_NE(identity(), first);
  EXPECT_TRUE(corvane::test::readFile(npcStorePath()) == treeText(storeRecords())) << "the file differs";
  std::filesystem::remove(npcStorePath());
  ASSERT_TRUE(saveNPCStore());
  EXPECT_TRUE(corvane::test::readFile(npcStorePath()) == treeText(storeRecords())) << "the file differs";
}

// A file that another program wrote since the last save is not copied from: the save encodes every
// record again.
TEST_F(NPCFileTest, AFileChangedSinceTheLastSaveIsNotCopiedFrom) {
  for (int i = 0; i < 100; ++i) put(full(entity(3000 + i)));
  ASSERT_TRUE(saveNPCStore());
  std::string text = corvane::test::readFile(npcStorePath());
  // As long as before: only its identity and time tell it from the file the save wrote.
  for (std::size_t at = 0; (at = text.find("Luis Reyes", at)) != std::string::npos; at += 10) text[at + 3] = 'z';
  corvane::test::writeFile(npcStorePath(), text);
  std::filesystem::last_write_time(npcStorePath(), std::filesystem::last_write_time(npcStorePath()) + 1s);
  withNPC(entity(3050), [](NPC& n) { n.Mood = "calm"; });
  ASSERT_TRUE(saveNPCStore());
  EXPECT_TRUE(corvane::test::readFile(npcStorePath()) == treeText(storeRecords())) << "the file differs";
}

// Times around changes of offset, a second and a quarter hour either side and on the very second, in
// zones whose clocks change on the hour, at an odd minute, or never; the save formats them its own way.
TEST_F(NPCFileTest, TimesAroundAChangeOfOffsetAreWrittenAsTheTreeWriterWrote) {
  using namespace std::chrono;
  NPC n = full(entity(31));
  n.History.clear();
  for (auto day : {sys_days(year(2026) / March / 29), sys_days(year(2026) / October / 25)})
    for (int minute : {60, 67})
      for (int d : {-3600, -901, -900, -1, 0, 1, 899, 900, 3599}) {
        auto at = SystemTime(day + minutes(minute) + seconds(d));
        n.History.push_back({Time(at + milliseconds(d & 7)), "Luis", "x"});
        n.History.push_back({Time(at), "Luis", "y"});
      }
  n.LastSeen = timeNow();
  std::map<std::string, std::shared_ptr<NPC>> records{{n.Key, std::make_shared<NPC>(n)}};
  put(n);
  const char* saved = std::getenv("TZ");
  const std::string previous = saved ? saved : "";
  for (const char* zone : {"CET-1CEST,M3.5.0,M10.5.0/3", "XST-1XDT,M3.5.0/2:07,M10.5.0/3:07", "NST3:30", "UTC0"}) {
    SCOPED_TRACE(zone);
    ::setenv("TZ", zone, 1);
    ::tzset();
    put(n);  // the program never changes its zone: a save writes again only what changed
    const std::string expected = treeText(records);
    EXPECT_EQ(encodeStore(records), expected);
    ASSERT_TRUE(saveNPCStore());
    EXPECT_EQ(corvane::test::readFile(npcStorePath()), expected);
  }
  if (saved) ::setenv("TZ", previous.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

TEST_F(NPCFileTest, ReadingTheFileGivesWhatTheTreeDecoderGave) {
  std::map<std::string, std::shared_ptr<NPC>> records;
  for (auto& n : oddRecords()) records[n.Key] = std::make_shared<NPC>(n);
  const std::string written = encodeStore(records);
  // Fields of the wrong type, unknown keys and a member that is no record: decoded as they stream by.
  std::string odd = written;
  odd.insert(1, R"("bad":{"age":"old","traits":7,"last_seen":"yesterday","model":1.5,"x":[[]]},"num":3,)");
  // A key in another case and a field named twice, which only the tree can decide.
  std::string twice = written;
  twice.insert(1, R"("cased":{"NAME":"Upper","name":"lower","Age":5},"twice":{"age":1,"age":2},)");
  // Enough records that the load decodes them on several threads, a field named twice among them.
  std::map<std::string, std::shared_ptr<NPC>> many;
  for (int i = 0; i < 700; ++i) {
    auto n = std::make_shared<NPC>(oddRecords()[static_cast<std::size_t>(i % 3)]);
    n->Key = "many-" + std::to_string(i);
    n->Age = i;
    many[n->Key] = n;
  }
  const std::string manyText = encodeStore(many);
  std::string manyTwice = manyText;
  manyTwice.insert(manyTwice.size() - 1, R"(,"twice":{"age":1,"age":2})");
  struct Case {
    const char* name;
    std::string text;
  };
  for (const auto& c : {Case{"as written", written}, Case{"wrong types", odd}, Case{"named twice", twice},
                        Case{"many records", manyText}, Case{"many records, one named twice", manyTwice}}) {
    SCOPED_TRACE(c.name);
    corvane::test::writeFile(npcStorePath(), c.text);
    test::resetStore();
    loadNPCStore();
    auto tree = Json::parse(c.text);
    std::size_t objects = 0;
    for (auto it = tree.begin(); it != tree.end(); ++it) {
      if (!it.value().is_object()) continue;
      ++objects;
      NPC want;
      std::string ignored;
      fromJson(it.value(), want, ignored);
      if (want.Key.empty()) want.Key = it.key();
      NPC got = npcSnapshot(want.Key);
      // Loading repairs a few fields; compare what the decoders made of the rest.
      for (auto* n : {&want, &got}) {
        n->UUID.clear(), n->GameVoice = 0, n->ID.clear(), n->Despawned = false;
        n->First.clear(), n->Middle.clear(), n->Last.clear();
      }
      EXPECT_EQ(toJson(got), toJson(want)) << it.key();
    }
    EXPECT_EQ(test::recordCount(), objects);
  }
}

TEST_F(NPCFileTest, AFileNestedTooDeepIsKeptAsideNotFollowedDown) {
  std::string deep = R"({"a":{"key":"a","meta":{"m":)" + std::string(100000, '[') + std::string(100000, ']') + "}}}";
  corvane::test::writeFile(npcStorePath(), deep);
  loadNPCStore();
  EXPECT_EQ(test::recordCount(), 0u);
  auto copies = corvane::test::filesNamed(npcStorePath().parent_path(), "npcs.bad-", ".json");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(corvane::test::readFile(copies[0]).size(), deep.size());
  bool logged = false;
  for (const auto& line : recentLog()) logged |= line.find("nested deeper than 128 levels") != std::string::npos;
  EXPECT_TRUE(logged);
  // Nesting within the limit is a record like any other.
  std::string fine = R"({"a":{"key":"a","meta":{"m":)" + std::string(120, '[') + std::string(120, ']') + "}}}";
  corvane::test::writeFile(npcStorePath(), fine);
  loadNPCStore();
  EXPECT_EQ(test::recordCount(), 1u);
}

TEST_F(NPCFileTest, AFailedSaveIsReportedLoggedOnceAndRetried) {
  NPC n = full("cv:cv-0002");
  n.Persistent = true;
  put(n);
  // The chain's folder cannot be made: a file stands where it should be.
  auto dir = npcStorePath().parent_path();
  std::filesystem::remove_all(dir);
  corvane::test::writeFile(dir, "not a folder");
  auto failures = [] {
    std::size_t count = 0;
    for (const auto& line : recentLog()) count += line.find("npc store: the save failed") != std::string::npos;
    return count;
  };
  auto before = failures();
  EXPECT_FALSE(saveNPCStore());
  EXPECT_FALSE(saveNPCStore());
  EXPECT_EQ(failures(), before + 1);
  std::filesystem::remove(dir);
  EXPECT_TRUE(saveNPCStore());
  EXPECT_TRUE(fileJson().contains("cv:cv-0002"));
  bool recovered = false;
  for (const auto& line : recentLog()) recovered |= line.find("npc store: saved again") != std::string::npos;
  EXPECT_TRUE(recovered);
}

TEST_F(NPCFileTest, AWriteThatFailsPartwayLeavesThePreviousFileAndIsReported) {
  NPC n = full("cv:cv-0003");
  n.Persistent = true;
  put(n);
  ASSERT_TRUE(saveNPCStore());
  const std::string before = corvane::test::readFile(npcStorePath());
  // Several megabytes: the file is written in pieces, and the disk is full from the first.
  for (int i = 0; i < 300; ++i) {
    NPC m = full(entity(400 + i));
    m.Memories.assign(20, std::string(500, 'm'));
    put(m);
  }
  auto tmp = npcStorePath();
  tmp += ".tmp";
  std::filesystem::create_symlink("/dev/full", tmp);
  auto saved = saveNPCStore();
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().message.find("can't write"), std::string::npos) << saved.error().message;
  EXPECT_EQ(corvane::test::readFile(npcStorePath()), before);
  std::filesystem::remove(tmp);
  ASSERT_TRUE(saveNPCStore());
  EXPECT_EQ(fileJson().size(), 301u);
}

// A save that fails has not written what changed before it: the next one does.
TEST_F(NPCFileTest, WhatChangedBeforeAFailedSaveIsWrittenByTheNextOne) {
  for (int i = 0; i < 40; ++i) put(full(entity(700 + i)));
  ASSERT_TRUE(saveNPCStore());
  withNPC(entity(710), [](NPC& n) { n.Mood = "restless"; });
  auto tmp = npcStorePath();
  tmp += ".tmp";
  std::filesystem::create_symlink("/dev/full", tmp);
  ASSERT_FALSE(saveNPCStore());
  std::filesystem::remove(tmp);
  ASSERT_TRUE(saveNPCStore());
  EXPECT_EQ(fileJson()[entity(710)]["mood"], "restless");
  EXPECT_TRUE(corvane::test::readFile(npcStorePath()) == treeText(storeRecords())) << "the file differs";
}

TEST_F(NPCFileTest, TheStoreLockIsFreeWhileTheFileIsWritten) {
  for (int i = 0; i < 200; ++i) {
    NPC n = full(entity(100 + i));
    n.Memories.assign(20, std::string(200, 'm'));  // more than a pipe holds: the writer has to wait
    put(n);
  }
  // The temporary file is a pipe that the test reads: the save blocks in its writes until the test
  // reads, and meanwhile others must be able to take the store lock.
  auto tmp = npcStorePath();
  tmp += ".tmp";
  std::filesystem::create_directories(tmp.parent_path());
  ASSERT_EQ(::mkfifo(tmp.c_str(), 0600), 0);
  auto saving = std::async(std::launch::async, [] { return saveNPCStore(); });
  int fd = ::open(tmp.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
    // Each time the pipe has been read empty, the writer is stuck in a write (or done).
    EXPECT_TRUE(corvane::test::waitUntil([] {
      std::unique_lock lock(storeMutex(), std::try_to_lock);
      return lock.owns_lock();
    }));
  }
  ::close(fd);
  ASSERT_TRUE(saving.get());
  EXPECT_EQ(Json::parse(text).size(), 200u);
}

TEST_F(NPCFileTest, TheSaverWritesEveryMinuteAndStartsOnce) {
  loadNPCStore();
  loadNPCStore();  // a second load starts no second saver
  NPC n = full("cv:cv-0009");
  n.Persistent = true;
  put(n);
  std::filesystem::remove(npcStorePath());
  // The saver, a thread of the store's own, waits on the clock (started by this program's first load,
  // which may have been an earlier test's).
  ASSERT_TRUE(corvane::test::waitUntil([] { return test::testClock().parked(npcSaverThread()); }));
  test::testClock().advance(kSaveEvery);
  EXPECT_TRUE(corvane::test::waitUntil([&] { return std::filesystem::exists(npcStorePath()); }));
  EXPECT_TRUE(fileJson().contains("cv:cv-0009"));
}

TEST(FileNameForKey, KeysNeverBecomePaths) {
  EXPECT_EQ(fileNameForKey("cv:cv-0007"), "cv_cv-0007");
  EXPECT_EQ(fileNameForKey("../../etc/passwd"), ".._.._etc_passwd");
  EXPECT_EQ(fileNameForKey(".."), "_..");
  EXPECT_EQ(fileNameForKey(""), "_");
  EXPECT_EQ(fileNameForKey("a\\b/c"), "a_b_c");
}

}  // namespace
}  // namespace corvane::npcs
