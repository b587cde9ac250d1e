#include "program/npcs/schedule_write.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "program/base/program.h"
#include "program/base/text.h"

namespace corvane::npcs {
namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool catIn(std::initializer_list<std::string_view> names, const Place& place) {
  return std::ranges::any_of(names, [&](std::string_view n) { return place.Category.find(n) != std::string::npos; });
}

bool mayNotExist(const Place& place) { return place.Flags.find("may-not-exist") != std::string::npos; }

// The places passing the filter, nearest first, at most n.
std::vector<const Place*> nearest(std::span<const Place> list, double x, double y, std::size_t n, auto&& passes) {
  std::vector<const Place*> out;
  for (const Place& place : list)
    if (passes(place)) out.push_back(&place);
  std::ranges::stable_sort(out, [&](const Place* a, const Place* b) {
    return std::hypot(a->X - x, a->Y - y) < std::hypot(b->X - x, b->Y - y);
  });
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

ScheduleWritePoints& scheduleWritePoints() { return part<ScheduleWritePoints>(); }

ScheduleOptions scheduleOptionsIn(std::span<const Place> list, std::int64_t cash, bool wantHome, double x, double y,
                                  const NPC& npc) {
  ScheduleOptions out;
  auto& points = scheduleWritePoints();
  if (wantHome) {
    out.Homes = addressOptionsIn(list, cash, x, y, npc);
    if (out.Homes.size() > 4) out.Homes.resize(4);
    if (!out.Homes.empty())
      out.Text = "Home (where they live; pick one with home_option):\n" + addressOptionsText(out.Homes);
  }
  out.Text += "Work (their job: " + (npc.Occupation.empty() ? std::string("unknown") : npc.Occupation) +
              "; pick a place that fits it):\n";
  std::string job = points.jobKind(npc);
  int work = 0;
  if (auto venue = points.jobVenue(npc, x, y)) {
    out.Places["W1"] = *venue;
    out.Text += fmt::format("- W1: {} (their job is at this place: this IS their workplace, pick it)\n", venue->Name);
    work = 1;
  }
  auto fits = [&](const Place& p) { return !points.jobFits.isSet() || points.jobFits(job, p); };
  auto workPlace = [&](const Place& p) {
    if (npc.Police) return catIn({"Emergency"}, p);
    return catIn({"Business", "Shops", "Food", "Services", "Gas", "Hotel", "Industrial", "Emergency", "Entertainment",
                  "Transport", "Nature"},
                 p) &&
           fits(p);
  };
  for (const Place* p : nearest(list, x, y, 80, workPlace)) {
    double d = std::hypot(p->X - x, p->Y - y);
    if (work >= 6 || d > 8000 || p->Name.empty() || mayNotExist(*p)) continue;
    std::string id = fmt::format("W{}", ++work);
    out.Places[id] = *p;
    out.Text += fmt::format("- {}: {} ({}, {:.1f} km)\n", id, p->Name, lowered(p->Category), d / 1000);
  }
  if (work == 0 && job == "construction") {
    Place site;
    site.Name = "construction job sites around " + describeLocation(false, x, y);
    site.Category = "Industrial & Utilities";
    site.X = x, site.Y = y;
    out.Places["W1"] = site;
    out.Text += fmt::format("- W1: {}\n", site.Name);
  }
  auto group = [&](std::string heading, char letter, std::initializer_list<std::string_view> categories) {
    out.Text += heading;
    int n = 0;
    for (const Place* p : nearest(list, x, y, 60, [&](const Place& p) { return catIn(categories, p); })) {
      double d = std::hypot(p->X - x, p->Y - y);
      if (n >= 5 || d > 4000 || p->Name.empty() || mayNotExist(*p)) continue;
      std::string id = fmt::format("{}{}", letter, ++n);
      out.Places[id] = *p;
      out.Text += fmt::format("- {}: {} ({}, {:.1f} km)\n", id, p->Name, lowered(p->Category), d / 1000);
    }
  };
  group("Relax (bars, food, beach, park, gym, a friend's area):\n", 'R', {"Food", "Entertainment", "Nature"});
  group("Errands (shopping, gas, services, the bank):\n", 'E', {"Shops", "Gas", "Services"});
  return out;
}

SchedReply parseSchedReply(std::string_view text) {
  SchedReply out;
  Json j = Json::parse(text, nullptr, false);
  if (!j.is_object()) return out;
  if (auto it = j.find("home_option"); it != j.end() && it->is_string()) out.HomeOption = it->get<std::string>();
  if (auto it = j.find("schedule"); it != j.end() && it->is_array()) {
    for (const Json& e : *it) {
      RawSched raw;
      if (e.is_object() && decodeInto(e, raw)) out.Schedule.push_back(std::move(raw));
    }
  }
  if (auto it = j.find("public"); it != j.end() && it->is_object()) {
    PublicProfile p;
    if (decodeInto(*it, p)) {
      auto cut = [](std::string& s, std::size_t n) { s = truncate(trimSpace(s), n); };
      cut(p.FaceMood, 60), cut(p.Likes, 120), cut(p.Tone, 60), cut(p.Age, 30), cut(p.SpeechStyle, 120);
      cut(p.Description, 200);
      out.Public = p;
    }
  }
  return out;
}

std::vector<ScheduleItem> resolveSchedule(const std::vector<RawSched>& raw, const std::optional<Address>& home,
                                          bool visitor, const ScheduleOptions& options) {
  std::vector<ScheduleItem> out;
  for (const RawSched& r : raw) {
    std::string category = lowered(trimSpace(r.Category));
    if (category == "errand") category = "errands";
    if (category != "home" && category != "work" && category != "relax" && category != "errands") continue;
    ScheduleItem item;
    item.StartTime = std::fmod(std::max(0.0, r.StartTime), 24.0);
    item.Days = lowered(trimSpace(r.Days));
    item.Category = category;
    if (category == "home") {
      if (!home) continue;
      item.LocationName = home->Text;
      item.LocationCoords = {home->X, home->Y, home->Z};
    } else {
      std::string id(trimSpace(r.Option));
      for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      auto place = options.Places.find(id);
      if (place == options.Places.end()) continue;
      item.LocationName = place->second.Name;
      item.LocationCoords = {place->second.X, place->second.Y, place->second.Z};
      if (visitor && category == "work") item.Category = "relax";
    }
    out.push_back(std::move(item));
  }
  if (out.size() < 3) out = defaultSchedule(home, options, visitor);
  std::ranges::stable_sort(out, [](const ScheduleItem& a, const ScheduleItem& b) { return a.StartTime < b.StartTime; });
  return out;
}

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

}  // namespace corvane::npcs
