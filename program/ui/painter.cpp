/*
 * Paints small RGBA pictures in memory and turns them into PNG bytes. disc and ring work out how
 * much of each pixel a shape covers and pass it to blend, which gives soft edges, while fillRect
 * overwrites pixels outright. The icon, badge and silhouette makers start from a transparent
 * canvas and layer these shapes, so the order of calls decides what ends up on top. The card and
 * the avatar crop write their pixels directly.
 */
#include "program/ui/painter.h"

#include <algorithm>
#include <cmath>

#include <stb_image_write.h>

#include "platform/files.h"

namespace corvane::ui {

// Every byte is zero, so the canvas starts fully transparent. Width is widened before multiplying
// so that the byte count is computed in size_t.
Picture blankPicture(int w, int h) {
  Picture p;
  p.Width = w;
  p.Height = h;
  p.RGBA.assign(static_cast<std::size_t>(w) * h * 4, 0);
  return p;
}

// Source-over blending for straight alpha, with cov from 0 to 1 scaling the source alpha. Pixels
// outside the picture are ignored, so shapes may run over its edges.
void blend(Picture& p, int x, int y, int r, int g, int b, int a, double cov) {
  if (x < 0 || y < 0 || x >= p.Width || y >= p.Height) return;
  std::uint8_t* px = &p.RGBA[(static_cast<std::size_t>(y) * p.Width + x) * 4];
  double sa = cov * a / 255.0;
  double da = px[3] / 255.0;
  double oa = (1 - sa) * da + sa;
  // Both layers are fully transparent here, and the division by oa in mix would be by zero.
  if (!(oa > 0)) return;
  auto mix = [&](std::uint8_t old, int src) {
    // Dividing by the resulting alpha keeps colours straight: on a transparent pixel with sa 0.5,
    // a source of 200 stays 200 and the alpha becomes 127.
    return static_cast<std::uint8_t>(std::clamp((old * da * (1 - sa) + src * sa) / oa, 0.0, 255.0));
  };
  px[0] = mix(px[0], r);
  px[1] = mix(px[1], g);
  px[2] = mix(px[2], b);
  px[3] = static_cast<std::uint8_t>(std::clamp(255 * oa, 0.0, 255.0));
}

void disc(Picture& p, int r, int g, int b, int a, double cx, double cy, double radius) {
  for (int y = static_cast<int>(cy - radius - 1); y <= static_cast<int>(cy + radius + 1); ++y)
    for (int x = static_cast<int>(cx - radius - 1); x <= static_cast<int>(cx + radius + 1); ++x) {
      double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      // Coverage falls from 1 to 0 over one pixel around the rim. For radius 30 a pixel centre at
      // distance 29.5 is full, at 30 half covered, at 30.5 empty.
      if (d <= radius + 0.5) blend(p, x, y, r, g, b, a, std::min(1.0, radius + 0.5 - d));
    }
}

// The stroke is centred on the radius. Radius 16 and width 3 give full cover from 15 to 17, fading
// to nothing at 14 and 18.
void ring(Picture& p, int r, int g, int b, int a, double cx, double cy, double radius, double width) {
  double half = radius + width / 2 + 1;
  for (int y = static_cast<int>(cy - half); y <= static_cast<int>(cy + half); ++y)
    for (int x = static_cast<int>(cx - half); x <= static_cast<int>(cx + half); ++x) {
      double e = std::abs(std::hypot(x + 0.5 - cx, y + 0.5 - cy) - radius);
      if (e <= width / 2 + 0.5) blend(p, x, y, r, g, b, a, std::min(1.0, width / 2 + 0.5 - e));
    }
}

// Corners may come in either order and are clipped to the picture. The right and bottom edges are
// exclusive, so 28,14 to 36,38 fills 8 by 24 pixels. The alpha is replaced, not blended.
void fillRect(Picture& p, int x0, int y0, int x1, int y1, int r, int g, int b, int a) {
  for (int y = std::max(0, std::min(y0, y1)); y < std::min(p.Height, std::max(y0, y1)); ++y)
    for (int x = std::max(0, std::min(x0, x1)); x < std::min(p.Width, std::max(x0, x1)); ++x) {
      std::uint8_t* px = &p.RGBA[(static_cast<std::size_t>(y) * p.Width + x) * 4];
      px[0] = static_cast<std::uint8_t>(r);
      px[1] = static_cast<std::uint8_t>(g);
      px[2] = static_cast<std::uint8_t>(b);
      px[3] = static_cast<std::uint8_t>(a);
    }
}

// A white disc of radius 30 under a coloured one of 27 leaves a white rim. An unknown glyph yields
// just this disc.
Picture makeIcon(int r, int g, int b, int a, std::string_view glyph) {
  Picture p = blankPicture(64, 64);
  disc(p, 255, 255, 255, 255, 32, 32, 30);
  disc(p, r, g, b, a, 32, 32, 27);
  auto white = [&](int x0, int y0, int x1, int y1) { fillRect(p, x0, y0, x1, y1, 255, 255, 255, 255); };
  auto whiteDisc = [&](double x, double y, double radius) { disc(p, 255, 255, 255, 255, x, y, radius); };
  if (glyph == "!") {
    white(28, 14, 36, 38);
    whiteDisc(32, 46, 4);
  } else if (glyph == "i") {
    whiteDisc(32, 19, 4);
    white(28, 27, 36, 47);
  } else if (glyph == "car") {
    white(14, 30, 50, 42);
    white(22, 22, 42, 30);
    // Wheels are painted in the background colour after the body, so they look cut out of it.
    disc(p, r, g, b, a, 22, 43, 4);
    disc(p, r, g, b, a, 42, 43, 4);
  } else if (glyph == "pin") {
    whiteDisc(32, 26, 12);
    disc(p, r, g, b, a, 32, 26, 5);
    // The tip narrows row by row: 16 pixels wide at row 32, down to 2 at row 45.
    for (int i = 0; i < 14; ++i) white(24 + 8 * i / 14, 32 + i, 40 - 8 * i / 14, 33 + i);
  } else if (glyph == "clock") {
    ring(p, 255, 255, 255, 255, 32, 32, 16, 3);
    white(31, 20, 34, 33);
    white(31, 31, 42, 34);
  } else if (glyph == "heart") {
    whiteDisc(25, 26, 8);
    whiteDisc(39, 26, 8);
    // Each row loses a pixel on both sides, from 30 wide at row 28 to 2 at row 42; the last step
    // has zero width and paints nothing.
    for (int i = 0; i < 16; ++i) white(17 + i, 28 + i, 47 - i, 29 + i);
  } else if (glyph == "people") {
    whiteDisc(24, 24, 6);
    whiteDisc(40, 24, 6);
    white(16, 34, 32, 46);
    white(32, 34, 48, 46);
  }
  return p;
}

Picture makeSMSBadge() {
  Picture p = blankPicture(64, 64);
  disc(p, 255, 255, 255, 255, 32, 32, 30);
  disc(p, 45, 184, 90, 255, 32, 32, 27);
  for (int y = 18; y <= 42; ++y)
    for (int x = 14; x <= 50; ++x) {
      // The bubble is an ellipse around (32, 30) with half axes 18 and 12, drawn without soft
      // edges.
      double u = (x - 32) / 18.0, v = (y - 30) / 12.0;
      if (u * u + v * v <= 1) blend(p, x, y, 255, 255, 255, 255, 1);
    }
  // The bubble's tail, shrinking from 7 pixels wide to 1 over eight rows.
  for (int i = 0; i < 8; ++i) fillRect(p, 20 + i / 2, 40 + i, 27 - i / 2, 41 + i, 255, 255, 255, 255);
  return p;
}

Picture makeBuckBadge() {
  Picture p = blankPicture(64, 64);
  disc(p, 255, 255, 255, 255, 32, 32, 30);
  disc(p, 108, 59, 217, 255, 32, 32, 27);
  fillRect(p, 21, 14, 27, 48, 255, 255, 255, 255);
  // The ring reaches 11 pixels from its centre, to x = 22, and so joins the stem that ends at 27.
  ring(p, 255, 255, 255, 255, 33, 38, 8, 6);
  return p;
}

Picture makeSilhouette(bool male) {
  Picture p = blankPicture(128, 128);
  disc(p, 90, 96, 108, 255, 64, 64, 63);
  disc(p, 201, 206, 214, 255, 64, 50, 22);
  for (int y = 78; y <= 127; ++y)
    for (int x = 0; x < 128; ++x) {
      double u = (x - 64) / 42.0, v = (y - 118) / 42.0;
      // The shoulders are cut at distance 63 from the middle so that they never stick out of the
      // round backdrop.
      if (u * u + v * v <= 1 && std::hypot(x - 64.0, y - 64.0) < 63) blend(p, x, y, 201, 206, 214, 255, 1);
    }
  // This band covers radii 22 to 30 and so begins where the head disc ends.
  if (!male) ring(p, 201, 206, 214, 255, 64, 50, 26, 8);
  return p;
}

Picture roundCard(int n) {
  n = std::clamp(n, 1, 64);
  Picture p = blankPicture(n * 96, 96);
  constexpr double r = 0.28 * 96;
  for (int py = 0; py < 96; ++py)
    for (int px = 0; px < p.Width; ++px) {
      double x = px + 0.5, y = py + 0.5;
      // Distance is measured from the nearest point of the rectangle inset by r. Along straight
      // edges that gives a straight border, and only the corners become round.
      double cx = std::clamp(x, r, p.Width - r), cy = std::clamp(y, r, 96 - r);
      double d = std::hypot(x - cx, y - cy);
      std::uint8_t* o = &p.RGBA[(static_cast<std::size_t>(py) * p.Width + px) * 4];
      o[0] = 24;
      o[1] = 24;
      o[2] = 26;
      // Alpha peaks at 205, so the card stays translucent. A corner pixel lies about 37 from its
      // corner centre, beyond r = 26.88, and gets 0.
      o[3] = static_cast<std::uint8_t>(std::max(0.0, std::min(1.0, 0.5 - (d - r))) * 205);
    }
  return p;
}

Picture circleCrop(const Picture& source, int size) {
  Picture out = blankPicture(size, size);
  int w = source.Width, h = source.Height;
  if (w <= 0 || h <= 0 || size <= 0) return out;
  int s = std::min(w, h);
  // The crop is the largest square, centred sideways but with only a quarter of the spare height
  // above it: a 100 by 200 source uses rows 25 to 124.
  int left = (w - s) / 2, top = (h - s) / 4;
  double c = size * 0.5;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
      if (d > c) continue;
      int sx = std::min(w - 1, left + s * x / size), sy = std::min(h - 1, top + s * y / size);
      const std::uint8_t* in = &source.RGBA[(static_cast<std::size_t>(sy) * w + sx) * 4];
      std::uint8_t* o = &out.RGBA[(static_cast<std::size_t>(y) * size + x) * 4];
      o[0] = in[0];
      o[1] = in[1];
      o[2] = in[2];
      // The alpha comes from the circle's edge alone; the source's own alpha is dropped.
      o[3] = static_cast<std::uint8_t>(std::min(1.0, c - d) * 255);
    }
  return out;
}

std::string encodePng(const Picture& p) {
  std::string out;
  if (p.Width <= 0 || p.Height <= 0) return out;
  // The encoder may deliver the file in several pieces, so each is appended. A failure clears
  // them, and no partial PNG is returned.
  auto sink = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
  };
  if (!stbi_write_png_to_func(sink, &out, p.Width, p.Height, 4, p.RGBA.data(), p.Width * 4)) out.clear();
  return out;
}

bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  return platform::writeFileAtomic(path, bytes).has_value();
}

}  // namespace corvane::ui
