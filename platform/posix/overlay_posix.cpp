// The overlay off Windows: memory bitmaps whose glyphs FreeType draws from the DejaVu fonts (the
// condensed bold face, nearest in width to the semibold one, its oblique for roleplay, the book face for
// symbols). No window exists.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/overlay.h"

namespace corvane::platform {
namespace {

struct FontFolder {
  std::mutex mutex;  // guards folder
  std::string folder = "/usr/share/fonts/truetype/dejavu";
};
FontFolder& fontFolder() {
  static FontFolder f;
  return f;
}

const char* fileOf(OverlayFace face) {
  switch (face) {
    case OverlayFace::Emoji: return "DejaVuSans.ttf";
    case OverlayFace::Italic: return "DejaVuSansCondensed-BoldOblique.ttf";
    case OverlayFace::Regular: break;
  }
  return "DejaVuSansCondensed-Bold.ttf";
}

// One code point of UTF-16 text at i (a lone surrogate stands for itself); i moves past it.
char32_t nextCodePoint(std::u16string_view text, std::size_t& i) {
  char32_t c = text[i++];
  // A high surrogate joins the low one after it: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
  // 0x1F600.
  if (c >= 0xD800 && c < 0xDC00 && i < text.size() && text[i] >= 0xDC00 && text[i] < 0xE000)
    c = 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00);
  return c;
}

class FreeTypeSurface final : public OverlaySurface {
 public:
  // maskWords_ takes its length from main_, so main_ must stay declared first. The base's pointers
  // refer into both vectors, which therefore must not be resized later.
  FreeTypeSurface(int width, int height) : main_(std::size_t(width) * height), maskWords_(main_.size()) {
    width_ = width;
    height_ = height;
    pixels_ = main_.data();
    mask_ = maskWords_.data();
  }
  // Faces go before the library, because FT_Done_FreeType frees the faces it still owns and would
  // leave these handles dangling.
  ~FreeTypeSurface() override {
    for (auto& [face, handle] : faces_) FT_Done_Face(handle);
    if (library_) FT_Done_FreeType(library_);
  }

  // Has to succeed before measure or drawText, which use the faces unchecked. After a failure the
  // destructor releases what was opened.
  bool open() {
    if (FT_Init_FreeType(&library_) != 0) return false;
    std::string folder;
    {
      // The folder is copied under the lock, so the font files are loaded without holding it.
      std::lock_guard lock(fontFolder().mutex);
      folder = fontFolder().folder;
    }
    for (OverlayFace face : {OverlayFace::Regular, OverlayFace::Emoji, OverlayFace::Italic}) {
      FT_Face handle = nullptr;
      if (FT_New_Face(library_, (folder + "/" + fileOf(face)).c_str(), 0, &handle) != 0) return false;
      faces_[face] = handle;
    }
    return true;
  }

  // Advances are in 64ths of a pixel; adding 32 before the shift rounds to the nearest one, so 672
  // (10.5 pixels) becomes 11. Rounding per glyph, as drawText does, keeps the measured width equal
  // to the pen's travel.
  TextExtent measure(std::u16string_view text, int px, OverlayFace face) override {
    FT_Face f = sized(face, px);
    TextExtent extent;
    extent.height = lineHeight(f);
    for (std::size_t i = 0; i < text.size();) {
      if (FT_Load_Char(f, nextCodePoint(text, i), FT_LOAD_DEFAULT) == 0)
        extent.width += static_cast<int>((f->glyph->advance.x + 32) >> 6);
    }
    return extent;
  }

  // y is the top of the line, and the baseline lies one rounded ascender below it. Only the mask
  // is written, and whatever falls outside the surface is skipped.
  void drawText(std::u16string_view text, int px, OverlayFace face, int x, int y) override {
    FT_Face f = sized(face, px);
    int baseline = y + static_cast<int>((f->size->metrics.ascender + 32) >> 6);
    int pen = x;
    for (std::size_t i = 0; i < text.size();) {
      if (FT_Load_Char(f, nextCodePoint(text, i), FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot g = f->glyph;
      const FT_Bitmap& b = g->bitmap;
      for (unsigned row = 0; row < b.rows; ++row) {
        int py = baseline - g->bitmap_top + static_cast<int>(row);
        if (py < 0 || py >= height_) continue;
        for (unsigned col = 0; col < b.width; ++col) {
          int pxl = pen + g->bitmap_left + static_cast<int>(col);
          if (pxl < 0 || pxl >= width_) continue;
          std::uint32_t coverage = b.buffer[row * b.pitch + col];
          std::uint32_t& m = mask_[std::size_t(py) * width_ + pxl];
          std::uint32_t old = (m >> 8) & 0xFF;
          // Coverage sits in bits 8 to 15. Keeping the larger value stops a glyph's faint edge
          // from erasing a neighbour it overlaps; the other bits stay as they were.
          if (coverage > old) m = (m & ~0xFF00u) | (coverage << 8);
        }
      }
      pen += static_cast<int>((g->advance.x + 32) >> 6);
    }
  }

 private:
  // Resizes a face only when the size differs from the last one set. A new entry in sizes_ starts
  // at 0, which the minimum of 6 never equals, so the first use sets a size.
  FT_Face sized(OverlayFace face, int px) {
    FT_Face f = faces_[face];
    px = std::max(px, 6);
    if (sizes_[face] != px) {
      FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(px));
      sizes_[face] = px;
    }
    return f;
  }
  // The descender is negative, so subtracting it adds the part below the baseline: 896 and -192
  // give (1088 + 32) >> 6 = 17.
  static int lineHeight(FT_Face f) {
    return static_cast<int>((f->size->metrics.ascender - f->size->metrics.descender + 32) >> 6);
  }

  std::vector<std::uint32_t> main_, maskWords_;
  FT_Library library_ = nullptr;
  std::map<OverlayFace, FT_Face> faces_;
  std::map<OverlayFace, int> sizes_;
};

}  // namespace

std::unique_ptr<OverlaySurface> makeOverlaySurface(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  auto surface = std::make_unique<FreeTypeSurface>(width, height);
  if (!surface->open()) return nullptr;
  return surface;
}

// Applies to surfaces made afterwards; existing ones keep the faces they opened.
void setOverlayFontFolder(std::string_view folder) {
  std::lock_guard lock(fontFolder().mutex);
  fontFolder().folder = std::string(folder);
}

std::unique_ptr<OverlayWindow> createOverlayWindow() { return nullptr; }

}  // namespace corvane::platform
