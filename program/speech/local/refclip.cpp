#include "program/speech/local/refclip.h"

#include <chrono>

#include <fmt/format.h>

#include "platform/files.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/speech/local/digest.h"
#include "program/speech/voices_port.h"
#include "program/speech/wav.h"

namespace corvane::speech {

std::string clipSignature(const std::vector<std::string>& files) {
  Sha1 digest;
  for (const auto& file : files) {
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    if (ec) continue;
    auto written = std::filesystem::last_write_time(file, ec);
    if (ec) continue;
    auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::file_clock::to_sys(written).time_since_epoch());
    digest.update(fmt::format("{}|{}|{};", file, size, since.count()));
  }
  return hexOf(digest.finish()).substr(0, 16);
}

Result<std::filesystem::path> referenceClip(const std::vector<std::string>& files, const std::filesystem::path& refs) {
  std::error_code ec;
  std::filesystem::create_directories(refs, ec);
  std::filesystem::path clip = refs / (clipSignature(files) + ".wav");
  if (std::filesystem::exists(clip, ec)) {
    // A clip cut short or overwritten (a crash while it was written, a tool) is made again: its name
    // stays the same for the same recordings, so nothing else would ever replace it.
    auto bytes = platform::readWholeFile(clip);
    if (bytes && parseWAV(*bytes)) return clip;
    logf("reference clip {} is damaged: made again from the recordings", clip.filename().string());
  }
  auto joined = TRY(portOf<VoicesPort>()->referenceWAV(files, 12));
  TRY(platform::writeFileAtomic(clip, joined.first));
  return clip;
}

std::vector<std::string> referenceFiles(const std::string& key) { return portOf<VoicesPort>()->referenceFiles(key); }

}  // namespace corvane::speech
