// FRAME ... END: the HUD draw list, collected in place and published into the apps mailbox. No reply, no
// log: out-of-order and over-long lines are dropped silently.
#include "plugin/host/hud_draw_list.h"

#include <cstring>
#include <initializer_list>

#include "plugin/host/dispatch.h"
#include "plugin/host/exports.h"
#include "plugin/host/line_writer.h"
#include "plugin/host/mailboxes.h"

namespace corvane::plugin {
namespace {

// One buffer is collected into while the other holds the last published list. END swaps their
// roles by changing front, so no records are copied.
HudBuffer buffers[2];
int front = 0;
bool frameOpen = false;

HudBuffer& back() { return buffers[1 - front]; }

// The record the next element takes, or nullptr when no frame is open or the back buffer is full.
HudRecord* nextRecord() {
  if (!frameOpen || back().recordCount >= kHudRecords) return nullptr;
  // The record is not counted yet. The caller raises recordCount only once the element is sure to
  // be kept, so a dropped element leaves its place to the next one.
  return &back().records[back().recordCount];
}

// Appends text with its zero to the text area; false, storing nothing, when it does not fit.
bool storeText(const char* text, std::uint16_t& offset) {
  HudBuffer& b = back();
  std::size_t n = std::strlen(text);
  // The one extra byte is the terminating zero. With 10 bytes used, "abc" takes 4: its offset is
  // 10 and the next text starts at 14.
  if (static_cast<std::size_t>(b.textLength) + n + 1 > static_cast<std::size_t>(kHudTextArea)) return false;
  std::memcpy(b.text + b.textLength, text, n + 1);
  // Taken before the length moves on. Sixteen bits are enough only while kHudTextArea is at most
  // 65536.
  offset = static_cast<std::uint16_t>(b.textLength);
  b.textLength += static_cast<std::int32_t>(n + 1);
  return true;
}

std::uint32_t colourArg(CommandArgs& args) { return static_cast<std::uint32_t>(link::parseHexArg(args.next(), 8)); }
float floatArg(CommandArgs& args) { return link::parseFloatArg(args.next()); }

// Resetting the counts is enough to empty the buffer; old records and texts are overwritten as new
// ones come. A second FRAME before END starts the collection over, and the published list stays as
// it was.
void frameCommand(CommandArgs&) {
  HudBuffer& b = back();
  b.recordCount = 0;
  b.textLength = 0;
  b.anchorCount = 0;
  frameOpen = true;
}

void rectangleCommand(CommandArgs& args) {
  HudRecord* r = nextRecord();
  if (!r) return;
  // Can be counted at once, since nothing after it can refuse the element. textOffset keeps what
  // the record held before; publishRecord does not read it for 'R'.
  ++back().recordCount;
  r->kind = 'R';
  r->small = 0;
  r->p1 = floatArg(args);
  r->p2 = floatArg(args);
  r->p3 = floatArg(args);
  r->p4 = floatArg(args);
  r->value = colourArg(args);
}

void textCommand(CommandArgs& args) {
  HudRecord* r = nextRecord();
  if (!r) return;
  // Each argument is read in a statement of its own because args.next() moves through the line,
  // and the order within one call's argument list would not be fixed.
  float x = floatArg(args);
  float y = floatArg(args);
  float size = floatArg(args);
  std::uint32_t colour = colourArg(args);
  auto alignment = static_cast<std::uint8_t>(link::parseIntArg(args.next()) & 0xff);
  std::uint16_t offset = 0;
  // The text is the rest of the line, so it is taken after all other fields. If it does not fit,
  // the element is dropped with the record still uncounted.
  if (!storeText(args.rest(), offset)) return;
  ++back().recordCount;
  r->kind = 'T';
  r->small = alignment;
  r->textOffset = offset;
  r->p1 = x;
  r->p2 = y;
  r->p4 = size;
  r->value = colour;
}

void imageCommand(CommandArgs& args) {
  HudRecord* r = nextRecord();
  if (!r) return;
  float x = floatArg(args);
  float y = floatArg(args);
  float width = floatArg(args);
  float height = floatArg(args);
  auto alpha = static_cast<std::uint32_t>(link::parseHexArg(args.next(), 2));
  const char* name = args.rest();
  std::size_t length = std::strlen(name);
  // Names of 1 to 199 bytes are accepted; the test comes before storeText, so a refused name uses
  // no text space.
  if (length == 0 || length >= 200) return;
  std::uint16_t offset = 0;
  if (!storeText(name, offset)) return;
  ++back().recordCount;
  *r = HudRecord{'I', 0, offset, x, y, width, height, alpha};
}

// Several texts can hang on one person: each person is entered once in the anchors, and the
// records refer to them by index.
void anchoredTextCommand(CommandArgs& args) {
  HudRecord* r = nextRecord();
  if (!r) return;
  link::EntityId person = link::parseEntityId(args.next());
  float height = floatArg(args);
  float offsetY = floatArg(args);
  float size = floatArg(args);
  std::uint32_t colour = colourArg(args);
  HudBuffer& b = back();
  int index = 0;
  while (index < b.anchorCount && !(b.anchors[index] == person)) ++index;
  if (index == b.anchorCount) {
    // A full anchor table drops only texts for new people; those already entered can still get
    // more. A new person stays entered even when the text below does not fit, so an anchor may
    // have no record.
    if (b.anchorCount == kHudAnchors) return;
    b.anchors[b.anchorCount++] = person;
  }
  std::uint16_t offset = 0;
  if (!storeText(args.rest(), offset)) return;
  ++b.recordCount;
  *r = HudRecord{'A', 0, offset, height, offsetY, static_cast<float>(index), size, colour};
}

// Writes the highest digit first and always the full width: 0x1F with 2 digits gives "1F" and 5
// gives "05". Bits above that width are left out.
void appendHex(std::uint32_t value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) hudAppendChar("0123456789ABCDEF"[(value >> shift) & 0xf]);
}

void appendUint(std::uint32_t value) {
  // Ten digits hold the largest 32-bit value, 4294967295. The digits come out lowest first and are
  // written backwards; the do loop makes 0 give one digit.
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  while (n) hudAppendChar(digits[--n]);
}

void appendFields(std::initializer_list<float> values) {
  for (float value : values) {
    // The tab goes before each value, so the kind letter needs none after it and no line ends in a
    // tab because of these fields.
    hudAppendChar('\t');
    hudAppendFloat4(value);
  }
}

void appendColour(std::uint32_t value, int digits) {
  hudAppendChar('\t');
  appendHex(value, digits);
}

// One element becomes one line: the kind, its fields behind tabs, and a line feed. The order of
// the fields differs by kind and is what the mailbox's reader has to match.
void publishRecord(const HudBuffer& b, const HudRecord& r) {
  hudAppendChar(r.kind);
  switch (r.kind) {
    case 'R':
      appendFields({r.p1, r.p2, r.p3, r.p4});
      appendColour(r.value, 8);
      break;
    case 'T':
      // p3 is left out because textCommand does not set it, so it may hold a value from an earlier
      // list.
      appendFields({r.p1, r.p2, r.p4});
      appendColour(r.value, 8);
      hudAppendChar('\t');
      appendUint(r.small);
      hudAppendChar('\t');
      hudAppendText(b.text + r.textOffset);
      break;
    case 'I':
      appendFields({r.p1, r.p2, r.p3, r.p4});
      appendColour(r.value, 2);
      hudAppendText("\t-");  // the image name stays in the plug-in
      break;
    default:  // 'A': the height (p1) stays in the record for the head anchors
      hudAppendChar('\t');
      // p3 holds the anchor's index as a float and is turned back into a whole number here; the
      // line names the index, not the person's id.
      appendUint(static_cast<std::uint32_t>(r.p3));
      appendFields({r.p2, r.p4});
      appendColour(r.value, 8);
      hudAppendChar('\t');
      hudAppendText(b.text + r.textOffset);
      break;
  }
  hudAppendChar('\n');
}

// Ignored without an open frame, so a second END does not publish again. The swap comes first, and
// the text is then built from the new front buffer.
void endCommand(CommandArgs&) {
  if (!frameOpen) return;
  front = 1 - front;
  frameOpen = false;
  const HudBuffer& b = buffers[front];
  hudClear();
  // The limit is tested only before each record: it decides whether another one is started, not
  // where a started one ends.
  for (int i = 0; i < b.recordCount && hudLength() < static_cast<std::size_t>(kHudPublishLimit); ++i)
    publishRecord(b, b.records[i]);
  AppsMailbox& box = appsMailbox();
  // The + 1 takes the byte behind the text along, while the stored length counts the text alone.
  std::memcpy(box.hudText, hudText(), hudLength() + 1);
  box.hudLength = static_cast<std::uint32_t>(hudLength());
  // Raised last, so a reader that goes by the sequence does not see the new number before the text
  // and length are in place.
  raiseSequence(box.hudSequence);
}

}  // namespace

// Changes only at END. Do not keep the reference across frames: after the next END this buffer is
// the back one, and the FRAME after that empties it.
const HudBuffer& publishedDrawList() { return buffers[front]; }

CORVANE_EXPORT const void* corvaneAppsMailbox() { return &appsMailbox(); }

void registerHudCommands() {
  registerCommand(CommandWord::Frame, frameCommand);
  registerCommand(CommandWord::R, rectangleCommand);
  registerCommand(CommandWord::T, textCommand);
  registerCommand(CommandWord::I, imageCommand);
  registerCommand(CommandWord::A, anchoredTextCommand);
  registerCommand(CommandWord::End, endCommand);
}

}  // namespace corvane::plugin
