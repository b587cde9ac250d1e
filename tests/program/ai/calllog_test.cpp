/*
 * Checks that a recorded AI call reaches the list in memory, the day's file and the dashboard
 * stream, and that it feeds the statistics and the last call of each speaker. Each test has a
 * folder of its own and calls initCallLog() first, because that reads the day's file there and
 * sets the ID from which recordCall() goes on. The limits are tested as well: how many calls stay
 * in memory, how long a text may be, and what happens when the folder can't be written.
 */
#include "program/ai/calllog.h"

#include <gtest/gtest.h>

#include <fstream>

#include <fmt/format.h>

#include "program/ai/callstats.h"
#include "program/base/hub.h"
#include "tests/support/temp_folder.h"

namespace corvane::ai {
namespace {

using test::TempFolder;

// A call with an error keeps the defaults for response, status, latency, tokens and cost, as the
// checks on failed calls expect. The ID is left for recordCall() to give.
AICall sample(std::string provider, std::string who = {}, std::string error = {}) {
  AICall c;
  c.Time = timeNow();
  c.Kind = "chat";
  c.Role = "default";
  c.Provider = std::move(provider);
  c.Model = "m1";
  c.Who = std::move(who);
  c.Error = std::move(error);
  // Asks c.Error, not error, which has been moved from by now.
  if (c.Error.empty()) {
    c.Response = "hello";
    c.Status = 200;
    c.LatencyMS = 120;
    c.PromptTok = 10;
    c.OutTok = 5;
    c.Cost = 0.002;
  }
  return c;
}

std::vector<std::string> fileLines(const std::filesystem::path& folder) {
  std::ifstream in(folder / callLogFileName(clock().now()));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The IDs are set by hand, as if an earlier run of the program had written the file. The inner
// block closes the file, and so flushes it, before initCallLog() reads it.
TEST(CallLog, StartReadsTheLastThousandOfTodaysFile) {
  TempFolder folder;
  {
    std::ofstream out(folder / callLogFileName(clock().now()));
    for (int id = 1; id <= 1500; ++id) {
      AICall c = sample("p");
      c.ID = id;
      out << dumpJson(toJson(c)) << "\n";
      // It lies within the last thousand lines. If it took up a place there, 999 calls from ID 502
      // would be left; expecting 1000 from ID 501 means that it is skipped without being counted.
      if (id == 700) out << "{not json\n";  // a corrupt line is skipped
    }
  }
  initCallLog(folder.path());
  auto calls = listCalls();
  ASSERT_EQ(calls.size(), 1000u);
  EXPECT_EQ(calls.front()->ID, 501);
  EXPECT_EQ(calls.back()->ID, 1500);
  EXPECT_EQ(recordCall(sample("p", "Ann")), 1501);
  EXPECT_EQ(lastCallFor("Ann"), 1501);
  // Statistics and the speaker map count from start only.
  EXPECT_EQ(providerStats()["p"].Calls, 1);
  EXPECT_EQ(lastCallFor(""), 0);
}

// Memory holds 4000 calls, so the 4001st pushes out ID 1, while the file keeps them all.
TEST(CallLog, NewDayStartsAtOneAndKeepsEveryLineInTheFile) {
  TempFolder folder;
  initCallLog(folder.path());
  EXPECT_TRUE(listCalls().empty());
  for (int i = 0; i < 4001; ++i) recordCall(sample("p"));
  auto calls = listCalls();
  ASSERT_EQ(calls.size(), 4000u);
  EXPECT_EQ(calls.front()->ID, 2);
  EXPECT_EQ(calls.back()->ID, 4001);
  EXPECT_EQ(fileLines(folder.path()).size(), 4001u);
}

TEST(CallLog, RecordShapeStatisticsAndStream) {
  TempFolder folder;
  initCallLog(folder.path());
  auto stream = subscribe();
  recordCall(sample("openrouter", "Bob"));
  recordCall(sample("openrouter", "Bob", "HTTP 500: boom"));
  recordCall(sample("ollama"));

  auto lines = fileLines(folder.path());
  ASSERT_EQ(lines.size(), 3u);
  Json ok = Json::parse(lines[0]), failed = Json::parse(lines[1]);
  std::vector<std::string> keys;
  for (auto it = ok.begin(); it != ok.end(); ++it) keys.push_back(it.key());
  // The keys are compared in order, so moving a field in the record fails this too. Zero cached
  // tokens are still written, whereas an empty error is left out.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "time", "kind", "role", "provider", "model", "url", "response",
                                            "status", "latency_ms", "prompt_tokens", "completion_tokens",
                                            "cached_tokens", "cost", "who"}));
  EXPECT_FALSE(ok.contains("error"));
  EXPECT_EQ(failed["status"], 0);
  EXPECT_EQ(failed["error"], "HTTP 500: boom");
  EXPECT_FALSE(failed.contains("cost"));

  auto stats = providerStats();
  EXPECT_EQ(stats["openrouter"].Calls, 2);
  EXPECT_EQ(stats["openrouter"].Errors, 1);
  // The failed call has no latency and adds nothing here, though it does count in Calls and
  // Models.
  EXPECT_EQ(stats["openrouter"].TotalMS, 120);
  EXPECT_EQ(stats["openrouter"].Models["m1"], 2);
  EXPECT_DOUBLE_EQ(stats["openrouter"].Cost, 0.002);
  EXPECT_EQ(stats["openrouter"].LastUsed.size(), 8u);
  EXPECT_EQ(stats["ollama"].Calls, 1);
  EXPECT_EQ(lastCallFor("Bob"), 2);

  std::vector<Json> streamed;
  while (auto message = stream->tryPop()) streamed.push_back(Json::parse(*message));
  stream.end();
  ASSERT_EQ(streamed.size(), 3u);
  EXPECT_EQ(streamed[1]["type"], "call");
  EXPECT_EQ(streamed[1]["data"]["error"], "HTTP 500: boom");
}

// A runaway text (a 4 MB line to speak, a model's endless answer) keeps its beginning and its full
// length, in memory, in the file and on the stream; texts within the limit are kept whole.
TEST(CallLog, LongTextsAreCutNotingTheirFullLength) {
  TempFolder folder;
  initCallLog(folder.path());
  auto stream = subscribe();
  const std::string runaway = std::string(4u << 20, 'x');
  // The limit counts characters, not bytes: the first é still fits as the last one kept, and the
  // other two are cut. The mark then gives 65535 + 3 = 65538.
  const std::string accented = std::string(kLongestCallText - 1, 'a') + "\u00e9\u00e9\u00e9";  // 3 over, in characters
  AICall call = sample("windows");
  call.Kind = "tts";
  call.Input = runaway;
  call.Response = std::string(kLongestCallText, 'r');  // exactly at the limit: whole
  call.Error = accented;
  call.Request = {Msg{"system", std::string(kLongestCallText + 10, 's')},
                  Msg{"user", std::vector<Part>{Part{"text", runaway}}}};
  recordCall(call);

  const std::string cutMark = fmt::format("\u2026 [cut: {} characters in all]", runaway.size());
  auto kept = listCalls().back();
  EXPECT_EQ(kept->Input, std::string(kLongestCallText, 'x') + cutMark);
  EXPECT_EQ(kept->Response, call.Response);
  EXPECT_EQ(kept->Error, std::string(kLongestCallText - 1, 'a') + "\u00e9\u2026 [cut: 65538 characters in all]");
  EXPECT_EQ(*kept->Request[0].Content.text(),
            std::string(kLongestCallText, 's') + "\u2026 [cut: 65546 characters in all]");
  EXPECT_EQ((*kept->Request[1].Content.parts())[0].Text, std::string(kLongestCallText, 'x') + cutMark);
  // The cost of speech still counts every character the line had.
  EXPECT_EQ(fullLength(kept->Input), runaway.size());
  EXPECT_EQ(fullLength(kept->Response), kLongestCallText);
  CallAgg spoken;
  AICall line = *kept;
  // The kind "tts" isn't enough for the characters to count, as the voice_clone case in the
  // CallAgg tests shows, so the role is set as well.
  line.Role = "tts";
  spoken.add(line, 16);
  EXPECT_EQ(spoken.Chars, static_cast<int>(runaway.size()));

  auto lines = fileLines(folder.path());
  ASSERT_EQ(lines.size(), 1u);
  // Five texts of the record reach the limit: input, response, error and two in the request. Six
  // times the limit leaves room for them, the cut marks and the other fields, but not for an uncut
  // 4 MB.
  EXPECT_LT(lines[0].size(), 6 * kLongestCallText);
  EXPECT_EQ(Json::parse(lines[0])["input"], kept->Input);
  auto message = stream->tryPop();
  stream.end();
  ASSERT_TRUE(message);
  EXPECT_LT(message->size(), 6 * kLongestCallText);
}

TEST(CallLog, UnwritableFolderStillKeepsCallsInMemory) {
  TempFolder folder;
  // A plain file of that name keeps the folder from being made, so there is nowhere to write the
  // day's file.
  test::writeFile(folder / "logs", "a file where the folder should be");
  initCallLog(folder / "logs");
  EXPECT_EQ(recordCall(sample("p")), 1);
  EXPECT_EQ(listCalls().size(), 1u);
}

}  // namespace
}  // namespace corvane::ai
