// voice-standin: the system voice's helper protocol without PowerShell (which wine lacks), for the
// Windows smoke test. It reads its input the way a reader that does not know UTF-8 would, in the
// console's OEM code page, so only a request sent as ASCII arrives whole. For each request it writes half
// a second of silence as a WAV to "o", and the text "t" as it heard it, in UTF-8, to
// voice-standin-heard.txt in the same folder; then answers "OK".
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace {

std::wstring decode(const std::string& bytes, UINT codePage) {
  int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return out;
}

std::string utf8(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

bool writeFile(const std::filesystem::path& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
  CloseHandle(file);
  return ok;
}

std::string silentWav() {
  const std::uint32_t rate = 22050, samples = rate / 2, data = samples * 2;
  std::string out = "RIFF";
  auto put = [&out](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i) & 0xFF);
  };
  put(36 + data, 4);
  out += "WAVEfmt ";
  put(16, 4);
  put(1, 2);
  put(1, 2);
  put(rate, 4);
  put(rate * 2, 4);
  put(2, 2);
  put(16, 2);
  out += "data";
  put(data, 4);
  out.append(data, '\0');
  return out;
}

std::string answer(const std::string& line) {
  auto request = nlohmann::json::parse(line, nullptr, false);
  if (!request.is_object() || !request["t"].is_string() || !request["o"].is_string()) return "ERR not a request";
  std::filesystem::path wav(decode(request["o"].get<std::string>(), CP_UTF8));
  if (!writeFile(wav, silentWav())) return "ERR can't write " + request["o"].get<std::string>();
  if (!writeFile(wav.parent_path() / L"voice-standin-heard.txt", request["t"].get<std::string>()))
    return "ERR can't write what was heard";
  return "OK";
}

void say(HANDLE out, const std::string& line) {
  std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

int main() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);
  say(out, "VOICES:Stand-in|Female");
  std::string buffer;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(in, chunk, sizeof chunk, &got, nullptr) && got > 0) {
    buffer.append(chunk, got);
    for (std::size_t end; (end = buffer.find('\n')) != std::string::npos;) {
      std::string raw = buffer.substr(0, end);
      buffer.erase(0, end + 1);
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      if (raw.empty()) continue;
      say(out, answer(utf8(decode(raw, GetOEMCP()))));
    }
  }
  return 0;
}
