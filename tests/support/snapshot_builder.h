#pragma once
// The game's "snap" line built from what a test says the scene is: the player, the people and the
// vehicles around, the game's clock and weather. Only the fields a test sets are in the line, so that the
// program reads exactly what a hand-written line of the same fields gave it.
//
//   handleGameLine(SnapshotLine().ms(1).player(SnapPlayer().at(10, 20, 3))
//                      .person(SnapPerson(entity(1)).human().at(12, 20)).line());
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace corvane::test {

// The setters that a person, the player and a vehicle share; set() writes any other field of the line
// under its own key.
template <class Self>
struct SnapFields {
  nlohmann::ordered_json fields = nlohmann::ordered_json::object();

  Self& set(const std::string& key, nlohmann::ordered_json value) {
    fields[key] = std::move(value);
    return static_cast<Self&>(*this);
  }
  Self& id(const std::string& value) { return set("id", value); }
  // The position in metres; a height or a y left out is 0, as the program reads a missing one.
  Self& at(double x, double y = 0, double z = 0) {
    set("x", x);
    set("y", y);
    return set("z", z);
  }
  Self& heading(double degrees) { return set("h", degrees); }
  Self& hp(long long value) { return set("hp", value); }
  Self& male(bool on = true) { return set("male", on); }
  Self& armed(bool on = true) { return set("armed", on); }
  Self& model(long long hash) { return set("model", hash); }
  // The model as the plug-in writes it, a hex key ("mk").
  Self& modelKey(const std::string& key) { return set("mk", key); }
};

// One of the people around ("peds").
struct SnapPerson : SnapFields<SnapPerson> {
  explicit SnapPerson(const std::string& entity) { id(entity); }
  SnapPerson& human(bool on = true) { return set("human", on); }
  SnapPerson& dead(bool on = true) { return set("dead", on); }
  SnapPerson& combat(bool on = true) { return set("combat", on); }
  SnapPerson& inVehicle(bool on = true) { return set("veh", on); }
  SnapPerson& driving(bool on = true) { return set("drv", on); }
  SnapPerson& relationship(long long rel) { return set("rel", rel); }
  SnapPerson& follower(bool on = true) { return set("follower", on); }
  SnapPerson& guard(bool on = true) { return set("guard", on); }
  // How the person moves ("mv": "still", "walk" ...).
  SnapPerson& movement(const std::string& kind) { return set("mv", kind); }
  // The plug-in moved the person within the last 8 s ("wrp"): a fall or a hit then is not their own.
  SnapPerson& movedByPlugin(bool on = true) { return set("wrp", on); }
  SnapPerson& hitByVehicle(bool on = true) { return set("hitv", on); }
  // The vehicle the person is in: riding in the player's ("inpv"), a bike ("bike"), its model key
  // ("vmk"), its speed in m/s ("vs"), the horn ("hn"), a burnout ("bo"), on fire ("vf"), rolled over ("vr").
  SnapPerson& inPlayersVehicle(bool on = true) { return set("inpv", on); }
  SnapPerson& onBike(bool on = true) { return set("bike", on); }
  SnapPerson& vehicleModel(const std::string& key) { return set("vmk", key); }
  SnapPerson& vehicleSpeed(double metresPerSecond) { return set("vs", metresPerSecond); }
  SnapPerson& horn(bool on = true) { return set("hn", on); }
  SnapPerson& burnout(bool on = true) { return set("bo", on); }
  SnapPerson& vehicleOnFire(bool on = true) { return set("vf", on); }
  SnapPerson& rolledOver(bool on = true) { return set("vr", on); }
};

// The care readings of the player's vehicle ("vcare"); a reading left out is one the game did not give.
struct SnapCare {
  nlohmann::ordered_json fields = nlohmann::ordered_json::object();

  explicit SnapCare(const std::string& vehicle) { set("id", vehicle); }
  SnapCare& set(const std::string& key, nlohmann::ordered_json value) {
    fields[key] = std::move(value);
    return *this;
  }
  // The player sits in this vehicle ("in").
  SnapCare& inside(bool on = true) { return set("in", on); }
  // The tank, the engine ("eh") and the body ("bh") as fractions of full; the paint's colour code.
  SnapCare& fuel(double fraction) { return set("fuel", fraction); }
  SnapCare& engine(double fraction) { return set("eh", fraction); }
  SnapCare& body(double fraction) { return set("bh", fraction); }
  SnapCare& paint(long long code) { return set("paint", code); }
};

// The player ("player").
struct SnapPlayer : SnapFields<SnapPlayer> {
  SnapPlayer& inVehicle(bool on = true) { return set("veh", on); }
  SnapPlayer& driving(bool on = true) { return set("drv", on); }
  SnapPlayer& combat(bool on = true) { return set("combat", on); }
  SnapPlayer& interior(long long id) { return set("interior", id); }
  SnapPlayer& wanted(long long stars) { return set("wanted", stars); }
  SnapPlayer& maxHp(long long value) { return set("maxhp", value); }
  // The speed in m/s, in a vehicle or on foot.
  SnapPlayer& speed(double metresPerSecond) { return set("speed", metresPerSecond); }
  // The player's vehicle: its model key ("vmk"), a collision ("vcol"), a burnout ("vbo"), rolled over
  // ("vroll"), on fire ("vfire"), the engine's health as the game counts it ("veng", not a fraction).
  SnapPlayer& vehicleModel(const std::string& key) { return set("vmk", key); }
  SnapPlayer& collided(bool on = true) { return set("vcol", on); }
  SnapPlayer& burnout(bool on = true) { return set("vbo", on); }
  SnapPlayer& rolledOver(bool on = true) { return set("vroll", on); }
  SnapPlayer& vehicleOnFire(bool on = true) { return set("vfire", on); }
  SnapPlayer& engineHealth(double value) { return set("veng", value); }
  // The vehicle's health in its description ("vinfo"): a fraction of full, above 1.5 a percentage.
  SnapPlayer& vehicleHealth(double value) {
    fields["vinfo"]["hp"] = value;
    return *this;
  }
  SnapPlayer& care(const SnapCare& readings) { return set("vcare", readings.fields); }
};

// One of the vehicles around ("vehs").
struct SnapVehicle : SnapFields<SnapVehicle> {
  explicit SnapVehicle(const std::string& entity) { id(entity); }
  // The entity id of the person at the wheel.
  SnapVehicle& driver(const std::string& entity) { return set("drv", entity); }
};

// One snapshot line.
class SnapshotLine {
 public:
  SnapshotLine() { fields_["t"] = "snap"; }
  // The plug-in's milliseconds ("ms"), the game's timer ("gt"), the window's focus ("fg").
  SnapshotLine& ms(long long value) { return set("ms", value); }
  SnapshotLine& gameTimer(long long value) { return set("gt", value); }
  SnapshotLine& focused(bool on = true) { return set("fg", on); }
  SnapshotLine& player(const SnapPlayer& player) { return set("player", player.fields); }
  // The game's clock ("clock"): the hour and minute, with the date where the test needs one.
  SnapshotLine& clock(long long hour, long long minute) { return set("clock", {{"h", hour}, {"m", minute}}); }
  SnapshotLine& clock(long long hour, long long minute, long long weekday, long long day, long long month,
                      long long year) {
    return set("clock", {{"h", hour}, {"m", minute}, {"dow", weekday}, {"day", day}, {"mon", month}, {"yr", year}});
  }
  // The camera's position ("cam"); its angles, where a test needs them, through set().
  SnapshotLine& camera(double x, double y, double z) { return set("cam", {{"x", x}, {"y", y}, {"z", z}}); }
  // Adds a person; people() with none says there is nobody around ("peds":[]).
  SnapshotLine& person(const SnapPerson& person) {
    people();
    fields_["peds"].push_back(person.fields);
    return *this;
  }
  SnapshotLine& people() {
    if (!fields_.contains("peds")) fields_["peds"] = nlohmann::ordered_json::array();
    return *this;
  }
  // Adds a vehicle; vehicles() with none says there is no vehicle around ("vehs":[]).
  SnapshotLine& vehicle(const SnapVehicle& vehicle) {
    vehicles();
    fields_["vehs"].push_back(vehicle.fields);
    return *this;
  }
  SnapshotLine& vehicles() {
    if (!fields_.contains("vehs")) fields_["vehs"] = nlohmann::ordered_json::array();
    return *this;
  }
  // Any other field of the line ("clock", "weather", "explosion" ...).
  SnapshotLine& set(const std::string& key, nlohmann::ordered_json value) {
    fields_[key] = std::move(value);
    return *this;
  }
  std::string line() const { return fields_.dump(); }

 private:
  nlohmann::ordered_json fields_ = nlohmann::ordered_json::object();
};

}  // namespace corvane::test
