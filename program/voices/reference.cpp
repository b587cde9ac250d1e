/*
 * Finds the recordings that stand for a person's voice and joins them into one WAV. referenceFor
 * prefers a person's own recording and falls back to the clips that sampleFiles lists for the game
 * voice; the files it returns can go to referenceWAV. The remaining helpers derive lengths, times
 * and alternative keys from paths and key text, and file errors there skip the file instead of
 * throwing.
 */
#include "program/voices/reference.h"

#include <algorithm>
#include <chrono>

#include "platform/files.h"
#include "program/npcs/npclines.h"
#include "program/speech/wav.h"
#include "program/voices/library.h"
#include "program/voices/pitch.h"

namespace corvane::voices {
namespace {

namespace fs = std::filesystem;

// An own recording must be larger than this many bytes to be used, so an almost empty file does
// not displace the game voice's clips.
constexpr std::uintmax_t kOwnRecordingMin = 1000;

}  // namespace

// The mapping cannot be undone with certainty: "a:b" and "a_b" both become "a_b".
std::string npcFileKey(std::string_view key) {
  std::string out(key);
  for (char& c : out)
    if (c == ':' || c == '/' || c == '\\') c = '_';
  return out;
}

std::vector<std::string> sampleFiles(std::string_view hash) {
  std::vector<std::string> out;
  // With an empty hash the path would be the "game" folder itself.
  if (hash.empty()) return out;
  std::error_code ec;
  fs::path folder = voicesFolder() / "game" / std::string(hash);
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    if (it->path().extension() == ".wav") out.push_back(it->path().string());
  }
  // Directory order is unspecified. Sorting makes it repeatable which clip comes first, and so
  // which rate referenceWAV takes and which clips fall within its limit.
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    return fs::path(a).filename().string() < fs::path(b).filename().string();
  });
  return out;
}

ReferenceSet referenceFor(const npcs::NPC& npc) {
  if (!npc.Key.empty()) {
    fs::path own = voicesFolder() / "npc" / (npcFileKey(npc.Key) + ".wav");
    std::error_code ec;
    auto size = fs::file_size(own, ec);
    // The set's key holds the person's key unchanged, while the file name went through npcFileKey;
    // refKeyVariants helps to match the two spellings.
    if (!ec && size > kOwnRecordingMin) return {"npc:" + npc.Key, {own.string()}};
  }
  if (npc.GameVoice != 0) {
    std::string hash = npcs::voiceHash(npc.GameVoice);
    if (auto files = sampleFiles(hash); !files.empty()) return {"game:" + hash, std::move(files)};
  }
  return {};
}

double filesSeconds(const std::vector<std::string>& files) {
  double seconds = 0;
  for (const auto& file : files) {
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    // The size test also keeps the unsigned subtraction from wrapping. A file of 240044 bytes
    // counts as 5 seconds, without being opened.
    if (!ec && size > 44) seconds += static_cast<double>(size - 44) / 48000.0;
  }
  return seconds;
}

Result<JoinedReference> referenceWAV(const std::vector<std::string>& files, double maxSeconds) {
  speech::PCM joined;
  bool any = false;
  for (const auto& file : files) {
    auto bytes = platform::readWholeFile(file);
    if (!bytes) continue;
    auto pcm = speech::parseWAV(*bytes);
    if (!pcm) continue;
    if (!any) {
      joined.Rate = pcm->Rate;
      any = true;
    }
    speech::PCM fitted = pcm->Rate == joined.Rate ? std::move(*pcm) : resample(*pcm, joined.Rate);
    joined.Data.insert(joined.Data.end(), fitted.Data.begin(), fitted.Data.end());
    // The silence counts toward the limit. With a limit of 10 seconds, two 6-second clips reach
    // 6.25 and then 12.5 seconds, so reading stops there and the result is cut to 10.
    joined.Data.insert(joined.Data.end(), static_cast<std::size_t>(joined.Rate / 4), 0);
    if (joined.duration() >= maxSeconds) break;
  }
  if (!any) return fail("no readable 16-bit WAV in the reference files");
  auto most = static_cast<std::size_t>(maxSeconds * joined.Rate);
  // Guarded because resize would pad a shorter recording with zeros.
  if (joined.Data.size() > most) joined.Data.resize(most);
  return JoinedReference{speech::makeWAV(joined), joined.duration()};
}

FileTimes fileTimes(const std::vector<std::string>& paths) {
  FileTimes out;
  for (const auto& path : paths) {
    std::error_code ec;
    auto written = fs::last_write_time(path, ec);
    if (ec) continue;
    // File times may use another clock and resolution than the system clock, so they are converted
    // before being compared or stored.
    Time t(std::chrono::time_point_cast<SystemTime::duration>(std::chrono::file_clock::to_sys(written)));
    out.ByName[fs::path(path).filename().string()] = t;
    if (out.Earliest.isZero() || t < out.Earliest) out.Earliest = t;
    if (out.Latest.isZero() || t > out.Latest) out.Latest = t;
  }
  return out;
}

std::vector<std::string> refKeyVariants(std::string_view refKey) {
  std::vector<std::string> out = {std::string(refKey)};
  if (refKey.starts_with("npc:")) {
    std::string rest(refKey.substr(4));
    auto underscore = rest.find('_');
    // "npc:a_b" also yields "npc:a:b", and "npc:a_b_c" yields "npc:a:b_c"; a rest that already
    // holds ":" is taken as the original spelling.
    if (underscore != std::string::npos && rest.find(':') == std::string::npos) {
      rest[underscore] = ':';
      out.push_back("npc:" + rest);
    }
  }
  return out;
}

}  // namespace corvane::voices
