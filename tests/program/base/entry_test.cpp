#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>
#include <sstream>

#include "program/base/startup.h"
#include "tests/support/build_paths.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"

namespace corvane {
namespace {

using test::ChildProcess;
using test::readFile;
using test::TempFolder;
using test::waitUntil;

TEST(Options, BothSpellingsReadAlike) {
  struct Case {
    std::vector<const char*> argv;
    std::int64_t pid;
    std::string dir;
    bool points = false;
  } cases[] = {
      {{"Corvane.exe", "-pid", "42"}, 42, ""},
      {{"Corvane.exe", "--pid=42"}, 42, ""},
      {{"Corvane.exe", "--pid", "42", "-dir=C:\\games x"}, 42, "C:\\games x"},
      {{"Corvane.exe", "-dir", "/tmp/a", "--pid=-7"}, -7, "/tmp/a"},
      {{"Corvane.exe"}, 0, ""},
      // Parsing stops at the first argument that is not an option.
      {{"Corvane.exe", "-pid=3", "extra", "--bogus"}, 3, ""},
      // A flag takes no value: the option after it is read as one.
      {{"Corvane.exe", "-points", "-dir", "/tmp/b"}, 0, "/tmp/b", true},
      {{"Corvane.exe", "--pid=5", "--points"}, 5, "", true},
  };
  for (const auto& c : cases) {
    auto options = parseOptions(static_cast<int>(c.argv.size()), c.argv.data());
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(options->pid, c.pid);
    EXPECT_EQ(options->dir, c.dir);
    EXPECT_EQ(options->points, c.points);
  }
}

TEST(Options, BadOptionsAreErrors) {
  std::vector<std::vector<const char*>> cases = {{"Corvane.exe", "--bogus"},
                                                 {"Corvane.exe", "-pid", "abc"},
                                                 {"Corvane.exe", "--pid=1.5"},
                                                 {"Corvane.exe", "-pid"}};
  for (const auto& argv : cases) EXPECT_FALSE(parseOptions(static_cast<int>(argv.size()), argv.data())) << argv[1];
}

struct ProgramRun {
  TempFolder runtime{"corvane-rt"};
  TempFolder dir{"corvane-dir"};
  std::map<std::string, std::string> env() const { return {{"CORVANE_RUNTIME_DIR", runtime.path().string()}}; }
  std::string log() const { return readFile(dir / "logs/Corvane.log"); }
};

TEST(Entry, BadOptionPrintsUsageAndExits2) {
  ProgramRun run;
  auto out = run.dir / "out.txt";
  ChildProcess p(corvane::test::builtFile("Corvane"), {"--dir", run.dir.path().string(), "--frobnicate"}, run.env(),
                 out.string());
  EXPECT_EQ(p.wait(), 2);
  auto text = readFile(out);
  EXPECT_NE(text.find("game process id: quit when it exits"), std::string::npos);
  EXPECT_NE(text.find("Corvane folder (default: the folder of Corvane.exe)"), std::string::npos);
  EXPECT_NE(text.find("print every registration point and where it is filled, then quit"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(run.dir / "logs/Corvane.log"));
}

// The call that starts at a line of a file of the tree: that line and, when the layout broke the call
// over several, the next ones up to the first ";" (at most four more), each without its indentation;
// empty past the file's end.
std::string sourceCall(const std::string& file, int line) {
  std::istringstream source(readFile(test::sourceRoot() / file));
  std::string text;
  for (int i = 0; i < line && std::getline(source, text); ++i) {
  }
  std::string next;
  for (int more = 0; more < 4 && text.find(';') == std::string::npos && std::getline(source, next); ++more)
    text += next.substr(std::min(next.find_first_not_of(' '), next.size()));
  return text;
}

// The list of points comes from the real program with every area installed, without a game or a log: each
// port is listed at the line of the higher area's install that sets it.
// After the points, each registry with its entries in order, each entry at the line that added it.
TEST(Entry, PointsFlagListsWhereEachPointIsFilledAndQuits) {
  ProgramRun run;
  auto out = run.dir / "points.txt";
  ChildProcess p(corvane::test::builtFile("Corvane"), {"--points", "--dir", run.dir.path().string()}, run.env(),
                 out.string());
  ASSERT_EQ(p.wait(), 0);
  const std::string text = readFile(out);
  struct Filled {
    std::string point, file, call;
  } filled[] = {
      {"npcs.PersonaPort", "program/persona/install.cpp", "portOf<npcs::PersonaPort>().set("},
      {"npcs.MemoryPort", "program/memory/install.cpp", "portOf<npcs::MemoryPort>().set("},
      {"speech.VoicesPort", "program/voices/install.cpp", "portOf<speech::VoicesPort>().set("},
  };
  for (const auto& f : filled) {
    const std::string head = "\n" + f.point + " \u2190 " + f.file + ":";
    const auto at = ("\n" + text).find(head);
    ASSERT_NE(at, std::string::npos) << f.point << "\n" << text.substr(0, 2000);
    const int line = std::stoi(text.substr(at + head.size() - 1));
    const std::string setLine = sourceCall(f.file, line);
    EXPECT_NE(setLine.find(f.call), std::string::npos) << f.point << " line " << line << ": " << setLine;
  }
  // One line per point, the filled ones naming a file of the tree, the empty ones what they answer; then
  // the registries, each a line of its own and then its entries, "  name \u2190 file:line".
  std::istringstream lines(text);
  int listed = 0;
  std::map<std::string, std::vector<std::string>> registries;  // name -> its entries' lines, in order
  std::string registry;
  for (std::string row; std::getline(lines, row);) {
    if (row.starts_with("registry ")) {
      registry = row.substr(9);
      if (registry.ends_with(" (no entries)")) registry.resize(registry.size() - 13);
      EXPECT_TRUE(registries.try_emplace(registry).second) << registry << " is listed twice";
      continue;
    }
    if (!registry.empty()) {
      EXPECT_TRUE(row.starts_with("  ") && row.find(" \u2190 program/") != std::string::npos)
          << "after the registries began: " << row;
      registries[registry].push_back(row.substr(2));
      continue;
    }
    ++listed;
    EXPECT_TRUE(row.find(" \u2190 program/") != std::string::npos ||
                row.find(" \u2190 empty (it waits for the ") != std::string::npos)
        << row;
  }
  EXPECT_GT(listed, 60);  // every point of every area: over sixty, not a part of them
  EXPECT_GT(registries.size(), 20u);
  // Entries of several registries and helpers that add for their callers: the listed line is the call.
  struct Known {
    std::string registry, entry, file, call;
  } known[] = {
      {"StartupSteps.loaders", "loadNPCStore", "program/npcs/install.cpp", "registerLoader(LoadStep::LoadNPCStore,"},
      {"StartupSteps.tasks", "runTurns", "program/dialogue/install.cpp", "registerTask(\"runTurns\","},
      {"StartupSteps.shutdowns", "saveNPCStore", "program/npcs/install.cpp",
       "registerShutdown(ShutdownStep::SaveNPCStore,"},
      {"ChainStores.stores", "npcs", "program/npcs/install.cpp", "chainStores().add(ChainStore::NPCStore,"},
      {"MessagePoints.helloSteps", "wipeOnStart", "program/npcs/install.cpp",
       "onHello(HelloPart::BeforeConnected, \"wipeOnStart\","},
      {"MessagePoints.handlers[prompt2]", "onPrompt2", "program/ui/install.cpp",
       "onMessage<Prompt2Msg>(\"onPrompt2\","},
      {"WebPoints.registrars", "apiV1", "program/web/modapi/install.cpp", "registerRoutes(\"apiV1\","},
      {"BuiltinTable.places", "GoOver", "program/companions/goover.cpp", "addBuiltin(actions::BuiltinAction::GoOver,"},
      {"PluginHub.registry", "agency", "program/plugins/install.cpp", "addPlugin(PluginSlot::Agency,"},
      {"EventPoints.receivers", "fireTriggers", "program/events/install.cpp",
       "receivers.add(EventReceiver::FireTriggers,"},
      {"DialoguePoints.slashCommands", "carCommand", "program/dialogue/narration_install.cpp",
       "slashCommands.add(\"carCommand\","},
      {"DialoguePoints.promptNotes", "destination", "program/vehicles/install.cpp",
       "notes.add(dialogue::PromptNote::Destination,"},
  };
  for (const auto& k : known) {
    const auto& rows = registries[k.registry];
    const std::string prefix = k.entry + " \u2190 " + k.file + ":";
    const auto row =
        std::find_if(rows.begin(), rows.end(), [&](const std::string& r) { return r.starts_with(prefix); });
    ASSERT_NE(row, rows.end()) << k.registry << " does not list " << prefix << "\n" << ::testing::PrintToString(rows);
    const int entryLine = std::stoi(row->substr(prefix.size()));
    const std::string source = sourceCall(k.file, entryLine);
    EXPECT_NE(source.find(k.call), std::string::npos) << *row << ": " << source;
  }
  // In the registry's order, the key's, not the order of adding: the config area's loader is the first and
  // the log's shutdown step, added by an early area, the last.
  ASSERT_FALSE(registries["StartupSteps.loaders"].empty());
  EXPECT_TRUE(registries["StartupSteps.loaders"].front().starts_with("loadConfig \u2190 program/config/"));
  ASSERT_FALSE(registries["StartupSteps.shutdowns"].empty());
  EXPECT_TRUE(registries["StartupSteps.shutdowns"].back().starts_with("closeDocLog \u2190 program/sessionlog/"));
  EXPECT_FALSE(std::filesystem::exists(run.dir / "logs/Corvane.log"));
}

TEST(Entry, SecondInstanceQuitsAndKeepsTheFirstLog) {
  ProgramRun run;
  ChildProcess first(corvane::test::builtFile("Corvane"), {"--dir", run.dir.path().string()}, run.env(),
                     (run.dir / "first.txt").string());
  ASSERT_TRUE(waitUntil([&] { return run.log().find("(game pid 0)") != std::string::npos; }));
  ChildProcess second(corvane::test::builtFile("Corvane"), {"-dir=" + run.dir.path().string()}, run.env(),
                      (run.dir / "second.txt").string());
  EXPECT_EQ(second.wait(), 0);
  auto log = run.log();
  EXPECT_EQ(log.find("Corvane 2.1.26 starting in " + run.dir.path().string() + " (game pid 0)"), 20u)
      << "the first instance's log must not be emptied:\n"
      << log;
  EXPECT_NE(log.find("another Corvane.exe is already running; this one quits"), std::string::npos);
  EXPECT_FALSE(first.wait(std::chrono::milliseconds(0))) << "the first instance keeps running";
}

TEST(Entry, GameEndRunsShutdownStepsInOrder) {
  ProgramRun run;
  ChildProcess game("/bin/sleep", {"600"});
  ChildProcess program(corvane::test::builtFile("entry_probe"),
                       {"--dir", run.dir.path().string(), "--pid", std::to_string(game.pid())}, run.env());
  ASSERT_TRUE(waitUntil([&] { return run.log().find("probe: runWeb started") != std::string::npos; }));
  EXPECT_FALSE(program.wait(std::chrono::milliseconds(0)));
  game.kill();
  game.wait();
  ASSERT_EQ(program.wait(), 0);
  std::vector<std::string> lines;
  std::istringstream in(run.log());
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(20));  // drop date and time
  std::vector<std::string> want = {
      "Corvane 2.1.26 starting in " + run.dir.path().string() + " (game pid " + std::to_string(game.pid()) + ")",
      "probe: loadConfig",
      "probe: loadNPCStore",
      "probe: runWeb started",
      "the game closed; Corvane stops",
      "probe: closeSegments",
      "probe: saveNPCStore",
      "probe: saveMemories",
      "probe: saveRelations",
      "probe: stopWhisper",
      "probe: closeDocLog",
  };
  EXPECT_EQ(lines, want);
}

// Ended from outside, with or without a game: the shutdown steps run once, in order, then the program
// ends with status 0.
TEST(Entry, AskedFromOutsideItRunsTheShutdownSteps) {
  struct Case {
    int signal;
    bool withGame;
  } cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGTERM, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "signal " << c.signal << (c.withGame ? " with a game" : " without a game"));
    ProgramRun run;
    ChildProcess game("/bin/sleep", {"600"});
    std::vector<std::string> arguments = {"--dir", run.dir.path().string()};
    if (c.withGame) arguments.insert(arguments.end(), {"--pid", std::to_string(game.pid())});
    ChildProcess program(corvane::test::builtFile("entry_probe"), arguments, run.env());
    ASSERT_TRUE(waitUntil([&] { return run.log().find("probe: runWeb started") != std::string::npos; }));
    program.signal(c.signal);
    ASSERT_EQ(program.wait(), 0);
    std::vector<std::string> lines;
    std::istringstream in(run.log());
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(20));
    auto asked = std::find(lines.begin(), lines.end(), "asked to stop; Corvane stops");
    ASSERT_NE(asked, lines.end()) << run.log();
    std::vector<std::string> after(asked + 1, lines.end());
    std::vector<std::string> want = {"probe: closeSegments", "probe: saveNPCStore", "probe: saveMemories",
                                     "probe: saveRelations", "probe: stopWhisper",  "probe: closeDocLog"};
    EXPECT_EQ(after, want);
  }
}

// A stop that hangs can still be ended: the second signal ends the program at once, by that signal.
TEST(Entry, ASecondSignalEndsAStopThatHangs) {
  ProgramRun run;
  auto env = run.env();
  env["PROBE_STOP_HANGS"] = "1";
  ChildProcess program(corvane::test::builtFile("entry_probe"), {"--dir", run.dir.path().string()}, env);
  ASSERT_TRUE(waitUntil([&] { return run.log().find("probe: runWeb started") != std::string::npos; }));
  program.signal(SIGTERM);
  ASSERT_TRUE(waitUntil([&] { return run.log().find("probe: closeSegments") != std::string::npos; }));
  EXPECT_FALSE(program.wait(std::chrono::milliseconds(0))) << "the first signal's stop hangs";
  program.signal(SIGINT);
  EXPECT_EQ(program.wait(), -SIGINT);
  EXPECT_EQ(run.log().find("probe: saveNPCStore"), std::string::npos);
}

}  // namespace
}  // namespace corvane
