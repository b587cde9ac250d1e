#pragma once
// The simulated game world: a player, people, vehicles, the game clock and the weather, and the natives
// that read and change them. A native is one entry of the table in natives.cpp and one small function;
// everything else of the simulated host stays as it is when a native is added.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/link_args.h"
#include "plugin/host/host_table.h"

namespace corvane::simhost {

using link::EntityId;

struct Position {
  float x = 0, y = 0, z = 0;
};

// How long a person just created or placed settles: the plug-in repeats its settle steps on such a person
// for 3 s after a spawn and 4 s after a placement.
inline constexpr std::uint64_t kSettleMs = 4000;

struct Person {
  EntityId id;
  std::uint32_t model = 0;  // name hash of the model
  Position position;
  float heading = 0;  // degrees
  int health = 200;
  bool dead = false;
  // Added for the world sampler: the body, what the person does and the vehicle the person sits in.
  int maxHealth = 200;
  bool male = true;
  bool human = true;
  float speed = 0;  // metres per second on foot
  bool armed = false;
  std::uint32_t weapon = 0;
  bool inCombat = false;
  EntityId vehicle{};      // zero id: on foot
  EntityId lastVehicle{};  // the last vehicle the person used
  int seat = -1;           // -1 the driver's seat
  bool phoneOut = false;
  std::uint32_t group = 0;  // relationship-group hash
  // Added for the plug-in's commands: what the person carries, says and does.
  std::vector<std::uint32_t> weapons{};  // weapon hashes carried
  bool talking = false;                  // the game's talking behaviour plays (from the talk natives to the stop)
  float speechVolume = 1.0f;             // of the person's own game speech
  bool painSounds = true;
  std::string saying{};  // the game speech line said last (empty once stopped)
  std::uint32_t speechParams = 0;
  std::uint32_t scenario = 0;        // the scenario played in place, 0 for none
  std::uint32_t storyCharacter = 0;  // a story character's hash; 0 for everybody else
  // Added for game control: the task the person was given, carried out by World::step on the clock,
  // and the states the task, group, attribute, presence and weapon natives keep.
  enum class Task { None, GoTo, Follow, Flee, Fight, Stand, Wander, Cower, HandsUp, Enter };
  Task task = Task::None;
  EntityId taskTarget{};  // whom the task goes to, follows, flees or fights; zero: taskPoint
  Position taskPoint{};
  Position followOffset{};      // right, forward of the leader
  float taskSpeed = 0;          // metres per second while moving
  float stopDistance = 0;       // metres from the goal where the move ends
  std::uint64_t taskUntil = 0;  // clock ms when a timed task or activity ends; 0: no end
  EntityId combatTarget{};      // zero while fighting: the player
  EntityId lookingAt{};
  std::uint64_t lookUntil = 0;
  bool keepTask = false;
  bool blockEvents = false;
  bool keptByPlugin = false;
  bool ragdoll = false;
  bool shooting = false;
  bool hidden = false;  // gone "inside"
  bool frozen = false;
  bool noCollision = false;
  bool propKnocked = false;
  int presence = 1;
  int settles = 0;                  // settle steps since the last presence change
  std::uint64_t settlingUntil = 0;  // clock ms: a person just created or placed settles until then
  int relation = 3;                 // toward the player, 0 to 5
  int wanted = 0;                   // the player's wanted level
  std::int32_t weaponSetting = 0;
  int weaponSteps = 0;  // single deferred weapon steps taken
  std::uint32_t defaultGroup = 0;
  std::map<std::uint32_t, int> groupRelations{};
  std::map<int, bool> attributes{};
  EntityId gameGroup{};  // the game group the person is in; zero: none
  EntityId damagedBy{};
  EntityId attachedTo{};
  int combatRange = 0;
  // Added for the game voices and faces: the game's own speech, the facial clip and the paired animation
  // the person plays.
  std::uint64_t speakingUntil = 0;                 // clock ms; the person talks in the game until then
  std::uint32_t lineHash = 0;                      // name hash of the line said last
  int speechResets = 0;                            // calls of the speech reset native
  std::uint32_t faceClip = 0, faceDictionary = 0;  // the facial clip played last
  // The scripted animation started last, as read from its 144-byte block; wellFormed when every other
  // byte of the block held what the game expects.
  std::uint32_t animDictionary = 0, animClip = 0;
  std::int32_t animDuration = 0;
  bool animLoop = false, animWellFormed = false, animPlaying = false;
  float animStopBlend = 0;  // the blend the stop native was given
  // Added for the companions: a person stuck whatever its task, the nudges it got, where it rides on the
  // entity it is attached to, the player's stealth and settle moments (the start answered once).
  bool stuck = false;
  int nudges = 0;
  int enterSeat = 0;  // the seat an enter task takes
  Position attachOffset{};
  bool stealth = false;
  bool settleStarts = false;
  bool settleGoesOn = false;
  // Added for spawning, driving and weapons: the cartridges by weapon, where the person fired last.
  std::map<std::uint32_t, int> ammo{};
  Position shotAt{};
  int shots = 0;
};

struct Vehicle {
  EntityId id;
  // The model key as the entity-model query answers it; a create keeps all 64 bits of the key it was
  // given, and the nearest-vehicle query matches the low half (the name hash).
  std::uint64_t model = 0;
  Position position;
  float heading = 0;
  EntityId driver;  // zero id: nobody
  // Added for the world sampler.
  float speed = 0;
  float engine = 1.0f;  // engine and body health as fractions
  float body = 1.0f;
  float tank = 60.0f, fuel = 45.0f;
  int vehicleClass = 1;
  bool engineRunning = false;
  bool stolen = false;
  // Added for the plug-in's commands.
  bool windowDown[4] = {};
  int lights = 0;  // 0 as the game likes, 1 forced off, 2 forced on
  // Added for the scenarios of the world's small happenings.
  bool siren = false;
  // Added for the companions: the passenger seats (1 to 15 as the game answers).
  int passengerSeats = 3;
  // Added for spawning, driving and weapons: the tint, the timed vehicle action given last.
  std::int32_t tint[3] = {};
  std::int32_t action = 0, actionMs = 0;
  // Added for the rides and car looks: the parts on each slot (slot key -> part value, a missing slot
  // answers 0), whether the look can be read and the car is ready for fitting, what fitting gave it.
  std::map<std::uint32_t, std::uint32_t> parts{};
  bool lookReadable = true;
  bool fitReady = true;
  std::vector<std::uint32_t> fitted{};  // part values fitted, in order
  std::uint32_t policePreset = 0;
  std::vector<std::uint32_t> policeParts{};  // police parts added, in order
  int tints = 0;                             // tint calls
};

// A create the game took and makes appear at its point later.
struct PendingCreate {
  bool vehicle = false;
  std::uint64_t model = 0;
  Position at;
  float heading = 0;
  std::uint64_t dueAt = 0;  // clock ms
};

// A wall between two points of the ground: nobody sees through it.
struct Wall {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// What the plug-in's commands change or ask on the map and in the game's UI.
struct RoadNode {
  Position at;
  float heading = 0;
};
struct InteriorArea {
  Position centre;
  float radius = 0;
  std::int32_t id = 0;
};
struct Blip {
  std::int32_t handle = 0;
  std::uint32_t sprite = 0;
  Position at;
  std::uint32_t colour = 0;
  std::uint32_t label = 0;  // the hash of the text label that names it; 0: none
};
struct ListMenu {
  std::vector<std::uint32_t> items;  // label hashes, in order
  std::int32_t selected = -1;
  bool shown = false;
};
struct Hint {
  std::string title, body;
  float seconds = 0;
};
struct MapWaypoint {
  bool active = false;
  Position at;
};

// An interaction prompt the plug-in made on a person; the player uses it with usePrompt.
struct InteractionPrompt {
  std::uint32_t handle = 0;
  EntityId person;
  std::string text;
  bool active = false;
  bool used = false;  // the game reports it used until it is removed
};

struct GameClock {
  int hour = 12;
  int minute = 0;
  int dayOfWeek = 3, day = 17, month = 5, year = 2026;
};

// The camera, the game timer and the readiness natives of the simulated game.
struct Camera {
  Position position{100.0f, 195.0f, 32.0f};
  Position rotation;  // radians
};

// A seat or activity point people can be sent to use.
struct ActivityPoint {
  Position at;
  std::uint32_t scenario = 0;
};

struct World {
  Person player;
  std::vector<Person> people;
  std::vector<Vehicle> vehicles;
  GameClock clock;
  std::string weather = "CLEAR";
  Camera camera;
  std::uint32_t weatherPrev = 0x36a83d84u, weatherNext = 0x36a83d84u;  // name hashes
  float rain = 0.0f;
  // The game timer follows the host's clock unless frozen (a paused game).
  bool timerFrozen = false;
  std::int32_t frozenTimer = 0;
  bool controlOn = true;
  // What the camera's probe hits: an entity (zero id: the ground at lookAt) or, when lookHit is false,
  // nothing (the sky).
  bool lookHit = false;
  EntityId lookEntity;
  Position lookAt;
  // The memory the nearby-list natives hand out: the game's list layout, rebuilt at every call.
  std::vector<std::uint64_t> peopleListMemory, vehicleListMemory;
  // The game's lists as scratch memory that the next native of another kind overwrites: the entries a
  // list native handed out read as zero once any other native ran.
  bool listsLastOneCall = false;
  // Added for the plug-in's commands: the map, the game's UI and the radio.
  MapWaypoint waypoint;
  std::vector<RoadNode> roadNodes;
  std::vector<InteriorArea> interiors;
  std::vector<std::uint32_t> animDictionaries;  // hashes of the dictionaries the game has
  std::vector<Blip> blips;
  std::int32_t nextBlip = 1;
  std::vector<std::uint32_t> refusedSprites;  // sprites the game makes no blip with
  ListMenu menu;
  std::map<std::uint32_t, std::string> textLabels;  // label hash -> the text given to it
  int radioStation = 0;
  std::vector<Hint> hints;  // what the host's hint box showed
  // Added for game control.
  EntityId playerGroup{0x0000000400000001ull, 0x00000000000000d1ull};  // the player's game group
  std::vector<EntityId> groups;                                        // game groups the plug-in created
  std::vector<ActivityPoint> activityPoints;
  EntityId playerAim{};  // whom the player aims at; zero: nobody
  // Added for the game's UI: the interaction prompts and the controls pressed in the current frame
  // (emptied by step, so a control counts in one frame).
  std::vector<InteractionPrompt> prompts;
  std::uint32_t nextPrompt = 1;
  std::vector<std::uint32_t> controlsPressed;
  InteractionPrompt* findPrompt(std::uint32_t handle);
  // The player uses the prompt on the person; false when none is up there.
  bool usePrompt(const EntityId& person);
  // Added for the game voices and faces: a played game line lasts this long; an animation dictionary the
  // plug-in asks for loads this long after its first request (loadedDictionaries: hash -> clock ms).
  std::uint64_t lineMs = 2000;
  std::uint64_t dictionaryLoadMs = 0;
  std::map<std::uint32_t, std::uint64_t> loadedDictionaries;
  // Added for the companions.
  std::vector<Wall> walls;
  // Added for spawning, driving and weapons: DOVU's create natives and the model streaming they need.
  // A model loads modelLoadMs after its first request; the vehicle queue answers "busy" (0) to its next
  // vehicleQueueBusy calls; a taken create shows its entity createShowMs later, or never while
  // createShowsNothing; the answers of taken creates are personCreateAnswer and vehicleCreateAnswer.
  std::uint64_t modelLoadMs = 0;
  std::map<std::uint64_t, std::uint64_t> modelRequests;
  std::vector<std::uint64_t> modelsReleased;
  int vehicleQueueBusy = 0;
  std::int32_t personCreateAnswer = 1, vehicleCreateAnswer = 1;
  std::uint64_t createShowMs = 0;
  bool createShowsNothing = false;
  std::vector<PendingCreate> creating;
  EntityId missionVehicle{};  // the vehicle the game names as the mission's; zero: none
  // Added for the rides and car looks: the slot each part value fits (value -> slot key), the radio's
  // station count, the controls held down over frames (unlike controlsPressed), the script threads
  // running (their name hashes in the game's order) and the enumeration's place.
  std::map<std::uint32_t, std::uint32_t> partSlots;
  int radioStations = 20;
  std::vector<std::uint32_t> controlsHeld;
  std::vector<std::uint32_t> scriptThreads;
  std::size_t scriptCursor = 0;
  // Added for the scenes: the people the "drop" step took out of the game for good.
  std::uint64_t peopleDropped = 0;
  // Added for the whole scenes: the metres a second a follow task moves at, by its pace (walk 1, run 2,
  // sprint 3; the pace number times 1.5 unless a scene sets the game's own).
  float paceSpeeds[4] = {0.0f, 1.5f, 3.0f, 4.5f};

  // Carries every person's task on by ms of the clock (now: the clock after the step).
  void step(std::uint64_t ms, std::uint64_t now);

  // Adds a person or a vehicle with the next free id at a position; answers its id.
  EntityId addPerson(Position at);
  EntityId addVehicle(Position at);
  // Seats the person in the vehicle (seat -1: driver); a zero vehicle id gets the person out.
  void seat(const EntityId& person, const EntityId& vehicle, int seatIndex);
  // The game's own seat changes: the person taken in through the driver's door (whoever drove is pushed
  // out to stand beside the car), or thrown out of the seat to stand 2 m beside the car.
  void takeInThroughDriversDoor(const EntityId& person, const EntityId& vehicle);
  void throwOut(const EntityId& person);

  // A small town: the player, three people around and two cars.
  static World standard();

  // The person or vehicle with this id, or nullptr. An id that addPerson or addVehicle made names its
  // place in the list, which is tried first; any other id is searched for.
  Person* findPerson(const EntityId& id);
  Vehicle* findVehicle(const EntityId& id);
  bool exists(const EntityId& id);
  Position positionOf(const EntityId& id);
  // False when a wall stands between the two points on the ground.
  bool inSight(const Position& a, const Position& b) const;
  // The interior id of the area holding the point; 0 outdoors.
  std::int32_t interiorAt(const Position& at) const;
};

// Typed access to one call block: arguments in slot order, the result written in the host's encoding.
class NativeArgs {
 public:
  explicit NativeArgs(plugin::NativeCallBlock& block) : block_(block) {}
  std::uint32_t count() const { return block_.count; }
  std::uint64_t u64(int slot) const;
  std::int32_t i32(int slot) const;
  float f32(int slot) const;
  EntityId id(int slot) const;      // two slots
  Position vector(int slot) const;  // two slots: x and y, then z and a zero
  const char* text(int slot) const;

  void returnBool(bool value);
  void returnInt(std::int32_t value);
  void returnU64(std::uint64_t value);
  void returnFloat(float value);
  void returnId(const EntityId& id);
  void returnVector(const Position& p);

 private:
  plugin::NativeCallBlock& block_;
};

// A native answers a status (0 = done) and writes its result into the block.
using NativeHandler = std::int32_t (*)(World&, NativeArgs&);

struct WorldNative {
  std::uint64_t hash;
  const char* name;  // what the host's hash-by-name entry answers for; may be empty
  NativeHandler handler;
};

// Every native the simulated world knows.
const std::vector<WorldNative>& worldNatives();
// The natives of the world sampler (sampling_natives.cpp); they win over a world native of the same hash.
const std::vector<WorldNative>& samplingNatives();
// The natives the plug-in's commands call (command_natives.cpp), and the host's own by name.
const std::vector<WorldNative>& commandNatives();
// The natives of game control's tasks, groups and attributes (task_natives.cpp).
const std::vector<WorldNative>& taskNatives();
// The natives of the game's UI: prompts, the screen projection's neighbours, controls (ui_natives.cpp).
const std::vector<WorldNative>& uiNatives();
// The natives of the game's own voices, facial clips and paired animations (voice_natives.cpp).
const std::vector<WorldNative>& voiceNatives();
// The natives the companions' upkeep asks and gives (companion_natives.cpp).
const std::vector<WorldNative>& companionNatives();
// The natives of spawning, driving and weapons (driving_natives.cpp).
const std::vector<WorldNative>& drivingNatives();
// The natives of the rides and car looks: the waypoint, part slots and fitting, police parts, the radio
// and the script threads (ride_natives.cpp).
const std::vector<WorldNative>& rideNatives();
// Through a hash index built at the first call; nullptr for a native the world does not know.
const WorldNative* findNative(std::uint64_t hash);
const WorldNative* findNativeByName(std::string_view name);

}  // namespace corvane::simhost
