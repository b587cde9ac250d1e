#pragma once
// The simulated game's image: a region the size of the supported build's image with its PE header and
// stamp, every signature row's bytes at its offset (plugin/world/game_build.h), the globals the plug-in
// reads and, behind each callable row, a fake of the game's function with the Windows x64 calling
// convention. The fakes keep what the game would show (help texts, titled messages, subtitles, blip names,
// the waypoint) and check what the plug-in wrote into the game's records; each can be made to fault for
// real. The game's objects (the UI queue, the subtitle and blip managers, entity records, component
// tables, shader blocks, appearance records) live in a heap region of their own, whose pages a test can
// turn guard or no-access (pages.h).
//
// One image at a time: the fakes answer for the image made last. Not thread-safe: the fakes run on the
// game thread, where the tests read what they kept.
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "common/link_args.h"
#include "plugin/world/game_build.h"

namespace corvane::simhost {

using plugin::world::build::SignatureRecord;

// The game functions the image fakes, each of which can be made to fault.
enum class Fake : int {
  ShowText,
  ClearKind,
  TitledCtor,
  TitledPush,
  Release,
  RequestDtor,
  SubtitleInit,
  SubtitleAdd,
  SubtitleRemove,
  BlipFromId,
  BlipSetName,
  BlipNameFromText,
  BlipNameFree,
  HandleToEntity,
  Skeleton,
  BoneIndex,
  Cash,
  Bank,
  Stash,
  Total,
  VehicleAppearance,
  ShaderParams,
  WaypointSet,
  Count
};

struct HelpText {
  std::string text;
  float seconds = 0;
  bool onQueue = false;  // given the game's UI queue
};
struct TitledMessage {
  std::string title, body;
  float seconds = 0;
  bool pushed = false;    // onto the game's UI queue, with the request the constructor built
  bool released = false;  // the request's owned object released through its own method, with 1
  bool tornDown = false;  // the destructor found the tear-down's writes (tables, zeroed words) and the release
};
struct Subtitle {
  std::string text;
  std::uint32_t milliseconds = 0;
  bool wellFormed = false;  // kind 7, the constant, the two words and the add flag as the game expects
  std::uint32_t number = 0;
};
struct WaypointCall {
  float x = 0, y = 0, z = 0, height = 0;
};

// An entity of the game's pools as the readers find it.
struct EntitySpec {
  link::EntityId id;
  bool person = true;          // pool kind 3; a vehicle's is 2
  std::uint32_t slot = 1;      // slot index in its pool (1 to 0x1FFFF)
  std::uint32_t matchKey = 0;  // the key record's word at 0x21C (0: no key record)
  // The person's outfit keys, reached through the component tables by layout (-1: none there).
  std::int32_t layout = -1;
  std::uint32_t keyA = 0, keyC = 0;
  bool shader = false;  // a shader record whose block holds the tint
  float tint[3] = {};
  bool appearance = false;  // a vehicle appearance record
  std::uint8_t rgb[3] = {};
  std::uint8_t variation = 0;
  std::vector<std::uint32_t> components{};  // the appearance record's component items, by part hash
};

// A bone record as the game keeps it: rotation quaternion (x, y, z, w), position (and one more float), scale.
struct Bone {
  float rotation[4] = {0, 0, 0, 1};
  float position[4] = {};
  float scale[4] = {1, 1, 1, 0};
};
static_assert(sizeof(Bone) == 48);

// A person's skeleton as the face-rig functions find it, one entry of the bone-id table per bone. A
// parent must come after its children in the table (the game's tables count up to the parent).
struct SkeletonSpec {
  std::vector<std::uint32_t> boneIds;  // per entry: the game's bone id the conversion function looks up
  std::vector<std::int32_t> parents;   // per entry: the parent's entry, -1 for none
  std::vector<Bone> locals;            // per entry (bone index = entry): the local pose
  int tables = 2;                      // parent tables the entries are split over
  std::int32_t searchCount = 0;        // the third count of the record
};

// A small face: the lips and tongue below the jaw (entry 3), the head and the root above it.
SkeletonSpec standardFace();
inline constexpr int kStandardJaw = 3;

struct ImageOptions {
  std::size_t size = 0xC000000;  // reaches past the highest global of the build
  // False on a module's own pages (the wine host): the loader's header stays, only its stamp is written.
  bool writeHeader = true;
  std::uint32_t stamp = plugin::world::build::kImageStamp;
};

class GameImage {
 public:
  // An image in a region of its own.
  explicit GameImage(const ImageOptions& options = {});
  // An image on pages that exist already (a loaded module's), size bytes from base.
  GameImage(std::uintptr_t base, const ImageOptions& options);
  ~GameImage();
  GameImage(const GameImage&) = delete;
  GameImage& operator=(const GameImage&) = delete;

  std::uintptr_t base() const { return base_; }
  std::size_t size() const { return size_; }

  // Changes the last compared byte of the row, so that its check fails (a call would not reach the fake).
  void breakRow(const SignatureRecord& row);
  void writeBytes(std::uint32_t offset, std::initializer_list<std::uint8_t> bytes);
  // A 64-bit global at image base + offset (0 empties it).
  void setGlobal(std::uint32_t offset, std::uint64_t value);
  // The fake faults on every call from the next one on (off: never again); or once it has run calls times.
  void makeFault(Fake fake, bool on = true);
  void makeFaultAfter(Fake fake, int calls);
  int calls(Fake fake) const { return calls_[static_cast<int>(fake)]; }
  // The fakes entered so far, in order.
  const std::vector<Fake>& called() const { return called_; }

  std::uintptr_t uiQueue() const { return queue_; }
  std::uintptr_t subtitleManager() const { return subtitleManager_; }
  std::uintptr_t blipManager() const { return blipManager_; }
  std::uintptr_t waypointManager() const { return waypointManager_; }

  // A blip record that answers for handle but carries held at 0x140 and hidden at 0x14A. Without one, every
  // handle has a record of its own.
  void setBlip(std::uint32_t handle, std::uint32_t held, std::uint8_t hidden);
  void addEntity(const EntitySpec& entity);
  // The entity's game record, 0 for an unknown id.
  std::uintptr_t entityRecord(const link::EntityId& id) const;

  // Gives the person (an entity of its own when it has none) a new skeleton: the record, the bone memory
  // with the local poses and the model-space poses their parents give, the id table and parent tables.
  // Answers the skeleton record.
  std::uintptr_t setSkeleton(const link::EntityId& id, const SkeletonSpec& spec);
  // The skeleton record of an entity record, 0 for none.
  std::uintptr_t skeletonOf(std::uintptr_t entityRecord) const;
  // The bone-id table entry of the game's bone id in a skeleton, -1 when none.
  std::int32_t skeletonEntry(std::uintptr_t skeleton, std::uint32_t boneId) const;
  // The person's local and model-space bone records of an entry (the game's pose, changed in place).
  Bone* localBone(const link::EntityId& id, int entry);
  Bone* globalBone(const link::EntityId& id, int entry);

  // Memory of the game's heap, zeroed; on pages of its own when asked (so that a test can turn them).
  std::uintptr_t allocate(std::size_t size, bool ownPages = false);

  // What the fakes saw and answer.
  std::vector<HelpText> helpTexts;
  std::vector<std::int32_t> clearedKinds;
  std::vector<TitledMessage> titled;
  std::vector<Subtitle> subtitles;
  std::vector<std::uint32_t> removedSubtitles;
  std::map<std::uint32_t, std::string> blipNames;
  int blipNamesFreed = 0;
  std::vector<WaypointCall> waypoints;
  std::function<void(float x, float y, float z)> onWaypoint;
  std::uint64_t wallet[4] = {};  // cash, bank, stash, total

  // For the fakes.
  static GameImage* active();
  void enter(Fake fake);
  TitledMessage& pendingTitled() { return pending_; }
  std::uintptr_t ownedObject() const { return owned_; }
  std::uintptr_t blipRecord(std::uint32_t handle);
  // Where the record's position block puts the blip (x, y, z).
  std::array<float, 3> blipPosition(std::uint32_t handle);
  std::uintptr_t appearanceOf(std::uint32_t poolHandle) const;
  std::uintptr_t shaderBlockOf(std::uintptr_t shaderRecord) const;

 private:
  void build(const ImageOptions& options);
  void writeRow(const SignatureRecord& row, const void* fake);
  void commit(std::uintptr_t address, std::size_t length);
  void placeOutfit(const EntitySpec& entity);

  struct Entity {
    EntitySpec spec;
    std::uintptr_t record = 0, shaderRecord = 0, shaderBlock = 0, appearance = 0;
  };

  std::uintptr_t base_ = 0;
  std::size_t size_ = 0;
  bool ownRegion_ = false;
  std::uintptr_t heap_ = 0, heapUsed_ = 0, heapCommitted_ = 0;
  std::uintptr_t faultPage_ = 0;
  int calls_[static_cast<int>(Fake::Count)] = {};
  int faultAfter_[static_cast<int>(Fake::Count)];  // -1: never
  std::vector<Fake> called_;
  std::uintptr_t queue_ = 0, subtitleManager_ = 0, blipManager_ = 0, waypointManager_ = 0;
  std::uintptr_t owned_ = 0, releaseTable_ = 0;
  TitledMessage pending_;
  std::uintptr_t componentTable_ = 0, componentPools_[3] = {};
  std::uint32_t nextComponentEntry_ = 1;
  std::map<std::uint32_t, std::uintptr_t> blips_;
  std::map<std::pair<std::uint64_t, std::uint64_t>, Entity> entities_;
  struct Skeleton {
    std::uintptr_t record = 0, bones = 0;
    SkeletonSpec spec;
  };
  std::map<std::uintptr_t, Skeleton> skeletons_;  // by entity record: its current skeleton
};

}  // namespace corvane::simhost
