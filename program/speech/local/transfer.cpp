/*
 * A response body is gathered into fixed-size chunks, each written to a side file, hashed and
 * counted before the next begins, so memory use doesn't grow with the download. The request calls
 * the sink in downloadP, which opens the Landing on the first accepted piece and feeds it.
 * Afterwards downloadP flushes the rest, closes the file, compares the digest and only then moves
 * the file to its final name; errors on the way share one cleanup. lastLines stands apart and
 * condenses the end of a text into a single line.
 */
#include "program/speech/local/transfer.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "platform/files.h"
#include "platform/http_client.h"
#include "program/base/clock.h"
#include "program/base/program.h"
#include "program/base/stops.h"
#include "program/base/text.h"
#include "program/speech/local/digest.h"

namespace corvane::speech {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kChunk = 256 * 1024;
constexpr auto kReportEvery = 300ms;

// The whole text must be a number: "123" gives 123, while an empty text, "12 kB" or "-5" gives -1,
// which stands for an unknown size.
std::int64_t lengthOf(const platform::HttpResponse& head) {
  std::string text = head.header("Content-Length");
  std::int64_t value = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= 0 ? value : -1;
}

// The body on its way to disk: whole chunks written and hashed, the progress reported.
struct Landing {
  std::filesystem::path part;
  std::string label;
  // Borrowed from downloadP and set before the first flush, which dereferences it. The function it
  // points to may be empty and is tested separately.
  const DownloadProgress* progress = nullptr;
  std::ofstream file;
  Sha256 digest;
  // Bytes received but not yet written or hashed.
  std::string chunk;
  std::int64_t done = 0;
  std::int64_t total = -1;
  SteadyTime lastReport;
  // Tells the sink whether this is the first piece, and downloadP whether a body came at all.
  bool open = false;

  Result<void> start(const platform::HttpResponse& head) {
    file.open(part, std::ios::binary | std::ios::trunc);
    if (!file) return fail(fmt::format("can't write {}: {}", part.string(), std::strerror(errno)));
    total = lengthOf(head);
    open = true;
    // Counting from here means that a download finished within 300 ms reports only its start and
    // end.
    lastReport = clock().steadyNow();
    chunk.reserve(kChunk);
    return {};
  }
  Result<void> flush() {
    // A body that is an exact multiple of the chunk size leaves nothing for the last flush, which
    // then succeeds without a write.
    if (chunk.empty()) return {};
    if (!file.write(chunk.data(), static_cast<std::streamsize>(chunk.size())))
      return fail(fmt::format("can't write {}: {}", part.string(), std::strerror(errno)));
    digest.update(chunk);
    done += static_cast<std::int64_t>(chunk.size());
    chunk.clear();
    if (auto now = clock().steadyNow(); now - lastReport > kReportEvery) {
      if (*progress) (*progress)(label, done, total);
      lastReport = now;
    }
    return {};
  }
  // With 200 KiB waiting, a piece of 100 KiB gives 56 KiB to fill and flush the chunk, and its
  // other 44 KiB begin the next. A full chunk is emptied before the loop goes round, so n is never
  // 0.
  Result<void> take(std::string_view piece) {
    while (!piece.empty()) {
      std::size_t n = std::min(piece.size(), kChunk - chunk.size());
      chunk.append(piece.substr(0, n));
      piece.remove_prefix(n);
      if (chunk.size() == kChunk) TRY(flush());
    }
    return {};
  }
};

}  // namespace

DownloadTable& downloadTable() { return part<DownloadTable>(); }

Result<void> downloadP(const std::string& url, const std::filesystem::path& dest, const std::string& label,
                       const std::string& sha256, const DownloadProgress& progress, std::stop_token stop) {
  if (progress) progress(label, 0, 0);
  Landing landing;
  landing.part = dest;
  landing.part += ".part";
  landing.label = label;
  landing.progress = &progress;
  std::error_code ec;
  // The file is closed first because Windows won't remove an open one. A failed removal is ignored
  // in favour of the error already in hand.
  auto discard = [&](Error error) -> Result<void> {
    if (landing.file.is_open()) landing.file.close();
    std::filesystem::remove(landing.part, ec);
    return std::unexpected(std::move(error));
  };

  const EitherStop either(stop, Program::current().stopToken());
  platform::HttpRequest request;
  request.url = url;
  request.headers = {{"User-Agent", std::string(kUserAgent)}};
  request.timeout = platform::kHttpDownloadTimeout;
  request.followRedirects = true;
  request.stop = either.token();
  std::optional<int> refused;        // the status of an answer outside 2xx
  std::optional<Error> writeFailed;  // the file's own error, the result as it is
  // The body of a refused answer stays out of the file. The text "refused" doesn't reach the
  // caller, since the stored status is looked at first.
  request.sink = [&](const platform::HttpResponse& head, std::string_view piece) -> Result<void> {
    if (head.status < 200 || head.status > 299) {
      refused = head.status;
      return fail("refused");
    }
    Result<void> taken = landing.open ? Result<void>{} : landing.start(head);
    if (taken) taken = landing.take(piece);
    if (!taken) writeFailed = taken.error();
    return taken;
  };
  auto answer = platform::httpSend(request);
  // The sink's own failures come before the request's error, so that the caller gets the specific
  // reason.
  if (refused) return discard(Error{fmt::format("{}: HTTP {} from {}", label, *refused, url)});
  if (writeFailed) return discard(*writeFailed);
  if (!answer) return discard(Error{fmt::format("{}: {}", label, answer.error().message), answer.error().code});
  // An answer without a body may never reach the sink, so its status is tested here as well.
  if (answer->status < 200 || answer->status > 299)
    return discard(Error{fmt::format("{}: HTTP {} from {}", label, answer->status, url)});
  if (!landing.open)  // an empty body
    if (auto started = landing.start(*answer); !started) return discard(started.error());
  if (auto flushed = landing.flush(); !flushed) return discard(flushed.error());
  // Closing writes out what the stream still buffers, so a full disk may show only now. It must
  // also come before the move.
  landing.file.close();
  if (!landing.file)
    return discard(Error{fmt::format("can't write {}: {}", landing.part.string(), std::strerror(errno))});
  // An empty expected digest skips the comparison. The hash is finished only after the last flush,
  // so it covers the whole body.
  if (!sha256.empty() && hexOf(landing.digest.finish()) != lowerAscii(sha256))
    return discard(Error{label + ": the download is damaged (checksum mismatch)"});
  // This report precedes the move, so it doesn't yet mean that dest is in place.
  if (progress) progress(label, landing.done, landing.done);
  if (auto moved = platform::replaceFile(landing.part, dest); !moved) return discard(moved.error());
  return {};
}

// With n = 2, "a\nb\r\nc\n" gives "b | c". An empty text counts as one empty line and gives an
// empty result.
std::string lastLines(std::string_view text, std::size_t n) {
  text = trimSpace(text);
  std::vector<std::string_view> lines;
  while (true) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // Must come before the removal: npos + 1 wraps to 0, and the loop would never end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  std::size_t first = lines.size() > n ? lines.size() - n : 0;
  std::string out;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (i > first) out += " | ";
    out += lines[i];
  }
  return out;
}

}  // namespace corvane::speech
