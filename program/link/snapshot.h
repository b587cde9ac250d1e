#pragma once
// The world picture the plug-in sends several times a second ("snap" lines): the player, the camera,
// the game clock and weather, and the people and vehicles around. A published Snapshot is immutable:
// readers keep the shared pointer they got and read it without a lock.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/error.h"
#include "program/base/clock.h"
#include "program/base/signal.h"
#include "program/base/jsonfields.h"

namespace corvane {

// The player's id inside command fields.
inline constexpr std::string_view kPlayerId = "00000000000000000000000000000000";

struct VehInfo {
  std::string ID;
  std::string MK;
  double X = 0, Y = 0, Z = 0;
  double Sp = 0;
  std::string Drv;
  bool Mine = false;
  std::optional<std::int64_t> Cls;
  std::int64_t Pax = 0;
  std::optional<bool> Eng;
  bool Siren = false;
  std::optional<double> HP;  // a fraction of full; above 1.5 it is a percentage
  bool Park = false;
  bool Lights = false;
  std::optional<std::int64_t> Lock;

  static constexpr auto jsonFields() {
    return std::tuple{field("id", &VehInfo::ID),    field("mk", &VehInfo::MK),     field("x", &VehInfo::X),
                      field("y", &VehInfo::Y),      field("z", &VehInfo::Z),       field("sp", &VehInfo::Sp),
                      field("drv", &VehInfo::Drv),  field("mine", &VehInfo::Mine), field("cls", &VehInfo::Cls),
                      field("pax", &VehInfo::Pax),  field("eng", &VehInfo::Eng),   field("siren", &VehInfo::Siren),
                      field("hp", &VehInfo::HP),    field("park", &VehInfo::Park), field("lights", &VehInfo::Lights),
                      field("lock", &VehInfo::Lock)};
  }
};

struct Look {
  std::int64_t T = 0;  // 1 a person, 2 a vehicle, 3 an object
  std::string ID;
  std::string MK;
  double X = 0, Y = 0, Z = 0;
  double D = 0;

  static constexpr auto jsonFields() {
    return std::tuple{field("t", &Look::T), field("id", &Look::ID), field("mk", &Look::MK), field("x", &Look::X),
                      field("y", &Look::Y), field("z", &Look::Z),   field("d", &Look::D)};
  }
};

struct VehCare {
  std::string ID;
  bool In = false;
  std::optional<double> Fuel;
  std::optional<double> EH;
  std::optional<double> BH;
  std::int64_t Paint = 0;

  static constexpr auto jsonFields() {
    return std::tuple{field("id", &VehCare::ID), field("in", &VehCare::In), field("fuel", &VehCare::Fuel),
                      field("eh", &VehCare::EH), field("bh", &VehCare::BH), field("paint", &VehCare::Paint)};
  }
};

struct Player {
  std::string ID;
  double X = 0, Y = 0, Z = 0;
  double H = 0;
  std::int64_t HP = 0, MaxHP = 0;
  std::int64_t Wanted = 0;
  bool Veh = false;
  double Speed = 0;
  bool Armed = false, Shooting = false, Combat = false;
  std::int64_t Interior = 0;
  bool Male = false;
  std::int64_t Model = 0;
  std::string Aim;
  std::int64_t Grp = 0;
  std::int64_t PC = 0;
  std::int64_t Outfit = 0;
  std::int64_t Street = 0, Cross = 0;
  std::string MK;
  std::int64_t VehModel = 0;
  bool Phone = false, Stealth = false, Conv = false;
  bool VCol = false, VBO = false, VRoll = false, VFire = false;
  std::optional<double> VEng;
  std::int64_t Wpn = 0;
  std::int64_t Radio = 0;
  bool AnySp = false;
  std::string MV;
  std::string Foot;
  std::optional<VehInfo> VInfo;
  std::optional<Look> LookAt;
  std::string VMK;
  std::optional<VehCare> VCare;
  bool Drv = false;
  std::string Carry;
  bool JKD = false, Arr = false, PDead = false;
  std::optional<std::int64_t> SRel;
  bool SBroken = false;
  std::int64_t STJ = 0, STL = 0;
  std::int64_t VFlat = 0, VDoors = 0;
  std::optional<bool> VStl;
  std::optional<std::int64_t> Cash, Bank, Stash, WTot;

  static constexpr auto jsonFields() {
    return std::tuple{field("id", &Player::ID),         field("x", &Player::X),
                      field("y", &Player::Y),           field("z", &Player::Z),
                      field("h", &Player::H),           field("hp", &Player::HP),
                      field("maxhp", &Player::MaxHP),   field("wanted", &Player::Wanted),
                      field("veh", &Player::Veh),       field("speed", &Player::Speed),
                      field("armed", &Player::Armed),   field("shooting", &Player::Shooting),
                      field("combat", &Player::Combat), field("interior", &Player::Interior),
                      field("male", &Player::Male),     field("model", &Player::Model),
                      field("aim", &Player::Aim),       field("grp", &Player::Grp),
                      field("pc", &Player::PC),         field("outfit", &Player::Outfit),
                      field("street", &Player::Street), field("cross", &Player::Cross),
                      field("mk", &Player::MK),         field("vehmodel", &Player::VehModel),
                      field("phone", &Player::Phone),   field("stealth", &Player::Stealth),
                      field("conv", &Player::Conv),     field("vcol", &Player::VCol),
                      field("vbo", &Player::VBO),       field("vroll", &Player::VRoll),
                      field("vfire", &Player::VFire),   field("veng", &Player::VEng),
                      field("wpn", &Player::Wpn),       field("radio", &Player::Radio),
                      field("anysp", &Player::AnySp),   field("mv", &Player::MV),
                      field("foot", &Player::Foot),     field("vinfo", &Player::VInfo),
                      field("look", &Player::LookAt),   field("vmk", &Player::VMK),
                      field("vcare", &Player::VCare),   field("drv", &Player::Drv),
                      field("carry", &Player::Carry),   field("jkd", &Player::JKD),
                      field("arr", &Player::Arr),       field("pdead", &Player::PDead),
                      field("srel", &Player::SRel),     field("sbroken", &Player::SBroken),
                      field("stj", &Player::STJ),       field("stl", &Player::STL),
                      field("vflat", &Player::VFlat),   field("vdoors", &Player::VDoors),
                      field("vstl", &Player::VStl),     field("cash", &Player::Cash),
                      field("bank", &Player::Bank),     field("stash", &Player::Stash),
                      field("wtot", &Player::WTot)};
  }
};

struct Ped {
  std::string ID;
  double X = 0, Y = 0, Z = 0, H = 0;
  std::int64_t Model = 0;
  bool Male = false, Human = false;
  std::int64_t HP = 0;
  bool Dead = false;
  std::int64_t DS = 0;  // the game's dying state; 4 is down but not dead
  bool Veh = false;
  bool Combat = false, Flee = false, Shoot = false, Armed = false;
  bool Ragdoll = false, Dmg = false, Wrp = false;
  std::int64_t Rel = 0;
  std::int64_t Voice = 0;
  std::int64_t Grp = 0;
  std::int64_t PC = 0;
  bool Scen = false;
  std::int64_t Cash = 0;
  bool Follower = false, Guard = false;
  std::string MK;
  bool Prot = false;
  std::optional<std::int64_t> Int;
  std::optional<bool> Open;
  std::optional<bool> Sees;
  std::string Tgt;
  std::int64_t Scnt = 0;
  double VS = 0;
  bool InPV = false;
  bool BO = false, HN = false, VF = false, VR = false, VC = false;
  bool Bike = false, HitV = false;
  std::int64_t Pop = 0;
  std::string VMK;
  bool Drv = false, Ph = false, Conv = false;
  std::string MV, Foot;
  bool Aimg = false, Mel = false, Stun = false;
  std::int64_t Wpn = 0;
  bool Wat = false;
  std::string Gix;
  std::optional<bool> LOS;
  std::optional<bool> Thr;
  std::optional<double> SX, SY;
  // Not in the message: set when DS was 4 (down, not dead).
  bool Down = false;

  static constexpr auto jsonFields() {
    return std::tuple{field("id", &Ped::ID),
                      field("x", &Ped::X),
                      field("y", &Ped::Y),
                      field("z", &Ped::Z),
                      field("h", &Ped::H),
                      field("model", &Ped::Model),
                      field("male", &Ped::Male),
                      field("human", &Ped::Human),
                      field("hp", &Ped::HP),
                      field("dead", &Ped::Dead),
                      field("ds", &Ped::DS),
                      field("veh", &Ped::Veh),
                      field("combat", &Ped::Combat),
                      field("flee", &Ped::Flee),
                      field("shoot", &Ped::Shoot),
                      field("armed", &Ped::Armed),
                      field("ragdoll", &Ped::Ragdoll),
                      field("dmg", &Ped::Dmg),
                      field("wrp", &Ped::Wrp),
                      field("rel", &Ped::Rel),
                      field("voice", &Ped::Voice),
                      field("grp", &Ped::Grp),
                      field("pc", &Ped::PC),
                      field("scen", &Ped::Scen),
                      field("cash", &Ped::Cash),
                      field("follower", &Ped::Follower),
                      field("guard", &Ped::Guard),
                      field("mk", &Ped::MK),
                      field("prot", &Ped::Prot),
                      field("int", &Ped::Int),
                      field("open", &Ped::Open),
                      field("sees", &Ped::Sees),
                      field("tgt", &Ped::Tgt),
                      field("scnt", &Ped::Scnt),
                      field("vs", &Ped::VS),
                      field("inpv", &Ped::InPV),
                      field("bo", &Ped::BO),
                      field("hn", &Ped::HN),
                      field("vf", &Ped::VF),
                      field("vr", &Ped::VR),
                      field("vc", &Ped::VC),
                      field("bike", &Ped::Bike),
                      field("hitv", &Ped::HitV),
                      field("pop", &Ped::Pop),
                      field("vmk", &Ped::VMK),
                      field("drv", &Ped::Drv),
                      field("ph", &Ped::Ph),
                      field("conv", &Ped::Conv),
                      field("mv", &Ped::MV),
                      field("foot", &Ped::Foot),
                      field("aimg", &Ped::Aimg),
                      field("mel", &Ped::Mel),
                      field("stun", &Ped::Stun),
                      field("wpn", &Ped::Wpn),
                      field("wat", &Ped::Wat),
                      field("gix", &Ped::Gix),
                      field("los", &Ped::LOS),
                      field("thr", &Ped::Thr),
                      field("sx", &Ped::SX),
                      field("sy", &Ped::SY)};
  }
};

struct Camera {
  double X = 0, Y = 0, Z = 0;
  double RX = 0, RY = 0, RZ = 0;  // degrees; RZ is the heading

  static constexpr auto jsonFields() {
    return std::tuple{field("x", &Camera::X),   field("y", &Camera::Y),   field("z", &Camera::Z),
                      field("rx", &Camera::RX), field("ry", &Camera::RY), field("rz", &Camera::RZ)};
  }
};

struct GameClock {
  std::int64_t H = 0, M = 0, DOW = 0, Day = 0, Mon = 0, Yr = 0;

  static constexpr auto jsonFields() {
    return std::tuple{field("h", &GameClock::H),     field("m", &GameClock::M),     field("dow", &GameClock::DOW),
                      field("day", &GameClock::Day), field("mon", &GameClock::Mon), field("yr", &GameClock::Yr)};
  }
};

struct Weather {
  std::int64_t Prev = 0, Next = 0;
  std::optional<double> Mix;   // from 0.5 on, Next is the current weather
  std::optional<double> Rain;  // below 0.05 is dry

  static constexpr auto jsonFields() {
    return std::tuple{field("prev", &Weather::Prev), field("next", &Weather::Next), field("mix", &Weather::Mix),
                      field("rain", &Weather::Rain)};
  }
};

struct Snapshot {
  std::int64_t MS = 0;             // the plug-in's monotonic milliseconds
  std::optional<std::int64_t> GT;  // the game's timer; stops while the game is paused
  std::optional<bool> FG;          // the game window has the focus
  Player PlayerState;
  Camera Cam;
  GameClock Clock;
  Weather WeatherState;
  bool Explosion = false;
  std::vector<Ped> Peds;
  std::vector<VehInfo> Vehs;
  std::vector<std::vector<std::string>> Buddies;  // pairs of entity ids
  // Not in the message: when the program parsed it (wall clock of clock()).
  SystemTime ReceivedAt{};
  // The line's type key ("snap"), read with the fields so that the line is read once.
  std::string Type;

  static constexpr auto jsonFields() {
    return std::tuple{field("ms", &Snapshot::MS),
                      field("gt", &Snapshot::GT),
                      field("fg", &Snapshot::FG),
                      field("player", &Snapshot::PlayerState),
                      field("cam", &Snapshot::Cam),
                      field("clock", &Snapshot::Clock),
                      field("weather", &Snapshot::WeatherState),
                      field("explosion", &Snapshot::Explosion),
                      field("peds", &Snapshot::Peds),
                      field("vehs", &Snapshot::Vehs),
                      field("buddies", &Snapshot::Buddies)};
  }

  // The person with exactly that id, or nullptr. The pointer lives as long as the snapshot.
  const Ped* ped(std::string_view id) const;
};

using SnapshotPtr = std::shared_ptr<const Snapshot>;

// The current world picture, or nullptr before the first snapshot. A reference fetch under the read
// side of the game lock: cheap, callable from any task, many times a second.
SnapshotPtr currentWorld();

// Decodes a parsed "snap" object; the error text of the first value of a wrong type.
Result<Snapshot> decodeSnapshot(const LineJson& j);
// Decodes a line straight into a snapshot, with the rules of decodeSnapshot and its "t" key in Type;
// nothing when the line is not a clean snapshot (bad syntax, a value of a wrong type, a key named
// twice), which the tree decoder then decides.
std::optional<Snapshot> decodeSnapshotLine(std::string_view line);
// Parses one "snap" line.
Result<Snapshot> parseSnapshot(std::string_view line);

// The person the player addresses: the aimed-at living person, else the living human within range
// (metres) with the lowest score (2.2 - facing) x distance. Nothing when none.
std::optional<Ped> pickTarget(const SnapshotPtr& snapshot, double range);

// Whether an id names the player ("", "player" or 32 zeros).
bool isPlayerId(std::string_view id);

// The game clock's hour of the latest snapshot, readable without the game lock (-1 before the first).
int snapshotHour();

// Handles one parsed "snap" line on the line consumer: parse, fix up, publish, tell the observers.
// False (and a log line) when the line does not decode as a snapshot.
bool acceptSnapshot(const LineJson& j);
// The same for a snapshot decoded from its line (decodeSnapshotLine).
void acceptSnapshot(Snapshot snapshot);

// The order in which the later subsystems look at every snapshot (the rank of their listener).
enum class SnapshotObserver { ObserveNPCs, TrackTogether, DetectEvents, AmbientWatch, UiOnSnapshot, HeldTexts };

// The snapshot's registration points (a part of the program), filled by later areas' install steps.
struct SnapshotPoints {
  // Every new snapshot with the one it replaced, on the line consumer after publication, outside the
  // game lock; listeners connect ranked by SnapshotObserver.
  Signal<SnapshotPtr, SnapshotPtr> observers;
};
SnapshotPoints& snapshotPoints();

}  // namespace corvane
