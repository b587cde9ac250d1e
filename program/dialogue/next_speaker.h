#pragma once
// After a line spoken aloud: who answers it, if anyone. Fixed rules first (the person spoken to answers;
// bystanders pass tests of chance, company, familiarity, closeness and floors), then the decision model
// among those left, with "nobody" always an answer. The chosen reply runs inside the same speech turn.
#include <memory>
#include <string>
#include <string_view>

#include "program/link/snapshot.h"

namespace corvane::dialogue {

struct SpeechTurn;

// The work of a continuation turn: picks the next speaker after lastSpeaker said line to lastTarget
// ("player", a person's id, or empty for nobody in particular) and runs that person's reply at depth.
// Runs on the turn's task; does nothing when no decision model is usable or nobody is left.
void nextSpeakerT(const std::string& lastSpeaker, const std::string& lastTarget, const std::string& line, int depth,
                  const std::shared_ptr<SpeechTurn>& turn);

// The id of the living human that the ped faces within maxDistance (a 35 degree cone, at least 0.3 m
// away; the nearest, a later one on a tie), or "".
std::string npcFacing(const SnapshotPtr& world, std::string_view pedId, double maxDistance);

// Whether two points are on different floors: more than 1.2 m apart in height, and the height more
// than 0.3 times the horizontal distance.
bool otherFloor(double x1, double y1, double z1, double x2, double y2, double z2);

}  // namespace corvane::dialogue
