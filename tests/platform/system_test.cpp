// Instance guard, atomic files, processes and folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/file_view.h"
#include "platform/files.h"
#include "platform/instance.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"

namespace corvane::platform {
namespace {

TEST(InstanceGuard, SecondTakerIsToldAnotherRuns) {
  test::TempFolder runtime;
  ::setenv("CORVANE_RUNTIME_DIR", (runtime / "rt").c_str(), 1);
  EXPECT_EQ(takeInstanceGuard("Guard"), InstanceGuard::Acquired);
  // The same process asks again and is still refused, so a guard is not re-entrant; a different
  // name is a separate guard.
  EXPECT_EQ(takeInstanceGuard("Guard"), InstanceGuard::AlreadyRunning);
  EXPECT_EQ(takeInstanceGuard("OtherGuard"), InstanceGuard::Acquired);
  ::unsetenv("CORVANE_RUNTIME_DIR");
}

TEST(AtomicFile, ReplacesWholeAndHonoursOwnerOnly) {
  test::TempFolder dir;
  auto path = dir / "config.json";
  ASSERT_TRUE(writeFileAtomic(path, "first"));
  // The first write used the default access, so the 0600 checked below has to come from this call
  // and not from the file it replaces.
  ASSERT_TRUE(writeFileAtomic(path, "second, longer", FileAccess::OwnerOnly));
  EXPECT_EQ(test::readFile(path), "second, longer");
  EXPECT_FALSE(std::filesystem::exists(dir / "config.json.tmp"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Parent folders are not created on the way: a missing one makes the write fail.
  EXPECT_FALSE(writeFileAtomic(dir / "missing/folder/x.json", "x"));
}

// Pieces are written in order, whole, past the most one call takes and with empty ones among them.
TEST(AtomicFile, PiecesAreWrittenEndToEnd) {
  test::TempFolder dir;
  auto path = dir / "store.json";
  std::vector<std::string> pieces;
  std::string expected;
  for (int i = 0; i < 2500; ++i) {
    // Pieces 3, 10, 17 and so on are empty. The others hold 1 + i % 300 copies of a letter that
    // moves on with i: piece 0 is one 'a', piece 27 is 28 times 'b'. Neighbours differ, so a lost
    // or swapped piece shows in the comparison.
    pieces.push_back(i % 7 == 3 ? std::string()
                                : std::string(static_cast<std::size_t>(1 + i % 300), static_cast<char>('a' + i % 26)));
    expected += pieces.back();
  }
  pieces.push_back(std::string(3 << 20, 'z'));  // more than one call may write
  expected += pieces.back();
  auto file = AtomicFile::create(path);
  ASSERT_TRUE(file);
  // Two calls, of 1000 and 1501 pieces, show that a later write carries on where the earlier one
  // ended.
  ASSERT_TRUE(file->write(std::span(pieces).first(1000)));
  ASSERT_TRUE(file->write(std::span(pieces).subspan(1000)));
  ASSERT_TRUE(file->commit());
  EXPECT_EQ(test::readFile(path), expected);
}

// The same bytes leave the file itself in place (no new file renamed over it); other bytes, of the same
// length or not, replace it; OwnerOnly restricts a file left in place too.
TEST(AtomicFile, IfChangedWritesOnlyOtherBytes) {
  test::TempFolder dir;
  auto path = dir / "chain.json";
  // A file renamed over the path brings its own inode number, so an unchanged number means that
  // the file was left in place.
  auto inode = [&] {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_ino;
  };
  ASSERT_TRUE(writeFileAtomicIfChanged(path, "{\"n\":1}"));  // no file yet
  EXPECT_EQ(test::readFile(path), "{\"n\":1}");
  ::chmod(path.c_str(), 0644);
  // The mode was widened to 0644 just above, so the 0600 found later can only come from the next
  // call, although its bytes are the same.
  auto before = inode();
  ASSERT_TRUE(writeFileAtomicIfChanged(path, "{\"n\":1}", FileAccess::OwnerOnly));
  EXPECT_EQ(inode(), before);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Each case goes over the one before it. The first has the same 7 bytes of length as the text on
  // disk, so comparing lengths alone would miss it; the second has 8; the empty one must still
  // empty the file.
  struct {
    const char* bytes;
  } cases[] = {{"{\"n\":2}"}, {"{\"n\":22}"}, {""}};
  for (const auto& c : cases) {
    ASSERT_TRUE(writeFileAtomicIfChanged(path, c.bytes)) << c.bytes;
    EXPECT_EQ(test::readFile(path), c.bytes);
    EXPECT_FALSE(std::filesystem::exists(dir / "chain.json.tmp"));
  }
  EXPECT_FALSE(writeFileAtomicIfChanged(dir / "missing/folder/x.json", "x"));
}

TEST(FileView, ShowsTheWholeFileAndStaysWholeWhenANewFileIsRenamedOverIt) {
  test::TempFolder dir;
  std::string large(3 << 20, '\0');
  // The values run 0, 131, 11 and so on, and repeat only every 251 bytes. That is out of step with
  // any power-of-two block, so a block shown at the wrong offset would not match.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 131 % 251);
  struct {
    const char* what;
    // A std::string rather than a literal, because the case with zeros needs its length of 4
    // given: read as a C string it would end after the "a".
    std::string bytes;
  } cases[] = {{"empty", ""}, {"one byte", "x"}, {"with zeros", std::string("a\0b\0", 4)}, {"large", large}};
  for (const auto& c : cases) {
    auto path = dir / "npcs.json";
    ASSERT_TRUE(writeFileAtomic(path, c.bytes)) << c.what;
    auto view = FileView::open(path);
    ASSERT_TRUE(view) << c.what;
    EXPECT_EQ(view->bytes(), c.bytes) << c.what;
    // A save puts a new file in its place while the view is open: the view keeps the old bytes.
    ASSERT_TRUE(writeFileAtomic(path, "{}")) << c.what;
    EXPECT_EQ(view->bytes(), c.bytes) << c.what;
    // Both objects are destroyed at the end of the pass, so the move has to hand over the old
    // bytes without leaving two owners of them.
    FileView moved = std::move(*view);
    EXPECT_EQ(moved.bytes(), c.bytes) << c.what;
    // A view opened now finds the new file, while the one above still shows the old.
    EXPECT_EQ(FileView::open(path)->bytes(), "{}") << c.what;
  }
  EXPECT_FALSE(FileView::open(dir / "missing.json"));
  EXPECT_FALSE(FileView::open(dir.path())) << "a folder is not a file";
}

TEST(Process, WatchSeesTheEnd) {
  // Ten minutes of sleep, so the process cannot end by itself before the kill and make the first
  // check fail.
  test::ChildProcess child("/bin/sleep", {"600"});
  auto watch = watchProcess(child.pid());
  ASSERT_TRUE(watch);
  EXPECT_FALSE((*watch)->ended());
  child.kill();
  child.wait();
  (*watch)->waitForExit();
  EXPECT_TRUE((*watch)->ended());
  EXPECT_FALSE(watchProcess(0));
  // This is 1073741808, above the 4194304 that Linux allows as its highest process id limit, so no
  // process can have it.
  EXPECT_FALSE(watchProcess(0x3ffffff0));
}

TEST(Process, SpawnRunsInTheGivenFolder) {
  test::TempFolder dir;
  auto pid = spawnProcess({"/bin/sh", {"-c", "pwd > here.txt"}, dir.path()});
  ASSERT_TRUE(pid);
  // The shell runs on its own after the spawn, so the result is polled for. The redirection
  // creates the file before pwd fills it, which is why the content is compared and not just the
  // file's presence. The relative name also proves the folder: elsewhere the file would not be
  // found here.
  EXPECT_TRUE(test::waitUntil([&] { return test::readFile(dir / "here.txt") == dir.path().string() + "\n"; }));
  EXPECT_EQ(currentProcessId(), ::getpid());
}

TEST(Folders, KnownFolders) {
  // Ties the test to its binary's name: it looks for itself in the folder it runs from, so
  // renaming the build target means changing this string.
  EXPECT_TRUE(std::filesystem::exists(executableFolder() / "platform_system_test"));
  ::setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(documentsFolder(), "/home/someone/Documents");
}

}  // namespace
}  // namespace corvane::platform
