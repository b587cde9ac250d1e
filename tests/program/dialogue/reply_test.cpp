// A player's line to its spoken answer, end to end: the snapshot, the choice of addressee, the prompt the
// model test server receives, the reply handling, the dialogue log, the bus, the feed and the utterance
// queue.
#include "tests/program/dialogue/model_fixture.h"
#include "tests/program/dialogue/stand_ins.h"

#include <fstream>

#include "platform/capture.h"
#include "program/ai/scene.h"
#include "program/ai/web_port.h"

#include "program/base/hub.h"
#include "program/base/port.h"
#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/player_lines.h"
#include "program/dialogue/points.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/turns.h"
#include "program/events/bus.h"
#include "program/dialogue/listeners.h"
#include "program/link/commands.h"
#include "program/npcs/npcfile.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/replying.h"
#include "program/templates/prompts.h"
#include "tests/program/ai/scene_prompt.h"
#include "tests/support/build_paths.h"
#include "tests/support/notice_stand_in.h"

namespace corvane::dialogue::test {
namespace {

using corvane::test::waitUntil;

struct Thought {
  std::string id, thought, said;
};

class ReplyRoad : public ModelDialogueTest {
 protected:
  void SetUp() override {
    ModelDialogueTest::SetUp();
    // Three people near the player, nobody looked at.
    publish({{.id = a, .x = 3, .y = 0}, {.id = b, .x = 0, .y = 5}, {.id = c, .x = -7, .y = 0}});
  }

  // The thoughts the memory area kept in the three people's records.
  std::vector<Thought> keptThoughts() {
    std::vector<Thought> out;
    for (const auto& id : {a, b, c})
      for (const auto& t : npcs::npcSnapshot(id).Thoughts) out.push_back({id, t.Text, t.Said});
    return out;
  }

  // Waits until the line's turn has recorded its answer (or gave up) and no busy mark is left.
  bool settled(std::size_t dialogueLines) {
    return waitUntil([&] { return dialogueLog().size() >= dialogueLines && !npcs::speaking(); });
  }

  std::string a = entity(1), b = entity(2), c = entity(3);
};

TEST_F(ReplyRoad, APlayerLineWithoutTargetIsAnsweredByTheChosenPersonAndSpoken) {
  useDecisions();
  server.addRule({{"api", "chat"}, {"match", "is pleased, in a good mood"}, {"reply", R"({"choice": "happy"})"}});
  server.addRule(
      {{"api", "chat"}, {"match", "Reply with JSON only"}, {"reply", R"({"choice": "s2", "confidence": 0.8})"}});
  server.addRule({{"api", "chat"}, {"times", 1}, {"reply", "THOUGHT: They seem fine.\nSure, let's go.\nTONE: happy"}});
  server.addRule({{"api", "chat"}, {"reply", "Where to this time?\nTONE: curious"}});
  auto events = events::subscribeEvents();
  // b knows the player's name, so the prompt is not masked.
  npcs::withNPC(b, [](npcs::NPC& npc) { npc.KnowsName = true; });

  playerSays("", "Want to come along?", "api");

  auto spoken = nextSpokenLine();
  ASSERT_NE(spoken, nullptr);
  // earshot lists a (3 m), b (5 m), c (7 m): s2 is b.
  EXPECT_EQ(spoken->id, b);
  EXPECT_EQ(spoken->text, "Sure, let's go.");
  EXPECT_EQ(spoken->tone, "happy");
  EXPECT_EQ(spoken->vol, "");
  ASSERT_TRUE(settled(2));

  auto log = dialogueLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].SpeakerID, "player");
  EXPECT_EQ(log[0].TargetID, b);
  EXPECT_EQ(log[0].Source, "api");
  EXPECT_EQ(log[1].SpeakerID, b);
  EXPECT_EQ(log[1].TargetID, "player");
  EXPECT_EQ(log[1].Text, "Sure, let's go.");
  EXPECT_EQ(log[1].Source, "ai");

  std::string name = npcs::npcName(b);
  auto history = npcs::npcSnapshot(b).History;
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].Speaker, "Jason");
  EXPECT_EQ(history[0].Text, "Want to come along?");
  EXPECT_EQ(history[1].Speaker, name);
  EXPECT_EQ(history[1].Text, "Sure, let's go.");

  auto kept = keptThoughts();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].id, b);
  EXPECT_EQ(kept[0].thought, "They seem fine.");
  EXPECT_EQ(kept[0].said, "Sure, let's go.");

  bool dialogueEvent = false;
  while (auto e = events->tryPop())
    if ((*e)->Type == "dialogue" && (*e)->Originator == b) dialogueEvent = true;
  EXPECT_TRUE(dialogueEvent);

  bool speechItem = false;
  for (const auto& item : feedSnapshot()) {
    if (item.Kind != "speech") continue;
    speechItem = true;
    EXPECT_EQ(item.Who, name + " → Jason");
    EXPECT_EQ(item.Text, "Sure, let's go.");
    EXPECT_EQ(item.Data["tone"], "happy");
    EXPECT_EQ(item.Data["volume"], "");
    EXPECT_GT(item.Data["call"].get<std::int64_t>(), 0);
  }
  EXPECT_TRUE(speechItem);

  // The mood from the decision, and one follow-up request waiting in the turn queue.
  EXPECT_TRUE(waitUntil([&] { return npcs::npcSnapshot(b).Mood == "happy"; }));
  Json status = turnsStatus();
  ASSERT_TRUE(status["waiting"].is_array());
  ASSERT_EQ(status["waiting"].size(), 1u);
  EXPECT_EQ(status["waiting"][0]["priority"], "P4-continuation");
  EXPECT_EQ(status["waiting"][0]["text"], "Sure, let's go.");

  // A second line to the same person: the system message is the same, byte for byte, and the history
  // (the player's line is in it before the first call already) comes as its own message with the fixed
  // answer, and only grows.
  purgeTurns();
  playerSays(b, "Now?", "api");
  auto second = nextSpokenLine();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->text, "Where to this time?");
  auto requests = dialogueRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["messages"][0]["content"].dump(), requests[1]["messages"][0]["content"].dump());
  ASSERT_EQ(requests[0]["messages"].size(), 4u);
  ASSERT_EQ(requests[1]["messages"].size(), 4u);
  std::string firstHistory = requests[0]["messages"][1]["content"].get<std::string>();
  EXPECT_NE(firstHistory.find("Jason: Want to come along?"), std::string::npos) << firstHistory;
  EXPECT_EQ(requests[1]["messages"][2]["role"], "assistant");
  EXPECT_EQ(requests[1]["messages"][2]["content"], "(I remember all of that.)");
  std::string historyText = requests[1]["messages"][1]["content"].get<std::string>();
  EXPECT_NE(historyText.find(name + ": Sure, let's go."), std::string::npos) << historyText;
  std::string userText = requests[1]["messages"][3]["content"].get<std::string>();
  EXPECT_NE(userText.find("Jason says to you: \"Now?\""), std::string::npos) << userText;
}

TEST_F(ReplyRoad, ASlashCommandTakesTheLineBeforeAnyoneHearsIt) {
  server.addRule({{"api", "chat"}, {"reply", "Hm.\nTONE: neutral"}});
  std::vector<std::string> asked, notices;
  auto& commands = dialoguePoints().slashCommands;
  // Added after the dialogue's own car command, so asked only for what that one did not take.
  commands.add("formation", [&](const std::string& text) {
    asked.push_back("formation " + text);
    return text.starts_with("/formation");
  });
  corvane::test::catchNotices(
      [&](std::string_view, std::string_view, std::string_view text) { notices.emplace_back(text); });

  playerSays(b, "  /lights on ", "typed");
  playerSays(b, "/formation wedge", "typed");
  EXPECT_EQ(asked, (std::vector<std::string>{"formation /formation wedge"}));
  // The car command took the first line (on foot: its notice).
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("You're not in a car"), std::string::npos);

  // A line no command takes is heard; the two taken ones never were.
  playerSays(b, "Now?", "typed");
  ASSERT_NE(nextSpokenLine(), nullptr);
  ASSERT_TRUE(settled(2));
  auto log = dialogueLog();
  EXPECT_EQ(log[0].Text, "Now?");
  EXPECT_EQ(dialogueRequests().size(), 1u);
}

// What one reply does, given the reply text: the line spoken (or none), the thought kept, the retry.
struct ReplyCase {
  std::string name;
  std::vector<std::string> replies;  // the model's answers in order
  std::string spoken;                // "" for silence
  std::string thought;
  int modelCalls;
  std::string sessionKind;  // a session-log kind that must say something, or ""
};

void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }

class ReplyCases : public ReplyRoad, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyCases, AReplyIsSpokenSilencedOrRetriedAsItSays) {
  const ReplyCase& tc = GetParam();
  SessionCapture session;
  // b said this before: the same line again is a repeat.
  npcs::addHistory(b, npcs::npcName(b), "I don't go to the docks after dark, not for anybody.");
  for (std::size_t i = 0; i < tc.replies.size(); ++i)
    server.addRule({{"api", "chat"}, {"times", 1}, {"reply", tc.replies[i]}});
  npcRespond(b, "player", "Jason says to you: \"Coming?\"", 0);
  if (tc.spoken.empty()) {
    EXPECT_EQ(speech::speechWaiting(), 0u);
  } else {
    auto line = nextSpokenLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text, tc.spoken);
  }
  EXPECT_EQ(dialogueRequests().size(), static_cast<std::size_t>(tc.modelCalls));
  auto kept = keptThoughts();
  if (tc.thought.empty()) {
    EXPECT_TRUE(kept.empty());
  } else {
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].thought, tc.thought);
  }
  if (!tc.sessionKind.empty()) {
    EXPECT_FALSE(session.of(tc.sessionKind).empty());
  }
  bool logged = false;
  for (const auto& l : dialogueLog()) logged = logged || l.SpeakerID == b;
  EXPECT_EQ(logged, !tc.spoken.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyCases,
    ::testing::Values(
        ReplyCase{"quiet", {"THOUGHT: Not worth it.\n[quiet]"}, "", "Not worth it.", 1, ""},
        ReplyCase{"actionOnly", {"ACTION: FollowPlayer"}, "", "", 1, ""},
        ReplyCase{"repeatRetried",
                  {"I don't go to the docks after dark, not for anybody.", "Fine, but you're buying the drinks."},
                  "Fine, but you're buying the drinks.",
                  "",
                  2,
                  ""},
        ReplyCase{"repeatThenNothing",
                  {"THOUGHT: Again?\nI don't go to the docks after dark, not for anybody.", "NOTHING"},
                  "",
                  "Again?",
                  2,
                  "guardrail"},
        ReplyCase{"numberCut", {"Call me at (305) 555-0147 tomorrow."}, "Call me at tomorrow.", "", 1, "guardrail"},
        ReplyCase{"shoutGetsBang", {"Get away from the car.\nTONE: shouting"}, "Get away from the car!", "", 1, ""}),
    [](const auto& info) { return info.param.name; });

// The tone and vibe markers a model writes, in each form seen, are never spoken: the line the utterance
// queue gets is the sentence alone, with the tone the marker named.
struct MarkerCase {
  std::string name, reply, spoken, tone;
};

void PrintTo(const MarkerCase& c, std::ostream* out) { *out << c.name; }

class MarkerCases : public ReplyRoad, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(MarkerCases, NoMarkerIsSpoken) {
  const MarkerCase& tc = GetParam();
  server.addRule({{"api", "chat"}, {"times", 1}, {"reply", tc.reply}});
  npcRespond(b, "player", "Jason says to you: \"Coming?\"", 0);
  auto line = nextSpokenLine();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text, tc.spoken);
  EXPECT_EQ(line->tone, tc.tone);
}

INSTANTIATE_TEST_SUITE_P(
    Markers, MarkerCases,
    ::testing::Values(
        MarkerCase{"fullWidthColon", "Back off, I said.\nTone\uFF1A angry", "Back off, I said.", "angry"},
        MarkerCase{"afterTheSentence", "Back off, I said. Tone: angry", "Back off, I said.", "angry"},
        MarkerCase{"dash", "Back off, I said.\nTone - angry", "Back off, I said.", "angry"},
        MarkerCase{"quoted", "Back off, I said.\n> TONE: angry", "Back off, I said.", "angry"},
        MarkerCase{"bullet", "Back off, I said.\n- Tone: angry", "Back off, I said.", "angry"},
        MarkerCase{"secondVibe", "Back off, I said.\nVIBE: -2\nTONE: angry\nVIBE: -5", "Back off, I said.", "angry"},
        MarkerCase{"tag", "<tone>angry</tone> Back off, I said.", "Back off, I said.", "angry"},
        MarkerCase{"noBreakSpace", "Back off, I said.\nTone:\u00A0angry", "Back off, I said.", "angry"},
        MarkerCase{"toneDeafStays", "Tone-deaf, that one.\nTONE: amused", "Tone-deaf, that one.", "amused"},
        MarkerCase{"yourToneStays", "Watch your tone: angry words cost.", "Watch your tone: angry words cost.", ""}),
    [](const auto& info) { return info.param.name; });

// 14:30 on Saturday, July 12 2026; the player (Jason, hardened, in love with Lucia) at the origin; b 5 m
// north, and a 3 m east.
void publishSaturday(const std::string& a, const std::string& b, bool bFollows = false) {
  static std::int64_t gt = 90000;
  gt += 250;
  const std::string line = corvane::test::SnapshotLine()
                               .ms(gt)
                               .gameTimer(gt)
                               .focused()
                               .clock(14, 30, 6, 12, 6, 2026)
                               .player(corvane::test::SnapPlayer().at(0, 0, 0).set("stj", 5).set("srel", 2))
                               .camera(0, -3, 1)
                               .person(corvane::test::SnapPerson(a).at(3, 0, 0).human().hp(150))
                               .person(corvane::test::SnapPerson(b).at(0, 5, 0).human().hp(150).follower(bFollows))
                               .line();
  ASSERT_TRUE(acceptSnapshot(parseJsonLine(line)));
}

// The text of the user message of the only dialogue request so far.
std::string onlyUserMessage(const std::vector<tools::Json>& requests) {
  if (requests.size() != 1) return "(" + std::to_string(requests.size()) + " requests)";
  return requests[0]["messages"].back()["content"].get<std::string>();
}

TEST_F(ReplyRoad, ThePromptCarriesTheDayTheUsualDayTheNumbersAndTheStory) {
  publishSaturday(a, b);
  npcs::withNPC(b, [](npcs::NPC& npc) {
    npc.KnowsName = true;
    npcs::QuickBio quick;
    quick.Schedule = Json::parse(
        R"([{"startTime":7,"category":"home","locationName":"a flat in Vespucci","locationCoords":[0,0,0]},)"
        R"({"startTime":13,"category":"work","locationName":"the pier diner","locationCoords":[10,5,0]}])");
    npc.Quick = quick;
  });
  server.addRule({{"api", "chat"}, {"reply", "Sure."}});
  npcRespond(b, "player", "Jason says to you: \"Busy?\"", 0);
  std::string user = onlyUserMessage(dialogueRequests());
  for (std::string expected :
       {"Today is Saturday, July 12, 2026 (the weekend).",
        "### Your usual day\n- from 7:00 AM: home at a flat in Vespucci",
        "Usually at this hour you'd be: work at the pier diner.", "### Phone numbers you know\nYour own number: (",
        "- Jason comes across as hardened: calm, seasoned, a quiet menace; someone who's seen and done a lot (react to "
        "that the way you would)."})
    EXPECT_NE(user.find(expected), std::string::npos) << expected << "\n---\n" << user;
  // A stranger does not know how the couple is doing.
  EXPECT_EQ(user.find("You know Jason is with Lucia"), std::string::npos) << user;
}

TEST_F(ReplyRoad, ALaterSubsystemAddsItsVariablesAndNotesInTheirPlace) {
  publishSaturday(a, b);
  npcs::withNPC(b, [](npcs::NPC& npc) {
    npc.KnowsName = true;
    npc.Captive = true;
  });
  auto& points = dialoguePoints();
  points.promptNotes.add(PromptNote::PluginContext, "plug-in",
                         [](const ReplyAsk&) { return std::vector<std::string>{"PLUGIN NOTE"}; });
  points.promptNotes.add(PromptNote::GroupChat, "group chat", [](const ReplyAsk& ask) {
    return std::vector<std::string>{"GROUP NOTE for " + ask.npc->Name};
  });
  points.replyVars.add(Fill::Vehicles, "vehicles",
                       [](const ReplyAsk&, Json& vars) { vars["CarsAround"] = "CAR LIST"; });
  server.addRule({{"api", "chat"}, {"reply", "Sure."}});
  npcRespond(b, "player", "Jason says to you: \"Busy?\"", 0);
  std::string user = onlyUserMessage(dialogueRequests());
  // The notes in their fixed order: the plug-ins first, the captive note, the story, the group chat last.
  std::size_t plugin = user.find("- PLUGIN NOTE"), captive = user.find("- Jason is forcing you to go with them"),
              story = user.find("- Jason comes across as hardened"),
              group = user.find("- GROUP NOTE for " + npcs::npcName(b));
  ASSERT_NE(group, std::string::npos) << user;
  EXPECT_LT(plugin, captive) << user;
  EXPECT_LT(captive, story) << user;
  EXPECT_LT(story, group) << user;
  EXPECT_NE(user.find("### Cars around (IDs for GetInCar)\nCAR LIST"), std::string::npos) << user;
}

// The player's line through the whole road: what the player said about themselves is kept, the answer's
// prompt carries the usual day, the numbers, what the person was told and how the stranger warms up, the
// answer is said in the person's own dialect, its question is kept, and a biography is written after it.
TEST_F(ReplyRoad, APlayersLineIsKeptAnsweredInDialectAndFollowedByABiography) {
  updateConfig([&](Config& cfg) {
    cfg.AutoBios = true;
    cfg.DialectPass = true;
    cfg.SpeakerFollowUps = 0;
    cfg.Roles["CharacterProfileGeneration"] = corvane::test::modelRole("local", "profile-model");
  });
  publishSaturday(a, b);
  npcs::withNPC(b, [](npcs::NPC& npc) {
    npc.KnowsName = true;
    npcs::QuickBio quick;
    quick.SpeechStyle = "Clipped, calls everyone man.";
    quick.Schedule = Json::parse(
        R"([{"startTime":13,"category":"work","locationName":"the pier diner","locationCoords":[10,5,0]}])");
    npc.Quick = quick;
  });
  server.addRule({{"api", "chat"},
                  {"match", "Analyse the recent events and the data below and write a biography"},
                  {"reply", R"({"summary":"Cook at the pier diner.","personality":"Dry.","full_name":"Sam Reyes"})"}});
  server.addRule(
      {{"api", "chat"}, {"match", "You are a dialect translator"}, {"reply", "Nights, man. What bank, man?"}});
  server.addRule({{"api", "chat"}, {"reply", "THOUGHT: A banker.\nI work nights. What bank?\nTONE: curious"}});

  playerSays(b, "I work at the bank downtown. My name is Jason. Want to come along?", "api");

  auto spoken = nextSpokenLine();
  ASSERT_NE(spoken, nullptr);
  EXPECT_EQ(spoken->text, "Nights, man. What bank, man?");
  ASSERT_TRUE(settled(2));
  std::string user = onlyUserMessage(dialogueRequests());
  for (std::string expected :
       {"Usually at this hour you'd be: work at the pier diner.", "### Phone numbers you know\nYour own number: (",
        "- What Jason has told you about themselves (you KNOW this; never ask about it again, refer to it instead): "
        "\"I work at the bank downtown.\" / \"My name is Jason.\"",
        " You never say this outright: you show it. Warm up when Jason gets it right",
        "- How Jason is doing with you so far: neutral so far."})
    EXPECT_NE(user.find(expected), std::string::npos) << expected << "\n---\n" << user;

  // The biography request reached the model after the answer, and the biography was stored.
  ASSERT_TRUE(waitUntil([&] { return npcs::npcSnapshot(b).Bio.has_value(); }));
  std::string key = npcs::npcSnapshot(b).Key;
  ASSERT_TRUE(npcs::saveNPCStore());
  Json store = Json::parse(corvane::test::readFile(npcs::npcStorePath()));
  ASSERT_TRUE(store.contains(key)) << store.dump();
  const Json& record = store[key];
  EXPECT_EQ(record["player_said"], (Json{"I work at the bank downtown.", "My name is Jason."}));
  EXPECT_EQ(record["asked_player"], (Json{"What bank, man?"}));
  EXPECT_EQ(record["bio"]["summary"], "Cook at the pier diner.");
}

// Someone about to answer without any profile gets a quick one first, and the answer's prompt has it.
TEST_F(ReplyRoad, AnAddresseeWithoutAProfileWaitsForAQuickBiography) {
  updateConfig([&](Config& cfg) {
    cfg.AutoBios = false;
    cfg.SpeakerFollowUps = 0;
    cfg.Roles["meta"] = corvane::test::modelRole("local", "meta-model");
  });
  server.addRule({{"api", "chat"},
                  {"match", "Sketch who this ambient person is"},
                  {"reply", R"({"occupation":"taco cook","age":31,"personality":"Sunny and loud about salsa."})"}});
  server.addRule({{"api", "chat"}, {"reply", "Hungry?"}});
  playerSays(a, "Hi there.", "api");
  ASSERT_NE(nextSpokenLine(), nullptr);
  auto requests = dialogueRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0]["messages"][0]["content"].get<std::string>().find("Sunny and loud about salsa."),
            std::string::npos);
  // The quick biography was asked for before the answer.
  auto all = server.requests();
  ASSERT_GE(all.size(), 2u);
  EXPECT_NE(all[0].json().dump().find("Sketch who this ambient person is"), std::string::npos);
}

TEST_F(ReplyRoad, TheLastMessageAsksForTheUsersLanguageAlsoInTheRetry) {
  const std::string instruction = "(LANGUAGE: write everything that is said, texted, thought or narrated in German";
  struct Case {
    std::string language;
    bool instructed;
  } cases[] = {{"en", false}, {"de", true}};
  for (const auto& tc : cases) {
    server.clearRequests();
    updateConfig([&](Config& cfg) { cfg.Language = tc.language; });
    std::string said = "I don't go to the docks after dark, not in " + tc.language + ".";
    npcs::addHistory(b, npcs::npcName(b), said);
    server.addRule({{"api", "chat"}, {"times", 1}, {"reply", said}});
    server.addRule({{"api", "chat"}, {"times", 1}, {"reply", "Ask someone else, " + tc.language + "."}});
    npcRespond(b, "player", "Jason says to you: \"Docks?\"", 0);
    auto requests = dialogueRequests();
    ASSERT_EQ(requests.size(), 2u) << tc.language;
    for (const auto& request : requests) {
      std::string last = request["messages"].back()["content"].get<std::string>();
      EXPECT_EQ(last.find(instruction) != std::string::npos, tc.instructed) << tc.language << ": " << last;
    }
    while (speech::speechWaiting() > 0) speech::takeNextLine(std::chrono::seconds(0), {});
  }
}

TEST_F(ReplyRoad, TheRetryCarriesTheFixedMessage) {
  npcs::addHistory(b, npcs::npcName(b), "I don't go to the docks after dark, not for anybody.");
  server.addRule({{"api", "chat"}, {"times", 1}, {"reply", "I don't go to the docks after dark, not for anybody."}});
  server.addRule({{"api", "chat"}, {"reply", "Ask someone else."}});
  npcRespond(b, "player", "Jason says to you: \"Docks?\"", 0);
  auto requests = dialogueRequests();
  ASSERT_EQ(requests.size(), 2u);
  auto messages = requests[1]["messages"];
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[messages.size() - 2]["role"], "assistant");
  EXPECT_EQ(messages[messages.size() - 2]["content"], "I don't go to the docks after dark, not for anybody.");
  // The masking of the player's name may add its note after the message.
  EXPECT_TRUE(messages.back()["content"].get<std::string>().starts_with(
      "That repeats \"I don't go to the docks after dark, not for anybody.\", which was already said. Say "
      "something new instead (same format), or answer NOTHING if there's nothing new to say."));
}

// With embedded actions the prompt lists what the speaker may do, and the action the reply chose runs
// once its line begins to sound, with a fresh copy of the speaker's record; its line is said without the
// action lines.
TEST_F(ReplyRoad, TheChosenActionRunsOnceItsLineSounds) {
  std::mutex mutex;  // guards ran
  std::vector<std::string> ran;
  replacePort<EligibleActionsStandIn>().eligible = {"FollowPlayer"};
  auto& actions = replacePort<ActionsStandIn>();
  actions.list = [](const std::vector<std::string>& names, const std::string&) {
    return "- `" + names.at(0) + "` \u2014 Go with them.";
  };
  actions.run = [&](const SnapshotPtr& world, const std::string& name, const std::map<std::string, std::string>& params,
                    const npcs::NPC& person) {
    std::lock_guard lock(mutex);
    ran.push_back(name + " " + dumpJson(Json(params)) + " " + person.ID + (world ? " in the world" : ""));
  };
  server.addRule(
      {{"api", "chat"}, {"reply", "Sure.\nACTION: FollowPlayer PARAMS: {\"pace\": \"run\"}\nACTION: Flee\nLater."}});
  npcRespond(b, "player", "Jason says to you: \"Coming?\"", 0);
  EXPECT_NE(onlyUserMessage(dialogueRequests()).find("- `FollowPlayer` \u2014 Go with them."), std::string::npos);
  auto line = nextSpokenLine();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->text, "Sure.");
  EXPECT_FALSE(waitUntil(
      [&] {
        std::lock_guard lock(mutex);
        return !ran.empty();
      },
      std::chrono::milliseconds(200)))
      << "not before its line sounds";
  line->started->fire();
  ASSERT_TRUE(waitUntil([&] {
    std::lock_guard lock(mutex);
    return !ran.empty();
  }));
  std::lock_guard lock(mutex);
  EXPECT_EQ(ran, std::vector<std::string>{"FollowPlayer {\"pace\":\"run\"} " + b + " in the world"});
}

// A fighter whose line would repeat says nothing, but the action of the reply runs at once.
TEST_F(ReplyRoad, AFighterWhoWouldRepeatStillActsAtOnce) {
  publish({{.id = a, .x = 3, .y = 0}, {.id = b, .x = 0, .y = 5, .combat = true}, {.id = c, .x = -7, .y = 0}});
  npcs::addHistory(b, npcs::npcName(b), "Back off!");
  std::vector<std::string> ran;
  replacePort<EligibleActionsStandIn>().eligible = {"Flee"};
  replacePort<ActionsStandIn>().run = [&](const SnapshotPtr&, const std::string& name,
                                          const std::map<std::string, std::string>&,
                                          const npcs::NPC&) { ran.push_back(name); };
  server.addRule({{"api", "chat"}, {"reply", "Back off!\nACTION: Flee"}});
  npcRespond(b, "player", "Jason says to you: \"Hey\"", 0);
  EXPECT_EQ(ran, std::vector<std::string>{"Flee"}) << "on the reply's own task";
  EXPECT_EQ(dialogueRequests().size(), 1u) << "no retry in a fight";
  EXPECT_EQ(speech::speechWaiting(), 0u);
}

// An invitation the line turns down is not carried out, and the session log says so; an eager yes is.
TEST_F(ReplyRoad, AnInvitationDeclinedInWordsIsSkipped) {
  SessionCapture log;
  std::mutex mutex;  // guards ran
  std::vector<std::string> ran;
  replacePort<EligibleActionsStandIn>().eligible = {"PlanMeetup"};
  replacePort<ActionsStandIn>().run = [&](const SnapshotPtr&, const std::string& name,
                                          const std::map<std::string, std::string>&, const npcs::NPC&) {
    std::lock_guard lock(mutex);
    ran.push_back(name);
  };
  struct Case {
    std::string line;
    bool runs;
  } cases[] = {{"Sorry, I can't make it tonight.", false}, {"Can't wait, see you there.", true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.line);
    server.addRule({{"api", "chat"}, {"times", 1}, {"reply", k.line + "\nACTION: PlanMeetup"}});
    npcRespond(b, "player", "Jason says to you: \"Dinner later?\"", 0);
    auto line = nextSpokenLine();
    ASSERT_TRUE(line);
    line->started->fire();
    if (k.runs) {
      ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return ran.size() == 1;
      }));
    } else {
      EXPECT_EQ(log.of("action"), std::vector<std::string>{npcs::npcName(b) + " declined (\"" + k.line +
                                                           "\"), so PlanMeetup was skipped"});
      std::lock_guard lock(mutex);
      EXPECT_TRUE(ran.empty());
    }
  }
}

TEST_F(ReplyRoad, AModelErrorReachesTheFeedWithoutTheKey) {
  server.addRule(
      {{"api", "chat"}, {"status", 401}, {"body", R"({"error":{"message":"bad key sk-secret-0123456789"}})"}});
  npcRespond(b, "player", "Jason says to you: \"Hey\"", 0);
  bool seen = false;
  for (const auto& item : feedSnapshot()) {
    if (item.Kind != "system" || !item.Text.starts_with("AI error: ")) continue;
    seen = true;
    EXPECT_EQ(item.Text.find("sk-secret-0123456789"), std::string::npos) << item.Text;
  }
  EXPECT_TRUE(seen);
  EXPECT_TRUE(dialogueLog().empty());
}

// The reply sees the view of the game screen only while it is at most 180 s old, and where the speaker
// is as the whole location line.
TEST_F(ReplyRoad, TheSceneIsSeenOnlyWhileYoungAndTheLocationWhole) {
  updateConfig([](Config& c) { c.Roles["vision"] = corvane::test::modelRole("local", "vision-model"); });
  Program::current().setGamePid(4242);
  platform::setCaptureFile(corvane::test::testsRoot() / "program/ai/fixtures/street.png");
  ai::test::promptScenesWith([](const ai::SceneVars&) -> Result<std::string> { return "Describe the view"; });
  server.addRule({{"api", "chat"}, {"match", "Describe the view"}, {"reply", "A red car burns by the pier."}});
  server.addRule({{"api", "chat"}, {"times", 1}, {"reply", "Look at that.\nTONE: neutral"}});
  server.addRule({{"api", "chat"}, {"reply", "Gone now.\nTONE: neutral"}});
  const bool described = ai::describeSceneOnce().has_value();
  portOf<ai::WebPort>().replace(nullptr);
  platform::setCaptureFile({});
  Program::current().setGamePid(0);
  ASSERT_TRUE(described);
  struct Case {
    std::chrono::seconds later;  // since the last case
    bool seen;
  } cases[] = {{std::chrono::seconds(180), true}, {std::chrono::seconds(1), false}};
  for (const auto& c : cases) {
    testClock().advance(c.later);
    const std::size_t before = dialogueRequests().size();
    npcRespond(b, "player", "Jason says to you: \"Look!\"", 0);
    auto requests = dialogueRequests();
    ASSERT_GT(requests.size(), before);
    const std::string prompt = requests[before]["messages"].dump();
    EXPECT_EQ(prompt.find("What it looks like around here: A red car burns by the pier.") != std::string::npos, c.seen)
        << prompt;
    EXPECT_NE(prompt.find("Where you are: Country: United States, state of Leonida"), std::string::npos) << prompt;
  }
}

// A system prompt that includes itself renders nothing: the call is refused with the render's error
// rather than sent without the person the model speaks as.
TEST_F(ReplyRoad, ASystemPromptThatIncludesItselfIsRefusedBeforeTheModel) {
  server.addRule({{"api", "chat"}, {"reply", "Hi."}});
  templates::loadPrompts();  // the program folder's prompts are in force, as after the start
  std::ofstream(folder / "prompts" / "dialogue_system.prompt")
      << "You are {{ name }}.\n{% include \"dialogue_system\" %}";
  npcRespond(b, "player", "Jason says to you: \"Hey\"", 0);
  EXPECT_TRUE(dialogueRequests().empty());
  bool seen = false;
  for (const auto& item : feedSnapshot()) {
    if (item.Kind != "system" || !item.Text.starts_with("AI error: prompt dialogue_system: ")) continue;
    seen = true;
    EXPECT_NE(item.Text.find("templates include each other too deeply"), std::string::npos) << item.Text;
  }
  EXPECT_TRUE(seen);
  EXPECT_TRUE(dialogueLog().empty());
}

TEST_F(ReplyRoad, ACancelledTurnRecordsNothing) {
  server.addRule({{"api", "chat"}, {"reply", "On my way."}});
  auto turn = std::make_shared<SpeechTurn>();
  turn->cancelled = true;
  SessionCapture session;
  npcRespondT(b, "player", "Jason says to you: \"Hey\"", 0, turn);
  EXPECT_TRUE(dialogueLog().empty());
  EXPECT_TRUE(npcs::npcSnapshot(b).History.empty());
  EXPECT_EQ(speech::speechWaiting(), 0u);
  EXPECT_EQ(session.of("turn").size(), 1u);
}

TEST_F(ReplyRoad, ALineTheUtteranceQueueDropsIsNotRemembered) {
  server.addRule({{"api", "chat"}, {"reply", "On my way."}});
  for (std::size_t i = 0; i < speech::kSpeechQueue; ++i) {
    auto filler = std::make_shared<speech::utterance>();
    filler->text = "filler";
    speech::enqueue(filler);
  }
  SessionCapture session;
  npcRespond(b, "player", "Jason says to you: \"Hey\"", 0);
  EXPECT_EQ(dialogueRequests().size(), 1u);
  EXPECT_TRUE(dialogueLog().empty());
  EXPECT_TRUE(npcs::npcSnapshot(b).History.empty());
  EXPECT_EQ(session.of("turn"),
            (std::vector<std::string>{npcs::npcName(b) + "'s line was dropped before it was spoken"}));
}

TEST_F(ReplyRoad, FollowUpsByDepthAndVolume) {
  struct Case {
    int followUps, depth;
    std::string target, tone;
    bool queued;
  } cases[] = {
      {0, 0, "player", "happy", false}, {2, 0, "player", "happy", true},       {2, 1, "player", "happy", true},
      {2, 2, "player", "happy", false}, {2, 0, "player", "whispering", false}, {2, 0, "", "whispering", true},
      {2, 0, "self", "happy", false},
  };
  int n = 0;
  for (const auto& tc : cases) {
    purgeTurns();
    updateConfig([&](Config& cfg) { cfg.SpeakerFollowUps = tc.followUps; });
    std::string target = tc.target.empty() ? a : tc.target;
    // Muttering is heard within 6 m and may be answered: with nobody that close to b, only a follow-up
    // could queue a turn.
    if (tc.target == "self")
      publish({{.id = a, .x = 3, .y = -4}, {.id = b, .x = 0, .y = 5}, {.id = c, .x = -7, .y = 0}});
    server.addRule(
        {{"api", "chat"}, {"times", 1}, {"reply", fmt::format("Line number {} here.\nTONE: {}", ++n, tc.tone)}});
    npcRespond(b, target, "Jason says to you: \"Go on\"", tc.depth);
    ASSERT_NE(nextSpokenLine(), nullptr) << n;
    Json waiting = turnsStatus()["waiting"];
    EXPECT_EQ(waiting.is_array() && waiting.size() == 1, tc.queued) << "case " << n;
  }
}

TEST_F(ReplyRoad, TheBusyMarkSkipsAFollowUpButThePlayersAddresseeAnswersAfterAtMostOneAndAHalfSeconds) {
  server.addRule({{"api", "chat"}, {"times", 1}, {"reply", "Hold on."}});
  server.addRule({{"api", "chat"}, {"reply", "Okay, okay."}});
  ASSERT_TRUE(npcs::claimReply(b));
  npcRespond(b, a, "Someone just said to you: \"Hi\"", 1);
  EXPECT_TRUE(dialogueRequests().empty());  // a follow-up speaker that is busy is skipped at once

  std::atomic<bool> done{false};
  std::jthread addressee([&] {
    npcRespond(b, "player", "Jason says to you: \"Hey\"", 0);
    done = true;
  });
  // Advance each time the addressee sleeps again, until it went on, and count.
  int advances = 0;
  while (!done && advances < 40) {
    waitUntil([&] { return done || testClock().parked(addressee.get_id()); }, std::chrono::seconds(5));
    if (done) break;
    // Before 1.5 s nobody is asked; after it the addressee may be asking already.
    if (advances < 6) {
      EXPECT_TRUE(dialogueRequests().empty()) << "asked after " << advances * 250 << " ms";
    }
    testClock().advance(std::chrono::milliseconds(250));
    ++advances;
    waitUntil([&] { return done.load(); }, std::chrono::milliseconds(20));
  }
  addressee.join();
  ASSERT_TRUE(done);
  EXPECT_GE(advances, 6);  // six sleeps of 250 ms before it goes on without the mark
  EXPECT_EQ(dialogueRequests().size(), 1u);
  EXPECT_TRUE(npcs::speaking(b));  // the mark stays with its holder
  npcs::releaseReply(b);
}

TEST_F(ReplyRoad, AnUnconsciousAddresseeGroansWithoutAModelCall) {
  publish({{.id = b, .y = 3, .down = true}});
  npcRespond(b, "player", "Jason says to you: \"You okay?\"", 0);
  auto line = nextSpokenLine();
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->groan);
  EXPECT_NE(std::find(kGroanReplies.begin(), kGroanReplies.end(), line->text), kGroanReplies.end()) << line->text;
  // Going down is a big event the narrator may speak of; the person groans without a prompt of their own.
  EXPECT_TRUE(dialogueRequests().empty());
  EXPECT_TRUE(dialogueLog().empty());
}

TEST_F(ReplyRoad, DistanceDecidesWhoSpeaks) {
  for (std::string reply : {"Yeah?", "Who's asking?", "Make it quick."})
    server.addRule({{"api", "chat"}, {"times", 1}, {"reply", reply}});
  struct Case {
    double y;
    bool picked;
    bool speaks;
  } cases[] = {{18.9, false, true}, {19.1, false, false}, {19.1, true, true}};
  for (const auto& tc : cases) {
    publish({{.id = b, .y = tc.y}});
    if (tc.picked) notePicked(b);
    std::size_t before = dialogueRequests().size();
    npcRespond(b, "player", "Jason says to you: \"Over here\"", 0);
    EXPECT_EQ(dialogueRequests().size() - before, tc.speaks ? 1u : 0u) << tc.y << " picked " << tc.picked;
    while (speech::speechWaiting() > 0) speech::takeNextLine(std::chrono::seconds(0), {});
  }
}

}  // namespace
}  // namespace corvane::dialogue::test
