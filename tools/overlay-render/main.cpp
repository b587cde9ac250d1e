// overlay-render [--width W] [--height H] [--anchors FILE] [--premultiplied] [--fonts DIR] FRAME OUT.png
//
// Draws a HUD draw list (the text of FRAME, as the HUD loop hands it to the overlay window) through the
// overlay's compositor onto a surface of W × H pixels (1920 × 1080 unless given) and writes it as a PNG.
// The anchor report is the plug-in's "anch" line ({"t":"anch","a":[[visible, x, y, fade], ...]}) or its
// list alone; without one no anchored text is drawn. The PNG holds straight alpha, or with
// --premultiplied the surface's own channels (colour already multiplied by alpha), byte for byte. The
// glyphs come from the system's font engine (GDI on Windows; FreeType with the DejaVu fonts elsewhere,
// from DIR when given). Exits with 1 and a sentence on standard error when something cannot be done.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/capture.h"
#include "platform/overlay.h"
#include "program/base/program.h"
#include "program/ui/overlay.h"
#include "program/ui/overlay_draw.h"

using namespace corvane;

namespace {

bool readText(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  out = buffer.str();
  return true;
}

int usage() {
  std::cerr << "usage: overlay-render [--width W] [--height H] [--anchors FILE] [--premultiplied] [--fonts DIR] "
               "FRAME OUT.png\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 1920, height = 1080;
  bool premultiplied = false;
  std::string anchorsFile, framePath, outPath;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (arg == "--width") width = std::atoi(value().c_str());
    else if (arg == "--height") height = std::atoi(value().c_str());
    else if (arg == "--anchors") anchorsFile = value();
    else if (arg == "--fonts") platform::setOverlayFontFolder(value());
    else if (arg == "--premultiplied") premultiplied = true;
    else rest.push_back(arg);
  }
  if (rest.size() != 2 || width <= 0 || height <= 0) return usage();
  framePath = rest[0];
  outPath = rest[1];

  std::string frame;
  if (!readText(framePath, frame)) {
    std::cerr << "overlay-render: can't read " << framePath << "\n";
    return 1;
  }
  std::vector<ui::AnchorEntry> anchors;
  if (!anchorsFile.empty()) {
    std::string text;
    if (!readText(anchorsFile, text)) {
      std::cerr << "overlay-render: can't read " << anchorsFile << "\n";
      return 1;
    }
    auto report = nlohmann::json::parse(text, nullptr, false);
    if (report.is_object()) report = report.value("a", nlohmann::json::array());
    if (!report.is_array()) {
      std::cerr << "overlay-render: " << anchorsFile << " holds no anchor report\n";
      return 1;
    }
    for (const auto& entry : report) {
      ui::AnchorEntry e;
      double* fields[] = {&e.visible, &e.x, &e.y, &e.fade};
      for (std::size_t k = 0; k < 4 && entry.is_array() && k < entry.size(); ++k)
        if (entry[k].is_number()) *fields[k] = entry[k].get<double>();
      anchors.push_back(e);
    }
  }

  Program program;  // the picture cache is a part of it
  auto surface = platform::makeOverlaySurface(width, height);
  if (!surface) {
    std::cerr << "overlay-render: can't make a surface of " << width << " x " << height << " (bitmaps or fonts)\n";
    return 1;
  }
  ui::renderOverlay(*surface, ui::parseFrame(frame), anchors);

  platform::Image image;
  image.Width = width;
  image.Height = height;
  image.RGBA.resize(std::size_t(width) * height * 4);
  const std::uint32_t* pixels = surface->pixels();
  for (std::size_t i = 0; i < std::size_t(width) * height; ++i) {
    std::uint32_t p = pixels[i];
    std::uint32_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    if (!premultiplied && a != 0 && a != 255) {
      r = std::min<std::uint32_t>(255, (r * 255 + a / 2) / a);
      g = std::min<std::uint32_t>(255, (g * 255 + a / 2) / a);
      b = std::min<std::uint32_t>(255, (b * 255 + a / 2) / a);
    }
    std::uint8_t* out = &image.RGBA[i * 4];
    out[0] = static_cast<std::uint8_t>(r);
    out[1] = static_cast<std::uint8_t>(g);
    out[2] = static_cast<std::uint8_t>(b);
    out[3] = static_cast<std::uint8_t>(a);
  }
  if (auto written = platform::writePngFile(outPath, image); !written) {
    std::cerr << "overlay-render: " << written.error().message << "\n";
    return 1;
  }
  return 0;
}
