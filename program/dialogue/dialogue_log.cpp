/*
 * Keeps the latest spoken lines in memory and passes each new one on to name learning, the
 * document log, the dashboard and the event bus. addDialogue is the only writer; the readers copy
 * what they need under the mutex and format it after releasing it. Lines are stored with the place
 * where they were spoken, which lets heardAround pick what a listener could have heard. The last
 * exchange is kept separately, so lines that don't belong to a conversation leave it unchanged.
 */
#include "program/dialogue/dialogue_log.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>

#include <fmt/format.h>

#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/events/bus.h"
#include "program/events/event.h"
#include "program/link/snapshot.h"
#include "program/npcs/names.h"
#include "program/npcs/namesknown.h"
#include "program/npcs/npcstore.h"
#include "program/sessionlog/doclog.h"

namespace corvane::dialogue {
namespace {

using namespace std::chrono_literals;

// The log of the run (a part of the program).
struct DialogueLogState {
  std::mutex mutex;         // guards lines, counter and last
  std::deque<DLine> lines;  // oldest first, at most kDialogueLogLimit
  std::int64_t counter = 0;
  LastExchange last;
};
DialogueLogState& logState() { return part<DialogueLogState>(); }

// An empty target stays empty and later means that no listener is named. "phone" and "self" are
// not entity ids, so they get their words before the name lookup.
std::string targetName(std::string_view target) {
  if (target.empty()) return {};
  if (target == "phone") return "someone on the phone";
  if (target == "self") return "themselves (muttering)";
  return npcs::npcName(target);
}

// The order decides: a vanilla line is dialogue_npc whoever speaks, and the player's own lines
// never count as background. An empty type tells addDialogue to emit no event.
std::string eventType(const DLine& line) {
  if (line.Vanilla) return "dialogue_npc";
  if (line.SpeakerID == "player") return "dialogue_player";
  if (line.Source == "gm" || (!line.TargetID.empty() && line.TargetID != "player")) return "dialogue_background";
  if (line.Source == "thought") return {};
  return "dialogue";
}

}  // namespace

DLine addDialogue(std::string_view speaker, std::string_view target, std::string_view text, std::string_view source,
                  bool vanilla, std::string_view context, std::span<const double> loudness) {
  SnapshotPtr world = currentWorld();
  DLine line;
  line.Time = timeNow();
  line.SpeakerID = speaker;
  line.Speaker = npcs::npcName(speaker);
  line.TargetID = target;
  line.Target = targetName(target);
  line.Text = text;
  line.Vanilla = vanilla;
  line.Context = context;
  line.Source = source;
  line.Loudness.assign(loudness.begin(), loudness.end());
  {
    // Copied into strings because the background task may run after the caller's string views have
    // gone.
    std::string who(speaker), said(text);
    runInBackground("noteNameHeard", [who, said](std::stop_token) { npcs::noteNameHeard(who, said); });
  }
  // The player's position is the stand-by, replaced by the speaker's when the speaker is in the
  // snapshot. heardAround measures from this point.
  if (world) {
    line.X = world->PlayerState.X;
    line.Y = world->PlayerState.Y;
    line.Z = world->PlayerState.Z;
    if (const Ped* p = world->ped(speaker)) {
      line.X = p->X;
      line.Y = p->Y;
      line.Z = p->Z;
    }
  }
  {
    auto& state = logState();
    std::lock_guard lock(state.mutex);
    // Numbering and appending happen under one lock, so ids rise in log order even with several
    // callers. The local line gets its id too, for the broadcast and the return value.
    line.ID = ++state.counter;
    state.lines.push_back(line);
    while (state.lines.size() > kDialogueLogLimit) state.lines.pop_front();
    // Vanilla lines, muttering and phone talk don't count as an exchange, so continuing a scene
    // still picks up the conversation before them.
    if (!vanilla && target != "self" && target != "phone") state.last = {line.SpeakerID, line.TargetID, line.Time};
  }
  // The lock is released by now, so a receiver of these calls may read the log without blocking on
  // it.
  docDialogue(fmt::format("{}{}{}: {}", line.Speaker, line.Target.empty() ? "" : " → " + line.Target,
                          vanilla ? " [vanilla]" : "", line.Text));
  broadcast("dialogue", toJson(line));
  if (std::string type = eventType(line); !type.empty()) {
    events::EventArgs args;
    args.Type = type;
    args.Data = Json{{"speaker", line.Speaker},
                     {"dialogue", line.Text},
                     {"listener", line.Target.empty() ? "everyone nearby" : line.Target},
                     {"source", line.Source},
                     {"context", line.Context}};
    if (!line.Loudness.empty()) args.Data["loudness"] = line.Loudness;
    args.Originator = line.SpeakerID;
    args.Target = line.TargetID;
    args.Text = line.Speaker + (line.Target.empty() ? "" : " → " + line.Target) + ": " + line.Text;
    args.Importance = 1;
    events::emitEvent(std::move(args));
  }
  // Blank text and the player's lines don't count as the person having spoken.
  if (!speaker.empty() && speaker != "player" && !trimSpace(text).empty()) npcs::noteSpoke(std::string(speaker));
  return line;
}

std::vector<DLine> dialogueLog() {
  auto& state = logState();
  std::lock_guard lock(state.mutex);
  return {state.lines.begin(), state.lines.end()};
}

// Asking for more than there is gives the whole log: 5 of 3 lines returns 3, oldest first.
std::vector<DLine> lastDialogueLines(std::size_t n) {
  auto& state = logState();
  std::lock_guard lock(state.mutex);
  std::size_t count = std::min(n, state.lines.size());
  return {state.lines.end() - static_cast<std::ptrdiff_t>(count), state.lines.end()};
}

LastExchange lastExchange() {
  auto& state = logState();
  std::lock_guard lock(state.mutex);
  return state.last;
}

// Returns the newest max lines within the window and within reach of the point, oldest first.
std::vector<DLine> heardAround(int max, Duration window, double x, double y, double z) {
  double radius = C()->HearingRadius;
  // The setting is raised to at least 10 and then widened by half: 4 gives 15, 20 gives 30.
  if (radius < 10) radius = 10;
  radius *= 1.5;
  SystemTime since = clock().now() - window;
  std::vector<DLine> out;
  {
    auto& state = logState();
    std::lock_guard lock(state.mutex);
    // Walking back from the newest line lets the loop stop at the first one that is too old, and
    // makes max keep the latest lines. The reversal afterwards restores reading order.
    for (auto it = state.lines.rbegin(); it != state.lines.rend(); ++it) {
      if (static_cast<int>(out.size()) >= max || it->Time.at() < since) break;
      double dx = it->X - x, dy = it->Y - y, dz = it->Z - z;
      if (std::sqrt(dx * dx + dy * dy + dz * dz) <= radius) out.push_back(*it);
    }
  }
  std::reverse(out.begin(), out.end());
  return out;
}

std::string dialogueText(const std::vector<DLine>& lines) {
  if (lines.empty()) return "(nothing said nearby recently)";
  std::string out;
  for (const auto& l : lines) {
    if (!out.empty()) out += '\n';
    out += fmt::format("[{}] {}{}: {}", events::ago(l.Time), l.Speaker,
                       l.Target.empty() ? "" : " (to " + l.Target + ")", l.Text);
  }
  return std::string(trimSpace(out));
}

// Listens from the person's position, or from the player's when the person is not in the snapshot,
// over the last ten minutes.
std::string heardBy(std::string_view id, int max) {
  SnapshotPtr world = currentWorld();
  if (!world) return "(nothing said nearby recently)";
  double x = world->PlayerState.X, y = world->PlayerState.Y, z = world->PlayerState.Z;
  if (const Ped* p = world->ped(id)) {
    x = p->X;
    y = p->Y;
    z = p->Z;
  }
  return dialogueText(heardAround(max, 10min, x, y, z));
}

std::vector<std::string> recentDialogueState(int n) {
  std::vector<DLine> lines;
  {
    auto& state = logState();
    std::lock_guard lock(state.mutex);
    // A negative count becomes zero before it is turned into an unsigned size, where it would
    // otherwise be huge.
    std::size_t count = std::min<std::size_t>(n < 0 ? 0 : n, state.lines.size());
    lines.assign(state.lines.end() - static_cast<std::ptrdiff_t>(count), state.lines.end());
  }
  std::vector<std::string> out;
  for (const auto& l : lines)
    out.push_back(l.Speaker + (l.Target.empty() ? "" : " (to " + l.Target + ")") + ": " + l.Text);
  return out;
}

std::string lastExchangeText() {
  LastExchange last = lastExchange();
  // After three minutes the last exchange counts as over, and the text is the same as if no one
  // had spoken.
  if (last.SpeakerID.empty() || clock().now() - last.At.at() > 180s) return "No one has spoken yet.";
  if (last.TargetID.empty()) return npcs::npcName(last.SpeakerID) + " made a general comment.";
  return npcs::npcName(last.SpeakerID) + " was speaking to " + npcs::npcName(last.TargetID) + ".";
}

}  // namespace corvane::dialogue
