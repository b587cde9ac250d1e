#pragma once

namespace corvane::companions {

// Installs the meet-ups: the task that stages the meet-ups people planned and their chain store, the
// meeting blips with their task, hello steps and the game memory handler, and the MeetPlayer and
// PlanMeetup actions (the reply pipeline's action filter is the companions' port to the dialogue).
// Called from the companions' install.
void installMeetups();

}  // namespace corvane::companions
