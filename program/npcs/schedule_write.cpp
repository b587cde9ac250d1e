/*
 * Has a language model write a person's usual day and public profile, and stores what holds up.
 * ensureSchedule decides whether anything is missing and starts one background task per person;
 * runScheduleBackfill calls it for stored people and then for those near the player. In the task,
 * writeSchedule offers numbered places from scheduleOptionsIn, and resolveSchedule turns the
 * chosen ids back into names and coordinates. ScheduleWriter is shared by the tasks: its mutex
 * guards the key sets for a moment, while its slot is held through a whole write.
 */
#include "program/npcs/schedule_write.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include <mutex>
#include <set>

#include "program/ai/llm.h"
#include "program/ai/roles.h"
#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/link/snapshot.h"
#include "program/npcs/companions_port.h"
#include "program/npcs/homes.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persist.h"
#include "program/npcs/persona_port.h"
#include "program/npcs/web_port.h"

namespace corvane::npcs {
namespace {

// A part of the category is enough: "Industrial" matches "Industrial & Utilities".
bool catIn(std::initializer_list<std::string_view> names, const Place& place) {
  return std::ranges::any_of(names, [&](std::string_view n) { return place.Category.find(n) != std::string::npos; });
}

bool mayNotExist(const Place& place) { return place.Flags.find("may-not-exist") != std::string::npos; }

// The places passing the filter, nearest first, at most n.
std::vector<const Place*> nearest(std::span<const Place> list, double x, double y, std::size_t n, auto&& passes) {
  // The pointers lead into list, so its places must outlive the result.
  std::vector<const Place*> out;
  for (const Place& place : list)
    if (passes(place)) out.push_back(&place);
  std::ranges::stable_sort(out, [&](const Place* a, const Place* b) {
    return std::hypot(a->X - x, a->Y - y) < std::hypot(b->X - x, b->Y - y);
  });
  // The cut to n comes before the callers' own checks on distance and name, so they may end up
  // with fewer places than they allow.
  if (out.size() > n) out.resize(n);
  return out;
}

ScheduleItem itemAt(double start, std::string category, const std::string& name, double x, double y, double z) {
  ScheduleItem item;
  item.StartTime = start;
  item.Category = std::move(category);
  item.LocationName = name;
  item.LocationCoords = {x, y, z};
  item.Days = "daily";
  return item;
}

}  // namespace

ScheduleOptions scheduleOptions(std::int64_t cash, bool wantHome, double x, double y, const NPC& npc) {
  return scheduleOptionsIn(places(), cash, wantHome, x, y, npc);
}

// Text and Places are built side by side: the id printed on a line is the key under which
// resolveSchedule finds the place again, so the two must stay in step.
ScheduleOptions scheduleOptionsIn(std::span<const Place> list, std::int64_t cash, bool wantHome, double x, double y,
                                  const NPC& npc) {
  ScheduleOptions out;
  if (wantHome) {
    out.Homes = addressOptionsIn(list, cash, x, y, npc);
    // The list is cut before its text is made, so the homes shown are the same ones the answer is
    // later picked from.
    if (out.Homes.size() > 4) out.Homes.resize(4);
    if (!out.Homes.empty())
      out.Text = "Home (where they live; pick one with home_option):\n" + addressOptionsText(out.Homes);
  }
  out.Text += "Work (their job: " + (npc.Occupation.empty() ? std::string("unknown") : npc.Occupation) +
              "; pick a place that fits it):\n";
  std::string job = portOf<PersonaPort>()->jobKind(npc);
  int work = 0;
  // The venue takes W1 and counts towards the six work places, so the next one found becomes W2.
  if (auto venue = portOf<PersonaPort>()->jobVenue(npc, x, y)) {
    out.Places["W1"] = *venue;
    out.Text += fmt::format("- W1: {} (their job is at this place: this IS their workplace, pick it)\n", venue->Name);
    work = 1;
  }
  auto fits = [&](const Place& p) { return portOf<PersonaPort>()->jobFits(job, p); };
  auto workPlace = [&](const Place& p) {
    // Police are offered emergency places only, without asking jobFits.
    if (npc.Police) return catIn({"Emergency"}, p);
    return catIn({"Business", "Shops", "Food", "Services", "Gas", "Hotel", "Industrial", "Emergency", "Entertainment",
                  "Transport", "Nature"},
                 p) &&
           fits(p);
  };
  for (const Place* p : nearest(list, x, y, 80, workPlace)) {
    double d = std::hypot(p->X - x, p->Y - y);
    // The counter rises only for places that pass, so the ids have no gaps. At most six are
    // listed, none farther than 8 km.
    if (work >= 6 || d > 8000 || p->Name.empty() || mayNotExist(*p)) continue;
    std::string id = fmt::format("W{}", ++work);
    out.Places[id] = *p;
    out.Text += fmt::format("- {}: {} ({}, {:.1f} km)\n", id, p->Name, lowerAscii(p->Category), d / 1000);
  }
  // A builder with no listed workplace still gets a W1, set at the given position, so that the
  // default day and the job check have a workplace to use.
  if (work == 0 && job == "construction") {
    Place site;
    site.Name = "construction job sites around " + describeLocation(false, x, y);
    site.Category = "Industrial & Utilities";
    site.X = x, site.Y = y;
    out.Places["W1"] = site;
    out.Text += fmt::format("- W1: {}\n", site.Name);
  }
  // The same place can appear in two lists under different ids, such as a shop as W3 and E1,
  // because each list filters all the places by itself.
  auto group = [&](std::string heading, char letter, std::initializer_list<std::string_view> categories) {
    out.Text += heading;
    int n = 0;
    for (const Place* p : nearest(list, x, y, 60, [&](const Place& p) { return catIn(categories, p); })) {
      double d = std::hypot(p->X - x, p->Y - y);
      if (n >= 5 || d > 4000 || p->Name.empty() || mayNotExist(*p)) continue;
      std::string id = fmt::format("{}{}", letter, ++n);
      out.Places[id] = *p;
      out.Text += fmt::format("- {}: {} ({}, {:.1f} km)\n", id, p->Name, lowerAscii(p->Category), d / 1000);
    }
  };
  group("Relax (bars, food, beach, park, gym, a friend's area):\n", 'R', {"Food", "Entertainment", "Nature"});
  group("Errands (shopping, gas, services, the bank):\n", 'E', {"Shops", "Gas", "Services"});
  return out;
}

SchedReply parseSchedReply(std::string_view text) {
  SchedReply out;
  // With false as the last argument, broken JSON gives a discarded value instead of an exception;
  // that isn't an object, so the reply stays empty.
  Json j = Json::parse(text, nullptr, false);
  if (!j.is_object()) return out;
  if (auto it = j.find("home_option"); it != j.end() && it->is_string()) out.HomeOption = it->get<std::string>();
  if (auto it = j.find("schedule"); it != j.end() && it->is_array()) {
    for (const Json& e : *it) {
      RawSched raw;
      // A malformed entry is dropped alone and the rest of the day is kept.
      if (e.is_object() && decodeInto(e, raw)) out.Schedule.push_back(std::move(raw));
    }
  }
  if (auto it = j.find("public"); it != j.end() && it->is_object()) {
    PublicProfile p;
    if (decodeInto(*it, p)) {
      // The model's texts are trimmed and shortened here, before they are stored and repeated in
      // later prompts.
      auto cut = [](std::string& s, std::size_t n) { s = truncate(trimSpace(s), n); };
      cut(p.FaceMood, 60), cut(p.Likes, 120), cut(p.Tone, 60), cut(p.Age, 30), cut(p.SpeechStyle, 120);
      cut(p.Description, 200);
      out.Public = p;
    }
  }
  return out;
}

// Returns the person's own position, not the entry's: with a work entry 50 away, the result is x,
// y. It is empty when no work entry lies within 80.
std::optional<std::array<double, 2>> workSpotOf(const std::vector<ScheduleItem>& entries, double x, double y) {
  for (const auto& entry : entries) {
    if (lowerAscii(entry.Category) != "work") continue;
    // Coordinates of 0, 0 mean that the place has no position.
    if (entry.LocationCoords[0] == 0 && entry.LocationCoords[1] == 0) continue;
    // A far work entry is another shift's place: a later one may be where the person stands now.
    if (std::hypot(entry.LocationCoords[0] - x, entry.LocationCoords[1] - y) > 80) continue;
    return std::array{x, y};
  }
  return std::nullopt;
}

// Only known categories and offered places get through, so an invented id can't reach the stored
// day. The result is sorted by start time.
std::vector<ScheduleItem> resolveSchedule(const std::vector<RawSched>& raw, const std::optional<Address>& home,
                                          bool visitor, const ScheduleOptions& options) {
  std::vector<ScheduleItem> out;
  for (const RawSched& r : raw) {
    std::string category = lowerAscii(trimSpace(r.Category));
    if (category == "errand") category = "errands";
    if (category != "home" && category != "work" && category != "relax" && category != "errands") continue;
    ScheduleItem item;
    // Brings the hour into 0 to 24, with 24 excluded: -2 becomes 0, 24 becomes 0 and 25.5 becomes
    // 1.5.
    item.StartTime = std::fmod(std::max(0.0, r.StartTime), 24.0);
    item.Days = lowerAscii(trimSpace(r.Days));
    item.Category = category;
    if (category == "home") {
      // Without a known home there is no place to give the entry, so it is left out.
      if (!home) continue;
      item.LocationName = home->Text;
      item.LocationCoords = {home->X, home->Y, home->Z};
    } else {
      std::string id(trimSpace(r.Option));
      // The ids in Places have capital letters, so "r1" is found as "R1". The cast is needed
      // because toupper is undefined for negative char values.
      for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      auto place = options.Places.find(id);
      if (place == options.Places.end()) continue;
      item.LocationName = place->second.Name;
      item.LocationCoords = {place->second.X, place->second.Y, place->second.Z};
      // A visitor has no job here: the chosen place stays, but the entry counts as relaxing.
      if (visitor && category == "work") item.Category = "relax";
    }
    out.push_back(std::move(item));
  }
  // Fewer than three usable entries are thrown away as a whole, and the default day takes their
  // place. That one can be shorter still, since it leaves out whatever has no home or place.
  if (out.size() < 3) out = defaultSchedule(home, options, visitor);
  std::ranges::stable_sort(out, [](const ScheduleItem& a, const ScheduleItem& b) { return a.StartTime < b.StartTime; });
  return out;
}

// Fills fixed hours from the first offered places. A local with home, W1, E1 and R1 gets home at
// 0, work at 9, errands at 17.5 (5:30 PM), relaxing at 19 and home at 23; an hour whose id wasn't
// offered is skipped.
std::vector<ScheduleItem> defaultSchedule(const std::optional<Address>& home, const ScheduleOptions& options,
                                          bool visitor) {
  std::vector<ScheduleItem> out;
  auto atHome = [&](double start) {
    if (home) out.push_back(itemAt(start, "home", home->Text, home->X, home->Y, home->Z));
  };
  auto at = [&](double start, const char* category, const char* id) {
    auto place = options.Places.find(id);
    if (place != options.Places.end())
      out.push_back(itemAt(start, category, place->second.Name, place->second.X, place->second.Y, place->second.Z));
  };
  atHome(0);
  if (visitor) {
    at(10, "relax", "R1");
    at(14, "errands", "E1");
    at(19, "relax", "R2");
  } else {
    at(9, "work", "W1");
    at(17.5, "errands", "E1");
    at(19, "relax", "R1");
  }
  atHome(23);
  return out;
}

namespace {

// The writer's state: keys being written and keys rewritten for not fitting their job (once per run),
// and the one-place slot that lets one usual day be written at a time.
struct ScheduleWriter {
  std::mutex mutex;  // guards inFlight and rewritten
  // A key leaves inFlight when its task ends, but stays in rewritten, which is what limits the
  // rewriting to once.
  std::set<std::string> inFlight, rewritten;
  std::mutex slot;  // held while one usual day is written
};

}  // namespace

// Does the whole write for one key and stores nothing unless the model's reply could be read. It
// doesn't check for a second write of the same person; ensureSchedule does that and runs it while
// holding the slot.
Result<void> writeSchedule(const std::string& key) {
  NPC npc = npcSnapshot(key);
  double x = npc.LastPos[0], y = npc.LastPos[1];
  std::int64_t cash = 0;
  if (auto world = currentWorld(); world && !npc.ID.empty()) {
    // A person in the world gives the freshest position, and the cash that the home options are
    // chosen by. Otherwise the last stored position is used with cash 0.
    if (const Ped* ped = world->ped(npc.ID)) x = ped->X, y = ped->Y, cash = ped->Cash;
  }
  std::optional<Address> home = storedAddress(homeOf(npc));
  // With no position at all, the stored home serves as the centre for the place search; without
  // that either, no nearby places can be offered and the write fails.
  if (home && (home->X != 0 || home->Y != 0) && x == 0 && y == 0) x = home->X, y = home->Y;
  if (x == 0 && y == 0) return fail("no position known");
  // Homes are offered only when none is stored, so a known address isn't chosen anew.
  auto options = scheduleOptionsIn(places(), cash, !home, x, y, npc);
  bool needPublic = !publicProfile(npc);
  std::string about = portOf<PersonaPort>()->bioText(npc);
  Json vars{{"name", npc.Name},
            {"about", about},
            {"ped_type", npc.PedType},
            {"home", home ? home->Text : ""},
            {"schedule_options", options.Text},
            {"need_public", needPublic}};
  auto prompt = portOf<WebPort>()->schedulePrompt(vars);
  if (!prompt) return std::unexpected(prompt.error());
  ai::Msg message;
  message.Role = "user";
  message.Content = *prompt;
  std::string role = ai::roleUsable("CharacterProfileGeneration") ? "CharacterProfileGeneration" : "meta";
  auto reply = ai::chatMin(role, {message}, npc.Name + " (schedule)", 1500);
  if (!reply) return std::unexpected(reply.error());
  // Models often put words around their JSON, so only the part from the first opening brace to the
  // last closing one is parsed. A closing brace that comes first fails here.
  auto open = reply->find('{'), close = reply->rfind('}');
  if (open == std::string::npos || close == std::string::npos || close < open) return fail("not JSON");
  SchedReply parsed = parseSchedReply(std::string_view(*reply).substr(open, close - open + 1));
  if (!home && !options.Homes.empty()) home = pickAddress(options.Homes, parsed.HomeOption);
  bool visitor = !visitorKind(npc).empty();
  auto entries = resolveSchedule(parsed.Schedule, home, visitor, options);

  std::string job = portOf<PersonaPort>()->jobKind(npc);
  // The model may pick a workplace that doesn't suit the job. Such entries move to W1, and when
  // the job has a venue, work entries under any other name do too. Visitors are untouched, since
  // their work entries have already become "relax".
  if (auto w1 = options.Places.find("W1"); !job.empty() && w1 != options.Places.end()) {
    auto venue = portOf<PersonaPort>()->jobVenue(npc, w1->second.X, w1->second.Y);
    for (auto& entry : entries) {
      if (entry.Category != "work") continue;
      // An entry carries only a name, so the place is found again by name to test its category
      // against the job.
      bool unsuited = std::ranges::any_of(places(), [&](const Place& p) {
        return p.Name == entry.LocationName && !portOf<PersonaPort>()->jobFits(job, p);
      });
      if (unsuited || (venue && entry.LocationName != w1->second.Name)) {
        entry.LocationName = w1->second.Name;
        entry.LocationCoords = {w1->second.X, w1->second.Y, w1->second.Z};
      }
    }
  }
  const std::optional<std::array<double, 2>> workSpot = workSpotOf(entries, x, y);
  // Found at work: whoever the person was seen with here is a workmate or a customer, not company.
  if (workSpot && !npc.ID.empty()) portOf<CompanionsPort>()->forgetTogether(npc.ID);
  Json stored = Json::array();
  for (const auto& entry : entries) stored.push_back(toJson(entry));
  Json profile = parsed.Public ? toJson(*parsed.Public) : Json(nullptr);
  // The snapshot was taken before the model's slow reply, so the record may have changed since.
  // For that reason only empty parts are filled, and a day or profile stored meanwhile is kept.
  withNPC(key, [&](NPC& record) {
    if (workSpot) record.WorkSpot = *workSpot;
    auto fill = [&](Json& schedule, Json& pub) {
      if (!schedule.is_array() || schedule.empty()) schedule = stored;
      if (!pub.is_object() && !profile.is_null()) pub = profile;
    };
    // The biography is filled first because usualDay and publicProfile also read it first.
    if (record.Bio) {
      fill(record.Bio->Schedule, record.Bio->Public);
    } else if (record.Quick) {
      fill(record.Quick->Schedule, record.Quick->Public);
      if (!record.Quick->Home.is_object() && home) record.Quick->Home = toJson(*home);
    }
  });
  publish("bio", npc.Name, fmt::format("Usual day written: {} entries", entries.size()));
  return {};
}

// Can be called again and again for the same person: it returns early when the day and profile
// exist and fit the job, or when a write is already under way.
void ensureSchedule(std::string_view id) {
  NPC npc = npcSnapshot(id);
  if (npc.Key.empty() || (!npc.Bio && !npc.Quick) || !ai::roleUsable("meta")) return;
  auto& writer = part<ScheduleWriter>();
  if (!usualDay(npc).empty() && publicProfile(npc)) {
    if (portOf<PersonaPort>()->scheduleFitsJob(npc)) return;
    {
      std::lock_guard lock(writer.mutex);
      // A second unfitting day is left as it is; without this mark, a model that keeps missing the
      // job would be asked without end.
      if (!writer.rewritten.insert(npc.Key).second) return;
    }
    // Both schedules must go: usualDay would fall back to the quick one, and writeSchedule fills
    // only empty schedules.
    withNPC(npc.Key, [](NPC& record) {
      if (record.Bio) record.Bio->Schedule = nullptr;
      if (record.Quick) record.Quick->Schedule = nullptr;
    });
    logf("usual day for {} didn't fit their job ({}): writing it again", npc.Name, npc.Occupation);
  }
  {
    std::lock_guard lock(writer.mutex);
    // A failed insert means that a task for this key is already waiting or running.
    if (!writer.inFlight.insert(npc.Key).second) return;
  }
  // Key and name are copied into the task because npc ends with this call.
  runInBackground("writeSchedule", [key = npc.Key, name = npc.Name](std::stop_token) {
    auto& writer = part<ScheduleWriter>();
    {
      // The slot is released at the end of this block, before the mutex is taken. Since the mutex
      // isn't held during the model call, other callers can go on checking their keys.
      std::lock_guard slot(writer.slot);
      if (auto written = writeSchedule(key); !written) logf("schedule for {}: {}", name, written.error().message);
    }
    std::lock_guard lock(writer.mutex);
    // Reached after a failed write as well, so a later pass can try this person again.
    writer.inFlight.erase(key);
  });
}

void runScheduleBackfill(std::stop_token stop) {
  using namespace std::chrono_literals;
  if (!clock().sleepFor(20s, stop)) return;
  for (const NPC& npc : personas()) {
    // Complete records are passed over without the pause below, so only people who need writing
    // slow the round down.
    if (!usualDay(npc).empty() && publicProfile(npc)) continue;
    ensureSchedule(npc.Key);
    if (!clock().sleepFor(4s, stop)) return;
  }
  // Goes on until sleepFor returns false, looking every five seconds for people near the player
  // and skipping the turn when the game isn't being played.
  while (clock().sleepFor(5s, stop)) {
    auto world = currentWorld();
    if (!world || gameState() != kPlaying) continue;
    // A configured radius below 5 is replaced by 16.
    double radius = C()->NearbyRadius < 5 ? 16 : static_cast<double>(C()->NearbyRadius);
    const Player& player = world->PlayerState;
    for (const Ped& ped : world->Peds) {
      if (!ped.Human || ped.Dead || ped.PC != 0) continue;
      // Height counts here, unlike in the place distances, so someone many floors above can be out
      // of range.
      double d =
          std::sqrt(std::pow(ped.X - player.X, 2) + std::pow(ped.Y - player.Y, 2) + std::pow(ped.Z - player.Z, 2));
      if (d <= radius) ensureSchedule(ped.ID);
    }
  }
}

}  // namespace corvane::npcs
