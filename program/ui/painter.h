#pragma once
// The pictures the program paints itself for the HUD and the game's UI: notice icons, badges, the
// silhouettes, the rounded cards and round avatars, all straight (not premultiplied) 8-bit RGBA. A
// pixel's centre is at (x + 0.5, y + 0.5).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/capture.h"

namespace corvane::ui {

using Picture = platform::Image;

Picture blankPicture(int w, int h);
void blend(Picture& p, int x, int y, int r, int g, int b, int a, double cov);
void disc(Picture& p, int r, int g, int b, int a, double cx, double cy, double radius);
void ring(Picture& p, int r, int g, int b, int a, double cx, double cy, double radius, double width);
void fillRect(Picture& p, int x0, int y0, int x1, int y1, int r, int g, int b, int a);

Picture makeIcon(int r, int g, int b, int a, std::string_view glyph);
Picture makeSMSBadge();
Picture makeBuckBadge();
Picture makeSilhouette(bool male);
Picture roundCard(int n);
Picture circleCrop(const Picture& source, int size);

// The picture as PNG bytes; empty when it cannot be encoded.
std::string encodePng(const Picture& p);
// Writes through a temporary file and a rename, so no reader ever loads half a file.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace corvane::ui
