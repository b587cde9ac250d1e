/*
 * A zip archive is read from its end: the end record leads to the central directory, which is
 * parsed whole into entries, and each is then copied or inflated to a file in directory order.
 * Sizes, checksums and offsets come from the directory, while the local header before the data
 * serves only to find where the data begins. Archive keeps one stream that it repositions as it
 * goes, so one object can't serve two calls at once. The first error ends the work, and files
 * already written stay where they are.
 */
#include "program/speech/local/unzip.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace corvane::speech {
namespace {

// Markers as they read in little-endian order: 0x06054b50 stands in the file as the bytes 50 4b 05
// 06, which begin with "PK".
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64Locator = 0x07064b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kChunk = 256 * 1024;
// 64 MiB. The directory is loaded in one piece and its size is taken from the archive itself, so
// this limits the allocation.
constexpr std::uint64_t kMaxDirectory = 64u << 20;

// Goes from the highest byte down: the bytes 34 12 give 0x12, then 0x1234. The cast keeps bytes
// above 0x7F from being sign-extended. Bounds aren't checked here, so the caller must know that
// the bytes exist.
std::uint64_t little(const std::string& b, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

struct Entry {
  std::string name;
  // The high byte tells which system's attributes the entry carries; 3 is Unix.
  int madeBy = 0;
  int flags = 0;
  int method = 0;
  std::uint32_t crc = 0;
  // The length inside the archive; size is the length once unpacked. The two are equal for stored
  // entries.
  std::uint64_t packed = 0;
  std::uint64_t size = 0;
  std::uint32_t attributes = 0;
  // Where the local header begins, not the data itself.
  std::uint64_t offset = 0;
};

class Archive {
 public:
  // A failed open isn't reported here; entries tests the stream first.
  explicit Archive(const std::filesystem::path& path) : path_(path), in_(path, std::ios::binary) {}

  Result<std::vector<Entry>> entries() {
    if (!in_) return fail("can't open " + path_.string() + ": " + std::strerror(errno));
    in_.seekg(0, std::ios::end);
    const std::uint64_t size = static_cast<std::uint64_t>(in_.tellg());
    // The end record takes 22 bytes and may be followed by a comment of up to 65535, so it must
    // begin within this tail. A smaller file is read whole.
    const std::uint64_t tail = std::min<std::uint64_t>(size, 65535 + 22);
    std::string end = TRY(read(size - tail, tail));
    std::size_t at = std::string::npos;
    // Searches backwards from the last place where 22 bytes still fit. A tail of 100 bytes starts
    // i at 79, and the decrement in the condition makes 78 the first place tested. A tail under 22
    // bytes skips the loop.
    for (std::size_t i = end.size() >= 22 ? end.size() - 22 + 1 : 0; i-- > 0;)
      if (little(end, i, 4) == kEndSignature) {
        at = i;
        break;
      }
    if (at == std::string::npos) return damaged("no central directory");
    std::uint64_t count = little(end, at + 10, 2);
    std::uint64_t directorySize = little(end, at + 12, 4);
    std::uint64_t directoryAt = little(end, at + 16, 4);
    // A field with all bits set says that the real value is in the zip64 record. Its locator takes
    // the 20 bytes just before the end record and holds the record's position at byte 8. Without a
    // locator the values are used as they stand.
    if ((count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryAt == 0xFFFFFFFF) && at >= 20 &&
        little(end, at - 20, 4) == kEnd64Locator) {
      std::string end64 = TRY(read(little(end, at - 20 + 8, 8), 56));
      if (little(end64, 0, 4) != kEnd64Signature) return damaged("a bad zip64 directory record");
      count = little(end64, 32, 8);
      directorySize = little(end64, 40, 8);
      directoryAt = little(end64, 48, 8);
    }
    // Tested before the read, which allocates directorySize bytes at once.
    if (directorySize > kMaxDirectory || directoryAt + directorySize > size)
      return damaged("a central directory out of bounds");
    std::string directory = TRY(read(directoryAt, directorySize));
    std::vector<Entry> out;
    std::size_t p = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
      // An entry has 46 fixed bytes, then its name, extra field and comment. This also stops a
      // count that is higher than the entries present.
      if (p + 46 > directory.size() || little(directory, p, 4) != kCentralSignature)
        return damaged("a bad directory entry");
      Entry e;
      e.madeBy = static_cast<int>(little(directory, p + 4, 2));
      e.flags = static_cast<int>(little(directory, p + 8, 2));
      e.method = static_cast<int>(little(directory, p + 10, 2));
      e.crc = static_cast<std::uint32_t>(little(directory, p + 16, 4));
      e.packed = little(directory, p + 20, 4);
      e.size = little(directory, p + 24, 4);
      std::size_t nameLength = little(directory, p + 28, 2), extraLength = little(directory, p + 30, 2),
                  commentLength = little(directory, p + 32, 2);
      e.attributes = static_cast<std::uint32_t>(little(directory, p + 38, 4));
      e.offset = little(directory, p + 42, 4);
      if (p + 46 + nameLength + extraLength + commentLength > directory.size()) return damaged("a bad directory entry");
      e.name = directory.substr(p + 46, nameLength);
      // Must follow the reading of the 32-bit fields, since only those equal to 0xFFFFFFFF are
      // replaced.
      readZip64(directory.substr(p + 46 + nameLength, extraLength), e);
      out.push_back(std::move(e));
      p += 46 + nameLength + extraLength + commentLength;
    }
    return out;
  }

  // Copies (and inflates) one entry's data into the file, checking its length and CRC-32.
  Result<void> extract(const Entry& e, const std::filesystem::path& target) {
    if (e.flags & 1) return fail(e.name + " is encrypted");
    // 0 is stored data and 8 is deflate.
    if (e.method != 0 && e.method != 8)
      return fail(e.name + ": unsupported compression method " + std::to_string(e.method));
    std::string local = TRY(read(e.offset, 30));
    if (little(local, 0, 4) != kLocalSignature) return damaged("a bad local header for " + e.name);
    // The lengths come from the local header because its extra field can differ from the
    // directory's. With an offset of 1000, a name of 8 bytes and an extra field of 28, the data
    // begins at 1066.
    std::uint64_t dataAt = e.offset + 30 + little(local, 26, 2) + little(local, 28, 2);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) return fail("can't write " + target.string() + ": " + std::strerror(errno));
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(dataAt));
    std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    std::uint64_t written = 0;
    // Both methods send their output through here. The length is tested before the write, so data
    // that unpacks to more than the directory promised stops without passing that size on disk.
    auto put = [&](const char* data, std::size_t n) -> Result<void> {
      crc = static_cast<std::uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(n)));
      written += n;
      if (written > e.size) return fail(e.name + " is longer than its directory entry says");
      if (!out.write(data, static_cast<std::streamsize>(n)))
        return fail("can't write " + target.string() + ": " + std::strerror(errno));
      return {};
    };
    std::vector<char> packed(kChunk), plain(kChunk);
    std::uint64_t left = e.packed;
    if (e.method == 0) {
      while (left > 0) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk));
        if (!in_.read(packed.data(), static_cast<std::streamsize>(n))) return damaged(e.name + " is cut short");
        TRY(put(packed.data(), n));
        left -= n;
      }
    } else {
      z_stream z{};
      // Negative window bits make zlib expect bare deflate data, without the header and trailer
      // that zip leaves out.
      if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return fail("can't start inflating " + e.name);
      // Releases zlib's state on every way out below, including the early returns. It is declared
      // after the successful start, so there is always something to release.
      struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
      } end{&z};
      int status = Z_OK;
      while (status != Z_STREAM_END) {
        // Input is refilled only when used up, while the output buffer is offered afresh each
        // round, because one packed chunk can inflate to many plain ones.
        if (z.avail_in == 0) {
          if (left == 0) return damaged(e.name + " is cut short");
          std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk));
          if (!in_.read(packed.data(), static_cast<std::streamsize>(n))) return damaged(e.name + " is cut short");
          left -= n;
          z.next_in = reinterpret_cast<Bytef*>(packed.data());
          z.avail_in = static_cast<uInt>(n);
        }
        z.next_out = reinterpret_cast<Bytef*>(plain.data());
        z.avail_out = static_cast<uInt>(plain.size());
        status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) return damaged(e.name + " does not inflate");
        // What inflate left free is subtracted, so only this round's output is passed on.
        TRY(put(plain.data(), plain.size() - z.avail_out));
      }
    }
    // Catches output that is too short, since put notices only what is too long.
    if (written != e.size || crc != e.crc) return damaged(e.name + " fails its checksum");
    out.close();
    if (!out) return fail("can't write " + target.string() + ": " + std::strerror(errno));
    return {};
  }

 private:
  // Gives exactly n bytes or an error. The stream's state is cleared first because a seek does
  // nothing after a failed read.
  Result<std::string> read(std::uint64_t at, std::uint64_t n) {
    std::string bytes(static_cast<std::size_t>(n), '\0');
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(at));
    if (!in_.read(bytes.data(), static_cast<std::streamsize>(n))) return damaged("it is cut short");
    return bytes;
  }
  // An unexpected value converts to each of the Result types used here, so one helper serves them
  // all.
  std::unexpected<Error> damaged(const std::string& what) const {
    return fail(path_.filename().string() + " isn't a usable zip archive: " + what);
  }
  // The zip64 record of a directory entry holds, in this order, the fields its 32-bit ones overflowed.
  static void readZip64(const std::string& extra, Entry& e) {
    // Each record is a 2-byte id, a 2-byte length and its content. One that runs past the end
    // stops the walk and leaves the entry as it is.
    for (std::size_t p = 0; p + 4 <= extra.size();) {
      std::size_t id = little(extra, p, 2), length = little(extra, p + 2, 2);
      if (p + 4 + length > extra.size()) return;
      if (id == 1) {
        std::size_t q = p + 4, end = p + 4 + length;
        for (std::uint64_t* field : {&e.size, &e.packed, &e.offset}) {
          // A field that fits 32 bits takes no room in the record: if only the offset overflowed,
          // the first 8 bytes are the offset.
          if (*field != 0xFFFFFFFF) continue;
          if (q + 8 > end) return;
          *field = little(extra, q, 8);
          q += 8;
        }
        return;
      }
      p += 4 + length;
    }
  }

  std::filesystem::path path_;
  std::ifstream in_;
};

// The entry's place under folder, or empty when it would land outside.
std::filesystem::path placeOf(const std::string& name, const std::filesystem::path& folder) {
  std::u8string relative;
  // Backslashes count as separators too, so names written with them also split into folders.
  for (char c : name) relative += static_cast<char8_t>(c == '\\' ? '/' : c);
  std::filesystem::path base = folder.lexically_normal();
  std::filesystem::path target = (base / std::filesystem::path(relative)).lexically_normal();
  std::u8string baseText = base.u8string(), targetText = target.u8string();
  // The trailing separator makes the comparison cover whole folder names: without it, "/a/bc/x"
  // would pass as lying under "/a/b".
  if (!baseText.empty() && baseText.back() != u8'/' && baseText.back() != u8'\\')
    baseText += static_cast<char8_t>(std::filesystem::path::preferred_separator);
  // Both paths are normalised by now, so ".." steps are already resolved. Equal lengths mean the
  // folder itself, which is turned away too.
  if (targetText.size() <= baseText.size() || targetText.compare(0, baseText.size(), baseText) != 0) return {};
  return target;
}

}  // namespace

Result<void> unzip(const std::filesystem::path& archive, const std::filesystem::path& folder) {
  Archive zip(archive);
  auto entries = TRY(zip.entries());
  for (const Entry& e : entries) {
    std::filesystem::path target = placeOf(e.name, folder);
    // Such an entry is passed over without an error, and the rest is still unpacked.
    if (target.empty()) continue;
    std::error_code ec;
    const bool isFolder = !e.name.empty() && (e.name.back() == '/' || e.name.back() == '\\');
    if (isFolder) {
      std::filesystem::create_directories(target, ec);
      if (ec) return fail("can't make " + target.string() + ": " + ec.message());
      continue;
    }
    // An archive needn't list a folder before the files in it.
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) return fail("can't make " + target.parent_path().string() + ": " + ec.message());
    TRY(zip.extract(e, target));
    // For Unix entries the upper 16 bits hold the file mode: attributes of 0x81ED0000 give
    // 0100755, which has execute bits. Other systems give 0 and keep the default permissions.
    const std::uint32_t unixMode = (e.madeBy >> 8) == 3 ? e.attributes >> 16 : 0;
    if (unixMode & 0111) {
      using std::filesystem::perms;
      std::filesystem::permissions(
          target, perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec,
          ec);
    }
  }
  return {};
}

}  // namespace corvane::speech
