/*
 * Tells the game link how many player turns are running, by asking playerTurnsRunning afresh at
 * every call.
 */
#include "program/dialogue/for_link.h"

#include "program/dialogue/turns.h"

namespace corvane::dialogue {
namespace {

class ForLink final : public link::DialoguePort {
 public:
  int playerTurns() override { return playerTurnsRunning(); }
};

}  // namespace

std::shared_ptr<link::DialoguePort> forLink() { return std::make_shared<ForLink>(); }

}  // namespace corvane::dialogue
