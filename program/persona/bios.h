#pragma once
// Full biographies: the character profile the model writes for one person, started in the background
// the first time the player talks to someone without one (ensureBio) and on demand (generateBioOpts);
// and the budget every background biography start passes (a sliding five-minute window, with the
// person the player talks to always let through) and the busy gate that lets replies go first.
//
// Lock order: an in-flight mutex (full or quick biographies) may be held while the budget mutex is
// taken, never the reverse; neither is held across a model call or while the store lock is held.
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "program/npcs/npc.h"

namespace corvane::persona {

// A counting semaphore whose waits run on the injected clock and end when stop is requested.
class Slots {
 public:
  explicit Slots(int count) : free_(count) {}
  // Takes a slot; false when stop was requested first.
  bool acquire(std::stop_token stop);
  void release();
  int available() const;

 private:
  mutable std::mutex mutex_;  // guards free_
  std::condition_variable_any changed_;
  int free_;
};

// --- The budget ---
// The player has just said a line to the person with entity id id.
void markPlayerTalk(std::string_view id);
// Whether a biography for this id and key may start now; a true answer counts as a start.
bool bioAllowed(std::string_view id, std::string_view key);
// Forgets every mark and start (tests).
void resetBioBudget();

// --- Full biographies ---
// Starts a background biography for a person without one when the rules allow. Returns at once.
void ensureBio(std::string_view id);
// Writes, stores and saves a new biography. On a model error nothing changes and the error is returned.
Result<npcs::Bio> generateBioOpts(std::string_view id, const std::string& extra, bool newAddress,
                                  std::stop_token stop = {});
// Reads a profile reply into a biography (the ten-key fallback for replies that do not decode whole).
Result<npcs::Bio> parseBioReply(std::string_view reply);
// Keys whose biography is being written in the background now.
bool bioInFlight(std::string_view key);

}  // namespace corvane::persona
