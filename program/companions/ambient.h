#pragma once
// The short scenes of people going about their day near the player: a person brought in for a cameo
// steps aside and mutters, takes a call, is out with a friend or runs into someone it knows, then
// wanders off; and someone whose usual day says it should be elsewhere heads off there, saying so.
//
// Chance comes from the program's random source. Nothing here holds a lock while it waits.
#include <string>

#include "program/link/snapshot.h"

namespace corvane::companions {

// The kinds of an ambient scene.
enum class SceneKind { SelfTalk = 0, PhoneCall = 1, WithFriend = 2, RunsInto = 3 };

// The callers of a phone-call scene.
inline constexpr const char* kSceneCallers[] = {
    "their partner", "their mom",      "a friend",   "their boss", "someone who owes them money",
    "their sister",  "their landlord", "a coworker", "their ex"};

// The kind of a scene: self-talk, a call or a friend at a third each; with someone known around, at
// even odds running into them instead.
SceneKind pickSceneKind(bool someoneKnown);

// The person (store key, entity at x, y) lives its scene beside the player: 1.5 s, an approach of at
// most 25 s, the words or the Game Master's scene, and 50 s later it wanders off. Blocks for all of it:
// a task of its own.
void ambientScene(const std::string& key, const std::string& entity, double x, double y);

// One person around the player, on foot, whose entry of the usual day lies 120 m to 6 km away, heads
// there and says so; whether one did. Returns at once (the travel and the words run elsewhere).
bool inRoutine(const Snapshot& world);

}  // namespace corvane::companions
