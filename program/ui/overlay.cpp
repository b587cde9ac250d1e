/*
 * Parses the tab-separated draw list into commands and hands them, with the anchor reports, to the
 * overlay task. Both feeders build their new list first and take the lock only to swap the pointer
 * and set the dirty flag, so parsing doesn't hold up the drawing. An anchored text carries just an
 * index, which is later looked up in the latest report; the two therefore have to number people in
 * the same order.
 */
#include "program/ui/overlay.h"

#include <charconv>
#include <map>

#include "program/base/program.h"

namespace corvane::ui {
namespace {

// The whole field must be a number: "0.5" gives 0.5, but "0.5x" gives 0 and not the part that
// parsed.
double number(std::string_view field) {
  double value = 0;
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size()) return 0;
  return value;
}

// Takes bare digits such as "FF0000FF"; with a "0x" prefix parsing stops at the x and the result
// is 0.
std::uint32_t hex(std::string_view field) {
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value, 16);
  if (error != std::errc() || end != field.data() + field.size()) return 0;
  return value;
}

int decimal(std::string_view field) {
  int value = 0;
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size()) return 0;
  return value;
}

// Empty fields are kept and an empty line still yields one field, so callers may read index 0
// unchecked. The views point into the caller's text and must not outlive it.
std::vector<std::string_view> split(std::string_view line, char at) {
  std::vector<std::string_view> fields;
  for (;;) {
    std::size_t end = line.find(at);
    fields.push_back(line.substr(0, end));
    if (end == std::string_view::npos) return fields;
    line.remove_prefix(end + 1);
  }
}

// Fields from index from on, joined by single spaces.
std::string rest(const std::vector<std::string_view>& fields, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < fields.size(); ++i) {
    if (i > from) out += ' ';
    out += fields[i];
  }
  return out;
}

}  // namespace

std::vector<OvCmd> parseFrame(std::string_view text) {
  std::vector<OvCmd> cmds;
  std::map<std::string, int, std::less<>> keys;
  for (std::string_view line : split(text, '\n')) {
    std::vector<std::string_view> f = split(line, '\t');
    // Also drops the empty line after a final newline.
    if (f[0].size() != 1) continue;
    OvCmd c;
    c.t = f[0][0];
    auto at = [&](std::size_t i) { return i < f.size() ? f[i] : std::string_view{}; };
    switch (c.t) {
      case 'R':
        c.x = number(at(1));
        c.y = number(at(2));
        c.w = number(at(3));
        c.h = number(at(4));
        c.rgba = hex(at(5));
        break;
      case 'T':
        if (f.size() < 7) continue;
        c.x = number(f[1]);
        c.y = number(f[2]);
        c.size = number(f[3]);
        c.rgba = hex(f[4]);
        c.align = decimal(f[5]);
        c.text = rest(f, 6);
        break;
      case 'A': {
        if (f.size() < 7) continue;
        // The map's size before the insertion becomes the new index, and a known key keeps its old
        // one: keys a, b, a give 0, 1, 0.
        auto [it, fresh] = keys.try_emplace(std::string(f[1]), static_cast<int>(keys.size()));
        c.anchor = it->second;
        c.up = number(f[2]);
        c.dy = number(f[3]);
        c.size = number(f[4]);
        c.rgba = hex(f[5]);
        c.text = rest(f, 6);
        break;
      }
      case 'I':
        if (f.size() < 7) continue;
        c.x = number(f[1]);
        c.y = number(f[2]);
        c.w = number(f[3]);
        c.h = number(f[4]);
        // Only the alpha of the field counts: "80" becomes 0xFFFFFF80.
        c.rgba = 0xFFFFFF00u | (hex(f[5]) & 0xFF);
        c.text = rest(f, 6);
        break;
      default: continue;
    }
    cmds.push_back(std::move(c));
  }
  return cmds;
}

OverlayShared& overlayShared() { return part<OverlayShared>(); }

// A drawer still holding the previous list keeps it alive through its own shared pointer.
void overlaySetFrame(std::string_view text) {
  auto cmds = std::make_shared<const std::vector<OvCmd>>(parseFrame(text));
  OverlayShared& shared = overlayShared();
  std::lock_guard lock(shared.mutex);
  shared.cmds = std::move(cmds);
  shared.dirty = true;
  shared.haveFrame = true;
}

void overlaySetAnchors(const std::vector<std::vector<double>>& report) {
  auto entries = std::make_shared<std::vector<AnchorEntry>>();
  entries->reserve(report.size());
  for (const auto& e : report) {
    auto v = [&](std::size_t i) { return i < e.size() ? e[i] : 0.0; };
    entries->push_back({v(0), v(1), v(2), v(3)});
  }
  OverlayShared& shared = overlayShared();
  std::lock_guard lock(shared.mutex);
  shared.anchors = std::move(entries);
  shared.dirty = true;
}

std::uintptr_t overlayWindow() { return overlayShared().window.load(); }

}  // namespace corvane::ui
