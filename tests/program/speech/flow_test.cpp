// From a request to speak to what the plug-in receives: turns of every priority, spoken in order with
// real speech, each with its talking state, face and jaw; the lines that must not be heard are not;
// and the mod API's view of the turns over HTTP on loopback.
#include "tests/program/speech/speech_fixture.h"

#include <map>
#include <mutex>

#include "program/dialogue/turns.h"
#include "program/npcs/npcstore.h"
#include "program/speech/utterances.h"
#include "tests/program/web/http_client.h"
#include "tests/program/web/server_fixture.h"

namespace corvane::speech::test {
namespace {

using dialogue::requestSpeak;

// Joins the raw commands one per line, so that a failed expectation prints the whole exchange with
// the plug-in.
std::string listOf(const std::vector<Received>& commands) {
  std::vector<std::string> out;
  for (const auto& c : commands) out.push_back(c.line);
  return fmt::format("{}", fmt::join(out, "\n"));
}

double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }

// True for a non-empty string made only of the digits 0 to 9 and a to e, fifteen possible levels;
// an f, a capital letter or an empty envelope fails.
bool isEnvelope(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789abcde") == std::string::npos;
}

TEST(SpeechFlow, TurnsOfEveryPriorityAreSpokenInOrderWithFaceAndJaw) {
  Game game([](Config& c) {
    c.BoneLipsync = true;
    c.NearbyRadius = 16;
    // Chained turns may go up to depth 3: the one requested at depth 1 is within the limit, the
    // one at depth 4 must never run its callback.
    c.MaxChainDepth = 3;
  });
  game.speakThroughServer();
  struct Speaker {
    std::string id, text, tone;
    double y;
  };
  const Speaker a{entity(1), "Hello there, I was waiting for you.", "happy", 2};
  const Speaker b{entity(2), "The shop closes at nine tonight.", "neutral", 3};
  const Speaker c{entity(3), "Put that gun away right now!", "shouting", 4};
  const Speaker e{entity(4), "Did you hear that noise?", "nervous", 5};
  // At 30 this speaker is well past the radius of 16, so its line must finish without a single
  // command being sent for it.
  const Speaker far{entity(5), "Over here!", "neutral", 30};
  const Speaker dead{entity(6), "You can't hear me.", "neutral", 3};
  const Speaker out{entity(7), "Nor me.", "neutral", 18};  // knocked out beyond the nearby radius: no groans
  for (const auto* s : {&a, &b, &c, &e, &far}) game.add({.id = s->id, .y = s->y});
  game.add({.id = dead.id, .y = dead.y, .dead = true});
  game.add({.id = out.id, .y = out.y, .down = true});
  game.snapshot();

  // Guards the map, which the turn callbacks fill while the test body polls it.
  std::mutex mutex;
  std::map<std::string, UtterancePtr> lines;  // by speaker
  auto say = [&](const Speaker& s) {
    // The speaker is copied into the callback, while the mutex and the map are held by reference
    // and must outlive every turn.
    return [&, s](const std::shared_ptr<dialogue::SpeechTurn>& turn) {
      // A cancelled turn leaves no entry in the map, so a wait for that speaker would run into its
      // time limit.
      if (turn->isCancelled()) return;
      auto line = sayTone(s.id, npcs::npcName(s.id), s.text, s.tone, npcs::npcSnapshot(s.id));
      std::lock_guard lock(mutex);
      lines[s.id] = line;
    };
  };
  std::atomic<bool> tooDeep{false};
  // A's turn is requested alone and awaited, which puts its line ahead of everything queued below.
  requestSpeak(dialogue::kPlayer, "", "the player speaks to A", 0, say(a));
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    std::lock_guard lock(mutex);
    return lines.size() == 1;
  }));
  requestSpeak(dialogue::kContinuation, "", "the knocked-out one", 1, say(out));
  requestSpeak(dialogue::kContinuation, "", "too deep", 4, [&](const auto&) { tooDeep = true; });
  // The requests arrive as reaction, urgent, directed, but the checks expect directed (B), urgent
  // (C), reaction (E). Priority, not order of arrival, must decide.
  requestSpeak(dialogue::kReaction, "", "a noise", 0, say(e));
  requestSpeak(dialogue::kUrgent, "gun-pointed", "a gun", 0, say(c));
  requestSpeak(dialogue::kUrgent, "crash", "a crash", 0, say(dead));
  requestSpeak(dialogue::kDirected, "", "a shop", 0, say(b));
  requestSpeak(dialogue::kDirected, "", "someone far off", 0, say(far));
  game.startTasks();
  ASSERT_TRUE(game.runUntil(
      [&] {
        std::lock_guard lock(mutex);
        // The dead and the far speaker are awaited too: their lines must complete although nothing
        // is heard. The knocked-out one is left out of the wait.
        for (const auto* s : {&a, &b, &c, &e, &far, &dead})
          if (!lines.contains(s->id) || !lines[s->id]->done->fired()) return false;
        return true;
      },
      120s));
  // One more second gives late commands, such as the closing jaw, and any line that should have
  // stayed silent the chance to show up.
  game.run(1s);
  EXPECT_FALSE(tooDeep.load());

  // Nothing from the dead, the knocked-out or the one too far away.
  for (const auto* s : {&dead, &out, &far}) EXPECT_TRUE(game.speechOf(s->id).empty()) << listOf(game.speechOf(s->id));

  // The heard lines in turn order, one after another: talking on, face, jaw, talking off.
  auto played = game.audio->playbacks();
  ASSERT_EQ(played.size(), 4u);
  Duration previousEnd{0};
  // Pairs each speaker with its playback; this holds because both lists are in spoken order and
  // exactly four playbacks were asserted.
  std::size_t index = 0;
  for (const auto* s : {&a, &b, &c, &e}) {
    auto sent = game.speechOf(s->id);
    // Six is the least a complete line needs: talking on, mood, talking face, jaw levels, talking
    // off, jaw closed. It also keeps the fixed indexes below in range.
    ASSERT_GE(sent.size(), 6u) << listOf(sent);
    EXPECT_EQ(sent.front().line, "SPEAK\t" + s->id + "\t1");
    const Received& on = sent.front();
    // Zero can stand for "not found" because index 0 is already taken by the talking-on command.
    std::size_t offAt = 0;
    for (std::size_t i = 0; i < sent.size(); ++i)
      if (sent[i].line == "SPEAK\t" + s->id + "\t0") offAt = i;
    ASSERT_GT(offAt, 0u) << listOf(sent);
    const Received& off = sent[offAt];
    bool closed = false;
    // The closing jaw command has step 0 and an empty envelope, hence the trailing tab, and counts
    // only after talking off.
    for (std::size_t i = offAt + 1; i < sent.size(); ++i) closed = closed || sent[i].line == "JAW\t" + s->id + "\t0\t";
    EXPECT_TRUE(closed) << listOf(sent);
    // The mood comes first, then the jaw's levels.
    EXPECT_EQ(sent[1].fields[0], "FACE") << listOf(sent);
    EXPECT_EQ(sent[1].fields.back(), "0") << listOf(sent);
    // The talking face may come between the mood and the jaw, so the jaw may be third or fourth.
    EXPECT_EQ(sent[2].fields[0] == "JAW" || sent[3].fields[0] == "JAW", true) << listOf(sent);
    int moods = 0, talks = 0, jaws = 0;
    for (std::size_t i = 1; i < offAt; ++i) {
      const auto& f = sent[i].fields;
      if (f[0] == "FACE") (f[4] == "1" ? talks : moods) += 1;
      if (f[0] == "JAW") {
        ++jaws;
        EXPECT_EQ(f[2], "40");
        EXPECT_TRUE(isEnvelope(f[3])) << f[3];
        // One level per 40 ms of the played audio (after the voice effects).
        double length = static_cast<double>(played[index].frames.size()) / 2 / played[index].rate;
        // For example, 96000 samples in two channels at 24000 Hz last 2 s, and 2 / 0.04 gives 50
        // levels; 49 to 51 pass.
        EXPECT_NEAR(static_cast<double>(f[3].size()), std::ceil(length / 0.04), 1.0);
      }
    }
    EXPECT_GE(moods, 1) << listOf(sent);
    EXPECT_GE(talks, 1) << listOf(sent);
    EXPECT_EQ(jaws, 1) << listOf(sent);
    // Talking lasts as long as the audio plays; 250 ms pass before the next line.
    double length = static_cast<double>(played[index].frames.size()) / 2 / played[index].rate;
    EXPECT_NEAR(seconds(off.at - on.at), length, 0.1) << s->text;
    if (index > 0) {
      // The 30 ms allowance means a measured pause of 0.22 s still passes.
      EXPECT_GE(seconds(on.at - previousEnd), 0.25 - 0.03) << s->text;
    }
    previousEnd = off.at;
    ++index;
  }
  // Real speech was played: every line has sound in it.
  for (const auto& p : played) {
    int peak = 0;
    for (auto v : p.frames) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_GT(peak, 200);
  }
}

TEST(SpeechFlow, TheModApiShowsAndPurgesTheTurns) {
  Game game([](Config& c) { c.TTSEngine = "off"; });
  web::test::Site site;
  std::string id = entity(8);
  game.add({.id = id, .y = 3});
  game.snapshot();
  // This test never starts the game's tasks, so these turns stay queued for the API to list.
  requestSpeak(dialogue::kReaction, "", "Somebody shouted near the pier", 0, [](const auto&) {});
  requestSpeak(dialogue::kUrgent, "gun-pointed", "A gun is pointed at Ana", 0, [](const auto&) {});
  // Shares its key with the request before it, so the two merge: the listing keeps the first text
  // and counts 2.
  requestSpeak(dialogue::kUrgent, "gun-pointed", "A gun is pointed at Bo", 0, [](const auto&) {});
  game.run(1s);
  auto status = corvane::test::httpCall("GET", site.url("/api/v1/dialogue/turns"), "", {"X-Corvane-Mod: tester"});
  ASSERT_EQ(status.status, 200) << status.body;
  EXPECT_EQ(status.header("access-control-allow-origin"), "http://localhost");
  // The whole body is compared, so field order and the final newline matter. The reaction is
  // listed first although urgent ranks higher: the list follows the order of request.
  EXPECT_EQ(
      status.body,
      R"({"waiting":[{"priority":"P3-reaction","text":"Somebody shouted near the pier","merged":1,"waiting_s":1},)"
      R"({"priority":"P2-urgent","text":"A gun is pointed at Ana","merged":2,"waiting_s":1}],"preparing":""})"
      "\n");

  auto first = sayTone(id, "Ana", "One.", "neutral", npcs::npcSnapshot(id));
  auto second = sayTone(id, "Ana", "Two.", "neutral", npcs::npcSnapshot(id));
  auto purged = corvane::test::httpCall("POST", site.url("/api/v1/dialogue/purge"));
  ASSERT_EQ(purged.status, 200) << purged.body;
  EXPECT_EQ(purged.body, "{\"ok\":true}\n");
  // No game time runs after the two lines are queued, so it is the purge that must complete them
  // and release whoever waits on them.
  EXPECT_TRUE(first->done->fired() && second->done->fired());
  EXPECT_EQ(speechWaiting(), 0u);
  auto empty = corvane::test::httpCall("GET", site.url("/api/v1/dialogue/turns"));
  // With no turns left the list is null, not an empty array, and clients must accept both forms.
  EXPECT_EQ(empty.body, "{\"waiting\":null,\"preparing\":\"\"}\n");
}

}  // namespace
}  // namespace corvane::speech::test
