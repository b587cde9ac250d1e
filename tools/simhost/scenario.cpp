/*
 * Runs a text scenario against the simulated host, one step a line: a step changes the world, runs
 * frames, or checks what the plug-in has shown and logged. Steps with free text are tried first,
 * and what is left must consist of numbers. A failed step is recorded and the next line still
 * runs. Steps that wait go through runFor or runUntil, which run paced frames and after each call
 * afterFrame, the shared hook by which runScenario notices that the program was connected or lost.
 * scenarioStopped ends these waits and the loop over the lines.
 */
#include "tools/simhost/scenario.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "common/joaat.h"
#include "platform/paths.h"
#include "tools/simhost/game_image.h"
#include "tools/simhost/script_host.h"
#include "tools/voice-helper/espeak.h"

namespace corvane::simhost {
namespace {

// The whole word must be a number: "0x1f" gives 31, while "12a", a lone "0x", a fraction and a
// value beyond 64 bits are refused. So is a minus sign, because the target is unsigned, and
// therefore the numeric steps take whole numbers from 0 up.
bool readNumber(const std::string& word, std::uint64_t& value) {
  const char* begin = word.data();
  const char* end = word.data() + word.size();
  int base = 10;
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    begin += 2;
    base = 16;
  }
  auto [ptr, ec] = std::from_chars(begin, end, value, base);
  return ec == std::errc{} && ptr == end && begin != end;
}

// Asked after every frame the scenario runs (set while runScenario runs).
std::function<void()> afterFrame;

// Frames at their own pace for up to ms of real time, as the game runs between the steps of a timeline;
// stops early once done answers true (asked after each frame) and says whether it did.
bool runFor(SimHost& host, std::uint64_t ms, const std::function<bool()>& done) {
  auto next = std::chrono::steady_clock::now();
  // The end is counted in frame time, not read from the clock: with 16 ms frames, 100 ms are 7
  // frames. The wake-up time advances by a fixed amount, so after a slow frame the next ones
  // follow without sleep until the pace is caught up.
  for (std::uint64_t ran = 0; ran < ms && !scenarioStopped; ran += host.frameMs()) {
    host.runFrame();
    host.clearCalls();
    if (afterFrame) afterFrame();
    // Asked only after a frame, so a condition that already holds still costs one frame, and with
    // 0 ms it isn't asked at all.
    if (done && done()) return true;
    next += std::chrono::milliseconds(host.frameMs());
    std::this_thread::sleep_until(next);
  }
  return false;
}

bool promptUp(const World& w, std::uint64_t p, const std::string& label) {
  // People are numbered from 1 by their place in the list. A number the list doesn't hold answers
  // false instead of failing, so a wait simply goes on until that person exists. The prompt's text
  // only has to begin with the label.
  if (p == 0 || p > w.people.size()) return false;
  for (const auto& prompt : w.prompts)
    if (prompt.active && prompt.person == w.people[p - 1].id && prompt.text.starts_with(label)) return true;
  return false;
}

// The first word of text, and what follows it without the blanks in between.
void splitFirst(const std::string& text, std::string& first, std::string& after) {
  // For "250 2 Talk" the first word is "250" and the rest "2 Talk", which wait-prompt then splits
  // once more into person and label.
  std::istringstream parts(text);
  first.clear();
  parts >> first;
  std::getline(parts, after);
  if (auto start = after.find_first_not_of(" \t"); start != std::string::npos) after = after.substr(start);
  else after.clear();
}

}  // namespace

std::filesystem::path microphoneClip() { return platform::runtimeFolder() / "microphone.wav"; }

namespace {

// Writes the lowest byte first, as WAV wants it, whatever the machine's own byte order: 16000 in 4
// bytes becomes 80 3e 00 00.
void put(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// What the player says into the microphone: espeak-ng's WAV of the text, brought to the microphone's
// 16 kHz mono 16-bit (linear interpolation over a two-sample average, enough for speech), written where
// the program's microphone on this desktop hears it. The error, or empty.
std::string speakIntoMicrophone(const std::string& text) {
  auto [wav, error] = tools::espeakWav({text, "en", 0, "medium"});
  if (!error.empty()) return "espeak-ng: " + error;
  int rate = 22050;
  const std::string data = tools::wavSamples(wav, rate);
  // Four bytes are two samples, the least that can be interpolated between. The test also guards
  // in.size() - 1 below, which would wrap round for an empty vector.
  if (data.size() < 4 || rate <= 0) return "espeak-ng made no audio";
  std::vector<double> in(data.size() / 2);
  // The bytes are joined as unsigned values, low byte first, and only the result is read as
  // signed. Otherwise a low byte of 80 or more would spread its sign over the high byte. The bytes
  // 00 80 give -32768.
  for (std::size_t i = 0; i < in.size(); ++i)
    in[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned char>(data[2 * i]) |
                                                                 (static_cast<unsigned char>(data[2 * i + 1]) << 8)));
  // Runs from the back so that in[i - 1] is still the original sample: 100, 200, 400 becomes 100,
  // 150, 300. Going forward, the last one would be averaged with an already changed neighbour and
  // come out as 275.
  for (std::size_t i = in.size() - 1; i > 0; --i) in[i] = (in[i] + in[i - 1]) / 2;
  // Input samples to move on for one output sample. At a rate of 22050 that is 1.378125, so output
  // sample 2 lies at 2.75625, about three quarters of the way from in[2] to in[3].
  const double step = static_cast<double>(rate) / 16000.0;
  std::string samples;
  // The bound keeps in[i + 1] inside the vector, so the last input sample only serves as the far
  // end of an interpolation.
  for (double t = 0; t + 1 < static_cast<double>(in.size()); t += step) {
    auto i = static_cast<std::size_t>(t);
    double v = in[i] + (in[i + 1] - in[i]) * (t - static_cast<double>(i));
    // Clamped before the cast, since turning a double outside the 16-bit range into an integer is
    // undefined.
    put(samples, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0))), 2);
  }
  std::string out = "RIFF";
  // RIFF counts the bytes after this field: 4 for "WAVE", 24 for the format chunk, 8 for the data
  // chunk's header, then the samples.
  put(out, static_cast<std::uint32_t>(36 + samples.size()), 4);
  out += "WAVEfmt ";
  put(out, 16, 4);
  put(out, 1, 2);      // PCM
  put(out, 1, 2);      // mono
  put(out, 16000, 4);  // samples a second
  put(out, 32000, 4);  // bytes a second
  put(out, 2, 2);      // bytes a frame
  put(out, 16, 2);     // bits a sample
  out += "data";
  put(out, static_cast<std::uint32_t>(samples.size()), 4);
  out += samples;
  const std::filesystem::path clip = microphoneClip();
  std::filesystem::path part = clip;
  part += ".part";
  std::error_code ec;
  // The result isn't looked at here: if the folder couldn't be made, opening the file in it fails
  // and the write below reports that.
  std::filesystem::create_directories(clip.parent_path(), ec);
  {
    std::ofstream file(part, std::ios::binary);
    file << out;
    if (!file) return "can't write " + part.string();
  }
  std::filesystem::rename(part, clip, ec);  // a recording never opens half a clip
  return ec ? "can't put the clip at " + clip.string() : std::string();
}

// Frames in real time until done() holds or the seconds are over; true when it held. The wait is on the
// world, never on a count of frames, so a loaded machine only makes it slower.
bool runUntil(SimHost& host, std::uint64_t seconds, const std::function<bool()>& done) {
  // Unlike runFor, this asks done before the first frame, so a condition that already holds
  // returns at once and runs nothing. The limit is read from the clock, and with 0 seconds done is
  // asked exactly once. Both sleep to a fixed schedule of frame times.
  auto next = std::chrono::steady_clock::now();
  const auto end = next + std::chrono::seconds(seconds);
  while (!done()) {
    if (scenarioStopped || std::chrono::steady_clock::now() >= end) return false;
    host.runFrame();
    host.clearCalls();
    if (afterFrame) afterFrame();
    next += std::chrono::milliseconds(host.frameMs());
    std::this_thread::sleep_until(next);
  }
  return true;
}

float apart(const Position& a, const Position& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

// What a person does as the awaits and "where" name it.
bool personIs(const World& w, const Person& p, std::string_view state) {
  if (state == "follows") return p.task == Person::Task::Follow && p.taskTarget == w.player.id && p.vehicle.isZero();
  // The zero test is needed because two people on foot both have the zero vehicle id and would
  // otherwise seem to share a car. Seats from 0 up are the passengers', so a person at the wheel,
  // seat -1, doesn't ride.
  if (state == "rides") return !p.vehicle.isZero() && p.vehicle == w.player.vehicle && p.seat >= 0;
  if (state == "stands") return p.task == Person::Task::Stand && p.vehicle.isZero();
  if (state == "on-foot") return p.vehicle.isZero();
  if (state == "near") return p.vehicle.isZero() && apart(p.position, w.player.position) <= 10.0f;
  return false;
}

// "[scenario] person P: D m from the player, follows" and the like, for the check that reads the output.
void reportPerson(const World& w, std::size_t place) {
  const Person& p = w.people[place - 1];
  // At most one of the three states can hold: follows and stands need different tasks and no
  // vehicle, while rides needs one. A driver, or a passenger of some other vehicle, falls through
  // to "in a vehicle".
  std::string doing;
  for (const char* state : {"follows", "rides", "stands"})
    if (personIs(w, p, state)) doing = state;
  if (doing.empty()) doing = p.vehicle.isZero() ? "on foot" : "in a vehicle";
  if (doing == "rides") doing += " on seat " + std::to_string(p.seat);
  std::printf("[scenario] person %zu: %.1f m from the player, %s\n", place, apart(p.position, w.player.position),
              doing.c_str());
  std::fflush(stdout);
}

// "S TEXT" after an await's name: the seconds and the rest.
bool secondsAndText(const std::string& rest, std::uint64_t& seconds, std::string& text) {
  std::size_t blank = rest.find(' ');
  if (blank == std::string::npos || !readNumber(rest.substr(0, blank), seconds)) return false;
  // rest and text may be the same string, as await-log, await-hud and press-until pass them. That
  // works because substr makes its copy before the assignment and rest isn't read afterwards.
  text = rest.substr(blank + 1);
  return !text.empty();
}

}  // namespace

// scripts may be null: the steps that can't do without the script host then fail with a message,
// and the others run as usual. The result counts the steps tried and keeps one error for each
// failure.
ScenarioResult runScenario(SimHost& host, std::string_view text, ScriptHost* scripts) {
  ScenarioResult result;
  std::istringstream lines{std::string(text)};
  std::string line;
  int number = 0;
  // Printed as it happens: a check or a person following the output sees a failed step when it fails.
  auto failStep = [&](const std::string& why) {
    result.ok = false;
    result.errors.push_back("line " + std::to_string(number) + ": " + why);
    std::fprintf(stderr, "simhost: %s\n", result.errors.back().c_str());
    std::fflush(stderr);
  };
  // helpFrom: the first of the game's help texts shown since the plug-in last connected to the program or
  // lost it; await-help looks from there, so a program started again is waited for with its own, also while
  // the plug-in has lost the old one and not yet reached the new one.
  // noticesFrom: the same for what the game's UI scripts were asked to do (await-notice).
  std::size_t links = 0, helpFrom = 0, noticesFrom = 0;
  afterFrame = [&] {
    // The sum of both counts changes on a connection as well as on a loss, so one comparison
    // notices either. The marks then move to the present end of the lists: with 4 help texts shown
    // so far, await-help looks from index 4 and no longer finds the earlier ones.
    const std::size_t now = host.logCount("connected to Corvane.exe") + host.logCount("lost Corvane.exe");
    if (now == links) return;
    links = now;
    const GameImage* image = GameImage::active();
    helpFrom = image ? image->helpTexts.size() : 0;
    noticesFrom = scripts ? scripts->events().size() : 0;
  };
  // The hook refers to locals of this call, so it has to be gone on every way out, an exception
  // included. Left in place, it would touch dead variables in the next frame run through runFor or
  // runUntil.
  struct Unwatch {
    ~Unwatch() { afterFrame = nullptr; }
  } unwatch;
  while (!scenarioStopped && std::getline(lines, line)) {
    // Counted before blank lines and comments are skipped, so that the number in an error is the
    // line's place in the text.
    ++number;
    std::istringstream words(line);
    std::string step;
    if (!(words >> step) || step[0] == '#') continue;
    ++result.steps;
    std::vector<std::uint64_t> numbers;
    std::string rest;
    std::getline(words, rest);
    if (auto start = rest.find_first_not_of(" \t"); start != std::string::npos) rest = rest.substr(start);
    else rest.clear();

    // From here to the echo step, rest is text that need not hold numbers, so each of these steps
    // ends with continue before the number parsing further down could refuse it. This one accepts
    // a line logged at any time so far.
    if (step == "expect-log") {
      if (host.logCount(rest) == 0) failStep("no log line contains \"" + rest + "\"");
      continue;
    }
    if (step == "await-help" || step == "await-notice") {
      std::uint64_t seconds = 0;
      std::string text;
      if (!secondsAndText(rest, seconds, text)) {
        failStep(step + " needs seconds and a text");
        continue;
      }
      const bool notices = step == "await-notice";
      bool held = runUntil(host, seconds, [&] {
        // A notice asked of the UI scripts settles await-notice, but the game's help texts are
        // searched for both steps. Without a script host, await-notice therefore rests on the help
        // texts alone.
        if (notices && scripts) {
          const auto& events = scripts->events();
          for (std::size_t i = noticesFrom; i < events.size(); ++i)
            if (events[i].starts_with("notice ") && events[i].find(text) != std::string::npos) return true;
        }
        const GameImage* image = GameImage::active();
        if (!image) return false;
        // helpFrom is read anew on each frame, because the hook may move it while this step waits.
        for (std::size_t i = helpFrom; i < image->helpTexts.size(); ++i)
          if (image->helpTexts[i].text.find(text) != std::string::npos) return true;
        return false;
      });
      if (!held) failStep(step + ": no \"" + text + "\" within " + std::to_string(seconds) + " s");
      continue;
    }
    if (step == "await-log" || step == "await-hud" || step == "press-until") {
      std::uint64_t seconds = 0, vk = 0;
      std::string text = rest;
      if (step == "press-until") {
        std::size_t blank = text.find(' ');
        if (blank == std::string::npos || !readNumber(text.substr(0, blank), vk)) {
          failStep("press-until needs a key, seconds and a text");
          continue;
        }
        text = text.substr(blank + 1);
      }
      if (!secondsAndText(text, seconds, text)) {
        failStep(step + " needs seconds and a text");
        continue;
      }
      bool held;
      if (step == "await-log") {
        // Only a line logged after the step began counts: with two matches in the log already, the
        // wait ends at the third. A line that may have come earlier is a case for expect-log.
        const std::size_t before = host.logCount(text);
        held = runUntil(host, seconds, [&] { return host.logCount(text) > before; });
      } else if (step == "await-hud") {
        held = runUntil(host, seconds, [&] { return host.drawList().find(text) != std::string::npos; });
      } else {
        // Pressed again every 2 s: a key pressed before the program listens is lost.
        auto pressedAt = std::chrono::steady_clock::now() - std::chrono::seconds(2);
        // pressedAt starts two seconds back, so the first check already presses the key. The draw
        // list is looked at before that, so a text that is already up ends the step without a key
        // press.
        held = runUntil(host, seconds, [&] {
          if (host.drawList().find(text) != std::string::npos) return true;
          if (std::chrono::steady_clock::now() - pressedAt >= std::chrono::seconds(2)) {
            pressedAt = std::chrono::steady_clock::now();
            host.keyDown(static_cast<std::uint16_t>(vk));
            host.keyUp(static_cast<std::uint16_t>(vk));
          }
          return false;
        });
      }
      if (!held) failStep(step + ": no \"" + text + "\" within " + std::to_string(seconds) + " s");
      continue;
    }
    if (step == "await-prompt") {
      // "await-prompt P S TEXT": an interaction prompt beginning with TEXT is up on the P-th person.
      std::istringstream parts(rest);
      std::string which, within, label;
      std::uint64_t p = 0, seconds = 0;
      parts >> which >> within;
      std::getline(parts, label);
      if (auto start = label.find_first_not_of(" \t"); start != std::string::npos) label = label.substr(start);
      else label.clear();
      World& w = host.world();
      if (!readNumber(which, p) || p == 0 || !readNumber(within, seconds)) {
        failStep("await-prompt needs a person, seconds and a text");
        continue;
      }
      bool held = runUntil(host, seconds, [&] {
        // The list is looked at on each frame, so a person who comes into the game later is still
        // found. expect-prompt, which doesn't wait, fails at once for such a number.
        if (p > w.people.size()) return false;
        for (const auto& prompt : w.prompts)
          if (prompt.active && prompt.person == w.people[p - 1].id && prompt.text.starts_with(label)) return true;
        return false;
      });
      if (!held) failStep("no prompt beginning \"" + label + "\" on person " + which + " within " + within + " s");
      continue;
    }
    if (step == "await-person") {
      // "await-person P STATE S": follows, rides (a passenger of the player's vehicle), stands, on-foot.
      std::istringstream parts(rest);
      std::string which, state, within;
      std::uint64_t p = 0, seconds = 0;
      parts >> which >> state >> within;
      World& w = host.world();
      if (!readNumber(which, p) || p == 0 || !readNumber(within, seconds)) {
        failStep("await-person needs a person, a state and seconds");
        continue;
      }
      // Checked up front, because personIs answers false for a state it doesn't know, and a
      // misspelt one would use up the whole wait before failing.
      if (state != "follows" && state != "rides" && state != "stands" && state != "on-foot" && state != "near") {
        failStep("await-person: no state \"" + state + "\"");
        continue;
      }
      // The person may come into the game while the step waits (brought in by the plug-in).
      bool held = runUntil(host, seconds, [&] { return p <= w.people.size() && personIs(w, w.people[p - 1], state); });
      if (!held) failStep("person " + which + " is not \"" + state + "\" within " + within + " s");
      continue;
    }
    if (step == "type") {
      if (!host.typeText(rest)) failStep("can't type \"" + rest + "\" on the simulated keyboard");
      continue;
    }
    if (step == "expect-hud") {
      if (host.drawList().find(rest) == std::string::npos) failStep("the HUD draw list holds no \"" + rest + "\"");
      continue;
    }
    if (step == "hud") {
      std::ofstream out(rest, std::ios::binary);
      out << host.drawList();
      if (!out) failStep("can't write the HUD draw list to " + rest);
      continue;
    }
    if (step == "expect-hint") {
      bool shown = false;
      // Title and body are joined with a blank, so the text may run across both: "E to talk" is
      // found in the title "Press E" with the body "to talk".
      for (const auto& h : host.world().hints)
        shown = shown || (h.title + " " + h.body).find(rest) != std::string::npos;
      if (!shown) failStep("no help message holds \"" + rest + "\"");
      continue;
    }
    if (step == "expect-prompt") {
      std::uint64_t p = 0;
      std::string which, label;
      splitFirst(rest, which, label);
      World& w = host.world();
      if (!readNumber(which, p) || p == 0 || p > w.people.size()) {
        failStep("no person " + which);
        continue;
      }
      if (!promptUp(w, p, label)) failStep("no prompt beginning \"" + label + "\" on person " + which);
      continue;
    }
    if (step == "game-phone" || step == "set-setting") {
      if (!scripts) {
        failStep(step + " needs the game's script host");
        continue;
      }
      if (step == "game-phone") {
        scripts->options().phoneOpen = rest == "1";
        continue;
      }
      // "set-setting LABEL=VALUE": the label may hold blanks, the value follows the last "=".
      std::size_t eq = rest.rfind('=');
      // The missing "=" is tested first, so changeSetting isn't called with a label that has no
      // value. The message then names the whole text, since substr up to npos is all of it.
      if (eq == std::string::npos || !scripts->changeSetting(rest.substr(0, eq), rest.substr(eq + 1)))
        failStep("the settings page shows no row \"" + rest.substr(0, eq) + "\"");
      continue;
    }
    if (step == "ui-refuse" || step == "expect-ui") {
      if (!scripts) {
        failStep(step + " needs the game's script host");
        continue;
      }
      if (step == "ui-refuse") {
        scripts->refuseNext(rest);
        continue;
      }
      bool found = false;
      // Searches all events so far, not just those since the last connection as await-notice does.
      for (const auto& e : scripts->events()) found = found || e.find(rest) != std::string::npos;
      if (!found) failStep("the game's UI was asked nothing holding \"" + rest + "\"");
      continue;
    }
    if (step == "wait-hud" || step == "wait-prompt") {
      std::uint64_t ms = 0, p = 0;
      std::string first, what, which, label;
      splitFirst(rest, first, what);
      if (!readNumber(first, ms)) {
        failStep(step + " needs the milliseconds first");
        continue;
      }
      if (step == "wait-hud") {
        if (!runFor(host, ms, [&] { return host.drawList().find(what) != std::string::npos; }))
          failStep("the HUD draw list held no \"" + what + "\" within " + std::to_string(ms) + " ms");
        continue;
      }
      splitFirst(what, which, label);
      if (!readNumber(which, p) || !runFor(host, ms, [&] { return promptUp(host.world(), p, label); }))
        failStep("no prompt beginning \"" + label + "\" on person " + which + " within " + std::to_string(ms) + " ms");
      continue;
    }
    if (step == "speak") {
      if (auto error = speakIntoMicrophone(rest); !error.empty()) failStep(error);
      continue;
    }
    if (step == "echo") {
      std::printf("[scenario] %s\n", rest.c_str());
      std::fflush(stdout);
      continue;
    }
    std::istringstream args(rest);
    std::string word;
    bool readable = true;
    while (args >> word) {
      std::uint64_t v = 0;
      // One unreadable word fails the step as a whole, before it has changed anything in the
      // world.
      if (!readNumber(word, v)) readable = false;
      numbers.push_back(v);
    }
    if (!readable) {
      failStep("not a number in \"" + rest + "\"");
      continue;
    }
    // Reports the missing numbers itself, so a step only has to skip its work when this answers
    // false. Numbers beyond those needed are accepted and ignored.
    auto need = [&](std::size_t n) {
      if (numbers.size() >= n) return true;
      failStep(step + " needs " + std::to_string(n) + " number(s)");
      return false;
    };
    if (step == "natives") {
      if (need(1)) host.setNativesCapability(static_cast<std::uint32_t>(numbers[0]));
    } else if (step == "frames") {
      // These frames don't go through runFor, so they aren't held to real time here and the hook
      // isn't asked. The marks for await-help and await-notice move only after the next paced
      // frame.
      if (need(1)) host.runFrames(static_cast<int>(numbers[0]));
    } else if (step == "advance") {
      if (need(1)) SimHost::advance(numbers[0]);
    } else if (step == "status") {
      // status, fault and hang each put an override on the native named by the first number, and
      // normal takes it off again.
      if (need(2))
        host.overrideNative(numbers[0], {NativeOverride::Kind::Status, static_cast<std::int32_t>(numbers[1])});
    } else if (step == "fault") {
      if (need(1)) host.overrideNative(numbers[0], {NativeOverride::Kind::Fault, 0});
    } else if (step == "hang") {
      if (need(1)) host.overrideNative(numbers[0], {NativeOverride::Kind::Hang, 0});
    } else if (step == "normal") {
      if (need(1)) host.clearOverride(numbers[0]);
    } else if (step == "call") {
      if (!need(1)) continue;
      auto init = host.function<void (*)(std::uint64_t)>("nativeInit");
      auto push = host.function<std::uint32_t (*)(std::uint64_t)>("nativePush64");
      auto call = host.function<const std::uint8_t* (*)()>("nativeCall");
      if (!init || !push || !call) {
        failStep("the plug-in lacks the native exports");
        continue;
      }
      // Goes through the plug-in's own exports in the order they need: the native's key first,
      // then each argument as 64 bits, then the call. What the call returns isn't looked at.
      init(numbers[0]);
      for (std::size_t i = 1; i < numbers.size(); ++i) push(numbers[i]);
      call();
    } else if (step == "no-people") {
      // With both lists empty, people and vehicles added afterwards are numbered from 1 again.
      host.world().people.clear();
      host.world().vehicles.clear();
    } else if (step == "person" || step == "vehicle") {
      if (!need(3)) continue;
      Position at{static_cast<float>(numbers[0]), static_cast<float>(numbers[1]), static_cast<float>(numbers[2])};
      if (step == "person") host.world().addPerson(at);
      else host.world().addVehicle(at);
    } else if (step == "enter") {
      if (!need(1)) continue;
      if (numbers[0] < 1 || numbers[0] > host.world().vehicles.size()) {
        failStep("no vehicle " + std::to_string(numbers[0]));
        continue;
      }
      host.world().seat(host.world().player.id, host.world().vehicles[numbers[0] - 1].id, -1);
    } else if (step == "leave") {
      host.world().seat(host.world().player.id, {}, -1);
    } else if (step == "freeze") {
      if (!need(1)) continue;
      // The present time is stored with the flag, so the gameTimer native stands still at the
      // moment of this step until "freeze 0".
      host.world().timerFrozen = numbers[0] != 0;
      host.world().frozenTimer = static_cast<std::int32_t>(SimHost::now());
    } else if (step == "drive") {
      if (!need(2)) continue;
      auto& w = host.world();
      if (numbers[0] < 1 || numbers[0] > w.people.size() || numbers[1] < 1 || numbers[1] > w.vehicles.size()) {
        failStep("no such person or vehicle");
        continue;
      }
      w.seat(w.people[numbers[0] - 1].id, w.vehicles[numbers[1] - 1].id, -1);
    } else if (step == "group") {
      if (!need(2)) continue;
      auto& w = host.world();
      if (numbers[0] < 1 || numbers[0] > w.people.size()) {
        failStep("no person " + std::to_string(numbers[0]));
        continue;
      }
      w.people[numbers[0] - 1].group = static_cast<std::uint32_t>(numbers[1]);
    } else if (step == "control") {
      if (need(1)) host.world().controlOn = numbers[0] != 0;
    } else if (step == "script") {
      if (need(1)) host.world().scriptThreads.push_back(static_cast<std::uint32_t>(numbers[0]));
    } else if (step == "look") {
      if (!need(1)) continue;
      auto& w = host.world();
      // A number outside the list isn't an error here: 0 makes the camera look at nothing. The
      // entity is kept by id and not by pointer, so it still holds when the people list grows and
      // moves in memory.
      w.lookHit = numbers[0] >= 1 && numbers[0] <= w.people.size();
      w.lookEntity = w.lookHit ? w.people[numbers[0] - 1].id : EntityId{};
    } else if (step == "look-car") {
      if (!need(1)) continue;
      auto& w = host.world();
      w.lookHit = numbers[0] >= 1 && numbers[0] <= w.vehicles.size();
      w.lookEntity = w.lookHit ? w.vehicles[numbers[0] - 1].id : EntityId{};
    } else if (step == "waypoint") {
      if (!need(3)) continue;
      host.world().waypoint = MapWaypoint{
          true, {static_cast<float>(numbers[0]), static_cast<float>(numbers[1]), static_cast<float>(numbers[2])}};
    } else if (step == "waypoint-off") {
      host.world().waypoint = MapWaypoint{};
    } else if (step == "keydown" || step == "keyup" || step == "key") {
      if (!need(1)) continue;
      auto key = static_cast<std::uint16_t>(numbers[0]);
      // "key" passes both tests and so goes down and up again, while keydown and keyup each pass
      // only their own.
      if (step != "keyup") host.keyDown(key);
      if (step != "keydown") host.keyUp(key);
    } else if (step == "front") {
      if (need(1)) host.setGameInFront(numbers[0] != 0);
    } else if (step == "weather") {
      if (!need(2)) continue;
      auto& w = host.world();
      // Both ends of the weather change get the same value, so none is under way. Rain is given in
      // percent: 35 becomes 0.35.
      w.weatherPrev = w.weatherNext = static_cast<std::uint32_t>(numbers[0]);
      w.rain = static_cast<float>(numbers[1]) / 100.0f;
    } else if (step == "drop" || step == "move") {
      if (!need(step == "drop" ? 1 : 4)) continue;
      auto& w = host.world();
      if (numbers[0] < 1 || numbers[0] > w.people.size()) {
        failStep("no person " + std::to_string(numbers[0]));
        continue;
      }
      if (step == "drop") {
        // Everyone behind the dropped person moves up one place, so after "drop 2" the former
        // person 3 is person 2 in the steps that follow.
        w.people.erase(w.people.begin() + static_cast<long>(numbers[0] - 1));
        ++w.peopleDropped;
      } else {
        w.people[numbers[0] - 1].position = {static_cast<float>(numbers[1]), static_cast<float>(numbers[2]),
                                             static_cast<float>(numbers[3])};
      }
    } else if (step == "player-walk") {
      if (need(3))
        host.world().player.position = {static_cast<float>(numbers[0]), static_cast<float>(numbers[1]),
                                        static_cast<float>(numbers[2])};
    } else if (step == "phone") {
      if (need(1)) host.world().player.phoneOut = numbers[0] != 0;
    } else if (step == "run") {
      // Frames at their own pace for MS of real time, as the game runs between the steps of a timeline.
      if (need(1)) runFor(host, numbers[0], {});
    } else if (step == "pace") {
      // The game's own speeds of the walk, run and sprint a follow task is given, in tenths of a metre a second.
      if (!need(3)) continue;
      // Entry 0 is left alone; walk, run and sprint are entries 1 to 3. A first number of 14 makes
      // the walk 1.4 m/s.
      for (int i = 0; i < 3; ++i) host.world().paceSpeeds[i + 1] = static_cast<float>(numbers[i]) / 10.0f;
    } else if (step == "clock") {
      if (!need(2)) continue;
      if (numbers[0] > 23 || numbers[1] > 59) {
        failStep("no time " + rest);
        continue;
      }
      host.world().clock.hour = static_cast<int>(numbers[0]);
      host.world().clock.minute = static_cast<int>(numbers[1]);
    } else if (step == "where") {
      if (!need(1)) continue;
      if (numbers[0] < 1 || numbers[0] > host.world().people.size())
        failStep("no person " + std::to_string(numbers[0]));
      else reportPerson(host.world(), numbers[0]);
    } else if (step == "player-go") {
      // The player goes on foot to X, Y, Z at MPS metres a second, frame by frame in real time; the output
      // then says how far each person who followed the player at the start ever was from the player.
      if (!need(4) || numbers[3] == 0) {
        // With fewer than four numbers, need has already reported the failure, so a message is
        // added only for a speed of 0, at which the player would never arrive.
        if (numbers.size() >= 4) failStep("player-go needs a speed");
        continue;
      }
      World& w = host.world();
      const Position goal{static_cast<float>(numbers[0]), static_cast<float>(numbers[1]),
                          static_cast<float>(numbers[2])};
      const Position from = w.player.position;
      const auto speed = static_cast<float>(numbers[3]);
      // Place in the list, the farthest over the whole way and over its second half (once under way).
      struct Farthest {
        std::size_t place;
        float whole, secondHalf;
      };
      std::vector<Farthest> farthest;
      // Kept by place and not by pointer, because the plug-in may add people during the frames and
      // the list may then move in memory. The distance at the start already counts towards the
      // whole way.
      for (std::size_t i = 0; i < w.people.size(); ++i)
        if (personIs(w, w.people[i], "follows")) farthest.push_back({i, apart(w.people[i].position, from), 0.0f});
      const float way = apart(goal, from);
      const auto started = std::chrono::steady_clock::now();
      // Headings grow from north towards west, hence the negated x. A goal due east gives
      // atan2(-10, 0), which is -90 degrees and becomes 270 below, so the heading stays from 0 to
      // 360.
      w.player.heading = std::atan2(-(goal.x - from.x), goal.y - from.y) * 57.29578f;
      if (w.player.heading < 0) w.player.heading += 360.0f;
      bool halfway = false;
      runUntil(host, 3600, [&] {
        const float left = apart(goal, w.player.position);
        if (!halfway && left <= way / 2) {
          halfway = true;
          std::printf("[scenario] the player is halfway (%.0f of %.0f m)\n", way - left, way);
          std::fflush(stdout);
        }
        for (Farthest& f : farthest) {
          // People may have left the list since the start, and then this place no longer exists.
          if (f.place >= w.people.size()) continue;
          const float d = apart(w.people[f.place].position, w.player.position);
          f.whole = std::max(f.whole, d);
          if (left <= way / 2) f.secondHalf = std::max(f.secondHalf, d);
        }
        // Tested before the step, because the lines below divide by the distance left.
        if (left < 0.01f) return true;
        // At 3 m/s a 16 ms frame moves the player 0.048 m. The minimum with the distance left
        // lands the last stride on the goal instead of beyond it.
        const float stride = std::min(left, speed * static_cast<float>(host.frameMs()) / 1000.0f);
        w.player.position.x += (goal.x - w.player.position.x) / left * stride;
        w.player.position.y += (goal.y - w.player.position.y) / left * stride;
        w.player.position.z += (goal.z - w.player.position.z) / left * stride;
        w.player.speed = speed;
        return false;
      });
      w.player.speed = 0;
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      std::printf("[scenario] the player went %.0f m in %.1f s\n", way, seconds);
      for (const Farthest& f : farthest)
        std::printf("[scenario] person %zu kept within %.1f m, within %.1f m over the second half\n", f.place + 1,
                    f.whole, f.secondHalf);
      std::fflush(stdout);
    } else if (step == "pair") {
      // Two people standing together, 3 m apart and facing each other.
      if (!need(3)) continue;
      auto& w = host.world();
      Position at{static_cast<float>(numbers[0]), static_cast<float>(numbers[1]), static_cast<float>(numbers[2])};
      // The first person faces east (270) and the second, 3 m further east, faces west (90). Each
      // pointer is used at once, because adding the next person may move the list in memory.
      w.findPerson(w.addPerson(at))->heading = 270.0f;
      w.findPerson(w.addPerson({at.x + 3.0f, at.y, at.z}))->heading = 90.0f;
    } else if (step == "animal") {
      // A dog at whole metres X, Y, Z.
      if (!need(3)) continue;
      auto& w = host.world();
      Person* dog = w.findPerson(w.addPerson(
          {static_cast<float>(numbers[0]), static_cast<float>(numbers[1]), static_cast<float>(numbers[2])}));
      dog->human = false;
      dog->model = joaat("a_c_shepherd");
    } else if (step == "walk" || step == "scenario") {
      // The P-th person walks at MPS metres a second, or starts the scenario HASH (0: stops it).
      if (!need(2)) continue;
      auto& w = host.world();
      if (numbers[0] < 1 || numbers[0] > w.people.size()) {
        failStep("no person " + std::to_string(numbers[0]));
        continue;
      }
      Person& p = w.people[numbers[0] - 1];
      // The walking and running natives judge by this speed: 2 counts as walking, 3 already as
      // running.
      if (step == "walk") p.speed = static_cast<float>(numbers[1]);
      else p.scenario = static_cast<std::uint32_t>(numbers[1]);
    } else if (step == "speed" || step == "siren") {
      // The V-th vehicle goes at MPS metres a second, or switches its siren on (1) or off (0).
      if (!need(2)) continue;
      auto& w = host.world();
      if (numbers[0] < 1 || numbers[0] > w.vehicles.size()) {
        failStep("no vehicle " + std::to_string(numbers[0]));
        continue;
      }
      Vehicle& v = w.vehicles[numbers[0] - 1];
      if (step == "speed") v.speed = static_cast<float>(numbers[1]);
      else v.siren = numbers[1] != 0;
    } else if (step == "window") {
      // The V-th vehicle's window I (0 the driver's, to 3) rolled down (1) or up (0).
      if (!need(3)) continue;
      auto& w = host.world();
      // The window number is unsigned, so the upper bound alone keeps it inside windowDown.
      if (numbers[0] < 1 || numbers[0] > w.vehicles.size() || numbers[1] > 3) {
        failStep("no vehicle window " + std::to_string(numbers[0]) + " " + std::to_string(numbers[1]));
        continue;
      }
      w.vehicles[numbers[0] - 1].windowDown[numbers[1]] = numbers[2] != 0;
    } else if (step == "wall") {
      if (need(4))
        host.world().walls.push_back(Wall{static_cast<float>(numbers[0]), static_cast<float>(numbers[1]),
                                          static_cast<float>(numbers[2]), static_cast<float>(numbers[3])});
    } else if (step == "road") {
      // A road point X Y Z with the heading of its lane, for the road-node queries.
      if (need(4))
        host.world().roadNodes.push_back(
            RoadNode{{static_cast<float>(numbers[0]), static_cast<float>(numbers[1]), static_cast<float>(numbers[2])},
                     static_cast<float>(numbers[3])});
    } else if (step == "camera") {
      // The game's camera at X Y Z: what lies behind the player is seen from it.
      if (need(3))
        host.world().camera.position = {static_cast<float>(numbers[0]), static_cast<float>(numbers[1]),
                                        static_cast<float>(numbers[2])};
    } else if (step == "interior") {
      if (need(5))
        host.world().interiors.push_back(InteriorArea{
            {static_cast<float>(numbers[0]), static_cast<float>(numbers[1]), static_cast<float>(numbers[2])},
            static_cast<float>(numbers[3]),
            static_cast<std::int32_t>(numbers[4])});
    } else if (step == "stealth" || step == "settle") {
      Person& player = host.world().player;
      if (step == "settle") {
        // Without a number settleGoesOn becomes true, as with any number but 0.
        player.settleStarts = true;
        player.settleGoesOn = numbers.empty() || numbers[0] != 0;
      } else if (need(1)) {
        player.stealth = numbers[0] != 0;
      }
    } else if (step == "shoot") {
      auto& w = host.world();
      if (!need(2)) continue;
      if (numbers[0] > w.people.size()) {
        failStep("no person " + std::to_string(numbers[0]));
        continue;
      }
      // 0 means the player here, so the check above refuses only numbers beyond the list.
      Person& p = numbers[0] == 0 ? w.player : w.people[numbers[0] - 1];
      p.shooting = numbers[1] != 0;
      // Starting to shoot also arms the person and counts one shot; stopping leaves them armed.
      if (p.shooting) {
        p.armed = true;
        ++p.shots;
      }
    } else if (step == "wait-talk") {
      // "wait-talk MS P": until the P-th person (0: anyone) talks in the game.
      auto& w = host.world();
      if (!need(2)) continue;
      if (numbers[1] > w.people.size()) {
        failStep("no person " + std::to_string(numbers[1]));
        continue;
      }
      const std::uint64_t who = numbers[1];
      bool talked = runFor(host, numbers[0], [&] {
        for (std::size_t i = 0; i < w.people.size(); ++i)
          if ((who == 0 || who == i + 1) && w.people[i].talking) return true;
        return false;
      });
      if (!talked) failStep("nobody talked within " + std::to_string(numbers[0]) + " ms");
    } else if (step == "wait-quiet") {
      // "wait-quiet MS P": until the P-th person (0: everyone) no longer talks in the game.
      auto& w = host.world();
      if (!need(2)) continue;
      if (numbers[1] > w.people.size()) {
        failStep("no person " + std::to_string(numbers[1]));
        continue;
      }
      const std::uint64_t who = numbers[1];
      bool quiet = runFor(host, numbers[0], [&] {
        // One talker among those asked about keeps the wait going. For person 2 the talk of others
        // doesn't matter, and an empty list counts as quiet.
        for (std::size_t i = 0; i < w.people.size(); ++i)
          if ((who == 0 || who == i + 1) && w.people[i].talking) return false;
        return true;
      });
      if (!quiet) failStep("still talking after " + std::to_string(numbers[0]) + " ms");
    } else if (step == "stuck" || step == "kill" || step == "fight" || step == "ride") {
      auto& w = host.world();
      if (!need(step == "kill" ? 1 : step == "ride" ? 3 : 2)) continue;
      if (numbers[0] < 1 || numbers[0] > w.people.size()) {
        failStep("no person " + std::to_string(numbers[0]));
        continue;
      }
      Person& p = w.people[numbers[0] - 1];
      if (step == "stuck") {
        p.stuck = numbers[1] != 0;
      } else if (step == "kill") {
        p.dead = true;
      } else if (step == "fight") {
        // 0 makes the player the target, so only a number beyond the list is refused.
        if (numbers[1] > w.people.size()) {
          failStep("no person " + std::to_string(numbers[1]));
          continue;
        }
        p.inCombat = true;
        p.combatTarget = numbers[1] == 0 ? w.player.id : w.people[numbers[1] - 1].id;
      } else if (numbers[1] < 1 || numbers[1] > w.vehicles.size()) {
        failStep("no vehicle " + std::to_string(numbers[1]));
      } else {
        // A minus sign can't be written in a step, so the driver's seat, -1, is reached with drive
        // and not with ride.
        w.seat(p.id, w.vehicles[numbers[1] - 1].id, static_cast<int>(numbers[2]));
      }
    } else if (step == "seats" || step == "class" || step == "player-seat") {
      if (!need(2)) continue;
      auto& w = host.world();
      if (numbers[0] < 1 || numbers[0] > w.vehicles.size()) {
        failStep("no vehicle " + std::to_string(numbers[0]));
        continue;
      }
      Vehicle& v = w.vehicles[numbers[0] - 1];
      if (step == "seats") v.passengerSeats = static_cast<int>(numbers[1]);
      else if (step == "class") v.vehicleClass = static_cast<int>(numbers[1]);
      else w.seat(w.player.id, v.id, static_cast<int>(numbers[1]));
    } else if (step == "use-prompt") {
      World& w = host.world();
      if (!need(1)) continue;
      if (numbers[0] == 0 || numbers[0] > w.people.size()) failStep("no person " + std::to_string(numbers[0]));
      else if (!w.usePrompt(w.people[numbers[0] - 1].id))
        failStep("no prompt is up on person " + std::to_string(numbers[0]));
    } else if (step == "expect-blips") {
      if (need(1) && host.world().blips.size() != numbers[0])
        failStep("the map holds " + std::to_string(host.world().blips.size()) + " blips");
    } else if (step == "ui-pick") {
      if (!need(1)) continue;
      if (!scripts) {
        failStep("ui-pick needs the game's script host");
        continue;
      }
      int item = 0;
      // Goes through all events, so the latest entry of one of these kinds wins: "notice 7 ..."
      // gives item 7. Text without a leading number reads as 0, which then counts as no entry.
      for (const auto& e : scripts->events())
        for (const char* kind : {"notice ", "hud ", "group "})
          if (e.rfind(kind, 0) == 0) item = std::atoi(e.c_str() + std::string_view(kind).size());
      if (item == 0) failStep("the game's UI shows no entry");
      else scripts->pick(item, static_cast<int>(numbers[0]));
    } else {
      failStep("unknown step \"" + step + "\"");
    }
  }
  return result;
}

}  // namespace corvane::simhost
