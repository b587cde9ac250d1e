// FACE plays one of the game's facial clips on a person, at once when its dictionary is loaded, else once
// it loads within 1.5 s (one pending clip; a newer FACE replaces it). JAW hands a mouth track to the lip
// sync. Neither answers; every refusal is silent.
#include "plugin/game/game.h"
#include "plugin/game/game_voices.h"
#include "plugin/host/bindings.h"
#include "plugin/host/dispatch.h"
#include "plugin/host/host.h"
#include "plugin/host/native_call.h"
#include "plugin/host/native_shapes.h"
#include "plugin/game/lip_sync.h"

namespace corvane::plugin::game {
namespace {

constexpr std::uint64_t kFacialClip = 0x5363ff121e19a357ull;
constexpr std::uint64_t kRequestDictionary = 0xcde06b4b579d5d52ull;
constexpr std::uint64_t kDictionaryLoaded = 0xff64bf35d8009017ull;
constexpr std::uint64_t kSpeaking = 0x66f840526f8d374bull;
constexpr std::uint64_t kPendingFaceMs = 1500;

struct PendingFaceAnim {
  EntityId person;
  std::uint32_t clip;
  std::uint32_t dictionary;
  std::uint64_t deadline;  // tick ms; 0: nothing pending
};
PendingFaceAnim pendingFace = {};

void playClip(const EntityId& person, std::uint32_t clip, std::uint32_t dictionary) {
  callNativeShape02(kFacialClip, &person, static_cast<std::int32_t>(clip), static_cast<std::int32_t>(dictionary));
}

bool dictionaryLoaded(std::uint32_t dictionary) {
  return callNativeBoolArg(kDictionaryLoaded, static_cast<std::int32_t>(dictionary));
}

void faceCommand(CommandArgs& args) {
  EntityId person = link::parseEntityId(args.next());
  auto clip = static_cast<std::uint32_t>(link::parseIntArg(args.next()));
  auto dictionary = static_cast<std::uint32_t>(link::parseIntArg(args.next()));
  if (clip == 0 || dictionary == 0 || person.isZero() || !entityExists(person) || isProtectedCached(person)) return;
  if (!usable(kFacialClip) || !usable(kRequestDictionary) || !usable(kDictionaryLoaded)) return;
  if (usable(kSpeaking) && isTalkingInGame(person) != 0) return;
  callNativeShape13(kRequestDictionary, static_cast<std::int32_t>(dictionary));
  if (dictionaryLoaded(dictionary)) {
    playClip(person, clip, dictionary);
    return;
  }
  pendingFace = {person, clip, dictionary, nowMs() + kPendingFaceMs};
}

void jawCommand(CommandArgs& args) {
  EntityId person = link::parseEntityId(args.next());
  auto step = static_cast<std::int32_t>(link::parseIntArg(args.next()));
  const char* track = args.next();
  if (person.isZero() || faceFault()) return;
  setJawTrack(person, step, track);
}

}  // namespace

void retryPendingFace() {
  PendingFaceAnim& p = pendingFace;
  if (p.deadline == 0) return;
  if (nowMs() > p.deadline || p.person.isZero() || !entityExists(p.person)) {
    p = {};
    return;
  }
  if (!dictionaryLoaded(p.dictionary)) return;
  playClip(p.person, p.clip, p.dictionary);
  p = {};
}

void registerFaceCommands() {
  registerCommand(CommandWord::Face, faceCommand);
  registerCommand(CommandWord::Jaw, jawCommand);
}

}  // namespace corvane::plugin::game
