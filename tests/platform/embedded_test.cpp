// The in-process services that the plug-in builds in: starting a program, the mapped file, the fault
// guard, the library's own folder and the trust check of the pipe's server.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "platform/embedded.h"
#include "platform/fault_guard.h"
#include "platform/mapped_file.h"
#include "platform/pipe.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"

namespace corvane::platform {
namespace {

TEST(Embedded, StartsAProgramWithArgumentsInItsFolder) {
  test::TempFolder folder;
  auto script = folder / "probe.sh";
  // The script writes to a relative path, so out.txt appears in the test's folder only if the
  // program was started there. "$@" passes on the arguments, which echo joins with a space.
  test::writeFile(script, "#!/bin/sh\necho \"$@\" > out.txt\n");
  // A freshly written file isn't executable, and without this the start would be refused.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const char* arguments[] = {"--pid", "1234"};
  ASSERT_TRUE(startProgram(script.c_str(), arguments, 2, folder.path().c_str()));
  // The script runs on its own after the start, so the file is polled. Comparing the full text
  // matters: the shell creates out.txt empty before echo writes to it.
  ASSERT_TRUE(test::waitUntil([&] { return test::readFile(folder / "out.txt") == "--pid 1234\n"; }));
  EXPECT_FALSE(startProgram((folder / "missing").c_str(), arguments, 2, folder.path().c_str()));
}

TEST(Embedded, FilesAndFolders) {
  test::TempFolder folder;
  auto sub = folder / "sub";
  EXPECT_FALSE(folderExists(sub.c_str()));
  EXPECT_TRUE(makeFolder(sub.c_str()));
  // Making a folder that is already there counts as success, so callers need no check first.
  EXPECT_TRUE(makeFolder(sub.c_str()));
  EXPECT_TRUE(folderExists(sub.c_str()));
  EXPECT_FALSE(fileExists(sub.c_str()));
  test::writeFile(folder / "a", "first");
  test::writeFile(folder / "b", "second");
  EXPECT_TRUE(copyFileIfAbsent((folder / "a").c_str(), (folder / "c").c_str()));
  EXPECT_EQ(test::readFile(folder / "c"), "first");
  EXPECT_FALSE(copyFileIfAbsent((folder / "a").c_str(), (folder / "b").c_str()));  // never overwrites
  EXPECT_EQ(test::readFile(folder / "b"), "second");
  char exe[512];
  ASSERT_TRUE(executablePath(exe, sizeof exe));
  EXPECT_TRUE(fileExists(exe));
  char small[4];
  // A path that doesn't fit the buffer is a failure, not a shortened path.
  EXPECT_FALSE(executablePath(small, sizeof small));
  char own[512];
  // The address of a function tells which loaded module to look up. Here tickMs is linked into the
  // test program, so the answer is the program's own folder, ending in a slash.
  ASSERT_TRUE(moduleFolder(reinterpret_cast<const void*>(&tickMs), own, sizeof own));
  EXPECT_EQ(std::filesystem::path(exe).parent_path().string() + "/", own);
  EXPECT_EQ(processId(), static_cast<std::uint32_t>(::getpid()));
}

TEST(Embedded, MappedFileGrowsAndKeepsWrites) {
  test::TempFolder folder;
  auto path = folder / "slots.bin";
  test::writeFile(path, "abc");
  MappedFile file;
  ASSERT_TRUE(openReadWrite(path.c_str(), file));
  char start[16] = {};
  // The count is what the file holds, 3, and not the 16 that were asked for.
  EXPECT_EQ(readStart(file, start, sizeof start), 3u);
  // Mapping 256 bytes of a 3-byte file must lengthen the file first, since touching mapped pages
  // beyond a file's end faults. Byte 100, written below, lies in the added part.
  ASSERT_TRUE(mapView(file, 256));
  EXPECT_EQ(std::filesystem::file_size(path), 256u);
  static_cast<char*>(file.view)[100] = 'z';
  // Another reader sees the store at once, without a flush or a close.
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes[100], 'z');
  EXPECT_EQ(bytes.substr(0, 3), "abc");
  closeMapped(file);
  // The parent folder "no" doesn't exist, and opening doesn't create it.
  EXPECT_FALSE(openReadWrite((folder / "no" / "such").c_str(), file));
}

int completedCalls = 0;
void fine(void*) { ++completedCalls; }
// The volatile store keeps the compiler from dropping a write whose result nobody reads.
void faults(void* page) { *static_cast<volatile int*>(page) = 1; }
void traps(void*) { __builtin_trap(); }

TEST(FaultGuard, AFaultEndsOnlyTheCall) {
  // A page without any access rights gives an address that is certain to fault when written,
  // unlike an arbitrary bad pointer.
  void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(page, MAP_FAILED);
  installFaultGuard();
  EXPECT_EQ(runGuarded(fine, nullptr), GuardOutcome::Completed);
  // Repeated because a guard could work just once: if the signal stayed blocked after the first
  // catch, the next fault would end the whole process.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(runGuarded(faults, page), GuardOutcome::Faulted);
  EXPECT_EQ(runGuarded(traps, nullptr), GuardOutcome::Faulted);
  EXPECT_EQ(runGuarded(fine, nullptr), GuardOutcome::Completed);
  // Counts the calls of fine before and after the faults: both ran to their end, so the thread
  // still works normally after four caught faults.
  EXPECT_EQ(completedCalls, 2);
  removeFaultGuard();
  ::munmap(page, 4096);
}

TEST(PipeTrust, OurOwnServerIsTrusted) {
  test::TempFolder runtime{"corvane-rt"};
  ::setenv("CORVANE_RUNTIME_DIR", (runtime / "rt").c_str(), 1);
  auto server = createPipeServer("Trust");
  ASSERT_TRUE(server);
  // The accepting thread is declared after the server, so it is stopped and joined before the
  // server goes away.
  std::jthread accept([&](std::stop_token stop) { (void)(*server)->waitForClient(stop); });
  PipeClient client;
  ASSERT_TRUE(test::waitUntil([&] { return pipeConnect("Trust", client) == PipeStatus::Ok; }));
  EXPECT_TRUE(pipeServerTrusted(client, nullptr));
  pipeClose(client);
  // The answer belongs to a live connection: once the client is closed, the same check says no.
  EXPECT_FALSE(pipeServerTrusted(client, nullptr));
  ::unsetenv("CORVANE_RUNTIME_DIR");
}

TEST(PipeTrust, AFolderOthersCanWriteIsRefused) {
  test::TempFolder runtime{"corvane-rt"};
  auto dir = runtime / "open";
  // The mode is set by chmod after creation, because the process's umask would take bits away from
  // a mode given when the folder is made.
  std::filesystem::create_directories(dir);
  ::chmod(dir.c_str(), 0777);
  ::setenv("CORVANE_RUNTIME_DIR", dir.c_str(), 1);
  PipeClient client;
  EXPECT_EQ(pipeConnect("Trust", client), PipeStatus::Error);
  ::unsetenv("CORVANE_RUNTIME_DIR");
}

}  // namespace
}  // namespace corvane::platform
