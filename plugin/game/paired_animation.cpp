// The paired animation's frame work: a pending pair waits for both animation dictionaries (at most 3 s),
// then the second partner is placed in front of the first and turned to it, both animations start and
// PAIR is answered; a running pair ends when its time is up.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "plugin/game/game.h"
#include "plugin/game/game_voices.h"
#include "plugin/game/tasks.h"
#include "plugin/host/bindings.h"
#include "plugin/host/frame.h"
#include "plugin/host/native_call.h"
#include "plugin/host/native_shapes.h"

namespace corvane::plugin::game {
namespace {

// The work is a small state machine over the shared pair state, run once per call of
// pairedAnimationFrame: pending leads to running or to a refusal, and running leads back to idle.
// Each way out of pending in the frame function sends one reply, through startPair or directly.
// endPairedAnimation clears both flags from either state and sends nothing itself. All times are
// compared with the frame's start time.
constexpr std::uint64_t kScriptedAnimation = 0xb818030e885e113aull;
constexpr std::uint64_t kRequestDictionary = 0xcde06b4b579d5d52ull;
constexpr std::uint64_t kDictionaryLoaded = 0xff64bf35d8009017ull;
constexpr std::uint64_t kStopAnimation = 0x2bf15ff56800c95eull;
constexpr std::uint64_t kSetHeading = 0xba3b9ae430d463f9ull;
constexpr std::uint64_t kEndGraceMs = 400;
constexpr std::uint64_t kLoopEndMs = 12000;
constexpr float kPi = 3.14159265f;

// The parameter block the scripted-animation native reads, one per partner.
struct AnimationBlock {
  std::uint64_t zero;
  std::uint32_t dictionary, clip;
  std::int32_t zeroA;
  float blendIn, blendOut;
  std::int32_t zeroB;
  float rate, rateBack;
  std::int32_t duration;  // ms, -1 without one
  std::uint64_t loop;
  std::uint8_t rest[92];
} __attribute__((packed));
// Packing matters for loop: it sits at 44, where normal alignment would move it to 48 and shift
// everything behind it.
static_assert(sizeof(AnimationBlock) == 144);
static_assert(offsetof(AnimationBlock, dictionary) == 8 && offsetof(AnimationBlock, clip) == 12);
static_assert(offsetof(AnimationBlock, blendIn) == 20 && offsetof(AnimationBlock, rate) == 32);
static_assert(offsetof(AnimationBlock, duration) == 40 && offsetof(AnimationBlock, loop) == 44);
static_assert(offsetof(AnimationBlock, rest) == 52);

// Static and separate, so the addresses stay valid after startAnimation returns and the second
// partner's values do not overwrite the first's.
alignas(8) AnimationBlock blocks[2];

void startAnimation(AnimationBlock& block, const EntityId& person, std::uint32_t dictionary, std::uint32_t clip,
                    const PairedAnimationState& s) {
  // Clears the unnamed remainder and any values left from an earlier pair.
  std::memset(&block, 0, sizeof block);
  block.dictionary = dictionary;
  block.clip = clip;
  block.blendIn = 1.0f;
  block.blendOut = 1.0f;
  block.rate = 8.0f;
  block.rateBack = -8.0f;
  block.duration = s.duration > 0 ? s.duration : -1;
  block.loop = s.loop ? 1 : 0;
  Native(kScriptedAnimation).id(person).address(&block).run();
}

bool loaded(std::uint32_t dictionary) {
  return callNativeBoolArg(kDictionaryLoaded, static_cast<std::int32_t>(dictionary));
}

void startPair(PairedAnimationState& s, std::uint64_t now) {
  Vec4 first = positionOf(s.personA);
  float h = headingOf(s.personA);
  // An infinite heading would never leave the two loops below, and a NaN would spread into the
  // position.
  if (!std::isfinite(h)) h = 0.0f;
  while (h > kPi) h -= 2.0f * kPi;
  while (h < -kPi) h += 2.0f * kPi;
  // The cosine is the sine a quarter turn further on.
  float sine = fastSine(h), cosine = fastSine(h + kPi / 2.0f);
  // Turns the side and forward offsets into the first partner's direction. With forward 1 and side
  // 0, heading 0 gives a place 1 further along y, and a heading of a quarter turn gives 1 less
  // along x.
  Vec4 place{first.x + s.side * cosine - s.forward * sine, first.y + s.side * sine + s.forward * cosine, first.z, 0.0f};
  teleportTo(s.personB, place);
  // s.heading is in degrees and relative to the first partner: 180 adds about 3.14159 radians,
  // which makes the two face opposite ways.
  Native(kSetHeading).id(s.personB).real(h + s.heading / 57.29578f).run();
  startAnimation(blocks[0], s.personA, s.dictionaryA, s.clipA, s);
  startAnimation(blocks[1], s.personB, s.dictionaryB, s.clipB, s);
  s.pending = false;
  s.running = true;
  // A duration of 5000 ends the pair 5400 ms from now; a loop without a duration ends after 12 s.
  // With neither, 0 means that the frame work does not end it by time.
  s.endTime = s.duration > 0 ? now + static_cast<std::uint64_t>(s.duration) + kEndGraceMs
              : s.loop       ? now + kLoopEndMs
                             : 0;
  replyPaired(true, "");
}

}  // namespace

void pairedAnimationFrame() {
  PairedAnimationState& s = pairedAnimation();
  std::uint64_t now = driverState().frameStart;
  if (s.running) {
    if (s.endTime != 0 && now >= s.endTime) endPairedAnimation();
    return;
  }
  if (!s.pending) return;
  // Checked on every waiting frame, before the dictionaries are asked for.
  if (!entityExists(s.personA) || !entityExists(s.personB)) {
    s.pending = false;
    replyPaired(false, "someone left");
    return;
  }
  // Requested again on each waiting frame until both are loaded; a shared dictionary is requested
  // once per frame.
  callNativeShape13(kRequestDictionary, static_cast<std::int32_t>(s.dictionaryA));
  if (s.dictionaryB != s.dictionaryA) callNativeShape13(kRequestDictionary, static_cast<std::int32_t>(s.dictionaryB));
  if (loaded(s.dictionaryA) && loaded(s.dictionaryB)) {
    startPair(s, now);
    return;
  }
  // Tested after the load check, so dictionaries that are ready on a late frame still start the
  // pair.
  if (now > s.startDeadline) {
    s.pending = false;
    replyPaired(false, "the animation didn't load");
  }
}

void endPairedAnimation() {
  PairedAnimationState& s = pairedAnimation();
  // A pair that is still pending has no animation to stop, so only its flags are cleared.
  if (s.running && usable(kStopAnimation)) {
    const struct {
      const EntityId& person;
      std::uint32_t dictionary, clip;
    } partners[] = {{s.personA, s.dictionaryA, s.clipA}, {s.personB, s.dictionaryB, s.clipB}};
    // Each partner is tested alone, so one who has left does not keep the other in the animation.
    for (const auto& p : partners)
      if (!p.person.isZero() && entityExists(p.person))
        Native(kStopAnimation)
            .id(p.person)
            .integer(static_cast<std::int32_t>(p.dictionary))
            .integer(static_cast<std::int32_t>(p.clip))
            .real(-4.0f)
            .run();
  }
  s.pending = false;
  s.running = false;
}

}  // namespace corvane::plugin::game
