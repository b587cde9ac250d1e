// What the dashboard page costs while nobody touches it, with 5,000 full people known: one minute of
// each view's polling (its requests every 5 s, the status line's every 3 s) over real HTTP, the bytes
// received as KB_per_min. "plain" polls as the page did before its answers carried versions (every
// poll the whole answer), "conditional" as it does now (the version held, 304 or what changed: the
// people list, the status line and the overview are asked ?changes=1, the others for their version
// alone). The "playing" cases feed a snapshot of 32 of the people before each poll, as a game in
// progress does. The time is the server's and the client's work for the minute's requests.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/program/npcs/npc_fill.h"
#include "program/areas.h"
#include "program/base/program.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/link/messages.h"
#include "program/web/server.h"
#include "tests/program/web/http_client.h"
#include "tests/program/web/server_fixture.h"
#include "tests/support/snapshot_builder.h"
#include "tests/support/temp_folder.h"

namespace corvane::web {
namespace {

constexpr int kPeople = 5000;

struct Dashboard {
  Dashboard() {
    Program& program = Program::current();
    program.setFolder(folder.path());
    loadConfig(folder.path());
    loadChain();
    installAreas(program);
    auto routes = std::make_shared<const Routes>(buildRouteTable());
    npcs::bench::fillStore(kPeople, true);
    site = std::make_unique<test::Site>(routes, HttpServer::Options{});
  }
  corvane::test::TempFolder folder{"idle-bench"};
  std::unique_ptr<test::Site> site;
};

Dashboard& dashboard() {
  static Dashboard d;
  return d;
}

// The head's bytes as sent: status line, fields and the blank line.
std::size_t headBytes(const corvane::test::HttpAnswer& a) {
  std::size_t n = 17 + 2;
  for (const auto& [name, value] : a.headers) n += name.size() + 2 + value.size() + 2;
  return n;
}

// A snapshot of 32 of the known people around the player.
void gameGoesOn() {
  corvane::test::SnapshotLine line;
  line.player(corvane::test::SnapPlayer().at(0, 0, 0));
  for (int i = 0; i < 32; ++i)
    line.person(corvane::test::SnapPerson(npcs::bench::entity(100000 + i)).human().at(i, -i, 0));
  handleGameLine(line.line());
}

// The answers the page keeps whole and asks for what changed since the version it holds.
bool asksChanges(const std::string& path) {
  return path == "/api/state" || path == "/api/fw/overview" || path == "/api/fw/npclist";
}

void idleMinute(benchmark::State& state, std::vector<std::string> polled, bool conditional, bool playing) {
  auto& d = dashboard();
  corvane::test::HttpSession http;
  std::map<std::string, std::string> held;  // the version of each answer the page holds
  double bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (int second = 0; second < 60; ++second) {
      if (second % 3 == 0) {
        std::vector<std::string> headers;
        if (conditional && held.contains("/api/state")) headers.push_back("If-None-Match: " + held["/api/state"]);
        auto a = http.call("GET", d.site->url(conditional ? "/api/state?changes=1" : "/api/state"), "", headers);
        if (conditional && a.status == 200) held["/api/state"] = a.header("etag");
        bytes += static_cast<double>(a.body.size() + headBytes(a));
      }
      if (second % 5 != 0) continue;
      if (playing) gameGoesOn();
      for (const auto& path : polled) {
        std::vector<std::string> headers;
        if (conditional && held.contains(path)) headers.push_back("If-None-Match: " + held[path]);
        std::string asked = conditional && asksChanges(path) ? path + "?changes=1" : path;
        auto a = http.call("GET", d.site->url(asked), "", headers);
        if (a.status != 200 && a.status != 304) state.SkipWithError(("GET " + path + " failed").c_str());
        if (conditional && a.status == 200) held[path] = a.header("etag");
        bytes += static_cast<double>(a.body.size() + headBytes(a));
      }
    }
  }
  state.counters["KB_per_min"] = bytes / 1024;
}

const std::vector<std::string> kPeopleView = {"/api/fw/npclist", "/api/player/bio", "/api/settings",
                                              "/api/v1/savechain"};
const std::vector<std::string> kOverview = {"/api/fw/overview", "/api/fw/todo"};
const std::vector<std::string> kConversations = {"/api/dialogue"};
const std::vector<std::string> kEventBus = {"/api/fw/bus"};
const std::vector<std::string> kEvents = {"/api/events"};
const std::vector<std::string> kScripts = {"/api/scripts"};
const std::vector<std::string> kPackages = {"/api/fw/packages", "/api/fw/npcs"};
const std::vector<std::string> kPhone = {"/api/v1/phone/contacts", "/api/v1/phone/groups", "/api/v1/phone/archived",
                                         "/api/v1/phone/meetings", "/api/fw/plugins"};
const std::vector<std::string> kWhisper = {"/api/fw/whisper", "/api/providers", "/api/settings"};

// Each view polled both ways.
#define IDLE_VIEW(name, paths, playing)                                                                             \
  BENCHMARK_CAPTURE(idleMinute, name##_plain, paths, false, playing)->Iterations(3)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(idleMinute, name##_conditional, paths, true, playing)->Iterations(3)->Unit(benchmark::kMillisecond)

// The game not running.
IDLE_VIEW(NpcView, kPeopleView, false);
IDLE_VIEW(Overview, kOverview, false);
IDLE_VIEW(Conversations, kConversations, false);
IDLE_VIEW(EventBus, kEventBus, false);
IDLE_VIEW(Events, kEvents, false);
IDLE_VIEW(Scripts, kScripts, false);
IDLE_VIEW(Packages, kPackages, false);
IDLE_VIEW(Phone, kPhone, false);
IDLE_VIEW(Whisper, kWhisper, false);

// The game going on, 32 of the people around the player (registered last: from the first on the world
// holds them).
IDLE_VIEW(NpcViewPlaying, kPeopleView, true);
IDLE_VIEW(OverviewPlaying, kOverview, true);
IDLE_VIEW(ConversationsPlaying, kConversations, true);
IDLE_VIEW(EventBusPlaying, kEventBus, true);
IDLE_VIEW(EventsPlaying, kEvents, true);
IDLE_VIEW(ScriptsPlaying, kScripts, true);
IDLE_VIEW(PackagesPlaying, kPackages, true);
IDLE_VIEW(PhonePlaying, kPhone, true);
IDLE_VIEW(WhisperPlaying, kWhisper, true);

}  // namespace
}  // namespace corvane::web
