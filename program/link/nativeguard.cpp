#include "program/link/nativeguard.h"

#include <fstream>

#include "program/base/clock.h"
#include "program/link/commands.h"
#include "program/config/config.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"

namespace corvane {
namespace {

constexpr std::size_t kMaxLogLine = 65'536;

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The hash of the first match of `native (0x[0-9A-Fa-f]{16}): faulted` in line, without "0x".
std::string faultHash(std::string_view line) {
  constexpr std::string_view head = "native 0x", tail = ": faulted";
  for (auto at = line.find(head); at != std::string_view::npos; at = line.find(head, at + 1)) {
    std::string_view rest = line.substr(at + head.size());
    if (rest.size() < 16 + tail.size()) break;
    bool hex = true;
    for (std::size_t i = 0; i < 16; ++i) hex = hex && isHex(rest[i]);
    if (hex && rest.substr(16, tail.size()) == tail) return std::string(rest.substr(0, 16));
  }
  return {};
}

bool equalFold(std::string_view a, std::string_view b) { return upper(a) == upper(b); }

}  // namespace

std::filesystem::path veviVariLogPath(const std::filesystem::path& folder) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(folder, ec);
  if (ec) absolute = folder;
  auto game = absolute.parent_path().parent_path() / "vise.log";
  if (std::filesystem::exists(game, ec)) return game;
  return absolute.parent_path() / "VeviVari.log";
}

std::filesystem::path veviVariLogPath() { return veviVariLogPath(programFolder()); }

std::vector<NativeFault> readNativeFaults(const std::filesystem::path& log, std::uint64_t& offset) {
  std::vector<NativeFault> out;
  std::ifstream in(log, std::ios::binary);
  if (!in) return out;
  in.seekg(0, std::ios::end);
  auto size = static_cast<std::uint64_t>(std::max<std::streamoff>(0, in.tellg()));
  if (size < offset) offset = 0;  // the log was started afresh
  in.seekg(static_cast<std::streamoff>(offset));
  std::string line;
  std::uint64_t position = offset;
  while (position < size) {
    line.clear();
    std::uint64_t consumed = 0;
    bool ended = false, overLong = false;
    char c;
    while (in.get(c)) {
      ++consumed;
      if (c == '\n') {
        ended = true;
        break;
      }
      if (line.size() < kMaxLogLine) line += c;
      else overLong = true;
    }
    // The last line may still be being written: it is read whole at the next look.
    if (!ended) break;
    position += consumed;
    // An over-long line is stepped over and ends this look.
    if (overLong) break;
    if (std::string hash = faultHash(line); !hash.empty()) out.push_back({upper(hash), line});
  }
  offset = position;
  return out;
}

void disableNative(std::string_view hash, std::string_view reason) {
  std::string id = "0x" + upper(hash);
  for (const auto& listed : C()->DisabledNatives)
    if (equalFold(listed, id)) return;
  // Two reports of one native at the same moment may both pass the test above; the change itself
  // appends only once.
  updateConfig([&](Config& c) {
    for (const auto& listed : c.DisabledNatives)
      if (equalFold(listed, id)) return;
    c.DisabledNatives.push_back(id);
  });
  sendCmd(cmd::natOff(id));
  logf("native guard: {} crashed in this game build ({}); Corvane won't call it again", id,
       std::string(trimSpace(reason)));
  publish("system", "", "A game function (" + id + ") crashed and was switched off for good (see Settings > Game safety)");
}

void runNativeGuard(std::stop_token stop) {
  std::uint64_t offset = 0;
  while (clock().sleepFor(std::chrono::seconds(3), stop)) {
    for (const auto& f : readNativeFaults(veviVariLogPath(), offset)) disableNative(f.Hash, f.Line);
  }
}

}  // namespace corvane
