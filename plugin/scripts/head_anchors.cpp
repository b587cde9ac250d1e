// The head anchors: for every person the HUD draw list hangs a text on, a point above the person
// projected onto the screen each completed frame. The apps script reads them from the mailbox; while it
// does not draw the HUD itself, Corvane.exe's overlay gets them as "anch" when they move.
#include <cmath>

#include "plugin/host/bindings.h"
#include "plugin/host/frame.h"
#include "plugin/host/host.h"
#include "plugin/host/hud_draw_list.h"
#include "plugin/host/line_writer.h"
#include "plugin/host/mailboxes.h"
#include "plugin/host/settings.h"
#include "plugin/scripts/scripts.h"

namespace corvane::plugin::scripts {
namespace {

constexpr std::uint64_t kProject = 0x3374f13934af2850ull;
constexpr std::uint64_t kSendGapMs = 33;
constexpr float kScreenEdge = 0.02f;

std::uint32_t lastAnchorHash = 0;

float alphaAt(const Vec4& at, const Vec4& player) {
  const PluginSettings& s = pluginSettings();
  float dx = at.x - player.x, dy = at.y - player.y, dz = at.z - player.z;
  float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  float t =
      s.overheadNear < s.overheadFar ? (d - s.overheadNear) / (s.overheadFar - s.overheadNear) : d - s.overheadNear;
  float alpha = 1.0f - (1.0f - s.overheadMinAlpha) * t;
  return alpha < 0.0f ? 0.0f : alpha > 1.0f ? 1.0f : alpha;
}

// x and y only change the hash in steps of 1/2000 of the screen: a scene that stands still is quiet.
std::int32_t step(float value) {
  float scaled = value * 2000.0f;
  return scaled > -1e9f && scaled < 1e9f ? static_cast<std::int32_t>(scaled) : 0;
}

}  // namespace

void updateHeadAnchors() {
  DriverState& d = driverState();
  std::uint64_t now = nowMs();
  bool sendOpen = false;
  if (!appsScriptDrawsHud() && now >= d.nextAnchorsAt) {
    sendOpen = true;
    d.nextAnchorsAt = now + kSendGapMs;
  }
  const HudBuffer& list = publishedDrawList();
  AppsMailbox& box = appsMailbox();
  int count = list.anchorCount < 0 ? 0 : list.anchorCount > kHeadAnchors ? kHeadAnchors : list.anchorCount;
  if (count == 0) {
    if (box.anchorCount != 0) {
      box.anchorCount = 0;
      raiseSequence(box.anchorSequence);
    }
    if (sendOpen && lastAnchorHash != 0) {
      lastAnchorHash = 0;
      lineBegin(link::MessageType::Anch);
      lineAppendRaw(",\"a\":[]}");
      lineSend();
    }
    return;
  }

  float heights[kHeadAnchors];
  bool heightSet[kHeadAnchors] = {};
  for (float& h : heights) h = 1.0f;
  for (int i = 0; i < list.recordCount && i < kHudRecords; ++i) {
    const HudRecord& r = list.records[i];
    if (r.kind != 'A' || !(r.p3 > -1.0f && r.p3 < 32.0f)) continue;
    auto index = static_cast<int>(r.p3);
    if (index < 0 || heightSet[index]) continue;
    heightSet[index] = true;
    heights[index] = r.p1;
  }

  bool projection = usable(kProject);
  Vec4 player = positionOf(playerPerson());
  // The line is built only when it may go out; the mailbox is written every frame.
  if (sendOpen) {
    lineBegin(link::MessageType::Anch);
    lineAppendKey("a");
    lineAppendChar('[');
  }
  std::uint32_t hash = 0x811c9dc5u;
  for (int k = 0; k < count; ++k) {
    const link::EntityId& person = list.anchors[k];
    bool visible = false;
    float x = -1.0f, y = -1.0f, alpha = 0.0f;
    Vec4 at;
    if (!person.isZero() && projection && entityExists(person)) {
      at = positionOf(person);
      Vec3 head{at.x, at.y, at.z + heights[k]};
      visible = Native(kProject).vector(head).address(&x).address(&y).run().boolean() && x >= kScreenEdge &&
                x <= 1.0f - kScreenEdge && y >= kScreenEdge && y <= 1.0f - kScreenEdge;
    }
    if (visible) {
      alpha = alphaAt(at, player);
    } else {
      x = y = 0.0f;
    }
    box.anchors[k] = HeadAnchor{visible ? 1.0f : 0.0f, x, y, alpha};
    if (sendOpen) {
      if (k > 0) lineAppendChar(',');
      lineAppendChar('[');
      lineAppendChar(visible ? '1' : '0');
      lineAppendChar(',');
      lineAppendFloat4(x);
      lineAppendChar(',');
      lineAppendFloat4(y);
      lineAppendChar(',');
      lineAppendFloat4(alpha);
      lineAppendChar(']');
    }
    auto v = static_cast<std::uint32_t>(visible ? 1 : 0);
    hash = (hash ^ v ^ static_cast<std::uint32_t>(step(x)) ^ (static_cast<std::uint32_t>(step(y)) << 11)) * 16'777'619u;
  }
  box.anchorCount = static_cast<std::uint32_t>(count);
  raiseSequence(box.anchorSequence);
  if (sendOpen && hash != lastAnchorHash) {
    lastAnchorHash = hash;
    lineAppendRaw("]}");
    lineSend();
  }
}

}  // namespace corvane::plugin::scripts
