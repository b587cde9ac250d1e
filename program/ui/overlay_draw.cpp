/*
 * Composites a parsed frame into the surface in list order, so later commands cover earlier ones.
 * Positions arrive as fractions of the surface and are rounded to pixels here. Text is cut into
 * runs by face, measured, then drawn run by run into a shared mask whose coverage is blended in
 * the run's colour; rectangles and pictures go through the same blend directly. Decoded pictures
 * come from a cache with its own lock, and anchored texts take their place and fade from the
 * report.
 */
#include "program/ui/overlay_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "program/base/program.h"
#include "program/base/text.h"

namespace corvane::ui {
namespace {

using platform::OverlayFace;
using platform::OverlaySurface;

// One piece of a text line drawn with one face.
struct OvRun {
  std::u16string u;
  bool emoji = false;
  bool rp = false;
  int w = 0, h = 0;
};

int roundHalfAway(double v) { return static_cast<int>(std::lround(v)); }

// A byte for which utf8Length gives 0 becomes U+FFFD and is stepped over alone, so the loop always
// advances and the rest of the text survives.
std::vector<char32_t> codePointsOf(std::string_view s) {
  std::vector<char32_t> out;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    std::size_t n = *p < 0x80 ? 1 : utf8Length(p, end);
    char32_t c = 0xFFFD;
    if (n == 1) c = *p;
    else if (n == 2) c = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    else if (n == 3) c = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    else if (n == 4) c = ((p[0] & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
    out.push_back(c);
    p += n == 0 ? 1 : n;
  }
  return out;
}

void appendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
    return;
  }
  // Splits into a surrogate pair: U+1F600 leaves 0xF600, which gives 0xD83D and 0xDE00.
  c -= 0x10000;
  out += static_cast<char16_t>(0xD800 + (c >> 10));
  out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
}

// The text cut into runs of one face, stars spent on roleplay (or kept, after a leading U+0002).
std::vector<OvRun> runsOf(std::string_view s) {
  std::vector<char32_t> cps = codePointsOf(s);
  bool starsCount = true;
  std::size_t from = 0;
  if (!cps.empty() && cps[0] == 0x02) {
    starsCount = false;
    from = 1;
  }
  std::vector<OvRun> runs;
  OvRun run;
  // Clears only the text; the roleplay and emoji flags carry over into the next run, and empty
  // runs are not stored.
  auto close = [&] {
    if (!run.u.empty()) runs.push_back(run);
    run.u.clear();
  };
  for (std::size_t i = from; i < cps.size(); ++i) {
    char32_t c = cps[i];
    if (c == '*' && starsCount) {
      // A star with no later partner is dropped without opening a run, otherwise the rest of the
      // line would turn into roleplay. "*waves* hi" gives "waves" as roleplay and " hi" as plain.
      if (!run.rp && std::find(cps.begin() + static_cast<std::ptrdiff_t>(i) + 1, cps.end(), U'*') == cps.end())
        continue;
      close();
      run.rp = !run.rp;
      continue;
    }
    bool emoji = isEmojiRune(c);
    // The variation selector and the joiner stay in the current run. By isEmojiRune both count as
    // emoji and would cut a plain run in two.
    if ((c == 0xFE0F || c == 0x200D) && !run.u.empty()) emoji = run.emoji;
    if (emoji != run.emoji) {
      close();
      run.emoji = emoji;
    }
    appendUtf16(run.u, c);
  }
  close();
  return runs;
}

OverlayFace faceOf(const OvRun& run) {
  // Emoji goes first, so an emoji inside roleplay keeps its own face.
  if (run.emoji) return OverlayFace::Emoji;
  if (run.rp) return OverlayFace::Italic;
  return OverlayFace::Regular;
}

class Painter {
 public:
  explicit Painter(OverlaySurface& surface) : s_(surface), w_(surface.width()), h_(surface.height()) {}

  void rect(std::uint32_t rgba, double x, double y, double w, double h) {
    // Rounds both edges instead of the width: on 100 pixels, x 0.004 and w 0.004 give edges 0 and
    // 1, a visible pixel, where the width alone would round to 0.
    int x0 = std::clamp(roundHalfAway(x * w_), 0, w_), y0 = std::clamp(roundHalfAway(y * h_), 0, h_);
    int x1 = std::clamp(roundHalfAway((x + w) * w_), 0, w_), y1 = std::clamp(roundHalfAway((y + h) * h_), 0, h_);
    std::uint32_t r = rgba >> 24, g = (rgba >> 16) & 0xFF, b = (rgba >> 8) & 0xFF, a = rgba & 0xFF;
    if (a == 0) return;
    for (int row = y0; row < y1; ++row)
      for (int col = x0; col < x1; ++col) blend(s_.pixels(), std::size_t(row) * w_ + col, r, g, b, a, 255);
  }

  void text(std::uint32_t rgba, int align, std::string_view s, double x, double y, double size) {
    std::uint32_t alpha = rgba & 0xFF;
    if (alpha == 0 || trimSpace(s).empty()) return;
    int px = roundHalfAway(size * h_);
    std::vector<OvRun> runs = runsOf(s);
    int total = 0, lineH = 0;
    // All runs are measured before the first is drawn, because alignment needs the total width and
    // centring the tallest height.
    for (OvRun& run : runs) {
      platform::TextExtent e = s_.measure(run.u, px, faceOf(run));
      run.w = e.width;
      run.h = e.height;
      total += run.w;
      lineH = std::max(lineH, run.h);
    }
    int xp = roundHalfAway(x * w_), top = roundHalfAway(y * h_);
    int left = align == 1 ? xp - total / 2 : align == 2 ? xp - total : xp;
    std::uint32_t* mask = s_.mask();
    for (const OvRun& run : runs) {
      // The margins leave room for glyph edges reaching past the measured box. Only this clipped
      // box is cleared and read back.
      int c0 = std::max(left - 1, 0), c1 = std::min(left + run.w + 2, w_);
      int r0 = std::max(top - 1, 0), r1 = std::min(top + lineH + 2, h_);
      if (c0 < c1 && r0 < r1) {
        // The mask is shared by the runs, so leftovers of the previous one would be blended a
        // second time in this run's colour.
        for (int row = r0; row < r1; ++row)
          std::memset(mask + std::size_t(row) * w_ + c0, 0, sizeof(std::uint32_t) * std::size_t(c1 - c0));
        // Centres lower runs in the line: height 24 in a line of 30 starts 3 pixels down.
        s_.drawText(run.u, px, faceOf(run), left, top + (lineH - run.h) / 2);
        std::uint32_t r = rgba >> 24, g = (rgba >> 16) & 0xFF, b = (rgba >> 8) & 0xFF;
        // White sums to 765 and turns pink; a black shadow sums to 0 and stays black.
        if (run.rp && r + g + b > 95) r = 247, g = 178, b = 210;
        for (int row = r0; row < r1; ++row) {
          for (int col = c0; col < c1; ++col) {
            std::size_t i = std::size_t(row) * w_ + col;
            std::uint32_t k = (mask[i] >> 8) & 0xFF;
            if (k != 0) blend(s_.pixels(), i, r, g, b, alpha, k);
          }
        }
      }
      left += run.w;
    }
  }

  void image(std::uint32_t alpha, const std::string& path, double x, double y, double w, double h) {
    auto picture = ovImage(path);
    if (!picture) return;
    int iw = picture->Width, ih = picture->Height;
    int dw = roundHalfAway(w * w_);
    // The product is taken in 64 bits so that large sizes don't overflow before the division.
    int dh = (h <= 0 && iw > 0) ? static_cast<int>(static_cast<std::int64_t>(dw) * ih / iw) : roundHalfAway(h * h_);
    int x0 = roundHalfAway(x * w_), y0 = roundHalfAway(y * h_);
    for (int i = 0; i < dh; ++i) {
      int ty = y0 + i;
      if (ty < 0 || ty >= h_) continue;
      // Rounds down, so the index stays below the picture's height: 128 source rows on 64 target
      // rows map the last row, 63, to 126.
      int sy = static_cast<int>(static_cast<std::int64_t>(ih) * i / std::max(dh, 1));
      for (int j = 0; j < dw; ++j) {
        int tx = x0 + j;
        if (tx < 0 || tx >= w_) continue;
        int sx = static_cast<int>(static_cast<std::int64_t>(iw) * j / std::max(dw, 1));
        const std::uint8_t* p = &picture->RGBA[(std::size_t(sy) * iw + sx) * 4];
        blend(s_.pixels(), std::size_t(ty) * w_ + tx, p[0], p[1], p[2], alpha * p[3] / 255, 255);
      }
    }
  }

 private:
  OverlaySurface& s_;
  int w_, h_;
};

}  // namespace

bool isEmojiRune(char32_t c) {
  return c == 0xA9 || c == 0xAE || c == 0x200D || c == 0x20E3 || (c >= 0x2190 && c <= 0x21FF) ||
         (c >= 0x2300 && c <= 0x23FF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2B00 && c <= 0x2BFF) || c == 0xFE0F ||
         c >= 0x1F000;
}

// Expects a and k within 0 to 255. The old pixel is already premultiplied, so it is only scaled by
// what the source leaves. Red at alpha 128 over opaque white gives f 128 and inv 127, hence
// 0xFFFF7F7F; since f and inv add up to 255, no channel overflows into its neighbour.
void blend(std::uint32_t* pixels, std::size_t i, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a,
           std::uint32_t k) {
  std::uint32_t f = a * k / 255;
  if (f == 0) return;
  std::uint32_t inv = 255 - f;
  std::uint32_t old = pixels[i];
  std::uint32_t A = old >> 24, R = (old >> 16) & 0xFF, G = (old >> 8) & 0xFF, B = old & 0xFF;
  A = f + A * inv / 255;
  R = r * f / 255 + R * inv / 255;
  G = g * f / 255 + G * inv / 255;
  B = b * f / 255 + B * inv / 255;
  pixels[i] = (A << 24) | (R << 16) | (G << 8) | B;
}

void renderOverlay(OverlaySurface& surface, const std::vector<OvCmd>& cmds, const std::vector<AnchorEntry>& anchors) {
  std::fill_n(surface.pixels(), std::size_t(surface.width()) * surface.height(), 0u);
  Painter painter(surface);
  for (const OvCmd& c : cmds) {
    switch (c.t) {
      case 'R': painter.rect(c.rgba, c.x, c.y, c.w, c.h); break;
      case 'T': painter.text(c.rgba, c.align, c.text, c.x, c.y, c.size); break;
      case 'I': painter.image(c.rgba & 0xFF, c.text, c.x, c.y, c.w, c.h); break;
      case 'A': {
        // The report may be shorter than the frame's list of keys; a person without an entry is
        // not drawn.
        if (c.anchor < 0 || static_cast<std::size_t>(c.anchor) >= anchors.size()) break;
        const AnchorEntry& e = anchors[static_cast<std::size_t>(c.anchor)];
        if (e.visible == 0) break;
        // The shadow is drawn first, under the text, in black with an alpha that follows the fade:
        // 176 at 1, 88 at 0.5. At 1920 by 1080 its offset is about two pixels each way.
        auto shadow = static_cast<std::uint32_t>(e.fade * 176);
        painter.text(shadow & 0xFF, 1, c.text, e.x + 0.0011, e.y + c.dy + 0.0016, c.size);
        auto alpha = static_cast<std::uint32_t>((c.rgba & 0xFF) * e.fade);
        painter.text((c.rgba & 0xFFFFFF00u) | (alpha & 0xFF), 1, c.text, e.x, e.y + c.dy, c.size);
        break;
      }
      default: break;
    }
  }
}

OverlayImages& overlayImages() { return part<OverlayImages>(); }

// A picture once read is served without touching the disk while its entry stays. The lock is held
// through the decoding, so two tasks don't decode the same file at once.
std::shared_ptr<const platform::Image> ovImage(const std::string& path) {
  OverlayImages& cache = overlayImages();
  std::lock_guard lock(cache.mutex);
  auto it = cache.entries.find(path);
  if (it != cache.entries.end() && it->second.picture) return it->second.picture;
  std::error_code ec;
  // The stamp is taken before the read: if the file changes during a failed read, the next stamp
  // differs and the file is tried again.
  OverlayImages::Entry stamp;
  stamp.existed = std::filesystem::is_regular_file(path, ec);
  if (stamp.existed) {
    stamp.size = std::filesystem::file_size(path, ec);
    stamp.written = std::filesystem::last_write_time(path, ec);
  }
  if (it != cache.entries.end()) {
    const OverlayImages::Entry& failed = it->second;
    // An unchanged file that failed before is not decoded again on each frame.
    if (failed.existed == stamp.existed && failed.size == stamp.size && failed.written == stamp.written) return nullptr;
  }
  if (auto read = platform::readImageFile(path))
    stamp.picture = std::make_shared<const platform::Image>(std::move(*read));
  // Empties the whole cache once it holds more than 64 entries; pictures being drawn live on
  // through their shared pointers.
  if (cache.entries.size() > 64) cache.entries.clear();
  cache.entries[path] = stamp;
  return stamp.picture;
}

}  // namespace corvane::ui
