/*
 * Runs espeak-ng as a child process to turn text into WAV audio and to list its English voices.
 * Both go through runTool, which starts a program, feeds its standard input and collects its two
 * outputs and exit status. espeakWav maps rate and pitch to the program's options and repairs the
 * sizes in the WAV it gets back. wavSamples takes such a WAV apart into sample rate and raw
 * samples.
 */
#include "tools/voice-helper/espeak.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>

namespace corvane::tools {

ToolRun runTool(const std::string& program, std::vector<std::string> arguments, std::string_view input) {
  ToolRun run;
  arguments.insert(arguments.begin(), program);
  // Points into the strings of arguments, so the program name is inserted first and the vector
  // must not change before the exec.
  std::vector<char*> argv;
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  int in[2], out[2], err[2];
  // Close-on-exec drops the child's spare pipe ends, while the dup2 copies stay open. Otherwise
  // the child would hold the write end of its own input and never see it end.
  if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) {
    run.err = "pipe failed";
    return run;
  }
  ::signal(SIGPIPE, SIG_IGN);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::execvp(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (pid < 0) {
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    run.err = "can't start " + program;
    return run;
  }
  std::size_t written = 0;
  int inFd = in[1];
  // With nothing to send, closing at once gives the child an immediate end of input.
  if (input.empty()) {
    ::close(inFd);
    inFd = -1;
  }
  int outFd = out[0], errFd = err[0];
  // Runs until both outputs reach end of file, which can happen because the parent closed its own
  // copies of their write ends. Reading both in one loop keeps a child that fills one from
  // stalling while the other is awaited.
  while (outFd >= 0 || errFd >= 0) {
    pollfd fds[3];
    int n = 0;
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
    if (::poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      // A hang-up without data also counts: the read then returns 0 and the descriptor is closed.
      if (!fds[i].revents) continue;
      if (fds[i].fd == inFd) {
        ssize_t w = ::write(inFd, input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        // A child that stops reading early makes the write fail. With SIGPIPE ignored this only
        // ends the feeding, and its output is still collected.
        if (w < 0 || written == input.size()) {
          ::close(inFd);
          inFd = -1;
        }
      } else {
        char buffer[65536];
        ssize_t r = ::read(fds[i].fd, buffer, sizeof buffer);
        std::string& target = fds[i].fd == outFd ? run.out : run.err;
        if (r > 0) {
          target.append(buffer, static_cast<std::size_t>(r));
        } else {
          ::close(fds[i].fd);
          (fds[i].fd == outFd ? outFd : errFd) = -1;
        }
      }
    }
  }
  // The child may close its outputs before taking all input; it must see the input end before it
  // is waited for.
  if (inFd >= 0) ::close(inFd);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // -1 stands for a child ended by a signal; 127 is also what the child returns when the exec
  // fails.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

namespace {

using Run = ToolRun;

Run runEspeak(std::vector<std::string> arguments, std::string_view input) {
  return runTool("espeak-ng", std::move(arguments), input);
}

// Little-endian, as WAV wants it: 1036 becomes 0C 04 00 00. The caller makes sure four bytes exist
// at the offset.
void put32(std::string& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// espeak-ng streams its WAV with open-ended sizes; the sizes are set to what was written.
void fixSizes(std::string& wav) {
  if (wav.size() < 12 || wav.compare(0, 4, "RIFF") != 0) return;
  put32(wav, 4, static_cast<std::uint32_t>(wav.size() - 8));
  std::size_t at = 12;
  while (at + 8 <= wav.size()) {
    std::uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size |= std::uint32_t(std::uint8_t(wav[at + 4 + i])) << (8 * i);
    if (wav.compare(at, 4, "data") == 0) {
      // Takes everything to the end as samples. With a 44-byte header and 1000 bytes of sound,
      // data starts at 36 and gets 1044 - 36 - 8 = 1000, and the RIFF size above is 1036.
      put32(wav, at + 4, static_cast<std::uint32_t>(wav.size() - at - 8));
      return;
    }
    // Chunks are padded to even length: one of size 5 takes 8 + 5 + 1 = 14 bytes.
    at += 8 + size + (size & 1);
  }
}

// Any other word, the empty one included, gets the middle pitch.
int pitchOf(std::string_view word) {
  if (word == "x-low") return 15;
  if (word == "low") return 32;
  if (word == "high") return 68;
  if (word == "x-high") return 85;
  return 50;
}

std::string firstLine(std::string_view text) {
  auto end = text.find('\n');
  std::string line(text.substr(0, end));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

}  // namespace

// Returns the WAV and an empty string, or an empty WAV and the reason.
std::pair<std::string, std::string> espeakWav(const EspeakRequest& request) {
  int rate = std::clamp(request.rate, -10, 10);
  // Each step changes the speed by 8 percent: 0 gives 175 words a minute, 10 gives 378 and -10
  // gives 81.
  int wpm = static_cast<int>(std::lround(175.0 * std::pow(1.08, rate)));
  std::string voice = request.voice.empty() ? "en" : request.voice;
  // Text on standard input, so that no text is ever read as an option.
  Run run = runEspeak(
      {"-v", voice, "-s", std::to_string(wpm), "-p", std::to_string(pitchOf(request.pitch)), "--stdout", "--stdin"},
      request.text);
  // 44 bytes is a plain WAV header alone, so such output holds no sound.
  if (run.status != 0 || run.out.size() <= 44) {
    std::string why = firstLine(run.err);
    if (why.starts_with("Error: ")) why.erase(0, 7);
    if (why.empty()) why = run.status == 127 ? "espeak-ng is not installed" : "espeak-ng made no audio";
    return {{}, why};
  }
  fixSizes(run.out);
  return {std::move(run.out), {}};
}

// The rate stays 22050 if no format chunk comes before the data chunk. Without a data chunk the
// result is empty.
std::string wavSamples(const std::string& wav, int& rate) {
  rate = 22050;
  std::size_t at = 12;
  while (at + 8 <= wav.size()) {
    std::uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size |= std::uint32_t(static_cast<unsigned char>(wav[at + 4 + i])) << (8 * i);
    if (wav.compare(at, 4, "fmt ") == 0 && at + 16 <= wav.size()) {
      rate = 0;
      for (int i = 0; i < 4; ++i) rate |= int(static_cast<unsigned char>(wav[at + 12 + i])) << (8 * i);
    }
    // The stated size is cut to the bytes present.
    if (wav.compare(at, 4, "data") == 0) return wav.substr(at + 8, std::min<std::size_t>(size, wav.size() - at - 8));
    at += 8 + size + (size & 1);
  }
  return {};
}

// If the program can't run, its output is empty and so is the list.
std::vector<std::pair<std::string, std::string>> espeakVoices() {
  std::vector<std::pair<std::string, std::string>> voices;
  Run run = runEspeak({"--voices=en"}, {});
  std::istringstream lines(run.out);
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string priority, language, ageGender, name, file;
    if (!(fields >> priority >> language >> ageGender >> name >> file)) continue;
    // MBROLA voices need databases that are rarely installed; "!v/" files are variants, not voices.
    if (file.starts_with("mb/") || file.starts_with("!v")) continue;
    // The first line for a language wins; later ones are dropped.
    bool known = false;
    for (const auto& [n, g] : voices) known = known || n == language;
    if (known) continue;
    voices.emplace_back(language, ageGender.ends_with("F") ? "Female" : "Male");
    // The +f3 variant gives each language a female choice as well: "en-us" also yields "en-us+f3".
    voices.emplace_back(language + "+f3", "Female");
  }
  return voices;
}

}  // namespace corvane::tools
