#pragma once
// Subtitles: every line someone says aloud, every narrator line and every written-down game line shows
// as a subtitle, over the speaker's head while the speaker is on screen and close enough, else centred
// at the bottom with the speaker's name in front. A speaker's new line replaces the old one; at most
// three live at once. Also the status tip of short states such as push-to-talk.
#include <cstdint>
#include <string>
#include <vector>

#include "program/base/clock.h"
#include "program/config/config.h"
#include "program/link/snapshot.h"
#include "program/ui/state.h"

namespace corvane::ui {

inline constexpr std::uint32_t kSubtitleDefault = 0xECEEF2FF;

// Shows a subtitle (colour 0: the default) with a delivery ("shout", "whisper", "phone", "self" or
// empty), as the configuration's subtitle switches allow, then wakes the HUD. Any task; not under the UI
// lock.
void showSubtitleV(const std::string& id, const std::string& who, const std::string& text, std::uint32_t colour,
                   const std::string& delivery);
void showSubtitle(const std::string& id, const std::string& who, const std::string& text, std::uint32_t colour);
// Makes the newest subtitle last at least d from now (never shorter). Any task; not under the UI lock.
void subtitleUntil(Duration d);
// The status tip (tag "status"): the text without its leading bullets and spaces, for that many seconds;
// an empty text removes it. Any task.
void setStatus(const std::string& text, double seconds);

// The speaker is in the snapshot, alive and within the overhead distance (18 m when not above 0) + 4 m.
bool nearSpeaker(const Snapshot* world, const std::string& id, const Config& config);
// The subtitle goes over the speaker's head: an overhead mode, a speaker on screen, alive and in range.
bool overheadOK(const Snapshot* world, const Subtitle& subtitle, const Config& config);
// Draws one subtitle as A lines over the speaker's head, paging a long one over its time.
void drawOverhead(Frame& frame, const Subtitle& subtitle, const Config& config, SystemTime now);
// The roleplay runs of lines closed and reopened across line ends, on a copy.
std::vector<std::string> rpLines(std::vector<std::string> lines);

// Drops the subtitles whose time is up and draws the rest, newest first, stacking bottom ones upwards
// from y0. The caller holds the UI lock (render).
void drawSubtitles(Frame& frame, UiState& state, const Config& config, const Snapshot* world, SystemTime now,
                   double y0);

}  // namespace corvane::ui
