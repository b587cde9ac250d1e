// The installers' transfer primitives against the loopback file server and real archivers: downloads
// with and without a size, digests, redirects and refusals; archives made by Info-ZIP and Python,
// entries that climb out, damaged entries; the digests against the system's tools.
#include <gtest/gtest.h>

#include <mutex>

#include "program/speech/local/digest.h"
#include "program/speech/local/transfer.h"
#include "program/speech/local/unzip.h"
#include "tests/program/speech/local/local_fixture.h"

namespace corvane::speech::test {
namespace {

// Exercises the parts the installers are built on: the download with its progress reports and
// digest check, the trimming of tool output for messages, the digests and the unpacking of zip
// archives. Downloads go from a served folder through a loopback server to got.bin, and each
// progress call is kept as a record for the test to inspect afterwards. Both the download and the
// archive tests build their contents with the same byte generator, so expected data is computed
// again instead of stored. System tools make the archives and the reference digests, which keeps
// the code from being judged by itself.
struct Report {
  std::string label;
  std::int64_t done, total;
};

class Transfer : public ::testing::Test {
 protected:
  void SetUp() override { program.setFolder(folder.path()); }
  // The name may contain folders, as in "real/file.bin"; they are made first because the path is
  // also the URL's path.
  std::filesystem::path put(const std::string& name, const std::string& bytes) {
    auto path = served.path() / name;
    std::filesystem::create_directories(path.parent_path());
    corvane::test::writeFile(path, bytes);
    return path;
  }
  // Clears the earlier reports so that a test judges one download at a time. An empty digest means
  // the contents aren't checked.
  Result<void> download(const std::string& path, const std::string& sha = "") {
    reports.clear();
    return downloadP(files.url(path), folder / "got.bin", "fetching it", sha,
                     [this](std::string_view label, std::int64_t done, std::int64_t total) {
                       // Guards the list in case progress is reported from another thread; the
                       // tests read it after the download has returned.
                       std::lock_guard lock(mutex);
                       reports.push_back({std::string(label), done, total});
                     });
  }
  // Looks for the finished file and for the .part file beside it, since a failed download must
  // leave neither. The error code overload keeps a file system error from throwing.
  bool leftovers() const {
    std::error_code ec;
    return std::filesystem::exists(folder / "got.bin", ec) || std::filesystem::exists(folder / "got.bin.part", ec);
  }

  Program program;
  corvane::test::TempFolder folder{"transfer"};
  corvane::test::TempFolder served{"served"};
  // Must stay below the served folder: it is built from that folder's path, and members are
  // destroyed in reverse order, so the server goes before its files.
  tools::FileServer files{served.path()};
  std::mutex mutex;
  std::vector<Report> reports;
};

// Repeatable bytes that differ along the file: i * 131 alone would repeat every 256 bytes, and i /
// 977 shifts the pattern by one each 977 bytes. Bytes 0, 1 and 2 are 0, 131 and 6 (262 & 255). A
// lost or swapped block therefore shows up in a comparison.
std::string bytesOf(std::size_t n) {
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
  return out;
}

TEST_F(Transfer, ADownloadWithoutASizeReportsMinusOneThenTheTotal) {
  const std::string body = bytesOf(3 << 20);
  put("big.bin", body);
  // The server leaves out the length, so the total can't be known until the body has ended.
  files.withoutLength("/big.bin");
  ASSERT_TRUE(download("/big.bin", sha256Hex(body)));
  EXPECT_EQ(corvane::test::readFile(folder / "got.bin"), body);
  EXPECT_FALSE(std::filesystem::exists(folder / "got.bin.part"));
  // The first and the last report are checked separately below, so there must be at least two.
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.front().done, 0);
  EXPECT_EQ(reports.front().total, 0);
  // Covers the reports between the first and the last. Writing i + 1 < size avoids subtracting
  // from an unsigned size.
  for (std::size_t i = 1; i + 1 < reports.size(); ++i) EXPECT_EQ(reports[i].total, -1);
  EXPECT_EQ(reports.back().done, static_cast<std::int64_t>(body.size()));
  EXPECT_EQ(reports.back().total, static_cast<std::int64_t>(body.size()));
  EXPECT_EQ(reports.back().label, "fetching it");
  EXPECT_EQ(files.requests().back().headers["user-agent"], "Corvane/2.1.26");
}

TEST_F(Transfer, ADownloadWithASizeReportsItAndFollowsARedirect) {
  const std::string body = bytesOf(1 << 20);
  put("real/file.bin", body);
  // The redirect answer has no file of its own, so both the body and the total must come from the
  // second address.
  files.redirect("/moved.bin", files.url("/real/file.bin"));
  ASSERT_TRUE(download("/moved.bin"));
  EXPECT_EQ(corvane::test::readFile(folder / "got.bin"), body);
  // Starts at 1 because the first report is made before the size is known.
  for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_EQ(reports[i].total, static_cast<std::int64_t>(body.size()));
}

TEST_F(Transfer, AWrongDigestLeavesNoFileAndAnEarlierFileAsItWas) {
  put("file.bin", bytesOf(700000));
  corvane::test::writeFile(folder / "got.bin", "the earlier one");
  // A digest of the right length that doesn't fit the body, so the failure comes from the
  // comparison and not from its form.
  auto got = download("/file.bin", std::string(64, 'a'));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "fetching it: the download is damaged (checksum mismatch)");
  // The earlier file survives because the target isn't touched until the digest has been found
  // right.
  EXPECT_EQ(corvane::test::readFile(folder / "got.bin"), "the earlier one");
  EXPECT_FALSE(std::filesystem::exists(folder / "got.bin.part"));
}

TEST_F(Transfer, ARefusalOrADeadServerNamesTheLabelAndLeavesNothing) {
  auto missing = download("/nothing.bin");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "fetching it: HTTP 404 from " + files.url("/nothing.bin"));
  EXPECT_FALSE(leftovers());
  // Calls downloadP directly, as the helper would put the file server's address in front. The
  // empty callback also shows that progress reports are optional.
  auto dead =
      downloadP("http://127.0.0.1:" + std::to_string(freePort()) + "/x", folder / "got.bin", "fetching it", "", {});
  ASSERT_FALSE(dead);
  // Just the start is compared, because the rest is the connection error's own text.
  EXPECT_EQ(dead.error().message.rfind("fetching it: GET http://127.0.0.1:", 0), 0u) << dead.error().message;
  EXPECT_FALSE(leftovers());
}

TEST_F(Transfer, AnEmptyFileIsADownloadToo) {
  // A body of zero bytes must not be mistaken for a transfer that failed.
  put("empty.bin", "");
  ASSERT_TRUE(download("/empty.bin", sha256Hex("")));
  EXPECT_EQ(corvane::test::readFile(folder / "got.bin"), "");
}

// The text is trimmed before its lines are counted: five lines and two line ends with n = 4 give
// "two | three | four | five", not blank entries. Carriage returns are dropped, and a text with
// fewer than n lines is returned whole.
TEST(LastLines, KeepsTheEndOfTheTrimmedText) {
  struct Case {
    std::string text;
    std::size_t n;
    std::string want;
  } cases[] = {
      {"one\ntwo\nthree\nfour\nfive\n\n", 4, "two | three | four | five"},
      {"  only  ", 4, "only"},
      {"a\r\nb\r\n", 4, "a | b"},
      {"", 3, ""},
      {"x\ny", 1, "y"},
  };
  for (const auto& c : cases) EXPECT_EQ(lastLines(c.text, c.n), c.want) << c.text;
}

TEST(Digests, AgreeWithTheSystemsTools) {
  corvane::test::TempFolder folder("digest");
  // The sizes sit around the padding of 64-byte blocks. The padding needs one marker byte and
  // eight for the length, so 55 bytes still fit in one block (55 + 1 + 8 = 64) and 56 need a
  // second.
  for (std::size_t size : {0, 1, 55, 56, 63, 64, 65, 1000, 100000}) {
    std::string bytes = bytesOf(size);
    corvane::test::writeFile(folder / "f", bytes);
    for (const auto& [tool, ours] :
         {std::pair{std::string("sha256sum"), sha256Hex(bytes)}, {"sha1sum", sha1Hex(bytes)}}) {
      ASSERT_TRUE(run(tool + " " + quoted((folder / "f").string()) + " > " + quoted((folder / "sum").string())));
      // The tools print the digest followed by the file's name, so only as many characters as our
      // digest has are compared.
      EXPECT_EQ(corvane::test::readFile(folder / "sum").substr(0, ours.size()), ours) << tool << " " << size;
    }
  }
  // Fed in pieces, the digest is the same.
  Sha256 pieces;
  std::string whole = bytesOf(5000);
  // 333 isn't a multiple of the block size, so pieces end in the middle of blocks. Fifteen pieces
  // make 4995 bytes and substr cuts the last one to 5.
  for (std::size_t at = 0; at < whole.size(); at += 333) pieces.update(std::string_view(whole).substr(at, 333));
  EXPECT_EQ(hexOf(pieces.finish()), sha256Hex(whole));
}

class Unzip : public ::testing::Test {
 protected:
  // A nested folder, a larger file, a short text and an executable script: together they show
  // whether paths, contents and modes survive the packing.
  std::filesystem::path tree() {
    auto source = folder / "source";
    std::filesystem::create_directories(source / "bin" / "lib");
    corvane::test::writeFile(source / "bin" / "tool", "#!/bin/sh\necho tool\n");
    std::filesystem::permissions(source / "bin" / "tool", std::filesystem::perms::owner_all);
    corvane::test::writeFile(source / "bin" / "lib" / "data.txt", bytesOf(300000));
    corvane::test::writeFile(source / "readme.txt", "hello");
    return source;
  }
  // Checks the modes both ways: the script must still be executable, and the text must not have
  // become so.
  void expectTree(const std::filesystem::path& out) {
    EXPECT_EQ(corvane::test::readFile(out / "bin" / "lib" / "data.txt"), bytesOf(300000));
    EXPECT_EQ(corvane::test::readFile(out / "readme.txt"), "hello");
    EXPECT_NE(std::filesystem::status(out / "bin" / "tool").permissions() & std::filesystem::perms::owner_exec,
              std::filesystem::perms::none);
    EXPECT_EQ(std::filesystem::status(out / "readme.txt").permissions() & std::filesystem::perms::owner_exec,
              std::filesystem::perms::none);
  }
  corvane::test::TempFolder folder{"unzip"};
};

// Info-ZIP's archives: to a file (sizes in the local headers), and to a pipe (data descriptors after
// each entry), stored or deflated.
TEST_F(Unzip, InfoZipArchivesUnpackAlike) {
  auto source = tree();
  // Packing from inside the folder makes the entry names relative to it; the "../" in the commands
  // puts each archive beside the folder, where it isn't packed into itself.
  const std::string cd = "cd " + quoted(source.string()) + " && ";
  struct Case {
    std::string name, command;
  } cases[] = {
      {"plain.zip", "zip -qr ../plain.zip ."},
      {"streamed.zip", "zip -qr - . > ../streamed.zip"},
      {"stored.zip", "zip -qr0 ../stored.zip ."},
      {"python.zip", "/usr/bin/python3 -m zipfile -c ../python.zip bin readme.txt"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(run(cd + c.command)) << c.name;
    // A folder for each archive, so that files from one case can't satisfy the checks of the next.
    auto out = folder / ("out-" + c.name);
    auto unpacked = unzip(folder / c.name, out);
    ASSERT_TRUE(unpacked) << c.name << ": " << unpacked.error().message;
    EXPECT_EQ(corvane::test::readFile(out / "bin" / "lib" / "data.txt"), bytesOf(300000)) << c.name;
    EXPECT_EQ(corvane::test::readFile(out / "readme.txt"), "hello") << c.name;
    if (c.name != "python.zip") expectTree(out);  // Python's command line keeps no modes
  }
}

// Skipped entries don't make the call fail. The Windows-style name is unpacked too: its backslash
// counts as a separator, so ok\win.txt lands in the folder ok.
TEST_F(Unzip, EntriesThatClimbOutAreSkippedAndTheOthersUnpacked) {
  auto archive = folder / "evil.zip";
  ASSERT_TRUE(
      run("/usr/bin/python3 -c " +
          quoted("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
                 "for n in ['../up.txt','a/../../up2.txt','/abs.txt','C:/drive.txt','ok/inside.txt','ok\\\\win.txt']:\n"
                 "  z.writestr(n,'x')\nz.close()") +
          " " + quoted(archive.string())));
  // Two levels down, so that "../up.txt" would land in deep, inside the test's own folder. Neither
  // level exists yet; unzip has to make them.
  auto out = folder / "deep" / "out";
  ASSERT_TRUE(unzip(archive, out));
  EXPECT_EQ(corvane::test::readFile(out / "ok" / "inside.txt"), "x");
  EXPECT_EQ(corvane::test::readFile(out / "ok" / "win.txt"), "x");
  EXPECT_FALSE(std::filesystem::exists(folder / "deep" / "up.txt"));
  EXPECT_FALSE(std::filesystem::exists(folder / "up2.txt"));
  EXPECT_FALSE(std::filesystem::exists("/abs.txt"));
  // The drive prefix isn't stripped to make the name usable: the whole entry is left out.
  EXPECT_FALSE(std::filesystem::exists(out / "drive.txt"));
}

TEST_F(Unzip, ADamagedEntryOrAFileThatIsNoArchiveEndsTheUnpacking) {
  auto source = tree();
  ASSERT_TRUE(run("cd " + quoted(source.string()) + " && zip -qr ../good.zip readme.txt bin"));
  std::string bytes = corvane::test::readFile(folder / "good.zip");
  auto at = bytes.find("hello");  // a stored entry's data: one byte changed fails its CRC
  ASSERT_NE(at, std::string::npos);
  // "hello" becomes "jello": the length and the headers still fit, so the checksum is what
  // notices.
  bytes[at] = 'j';
  corvane::test::writeFile(folder / "bad.zip", bytes);
  auto damaged = unzip(folder / "bad.zip", folder / "bad");
  ASSERT_FALSE(damaged);
  EXPECT_NE(damaged.error().message.find("readme.txt fails its checksum"), std::string::npos)
      << damaged.error().message;
  corvane::test::writeFile(folder / "text.zip", "this is not an archive");
  auto notZip = unzip(folder / "text.zip", folder / "text");
  ASSERT_FALSE(notZip);
  EXPECT_EQ(notZip.error().message, "text.zip isn't a usable zip archive: no central directory");
  // An archive that can't be opened is returned as an error as well.
  EXPECT_FALSE(unzip(folder / "missing.zip", folder / "missing"));
}

}  // namespace
}  // namespace corvane::speech::test
