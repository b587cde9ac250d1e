// The game's HUD texts (NHUD), prompts over people (PROMPT, PROMPT2), named actions (ACT), paired
// two-person animations (PAIR) and putting a person straight into a seat (INTOVEH). Only PAIR answers.
#include "plugin/game/game.h"
#include "plugin/game/game_control.h"
#include "plugin/host/bindings.h"
#include "plugin/host/dispatch.h"
#include "plugin/host/host.h"
#include "plugin/host/native_shapes.h"
#include "plugin/world/world.h"

namespace corvane::plugin::game {
namespace {

// Text commands become calls into the game here. The handlers take their arguments off the line in
// a fixed order, and most hand them to an optional function pointer that is tested for null first,
// so a command without its function does nothing. PAIR instead fills the shared paired-animation
// state and marks it pending with a deadline; it does not start the animation itself. INTOVEH
// checks both entities and then calls a game native directly. None of the handlers is reachable
// before registerPeopleCommands has run.
constexpr std::uint64_t kIntoSeat = 0x61e3f9c208a4f29dull;
constexpr std::uint64_t kPairedNatives[] = {0xb818030e885e113aull, 0xcde06b4b579d5d52ull, 0xff64bf35d8009017ull};
constexpr std::uint64_t kPairStartMs = 3000;

std::int32_t intArg(CommandArgs& args) { return static_cast<std::int32_t>(link::parseIntArg(args.next())); }

void hudCommand(CommandArgs& args) {
  const world::GameFunctions& game = world::gameFunctions();
  if (game.checkHudSignatures) game.checkHudSignatures(false);  // once per process until re-armed
  const char* word = args.next();
  // The order of these tests matters: "subrm" also begins with "sub", so the removal has to be
  // tested before the plain subtitle or it would be shown as one.
  if (link::startsWith(word, "clear")) {
    if (game.clearText) game.clearText();
  } else if (link::startsWith(word, "check")) {
    if (game.checkHudSignatures) game.checkHudSignatures(true);
  } else if (link::startsWith(word, "help")) {
    std::int32_t seconds = intArg(args);
    const char* text = args.next();
    // A duration below 1, zero and negatives included, selects the default: "help 0" shows for 5
    // seconds, "help 8" for 8. Subtitles and titles do the same with their own defaults.
    if (game.showText) game.showText(text, seconds < 1 ? 5.0f : static_cast<float>(seconds));
  } else if (link::startsWith(word, "subrm")) {
    auto number = static_cast<std::uint32_t>(intArg(args));
    if (game.removeSubtitle) game.removeSubtitle(number);
  } else if (link::startsWith(word, "sub")) {
    std::int32_t milliseconds = intArg(args);
    const char* text = args.next();
    if (game.addSubtitle) game.addSubtitle(text, milliseconds < 1 ? 3000u : static_cast<std::uint32_t>(milliseconds));
  } else if (link::startsWith(word, "title")) {
    std::int32_t seconds = intArg(args);
    const char* title = args.next();
    const char* body = args.next();
    if (game.showTitled) game.showTitled(title, body, seconds < 1 ? 4.0f : static_cast<float>(seconds));
  }
}

void promptCommand(CommandArgs& args) {
  EntityId person = link::parseEntityId(args.next());
  const char* text = args.rest();
  if (gameControl().showPrompt) gameControl().showPrompt(person, text);
}

void secondPromptCommand(CommandArgs& args) {
  EntityId person = link::parseEntityId(args.next());
  const char* text = args.rest();
  if (gameControl().showPrompt2) gameControl().showPrompt2(person, text);
}

void actCommand(CommandArgs& args) {
  // Each argument is read into its own local because C++ does not fix the order in which call
  // arguments are evaluated; reading them inside the call could swap person and target.
  const char* verb = args.next();
  EntityId person = link::parseEntityId(args.next());
  EntityId target = link::parseEntityId(args.next());
  const char* argument = args.next();
  if (gameControl().runActCommand) gameControl().runActCommand(verb, person, target, argument);
}

void endPaired() {
  // The hook runs before the flags are cleared. The rest of the state, such as the request id and
  // the persons, stays as it was.
  if (gameControl().endPairedAnimation) gameControl().endPairedAnimation();
  PairedAnimationState& state = pairedAnimation();
  state.pending = false;
  state.running = false;
}

EntityId partner(const char* word, const EntityId& player) {
  return link::startsWith(word, "player") ? player : link::parseEntityId(word);
}

// Not zero, still there, and the player's person or not protected.
bool usablePartner(const EntityId& person, const EntityId& player) {
  if (person.isZero() || !entityExists(person)) return false;
  return person == player || !isProtectedCached(person);
}

void pairCommand(CommandArgs& args) {
  const char* request = args.next();
  // A pending pair that is stopped or replaced ends without an answer; its asker's wait runs out.
  if (link::startsWith(request, "stop")) {
    endPaired();
    return;
  }
  PairedAnimationState& state = pairedAnimation();
  bool available = true;
  // usable() stands on the left of && so that it is called for each of the hashes, even after one
  // has failed.
  for (std::uint64_t hash : kPairedNatives) available = usable(hash) && available;
  if (!available) {
    // A pair still pending would otherwise answer later under this request's id.
    state.pending = false;
    copyTextBounded(state.request, request, sizeof state.request);
    replyPaired(false, "this game build has no scripted-animation command");
    return;
  }
  // A running pair has to be ended in the game before its record is overwritten below; one that is
  // merely pending is dropped by the overwrite alone.
  if (state.running) endPaired();
  EntityId player = playerPerson();
  const char* wordA = args.next();
  const char* wordB = args.next();
  state = PairedAnimationState{};
  // replyPaired is not handed the request id, so the id has to be in the state before any of the
  // replies below.
  copyTextBounded(state.request, request, sizeof state.request);
  state.personA = partner(wordA, player);
  state.personB = partner(wordB, player);
  // Hashes arrive as signed numbers and keep their bits in the cast: -1 becomes 0xffffffff. These
  // reads must stay in the order of the command's arguments.
  state.dictionaryA = static_cast<std::uint32_t>(intArg(args));
  state.clipA = static_cast<std::uint32_t>(intArg(args));
  state.dictionaryB = static_cast<std::uint32_t>(intArg(args));
  state.clipB = static_cast<std::uint32_t>(intArg(args));
  // Offsets are sent in hundredths to keep the arguments whole: 150 becomes 1.5, -25 becomes
  // -0.25. The heading below is not scaled.
  state.forward = static_cast<float>(intArg(args)) / 100.0f;
  state.side = static_cast<float>(intArg(args)) / 100.0f;
  state.heading = static_cast<float>(intArg(args));
  state.loop = intArg(args) != 0;
  state.duration = intArg(args);
  // Both persons must pass and must differ. Only the first dictionary and clip have to be nonzero;
  // zeros for the second person are accepted.
  bool ok = usablePartner(state.personA, player) && usablePartner(state.personB, player) &&
            !(state.personA == state.personB) && state.dictionaryA != 0 && state.clipA != 0;
  if (!ok) {
    replyPaired(false, "bad partners or animation");
    return;
  }
  if (!gameControl().pairedAnimationWork) {
    replyPaired(false, "paired animations are not available in this build");
    return;
  }
  // Set last, after every check has passed, so a refused request is not left waiting to start.
  // With the clock at 10000 the start deadline is 13000.
  state.pending = true;
  state.startDeadline = nowMs() + kPairStartMs;
}

void intoVehicleCommand(CommandArgs& args) {
  EntityId person = link::parseEntityId(args.next());
  EntityId vehicle = link::parseEntityId(args.next());
  std::int32_t seat = intArg(args);
  if (person.isZero() || vehicle.isZero() || !entityExists(person) || !entityExists(vehicle)) return;
  // Tested before noteMovedPerson, so that a move is noted only when the call that makes it
  // follows.
  if (!usable(kIntoSeat)) return;
  noteMovedPerson(person);
  callNativeShape12(kIntoSeat, &person, &vehicle, seat);
}

}  // namespace

void registerPeopleCommands() {
  registerCommand(CommandWord::NHud, hudCommand);
  registerCommand(CommandWord::Prompt, promptCommand);
  registerCommand(CommandWord::Prompt2, secondPromptCommand);
  registerCommand(CommandWord::Act, actCommand);
  registerCommand(CommandWord::Pair, pairCommand);
  registerCommand(CommandWord::IntoVeh, intoVehicleCommand);
}

}  // namespace corvane::plugin::game
