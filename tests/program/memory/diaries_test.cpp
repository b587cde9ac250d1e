/*
 * Drives diary writing against a scripted model server: who is picked, when a check may run, and
 * what an entry leaves behind. A check returns the key of the person it picked, and the entry, its
 * memory and the refreshed profile are read from the stores after background work has gone idle.
 * Chance, time and the game's timer are set by the tests, so a check that declines has one known
 * cause. Trimming old entries and refreshing a profile are also called directly, without a check.
 */
#include "program/memory/diaries.h"

#include "program/base/background.h"
#include "program/base/random.h"
#include "program/events/bus.h"
#include "program/events/trigger_response.h"
#include "program/link/game_state.h"
#include "program/base/port.h"
#include "program/memory/dialogue_port.h"
#include "tests/program/memory/memory_fixture.h"

namespace corvane::memory::test {
namespace {

using namespace std::chrono_literals;

// A random source whose draws are all the same number.
class FixedRandom final : public Random {
 public:
  // Starts at 1, a draw that lets a check go ahead; a test sets 0 to make it skip.
  std::uint64_t value = 1;
  std::uint64_t next() override { return value; }
};

class DiariesTest : public MemoryTest {
 protected:
  // The random source is installed after the base set-up and taken out before the base tear-down.
  // It is a member of the fixture, so a pointer left behind would outlive it.
  void SetUp() override {
    MemoryTest::SetUp();
    setRandom(&random_);
  }
  void TearDown() override {
    setRandom(nullptr);
    MemoryTest::TearDown();
  }
  // Entries are written in the background. Reading a person or their memories before this returns
  // true would race with the writer.
  static bool idle() {
    return corvane::test::waitUntil([] { return corvane::backgroundIdle(); });
  }
  // The game plays now: a hello and a snapshot whose timer moves.
  void playing() {
    markHello(1, 1);
    // The timer grows by 250 on each call, to 1250 and then 1500, so a later call again shows a
    // game that moves rather than a paused one.
    handleGameLine(corvane::test::SnapshotLine().gameTimer(gt_ += 250).focused().line());
  }
  // Builds a person without putting them in the store, for handing straight to the picker. The
  // lines carry the current time, so all of them are newer than an entry dated in the past.
  static npcs::NPC person(std::string key, int lines) {
    npcs::NPC p;
    p.Key = key;
    p.Name = key;
    for (int i = 0; i < lines; ++i) p.History.push_back({timeNow(), "someone", "line"});
    return p;
  }
  FixedRandom random_;
  long long gt_ = 1000;
};

TEST_F(DiariesTest, TheCandidateIsWhoLivedThroughTheMostSinceTheirLastEntry) {
  // The dialogue's ambient talk knows the dog's model for an animal's.
  struct Dogs final : DialoguePort {
    bool isAnimalModel(std::string_view model) override { return model == "a_c_dog"; }
  };
  // With 30 lines the dog would beat the others on count alone; it is this answer about its model
  // that rules it out.
  portOf<DialoguePort>().replace(std::make_shared<Dogs>());
  auto police = person("police", 30);
  police.Police = true;
  auto dog = person("dog", 30);
  dog.ModelName = "a_c_dog";
  auto five = person("five", 5);
  auto fivePersistent = person("five persistent", 5);
  fivePersistent.Persistent = true;
  auto six = person("six", 6);
  auto nineRecent = person("nine recent", 9), nineOlder = person("nine older", 9);
  auto wroteLately = person("wrote lately", 20);
  // The entry is 4 minutes old. Were the configured 2 minutes taken as they stand, this person
  // would be due already; with the floor of 5 they are not.
  wroteLately.Diary.push_back({corvane::Time(clock().now() - 4min), "", "entry"});
  updateConfig([](Config& c) { c.DiaryMinutes = 2; });  // counts as 5

  struct Case {
    std::vector<npcs::NPC> people;
    std::optional<std::string> chosen;
  };
  // Five lines are too few and six are enough, but a persistent person with five passes and even
  // beats six. The two with nine lines differ in nothing but their key, so the earlier in the list
  // wins. Police and animals stay out however much they have heard.
  const Case cases[] = {
      {{police, dog, five}, std::nullopt},
      {{police, dog, five, six}, "six"},
      {{five, fivePersistent, six}, "five persistent"},
      {{nineRecent, six, nineOlder}, "nine recent"},
      {{wroteLately}, std::nullopt},
  };
  for (const auto& c : cases) {
    // The pick is an index into the list passed in, not a key, so it means something for that same
    // list alone.
    auto pick = pickDiaryCandidate(c.people, clock().now());
    ASSERT_EQ(pick.has_value(), c.chosen.has_value());
    if (pick) {
      EXPECT_EQ(c.people[*pick].Key, *c.chosen);
    }
  }
  // 4 minutes plus 61 seconds makes 5 minutes and 1 second, just past the floor.
  testClock().advance(61s);  // five minutes after the last entry
  EXPECT_TRUE(pickDiaryCandidate({wroteLately}, clock().now()));
}

TEST_F(DiariesTest, ACheckWritesTheEntryStoresItAndRefreshesThePublicProfile) {
  addPerson({entity(1), "Rosa", 7});
  addPerson({entity(2), "Dom", 2});
  // The refresh changes a profile that exists and does not create one, so Rosa needs one before
  // the check.
  npcs::withNPC(entity(1), [](npcs::NPC& n) {
    n.Quick = npcs::QuickBio{};
    n.Quick->Public = Json{{"face_mood", "calm"}, {"age", "about 30"}, {"description", "a woman in a red coat"}};
  });
  // The profile answer wraps its JSON in ordinary talk, so the object has to be found inside the
  // text. It also leaves out the age, to show that the answer is merged and not put in place of
  // the old profile.
  server.setScript(
      {{"rules",
        {{{"api", "chat"},
          {"match", "public profile"},
          {"reply",
           "Here you go: {\"face_mood\": \"worried\", \"description\": \"a tired woman in a red coat\"} hope it helps"}},
         {{"api", "chat"},
          {"match", "diary entry"},
          {"reply", "Today the harbour was loud and I could not sleep."}}}}});
  EXPECT_EQ(diaryCheck(), "");  // the game is not playing
  playing();
  random_.value = 0;  // one time in three the check skips
  EXPECT_EQ(diaryCheck(), "");
  random_.value = 1;
  // Nothing but the draw has changed since the refusal just above. Dom's two lines are below the
  // threshold, which leaves Rosa.
  EXPECT_EQ(diaryCheck(), entity(1));
  ASSERT_TRUE(idle());
  auto rosa = npcs::npcSnapshot(entity(1));
  ASSERT_EQ(rosa.Diary.size(), 1u);
  EXPECT_EQ(rosa.Diary[0].Text, "Today the harbour was loud and I could not sleep.");
  auto memories = memoriesOf(entity(1));
  ASSERT_EQ(memories.size(), 1u);
  EXPECT_EQ(memories[0].Tags, std::vector<std::string>{"diary"});
  EXPECT_EQ(memories[0].Emotion, "reflective");
  EXPECT_DOUBLE_EQ(memories[0].Importance, 0.7);
  ASSERT_TRUE(rosa.Quick);
  EXPECT_EQ(rosa.Quick->Public["face_mood"], "worried");
  EXPECT_EQ(rosa.Quick->Public["age"], "about 30");  // kept: the answer had none
  // The diary request is the first one sent; the profile is asked for after it.
  auto diaryPrompt = server.requests().front().json()["messages"][0]["content"].get<std::string>();
  EXPECT_NE(diaryPrompt.find("What was said around them:\nRosa: line 0\n"), std::string::npos);

  // Just written: not again within the interval.
  playing();
  // The timer was moved again, so a paused game is not the reason for the empty answer: Rosa has
  // just written and Dom still has too few lines.
  EXPECT_EQ(diaryCheck(), "");
}

// Weighed in the store, the person with the most to write about is the one picked, whoever was seen last.
TEST_F(DiariesTest, TheCheckPicksWhoeverHasTheMostToWriteAbout) {
  addPerson({entity(1), "Rosa", 7});
  addPerson({entity(2), "Dom", 9});
  addPerson({entity(3), "Lou", 8});
  playing();
  random_.value = 1;
  // Dom is neither the first nor the last person added, so a pick by position would fail here.
  EXPECT_EQ(diaryCheck(), entity(2));
  ASSERT_TRUE(idle());
}

// The diary task writes through the events' diary writer: one system message with the user's language,
// the entry cleaned as a kept thought, and the announcement under the event schema's keys.
TEST_F(DiariesTest, AnEntryIsAskedCleanedAndAnnouncedAsTheEventSchemaNamesIt) {
  addPerson({entity(1), "Rosa", 7});
  addPerson({entity(2), "Dom", 7});
  updateConfig([](Config& c) { c.Language = "es"; });
  // Dom's rule stands first because the second has no match text and would answer his request too.
  server.setScript({{"rules",
                     {{{"api", "chat"}, {"match", "Task: Dom writes"}, {"reply", "Bro!"}},
                      {{"api", "chat"}, {"reply", "bro, the harbour was literally loud today."}}}}});
  // Subscribed before the entry is asked for; an event sent earlier than that would not be in this
  // stream.
  auto stream = events::subscribeEvents();
  diaryFor(npcs::npcSnapshot(entity(1)));
  ASSERT_TRUE(idle());

  auto messages = server.requests().front().json()["messages"];
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["role"], "system");
  EXPECT_NE(messages[0]["content"].get<std::string>().find("(LANGUAGE: write everything"), std::string::npos);
  // Cleaning drops "bro," and "literally" and then gives the sentence its capital again. The diary
  // and the memory both hold this cleaned text, not the raw reply.
  const std::string entry = "The harbour was loud today.";
  auto rosa = npcs::npcSnapshot(entity(1));
  ASSERT_EQ(rosa.Diary.size(), 1u);
  EXPECT_EQ(rosa.Diary[0].Text, entry);
  auto memories = memoriesOf(entity(1));
  ASSERT_EQ(memories.size(), 1u);
  EXPECT_EQ(memories[0].Content, entry);
  std::vector<events::EventRef> created;
  // Popping does not wait, so the loop ends at the first empty moment. That is enough because the
  // background work has already finished.
  while (auto e = stream->tryPop())
    if ((**e).Type == "diary_entry_created") created.push_back(*e);
  ASSERT_EQ(created.size(), 1u);
  const Json& data = *created[0]->Data;
  const std::pair<const char*, Json> keys[] = {
      {"actor", "Rosa"}, {"entry_contents", entry}, {"emotion", "reflective"}, {"importance_score", 0.7}};
  // A missing key reads as null instead of throwing, so the failure names the key.
  for (const auto& [key, value] : keys) EXPECT_EQ(data.value(key, Json()), value) << key;
  EXPECT_EQ(created[0]->Originator, entity(1));

  // An entry that cleans to nothing is refused and leaves no trace.
  auto empty = events::writeDiary(entity(2), "a quiet day");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message, "the diary entry came back empty");
  ASSERT_TRUE(idle());
  EXPECT_TRUE(npcs::npcSnapshot(entity(2)).Diary.empty());
  EXPECT_TRUE(memoriesOf(entity(2)).empty());
}

TEST_F(DiariesTest, EntriesKeepTheLastSixtyAndAnUnusableProfileAnswerChangesNothing) {
  addPerson({entity(1), "Rosa"});
  // Entries 0 to 60 make 61, one over the limit; the oldest goes and "entry 1" becomes the front.
  for (int i = 0; i < 61; ++i) addDiary(entity(1), "entry " + std::to_string(i));
  auto rosa = npcs::npcSnapshot(entity(1));
  ASSERT_EQ(rosa.Diary.size(), 60u);
  EXPECT_EQ(rosa.Diary.front().Text, "entry 1");

  refreshPublic(entity(1), "no profile yet");  // nobody has a profile: no model call
  EXPECT_EQ(server.requestCount(), 0u);
  npcs::withNPC(entity(1), [](npcs::NPC& n) {
    n.Bio = npcs::Bio{};
    n.Bio->Public = Json{{"face_mood", "calm"}, {"description", "tall"}};
  });
  // Both fields are present but blank, and a blank value must not overwrite a good one. The
  // refresh has finished when the call returns, so no wait is needed.
  server.setScript({{"rules", {{{"api", "chat"}, {"reply", "{\"face_mood\": \" \", \"description\": \"\"}"}}}}});
  refreshPublic(entity(1), "a day");
  EXPECT_EQ(npcs::npcSnapshot(entity(1)).Bio->Public["face_mood"], "calm");
  // Fields that are not text: refused whole, nothing wiped.
  server.setScript({{"rules",
                     {{{"api", "chat"},
                       {"reply", "{\"face_mood\": \"glum\", \"description\": "
                                 "{\"text\": \"tall\"}, \"age\": 30}"}}}}});
  // The mood "glum" would be usable alone, yet it is dropped along with the two fields of the
  // wrong type.
  refreshPublic(entity(1), "another day");
  EXPECT_EQ(npcs::npcSnapshot(entity(1)).Bio->Public, (Json{{"face_mood", "calm"}, {"description", "tall"}}));
  EXPECT_EQ(translatorRole(), "meta");
}

}  // namespace
}  // namespace corvane::memory::test
