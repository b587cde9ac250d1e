#pragma once
// The dialogue log: everything said aloud in the world, the last 1000 lines in memory for the run. Adding
// a line also notes the last exchange, writes the session's dialogue log, streams the line to the
// dashboard and turns it into an event on the bus. One mutex guards the lines, the id counter and the
// last exchange; it is never held across the stream, the bus or a file write.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "program/base/jsonfields.h"
#include "program/base/timestamp.h"

namespace corvane::dialogue {

inline constexpr std::size_t kDialogueLogLimit = 1000;

// One line of the log. The position is not written to JSON.
struct DLine {
  std::int64_t ID = 0;
  corvane::Time Time;
  std::string SpeakerID;  // an entity id or "player"
  std::string Speaker;
  std::string TargetID;  // "player", an entity id, "phone", "self" or empty
  std::string Target;
  std::string Text;
  bool Vanilla = false;
  std::string Context;
  std::string Source;
  double X = 0, Y = 0, Z = 0;
  // A spoken line's loudness per 250 ms piece (dB below full scale); empty for other lines. Only the
  // line's event carries it, not the log's JSON.
  std::vector<double> Loudness;

  static constexpr auto jsonFields() {
    return std::tuple{field("id", &DLine::ID),
                      field("time", &DLine::Time),
                      field("speaker_id", &DLine::SpeakerID),
                      field("speaker", &DLine::Speaker),
                      field("target_id", &DLine::TargetID, Omit::Empty),
                      field("target", &DLine::Target, Omit::Empty),
                      field("text", &DLine::Text),
                      field("vanilla", &DLine::Vanilla),
                      field("context", &DLine::Context, Omit::Empty),
                      field("source", &DLine::Source)};
  }
};

// The last line that was not the game's own and not said to "self" or "phone".
struct LastExchange {
  std::string SpeakerID;
  std::string TargetID;
  corvane::Time At;
};

// Adds a line (see the header comment) and returns it; a line with its loudness carries it in its
// event's "loudness". Any task.
DLine addDialogue(std::string_view speaker, std::string_view target, std::string_view text, std::string_view source,
                  bool vanilla = false, std::string_view context = {}, std::span<const double> loudness = {});

// A copy of the whole log, oldest first. Any task.
std::vector<DLine> dialogueLog();
// A copy of the newest n lines, oldest first. Any task.
std::vector<DLine> lastDialogueLines(std::size_t n);
// The last exchange (empty speaker when nobody has spoken yet). Any task.
LastExchange lastExchange();
// Up to max lines said within window of now within 1.5 x hearing_radius (at least 15 m) of the point,
// oldest first. Any task.
std::vector<DLine> heardAround(int max, Duration window, double x, double y, double z);
// The lines as prompt text: "[age] speaker (to target): text" per line, or "(nothing said nearby recently)".
std::string dialogueText(const std::vector<DLine>& lines);
// What was said around a person (its position, else the player's) in the last 10 minutes, as prompt text.
std::string heardBy(std::string_view id, int max);
// The last n lines as "speaker (to target): text", oldest first.
std::vector<std::string> recentDialogueState(int n);
// Who was talking to whom, or "No one has spoken yet." when nobody spoke in the last 180 s.
std::string lastExchangeText();

}  // namespace corvane::dialogue
