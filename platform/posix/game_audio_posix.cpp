/*
 * Takes a game process's sound out of a FIFO and turns it into mono floats. openGameAudio makes
 * the FIFO or reuses the one there, checks it and hands the open descriptor to a FifoAudio. Each
 * drain then takes what has arrived without waiting for more, and keeps an unfinished frame for
 * the next call. Destroying the object closes the descriptor and deletes the FIFO.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/game_audio.h"
#include "platform/posix/game_audio_stream.h"
#include "platform/posix/runtime_folder.h"

namespace corvane::platform {
namespace posix {

std::filesystem::path gameAudioFifo(std::int64_t pid) {
  auto folder = ensureRuntimeFolder();
  if (!folder) return {};
  return *folder / ("game-audio-" + std::to_string(pid) + ".fifo");
}

}  // namespace posix

namespace {

class FifoAudio final : public GameAudio {
 public:
  FifoAudio(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  ~FifoAudio() override {
    ::close(fd_);
    // The error_code overload reports a failure instead of throwing, which a destructor must not
    // do.
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  int rate() const override { return posix::kGameAudioRate; }
  int channels() const override { return posix::kGameAudioChannels; }

  Result<void> drain(std::vector<float>& mono) override {
    constexpr std::size_t frameBytes = 2 * posix::kGameAudioChannels;
    unsigned char buffer[16384];
    for (;;) {
      ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return {};
        return fail(std::string("reading the game's audio failed: ") + std::strerror(errno), errno);
      }
      if (got == 0) return {};  // no writer now: the game is silent or gone
      // New bytes go behind the leftover so that frames stay aligned: 3 kept and 6 read make 9,
      // which gives two 4-byte frames and leaves 1.
      pending_.insert(pending_.end(), buffer, buffer + got);
      std::size_t frames = pending_.size() / frameBytes;
      for (std::size_t f = 0; f < frames; ++f) {
        float sum = 0;
        for (int ch = 0; ch < posix::kGameAudioChannels; ++ch) {
          const unsigned char* s = pending_.data() + f * frameBytes + 2 * ch;
          // Low byte first; the signed cast restores the sign: 0x00 0x80 becomes 0x8000, then
          // -32768, and -1.0 after the division.
          auto sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(s[0] | (s[1] << 8)));
          sum += static_cast<float>(sample) / 32768.0f;
        }
        mono.push_back(sum / posix::kGameAudioChannels);
      }
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(frames * frameBytes));
    }
  }

 private:
  int fd_;
  std::filesystem::path path_;
  std::vector<unsigned char> pending_;  // the bytes of a frame split between two reads
};

}  // namespace

Result<std::unique_ptr<GameAudio>> openGameAudio(std::int64_t pid) {
  std::filesystem::path path = posix::gameAudioFifo(pid);
  if (path.empty()) return fail("the runtime folder for the game's audio can't be made");
  if (::mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST)
    return fail("making the game's audio stream failed: " + std::string(std::strerror(errno)), errno);
  struct stat st {};
  // lstat does not follow links, so a symbolic link is refused even if it leads to a FIFO.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode) || st.st_uid != ::getuid())
    return fail("the game's audio stream " + path.string() + " isn't a FIFO of this user");
  // Without O_NONBLOCK this open would wait for a writer, and drain would block on an empty pipe
  // instead of getting EAGAIN.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail("opening the game's audio stream failed: " + std::string(std::strerror(errno)), errno);
  return std::unique_ptr<GameAudio>(new FifoAudio(fd, std::move(path)));
}

}  // namespace corvane::platform
