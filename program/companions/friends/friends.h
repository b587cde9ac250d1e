#pragma once
// Friends: a person the player talks to fetches a friend from nearby, calls a known one over or has a
// new one come; a visitor or a driver brings a friend along; a new friend is made (model, spot, name,
// persistence); and every friend on the way is watched until it arrives and is introduced. The watches
// and fetches are jobs (program/base/jobs.h).
//
// Each table here has a mutex of its own, never held across another call. The waits run in tasks of
// their own unless said otherwise; no lock is held while one sleeps.
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "program/link/command_catalogue.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::companions {

// --- Fetching (the BringFriend action) ---
bool bringFriendCooling(std::string_view key);
void noteBringFriend(std::string_view key);
// An 8 s phone-call pose for the host when it stands in the world, on foot, not fighting, alive.
void phoneCallEmote(const npcs::NPC& host);
// The status of what was set in motion; empty when nothing could be done. Never waits for the friend.
std::string fetchNamedFriend(const Snapshot& world, const std::string& name, const std::string& who,
                             const npcs::NPC& host);
// The store keys of the person's relations of familiarity 1 and above, closest first, never "player".
std::vector<std::string> relationKeys(const npcs::NPC& npc);

// --- Bringing along ---
// The host brings the friend the text names (a known one) or describes (a new one); with a vehicle the
// friend is put into it. The friend's entity id. Blocks for the spawn: a task of its own.
Result<std::string> bringAlong(const std::string& host, const std::string& text, const std::string& vehicle,
                               const npcs::NPC& hostRecord);
// The persistent character the text names, once free to come; none when it names nobody in particular.
Result<std::optional<npcs::NPC>> knownFriend(const std::string& text, const npcs::NPC& host);
// One or two words, each of two characters or more, beginning with A-Z.
bool looksLikeName(std::string_view text);
// The friend keeps with the host: a companion too when the host is one, else a 45-minute follow package.
void friendFollowsHost(const std::string& friendId, const std::string& hostId);

// --- A new friend ---
struct FriendWish {
  std::string sex, age, style, wealth;
  friend bool operator==(const FriendWish&, const FriendWish&) = default;
};
FriendWish friendWantFrom(std::string_view hostModel, std::string_view wish);
// A fitting ambient model name (one of the five best, on the injected random source); empty when none.
std::string pickFriendModel(std::string_view hostModel, std::string_view wish);
// Spawns, names, persists and sends off a new friend; the friend's entity id. Blocks (the spawn, up to
// 2 s of recovery and 8 s for the record).
Result<std::string> bringFriendAtMode(const std::string& host, const std::string& wish, const std::string& givenName,
                                      const std::optional<Position>& at, bool drive, const npcs::NPC& hostRecord);
std::string friendFirstName(std::string_view text);
std::set<std::string> firstNamesAround(const Snapshot* world, std::string_view leaveOut);

// --- Arrival ---
// Watches (at most 300 s) until the friend reaches the host or the player, then the greetings. Blocks:
// a job's work (see program/base/jobs.h).
void friendArrives(const std::string& friendId, const std::string& hostId, std::stop_token stop);

// Forgets the bring-a-friend times (tests).
void clearFriendTimes();

}  // namespace corvane::companions
