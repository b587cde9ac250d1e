// The two group checks that run once per process and tell Corvane.exe which memory features this build
// allows: the HUD group ("nhud") and the blip group ("mmem"). Their reports are kept and sent again after
// every hello.
#include "plugin/host/host.h"
#include "plugin/host/line_writer.h"
#include "plugin/host/link.h"
#include "plugin/world/game_memory.h"
#include "plugin/world/game_memory_internal.h"

namespace corvane::plugin::world {
namespace {

constexpr const char* kNoImage = "game image not found";

template <std::size_t ReasonSize>
struct GroupCheck {
  bool done;
  std::uintptr_t base;  // the image base taken when the check ran
  TextBuffer<ReasonSize> reason;
};
GroupCheck<160> hud = {};
GroupCheck<64> blips = {};

// Checks the rows in order against the kept base: matched[i] for each, and the first failing row's name
// as the reason.
template <std::size_t RowCount, std::size_t ReasonSize>
void checkRows(GroupCheck<ReasonSize>& check, const build::SignatureRecord (&rows)[RowCount],
               bool (&matched)[RowCount]) {
  check.reason.clear();
  check.base = findGameImage();
  if (!check.base) {
    check.reason.add(kNoImage);
    for (bool& m : matched) m = false;
    return;
  }
  for (std::size_t i = 0; i < RowCount; ++i) {
    matched[i] = bytesMatch(check.base, rows[i]);
    if (!matched[i] && check.reason.length == 0) check.reason.add(rows[i].name);
  }
}

void sendHudReport() {
  const MemoryFeatures& f = memoryFeatures();
  lineBegin(link::MessageType::NHud);
  lineAppendBoolField("text", f.hudTextUsable);
  lineAppendBoolField("titled", f.hudTitledUsable);
  lineAppendBoolField("subs", f.subtitlesUsable);
  lineAppendKey("why");
  lineAppendString(hud.reason.data);
  lineAppendChar('}');
  lineSend();
}

void sendBlipReport() {
  const MemoryFeatures& f = memoryFeatures();
  lineBegin(link::MessageType::MMem);
  lineAppendBoolField("blipnames", f.blipNamesUsable);
  lineAppendBoolField("face", f.faceRigUsable);
  lineAppendKey("why");
  lineAppendString(blips.reason.data);
  lineAppendChar('}');
  lineSend();
}

}  // namespace

void checkHudSignatures(bool rearm) {
  if (rearm) hud.done = false;
  if (hud.done) return;
  hud.done = true;
  using namespace build;
  bool m[12];
  checkRows(hud, kHudRows, m);
  MemoryFeatures& f = memoryFeatures();
  f.hudTextUsable = m[kUiQueueRead] && m[kUiShowTextTimed] && m[kUiClearKind];
  f.hudTitledUsable = m[kUiQueueRead] && m[kUiTitledCtor] && m[kUiTitledPush] && m[kUiTeardown] && m[kUiTeardownEnd] &&
                      m[kUiRequestDtor];
  f.subtitlesUsable = m[kSubtitleManagerRead] && m[kSubtitleRecordInit] && m[kSubtitleAdd] && m[kSubtitleRemove];
  sendHudReport();
}

void checkBlipSignatures() {
  if (blips.done) return;
  blips.done = true;
  using namespace build;
  bool m[8];
  checkRows(blips, kBlipRows, m);
  MemoryFeatures& f = memoryFeatures();
  f.blipNamesUsable =
      m[kBlipManagerRead] && m[kBlipFromId] && m[kBlipSetName] && m[kBlipNameFromText] && m[kBlipNameFree];
  f.faceRigUsable = m[kScriptHandleToEntityRow] && m[kPedGetSkeleton] && m[kSkeletonBoneIndex];
  sendBlipReport();
}

void resendMemoryReports() {
  if (hud.done) sendHudReport();
  if (blips.done) sendBlipReport();
}

std::uintptr_t faceRigFunction(build::BlipRow row) {
  if (!memoryFeatures().faceRigUsable || !blips.base) return 0;
  return blips.base + build::kBlipRows[row].offset;
}

void sendFaceFault() {
  lineBegin(link::MessageType::MMem);
  lineAppendBoolField("face_fault", true);
  lineAppendChar('}');
  lineSend();
}

std::uintptr_t hudImageBase() { return hud.base; }
std::uintptr_t blipImageBase() { return blips.base; }

void forgetSignatureChecks() {
  hud = {};
  blips = {};
}

}  // namespace corvane::plugin::world
