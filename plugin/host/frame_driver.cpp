// The per-frame driver: the sections in their order and behind their gates, the link sections, the
// start notice and the slow-frame report. Every other piece of work is registered into its section by
// the area that owns it.
#include "plugin/host/frame.h"

#include "common/version.h"
#include "plugin/host/bindings.h"
#include "plugin/host/exports.h"
#include "plugin/host/extensions.h"
#include "plugin/host/host.h"
#include "plugin/host/link.h"

namespace corvane::plugin {
namespace {

using S = FrameSection;
using D = DriverState;
// Stands in the rows that no later part fills. Those rows also have waits set to false, so
// listWaitingSections does not hand this value to a visitor.
constexpr Filler kNone = Filler::Count;

// Indexed directly by the enum value in run and frameSectionRow, so a new section needs its row at
// the same place as its enumerator. Each Periodic row must name a deadline member, because
// gateOpen goes through that pointer without testing it; the other gates leave it null.
constexpr FrameSectionRow kRows[kFrameSectionCount] = {
    {S::Jobs, "1", "FrameSection.jobs", Gate::ReadyOnce, 0, nullptr, true, Filler::Driving},
    {S::PipeClosed, "8", "FrameSection.pipeClosed", Gate::PipeClosed, 0, nullptr, false, kNone},
    {S::KeyForwarding, "9", "FrameSection.keyForwarding", Gate::PipeOpen, 0, nullptr, false, kNone},
    {S::Readiness, "10", "FrameSection.readiness", Gate::Always, 0, nullptr, false, kNone},
    {S::SignatureChecks, "11a", "FrameSection.signatureChecks", Gate::Ready, 0, nullptr, true, Filler::GameMemory},
    {S::ModBus, "11b", "FrameSection.modBus", Gate::Periodic, 1000, &D::nextModBusAt, true, Filler::GameMemory},
    {S::SyntheticKeys, "11c", "FrameSection.syntheticKeys", Gate::Ready, 0, nullptr, false, kNone},
    {S::PairedAnimation, "11d", "FrameSection.pairedAnimation", Gate::Ready, 0, nullptr, true, Filler::GameVoices},
    {S::LipSync, "11e", "FrameSection.lipSync", Gate::Ready, 0, nullptr, true, Filler::GameVoices},
    {S::WeaponStep, "12a", "FrameSection.weaponStep", Gate::Ready, 0, nullptr, false, kNone},
    {S::Holsters, "12b", "FrameSection.holsters", Gate::Ready, 0, nullptr, false, kNone},
    {S::WeaponSetting, "12c", "FrameSection.weaponSetting", Gate::Ready, 0, nullptr, false, kNone},
    {S::Pause, "13", "FrameSection.pause", Gate::Ready, 0, nullptr, false, kNone},
    {S::SnapshotCadence, "14", "FrameSection.snapshotCadence", Gate::Ready, 0, nullptr, false, kNone},
    {S::HopIn, "15a", "FrameSection.hopIn", Gate::Ready, 0, nullptr, true, Filler::Rides},
    {S::SettleSpawned, "15b", "FrameSection.settleSpawned", Gate::Ready, 0, nullptr, true, Filler::Driving},
    {S::RadioMenu, "15c", "FrameSection.radioMenu", Gate::Ready, 0, nullptr, true, Filler::Rides},
    {S::VoicePositions, "15d", "FrameSection.voicePositions", Gate::Ready, 0, nullptr, false, kNone},
    {S::MovedPersonGuard, "15e", "FrameSection.movedPersonGuard", Gate::Ready, 0, nullptr, false, kNone},
    {S::WeaponMirror, "15f", "FrameSection.weaponMirror", Gate::Periodic, 300, &D::nextWeaponMirrorAt, true,
     Filler::Rides},
    {S::ScriptsList, "15g", "FrameSection.scriptsList", Gate::Periodic, 1000, &D::nextScriptsAt, true, Filler::Rides},
    {S::PlacementHold, "15h", "FrameSection.placementHold", Gate::Sixteenth, 0, nullptr, false, kNone},
    {S::HeadAnchors, "16", "FrameSection.headAnchors", Gate::Always, 0, nullptr, true, Filler::GameUi},
    {S::FrameCount, "17", "FrameSection.frameCount", Gate::Always, 0, nullptr, false, kNone},
    {S::SpeechAndPrompts, "18", "FrameSection.speechAndPrompts", Gate::PipeOpen, 0, nullptr, true, Filler::GameVoices},
    {S::FightGuard, "19", "FrameSection.fightGuard", Gate::PlayerSet, 0, nullptr, true, Filler::Companions},
    {S::CompanionUpkeep, "20", "FrameSection.companionUpkeep", Gate::Periodic, 2000, &D::nextUpkeepAt, true,
     Filler::Companions},
    {S::FollowUpkeep, "21", "FrameSection.followUpkeep", Gate::Periodic, 400, &D::nextFollowAt, true,
     Filler::Companions},
    {S::CompanionIcons, "22", "FrameSection.companionIcons", Gate::Periodic, 250, &D::nextIconsAt, true,
     Filler::Companions},
    {S::KeptPeople, "23a", "FrameSection.keptPeople", Gate::Periodic, 3000, &D::nextKeptPeopleAt, true,
     Filler::Companions},
    {S::StaysInside, "23b", "FrameSection.staysInside", Gate::Always, 0, nullptr, true, Filler::Companions},
    {S::Packages, "23c", "FrameSection.packages", Gate::PipeOpen, 0, nullptr, false, kNone},
    {S::CarFollow, "23d", "FrameSection.carFollow", Gate::PipeOpen, 0, nullptr, true, Filler::Driving},
    {S::GameSpeech, "24", "FrameSection.gameSpeech", Gate::Always, 0, nullptr, true, Filler::GameVoices},
};

// Evaluated at compile time. A row left out at the end would be zero-filled, which reads as
// section 0 (Jobs) and fails the comparison at its index.
constexpr bool rowsInOrder() {
  for (int i = 0; i < kFrameSectionCount; ++i)
    if (static_cast<int>(kRows[i].section) != i) return false;
  return true;
}
static_assert(rowsInOrder(), "one row per section, in frame order");

constexpr std::uint64_t kSlowFrameMs = 40;
constexpr std::uint64_t kSlowFrameLogGapMs = 5000;

// Zero at load, so the deadlines start at 0 and a periodic section is due in its first ready
// frame.
DriverState state = {};
// Slots fill from the front and are not emptied again, so an empty slot 0 means that the section
// has no work at all.
void (*works[kFrameSectionCount][kFrameWorkPerSection])() = {};
// Set only by work registered as Fills; a section that holds nothing but Beside work still counts
// as waiting.
bool filled[kFrameSectionCount] = {};

constexpr const char* kLoadedLine = "Corvane " CORVANE_VERSION_STRING " loaded (DOVU)";

// Not a pure question: an open Periodic gate also moves its deadline on, so a second call in the
// same frame would answer false. Ask once per section and frame.
bool gateOpen(const FrameSectionRow& row) {
  switch (row.gate) {
    case Gate::Always: return true;
    case Gate::ReadyOnce: return state.readyOnce;
    case Gate::Ready: return state.gameReady;
    case Gate::PipeOpen: return linkOpen();
    case Gate::PipeClosed: return !linkOpen();
    case Gate::PlayerSet: return !playerPerson().isZero();
    case Gate::Sixteenth: return state.gameReady && state.frameCount % 16 == 0;
    case Gate::Periodic: {
      if (!state.gameReady) return false;
      std::uint64_t& next = state.*row.deadline;
      if (state.frameStart < next) return false;
      // Counted from this frame's start and not from the old deadline, so missed periods are not
      // caught up. With a period of 400, a deadline of 1000 met at 1030 becomes 1430, and after a
      // long gap the section runs once.
      next = state.frameStart + row.periodMs;
      return true;
    }
  }
  return false;
}

void run(FrameSection section) {
  int i = static_cast<int>(section);
  const FrameSectionRow& row = kRows[i];
  if (row.gate == Gate::PlayerSet && !works[i][0]) return;  // no call into the game for nothing
  if (!gateOpen(row)) return;
  // Marked before the work runs and also when the section has no work: the bit tells that the gate
  // opened.
  state.sectionsRun |= std::uint64_t{1} << i;
  // The gate is not asked again between works, so a work that changes the state affects later
  // sections, not its neighbours in this one.
  for (auto* work : works[i])
    if (work) work();
}

// Runs the sections from first to last, in order.
void runRange(FrameSection first, FrameSection last) {
  for (int i = static_cast<int>(first); i <= static_cast<int>(last); ++i) run(static_cast<FrameSection>(i));
}

// Reached only at the end of a full ready frame; slow-mode frames and frames that are not ready
// return earlier. The Jobs section lies outside the measured time, since frameStart is taken after
// it.
void slowFrameReport() {
  std::uint64_t now = nowMs();
  std::uint64_t took = now - state.frameStart;
  // Both limits are exclusive: a frame of 40 ms stays silent and one of 41 ms is reported. After a
  // report at 10000 the next can come at 15001 at the earliest.
  if (took <= kSlowFrameMs || now - state.lastSlowFrameLogAt <= kSlowFrameLogGapMs) return;
  state.lastSlowFrameLogAt = now;
  TextBuffer<160> text;  // cut to 159 bytes
  text.add("Corvane: slow frame ").addUint(took).add(" ms (pipe ").addUint(state.linkDone - state.frameStart);
  text.add(", snapshot ")
      .addUint(state.snapshotMs)
      .add(", peds ")
      .addUint(static_cast<std::uint64_t>(state.peopleCount));
  text.add(")");
  hostLog(text.data, text.length);
}

void listWaitingSections(WaitingVisitor visit, void* context) {
  for (int i = 0; i < kFrameSectionCount; ++i)
    if (kRows[i].waits && !filled[i]) visit(kRows[i].point, kRows[i].filler, context);
}

}  // namespace

DriverState& driverState() { return state; }
const FrameSectionRow& frameSectionRow(FrameSection section) { return kRows[static_cast<int>(section)]; }

// Registering the same function again finds its old slot and answers true, so it does not run
// twice per frame. A repeat with Fills can still take the section off the waiting list.
bool registerFrameWork(FrameSection section, void (*work)(), SectionPoint point) {
  int i = static_cast<int>(section);
  if (i < 0 || i >= kFrameSectionCount || !work) return false;
  registerPointLister(listWaitingSections);
  for (auto*& slot : works[i]) {
    // With no gaps between used slots, a repeated function is met before the first empty slot.
    if (slot == work || !slot) {
      slot = work;
      if (point == SectionPoint::Fills) filled[i] = true;
      return true;
    }
  }
  return false;
}

void runFrame() {
  state.sectionsRun = 0;
  state.snapshotMs = 0;
  // Runs before this frame's start time and readiness are known, so its work sees the frameStart
  // and gameReady left from the frame before.
  run(S::Jobs);                    // 1
  if (!state.loadedNoticeShown) {  // 2
    state.loadedNoticeShown = true;
    state.loadedAt = nowMs();
    hostLog(kLoadedLine);
  }
  // Must come before any periodic gate and before the slow-frame report, which both count from it.
  state.frameStart = nowMs();  // 3
  linkConnect();               // 4
  flushLink();                 // 5
  linkRead();                  // 6
  state.linkDone = nowMs();    // 7
  // Asked after the link calls, so a link that opened or closed in them takes the matching path in
  // this same frame. The closed path skips Readiness, so the gameReady test further down uses the
  // value already there.
  if (!linkOpen()) {
    run(S::PipeClosed);  // 8, then on at 17
  } else {
    run(S::KeyForwarding);                             // 9
    run(S::Readiness);                                 // 10
    runRange(S::SignatureChecks, S::SnapshotCadence);  // 11a to 14
    // slowMode alone is not enough: the Pause section runs only when ready, so the flag may be
    // left from earlier. A frame that is not ready goes on to sections 16 and 17 instead.
    if (state.gameReady && state.slowMode) {           // slow mode ends the frame here
      // The early return passes by the increment below; with this one, each frame counts exactly
      // once on either path.
      ++state.frameCount;
      return;
    }
    runRange(S::HopIn, S::PlacementHold);  // 15a to 15h
    run(S::HeadAnchors);                   // 16
  }
  run(S::FrameCount);  // 17
  // Raised after the Sixteenth gate was asked, so PlacementHold runs in the frames that begin with
  // a count of 0, 16, 32 and so on. Frames that are not ready are counted too.
  ++state.frameCount;
  if (!state.gameReady) return;
  // With the pipe closed, the PipeOpen gates hold back sections 18, 23c and 23d, while the others
  // in this range still follow their own gates.
  runRange(S::SpeechAndPrompts, S::GameSpeech);  // 18 to 24
  slowFrameReport();                             // 25
}

CORVANE_EXPORT const DriverState* corvaneDriverState() { return &state; }

}  // namespace corvane::plugin
