// The companion pack in a program with every area installed on a fresh folder: its triggers seeded once
// by the trigger loader, its supervisor on the manual clock starting the real script under the system's
// python3 (a copy that finds another one running exits at once), the dashboard's switch, the checked uv
// download, and the script against the real server: registered, following the stream, answering a
// district change on the bus and judging a spoken line by its loudness as well as its words.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/error.h"
#include "program/areas.h"
#include "program/base/clock.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/config/config.h"
#include "program/events/bus.h"
#include "program/events/trigger.h"
#include "program/link/game_state.h"
#include "program/plugins/almanac.h"
#include "platform/audio_memory.h"
#include "program/speech/local/pocket.h"
#include "program/speech/local/stt.h"
#include "program/speech/local/transfer.h"
#include "program/speech/playback.h"
#include "program/speech/wav.h"
#include "program/templates/decorators.h"
#include "program/web/http.h"
#include "program/web/modapi/mods.h"
#include "program/web/server.h"
#include "tests/support/background_view.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"
#include "tools/speech-standins/file_server.h"

namespace corvane::plugins {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The Part's table of the fifteen triggers: event, response, audience, radius, on, chance, cooldown, priority.
struct PackTrigger {
  std::string name, event, response, scope;
  double radius;
  bool on;
  double chance, cooldown;
  int priority;
};
const std::vector<PackTrigger> kPack = {
    {"leonida_area_roadtrip", "area_change", "npc_dialogue", "followers", 0, false, 0.65, 240, 2},
    {"leonida_brawl_crowd", "fight", "npc_dialogue", "nearby", 18, false, 0.50, 75, 2},
    {"leonida_brawl_rivalry_bio", "fight", "dynamic_bio_update", "target", 0, false, 0.75, 300, 2},
    {"leonida_car_respray_heat", "car_resprayed", "npc_dialogue", "followers", 0, true, 0.80, 120, 2},
    {"leonida_chase_bond_bio", "wanted_lost", "dynamic_bio_update", "followers", 0, true, 1.0, 600, 2},
    {"leonida_district_arrival", "district_change", "npc_dialogue", "followers", 0, false, 0.35, 180, 1},
    {"leonida_explosion_panic", "explosion", "npc_dialogue", "nearby", 30, false, 0.65, 60, 3},
    {"leonida_gas_stop_banter", "car_refueled", "npc_dialogue", "followers", 0, true, 0.70, 180, 1},
    {"leonida_player_hurt_companion", "player_hurt", "npc_dialogue", "followers", 0, true, 0.45, 60, 2},
    {"leonida_police_called_memory", "police_called", "persistent_generic", "nearby", 25, true, 1.0, 60, 2},
    {"leonida_robbery_witness", "robbery", "npc_thought", "nearby", 22, true, 0.85, 45, 2},
    {"leonida_walked_inside_comment", "walked_inside", "npc_dialogue", "followers", 0, true, 0.40, 180, 1},
    {"leonida_wanted_lost_relief", "wanted_lost", "npc_dialogue", "followers", 0, true, 0.85, 120, 2},
    {"leonida_weather_shift", "weather_change", "npc_dialogue", "nearby", 15, false, 0.30, 300, 1},
    {"leonida_witness_inner_monologue", "assault", "npc_thought", "nearby", 20, true, 0.65, 90, 2},
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The log lines since this test began (the recent-log ring outlives a test) that hold text.
std::string testMark;
int logCount(std::string_view text) {
  int n = 0;
  for (const auto& line : recentLog()) {
    if (line.find(testMark) != std::string::npos) n = 0;
    else n += line.find(text) != std::string::npos;
  }
  return n;
}

// A running process whose command line holds text: its arguments, folder and environment.
struct Seen {
  int pid = 0;
  std::vector<std::string> arguments;
  fs::path folder;
  std::vector<std::string> environment;
};
// A file of /proc: empty when its process ended while it was read (any process here may end at any time).
std::string procText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string out;
  char buffer[4096];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) out.append(buffer, static_cast<std::size_t>(in.gcount()));
  return in.bad() ? std::string() : out;
}
std::optional<Seen> processWith(const std::string& text) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline = procText(entry.path() / "cmdline");
    if (cmdline.find(text) == std::string::npos) continue;
    Seen seen;
    seen.pid = std::stoi(name);
    for (std::size_t start = 0; start < cmdline.size();) {
      std::size_t end = cmdline.find('\0', start);
      if (end == std::string::npos) end = cmdline.size();
      seen.arguments.push_back(cmdline.substr(start, end - start));
      start = end + 1;
    }
    std::error_code ec;
    seen.folder = fs::read_symlink(entry.path() / "cwd", ec);
    std::string env = procText(entry.path() / "environ");
    for (std::size_t start = 0; start < env.size();) {
      std::size_t end = env.find('\0', start);
      if (end == std::string::npos) end = env.size();
      seen.environment.push_back(env.substr(start, end - start));
      start = end + 1;
    }
    return seen;
  }
  return std::nullopt;
}

class Almanac : public ::testing::Test {
 protected:
  void SetUp() override {
    // The script's once-per-computer lock lives in the runtime folder: this test's own.
    fs::create_directories(folder / "run");
    ::setenv("CORVANE_RUNTIME_DIR", (folder / "run").c_str(), 1);
    setClock(&manual);
    program.setFolder(folder.path());
    loadConfig(folder.path());
    installAreas(program);
    almanacRunner().viaUV = false;
    testMark = "test begins in " + folder.path().string();
    logLine(testMark);
  }
  void TearDown() override {
    stopAlmanac();
    program.stop();
    setClock(nullptr);
    releaseLock();
  }

  // Another copy of the pack "runs": the lock is held, so every started script exits at once.
  void holdLock() {
    lockFd = ::open((folder / "run/sunbelt_almanac.lock").c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(lockFd, 0);
    ASSERT_EQ(::flock(lockFd, LOCK_EX | LOCK_NB), 0);
  }
  void releaseLock() {
    if (lockFd >= 0) ::close(lockFd);
    lockFd = -1;
  }

  void supervise() {
    supervisor = corvane::test::startWatchedTask(program, "runAlmanac", [](std::stop_token stop) { runAlmanac(stop); });
  }
  // Moves the clock once the supervisor sleeps, and waits until it sleeps again.
  void advance(Duration step) {
    ASSERT_TRUE(corvane::test::waitUntil([&] { return supervisor.parked(manual); }, 60s));
    manual.advance(step);
    ASSERT_TRUE(corvane::test::waitUntil([&] { return supervisor.parked(manual); }, 60s));
  }
  // The dashboard's route, through the program's route table.
  Json route(std::string_view method, std::string body = {}) {
    web::Routes routes = web::buildRouteTable();
    web::Request request = web::Request::make(method, "/api/fw/almanac", std::move(body));
    web::Reply reply;
    routes.dispatch(request, reply);
    lastStatus = reply.status();
    return Json::parse(reply.body(), nullptr, false);
  }
  // Waits for the end of the start that the log line numbered n announced.
  void waitForFailure(int n) {
    ASSERT_TRUE(corvane::test::waitUntil([&] { return logCount("Sunbelt Almanac started") >= n; }, 60s));
    ASSERT_TRUE(corvane::test::waitUntil(
        [&] {
          Json s = almanacStatus();
          return !s["running"].get<bool>() && !s["error"].get<std::string>().empty();
        },
        60s))
        << almanacStatus().dump();
  }
  static fs::path triggers() { return events::triggerFolder(); }
  std::string script() const { return (folder / "extras/sunbelt_almanac/sunbelt_almanac.py").string(); }

  ManualClock manual;
  Program program;
  corvane::test::WatchedTask supervisor;
  corvane::test::TempFolder folder{"almanac"};
  int lockFd = -1;
  int lastStatus = 0;
};

TEST_F(Almanac, TheFifteenTriggersAreSeededOnceAndLoad) {
  events::loadTriggers();
  ASSERT_TRUE(fs::exists(almanacMarker()));
  EXPECT_FALSE(readFile(almanacMarker()).empty());
  EXPECT_EQ(logCount("Sunbelt Almanac: 15 triggers added (Triggers page)"), 1);
  EXPECT_TRUE(events::triggerLoadErrors().empty());
  std::map<std::string, events::Trigger> loaded;
  for (auto& t : events::triggerList()) loaded[t.Name] = t;
  for (const PackTrigger& want : kPack) {
    SCOPED_TRACE(want.name);
    ASSERT_TRUE(loaded.contains(want.name));
    const events::Trigger& t = loaded[want.name];
    EXPECT_EQ(t.FileName, want.name + ".yaml");
    ASSERT_EQ(t.Criteria.size(), 1u);
    EXPECT_EQ(t.Criteria[0].EventType, want.event);
    EXPECT_EQ(t.Response.Type, want.response);
    EXPECT_EQ(t.Response.TargetScope, want.scope);
    EXPECT_EQ(t.Response.NearbyRadius, want.radius);
    EXPECT_EQ(t.Enabled, want.on);
    EXPECT_EQ(t.Probability.value_or(-1), want.chance);
    EXPECT_EQ(t.CooldownSeconds, want.cooldown);
    EXPECT_EQ(t.Priority, want.priority);
    EXPECT_FALSE(t.Description.empty());
    EXPECT_NE(t.Response.Content.find("{{"), std::string::npos) << "a template line with the event's fields";
  }
  // Only the chase needs two stars or more.
  ASSERT_EQ(loaded["leonida_chase_bond_bio"].Criteria[0].SchemaConditions.size(), 1u);
  EXPECT_EQ(loaded["leonida_chase_bond_bio"].Criteria[0].SchemaConditions[0].FieldPath, "stars");
  EXPECT_EQ(loaded["leonida_chase_bond_bio"].Criteria[0].SchemaConditions[0].Operator, "greater_equal");
  EXPECT_TRUE(loaded["leonida_wanted_lost_relief"].Criteria[0].SchemaConditions.empty());
  Json status = almanacStatus();
  EXPECT_EQ(status["triggers"], 15);
  EXPECT_EQ(status["triggers_on"], 9);
  // A second start with the marker in place writes nothing, even into an empty folder.
  for (const PackTrigger& t : kPack) fs::remove(triggers() / (t.name + ".yaml"));
  events::loadTriggers();
  for (const PackTrigger& t : kPack) EXPECT_FALSE(fs::exists(triggers() / (t.name + ".yaml"))) << t.name;
  EXPECT_EQ(logCount("triggers added"), 1);
}

TEST_F(Almanac, AnEditedCopyStaysAndOnlyTheDeletedFileComesBack) {
  events::loadTriggers();
  const fs::path edited = triggers() / "leonida_weather_shift.yaml";
  const fs::path deleted = triggers() / "leonida_gas_stop_banter.yaml";
  const std::string builtin = readFile(deleted);
  std::string mine = readFile(edited);
  mine.replace(mine.find("enabled: false"), 14, "enabled: true");
  corvane::test::writeFile(edited, mine);
  fs::remove(deleted);
  fs::remove(almanacMarker());
  events::loadTriggers();
  EXPECT_EQ(readFile(edited), mine) << "the user's copy is never replaced";
  EXPECT_EQ(readFile(deleted), builtin);
  EXPECT_EQ(logCount("Sunbelt Almanac: 1 triggers added (Triggers page)"), 1) << "only the deleted file was written";
  EXPECT_TRUE(fs::exists(almanacMarker()));
  EXPECT_EQ(almanacStatus()["triggers_on"], 10);
}

TEST_F(Almanac, AScriptThatExitsAtOnceIsStartedThreeTimesThenLeftWithItsError) {
  holdLock();
  updateConfig([](Config& c) { c.Almanac = true; });
  supervise();
  advance(4s);
  EXPECT_EQ(logCount("Sunbelt Almanac started"), 0) << "the supervisor waits 5 s first";
  advance(1s);
  waitForFailure(1);
  for (int start = 2; start <= 3; ++start) {
    advance(9s);
    EXPECT_EQ(logCount("Sunbelt Almanac started"), start - 1) << "10 s apart";
    advance(1s);
    waitForFailure(start);
  }
  advance(10s);
  advance(10s);
  EXPECT_EQ(logCount("Sunbelt Almanac started"), 3) << "three failures: no fourth start";
  // The last four lines of runner.log, which holds the last start only.
  const std::string log = readFile(folder / "extras/sunbelt_almanac/runner.log");
  EXPECT_EQ(log.find("Sunbelt Almanac 2.0.0"), 0u);
  Json status = almanacStatus();
  EXPECT_EQ(status["error"],
            "the script stopped (exit status 3): Corvane folder: " + folder.path().string() +
                " | mod API: http://127.0.0.1:8080/api/v1 | another Sunbelt Almanac is already running on this "
                "computer | this copy ends");
  EXPECT_EQ(status["running"], false);
  EXPECT_EQ(status["on"], true);
  // The dashboard's switch starts the count again.
  releaseLock();
  Json on = route("POST", R"({"on": true})");
  EXPECT_EQ(lastStatus, 200);
  EXPECT_EQ(on["error"], "");
  advance(10s);
  EXPECT_TRUE(corvane::test::waitUntil([&] { return logCount("Sunbelt Almanac started") == 4; }, 60s));
}

TEST_F(Almanac, SwitchingOffStopsTheScriptAtOnceWithTheErrorCleared) {
  holdLock();
  updateConfig([](Config& c) { c.Almanac = true; });
  supervise();
  advance(5s);
  waitForFailure(1);
  releaseLock();
  advance(10s);  // the second start finds no other copy and keeps running
  ASSERT_TRUE(corvane::test::waitUntil([&] { return processWith(script()).has_value(); }, 60s));
  ASSERT_TRUE(corvane::test::waitUntil([&] { return almanacStatus()["running"].get<bool>(); }, 60s));
  const Seen seen = *processWith(script());
  // Debian's python3 with the script's own arguments, in the pack folder, in a process group of its own.
  EXPECT_EQ(seen.arguments,
            (std::vector<std::string>{"/usr/bin/python3", script(), "--corvane-dir", folder.path().string(),
                                      "--api-url", "http://127.0.0.1:8080/api/v1"}));
  EXPECT_EQ(seen.folder, fs::canonical(folder / "extras/sunbelt_almanac"));
  EXPECT_EQ(::getpgid(seen.pid), seen.pid);
  const std::set<std::string> environment(seen.environment.begin(), seen.environment.end());
  for (const std::string& variable :
       std::vector<std::string>{"PYTHONUNBUFFERED=1", "PYTHONIOENCODING=utf-8",
                                "UV_CACHE_DIR=" + (speech::pocketFolder() / "uv-cache").string(),
                                "UV_PYTHON_INSTALL_DIR=" + (speech::pocketFolder() / "python").string()})
    EXPECT_TRUE(environment.contains(variable)) << variable;
  EXPECT_EQ(readFile(folder / "extras/sunbelt_almanac/README.md").find("# Sunbelt Almanac"), 0u);

  Json off = route("POST", R"({"on": false})");
  EXPECT_EQ(lastStatus, 200);
  EXPECT_EQ(off["running"], false);
  EXPECT_EQ(off["on"], false);
  EXPECT_EQ(off["error"], "");
  EXPECT_FALSE(C()->Almanac);
  EXPECT_TRUE(corvane::test::waitUntil([&] { return !processWith(script()).has_value(); }, 60s)) << "killed at once";
  // Its end was asked for: no failure, no error.
  advance(10s);
  EXPECT_EQ(almanacStatus()["error"], "");
  EXPECT_EQ(logCount("Sunbelt Almanac started"), 2);
  // A body that does not decode changes nothing.
  EXPECT_EQ(route("POST", "{on")["error"], "bad request");
  EXPECT_EQ(lastStatus, 400);
  EXPECT_EQ(route("GET")["on"], false);
}

TEST_F(Almanac, ADamagedRunnerDownloadIsTheLastErrorAndNothingRuns) {
  corvane::test::TempFolder served{"served"};
  corvane::test::writeFile(served / "uv.zip", "not the archive that was pinned");
  tools::FileServer files{served.path()};
  speech::downloadTable().UV = {files.url("/uv.zip"), std::string(64, '0')};
  almanacRunner().viaUV = true;
  updateConfig([](Config& c) { c.Almanac = true; });
  supervise();
  advance(5s);
  ASSERT_TRUE(corvane::test::waitUntil([&] { return !almanacStatus()["error"].get<std::string>().empty(); }, 60s));
  EXPECT_EQ(almanacStatus()["error"], "Downloading uv (Python installer): the download is damaged (checksum mismatch)");
  EXPECT_FALSE(fs::exists(speech::pocketUV())) << "nothing unpacked";
  EXPECT_FALSE(fs::exists(speech::pocketFolder() / "uv.zip"));
  EXPECT_EQ(logCount("Sunbelt Almanac started"), 0);
  EXPECT_EQ(logCount("Sunbelt Almanac: Downloading uv"), 1);
}

TEST_F(Almanac, TheRealScriptRegistersFollowsTheStreamAndAnswersADistrictChange) {
  // The configured port is taken: the server binds the next one, and the script is told that one.
  int port = 0;
  int holder = -1;
  for (int tries = 0; tries < 50 && holder < 0; ++tries) {
    holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(holder, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    ::listen(holder, 1);
    if (port > 65000) {
      ::close(holder);
      holder = -1;
    }
  }
  ASSERT_GE(holder, 0);
  updateConfig([&](Config& c) {
    c.Port = port;
    c.Almanac = true;
  });
  program.startTask("runWeb", [port](std::stop_token stop) { web::serveSite(port, stop); });
  ASSERT_TRUE(corvane::test::waitUntil([] { return web::boundPort() != 0; }, 60s));
  const int bound = web::boundPort();
  EXPECT_NE(bound, port);
  supervise();
  advance(5s);
  ASSERT_TRUE(corvane::test::waitUntil([&] { return processWith(script()).has_value(); }, 60s));
  const std::string address = "http://127.0.0.1:" + std::to_string(bound) + "/api/v1";
  EXPECT_EQ(processWith(script())->arguments.back(), address);

  // Registered through the mod API with its six value template functions.
  ASSERT_TRUE(corvane::test::waitUntil([] { return web::modRegistry().loaded("SunbeltAlmanac"); }, 60s))
      << readFile(folder / "extras/sunbelt_almanac/runner.log");
  std::optional<web::ModInfo> mod;
  for (const auto& m : web::modRegistry().registered())
    if (m.Name == "SunbeltAlmanac") mod = m;
  ASSERT_TRUE(mod);
  EXPECT_EQ(mod->Version, "2.0.0");
  EXPECT_EQ(mod->Author, "local");
  const std::set<std::string> six = {"street_rumors",      "street_reputation", "active_nemeses",
                                     "active_obligations", "npc_mood_history",  "player_voice_tone"};
  auto registered = [&] {
    std::set<std::string> names;
    for (const auto& d : templates::decoratorList())
      if (d.Category == "SunbeltAlmanac" && d.Source == "SunbeltAlmanac" && d.Mode == "value") names.insert(d.Name);
    return names;
  };
  ASSERT_TRUE(corvane::test::waitUntil([&] { return registered() == six; }, 60s));

  // Once it follows the stream, a district change brings a rumour as a short-lived event.
  ASSERT_TRUE(corvane::test::waitUntil(
      [&] { return readFile(almanacLog()).find("following the event stream") != std::string::npos; }, 60s))
      << readFile(folder / "extras/sunbelt_almanac/runner.log");
  events::emitEvent({.Type = "district_change",
                     .Data = Json{{"from", "Downtown"}, {"to", "Little Cuba"}, {"area", "Vice City"}},
                     .Originator = "player",
                     .Text = "The player entered Little Cuba"});
  std::optional<Json> rumor;
  ASSERT_TRUE(corvane::test::waitUntil(
      [&] {
        for (const auto& e : events::recentEvents("", 100)) {
          Json j = toJson(e);
          if (j["data"].is_object() && j["data"].value("custom_type", "") == "street_rumor") rumor = j;
        }
        return rumor.has_value();
      },
      60s))
      << readFile(almanacLog());
  EXPECT_EQ((*rumor)["short_lived"], true);
  EXPECT_EQ((*rumor)["data"]["district"], "Little Cuba");
  EXPECT_EQ((*rumor)["source"], "SunbeltAlmanac");
  EXPECT_NE((*rumor)["text"].get<std::string>().find("Little Cuba"), std::string::npos);
  // The rumour is in its template function's value, and in the state it saved.
  ASSERT_TRUE(corvane::test::waitUntil(
      [&] { return readFile(folder / "sunbelt_almanac_state.json").find("Little Cuba") != std::string::npos; }, 60s));
  Json status = almanacStatus();
  EXPECT_EQ(status["running"], true);
  EXPECT_NE(status["log"].get<std::string>().find("following the event stream"), std::string::npos);
  ::close(holder);
}

TEST_F(Almanac, TheRealScriptHearsHowLoudThePlayerSpokeAsWellAsTheWords) {
  // A free port for the server (it takes the next one should another program get there first).
  int port = 0;
  {
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), size), 0);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    ::close(probe);
  }
  // The transcription service answers with the words of each case.
  corvane::test::TempFolder served{"served"};
  tools::FileServer transcriber{served.path()};
  updateConfig([&](Config& c) {
    c.Port = port;
    c.Almanac = true;
    Provider other;
    other.ID = "other";
    other.Name = "Other server";
    other.BaseURL = transcriber.url("/v1/");
    c.Providers.push_back(other);
    c.STTProvider = "other";
  });
  auto audio = std::make_shared<platform::MemoryAudio>([this] { return manual.steadyNow().time_since_epoch(); });
  const auto before = speech::audioSystem();
  speech::setAudioSystem(audio);
  struct Restore {
    std::shared_ptr<platform::AudioSystem> system;
    ~Restore() { speech::setAudioSystem(system); }
  } restore{before};
  // A real recording of a spoken sentence at the microphone's 16 kHz.
  const fs::path wav = folder / "said.wav";
  ASSERT_EQ(std::system(("espeak-ng -v en-us -s 140 -w '" + wav.string() +
                         ".raw' 'I am heading over to the pier now' && sox '" + wav.string() +
                         ".raw' -r 16000 -c 1 -b 16 '" + wav.string() + "'")
                            .c_str()),
            0);
  auto said = speech::parseWAV(readFile(wav));
  ASSERT_TRUE(said);
  // No game runs here: the dashboard's hold lets the transcription past the AI gate.
  DashboardHold hold;
  program.startTask("runWeb", [port](std::stop_token stop) { web::serveSite(port, stop); });
  ASSERT_TRUE(corvane::test::waitUntil([] { return web::boundPort() != 0; }, 60s));
  supervise();
  advance(5s);
  ASSERT_TRUE(corvane::test::waitUntil(
      [&] { return readFile(almanacLog()).find("following the event stream") != std::string::npos; }, 60s))
      << readFile(folder / "extras/sunbelt_almanac/runner.log");
  auto tone = [] {
    for (const auto& d : templates::decoratorList())
      if (d.Name == "player_voice_tone" && d.Value.is_string()) return d.Value.get<std::string>();
    return std::string();
  };

  // The same recording shouted and muttered; the words alone would give calm and angry.
  struct Case {
    double gain;
    std::string words, tone;
  };
  const std::vector<Case> cases = {
      {8.0, "I am heading over to the pier now.", "angry"},
      {0.03, "Back off and get lost.", "tense"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    std::vector<std::int16_t> samples = said->Data;
    for (auto& s : samples) s = static_cast<std::int16_t>(std::clamp(s * c.gain, -32768.0, 32767.0));
    audio->setMicrophone(samples);
    transcriber.answer("/v1/audio/transcriptions", 200, Json{{"text", c.words}}.dump());
    speech::pttDown();
    manual.advance(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(said->duration() + 0.3)));
    speech::pttUp();
    ASSERT_TRUE(corvane::test::waitUntil([&] { return tone() == c.tone; }, 60s))
        << "tone " << tone() << "; requests " << transcriber.requests().size() << "; " << readFile(almanacLog()) << [] {
             std::string out;
             for (const auto& e : events::recentEvents("", 100)) out += toJson(e).dump() + "\n";
             for (const auto& l : recentLog()) out += l + "\n";
             return out;
           }();
  }
}

}  // namespace
}  // namespace corvane::plugins
