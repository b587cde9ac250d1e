/*
 * Turns the open meetings into map marks and keeps the program's record of what the game shows.
 * Each pass groups the meetings into wanted spots, compares them with the shown and failed
 * records, removes the surplus and places what is new or has another label. The game UI answers a
 * placement later through a callback, and a refusal puts the spot among the failed ones.
 * meetupIcons is a separate path over the same meeting list, with its own grouping and no stored
 * state. The companion look shares the blip lock, while the reported memory features have a lock
 * of their own.
 */
#include "program/companions/meetups/meetblips.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

#include <fmt/format.h>

#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/companions/phone_port.h"
#include "program/companions/restoring/restoring.h"
#include "program/companions/ui_port.h"
#include "program/config/config.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/link/game_state.h"
#include "program/npcs/homes.h"

namespace corvane::companions {
namespace {

using namespace std::chrono_literals;

// The blip lock's state (a part of the program).
struct BlipState {
  std::mutex mutex;  // the blip lock: shown, failed and look
  std::map<std::string, MeetBlipShown> shown;
  // Keys the game UI refused. They are not tried again until the spot stops being wanted or a
  // hello clears the set.
  std::set<std::string> failed;
  std::string look;  // "%08x %08x" of the last COMPBLIP; empty: send the next one
};
BlipState& blipState() { return part<BlipState>(); }

// The game memory features (a part of the program).
struct MapMemState {
  std::mutex mutex;  // the features lock: features
  std::map<std::string, Json> features;
};
MapMemState& mapMemState() { return part<MapMemState>(); }

constexpr std::uint32_t kSpriteLocation = 0xe4229e31u;
constexpr std::uint32_t kColourFriendly = 0xfaab68a9u;

// Visits and rides get no blip, and a point with both X and Y at 0 is treated as having no place.
// Age is real time since creation, not game time: a meeting made 11 hours ago passes, one made 13
// hours ago does not.
bool takesBlip(const npcs::Meeting& m, SystemTime now) {
  static constexpr std::array kOpen{"pending", "waiting", "scheduled", "traveling"};
  if (std::find(kOpen.begin(), kOpen.end(), m.State) == kOpen.end()) return false;
  if (m.Kind == "visit" || m.Kind == "ride") return false;
  if (m.X == 0 && m.Y == 0) return false;
  // A meeting without a creation time counts as made long ago.
  return !m.Created.isZero() && now - m.Created.at() <= 12h;
}

// "Ana Ruiz" gives "Ana". A blank name gives "?", so a label does not end up with a gap where a
// name belongs.
std::string firstWord(std::string_view name) {
  name = trimSpace(name);
  std::size_t end = 0;
  while (end < name.size() && name[end] != ' ' && name[end] != '\t') ++end;
  std::string word(name.substr(0, end));
  return word.empty() ? "?" : word;
}

// "Sat 9:05 PM" of a game time kept as UTC.
std::string weekdayClock(const Time& at) {
  // Starts on Sunday because c_encoding numbers the weekdays from Sunday as 0.
  static constexpr std::array<std::string_view, 7> kDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  const auto t = std::chrono::time_point_cast<std::chrono::microseconds>(at.at());
  const std::chrono::weekday day{std::chrono::floor<std::chrono::days>(t)};
  return std::string(kDays[day.c_encoding()]) + " " + npcs::clockOf(t);
}

// The first n code points of text.
std::string firstCharacters(std::string_view text, std::size_t n) {
  std::size_t i = 0, seen = 0;
  for (; i < text.size(); ++i) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so only the other bytes start a character
    // and are counted. The loop stops where character n + 1 starts, which keeps the cut on a
    // boundary: "héy" with n = 2 returns the three bytes of "hé".
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (seen == n) break;
      ++seen;
    }
  }
  return std::string(text.substr(0, i));
}

npcs::GameTime gameTimeOf(const Time& t) { return std::chrono::time_point_cast<std::chrono::microseconds>(t.at()); }

// The answer of the game-UI script for the blip of that key. Anything above 0 is a placed blip; 0 is
// the registry's "nothing came in time", which leaves the blip counted as shown; below 0 it was refused.
void blipAnswered(const MeetSpot& spot, int answer) {
  if (answer >= 0) return;
  logf("meet-up blip refused by the game UI: {}", spot.key);
  // The waypoint is on its way before the spot counts as failed: whoever sees it failed sees both.
  if (spot.now && C()->MeetingWaypoint) {
    // Only a spot that is on now moves the waypoint; a refused blip for a later meeting leaves the
    // player's waypoint alone.
    if (auto set = npcs::setWaypoint(spot.x, spot.y, spot.z); !set)
      logf("meet-up waypoint for {}: {}", spot.key, set.error().message);
  }
  auto& s = blipState();
  std::lock_guard lock(s.mutex);
  // The entry in shown stays, so the pass still sends an unblip for this key once the spot is no
  // longer wanted.
  s.failed.insert(spot.key);
}

}  // namespace

bool meetBlipsOn() { return C()->MeetBlips && portOf<UiPort>()->guiOK() && isConnected(); }

bool viseMeetBlipsWorking() {
  if (!meetBlipsOn()) return false;
  auto& s = blipState();
  std::lock_guard lock(s.mutex);
  return s.failed.empty();
}

std::string meetSpotKey(double x, double y) {
  // Cells are centred on multiples of 25: x = 110 gives 4.4 and so 4, y = -62.5 gives -2.5 and so
  // -3, which makes "meet@4,-3". Two points close together on either side of a cell edge get
  // separate keys.
  return fmt::format("meet@{},{}", static_cast<long long>(std::round(x / 25)),
                     static_cast<long long>(std::round(y / 25)));
}

std::map<std::string, MeetSpot> wantedMeetBlips(const std::vector<npcs::Meeting>& meetings, SystemTime now) {
  std::map<std::string, MeetSpot> spots;
  for (const npcs::Meeting& m : meetings) {
    if (!takesBlip(m, now)) continue;
    const std::string key = meetSpotKey(m.X, m.Y);
    // Only the first meeting of a cell sets the place and the point, so both depend on the order
    // of the list; later meetings add a name and may fill in the time or plan.
    auto [it, made] = spots.try_emplace(key);
    MeetSpot& spot = it->second;
    if (made) {
      spot.key = key;
      spot.place = m.Place.empty() ? "the meet-up" : m.Place;
      spot.x = m.X, spot.y = m.Y, spot.z = m.Z;
    }
    spot.names.push_back(firstWord(m.Name));
    // One meeting without a time, or in a state other than "scheduled", makes the whole spot
    // current. The loop below then overwrites a weekday time that another meeting in the cell
    // supplied.
    if (m.At.isZero() || m.State != "scheduled") spot.now = true;
    else if (spot.when.empty()) spot.when = weekdayClock(m.At);
    if (spot.plan.empty() && !m.Plan.empty()) spot.plan = m.Plan;
  }
  for (auto& [key, spot] : spots) {
    // Sorting keeps the label independent of the list order. meetBlipPass compares labels, so a
    // mere change of order would otherwise send the blip again.
    std::sort(spot.names.begin(), spot.names.end());
    if (spot.now) spot.when = "now";
  }
  return spots;
}

std::map<std::string, MeetSpot> wantedMeetBlips() {
  return wantedMeetBlips(portOf<PhonePort>()->meetingList(), clock().now());
}

// The word "now" is left out, so the label changes when a timed meeting becomes current and the
// next pass relabels the blip. The first cut keeps 97 characters plus three dots. Each round of
// the byte limit then drops ten characters and adds three dots, seven fewer in all: 100, 93, 86
// and so on until the text fits.
std::string meetSpotLabel(const MeetSpot& spot) {
  std::string text = "Meet " + joinNames(spot.names) + " - " + spot.place;
  if (!spot.when.empty() && spot.when != "now") text += " - " + spot.when;
  // Cut on whole characters: a broken UTF-8 sequence must never reach the game.
  if (codePoints(text) > 100) text = std::string(trimSpace(firstCharacters(text, 97))) + "...";
  while (text.size() > 250) text = firstCharacters(text, codePoints(text) - 10) + "...";
  return text;
}

void placeMeetBlip(const MeetSpot& spot) {
  const std::string label = meetSpotLabel(spot);
  bool shownBefore;
  {
    auto& s = blipState();
    std::lock_guard lock(s.mutex);
    shownBefore = s.shown.contains(spot.key);
    // Recorded before the command goes out, so an unanswered request already counts as shown and
    // later passes do not send it again.
    s.shown[spot.key] = MeetBlipShown{label, timeNow()};
  }
  // The blip lock is free again here, because blipAnswered takes it too. The spot is captured by
  // value since the answer can come after the pass and its vector are gone. The returned request
  // id travels as the command's last field, which ties the answer to this callback.
  const std::string req =
      portOf<UiPort>()->storeAnswer([spot](int answer) { blipAnswered(spot, answer); }, kBlipAnswerWait);
  sendCmd({link::commandWord(link::CommandWord::Ui), "blip", label,
           spot.key + "|" + fmt::format("{:.2f},{:.2f},{:.2f}", spot.x, spot.y, spot.z), "0", "", "", req});
  if (shownBefore) return;  // a relabelled blip gets no card
  std::string text = "Where: " + spot.place + "\nWho: " + joinNames(spot.names) + "\nWhen: " + spot.when;
  if (!spot.plan.empty()) text += "\nPlan: " + truncate(spot.plan, 120);
  text += "\nIt's on your map.";
  portOf<UiPort>()->card("Meet-up: " + spot.place, text, 9, "pin");
}

void meetBlipPass() {
  if (!isConnected()) return;  // the records stay as they are until the plug-in is back
  std::map<std::string, MeetSpot> wanted;
  // With blips switched off while connected, wanted stays empty and the loop below takes down
  // every shown blip.
  if (meetBlipsOn()) wanted = wantedMeetBlips();
  std::vector<MeetSpot> place;
  {
    auto& s = blipState();
    std::lock_guard lock(s.mutex);
    for (auto it = s.shown.begin(); it != s.shown.end();) {
      if (wanted.contains(it->first)) {
        ++it;
        continue;
      }
      sendCmd({link::commandWord(link::CommandWord::Ui), "unblip", it->first, "-", "0", "", "", ""});
      s.failed.erase(it->first);
      it = s.shown.erase(it);
    }
    // An answer can arrive after a reset has emptied shown, so failed may hold keys that the loop
    // above did not visit. Removing them gives a spot that is wanted again later a fresh try.
    std::erase_if(s.failed, [&](const std::string& key) { return !wanted.contains(key); });
    for (const auto& [key, spot] : wanted) {
      // A refused spot is skipped even if its label has changed since.
      if (s.failed.contains(key)) continue;
      auto shown = s.shown.find(key);
      if (shown == s.shown.end() || shown->second.label != meetSpotLabel(spot)) place.push_back(spot);
    }
  }
  // Works on copies after the lock is released: placeMeetBlip locks the same mutex, which one
  // thread cannot take twice.
  for (const MeetSpot& spot : place) placeMeetBlip(spot);
}

void runMeetBlips(std::stop_token stop) {
  // The wait comes first, so nothing is placed in the first 4 s. An exception costs only the pass
  // it happened in.
  while (clock().sleepFor(4s, stop)) {
    try {
      meetBlipPass();
    } catch (const std::exception& e) {
      logf("meet-up blips: {}", e.what());
    }
  }
}

// Changes the records only and sends no unblip. A spot still wanted afterwards counts as new, so
// it is announced with a card again.
void resetMeetBlips() {
  auto& s = blipState();
  std::lock_guard lock(s.mutex);
  s.shown.clear();
  s.failed.clear();
}

std::map<std::string, MeetBlipShown> shownMeetBlips() {
  auto& s = blipState();
  std::lock_guard lock(s.mutex);
  return s.shown;
}

std::set<std::string> failedMeetBlips() {
  auto& s = blipState();
  std::lock_guard lock(s.mutex);
  return s.failed;
}

std::uint32_t companionSprite(std::string_view name) {
  if (name == "objective") return 0x1857a152u;
  if (name == "dot") return 0x9a7fb0bfu;
  return kSpriteLocation;
}

std::uint32_t companionColour(std::string_view name) {
  if (name == "yellow") return 0xa0f3c9b8u;
  if (name == "blue") return 0x29bd62edu;
  if (name == "green") return 0xa68c5f42u;
  if (name == "none") return 0;
  return kColourFriendly;
}

void sendCompBlipLook() {
  ConfigRef config = C();
  const std::uint32_t sprite = companionSprite(config->CompanionIcon);
  const std::uint32_t colour = companionColour(config->CompanionIconColour);
  const std::string look = fmt::format("{:08x} {:08x}", sprite, colour);
  auto& s = blipState();
  // Under the blip lock, so that a hello's forgetting never lands between the comparison and the send.
  std::lock_guard lock(s.mutex);
  if (look == s.look) return;
  s.look = look;
  sendCmd(cmd::compBlip(sprite, colour));
}

void forgetCompanionLook() {
  auto& s = blipState();
  std::lock_guard lock(s.mutex);
  s.look.clear();
}

// The grouping differs from the blips' cells: a meeting joins a group within 40 m of the group's
// first meeting if the times are also close, so one place can carry two icons for different times.
// Visits are kept here and get their own label, while rides are left out.
std::vector<MeetupIcon> meetupIcons(const std::vector<npcs::Meeting>& meetings, npcs::GameWhen now) {
  struct Group {
    double x = 0, y = 0, z = 0;
    Time at;
    std::string place, kind, plan;
    std::vector<std::string> names;
  };
  static constexpr std::array kShown{"met", "pending", "waiting", "scheduled", "traveling"};
  // Without a known game time no meeting is dropped for its age, and no label says "since".
  const bool known = now.Ok && now.Time != npcs::GameTime{};
  std::vector<Group> groups;
  for (const npcs::Meeting& m : meetings) {
    if (std::find(kShown.begin(), kShown.end(), m.State) == kShown.end()) continue;
    if (m.Kind == "ride" || (m.X == 0 && m.Y == 0)) continue;
    if (!m.At.isZero()) {
      // A timed meeting stays for one game hour: one set for 21:00 is still listed at 22:00 and
      // gone after that. A "met" one without a time has nothing that would end it, so it is
      // dropped at once.
      if (known && now.Time > gameTimeOf(m.At) + 1h) continue;
    } else if (m.State == "met") {
      continue;
    }
    Group* into = nullptr;
    for (Group& g : groups) {
      if (std::hypot(g.x - m.X, g.y - m.Y) >= 40) continue;
      // Compared with the group's first meeting, not its latest: 21:00 and 21:25 share a group,
      // but 21:50 starts another. Two meetings without a time match, a timed and an untimed one do
      // not.
      const bool sameTime = g.at == m.At || (!g.at.isZero() && !m.At.isZero() &&
                                             std::chrono::abs(g.at.at() - m.At.at()) <= std::chrono::minutes(30));
      if (sameTime) {
        into = &g;
        break;
      }
    }
    if (!into) {
      groups.push_back(Group{m.X, m.Y, m.Z, m.At, m.Place, m.Kind, "", {}});
      // The pointer is taken after push_back, which may move the groups, and it is looked up anew
      // for each meeting.
      into = &groups.back();
    }
    into->names.push_back(m.Name);
    if (into->plan.empty()) into->plan = m.Plan;
  }
  // Stable, so groups with equal times keep the order of the meeting list.
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.at < b.at; });
  std::vector<MeetupIcon> icons;
  for (const Group& g : groups) {
    std::string names;
    // Four or more names are shortened to three and a count: five give "A, B, C +2", while three
    // are written in full.
    const std::size_t listed = g.names.size() >= 4 ? 3 : g.names.size();
    for (std::size_t i = 0; i < listed; ++i) names += (i ? ", " : "") + g.names[i];
    if (g.names.size() >= 4) names += fmt::format(" +{}", g.names.size() - listed);
    std::string time = "now";
    if (!g.at.isZero()) {
      const npcs::GameTime at = gameTimeOf(g.at);
      time = known && now.Time > at ? "since " + npcs::clockOf(at) : npcs::whenText(at, now);
    }
    std::string label = (g.kind == "visit" ? "Visit: " : "Meetup: ") + names + " · " + time;
    if (std::string_view place = trimSpace(g.place); !place.empty() && place != "here")
      label += " · " + std::string(place);
    if (std::string_view plan = trimSpace(g.plan); !plan.empty()) label += " · " + std::string(plan);
    // The limit is in bytes: at most 115 of text, cut between characters, plus the three dots make
    // 118.
    if (label.size() > 118) label = cutAtCharacter(label, 115) + "...";
    icons.push_back(MeetupIcon{g.x, g.y, g.z, std::move(label)});
  }
  return icons;
}

std::vector<MeetupIcon> meetupIcons() {
  const npcs::GameWhen now = npcs::gameNowT();
  return meetupIcons(portOf<PhonePort>()->meetingList(), now);
}

std::string logValueText(const Json& value) {
  if (value.is_null()) return "<nil>";
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_number_integer()) return value.dump();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e21)
      return fmt::format("{}", static_cast<long long>(d));
    return fmt::format("{}", d);
  }
  std::string out;
  if (value.is_array()) {
    for (const Json& item : value) out += (out.empty() ? "" : " ") + logValueText(item);
    return "[" + out + "]";
  }
  std::map<std::string, std::string> sorted;
  for (const auto& [name, item] : value.items()) sorted[name] = logValueText(item);
  for (const auto& [name, text] : sorted) out += (out.empty() ? "" : " ") + name + ":" + text;
  return "map[" + out + "]";
}

void onMapMem(std::string_view line) {
  // With exceptions turned off, a line that does not parse comes back as a discarded value.
  Json message = Json::parse(line, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return;
  message.erase("t");
  {
    auto& s = mapMemState();
    std::lock_guard lock(s.mutex);
    // Merged by name, so features that this line leaves out keep their earlier values.
    for (const auto& [name, value] : message.items()) s.features[name] = value;
  }
  logf("game memory features (map icon names, face rig): {}", logValueText(message));
}

std::map<std::string, Json> mapMem() {
  auto& s = mapMemState();
  std::lock_guard lock(s.mutex);
  return s.features;
}

Json mapMemJson() {
  Json out = Json::object();
  // mapMem returns a copy that lives for the whole loop, so moving the values out leaves the
  // stored features intact.
  for (auto& [name, value] : mapMem()) out[name] = std::move(value);
  return out;
}

}  // namespace corvane::companions
