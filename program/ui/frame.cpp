/*
 * Builds the HUD's draw list as text and cuts long texts into lines for it. Each drawing method of
 * Frame appends to one string through the small field helpers, and the composite ones (textS,
 * textB, panel) are made of plain text and rect lines. wrap and balanceRP work on text alone,
 * before it is handed to a Frame.
 */
#include "program/ui/frame.h"

#include <charconv>

#include "program/base/text.h"
#include "program/speech/roleplay.h"

namespace corvane::ui {
namespace {

// Writes the TAB before the value, so a line never ends in a stray separator.
void field(std::string& b, double value, int digits) {
  b += '\t';
  appendFixed(b, value, digits);
}

void colourField(std::string& b, std::uint32_t value, int digits) {
  b += '\t';
  appendHex(b, value, digits);
}

// The text with TAB, line feed and carriage return as spaces.
void textField(std::string& b, std::string_view text) {
  b += '\t';
  // Replaced because a TAB or line end inside the text would be read as the next field or the next
  // line.
  for (char c : text) b += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
}

}  // namespace

void appendFixed(std::string& out, double value, int digits) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
  // A very large value needs more than 64 characters in fixed form; a 0 is written then, so the
  // line keeps its number of fields.
  if (error != std::errc()) {
    out += '0';
    return;
  }
  out.append(buffer, end);
}

void appendHex(std::string& out, std::uint32_t value, int digits) {
  // Takes the highest digit first and pads with zeros: 0x7F with 2 digits uses shifts 4 and 0 and
  // gives 7F. Bits above the asked digits are dropped.
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += "0123456789ABCDEF"[(value >> shift) & 0xF];
}

void Frame::rect(double x, double y, double w, double h, std::uint32_t colour) {
  b_ += 'R';
  field(b_, x, 4);
  field(b_, y, 4);
  field(b_, w, 4);
  field(b_, h, 4);
  colourField(b_, colour, 8);
  b_ += '\n';
}

// The fields are written in the order of the format, not of the parameters: position and size come
// before colour and align.
void Frame::text(std::uint32_t colour, int align, std::string_view text, double x, double y, double size) {
  b_ += 'T';
  field(b_, x, 4);
  field(b_, y, 4);
  field(b_, size, 4);
  colourField(b_, colour, 8);
  b_ += '\t';
  b_ += std::to_string(align);
  textField(b_, text);
  b_ += '\n';
}

void Frame::textS(std::uint32_t colour, int align, std::string_view text, double x, double y, double size) {
  // The parameter named text hides the method, hence this->. The shadow goes first so that the
  // text follows it in the list.
  this->text(kShadow, align, text, x + 0.0011, y + 0.0016, size);
  this->text(colour, align, text, x, y, size);
}

void Frame::textB(std::uint32_t colour, int align, std::string_view text, double x, double y, double size) {
  this->text(kShadow, align, text, x + 0.0012, y + 0.0016, size);
  this->text(colour, align, text, x, y, size);
  this->text(colour, align, text, x + 0.0006, y, size);
}

void Frame::panel(double x, double y, double w, double h) {
  // The border is a larger rectangle under the body, showing 0.001 at each side and 0.0018 above
  // and below.
  rect(x - 0.001, y - 0.0018, w + 0.002, h + 0.0036, 0x454B58C8);
  rect(x, y, w, h, 0x12151CEC);
  rect(x, y, w, 0.45 * h, 0x1C2029B0);
}

void Frame::anchor(std::string_view key, std::uint32_t colour, std::string_view text, double up, double dy,
                   double size) {
  b_ += "A\t";
  b_ += key;
  field(b_, up, 3);
  field(b_, dy, 4);
  field(b_, size, 4);
  colourField(b_, colour, 8);
  textField(b_, text);
  b_ += '\n';
}

void Frame::image(double x, double y, double w, double h, std::uint8_t alpha, std::string_view path) {
  b_ += 'I';
  field(b_, x, 4);
  field(b_, y, 4);
  field(b_, w, 4);
  field(b_, h, 4);
  colourField(b_, alpha, 2);
  b_ += '\t';
  b_ += path;
  b_ += '\n';
}

double textW(std::string_view text, double size) { return static_cast<double>(codePoints(text)) * size * 0.3; }

// Fills lines greedily word by word, counting code points rather than bytes. Splitting at blanks
// alone relies on foldSpace having dealt with the other white space.
std::vector<std::string> wrap(std::string_view text, int width) {
  std::vector<std::string> lines;
  std::string folded = speech::foldSpace(text);
  std::string line;
  std::size_t lineChars = 0;
  std::size_t start = 0;
  while (start < folded.size()) {
    std::size_t end = folded.find(' ', start);
    if (end == std::string::npos) end = folded.size();
    std::string_view word(folded.data() + start, end - start);
    std::size_t wordChars = codePoints(word);
    // The 1 is the joining blank: "hello world" needs 5 + 5 + 1 = 11, so it stays whole at width
    // 11 and splits at 10. An empty line takes a word of whatever length.
    if (!line.empty() && lineChars + wordChars + 1 > static_cast<std::size_t>(width)) {
      lines.push_back(std::move(line));
      line.assign(word);
      lineChars = wordChars;
    } else {
      if (!line.empty()) {
        line += ' ';
        ++lineChars;
      }
      line += word;
      lineChars += wordChars;
    }
    start = end + 1;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  // Runs on the finished lines, so the stars it adds play no part in where they break.
  balanceRP(lines);
  return lines;
}

// "*waves and" followed by "smiles* hi" becomes "*waves and*" and "*smiles* hi". A run still open
// on the last line is closed there too.
void balanceRP(std::vector<std::string>& lines) {
  bool open = false;
  for (auto& line : lines) {
    if (open) line.insert(line.begin(), '*');
    std::size_t stars = 0;
    // Counts the star just inserted as well, so a middle line without stars of its own comes out
    // odd and is closed and carried on.
    for (char c : line) stars += c == '*';
    open = stars % 2 == 1;
    if (open) line += '*';
  }
}

}  // namespace corvane::ui
