#pragma once
// The romance plug-in's tests: the plug-in switched on, people in a world with a game clock, a random
// source that answers scripted draws first, and readers of what the program showed and said.
#include <deque>
#include <fstream>

#include "program/base/random.h"
#include "program/dialogue/turns.h"
#include "program/events/bus.h"
#include "program/memory/relations.h"
#include "program/plugins/hearts.h"
#include "program/ui/state.h"
#include "tests/program/plugins/plugins_fixture.h"

namespace corvane::plugins::test {

// Scripted draws first (as randomUnit or randomBelow read them), then a seeded sequence.
class ScriptedRandom final : public Random {
 public:
  std::uint64_t next() override {
    std::lock_guard lock(mutex_);
    if (script_.empty()) return rest_.next();
    auto v = script_.front();
    script_.pop_front();
    return v;
  }
  // A draw that randomUnit reads as u.
  void unit(double u) { push(static_cast<std::uint64_t>(u * 0x1.0p53) << 11); }
  // A draw that randomBelow(n) and randomBetween read as the k-th value.
  void below(std::uint64_t k) { push(k); }
  void clear() {
    std::lock_guard lock(mutex_);
    script_.clear();
  }
  void push(std::uint64_t v) {
    std::lock_guard lock(mutex_);
    script_.push_back(v);
  }

 private:
  std::mutex mutex_;  // guards script_ and rest_
  std::deque<std::uint64_t> script_;
  SeededRandom rest_{7};
};

struct Body {
  int n;
  double x, y = 0;
  bool follower = false, inpv = false, veh = false;
};

class HeartsTest : public PluginsTest {
 protected:
  void SetUp() override {
    PluginsTest::SetUp();
    setRandom(&random_);
    switchPlugin("hearts", true);
  }
  void TearDown() override {
    (void)corvane::test::waitUntil([] { return backgroundRunning() == 0; });
    PluginsTest::TearDown();
    setRandom(nullptr);
  }

  // The world: the player at (px, py) with these people, the game clock at day d (January 2026) hh:mm.
  void world(const std::vector<Body>& people, int day = 5, int hour = 12, int minute = 0, double px = 0, double py = 0,
             const std::vector<std::vector<std::string>>& buddies = {}) {
    SnapshotLine line;
    line.ms(++ms_)
        .focused()
        .clock(hour, minute, 1, day, 0, 2026)
        .player(SnapPlayer().id(std::string(kPlayerId)).at(px, py, 0).male())
        .people();
    for (const Body& b : people)
      line.person(
          SnapPerson(entity(b.n)).human().at(b.x, b.y, 0).follower(b.follower).set("inpv", b.inpv).inVehicle(b.veh));
    if (!buddies.empty()) line.set("buddies", buddies);
    handleGameLine(line.line());
  }
  // Makes the record of person n (in the current world), with a name and an age; its store key.
  static std::string meet(int n, const std::string& name, std::int64_t age = 30) {
    npcs::getNPC(entity(n));
    npcs::withNPC(entity(n), [&](npcs::NPC& npc) {
      npc.Name = name;
      npc.Age = age;
    });
    return npcs::npcSnapshot(entity(n)).Key;
  }
  static HrtPair& set(const std::string& a, const std::string& b, const std::string& status) {
    HeartsLock held;
    return hrtSet(held.state(), a, b, status, "");
  }
  static std::optional<HrtPair> couple(const std::string& a, const std::string& b) {
    HeartsLock held;
    auto it = held.state().Pairs.find(hrtPairKey(a, b));
    if (it == held.state().Pairs.end()) return std::nullopt;
    return it->second;
  }
  static double affection(const std::string& key) {
    HeartsLock held;
    return held.state().Pairs.at(hrtPairKey(key, "player")).Affection;
  }
  template <class Change>
  static void change(const std::string& a, const std::string& b, Change&& f) {
    HeartsLock held;
    f(held.state().Pairs.at(hrtPairKey(a, b)));
  }
  // One run of the tick, 3 s after the last.
  static void tick() {
    using namespace std::chrono_literals;
    testClock().advance(3s);
    PluginPtr self = pluginByID("hearts");
    self->Tick(*self);
  }
  // The cards the game UI put on the HUD, as "title: text".
  static std::vector<std::string> cards() {
    auto& s = ui::uiState();
    std::lock_guard lock(s.mutex);
    std::vector<std::string> out;
    for (const auto& n : s.feedNotes) out.push_back(n.title + ": " + n.text);
    return out;
  }
  static bool carded(const std::string& line) {
    auto all = cards();
    return std::find(all.begin(), all.end(), line) != all.end();
  }
  static std::vector<std::string> memories(const std::string& key) {
    std::vector<std::string> out;
    for (auto& m : npcs::npcSnapshot(key).Memories) out.push_back(m.substr(m.find(": ") + 2));
    return out;
  }
  static std::vector<std::string> waitingTurns() {
    std::vector<std::string> out;
    Json status = dialogue::turnsStatus();
    if (status["waiting"].is_null()) return out;
    for (const auto& w : status["waiting"]) out.push_back(w["text"].get<std::string>());
    return out;
  }
  // Every event of these types dispatched since the stream began, as "type: text".
  std::vector<std::string> drained(events::EventStream& stream) {
    while (auto ev = stream->tryPop())
      if ((*ev)->Type == "relationship_changed" || (*ev)->Type == "affair_revealed")
        seen_.push_back((*ev)->Type + ": " + (*ev)->Text);
    return seen_;
  }
  static void know(const std::string& a, const std::string& b, double familiarity, double affinity) {
    (void)memory::bumpRelation(a, b, "", familiarity, affinity);
  }
  static std::string fileText() {
    std::ifstream in(hrtFile(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  ScriptedRandom random_;
  std::int64_t ms_ = 1000;
  std::vector<std::string> seen_;
};

}  // namespace corvane::plugins::test
