#pragma once
// The player's open meetings on the game's map. A task keeps one labelled blip per 25 m cell in step
// with the meetings every 4 s (placed through the plug-in's game-UI script, announced once with a card);
// when labelled blips are off or refused, the in-game UI draws its numbered slots from meetupIcons.
// Also the companions' blip look (COMPBLIP) and the game memory features the plug-in reports ("mmem").
//
// Locks: the blip lock guards the shown and failed blips and the last companion look; the features lock
// guards the game memory features. Neither is held while placing a blip (that takes the game-UI answer
// registry's lock and shows a card) nor while reading the meetings (the phone lock).
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/clock.h"
#include "program/base/jsonfields.h"
#include "program/base/timestamp.h"
#include "program/npcs/gameclock.h"
#include "program/npcs/meetings.h"

namespace corvane::companions {

// One labelled blip, built afresh on each pass: the meetings of one 25 m cell.
struct MeetSpot {
  std::string key;                 // "meet@%d,%d" of the first meeting's cell
  std::string place;               // the first meeting's place, or "the meet-up"
  std::string when;                // "Sat 9:05 PM", or "now"
  std::string plan;                // the first plan among the spot's meetings
  std::vector<std::string> names;  // first words of the meetings' names, sorted
  double x = 0, y = 0, z = 0;      // the first meeting's point
  bool now = false;                // some meeting has no time or is not scheduled
};

// A blip the program has placed: the label sent and when.
struct MeetBlipShown {
  std::string label;
  Time at;
};

// How long a blip's request waits for the script's answer; unanswered, the blip counts as shown.
inline constexpr auto kBlipAnswerWait = std::chrono::seconds(30);

// meet_blips is on, the game-UI bridge is ready and the plug-in is connected.
bool meetBlipsOn();
// meetBlipsOn and no blip was refused.
bool viseMeetBlipsWorking();

// The wanted spots by key, for the phone store's meetings now.
std::map<std::string, MeetSpot> wantedMeetBlips();
// The same for these meetings (creation order) at that clock reading.
std::map<std::string, MeetSpot> wantedMeetBlips(const std::vector<npcs::Meeting>& meetings, SystemTime now);
// "meet@%d,%d" of the 25 m cell of the point (halves away from zero).
std::string meetSpotKey(double x, double y);
// The blip's text, cut on whole characters to at most 100 characters and 250 bytes.
std::string meetSpotLabel(const MeetSpot& spot);

// One pass of the task: removes what is no longer wanted, places what is new or relabelled. Does
// nothing while the plug-in is not connected.
void meetBlipPass();
// The task: a pass every 4 s until stop.
void runMeetBlips(std::stop_token stop);
// Places or relabels one blip; a new one is announced with a card.
void placeMeetBlip(const MeetSpot& spot);
// Forgets every shown and failed blip (the plug-in said hello).
void resetMeetBlips();
// The shown blips by key, and the failed keys (for the dashboard and tests).
std::map<std::string, MeetBlipShown> shownMeetBlips();
std::set<std::string> failedMeetBlips();

// Sends COMPBLIP when the configured look differs from the last one sent.
void sendCompBlipLook();
// The next sendCompBlipLook sends again (the plug-in said hello).
void forgetCompanionLook();
// The COMPBLIP values of the settings' names; the "location" / "friendly" value for an unknown name.
std::uint32_t companionSprite(std::string_view name);
std::uint32_t companionColour(std::string_view name);

// One planned meet-up's icon on the map.
struct MeetupIcon {
  double X = 0, Y = 0, Z = 0;
  std::string Label;
};

// The fallback icons of the open meetings, earliest first.
std::vector<MeetupIcon> meetupIcons();
// The same for these meetings at that game time (which may be unknown).
std::vector<MeetupIcon> meetupIcons(const std::vector<npcs::Meeting>& meetings, npcs::GameWhen now);

// Takes one "mmem" line: every field but "t" replaces the stored feature of its name; logged. A line
// that does not parse as a JSON object is ignored.
void onMapMem(std::string_view line);
// A copy of the features.
std::map<std::string, Json> mapMem();
// The features as one JSON object (the dashboard's state view).
Json mapMemJson();
// A JSON value as the log writes it: strings bare, objects as map[name:value ...] sorted by name.
std::string logValueText(const Json& value);

}  // namespace corvane::companions
