// The speaking positions ("spos"): where the camera is, where the player stands and where the mouths of
// the people who speak through Corvane.exe are, so that their voices play at the right place.
#include "plugin/host/bindings.h"
#include "plugin/host/host.h"
#include "plugin/host/line_writer.h"
#include "plugin/host/link.h"
#include "plugin/host/talking.h"
#include "plugin/world/snapshot_internal.h"
#include "plugin/world/world.h"

namespace corvane::plugin::world {
namespace {

// Sends one "spos" line with the camera, the player's position and a point for each speaker who
// still exists. It reads the talking set first and returns before any native call or line is
// started when nobody speaks or the link is closed. The line is written strictly in order, so each
// object and array opened must be closed before the next key.
constexpr std::uint64_t kCameraPosition = 0x13d4be90acad1fdaull;
constexpr std::uint64_t kCameraRotation = 0x7a22d9359fd97a42ull;
constexpr float kMouthHeight = 0.6f;

// Writes bare fields into an object the caller has opened. The player is passed with 0, speakers
// with kMouthHeight: a person at z 10 is sent at 10.6.
void appendPoint(const Vec4& at, float raise) {
  lineAppendFloatField("x", at.x);
  lineAppendFloatField("y", at.y);
  lineAppendFloatField("z", at.z + raise);
}

}  // namespace

void sendSpeakerPositions() {
  const TalkingSet& speaking = talkingSet();
  bool anyone = false;
  // Zero ids are empty places in the set and do not count as speakers.
  for (const EntityId& id : speaking.people) anyone = anyone || !id.isZero();
  if (!anyone || !linkOpen()) return;
  Vec3 camera = Native(kCameraPosition).run().vec3();
  Vec3 rotation = Native(kCameraRotation).integer(2).run().vec3();
  lineBegin(link::MessageType::Spos);
  lineAppendIntField("ms", static_cast<std::int64_t>(nowMs()));
  lineAppendKey("cam");
  lineAppendChar('{');
  lineAppendFloatField("x", camera.x);
  lineAppendFloatField("y", camera.y);
  lineAppendFloatField("z", camera.z);
  lineAppendFloatField("rz", rotation.z * kDegreesPerRadian);
  lineAppendFloatField("rx", rotation.x * kDegreesPerRadian);
  lineAppendChar('}');
  lineAppendKey("pl");
  lineAppendChar('{');
  appendPoint(positionOf(playerPerson()), 0.0f);
  lineAppendChar('}');
  lineAppendKey("p");
  lineAppendChar('[');
  // Cleared only when an entry is really written, so skipped people leave no stray comma. If all
  // are skipped, "p" is an empty array.
  bool first = true;
  for (const EntityId& id : speaking.people) {
    if (id.isZero() || !entityExists(id)) continue;
    if (!first) lineAppendChar(',');
    first = false;
    lineAppendChar('{');
    lineAppendKey("id");
    lineAppendId(id);
    appendPoint(positionOf(id), kMouthHeight);
    lineAppendChar('}');
  }
  lineAppendChar(']');
  lineAppendChar('}');
  lineSend();
}

}  // namespace corvane::plugin::world
