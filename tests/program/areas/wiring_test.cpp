// The installed program is wired: every point is filled, by the area its tag names (the set() that filled
// it is in that area's folder), except the few this table expects to wait, each with its reason; every
// registry entry names the line of the tree that added it, in the folder of the area that added it.
#include "program/areas.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "program/base/fill.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/web/routes.h"
#include "program/web/server.h"
#include "tests/support/build_paths.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

// Struct.point -> why no area fills it.
const std::map<std::string, std::string>& expectedWaiting() {
  static const std::map<std::string, std::string> table = {
#include "tests/program/areas/waiting_points.inc"
  };
  return table;
}

// Checks one point of a program whose areas are installed: filled from a file of its tag's area, or
// empty when the table expects it to wait.
void expectFilledByItsArea(const PointState& point, std::string_view installedBy) {
  if (expectedWaiting().contains(point.name)) {
    EXPECT_FALSE(point.filled) << point.name << " is filled at " << point.file << ":" << point.line
                               << " but the table says it waits: its line in waiting_points.inc goes";
    return;
  }
  if (!point.filled) {
    ADD_FAILURE() << point.name << " is empty after installing " << installedBy << ", which installed the "
                  << fillArea(point.fill) << " area its tag names";
    return;
  }
  const std::string folder = "program/" + std::string(fillArea(point.fill)) + "/";
  EXPECT_EQ(point.file.rfind(folder, 0), 0u)
      << point.name << " is tagged " << fillArea(point.fill) << " but filled at " << point.file << ":" << point.line;
}

class Wiring : public ::testing::Test {
 protected:
  void SetUp() override {
    program.setFolder(folder.path());
    installAreas(program);
  }
  test::TempFolder folder{"wiring"};
  Program program;
};

TEST_F(Wiring, EveryPointIsFilledByTheAreaItsTagNames) {
  for (const Area& area : programAreas()) EXPECT_TRUE(program.installed(area.name)) << area.name;
  const auto points = program.points();
  EXPECT_GT(points.size(), 60u);  // every point of every area: over sixty, not a part of them
  std::set<std::string> names;
  for (const auto& point : points) {
    names.insert(point.name);
    expectFilledByItsArea(point, "every area");
  }
  for (const auto& [name, why] : expectedWaiting())
    EXPECT_TRUE(names.contains(name)) << name << " is in the waiting table but no part declares it";
}

// The registries that the installed areas fill; each of a message type's handlers is one more.
constexpr std::string_view kRegistries[] = {
    "StartupSteps.loaders",       "StartupSteps.tasks",           "StartupSteps.shutdowns", "DialoguePoints.replyVars",
    "DialoguePoints.promptNotes", "DialoguePoints.slashCommands", "WebPoints.registrars",   "EventPoints.receivers",
    "EventPoints.detectors",      "MessagePoints.helloSteps",     "BuiltinTable.places",    "PluginHub.registry",
    "ChainStores.stores",
};

// The number of lines of each file of the tree an entry names; 0 for a file the tree does not have.
class TreeFiles {
 public:
  std::size_t lines(const std::string& file) {
    auto [it, fresh] = lines_.try_emplace(file, 0);
    if (fresh) {
      std::ifstream in(test::sourceRoot() / file);
      for (std::string line; std::getline(in, line);) ++it->second;
    }
    return it->second;
  }

 private:
  std::map<std::string, std::size_t> lines_;
};

std::string describe(const RegistryState& registry, const RegistryEntryState& entry) {
  return registry.name + " entry " + entry.name + " (added at " + entry.file + ":" + std::to_string(entry.line) + ")";
}

// Every entry says where it was added: a line of a file of the program's tree.
TEST_F(Wiring, EveryRegistryEntryNamesALineOfTheProgramTree) {
  TreeFiles tree;
  std::map<std::string, std::size_t> sizes;
  int handlerTypes = 0;
  std::size_t entries = 0;
  for (const auto& registry : program.registries()) {
    EXPECT_TRUE(sizes.emplace(registry.name, registry.entries.size()).second) << registry.name << " is listed twice";
    if (registry.name.starts_with("MessagePoints.handlers[")) ++handlerTypes;
    for (const auto& entry : registry.entries) {
      ++entries;
      EXPECT_EQ(entry.file.rfind("program/", 0), 0u) << describe(registry, entry);
      const std::size_t lines = tree.lines(entry.file);
      EXPECT_GT(lines, 0u) << describe(registry, entry) << ": the tree has no such file";
      EXPECT_GE(entry.line, 1) << describe(registry, entry);
      EXPECT_LE(static_cast<std::size_t>(entry.line), lines) << describe(registry, entry) << ": past the file's end";
    }
  }
  for (std::string_view name : kRegistries) {
    const auto it = sizes.find(std::string(name));
    ASSERT_NE(it, sizes.end()) << name << " is not listed";
    EXPECT_GT(it->second, 0u) << name << " has no entries";
  }
  EXPECT_GT(handlerTypes, 20);  // the message types that the areas above the link handle
  EXPECT_GT(entries, 250u);
}

// An entry is added from the folder of the area whose install added it. The areas are installed one by
// one in the entry's order, so each install adds what the ones before it did not; an install that brings
// in areas not installed yet may add from any of their folders. An entry keyed by an area (a reply's
// variables, which the dialogue also adds for the areas below it) comes only once that area is installed.
TEST(WiringRegistries, EachEntryIsAddedFromTheFolderOfTheAreaThatAddsIt) {
  test::TempFolder folder{"wiring-registries"};
  Program program;
  program.setFolder(folder.path());
  const auto areas = programAreas();
  std::multiset<std::string> seen;  // every entry so far: registry, name, file and line
  int alone = 0;                    // entries of an install that brought in its own area only
  for (const Area& area : areas) {
    std::vector<std::string_view> before;
    for (const Area& other : areas)
      if (program.installed(other.name)) before.push_back(other.name);
    area.install(program);
    std::vector<std::string> folders;  // of the areas this install brought in
    for (const Area& other : areas)
      if (program.installed(other.name) && std::find(before.begin(), before.end(), other.name) == before.end())
        folders.push_back("program/" + std::string(other.name) + "/");
    std::multiset<std::string> earlier = seen, now;
    for (const auto& registry : program.registries()) {
      for (const auto& entry : registry.entries) {
        std::string key = registry.name + "|" + entry.name + "|" + entry.file + ":" + std::to_string(entry.line);
        now.insert(key);
        if (auto it = earlier.find(key); it != earlier.end()) {
          earlier.erase(it);
          continue;
        }
        const bool fromThem = std::any_of(folders.begin(), folders.end(),
                                          [&](const std::string& f) { return entry.file.rfind(f, 0) == 0; });
        EXPECT_TRUE(fromThem) << describe(registry, entry) << " was added by the " << area.name
                              << " install, which brought in " << ::testing::PrintToString(folders);
        if (folders.size() == 1) ++alone;
        if (entry.keyArea) {
          EXPECT_TRUE(program.installed(fillArea(*entry.keyArea)))
              << describe(registry, entry) << " is keyed to the " << fillArea(*entry.keyArea) << " area, not installed";
        }
      }
    }
    EXPECT_TRUE(earlier.empty()) << "the " << area.name
                                 << " install took entries away: " << ::testing::PrintToString(earlier);
    seen = std::move(now);
  }
  EXPECT_GT(alone, 200) << "of " << seen.size();  // most installs bring in their own area only
}

// An area installed on its own (as a test or a tool does) installs every area it uses, so none of the
// points those areas fill is left empty.
TEST(WiringAlone, EachAreaInstallsTheAreasItUses) {
  for (const auto& [name, install] : programAreas()) {
    test::TempFolder folder{"wiring-alone"};
    Program program;
    program.setFolder(folder.path());
    install(program);
    EXPECT_TRUE(program.installed(name)) << name;
    // The dialogue conducts every area below it, the dashboard reaches every area below it, and the phone
    // every one below it but the dashboard (its routes are not the phone's to install); the areas after
    // the dashboard build on it.
    if (name == "dialogue" || name == "web" || name == "phone") {
      for (const auto& other : programAreas()) {
        if (other.name == name) break;
        if (name == "phone" && other.name == "web") continue;
        EXPECT_TRUE(program.installed(other.name)) << name << " does not install " << other.name;
      }
    }
    for (const auto& point : program.points())
      if (program.installed(fillArea(point.fill)))
        expectFilledByItsArea(point, "the " + std::string(name) + " area alone");
  }
}

// A port is named for the area that owns it ("vehicles.PhonePort"), a hook for its struct: the area's
// place in the install order, or none for a hook.
std::optional<std::size_t> portOwnerOrder(const std::string& name) {
  const std::string owner = name.substr(0, name.find('.'));
  const auto areas = programAreas();
  for (std::size_t i = 0; i < areas.size(); ++i)
    if (areas[i].name == owner) return i;
  return std::nullopt;
}

// Every port goes up: the area that implements it is installed after the one that owns it, and the
// generic check above has already seen it set from the implementer's folder.
TEST_F(Wiring, EveryPortIsSetByAnAreaAboveItsOwner) {
  const auto areas = programAreas();
  int ports = 0;
  for (const auto& point : program.points()) {
    const auto owner = portOwnerOrder(point.name);
    if (!owner) continue;
    ++ports;
    EXPECT_TRUE(point.filled) << point.name << " is not set";
    std::size_t filler = areas.size();
    for (std::size_t i = 0; i < areas.size(); ++i)
      if (areas[i].name == fillArea(point.fill)) filler = i;
    EXPECT_GT(filler, *owner) << point.name << " is implemented by " << fillArea(point.fill)
                              << ", which is not above its owner: a plain call would do";
  }
  EXPECT_GT(ports, 0) << "no port was made by the installed areas";
}

// The names of the ports the tree declares: the kName of each program/<area>/<name>_port.h.
std::set<std::string> declaredPorts() {
  std::set<std::string> names;
  for (const auto& file : std::filesystem::recursive_directory_iterator(test::sourceRoot() / "program")) {
    if (!file.is_regular_file() || !file.path().filename().string().ends_with("_port.h")) continue;
    std::ifstream in(file.path());
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string key = "kName = \"";
    const auto at = text.find(key);
    if (at == std::string::npos) continue;
    const auto begin = at + key.size();
    names.insert(text.substr(begin, text.find('"', begin) - begin));
  }
  return names;
}

// A port is made by its first use, so one whose set() went missing from its implementer's install may not
// be listed at all: every port the tree declares is listed and set once every area is installed.
TEST_F(Wiring, EveryDeclaredPortIsListedAndSet) {
  const auto declared = declaredPorts();
  ASSERT_GE(declared.size(), 6u) << "the tree's ports were not found: " << ::testing::PrintToString(declared);
  std::map<std::string, bool> listed;  // name -> set
  for (const auto& point : program.points()) listed[point.name] = point.filled;
  for (const auto& name : declared) {
    const auto it = listed.find(name);
    ASSERT_NE(it, listed.end()) << name << " is declared but the installed program does not list it";
    EXPECT_TRUE(it->second) << name << " is listed but not set";
  }
}

// The registrars run in the areas' install order, which decides nothing as long as no two areas claim
// one pattern: the most specific pattern answers, whatever the order.
TEST_F(Wiring, EveryRouteIsRegisteredOnceAndWellFormed) {
  auto refusals = [] {
    int n = 0;
    for (const auto& line : recentLog())
      if (line.find("is registered twice") != std::string::npos || line.find("bad route pattern") != std::string::npos)
        ++n;
    return n;
  };
  const int before = refusals();
  const web::Routes routes = web::buildRouteTable();
  EXPECT_EQ(refusals(), before) << ::testing::PrintToString(recentLog());
  EXPECT_GT(routes.patterns().size(), 250u);  // the dashboard's, the mod API's and the higher areas' routes
}

TEST_F(Wiring, TheStartLogSaysHowManyPointsWaitAndForWhom) {
  std::map<Fill, int> byFill;
  for (const auto& point : program.points())
    if (expectedWaiting().contains(point.name)) ++byFill[point.fill];
  const std::string summary = program.waitingSummary();
  int total = 0;
  for (const auto& [fill, count] : byFill) {
    total += count;
    EXPECT_NE(summary.find(std::to_string(count) + " for the " + std::string(fillName(fill))), std::string::npos)
        << summary;
  }
  if (total == 0) {
    EXPECT_EQ(summary, "") << "nothing waits: the start log says nothing of waiting points";
    return;
  }
  const std::string head = std::to_string(total) + (total == 1 ? " point waits: " : " points wait: ");
  EXPECT_EQ(summary.rfind(head, 0), 0u) << summary;
}

}  // namespace
}  // namespace corvane
