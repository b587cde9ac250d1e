// Child processes through the platform layer: the child's environment, folder, input and output, its
// exit, its end on kill (with its process group), and its end with the program that bound it.
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/process.h"
#include "tests/support/build_paths.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;

// Starts a child and returns null after recording the reason for a failure. It uses EXPECT because
// gtest's ASSERT macros can't return from a function with a result, so callers must assert on the
// pointer before using it.
std::unique_ptr<Child> started(ChildOptions options) {
  auto child = startChild(options);
  EXPECT_TRUE(child) << child.error().message;
  return child ? std::move(*child) : nullptr;
}

// Waits for the end before reading, so the text is everything the child wrote and not just what
// had arrived so far.
std::string finished(Child& child) {
  EXPECT_TRUE(child.wait());
  return child.output();
}

TEST(ChildProcess, GetsItsVariablesFolderAndInput) {
  test::TempFolder folder("child");
  ChildOptions options;
  options.program = "/bin/sh";
  // The script prints one line for the variables, one for the folder, then whatever cat reads. cat
  // ends only at the end of its input, so the wait can finish only if the child's input is closed
  // after the text.
  options.arguments = {"-c", "echo \"$CORVANE_ONE|$CORVANE_TWO|$HOME\"; pwd; cat"};
  options.workingDirectory = folder.path();
  // CORVANE_TWO is given twice and the later value must win. HOME isn't listed, yet the child must
  // still see it: these entries are added to the parent's environment, not put in its place.
  options.environment = {{"CORVANE_ONE", "first"}, {"CORVANE_TWO", "x"}, {"CORVANE_TWO", "second"}};
  options.input = "line from the parent\n";
  options.capture = true;
  auto child = started(options);
  ASSERT_TRUE(child);
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  // The temporary folder may be reached through a symbolic link, while the expected pwd line is
  // the resolved path, hence canonical.
  EXPECT_EQ(finished(*child), "first|second|" + home + "\n" + std::filesystem::canonical(folder.path()).string() +
                                  "\nline from the parent\n");
  EXPECT_EQ(child->exitError(), "");
}

TEST(ChildProcess, KeepsErrorsApartAndNamesTheExit) {
  // The first two cases differ in separateErrors: kept apart, each stream has its own text;
  // otherwise the errors join the output in the order written and errors() stays empty. The third
  // has the shell signal itself ($$ is its own id), so the exit is named by signal and not by
  // status. A clean exit gives an empty text.
  struct Case {
    std::string script;
    bool separate;
    std::string output, errors, exit;
  } cases[] = {
      {"echo out; echo err >&2; exit 3", true, "out\n", "err\n", "exit status 3"},
      {"echo out; echo err >&2", false, "out\nerr\n", "", ""},
      {"kill -TERM $$", false, "", "", "signal: terminated"},
  };
  for (const auto& c : cases) {
    ChildOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", c.script};
    options.capture = true;
    options.separateErrors = c.separate;
    auto child = started(options);
    ASSERT_TRUE(child);
    EXPECT_EQ(finished(*child), c.output) << c.script;
    EXPECT_EQ(child->errors(), c.errors) << c.script;
    EXPECT_EQ(child->exitError(), c.exit) << c.script;
  }
}

TEST(ChildProcess, WritesItsOutputToAFileAloneOrBesideTheMemory) {
  test::TempFolder folder("child");
  for (bool capture : {false, true}) {
    auto log = folder / (capture ? "both.log" : "file.log");
    // The earlier line shows that the file is appended to and not emptied at the start.
    test::writeFile(log, "earlier\n");
    ChildOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", "echo one; echo two >&2"};
    options.capture = capture;
    options.outputFile = log;
    auto child = started(options);
    ASSERT_TRUE(child);
    // Without capture the memory copy stays empty and only the file has the text. In both rounds
    // the file gets the error stream as well as the output.
    EXPECT_EQ(finished(*child), capture ? "one\ntwo\n" : "");
    EXPECT_EQ(test::readFile(log), "earlier\none\ntwo\n");
  }
}

TEST(ChildProcess, AProgramThatIsNotThereIsAnError) {
  ChildOptions options;
  options.program = "/nowhere/corvane-no-such-program";
  // A missing program has to fail in startChild itself, with the system's reason, and not show up
  // later as a child that exited.
  auto child = startChild(options);
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error().message, "can't start /nowhere/corvane-no-such-program: No such file or directory");
}

TEST(ChildProcess, KillEndsTheChildWithItsProcessGroup) {
  ChildOptions options;
  options.program = "/bin/sh";
  // The shell puts sleep in the background, prints its id ($!) and then waits, so both processes
  // are alive when the kill comes.
  options.arguments = {"-c", "sleep 60 & echo $!; wait"};
  options.capture = true;
  auto child = started(options);
  ASSERT_TRUE(child);
  // The grandchild's id comes first on the output; the shell then waits for it.
  std::string pid;
  // Waits for the line break and not just for any output, since a half-read number would name
  // another process.
  ASSERT_TRUE(test::waitUntil([&] { return (pid = child->output()).find('\n') != std::string::npos; }));
  // The watch is taken while the grandchild still runs, so it can follow that process through to
  // its end.
  auto grandchild = watchProcess(std::stoll(pid));
  ASSERT_TRUE(grandchild);
  EXPECT_FALSE(child->ended());
  child->kill();
  EXPECT_TRUE(child->wait());
  EXPECT_EQ(child->exitError(), "signal: killed");
  // child->wait() covers only the shell. The grandchild's end may be seen a little later, so it is
  // polled for.
  EXPECT_TRUE(test::waitUntil([&] { return (*grandchild)->ended(); }));
}

TEST(ChildProcess, AWaitEndsWithItsStopAndTheChildRunsOn) {
  ChildOptions options;
  options.program = "/bin/sleep";
  options.arguments = {"60"};
  auto child = started(options);
  ASSERT_TRUE(child);
  std::stop_source stop;
  // The stop is requested before the wait begins, so the wait must give up at once instead of
  // lasting the 60 s of the sleep. Giving up leaves the child alone; the test ends it itself
  // below.
  stop.request_stop();
  EXPECT_FALSE(child->wait(stop.get_token()));
  EXPECT_FALSE(child->ended());
  child->kill();
  EXPECT_TRUE(child->wait());
}

// The probe starts a bound child hidden with a variable and a folder of its own, then ends: normally
// (its exit ends its bound children) or by a crash (the parent-death signal does).
TEST(ChildProcess, ABoundChildEndsWithTheProgramThatStartedIt) {
  for (std::string how : {"exit", "crash"}) {
    test::TempFolder folder("bound");
    const auto report = folder / "report.txt";
    const auto out = folder / "probe.out";
    std::vector<std::string> args = {"parent", report.string()};
    if (how == "crash") args.push_back("crash");
    test::ChildProcess probe(corvane::test::builtFile("child-probe"), args, {}, out.string());
    // Only the probe's end within 30 s is required. Its exit status is left unchecked, as one of
    // the two rounds ends in a crash.
    ASSERT_TRUE(probe.wait(30s).has_value()) << how;
    std::string said = test::readFile(out);
    ASSERT_EQ(said.rfind("child ", 0), 0u) << said;
    EXPECT_EQ(test::readFile(report),
              "variable from-parent\nfolder " + std::filesystem::canonical(folder.path()).string() + "\nhidden yes\n");
    // Cuts the id out of the probe's first line: in "child 4321\n" the line break is at 10, so 4
    // characters are taken from position 6. A second run of the probe then reports whether that
    // process has ended.
    test::ChildProcess gone(corvane::test::builtFile("child-probe"), {"gone", said.substr(6, said.find('\n') - 6)}, {},
                            (folder / "gone.out").string());
    ASSERT_TRUE(gone.wait(30s).has_value());
    EXPECT_EQ(test::readFile(folder / "gone.out"), "ended\n") << how;
  }
}

// On this platform a program's name gets no suffix, and a virtual environment keeps its
// interpreter under bin.
TEST(ChildProcess, NamesProgramsAndEnvironmentsTheSystemsWay) {
  EXPECT_EQ(executableName("whisper-server"), "whisper-server");
  EXPECT_EQ(venvPython("/x/venv"), std::filesystem::path("/x/venv/bin/python"));
}

}  // namespace
}  // namespace corvane::platform
