#pragma once
// The HUD draw list: Corvane.exe sends its whole HUD as FRAME, one line per element (R rectangle, T text,
// I image, A text over a person's head), END. The elements collect in the back buffer; END makes it the
// front buffer and publishes it as text in the apps mailbox, where the apps script draws it. The front
// buffer stays as it is until the next END, so readers never see a list half received. Game thread only.
#include <cstdint>

#include "common/link_args.h"

namespace corvane::plugin {

inline constexpr int kHudRecords = 600;
inline constexpr int kHudTextArea = 49'152;
inline constexpr int kHudAnchors = 32;
// END leaves out every record that would start at or beyond this many bytes of published text.
inline constexpr int kHudPublishLimit = 48'553;

struct HudRecord {
  char kind;                 // 'R', 'T', 'I' or 'A'
  std::uint8_t small;        // T: the alignment's low 8 bits
  std::uint16_t textOffset;  // T, I, A: where the text starts in the text area
  float p1;                  // x (R, T, I); A: the height
  float p2;                  // y (R, T, I); A: the vertical offset
  float p3;                  // width (R, I); A: the anchor index
  float p4;                  // height (R, I); size (T, A)
  std::uint32_t value;       // colour (R, T, A); I: the alpha
};
static_assert(sizeof(HudRecord) == 24);

struct HudBuffer {
  HudRecord records[kHudRecords];
  std::int32_t recordCount;
  char text[kHudTextArea];
  std::int32_t textLength;
  link::EntityId anchors[kHudAnchors];  // the distinct persons of the A records
  std::int32_t anchorCount;
};

// The list last published by END (empty until the first one).
const HudBuffer& publishedDrawList();

// Installs FRAME, R, T, I, A and END with the dispatcher.
void registerHudCommands();

}  // namespace corvane::plugin
