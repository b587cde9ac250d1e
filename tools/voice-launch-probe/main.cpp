// voice-launch-probe: builds the system voice's launch line, reads it back the way Windows hands it to
// PowerShell (CommandLineToArgvW), decodes the inline script, and speaks the helper protocol's first line
// with a stand-in helper (cmd.exe) through the program's own line process. Then it speaks a line with
// accents and curly quotes through the system voice itself, to voice-standin beside it, from a temporary
// folder whose name is not ASCII, and compares the text the helper heard. Prints one "ok"/"FAIL" line per
// check and exits with 1 when one failed.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/line_process.h"
#include "platform/system_voice.h"
#include "program/base/program.h"
#include "program/speech/system_voice.h"

namespace {

int failures = 0;

void check(const char* what, bool ok) {
  std::printf("%s - %s\n", ok ? "ok" : "FAIL", what);
  if (!ok) ++failures;
}

std::wstring widen(const std::string& s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::string decodeBase64(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
  };
  std::string out;
  int bits = 0, buffer = 0;
  for (char c : text) {
    int v = value(c);
    if (v < 0) continue;
    buffer = (buffer << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xff);
    }
  }
  return out;
}

}  // namespace

int main() {
  using namespace corvane::platform;
  auto launch = systemVoiceLaunch();
  std::string line = commandLineOf(launch);
  std::printf("launch line: %.120s...\n", line.c_str());
  int argc = 0;
  std::wstring wide = widen(line);
  LPWSTR* argv = CommandLineToArgvW(wide.c_str(), &argc);
  check("the line reads back as program and six arguments", argv && argc == 7);
  if (argv && argc == 7) {
    check("the program is powershell.exe", std::wstring(argv[0]) == L"powershell.exe");
    const wchar_t* expected[] = {L"-NoProfile", L"-NonInteractive", L"-ExecutionPolicy", L"Bypass", L"-EncodedCommand"};
    bool same = true;
    for (int i = 0; i < 5; ++i) same = same && std::wstring(argv[i + 1]) == expected[i];
    check("the switches come in order", same);
    std::wstring encoded = argv[6];
    std::string ascii(encoded.begin(), encoded.end());
    std::string utf16 = decodeBase64(ascii);
    bool little = utf16.size() % 2 == 0 && utf16.size() > 2 && utf16[1] == '\0';
    std::string script;
    for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) script += utf16[i];
    check("the script is UTF-16LE", little);
    check("the script loads System.Speech", script.find("Add-Type -AssemblyName System.Speech") != std::string::npos);
    check("the script announces its voices", script.find("'VOICES:'") != std::string::npos);
    check("the script speaks SSML at 22,050 Hz mono",
          script.find("SpeakSsml") != std::string::npos && script.find("22050") != std::string::npos);
    check("the script ends with its input", script.find("if ($line -eq $null) { break }") != std::string::npos);
    check("the script reads and writes its lines as UTF-8",
          script.find("StreamReader([Console]::OpenStandardInput(), $utf8)") != std::string::npos &&
              script.find("StreamWriter([Console]::OpenStandardOutput(), $utf8)") != std::string::npos);
  }
  if (argv) LocalFree(argv);

  // The Windows line process with a stand-in helper that speaks the first line of the protocol.
  auto helper = startLineProcess({"cmd.exe", {"/q", "/c", "echo", "VOICES:Probe^|Male"}});
  check("a helper starts hidden with redirected standard handles", bool(helper));
  if (helper) {
    auto first = (*helper)->readLine(std::chrono::seconds(60));
    std::printf("first line: %s\n", first ? first->c_str() : first.error().message.c_str());
    check("its first line arrives trimmed", first && *first == "VOICES:Probe|Male");
    auto end = (*helper)->readLine(std::chrono::seconds(60));
    check("its end is seen", !end && end.error().message != kLineTimedOut);
  }
  // A line that is not ASCII, to the stand-in, written under a temporary folder that is not ASCII either.
  {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    auto standin = std::filesystem::path(self).parent_path() / L"voice-standin.exe";
    std::error_code ec;
    auto temp = std::filesystem::temp_directory_path(ec) / L"corvane-voix-\u00e9t\u00e9";
    std::filesystem::create_directories(temp, ec);
    std::filesystem::remove(temp / L"voice-standin-heard.txt", ec);
    SetEnvironmentVariableW(L"CORVANE_VOICE_HELPER", standin.c_str());
    SetEnvironmentVariableW(L"TMP", temp.c_str());
    SetEnvironmentVariableW(L"TEMP", temp.c_str());
    corvane::Program program;
    const std::string text = "Un caf\u00e9 cr\u00e8me, \u201cquotes\u201d and Ren\u00e9e\u2019s name";
    auto spoken = corvane::speech::sapiSpeak(text, "");
    if (!spoken) std::printf("system voice: %s\n", spoken.error().message.c_str());
    check("a line is spoken through the stand-in from a temporary folder that is not ASCII", bool(spoken));
    std::ifstream in(temp / L"voice-standin-heard.txt", std::ios::binary);
    std::stringstream heard;
    heard << in.rdbuf();
    std::printf("heard: %s\n", heard.str().c_str());
    check("the helper hears the accents and curly quotes whole", heard.str() == text);
    corvane::speech::sapiStop();
  }
  std::printf("voice-launch-probe: %d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
