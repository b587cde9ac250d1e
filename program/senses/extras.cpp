/*
 * Puts words to raw game values: radio stations, nearby spots, the thing the player looks at and
 * the state of a vehicle. Stations and spots come from tables that are loaded once, on first use,
 * and then read without a lock. Object names learned while playing live in a second, mutex-guarded
 * table that is written back to a JSON file at each change. unknownLook gives the model key of an
 * object that neither source can name; once learnObject has stored a name for that key, lookText
 * uses it and unknownLook stays empty.
 */
#include "program/senses/extras.h"

#include <charconv>
#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "common/unicode_lower.h"
#include "platform/files.h"
#include "program/base/jsonfields.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/gamedata/data.h"
#include "program/templates/companions_port.h"

namespace corvane::senses {
namespace {

// Counted in bytes, so a letter that takes two bytes in UTF-8 counts twice.
constexpr std::size_t kLearnedNameMax = 60;
// Height is tested apart from the flat distance, so a spot well above or below does not match just
// because it lies close on the map.
constexpr double kSpotHeight = 4;
constexpr double kLookReach = 30;
constexpr double kUnknownLookReach = 12;
constexpr double kThingReach = 3;

// The extras of a program (a part): written once inside the call_once, read without a lock afterwards.
struct Extras {
  std::once_flag loadOnce;
  std::unordered_map<std::uint32_t, std::string> radio;
  std::vector<rtSpot> spots;
};
Extras& extras() { return part<Extras>(); }

// The learned object names (a part), loaded on first use.
struct LearnedNames {
  std::mutex mutex;  // guards loaded, names and generation
  bool loaded = false;
  std::map<std::string, std::string> names;  // upper-case model key -> name
  std::uint64_t generation = 0;              // one more for every change
  // Writes of the whole table, one at a time; a table older than the last one written is not written.
  std::mutex writeMutex;  // guards written; taken after mutex is released, never with it
  std::uint64_t written = 0;
};

// The whole field must be hexadecimal digits without a prefix: "1F" gives 31, while "0x1F" fails
// because parsing stops at the x. A value over 32 bits is refused rather than cut, and out is left
// alone on failure.
bool parseHash(std::string_view field, std::uint32_t& out) {
  field = trimSpace(field);
  if (field.empty()) return false;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value, 16);
  if (error != std::errc() || end != field.data() + field.size() || value > 0xFFFFFFFFull) return false;
  out = static_cast<std::uint32_t>(value);
  return true;
}

void readRadio(const std::filesystem::path& path, std::size_t hashColumn,
               std::unordered_map<std::uint32_t, std::string>& out) {
  readTSV(path, [&](TSVRow f) {
    std::uint32_t hash = 0;
    // The name sits in the column right after the hash, hence the two extra fields. A hash seen
    // again replaces the earlier name, so the table read last wins.
    if (f.size() >= hashColumn + 2 && parseHash(f[hashColumn], hash)) out[hash] = f[hashColumn + 1];
  });
}

void readSpots(const std::filesystem::path& path, std::string_view kind, std::vector<rtSpot>& out) {
  readTSV(path, [&](TSVRow f) {
    double x = 0, y = 0, z = 0;
    // A row needs a name field and a readable x and y; an unreadable z only becomes 0.
    if (f.size() < 4 || !parseDecimal(trimSpace(f[1]), x) || !parseDecimal(trimSpace(f[2]), y)) return;
    if (!parseDecimal(trimSpace(f[3]), z)) z = 0;
    rtSpot s;
    s.Name = enName(f[0]);
    s.Kind = std::string(kind);
    // A name that does not mention its kind is replaced by the kind: "Corner 12" in the pool
    // tables becomes "pool table", while "Old Pool Table" stays. Case does not matter, and an
    // empty kind keeps every name.
    if (!kind.empty() && lowerText(s.Name).find(lowerText(kind)) == std::string::npos) s.Name = s.Kind;
    s.X = x;
    s.Y = y;
    s.Z = z;
    out.push_back(std::move(s));
  });
}

void load(const std::filesystem::path& folder) {
  // This still counts as the one load, so the tables then stay empty for as long as this part
  // lives.
  if (folder.empty()) return;
  auto& e = extras();
  readRadio(folder / "radio.tsv", 0, e.radio);
  readRadio(folder / "label_tables" / "radio_stations.tsv", 2, e.radio);
  for (auto [stem, kind] : {std::pair{"interactables", ""}, std::pair{"pool_tables", "pool table"},
                            std::pair{"pickups", "pickup"}, std::pair{"ev_chargers", "EV charger"}})
    readSpots(folder / "locations" / (std::string(stem) + ".tsv"), kind, e.spots);
}

// Model keys are hexadecimal digits: ASCII is all there is to raise.
std::string upperKey(std::string_view key) {
  std::string out(trimSpace(key));
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::filesystem::path learnedFile() { return programFolder() / "gamedata" / "learned_objects.json"; }

// Under the learned names' mutex.
void ensureLoaded(LearnedNames& learned) {
  // Marked as loaded before the read, so a missing or unreadable file is tried once and not at
  // every lookup.
  if (std::exchange(learned.loaded, true)) return;
  auto text = platform::readWholeFile(learnedFile());
  if (!text) return;
  LineJson j = parseJsonLine(*text);
  if (!j.is_object()) return;  // an unreadable file counts as empty
  for (auto it = j.begin(); it != j.end(); ++it)
    if (it.value().is_string()) learned.names[upperKey(it.key())] = it.value().get<std::string>();
}

// Blanks around the quotes (a reply's line feed) are cut first, or the quotes would stay.
std::string cutEnds(std::string_view name) {
  name = trimSpace(name);
  // With the quotes included, "Vending machine." loses the quotes and then the full stop, leaving
  // Vending machine. Marks inside the name stay, and the last trim removes blanks that stood
  // inside the quotes.
  auto cut = [](char c) { return c == '.' || c == '"' || c == '\''; };
  while (!name.empty() && cut(name.front())) name.remove_prefix(1);
  while (!name.empty() && cut(name.back())) name.remove_suffix(1);
  return std::string(trimSpace(name));
}

std::string personLook(const Snapshot& world, const std::string& id) {
  const Ped* p = world.ped(id);
  if (!p) return {};
  std::string look = portOf<templates::CompanionsPort>()->lookOf(id);
  // Until the looks are known, a person is a man or a woman.
  if (look.empty()) look = p->Male ? "a man" : "a woman";
  return look;
}

// True for an empty field as well as for one made of zeros only.
bool noDriver(const std::string& driver) { return driver.find_first_not_of('0') == std::string::npos; }

}  // namespace

// Shares its once flag with loadRuntimeExtras, so the first call of either decides the folder. To
// have an effect it must run before any station or spot is looked up.
void loadRuntimeExtrasFrom(const std::filesystem::path& folder) {
  std::call_once(extras().loadOnce, [&] { load(folder); });
}

void loadRuntimeExtras() {
  std::call_once(extras().loadOnce, [] { load(runtimeDataDir()); });
}

std::string radioName(std::int64_t station) {
  loadRuntimeExtras();
  const auto& radio = extras().radio;
  // The cast keeps the low 32 bits, so a hash that arrives as a negative number still matches its
  // unsigned key: -1 looks up FFFFFFFF.
  auto it = radio.find(static_cast<std::uint32_t>(station));
  return it == radio.end() ? std::string() : it->second;
}

const std::vector<rtSpot>& extraSpots() {
  loadRuntimeExtras();
  return extras().spots;
}

std::string thingAt(double x, double y, double z, double max) {
  const rtSpot* best = nullptr;
  double bestDistance = max;
  for (const rtSpot& s : extraSpots()) {
    double d = std::hypot(s.X - x, s.Y - y);
    // Strictly nearer than the best so far, which starts at max: with max 3, spots at 2.5 and 1.2
    // give the second, and one at exactly 3 is not taken.
    if (d < bestDistance && std::fabs(s.Z - z) < kSpotHeight) {
      best = &s;
      bestDistance = d;
    }
  }
  return best ? best->Name : std::string();
}

std::string learnedName(std::string_view modelKey) {
  auto& learned = part<LearnedNames>();
  std::lock_guard lock(learned.mutex);
  ensureLoaded(learned);
  auto it = learned.names.find(upperKey(modelKey));
  // Returned as a copy, because another task may change the table once the lock is gone.
  return it == learned.names.end() ? std::string() : it->second;
}

void learnObject(std::string_view modelKey, std::string_view rawName) {
  std::string name = cutEnds(rawName);
  std::string key = upperKey(modelKey);
  // A refused name leaves both the table and the file as they were; "unknown" is refused in any
  // case, so the object remains nameless and can be asked about again.
  if (key.empty() || name.empty() || name.size() > kLearnedNameMax || lowerText(name) == "unknown") return;
  auto& learned = part<LearnedNames>();
  std::string text;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(learned.mutex);
    ensureLoaded(learned);
    learned.names[key] = name;
    Json table = Json::object();
    for (const auto& [k, v] : learned.names) table[k] = v;
    text = dumpJson(table, 1);
    // Numbered under the same lock that made the text, so a higher number means a table that
    // includes all earlier changes.
    generation = ++learned.generation;
  }
  // The file is written outside the names' mutex, so lookups do not wait for the disk.
  std::lock_guard write(learned.writeMutex);
  // If tables 4 and 5 are ready and 5 is written first, 4 stops here; its name is already in 5,
  // and writing it would lose the newer one.
  if (generation < learned.written) return;  // a newer table is on disk already
  std::error_code error;
  std::filesystem::create_directories(learnedFile().parent_path(), error);
  // After a failure the name still holds in memory and written stays put; the next learned name
  // writes the whole table again.
  if (auto done = platform::writeFileAtomic(learnedFile(), text + "\n"); !done) {
    logf("learned objects: {}", done.error().message);
    return;
  }
  learned.written = generation;
}

std::string unknownLook(const Snapshot* world) {
  if (!world || !world->PlayerState.LookAt) return {};
  const Look& look = *world->PlayerState.LookAt;
  if (look.T != 3 || look.MK.empty() || look.D > kUnknownLookReach) return {};
  // Uses the same reach as lookText, so an object is reported as unknown only where lookText would
  // have no name for it either.
  if (!learnedName(look.MK).empty() || !thingAt(look.X, look.Y, look.Z, kThingReach).empty()) return {};
  return look.MK;
}

std::string lookText(const Snapshot* world) {
  if (!world || !world->PlayerState.LookAt) return {};
  const Look& look = *world->PlayerState.LookAt;
  if (look.D > kLookReach) return {};
  switch (look.T) {
    case 1: {
      std::string who = personLook(*world, look.ID);
      return who.empty() ? std::string() : fmt::format("{}, {:.0f} m away", who, look.D);
    }
    case 2: {
      std::string vehicle = vehicleInfo(look.MK);
      if (vehicle.empty()) return fmt::format("a vehicle, {:.0f} m away", look.D);
      return fmt::format("a {}, {:.0f} m away", vehicle, look.D);
    }
    case 3: {
      // A known spot goes before a learned name, since it belongs to this place and not to every
      // object of the model; failing both, it is just "an object".
      if (std::string thing = thingAt(look.X, look.Y, look.Z, kThingReach); !thing.empty())
        return fmt::format("{}, {:.0f} m away", thing, look.D);
      if (std::string learned = learnedName(look.MK); !learned.empty())
        return fmt::format("a {}, {:.0f} m away", learned, look.D);
      return fmt::format("an object, {:.0f} m away", look.D);
    }
    default: return {};
  }
}

std::string weaponText(std::int64_t hash) { return weaponWords(hash); }

std::string vehStateText(const VehInfo& v) {
  std::vector<std::string> words;
  if (v.Siren) words.push_back("siren on");
  if (v.Park) words.push_back("parked");
  else if (v.Lights) words.push_back("waiting at the lights");
  // Said only when the engine is reported as off and the vehicle is all but standing; a missing
  // value says nothing.
  if (v.Eng && !*v.Eng && v.Sp < 0.5) words.push_back("engine off");
  if (v.Pax > 1) words.push_back(fmt::format("{} people inside", v.Pax));
  if (v.HP) {
    // Health may come as a fraction or as a percentage; above 1.5 it is taken as a percentage. So
    // 62 becomes 0.62 and reads "dented", and 35 becomes 0.35 and reads "badly damaged".
    double health = *v.HP > 1.5 ? *v.HP / 100 : *v.HP;
    if (health < 0.4) words.push_back("badly damaged");
    else if (health < 0.75) words.push_back("dented");
  }
  // Mentioned only for a vehicle without a driver.
  if (v.Lock && *v.Lock > 1 && noDriver(v.Drv)) words.push_back("locked");
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : ", ") + w;
  return out;
}

}  // namespace corvane::senses
