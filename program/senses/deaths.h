#pragma once
// Deaths seen in the game: a persistent character set to stay dead is marked deceased with its cause and
// mourned (the event, memories, the narrator, bystanders, the phone thread, a notice); and every death near
// the player's companions is gathered for 2.5 s into one batch that the companion nearest the player
// reacts to aloud, while every companion that saw it remembers it.
#include <string>

namespace corvane::senses {

// A person died where the game's camera saw it. Waits for nothing but the store's save; the snapshot
// comparison runs it on a task of its own. Nothing for a person without a CVID, one already deceased, or
// one that is not set to stay dead (its own persist_after_death wins over the setting).
void onPedDied(const std::string& id, bool byPlayer, double x, double y, double z);

// Queues a death for the companions; the first of a batch sets its time 2.5 s later on the injected
// clock. Any task; never waits.
void companionsSeeDeath(const std::string& id);
// On every snapshot: once the waiting batch's time has come, it is told in a task of its own. The batch
// waits on the snapshots rather than in a sleeping task, so that it is told while the game plays.
void checkCompanionDeaths();
// Turns the queued batch into the companions' memories and one reaction.
void flushCompanionDeaths();

}  // namespace corvane::senses
