#pragma once
// Scenario files for the simulated host: one step per line, run in order on the host's game thread.
//
//   # a comment; blank lines are skipped
//   natives 0|1           the answer to the "natives" capability query
//   frames N              runs N frames
//   advance MS            moves the clock by MS milliseconds
//   status HASH N         the native HASH answers status N from now on
//   fault HASH            the native HASH faults from now on
//   hang HASH             the native HASH never returns (the game freezes inside it)
//   normal HASH           the native HASH answers from the world again
//   call HASH [ARG...]    calls HASH through the plug-in's native exports with 64-bit arguments
//   expect-log TEXT       fails unless a line of the host log contains TEXT
//   no-people             empties the world of people and vehicles (the player stays)
//   person X Y Z          adds a person at whole metres X, Y, Z
//   vehicle X Y Z         adds a vehicle at whole metres X, Y, Z
//   drop P                the P-th person (from 1) leaves the game for good (later people move up one)
//   move P X Y Z          the P-th person is at whole metres X, Y, Z now (far off: out of the snapshot, still
//                         in the game)
//   player-walk X Y Z     the player has walked to whole metres X, Y, Z
//   enter N               the player drives the N-th vehicle (from 1); "leave" gets out
//   freeze 0|1            the game timer stands still (a paused game) or runs
//   phone 0|1             the player holds the phone out
//   drive P V             the P-th person (from 1) drives the V-th vehicle (from 1)
//   group P HASH          the P-th person (from 1) belongs to the relationship group HASH (a name hash)
//   control 0|1           the player has control (0: a loading or cut scene, the game is not ready)
//   script HASH           the game runs a script thread of the name hash HASH from now on
//   look N                the camera looks at the N-th person (from 1); 0: at the sky
//   look-car V            the camera looks at the V-th vehicle (from 1)
//   waypoint X Y Z        the map waypoint is set at whole metres X, Y, Z; "waypoint-off" clears it
//   keydown VK / keyup VK the player presses or lets go of the key VK (a virtual key)
//   key VK                the player presses and lets go of the key VK
//   speak TEXT            the player says TEXT into the microphone (espeak-ng's voice, 16 kHz mono): every
//                         recording opened from now on hears it from its start, as the microphone.wav of
//                         the runtime folder, which the program's microphone on this desktop plays
//   type TEXT             the player types TEXT (letters, digits, ! @ # $ % ^ & * ( ), / and spaces)
//   expect-hud TEXT       fails unless the HUD draw list the plug-in holds contains TEXT
//   wait-hud MS TEXT      runs frames in real time until the HUD draw list holds TEXT (fails after MS)
//   hud FILE              writes the HUD draw list the plug-in holds to FILE
//   front 0|1             another program's window is in front (0) or the game's (1)
//   weather HASH RAIN     the weather (a name hash) now and coming, and the rain in per cent
//   run MS                runs frames in real time for MS milliseconds (a timeline: steps after it come
//                         that much later, while the plug-in and the program work)
//   echo TEXT             prints "[scenario] TEXT" (a mark for a check that follows the timeline)
//   pair X Y Z            two people standing together at whole metres X, Y, Z, 3 m apart, face to face
//   animal X Y Z          a dog at whole metres X, Y, Z
//   walk P MPS            the P-th person (from 1) walks at MPS metres a second (0: stands)
//   scenario P HASH       the P-th person starts the scenario HASH (0: stops)
//   speed V MPS           the V-th vehicle (from 1) goes at MPS metres a second
//   siren V 0|1           the V-th vehicle's siren
//   window V I 0|1        the V-th vehicle's window I (0 the driver's, to 3) rolled down (1) or up (0)
//   wall X1 Y1 X2 Y2      a wall on the ground between the two points: nobody sees through it
//   interior X Y Z R ID   an interior numbered ID within R metres of X, Y, Z
//   road X Y Z H          a road point at X, Y, Z whose lane runs towards heading H (degrees)
//   camera X Y Z          the game's camera at whole metres X, Y, Z (behind the player is seen from it)
//   stealth 0|1           the player sneaks
//   settle [0|1]          the player settles (sits or leans) on the spot; 0: only for a moment
//   stuck P 0|1           the P-th person (from 1) cannot move whatever its task
//   kill P                the P-th person dies
//   shoot P 0|1           the P-th person (0: the player) fires a gun, or stops
//   wait-talk MS P        runs frames in real time until the P-th person (0: anyone) talks in the game (fails
//                         after MS)
//   wait-quiet MS P       runs frames in real time until the P-th person (0: everyone) no longer talks in the
//                         game (fails after MS)
//   fight P Q             the P-th person fights the Q-th (0: the player)
//   ride P V S            the P-th person sits in the V-th vehicle on the passenger seat S (from 0)
//   seats V N             the V-th vehicle has N passenger seats
//   class V C             the V-th vehicle is of the class C (14 a boat, 15 and 16 aircraft)
//   player-seat V S       the player sits in the V-th vehicle on the passenger seat S
//   use-prompt P          the player uses the interaction prompt on the P-th person (fails when none is up)
//   wait-prompt MS P TEXT runs frames in real time until an interaction prompt on the P-th person beginning
//                         with TEXT is up (fails after MS)
//   expect-prompt P TEXT  fails unless an interaction prompt on the P-th person is up and begins with TEXT
//   expect-hint TEXT      fails unless the game's help message showed a text holding TEXT
//   expect-blips N        fails unless the map holds exactly N blips
// Waits on the world, frames running in real time, failing the step when the seconds pass first:
//   await-log S TEXT      a new line of the host log contains TEXT
//   await-hud S TEXT      the HUD draw list the plug-in holds contains TEXT
//   press-until VK S TEXT presses the key VK every 2 s until the HUD draw list contains TEXT
//   await-prompt P S TEXT an interaction prompt beginning with TEXT is up on the P-th person
//   await-person P STATE S the P-th person follows the player on foot (follows), is a passenger of the
//                         player's vehicle (rides), stands on the spot on foot (stands) or is out of any
//                         vehicle (on-foot), or on foot within 10 m of the player (near); the person may
//                         come into the game meanwhile
// And for the whole scenes:
//   pace W R S            a follow task moves at W, R or S tenths of a metre a second at a walk, run or sprint
//   clock H M             the game clock reads H:M
//   player-go X Y Z MPS   the player goes on foot to whole metres X, Y, Z at MPS metres a second, in real time;
//                         prints how far each person following the player at the start ever was from the
//                         player, over the whole way and over its second half; "[scenario] the player is
//                         halfway (D of W m)" marks the halfway point as it is passed
//   where P               prints how far the P-th person is from the player and what it does
//   await-help S TEXT     the game's help text shows TEXT, shown since the plug-in last connected to the
//                         program (a program started again shows its own), frames running in real time
//   await-notice S TEXT   the same, or a notice with TEXT that the game's UI scripts were asked to show (where
//                         the game's script host runs them, notices go there instead of the help text)
// With the game's script host (runScenario's third argument):
//   ui-pick N             the player takes option N of the entry the game's UI showed last (0: none)
//   ui-refuse TEXT        the game's UI refuses the next entry with the reason TEXT
//   expect-ui TEXT        fails unless something the game's UI was asked to do holds TEXT
//   game-phone 0|1        the game's own phone is out (its phone app can draw), or put away
//   set-setting L=V       the player changes the settings page's row labelled L to V (a toggle 1 or 0, a
//                         slider's number, a choice's index from 1)
//
// HASH and ARG are decimal or 0x-prefixed hexadecimal.
#include <csignal>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tools/simhost/sim_host.h"

namespace corvane::simhost {

struct ScenarioResult {
  bool ok = true;
  std::vector<std::string> errors;  // "line N: ..." for each failed or unreadable step, also printed as it failed
  int steps = 0;                    // the steps taken (a stopped scenario skips the rest)
};

class ScriptHost;

// Where "speak" leaves what the player said; the simulated host removes it when it closes.
std::filesystem::path microphoneClip();

ScenarioResult runScenario(SimHost& host, std::string_view text, ScriptHost* scripts = nullptr);

// Set from a signal handler to end a running scenario at its next frame or step: the steps left are
// skipped, so a closed game does not wait out a scene's long waits.
inline volatile std::sig_atomic_t scenarioStopped = 0;

}  // namespace corvane::simhost
