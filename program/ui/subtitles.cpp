/*
 * Turns spoken and narrated lines into timed entries of the UI state and draws them during a
 * render. showSubtitleV filters a line by the configuration, tidies it, works out its label,
 * colour and lifetime, stores it under the UI lock and wakes the HUD loop. drawSubtitles runs with
 * that lock already held, drops what has expired and puts each remaining line over its speaker's
 * head, at the bottom of the screen or nowhere. The place is decided afresh at each draw, so a
 * line can move as its speaker does.
 */
#include "program/ui/subtitles.h"

#include <algorithm>
#include <cmath>

#include "program/base/text.h"
#include "program/speech/roleplay.h"
#include "program/ui/frame.h"
#include "program/ui/game_ui.h"

namespace corvane::ui {
namespace {

using namespace std::chrono_literals;

constexpr double kBottomSize = 0.022;
constexpr double kBottomStep = 0.03;

double distanceTo(const Snapshot& world, const Ped& person) {
  const Player& p = world.PlayerState;
  return std::sqrt((person.X - p.X) * (person.X - p.X) + (person.Y - p.Y) * (person.Y - p.Y) +
                   (person.Z - p.Z) * (person.Z - p.Z));
}

double overheadRange(const Config& config) { return config.OverheadMaxDist > 0 ? config.OverheadMaxDist : 18.0; }

// The order of the tests is the priority: a shouted line that is roleplay throughout gets the
// roleplay colour, not the shout's.
std::uint32_t labelColour(const Subtitle& s) {
  if (speech::roleplayOnly(s.text)) return 0xF7B2D2FF;
  if (s.vol == "shout") return 0xFF8A1EFF;
  if (s.who == "You") return 0xF2C14EFF;
  return 0x5DE0C9FF;
}

void drawBottom(Frame& frame, const Subtitle& s, double& y0) {
  std::string text = s.who.empty() ? s.text : s.who + ": " + s.text;
  std::vector<std::string> lines = rpLines(wrap(text, 78));
  // y0 comes in as the free bottom edge and goes out as this block's top, so the next subtitle
  // lands above it; two lines take 2 * 0.03 + 0.012 = 0.072.
  y0 -= static_cast<double>(lines.size()) * kBottomStep + 0.012;
  std::uint32_t colour = (s.color == 0 || s.color == 0xFFFFFFFF) ? 0xF2F2F2FF : s.color;
  std::string label = s.who + ":";
  for (std::size_t l = 0; l < lines.size(); ++l) {
    double y = y0 + kBottomStep * static_cast<double>(l);
    const std::string& line = lines[l];
    if (l == 0 && !s.who.empty() && line.starts_with(label)) {
      // The first line is centred as a whole but drawn in two pieces, so that the name can have
      // its own colour.
      double x = 0.5 - textW(line, kBottomSize) / 2;
      frame.textB(labelColour(s), 0, label, x, y, kBottomSize);
      std::string_view rest(line);
      // The extra one is the space after the colon. A line holding the label alone is shorter than
      // that, and cutting a string_view past its end is undefined, hence the min.
      rest.remove_prefix(std::min(rest.size(), label.size() + 1));
      frame.textS(colour, 0, rest, x + textW(s.who + ": ", kBottomSize), y, kBottomSize);
      continue;
    }
    frame.textS(colour, 1, line, 0.5, y, kBottomSize);
  }
}

}  // namespace

void showSubtitleV(const std::string& id, const std::string& who, const std::string& text, std::uint32_t colour,
                   const std::string& delivery) {
  ConfigRef config = C();
  if (config->SubtitleMode == "off") return;
  if (config->SubtitleMode == "npc" && who == "You") return;
  // With Subtitles off the player's own lines still pass, unless the mode tests above stopped
  // them.
  if (!config->Subtitles && who != "You") return;
  Subtitle s;
  s.text = speech::normalizeRP(text);
  std::size_t n = codePoints(s.text);
  s.color = colour == 0 ? kSubtitleDefault : colour;
  s.vol = delivery;
  s.id = id;
  s.who = who;
  if (delivery == "self" && !who.empty()) s.who += " (to themselves)";
  if (delivery == "phone" && !who.empty()) s.who += " (on the phone)";
  if (delivery == "whisper") {
    if (!who.empty()) s.who += " (whispering)";
    // Only the default colour is replaced; one chosen by the caller survives a whisper.
    if (s.color == kSubtitleDefault) s.color = 0xB4B4B4FF;
  }
  SystemTime now = clock().now();
  s.start = now;
  // Reading time follows the tidied text in code points, not bytes: 50 of them give 2.5 s + 3 s =
  // 5.5 s.
  s.until = now + 2500ms + std::chrono::milliseconds(60 * static_cast<std::int64_t>(n));
  {
    UiState& state = uiState();
    std::lock_guard lock(state.mutex);
    // Lines with an empty id belong to no one speaker and must not replace each other; they go
    // when they expire or when a fourth entry pushes out the oldest.
    if (!id.empty()) std::erase_if(state.subtitles, [&](const Subtitle& live) { return live.id == id; });
    state.subtitles.push_back(std::move(s));
    if (state.subtitles.size() > kLiveSubtitles)
      state.subtitles.erase(state.subtitles.begin(), state.subtitles.end() - kLiveSubtitles);
  }
  uiDirty();
}

void showSubtitle(const std::string& id, const std::string& who, const std::string& text, std::uint32_t colour) {
  showSubtitleV(id, who, text, colour, "");
}

void subtitleUntil(Duration d) {
  UiState& state = uiState();
  std::lock_guard lock(state.mutex);
  if (state.subtitles.empty()) return;
  SystemTime until = clock().now() + std::chrono::duration_cast<SystemTime::duration>(d);
  // The newest is the last one pushed, whoever spoke it. Extending it also slows its paging in
  // drawOverhead, which spreads the pages over until - start.
  Subtitle& newest = state.subtitles.back();
  if (until > newest.until) newest.until = until;
}

void setStatus(const std::string& text, double seconds) {
  std::string_view rest = text;
  static constexpr std::string_view kBullet = "\u25CF";
  // Strips any mix of the two, so "● ● Talk" becomes "Talk". The bullet is removed as a whole
  // UTF-8 sequence, which leaves no stray bytes.
  for (;;) {
    if (rest.starts_with(' ')) rest.remove_prefix(1);
    else if (rest.starts_with(kBullet)) rest.remove_prefix(kBullet.size());
    else break;
  }
  uiTip("status", std::string(rest), seconds);
}

bool nearSpeaker(const Snapshot* world, const std::string& id, const Config& config) {
  if (!world) return false;
  const Ped* person = world->ped(id);
  return person && !person->Dead && distanceTo(*world, *person) <= overheadRange(config) + 4;
}

bool overheadOK(const Snapshot* world, const Subtitle& s, const Config& config) {
  const std::string& mode = config.SubtitleMode;
  if (mode != "overhead" && mode != "npc" && mode != "native") return false;
  if (s.id.empty() || !world) return false;
  const Ped* person = world->ped(s.id);
  return person && person->SX && !person->Dead && distanceTo(*world, *person) <= overheadRange(config);
}

std::vector<std::string> rpLines(std::vector<std::string> lines) {
  balanceRP(lines);
  return lines;
}

void drawOverhead(Frame& frame, const Subtitle& s, const Config& config, SystemTime now) {
  double size = config.OverheadSize > 0 ? config.OverheadSize : 0.021;
  if (s.vol == "whisper") size *= 0.88;
  double up = config.OverheadHeight == 0 ? 1.15 : config.OverheadHeight;
  std::vector<std::string> lines = rpLines(wrap(s.text, 38));
  std::size_t first = 0, last = lines.size();
  if (lines.size() > 4) {
    // Rounds up to pages of three lines: 5 lines make 2 pages, 7 make 3. With 7 lines over 6 s,
    // the moment 4.5 s gives floor(4.5 / 6 * 3) = page 2, which holds the seventh line alone.
    std::int64_t pages = static_cast<std::int64_t>((lines.size() + 2) / 3);
    double total = std::chrono::duration<double>(s.until - s.start).count();
    double since = std::chrono::duration<double>(now - s.start).count();
    std::int64_t page =
        total > 0 ? static_cast<std::int64_t>(std::floor(since / total * static_cast<double>(pages))) : 0;
    // Keeps the slice inside the text when now lies before the start or not before the end; a page
    // number equal to pages would start at or beyond the last line's end.
    page = std::clamp<std::int64_t>(page, 0, pages - 1);
    first = static_cast<std::size_t>(page) * 3;
    last = std::min(first + 3, lines.size());
    std::vector<std::string> shown(lines.begin() + static_cast<std::ptrdiff_t>(first),
                                   lines.begin() + static_cast<std::ptrdiff_t>(last));
    // Has to be tested against the full list, so before lines is replaced by the page.
    if (last < lines.size()) shown.back() += "\u2026";
    if (page > 0) shown.front().insert(0, "\u2026");
    lines = std::move(shown);
  }
  std::uint32_t colour = (s.color == 0 || s.color == kSubtitleDefault) ? 0xF2F2F2FF : s.color;
  double step = 1.3 * size;
  // Offsets count upwards from the anchor: of two lines the first sits two steps above it and the
  // second one step, with the name at 2.75 steps.
  double n = static_cast<double>(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i)
    frame.anchor(s.id, colour, lines[i], up, -step * (n - static_cast<double>(i)), size);
  if (!s.who.empty()) {
    std::uint32_t label = speech::roleplayOnly(s.text) ? 0xF7B2D2FF : s.vol == "shout" ? 0xFF8A1EFF : 0x5DE0C9FF;
    frame.anchor(s.id, label, s.who, up, -step * (n + 1) + 0.25 * step, size * 0.82);
  }
}

void drawSubtitles(Frame& frame, UiState& state, const Config& config, const Snapshot* world, SystemTime now,
                   double y0) {
  std::erase_if(state.subtitles, [&](const Subtitle& s) { return s.until <= now; });
  for (auto it = state.subtitles.rbegin(); it != state.subtitles.rend(); ++it) {
    const Subtitle& s = *it;
    if (overheadOK(world, s, config)) {
      drawOverhead(frame, s, config, now);
      continue;
    }
    // A near speaker who gets no overhead line, say one off screen at 10 m, shows nothing unless
    // SubsOffscreenBottom or the bottom mode asks for it. A dead speaker, or one absent from the
    // snapshot, does not count as near, so that line goes to the bottom.
    bool shown = config.SubsOffscreenBottom || s.id.empty() || config.SubtitleMode == "bottom" ||
                 !nearSpeaker(world, s.id, config);
    if (shown) drawBottom(frame, s, y0);
  }
}

}  // namespace corvane::ui
