/*
 * Builds the launch options for a resident PowerShell helper that speaks text into wave files. The
 * helper first writes one VOICES line, then answers each JSON request line with one OK or ERR
 * line, so the reader must take the voice list before the first answer. The script travels on the
 * command line: it is widened to UTF-16LE, then turned into base64. An environment variable can
 * put another program in PowerShell's place, which then gets no arguments.
 */
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/system_voice.h"

namespace corvane::platform {
namespace {

// The resident System.Speech script. It ends when its standard input closes, so it cannot outlive the
// program by more than one line. Both ends are read and written as UTF-8 (the console's code page would
// garble any other character); the program's requests are ASCII besides.
constexpr std::string_view kScript = R"PS($ErrorActionPreference = 'Stop'
Add-Type -AssemblyName System.Speech
$utf8 = New-Object System.Text.UTF8Encoding($false)
$in = New-Object System.IO.StreamReader([Console]::OpenStandardInput(), $utf8)
$out = New-Object System.IO.StreamWriter([Console]::OpenStandardOutput(), $utf8)
$s = New-Object System.Speech.Synthesis.SpeechSynthesizer
$v = @()
foreach ($i in $s.GetInstalledVoices()) { if ($i.Enabled) { $v += ($i.VoiceInfo.Name + '|' + $i.VoiceInfo.Gender) } }
$out.WriteLine('VOICES:' + ($v -join ';'))
$out.Flush()
$fmt = New-Object System.Speech.AudioFormat.SpeechAudioFormatInfo(22050, [System.Speech.AudioFormat.AudioBitsPerSample]::Sixteen, [System.Speech.AudioFormat.AudioChannel]::Mono)
while ($true) {
  $line = $in.ReadLine()
  if ($line -eq $null) { break }
  try {
    $q = $line | ConvertFrom-Json
    $s.Rate = [int]$q.r
    $s.SetOutputToWaveFile($q.o, $fmt)
    $t = [System.Security.SecurityElement]::Escape([string]$q.t)
    $p = [System.Security.SecurityElement]::Escape([string]$q.p)
    $body = '<prosody pitch="' + $p + '">' + $t + '</prosody>'
    if ([string]$q.v -ne '') { $body = '<voice name="' + [System.Security.SecurityElement]::Escape([string]$q.v) + '">' + $body + '</voice>' }
    $ssml = '<speak version="1.0" xmlns="http://www.w3.org/2001/10/synthesis" xml:lang="en-US">' + $body + '</speak>'
    $s.SpeakSsml($ssml)
    $s.SetOutputToNull()
    $out.WriteLine('OK')
  } catch {
    try { $s.SetOutputToNull() } catch {}
    $out.WriteLine('ERR ' + $_.Exception.Message)
  }
  $out.Flush()
}
)PS";

// Packs three bytes into 24 bits and writes them as four 6-bit characters, padding a short tail
// with '='. The two bytes 41 00 (a UTF-16LE 'A') give "QQA=". Empty input gives an empty string.
std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Adding to i instead of subtracting from size() keeps the test right for inputs under two
  // bytes, where the unsigned size would wrap.
  for (; i + 2 < bytes.size(); i += 3) {
    // The uint8_t casts stop bytes of 0x80 and above from being sign-extended into the
    // neighbouring bits.
    std::uint32_t v = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) | std::uint8_t(bytes[i + 2]);
    for (int s : {18, 12, 6, 0}) out += kAlphabet[(v >> s) & 63];
  }
  if (i + 1 == bytes.size()) {
    std::uint32_t v = std::uint8_t(bytes[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    std::uint32_t v = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

}  // namespace

LineProcessOptions systemVoiceLaunch() {
  // A stand-in helper speaking the same protocol, for tests.
  if (DWORD n = GetEnvironmentVariableW(L"CORVANE_VOICE_HELPER", nullptr, 0); n > 1) {
    // n counts the terminating null, so a set but empty variable gives 1 and is passed over; the
    // second call returns the length without it, which trims the string.
    std::wstring path(n, L'\0');
    path.resize(GetEnvironmentVariableW(L"CORVANE_VOICE_HELPER", path.data(), n));
    LineProcessOptions options;
    options.program = std::filesystem::path(path);
    return options;
  }
  // -EncodedCommand takes base64 of UTF-16LE; the script is ASCII.
  std::string wide;
  for (char c : kScript) {
    wide += c;
    wide += '\0';
  }
  LineProcessOptions options;
  options.program = "powershell.exe";
  // Three script characters become six bytes and then eight base64 characters, so a longer script
  // uses up the Windows command-line limit almost three times as fast.
  options.arguments = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-EncodedCommand", base64(wide)};
  return options;
}

std::filesystem::path systemVoiceFolder() {
  // With the error code, a failed lookup returns an empty path instead of throwing.
  std::error_code ec;
  return std::filesystem::temp_directory_path(ec);
}

std::string systemVoiceHelperName() { return "PowerShell"; }

}  // namespace corvane::platform
