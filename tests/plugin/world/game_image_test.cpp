// Finding the game image among the loaded modules and the group checks of the supported build's
// signatures, with the plug-in's static twin over synthetic modules: which candidate wins, the name and
// stamp tests, where the walk of the loader list stops, and the "nhud" and "mmem" reports as Python's json
// reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process_memory.h"
#include "plugin/world/game_memory.h"
#include "tests/plugin/support/python_json.h"
#include "tests/plugin/support/static_plugin.h"
#include "tools/simhost/game_image.h"
#include "tools/simhost/loader_list.h"
#include "tools/simhost/pages.h"

namespace corvane::test {
namespace {

namespace build = plugin::world::build;
using simhost::ModuleSpec;

constexpr std::uint32_t kFull = 0xC000000;  // the supported build's image size
// The expected texts have the spacing of json.dumps, as the reports pass through readByPython
// before they are compared. The walk test below skips Python and searches the raw line, hence its
// form without spaces.
constexpr const char* kAllMatched = R"({"t": "nhud", "text": true, "titled": true, "subs": true, "why": ""})";
// The report when a module was chosen but is not the real image: every group fails, and the first
// row of the table is named. It differs from kNotFound, where no module qualified at all.
constexpr const char* kNoRows =
    R"({"t": "nhud", "text": false, "titled": false, "subs": false, "why": "UI_MSG_QUEUE_READ"})";
constexpr const char* kNotFound =
    R"({"t": "nhud", "text": false, "titled": false, "subs": false, "why": "game image not found"})";

class GameImageSearch : public ::testing::Test {
 protected:
  // The loader lists are locals of the tests and already gone here, so the process-wide block
  // address must be cleared, together with what was found through it.
  void TearDown() override {
    platform::processSimulation()->setEnvironmentBlock(0);
    plugin::world::forgetGameMemory();
  }
  // The HUD report of a fresh game whose loader list holds these modules, as NHUD's first line makes it.
  std::string hudReport(const simhost::LoaderList& modules) {
    platform::processSimulation()->setEnvironmentBlock(modules.environmentBlock());
    // Without this the plug-in could answer from the previous list's search. The new block is set
    // first, so that the next search reads the new list.
    plugin::world::forgetGameMemory();
    plugin.command("NHUD\txyz");
    return plugin.lastLine();
  }
  std::string blipReport(const simhost::LoaderList& modules) {
    platform::processSimulation()->setEnvironmentBlock(modules.environmentBlock());
    plugin::world::forgetGameMemory();
    // The blip check is called directly, not through a command, and its report is likewise read
    // from the line writer.
    plugin::world::checkBlipSignatures();
    return plugin.lastLine();
  }

  StaticPlugin plugin;
  simhost::GameImage image;  // the full image, every row matching
  // This header has the right stamp but none of the signature rows, so its module can win the
  // search and then fail every check. The plain one below has a different stamp, so just its name
  // can qualify it.
  simhost::ModuleHeader stamped{build::kImageStamp};
  simhost::ModuleHeader plain{0x12345678};
};

// The report shows which module won: kAllMatched means the real image, kNoRows another candidate,
// and kNotFound none.
TEST_F(GameImageSearch, TheLargestCandidateWinsATieKeepsTheEarlierAndTheNameOrTheStampQualifies) {
  const std::uintptr_t full = image.base();
  // The sizes given here are those in the loader list, so the same image can be listed larger or
  // smaller than it is. Against the image's 0xC000000, a candidate of 0xD000000 wins even though
  // it comes first, and one of 0x8000000 loses. A base of 0 stands for a module without a header.
  const struct {
    const char* what;
    std::vector<ModuleSpec> modules;
    const char* report;
  } cases[] = {
      {"the image by its name and stamp",
       {{"ntdll.dll", 0, 0x200000}, {"game_scarlett_master.exe", full, kFull}},
       kAllMatched},
      {"the stamp alone, under another name", {{"engine.exe", full, kFull}}, kAllMatched},
      {"exactly 64 MiB", {{"engine.exe", full, 0x4000000}}, kAllMatched},
      {"one byte under 64 MiB, whatever its name and stamp",
       {{"game_scarlett_master.exe", full, 0x3FFFFFF}},
       kNotFound},
      {"a larger candidate before it wins",
       {{"a.dll", stamped.base(), 0xD000000}, {"engine.exe", full, kFull}},
       kNoRows},
      {"a smaller candidate before it loses",
       {{"a.dll", stamped.base(), 0x8000000}, {"engine.exe", full, kFull}},
       kAllMatched},
      {"a tie keeps the earlier (the image)",
       {{"engine.exe", full, kFull}, {"b.dll", stamped.base(), kFull}},
       kAllMatched},
      {"a tie keeps the earlier (the other)", {{"b.dll", stamped.base(), kFull}, {"engine.exe", full, kFull}}, kNoRows},
      {"the long name in other letter case with an extension",
       {{"Game_Scarlett_MASTER_retail.exe", plain.base(), kFull}},
       kNoRows},
      {"the long name one letter short", {{"game_scarlett_maste", plain.base(), kFull}}, kNotFound},
      {"larp-image- and more", {{"larp-image-7.exe", plain.base(), kFull}}, kNoRows},
      {"larp-image without its hyphen", {{"larp-image", plain.base(), kFull}}, kNotFound},
      {"victory-image- in capitals", {{"VICTORY-IMAGE-1", plain.base(), kFull}}, kNoRows},
      {"darner-image- alone", {{"darner-image-", plain.base(), kFull}}, kNoRows},
      {"neither name nor stamp", {{"other.exe", plain.base(), kFull}}, kNotFound},
      {"a stamp test on a module without a header", {{"engine.exe", 0, kFull}}, kNotFound},
  };
  std::vector<std::string> reports;
  // The temporary list lives until hudReport returns, which covers the search. Collecting all
  // reports first lets one Python process read them together.
  for (const auto& c : cases) reports.push_back(hudReport(simhost::LoaderList(c.modules)));
  auto read = readByPython(reports);
  // This has to stop the test on a mismatch, since the loop uses one index for both arrays.
  ASSERT_EQ(read.size(), std::size(cases));
  for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], cases[i].report) << cases[i].what;
}

TEST_F(GameImageSearch, TheWalkStopsAtAnUnreadableEntryOrABadLinkAndKeepsTheBestSoFar) {
  // The two orders tell the outcomes apart: with the image first, a walk that breaks off later
  // still has it, and with the image second, a walk that breaks off earlier has not reached it.
  const std::vector<ModuleSpec> imageFirst = {{"engine.exe", image.base(), kFull}, {"b.dll", 0, 0x10000}};
  const std::vector<ModuleSpec> imageSecond = {{"b.dll", 0, 0x10000}, {"engine.exe", image.base(), kFull}};
  {
    simhost::LoaderList list(imageSecond);
    // The walk ends at the unreadable first entry instead of skipping it, so the image in the
    // second is not found.
    simhost::setPages(list.entry(0), 112, simhost::PageKind::NoAccess);
    EXPECT_NE(hudReport(list).find("game image not found"), std::string::npos) << "an unreadable entry before it";
  }
  {
    simhost::LoaderList list(imageFirst);
    // A guard page counts as unreadable too, but by then the image has been recorded and stays the
    // result.
    simhost::setPages(list.entry(1), 112, simhost::PageKind::Guard);
    EXPECT_NE(hudReport(list).find("\"why\":\"\""), std::string::npos) << "an unreadable entry after it";
  }
  {
    simhost::LoaderList list(imageFirst);
    list.linkTo(1, list.entry(1));  // never back to the head: 4,096 entries, then the walk ends
    EXPECT_NE(hudReport(list).find("\"why\":\"\""), std::string::npos) << "a loop after it";
  }
  {
    simhost::LoaderList list(imageSecond);
    list.linkTo(0, 0x8000);  // a link below 0x10000 ends the walk before the image
    EXPECT_NE(hudReport(list).find("game image not found"), std::string::npos) << "a low link before it";
  }
  // A block address of 0 means there is no list to walk, unlike the empty list used in the next
  // test. The earlier result has to be forgotten here by hand, as hudReport is not used.
  platform::processSimulation()->setEnvironmentBlock(0);
  plugin::world::forgetGameMemory();
  plugin.command("NHUD\tx");
  EXPECT_NE(plugin.lastLine().find("game image not found"), std::string::npos) << "no loader list at all";
}

TEST_F(GameImageSearch, EachGroupReportsItsFlagsAndTheFirstRowThatDiffersInTableOrder) {
  // A null hud or blips means that this report is not asked for in the case. The flags show which
  // rows each group needs: breaking row 0 turns off text and titled but leaves subs on.
  const struct {
    const char* what;
    std::vector<const build::SignatureRecord*> broken;
    const char* hud;
    const char* blips;
  } cases[] = {
      {"every row matching", {}, kAllMatched, R"({"t": "mmem", "blipnames": true, "face": true, "why": ""})"},
      {"only SUBTITLE_REMOVE",
       {&build::kHudRows[11]},
       R"({"t": "nhud", "text": true, "titled": true, "subs": false, "why": "SUBTITLE_REMOVE"})",
       nullptr},
      {"rows 2 and 10",
       {&build::kHudRows[9], &build::kHudRows[1]},
       R"({"t": "nhud", "text": false, "titled": true, "subs": false, "why": "UI_SHOW_TEXT_TIMED"})",
       nullptr},
      {"the queue getter, which two groups need",
       {&build::kHudRows[0]},
       R"({"t": "nhud", "text": false, "titled": false, "subs": true, "why": "UI_MSG_QUEUE_READ"})",
       nullptr},
      {"the tear-down's end",
       {&build::kHudRows[6]},
       R"({"t": "nhud", "text": true, "titled": false, "subs": true, "why": "UI_MSG_REQ_TEARDOWN_END"})",
       nullptr},
      {"the blip name setter",
       {&build::kBlipRows[2]},
       nullptr,
       R"({"t": "mmem", "blipnames": false, "face": true, "why": "BLIP_SET_NAME"})"},
      {"the bone index of the face rig",
       {&build::kBlipRows[7]},
       nullptr,
       R"({"t": "mmem", "blipnames": true, "face": false, "why": "SKEL_CONVERT_BONE_ID_TO_IDX"})"},
  };
  // These three grow together, one entry for each report. A case may add one or two, so the index
  // of a report is not the index of its case: the seven cases give eight reports, and the two
  // without an image make ten.
  std::vector<std::string> lines, expected, names;
  for (const auto& c : cases) {
    // Each case breaks rows in an image of its own, so the damage does not carry over to the next
    // case or to the fixture's image.
    simhost::GameImage broken;
    // The order of breaking must not matter: the case that breaks index 9 before index 1 still
    // expects the name of row 2, UI_SHOW_TEXT_TIMED, because the report follows the table.
    for (const auto* row : c.broken) broken.breakRow(*row);
    simhost::LoaderList list({{"game_scarlett_master.exe", broken.base(), kFull}});
    if (c.hud) {
      lines.push_back(hudReport(list));
      expected.push_back(c.hud);
      names.push_back(c.what);
    }
    if (c.blips) {
      lines.push_back(blipReport(list));
      expected.push_back(c.blips);
      names.push_back(c.what);
    }
  }
  // A list without modules gives the same reason in both reports, with every flag false.
  simhost::LoaderList none({});
  lines.push_back(hudReport(none));
  expected.push_back(kNotFound);
  names.push_back("no image, HUD");
  lines.push_back(blipReport(none));
  expected.push_back(R"({"t": "mmem", "blipnames": false, "face": false, "why": "game image not found"})");
  names.push_back("no image, blips");
  auto read = readByPython(lines);
  ASSERT_EQ(read.size(), expected.size());
  for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], expected[i]) << names[i];
}

TEST_F(GameImageSearch, ASingleSignatureIsCheckedAndLoggedOnceAndIsInGameImageUsesTheHeadersSize) {
  // Broken before the first lookup, because the outcome of the check is kept afterwards.
  image.breakRow(build::kVehicleAppearance);
  simhost::LoaderList list({{"engine.exe", image.base(), kFull}});
  platform::processSimulation()->setEnvironmentBlock(list.environmentBlock());
  plugin::world::forgetGameMemory();
  link::EntityId car{0x0000000300000001ull, 0xc1};
  EXPECT_EQ(plugin::world::vehicleAppearanceRecord(car), 0u);
  // The second call has to give the same answer from the remembered outcome; the log count of 1
  // below shows that the check was not reported again.
  EXPECT_EQ(plugin::world::vehicleAppearanceRecord(car), 0u);
  EXPECT_EQ(plugin.host.logCount("Corvane: VEHICLE_APPEARANCE_COMPONENT not matched in this build (not used)"), 1u);
  // The caller holds the state, so each signature is remembered by itself. The first call moves it
  // on from kNotChecked, and the second returns true again without another log line.
  plugin::world::SignatureState state = plugin::world::kNotChecked;
  EXPECT_TRUE(plugin::world::checkSignatureOnce(state, build::kEntityShaderParams));
  EXPECT_TRUE(plugin::world::checkSignatureOnce(state, build::kEntityShaderParams));
  EXPECT_EQ(plugin.host.logCount("Corvane: ENTITY_SHADER_PARAMS matched"), 1u);

  // The range is half open: the base and base + 0xBFFFFFF are inside, while base + 0xC000000 and
  // the byte before the base are outside.
  EXPECT_TRUE(plugin::world::isInGameImage(image.base()));
  EXPECT_TRUE(plugin::world::isInGameImage(image.base() + kFull - 1));
  EXPECT_FALSE(plugin::world::isInGameImage(image.base() + kFull));
  EXPECT_FALSE(plugin::world::isInGameImage(image.base() - 1));
}

}  // namespace
}  // namespace corvane::test
