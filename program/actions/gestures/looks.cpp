/*
 * Keeps worded descriptions of what people and the player are wearing. Each pass of runLooks works
 * on one snapshot: captureOutfits stores outfit keys, describeOutfits then puts words to people
 * who already have a key, and watchPlayerOutfit looks at the player. Requests for keys are waited
 * for inside the loop, while the vision calls run as background tasks that write their result back
 * later. Three mutex-guarded parts carry the waiting times, failure counts and known outfits from
 * one pass to the next.
 */
#include "program/actions/gestures/looks.h"

#include <cctype>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "platform/capture.h"
#include "program/actions/gestures/vision_ask.h"
#include "program/actions/run_args.h"
#include "program/actions/vehicles_port.h"
#include "program/ai/roles.h"
#include "program/ai/ui_port.h"
#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/events/bus.h"
#include "program/link/commands.h"
#include "program/link/game_state.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/vision_look.h"
#include "program/sessionlog/doclog.h"

namespace corvane::actions {
namespace {

using namespace std::chrono_literals;

constexpr auto kLooksPeriod = 4s;
// Measured from the start of the last read and shared by all outfits, so a failed read or a quick
// second change also waits this long.
constexpr auto kOutfitReadGap = 90s;
constexpr auto kOutfitSettle = 4s;
constexpr auto kOutfitPause = 10min;
constexpr auto kDescribeGap = 30s;
// Per person, whereas kDescribeGap spaces descriptions across everybody.
constexpr auto kPersonRetry = 180s;
constexpr int kOutfitFailuresToPause = 5;
constexpr int kOutfitReadsPerPass = 3;

constexpr std::string_view kPlayerOutfitPrompt =
    "This is a third-person game view. List only what the main character in the middle of the picture (the "
    "person the camera follows, usually seen from behind or the side) is wearing: each garment and accessory with "
    "its colour, comma-separated, plain words (e.g. \"black hoodie, grey joggers, white sneakers, gold chain\"). "
    "Nothing about their body or face. If no person is clearly in the middle, reply {\"outfit\": \"\"}. Reply JSON "
    "only: {\"outfit\": \"...\"}";
constexpr std::string_view kPersonOutfitPrompt =
    "List only what this person is wearing: each garment and accessory with its colour, comma-separated, plain "
    "words (e.g. \"white sundress, brown leather sandals, gold hoop earrings\"). Nothing about their body or face. "
    "Reply JSON only: {\"outfit\": \"...\"}";

// The player's outfits, one mutex for all of it.
struct PlayerOutfits {
  std::mutex mutex;  // guards every field
  // Keyed by the outfit number the game reports. An entry ends further reads of that outfit; a
  // failed read adds none, so the outfit stays due.
  std::map<std::int64_t, std::string> described;
  std::optional<std::int64_t> current;
  SteadyTime changedAt{};
  std::optional<SteadyTime> lastRead;
};

// The outfit keys' pause and failures in a row.
struct OutfitKeys {
  std::mutex mutex;  // guards pausedUntil and failures
  std::optional<SteadyTime> pausedUntil;
  int failures = 0;
};

// When the last vision description started, and each person's last attempt.
struct OutfitDescriptions {
  std::mutex mutex;  // guards last and tried
  std::optional<SteadyTime> last;
  // Keyed by the record's Key. The time is that of the attempt, whether or not it gave a
  // description.
  std::map<std::string, SteadyTime> tried;
};

double distance3(const Ped& ped, const Player& p) { return std::hypot(ped.X - p.X, ped.Y - p.Y, ped.Z - p.Z); }

// Whether a record matters enough to keep its looks.
bool matters(const npcs::NPC& n) { return n.Persistent || n.Following || n.Guard || !n.History.empty(); }

// Copies the rectangle from (x0, y0) up to but excluding (x1, y1). The rectangle must lie inside
// the image, because the offsets are used as given; a reversed one gives an empty picture.
platform::Image crop(const platform::Image& image, int x0, int y0, int x1, int y1) {
  platform::Image out;
  out.Width = std::max(0, x1 - x0);
  out.Height = std::max(0, y1 - y0);
  out.RGBA.resize(static_cast<std::size_t>(out.Width) * out.Height * 4);
  // Pixels are four bytes, stored row by row. In an image 100 wide with x0 = 30 and y0 = 22, the
  // first row copied starts at byte (22 * 100 + 30) * 4 = 8920.
  for (int y = 0; y < out.Height; ++y)
    std::copy_n(image.RGBA.begin() + (static_cast<std::ptrdiff_t>(y0 + y) * image.Width + x0) * 4, out.Width * 4,
                out.RGBA.begin() + static_cast<std::ptrdiff_t>(y) * out.Width * 4);
  return out;
}

// Asks the game for one person's outfit key and blocks until the answer, the timeout or stop. A
// refusal, a missing key and a key of the wrong length are all errors, which captureOutfits counts
// alike.
Result<std::string> readOutfitKey(const std::string& id, std::stop_token stop) {
  auto answer = request(
      [&](std::string_view req) {
        return Command{"OUTFIT", std::string(req), id};
      },
      kReplyTimeout, stop);
  if (!answer) return std::unexpected(answer.error());
  // Parsing without exceptions turns malformed text into a discarded value, which is_object()
  // rejects before any member is looked up.
  LineJson reply = LineJson::parse(*answer, nullptr, false);
  if (!reply.is_object() || reply.value("ok", false) != true) return fail("refused");
  auto k = reply.find("k");
  if (k == reply.end() || !k->is_string() || k->get<std::string>().size() != kOutfitKeyLength) return fail("no key");
  return lowerAscii(k->get<std::string>());
}

// Runs as a background task on a copy of the ped from the pass that started it. Each early return
// leaves the record untouched, so describeOutfits picks the person again once kPersonRetry is
// over.
void describeOutfit(const std::string& key, const Ped& ped, std::stop_token stop) {
  auto screen = platform::captureGame(Program::current().gamePid(), portOf<ai::UiPort>()->overlayWindow());
  SnapshotPtr world = currentWorld();
  // The screen position is optional and is dereferenced for the crop, so it has to be present
  // here.
  if (!screen || !world || !ped.SX || !ped.SY) return;
  auto jpeg = platform::encodeJpeg(
      platform::downscale(npcs::cropAround(*screen, *ped.SX, *ped.SY + 0.18, distance3(ped, world->PlayerState)), 512),
      85);
  if (!jpeg) return;
  const std::string name = npcs::npcName(key);
  auto answer = askVision(std::string(kPersonOutfitPrompt), *jpeg, name + " (outfit)", stop);
  if (!answer) return;
  auto outfit = outfitFromAnswer(*answer);
  if (!outfit) return;
  npcs::withNPC(key, [&](npcs::NPC& n) {
    n.OutfitDesc = *outfit;
    n.OutfitDescAt = timeNow();
  });
  docWrite("looks", name + ": outfit is " + *outfit);
}

}  // namespace

std::string wearingOf(std::string_view id) {
  npcs::NPC person = npcs::npcSnapshot(id);
  if (person.Key.empty()) return "";
  std::string_view text = trimSpace(person.OutfitDesc);
  if (text.empty()) text = trimSpace(person.Appearance.Clothing);
  // The limit counts characters: 160 are returned whole, while 161 are cut to 157 plus three dots,
  // which makes 160 again.
  if (codePoints(text) <= 160) return std::string(text);
  // The first 157 characters, not bytes.
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  std::size_t bytes = 0;
  for (int n = 0; n < 157 && p + bytes < end; ++n) {
    // A multi-byte character advances by its full length, so the cut never splits it. A length of
    // 0 counts as one byte, which keeps the loop moving.
    std::size_t length = p[bytes] < 0x80 ? 1 : utf8Length(p + bytes, end);
    bytes += length == 0 ? 1 : length;
  }
  return std::string(text.substr(0, bytes)) + "...";
}

// Looks up the current outfit number only, so after a change the text is empty until the new
// outfit is read, instead of still naming the old clothes.
std::string playerWearing() {
  auto& s = part<PlayerOutfits>();
  std::lock_guard lock(s.mutex);
  if (!s.current) return "";
  auto it = s.described.find(*s.current);
  return it == s.described.end() ? std::string() : it->second;
}

bool soundsLikeRefusal(std::string_view text) {
  static constexpr std::string_view kStarts[] = {"i cannot",    "i can't", "i can not", "i'm unable",
                                                 "i am unable", "sorry",   "i'm sorry", "unable to"};
  const std::string lower = lowerAscii(trimSpace(text));
  for (std::string_view start : kStarts) {
    if (!lower.starts_with(start)) continue;
    // A whole word: what follows is no letter, digit or "_".
    if (lower.size() == start.size()) return true;
    // The equal-length case has returned already, so this index is inside the text. "Sorry, no
    // person" matches because of the comma; "sorrylike" does not.
    char next = lower[start.size()];
    if (!(std::isalnum(static_cast<unsigned char>(next)) || next == '_')) return true;
  }
  return false;
}

// An empty outfit, which the player prompt asks for when nobody is clearly in view, becomes an
// error too. Callers then store nothing and a later pass can try again.
Result<std::string> outfitFromAnswer(std::string_view answer) {
  auto j = jsonSpan(answer);
  if (!j) return fail("no JSON");
  auto it = j->find("outfit");
  if (it == j->end() || !it->is_string()) return fail("no outfit");
  std::string outfit(trimSpace(it->get<std::string>()));
  if (outfit.empty() || outfit.size() > kMaxOutfitBytes || soundsLikeRefusal(outfit)) return fail("not an outfit");
  return outfit;
}

void watchPlayerOutfit(const SnapshotPtr& world) {
  if (!world || !C()->PlayerOutfitVision || !ai::roleUsable("vision")) return;
  auto& s = part<PlayerOutfits>();
  const std::int64_t outfit = world->PlayerState.Outfit;
  const SteadyTime now = clock().steadyNow();
  {
    std::lock_guard lock(s.mutex);
    // Updated before the checks on driving, fighting and speed, so playerWearing follows a change
    // even while no screenshot can be taken. The first pass counts as a change as well.
    if (s.current != outfit) {
      s.current = outfit;
      s.changedAt = now;
    }
    if (s.described.contains(outfit)) return;
    if (s.lastRead && now - *s.lastRead < kOutfitReadGap) return;
    // A change seen at second 100 is not read at 102 but may be at 104; another change in between
    // restarts the wait.
    if (now - s.changedAt < kOutfitSettle) return;
  }
  const Player& p = world->PlayerState;
  if (p.Veh || p.Combat || p.Shooting || p.Speed > 2.5) return;
  if (gameState() != "playing") return;
  {
    std::lock_guard lock(s.mutex);
    // Set only once every check has passed, so a blocked attempt costs no waiting time, and before
    // the task starts, so the next pass can't start a second read beside it.
    s.lastRead = now;
  }
  runInBackground("readPlayerOutfit", [outfit](std::stop_token stop) { readPlayerOutfit(outfit, stop); });
}

// The text is filed under the number passed in, not under whatever outfit is current when the
// model answers.
void readPlayerOutfit(std::int64_t outfit, std::stop_token stop) {
  auto screen = platform::captureGame(Program::current().gamePid(), portOf<ai::UiPort>()->overlayWindow());
  if (!screen) return;
  const int w = screen->Width, h = screen->Height;
  // Keeps the middle 40 percent of the width and most of the height. At 1920 by 1080 that is x 576
  // to 1344 and y 237 to 1026, a picture of 768 by 789.
  platform::Image middle = crop(*screen, w * 30 / 100, h * 22 / 100, w * 70 / 100, h * 95 / 100);
  auto jpeg = platform::encodeJpeg(platform::downscale(middle, 640), 85);
  if (!jpeg) return;
  const std::string player = npcs::playerName();
  auto answer = askVision(std::string(kPlayerOutfitPrompt), *jpeg, player + " (outfit)", stop);
  if (!answer) return;
  auto text = outfitFromAnswer(*answer);
  if (!text) return;
  bool isNew = false;
  {
    auto& s = part<PlayerOutfits>();
    std::lock_guard lock(s.mutex);
    // Must be asked before the assignment below, which creates the entry; it limits the event to
    // the first description of an outfit.
    isNew = !s.described.contains(outfit);
    s.described[outfit] = *text;
  }
  docWrite("looks", fmt::format("{} is wearing: {}", player, *text));
  // Outfit 0 is stored and logged like the others but raises no event.
  if (isNew && outfit != 0)
    events::emitEvent({.Type = "player_activity",
                       .Data = Json{{"activity", "outfit"}, {"detail", *text}},
                       .Originator = "player",
                       .Text = player + " is wearing " + *text,
                       .Importance = 1,
                       .ShortLived = true});
}

void captureOutfits(const Snapshot& world, std::stop_token stop) {
  auto& keys = part<OutfitKeys>();
  {
    std::lock_guard lock(keys.mutex);
    if (keys.pausedUntil && clock().steadyNow() < *keys.pausedUntil) return;
  }
  int asked = 0;
  for (const Ped& ped : world.Peds) {
    // The budget counts requests sent, successful or not, since each may block for the whole reply
    // timeout.
    if (asked >= kOutfitReadsPerPass || stop.stop_requested()) return;
    if (ped.Dead || !ped.Human || ped.MK.empty() || distance3(ped, world.PlayerState) > 120) continue;
    auto record = npcs::getNPC(ped.ID);
    if (!record) continue;
    npcs::NPC person = npcs::npcSnapshot(ped.ID);
    if (person.Key.empty() || person.Deceased || !matters(person) || person.ID != ped.ID) continue;
    if (!npcs::sameModel(person.ModelKey, ped.MK)) continue;
    // A stored key only counts for the model it was read from; with another model the person is
    // read again.
    if (!person.Outfit.empty() && npcs::sameModel(person.OutfitMK, ped.MK)) continue;
    ++asked;
    auto key = readOutfitKey(ped.ID, stop);
    // Taken after the request has returned, so the wait for the game holds no lock.
    std::lock_guard lock(keys.mutex);
    if (key) {
      keys.failures = 0;
      npcs::withNPC(storeKey(person), [&](npcs::NPC& n) {
        n.Outfit = *key;
        n.OutfitMK = ped.MK;
      });
      docWrite("looks", person.Name + ": outfit kept (" + *key + ")");
      continue;
    }
    // Failures add up across people and passes until a success resets them. With three failed
    // requests in one pass, the second failure of the next pass starts the pause; the count
    // restarts at 0, so a further pause needs five new failures.
    if (++keys.failures >= kOutfitFailuresToPause) {
      keys.failures = 0;
      keys.pausedUntil = clock().steadyNow() + kOutfitPause;
      docWrite("looks",
               "outfit keys can't be read in this game build right now: respawned people keep a random outfit");
      return;
    }
  }
}

// Takes only people with a key and no description yet, so each outfit is described once until
// changeOutfit clears both.
void describeOutfits(const Snapshot& world) {
  const bool vision = ai::roleUsable("vision");
  for (const Ped& ped : world.Peds) {
    if (ped.Dead || !ped.Human) continue;
    npcs::NPC person = npcs::npcSnapshot(ped.ID);
    if (person.Key.empty() || person.ID != ped.ID || person.Outfit.empty() || !person.OutfitDesc.empty()) continue;
    if (!npcs::sameModel(person.OutfitMK, ped.MK)) continue;
    const npcs::Appearance& look = person.Appearance;
    // Clothing from an earlier vision look costs no model call, so the pass goes on and can fill
    // in several people this way.
    if (look.Source == "vision" && !trimSpace(look.Clothing).empty()) {
      std::string text = look.Clothing;
      std::string accessories(trimSpace(look.Accessories));
      // "red dress" with "gold ring" becomes "red dress; gold ring"; accessories given as "None"
      // add nothing.
      if (!accessories.empty() && lowerAscii(accessories) != "none") text += "; " + accessories;
      npcs::withNPC(person.Key, [&](npcs::NPC& n) {
        n.OutfitDesc = text;
        n.OutfitDescAt = timeNow();
      });
      continue;
    }
    if (!vision || !ped.SX || !ped.SY) continue;
    if (*ped.SX < 0.08 || *ped.SX > 0.92 || *ped.SY < 0.08 || *ped.SY > 0.9) continue;
    if (distance3(ped, world.PlayerState) > 25) continue;
    auto& d = part<OutfitDescriptions>();
    {
      std::lock_guard lock(d.mutex);
      const SteadyTime now = clock().steadyNow();
      // Moves on to the next person instead of ending the pass, because someone later in the list
      // may still be served from an earlier look.
      if (d.last && now - *d.last < kDescribeGap) continue;
      if (auto it = d.tried.find(person.Key); it != d.tried.end() && now - it->second < kPersonRetry) continue;
      // Both times are set under the same lock as the checks and before the task starts, so a
      // failed attempt counts too and other people get their turn.
      d.last = now;
      d.tried[person.Key] = now;
    }
    // Key and ped are captured by value because the task can outlive this pass and its snapshot.
    runInBackground("describeOutfit",
                    [key = person.Key, ped](std::stop_token stop) { describeOutfit(key, ped, stop); });
    return;
  }
}

// The sleep comes first, so the first pass runs after one period; a stop during the sleep ends the
// loop.
void runLooks(std::stop_token stop) {
  while (clock().sleepFor(kLooksPeriod, stop)) {
    SnapshotPtr world = currentWorld();
    if (!world || !isConnected()) continue;
    captureOutfits(*world, stop);
    describeOutfits(*world);
    watchPlayerOutfit(world);
    portOf<VehiclesPort>()->adoptSeenCars(*world, stop);
  }
}

}  // namespace corvane::actions
