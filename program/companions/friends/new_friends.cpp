// Making a new friend: the wish read from the host's words, a fitting ambient model, the spot, the spawn,
// the name and what the friend and the host know of each other.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>

#include "program/actions/vehicles_port.h"
#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/base/text.h"
#include "program/companions/friends/friends.h"
#include "program/companions/together.h"
#include "program/companions/vehicles_port.h"
#include "program/dialogue/awareness.h"
#include "program/gamedata/runtimedata.h"
#include "program/npcs/names.h"
#include "program/npcs/namesknown.h"
#include "program/npcs/memorylines.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persist.h"
#include "program/npcs/persistent.h"
#include "program/npcs/phonenumbers.h"
#include "program/persona/pedtype.h"

namespace corvane::companions {
namespace {

using namespace std::chrono_literals;

bool nap(Duration d, std::stop_token stop = {}) {
  return clock().sleepFor(d, stop) && !Program::current().stopToken().stop_requested();
}

bool anyOf(const std::string& text, std::initializer_list<std::string_view> words) {
  return std::ranges::any_of(words, [&](std::string_view w) { return text.find(w) != std::string::npos; });
}

// One step up or down among y, m and o, staying at the ends. An unknown (empty) age becomes "m" in
// older() and "y" in younger().
std::string older(const std::string& age) { return age == "m" || age == "o" ? "o" : "m"; }
std::string younger(const std::string& age) { return age == "o" ? "m" : "y"; }

std::string ageLetter(std::string_view band) {
  if (band == "young") return "y";
  if (band == "middle-aged") return "m";
  if (band == "older") return "o";
  return "";
}

bool stopWord(std::string_view w) {
  static constexpr std::string_view kStop[] = {"my",        "friend", "the",    "a",     "an",  "girl",
                                               "guy",       "homie",  "cousin", "buddy", "boy", "girlfriend",
                                               "boyfriend", "named",  "called", "her",   "his", "this"};
  return std::ranges::find(kStop, w) != std::end(kStop);
}

// A code point of a letter in any alphabet: ASCII letters, and every multi-byte character (a word of
// digits or signs is what this test is for).
bool letterRun(std::string_view w) {
  // The unsigned type is needed: std::isalpha is undefined for negative values, and a signed char
  // could not reach 0x80.
  for (unsigned char c : w)
    if (!(std::isalpha(c) || c == '-' || c == '\'' || c >= 0x80)) return false;
  return true;
}

double flat(double ax, double ay, double bx, double by) { return std::hypot(ax - bx, ay - by); }

// Runs as a job when bringFriendAtMode stopped waiting before the friend had a record. It looks
// once a second, 120 times at most, and then does the naming and the memory that needed the
// record.
void nameFriendWhenSeen(const std::string& friendId, const std::string& name, const std::string& model,
                        const std::string& hostName, std::stop_token stop) {
  for (int second = 0; second < 120; ++second) {
    if (npcs::getNPC(friendId)) {
      const std::string key = npcs::npcKeyFor(friendId);
      npcs::withNPC(friendId, [&](npcs::NPC& r) {
        r.First = name, r.KeepFirst = true;
        if (r.ModelName.empty()) r.ModelName = model;
        npcs::applyName(r);
      });
      npcs::addMemoryUntrimmed(friendId, hostName + " asked you to come over and you came.");
      if (!npcs::isPersisted(friendId)) (void)npcs::persistNPC(friendId, "came along as " + hostName + "'s friend");
      writeSessionLog("friends",
                      hostName + "'s friend is " + npcs::npcName(friendId) + " (the name " + hostName + " gave them)");
      return;
    }
    if (!nap(1s, stop)) return;
  }
}

// Sends the friend off in a car and waits until they are on foot within 12 m of the host, then
// hands over to friendFollowsHost. The handover also comes when the drive can't be set up or the
// 240 seconds run out; a dead friend or a stop ends the job without it.
void friendDrivesOver(const std::string& friendId, const std::string& hostId, std::stop_token stop) {
  if (!nap(1500ms, stop)) return;
  const npcs::NPC record = npcs::npcSnapshot(friendId);
  auto world = currentWorld();
  const Ped* host = world ? world->ped(hostId) : nullptr;
  if (!world || record.Key.empty() || !host) {
    friendFollowsHost(friendId, hostId);
    return;
  }
  // The host's position is read once, so the drive goes to where the host was at that moment;
  // following makes up for what the host has moved since.
  portOf<actions::VehiclesPort>()->fetchOwnCarAndDrive(host->X, host->Y, host->Z, record);
  std::string current = friendId;
  const SteadyTime until = clock().steadyNow() + 240s;
  while (clock().steadyNow() < until) {
    if (!nap(1s, stop)) return;
    // The friend is looked up by the record's key, because the entity id may change on the way. An
    // empty ID keeps the last one known.
    if (const npcs::NPC fresh = npcs::npcSnapshot(record.Key); !fresh.ID.empty()) current = fresh.ID;
    auto now = currentWorld();
    if (!now) continue;
    const Ped* f = now->ped(current);
    const Ped* h = now->ped(hostId);
    if (f && f->Dead) return;
    if (f && h && !f->Veh && std::hypot(f->X - h->X, f->Y - h->Y, f->Z - h->Z) < 12) {
      friendFollowsHost(current, hostId);
      return;
    }
  }
  friendFollowsHost(current, hostId);
}

}  // namespace

// Starts from the host's own sex, age, style and wealth and lets the words of the wish replace
// them. For a young male host, "an older woman" gives sex "f" and age "m", since older() moves one
// step up from the host's "y"; style and wealth stay the host's.
FriendWish friendWantFrom(std::string_view hostModel, std::string_view wishText) {
  FriendWish w;
  if (!hostModel.empty()) {
    const persona::ModelParts p = persona::parseModelName(hostModel);
    w.sex = p.Sex == "male" ? "m" : p.Sex == "female" ? "f" : "";
    w.age = ageLetter(p.Age);
    w.style = p.Theme;
    w.wealth = p.Wealth;
  }
  const std::string text = " " + lowerAscii(wishText) + " ";
  // The female words come first because "female" contains "male" and would otherwise be read as
  // the opposite.
  if (anyOf(text, {"girlfriend", " girl", "woman", "women", "female", "lady", "ladies", "sister", "mom", "aunt", " gal",
                   "chick", "wife", "her "}))
    w.sex = "f";
  else if (anyOf(text, {"boyfriend", " boy", " guy", " man ", " men ", "male", " dude", " bro", "brother", "homie",
                        "daddy", "dad", "uncle", "husband", " him "}))
    w.sex = "m";
  if (anyOf(text,
            {"older", " old ", "sugar daddy", "sugar daddies", "sugar mama", "mature", "grandpa", "grandma", "senior"}))
    w.age = older(w.age);
  else if (anyOf(text, {"younger", " young ", "college", " kid"})) w.age = younger(w.age);
  if (anyOf(text, {"sugar", "rich", "wealthy", "loaded", "baller"})) w.wealth = "high";
  else if (anyOf(text, {"broke", "homeless", "poor"})) w.wealth = "low";
  // There's no break, so the last match in list order wins: "beach party" ends up as "party".
  for (std::string_view style :
       {"tourist", "beach", "gym", "business", "formal", "party", "club", "casual", "hipster", "golf", "surfer"})
    if (text.find(style) != std::string::npos) w.style = std::string(style);
  return w;
}

// Scores the ambient models against the wish and draws one of the five best, so the same wish can
// bring different people. Sex is a hard filter, while age, wealth and style add points. Empty when
// no model passes.
std::string pickFriendModel(std::string_view hostModel, std::string_view wish) {
  const FriendWish w = friendWantFrom(hostModel, wish);
  persona::loadModelNames(programFolder());
  struct Candidate {
    std::string name;
    double score;
  };
  std::vector<Candidate> found;
  for (const persona::ModelInfo& info : persona::modelNames()) {
    const std::string lower = lowerAscii(info.Name);
    if (!lower.starts_with("a_") || dialogue::isAnimalModel(lower)) continue;
    // The parts are views into lower, so lower must stay unchanged while they're in use. The sex
    // letter is at index 1.
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
      const auto next = lower.find('_', at);
      parts.push_back(std::string_view(lower).substr(at, next == std::string::npos ? std::string::npos : next - at));
      if (next == std::string::npos) break;
      at = next + 1;
    }
    if (parts.size() < 4 || (!w.sex.empty() && parts[1] != w.sex)) continue;
    const persona::ModelParts p = persona::parseModelName(lower);
    const std::string age = ageLetter(p.Age);
    // Age weighs the heaviest: a neighbouring age with matching wealth and style gets 30 + 20 + 15
    // = 65, which with a random part of up to 12 stays below the 100 of an exact age. A vagrant or
    // homeless model loses 60 unless low wealth is wished for, so with the right age it starts
    // from 40.
    double score = 0;
    if (w.age.empty() || w.age == age) score = 100;
    else if (((w.age == "y" || w.age == "o") && age == "m") || (w.age == "m" && !age.empty())) score = 30;
    if (!w.wealth.empty() && w.wealth == p.Wealth) score += 20;
    if (!w.style.empty() && lower.find(w.style) != std::string::npos) score += 15;
    if ((lower.find("vagrant") != std::string::npos || lower.find("homeless") != std::string::npos) &&
        w.wealth != "low")
      score -= 60;
    score += randomUnit() * 12;
    found.push_back({info.Name, score});
  }
  if (found.empty()) return "";
  std::ranges::stable_sort(found, [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  const std::size_t top = std::min<std::size_t>(5, found.size());
  return found[randomBelow(top)].name;
}

// Takes the first word that can be a name, passing over stop words and words with digits or signs.
// "my friend ROSA!" skips two words, trims the third and returns "Rosa"; mixed case such as
// DeShawn is kept. Empty when no word fits.
std::string friendFirstName(std::string_view text) {
  static constexpr std::string_view kTrim = "\"'.,!?()[]:;";
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t j = i;
    while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
    std::string_view w = text.substr(i, j - i);
    // The position moves on before the checks, since their continue would otherwise read the same
    // word again without end.
    i = j;
    while (!w.empty() && kTrim.find(w.front()) != std::string_view::npos) w.remove_prefix(1);
    while (!w.empty() && kTrim.find(w.back()) != std::string_view::npos) w.remove_suffix(1);
    if (w.empty() || stopWord(lowerAscii(w)) || !letterRun(w)) continue;
    std::string out(w);
    const std::string lower = lowerAscii(out);
    std::string upper = out;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (out == lower || out == upper) out = lower;
    out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
  }
  return "";
}

std::set<std::string> firstNamesAround(const Snapshot* world, std::string_view leaveOut) {
  std::set<std::string> names;
  if (!world) return names;
  for (const Ped& p : world->Peds) {
    if (p.ID == leaveOut || !p.Human) continue;
    const npcs::NPC r = npcs::npcSnapshot(p.ID);
    if (r.Key.empty()) continue;
    std::string first = r.First;
    if (first.empty()) first = std::string(r.Name.substr(0, r.Name.find(' ')));
    if (!first.empty()) names.insert(lowerAscii(first));
  }
  return names;
}

// Returns the new friend's id or the reason why none came. A given spot wins over drive, and such
// a friend isn't told to follow here. After the spawn, a failure in naming or persisting doesn't
// turn the result into an error.
Result<std::string> bringFriendAtMode(const std::string& hostId, const std::string& wish, const std::string& givenName,
                                      const std::optional<Position>& at, bool drive, const npcs::NPC& hostRecord) {
  auto world = currentWorld();
  if (!world) return fail("the game isn't connected");
  // host points into the snapshot that world holds, so it stays valid to the end but shows where
  // the host was at the start.
  const Ped* host = world->ped(hostId);
  if (!host) return fail(hostRecord.Name + " isn't around");
  const std::string hostModel = hostRecord.ModelName.empty() ? persona::modelNameFor(host->MK) : hostRecord.ModelName;
  const std::string model = pickFriendModel(hostModel, wish);
  if (model.empty()) return fail(fmt::format("no ped model fits \"{}\"", wish));
  const Player& pl = world->PlayerState;
  Position point = portOf<VehiclesPort>()->spawnBehind(*world, 25 + 5 * randomUnit());
  // When the host is over 40 m from the player, the friend appears beside the host instead: the
  // offsets 1.6 and 1.2 make a distance of 2 m.
  if (std::hypot(host->X - pl.X, host->Y - pl.Y, host->Z - pl.Z) > 40)
    point = Position{host->X + 1.6, host->Y + 1.2, host->Z};
  bool drives = false;
  if (at) {
    point = *at;
  } else if (drive) {
    // A drive needs the player outdoors and starts 150 m away, on a road if roadSpot finds one.
    // Otherwise drives stays false and the friend comes on foot.
    if (pl.Interior == 0) {
      point = portOf<VehiclesPort>()->spawnBehind(*world, 150);
      if (auto node = portOf<VehiclesPort>()->roadSpot(point.X, point.Y, point.Z))
        point = Position{node->X, node->Y, node->Z};
      drives = true;
    } else {
      point = portOf<VehiclesPort>()->spawnBehind(*world, 60 + 15 * randomUnit());
    }
  }
  const std::string modelKey = modelKeyOf(model);
  // Who stood there before the spawn was asked for: after an unclear answer only a newcomer is taken.
  std::unordered_set<std::string> before;
  if (auto now = currentWorld())
    for (const Ped& p : now->Peds) before.insert(p.ID);
  auto& vehicles = portOf<actions::VehiclesPort>();
  auto spawned = vehicles->spawnAt(modelKey, point.X, point.Y, point.Z, pl.H);
  std::string friendId;
  if (spawned) {
    friendId = *spawned;
  } else {
    // An error doesn't prove that nobody was spawned. If the message leaves it open, the code
    // waits two seconds and looks for the friend in a new snapshot.
    if (vehicles->spawnSurelyNothing(spawned.error().message)) return std::unexpected(spawned.error());
    nap(2s);
    if (auto now = currentWorld())
      for (const Ped& p : now->Peds) {
        // A candidate must be alive, new, of the right or an unreported model, without a CVID and
        // within 10 m. The first match in snapshot order is taken.
        if (p.Dead || before.contains(p.ID) || !(p.MK.empty() || npcs::sameModel(p.MK, modelKey))) continue;
        if (!npcs::npcSnapshot(p.ID).CVID.empty() || flat(p.X, p.Y, point.X, point.Y) >= 10) continue;
        friendId = p.ID;
        break;
      }
    if (friendId.empty()) return std::unexpected(spawned.error());
  }
  npcs::keepAlive(friendId);
  // Waits up to 32 * 250 ms = 8 seconds for the friend to be both in the snapshot and on record.
  // Running out isn't an error; the branches below allow for it.
  for (int look = 0; look < 32; ++look) {
    auto now = currentWorld();
    if (now && now->ped(friendId) && npcs::getNPC(friendId)) break;
    if (!nap(250ms)) break;
  }
  const std::string name = friendFirstName(givenName);
  const bool known = npcs::getNPC(friendId) != nullptr;
  if (known && !name.empty()) {
    npcs::withNPC(friendId, [&](npcs::NPC& r) {
      r.First = name, r.KeepFirst = true, r.ModelName = model;
      npcs::applyName(r);
    });
    npcs::addMemoryUntrimmed(friendId, hostRecord.Name + " asked you to come over and you came.");
  } else if (known) {
    auto latest = currentWorld();
    const std::set<std::string> taken = firstNamesAround(latest.get(), friendId);
    const npcs::NPC r = npcs::npcSnapshot(friendId);
    std::string first = r.First.empty() ? std::string(r.Name.substr(0, r.Name.find(' '))) : r.First;
    std::string pick;
    // A new first name is sought when someone around already has it and GameName is empty. The 39
    // tries add 7919 up to 39 * 7919 = 308841 to the seed; if none gives a free name, the old one
    // stays.
    if (taken.contains(lowerAscii(first)) && r.GameName.empty())
      for (int i = 1; i <= 39 && pick.empty(); ++i) {
        std::string c = npcs::pickFirstName(npcs::seeded(r.Key, "fname") + static_cast<std::uint32_t>(i) * 7919u,
                                            r.Male, r.Group, host->X, host->Y);
        if (!c.empty() && !taken.contains(lowerAscii(c))) pick = c;
      }
    npcs::withNPC(friendId, [&](npcs::NPC& rec) {
      if (!pick.empty()) {
        rec.First = pick;
        npcs::applyName(rec);
      }
      rec.ModelName = model;
    });
    npcs::addMemoryUntrimmed(friendId, "You came along with your friend " + hostRecord.Name + ".");
  } else if (!name.empty()) {
    (void)startJob("nameFriendWhenSeen", [friendId, name, model, hostName = hostRecord.Name](std::stop_token stop) {
      nameFriendWhenSeen(friendId, name, model, hostName, stop);
    });
  }
  if (!at) {
    // If the drive's job can't start, the friend follows on foot at once, so they aren't left
    // standing at the spawn point.
    if (drives) {
      if (!startJob("friendDrivesOver",
                    [friendId, hostId](std::stop_token stop) { friendDrivesOver(friendId, hostId, stop); }))
        friendFollowsHost(friendId, hostId);
    } else {
      friendFollowsHost(friendId, hostId);
    }
    (void)startJob("friendArrives",
                   [friendId, hostId](std::stop_token stop) { friendArrives(friendId, hostId, stop); });
  }
  // A failure here is logged and answered with keepAlive, and the friend still counts as brought.
  if (auto persisted = npcs::persistNPC(friendId, "came along as " + hostRecord.Name + "'s friend"); !persisted) {
    logLine(fmt::format("BringFriend: making {} persistent: {}", npcs::npcName(friendId), persisted.error().message));
    npcs::keepAlive(friendId);
  }
  npcs::learnNumbers(friendId, hostId);
  if (npcs::knowsPlayerName(hostId)) npcs::learnPlayerName(friendId, "heard about them from " + hostRecord.Name);
  reportTogetherUntil(friendId, hostId, clock().now() + 30min);
  // Read after the naming above, so the host's memory and the feed carry the new name once it has
  // been given.
  const std::string friendName = npcs::npcName(friendId);
  npcs::addMemory(hostId, "You brought your friend " + friendName + " along.");
  publish("action", hostRecord.Name, fmt::format("{} brought a friend: {} ({})", hostRecord.Name, friendName, model));
  return friendId;
}

}  // namespace corvane::companions
