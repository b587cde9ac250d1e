#pragma once
// The HUD draw list: one text line per drawing operation, read by two parsers (the overlay window and
// the plug-in inside the game), so its format is fixed to the byte. Kinds, fields after the letter, each
// field after one TAB, each line ending in a line feed:
//   R  x y w h colour                 filled rectangle ("%.4f" ×4, "%08X")
//   T  x y size colour align text     text ("%.4f" ×3, "%08X", "%d", the text)
//   A  key up dy size colour text     text over a person's head ("%.3f" up, "%.4f" ×2, "%08X")
//   I  x y w h alpha path             picture ("%.4f" ×4, "%02X")
// Positions are fractions of the game window's client area (y from the top), sizes fractions of its
// height, colours RRGGBBAA. Numbers are written by the fixed formats whatever the locale, so the same
// drawing always makes the same bytes (the HUD loop sends a frame only when its hash changes).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::ui {

// Colours of the draw list's conventions.
inline constexpr std::uint32_t kShadow = 0x000000A8;

class Frame {
 public:
  // Every method appends whole lines; none fails. A text's TABs, line feeds and carriage returns become
  // spaces; keys and paths are written as they are.
  void rect(double x, double y, double w, double h, std::uint32_t colour);
  void text(std::uint32_t colour, int align, std::string_view text, double x, double y, double size);
  // The text over a shadow copy in 000000A8 at (x + 0.0011, y + 0.0016).
  void textS(std::uint32_t colour, int align, std::string_view text, double x, double y, double size);
  // A shadow copy at (x + 0.0012, y + 0.0016), the text, and the text again at (x + 0.0006, y).
  void textB(std::uint32_t colour, int align, std::string_view text, double x, double y, double size);
  // A framed panel: the border, the body and the sheen over its top part.
  void panel(double x, double y, double w, double h);
  void anchor(std::string_view key, std::uint32_t colour, std::string_view text, double up, double dy, double size);
  void image(double x, double y, double w, double h, std::uint8_t alpha, std::string_view path);

  const std::string& value() const { return b_; }
  std::string take() { return std::move(b_); }

 private:
  std::string b_;
};

// The layout width of a text: its code points × size × 0.3, as a fraction of the window's width.
double textW(std::string_view text, double size);
// The text cut into lines of at most width code points at white space (a longer word stands alone),
// with roleplay runs closed and reopened across line ends (balanceRP). A blank text gives no lines.
std::vector<std::string> wrap(std::string_view text, int width);
// Closes a roleplay run left open at a line's end with a star and reopens it on the next line, in place.
void balanceRP(std::vector<std::string>& lines);

// The fixed number formats of the draw list, appended to out.
void appendFixed(std::string& out, double value, int digits);
void appendHex(std::string& out, std::uint32_t value, int digits);

}  // namespace corvane::ui
