#pragma once
// Screen capture of the game window, and the small image tools around it (scaling down, JPEG).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/error.h"

namespace corvane::platform {

// Pixels as red, green, blue, alpha (8 bits each), rows top-down.
struct Image {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> RGBA;
};

// The game window's client area as it is on the screen. gamePid 0: "game process unknown"; overlay is
// the program's own overlay window (0: none), which may be in front. Errors: "game window not found",
// "game window is minimised", "the game isn't the window in front", "game window too small", "screen
// copy failed", "reading the screen copy failed". Any thread.
Result<Image> captureGame(std::int64_t gamePid, std::uintptr_t overlay);

// The image at that width (nearest neighbour), unchanged when it is not wider.
Image downscale(const Image& image, int width);
// JPEG bytes of the image at the quality (1-100).
Result<std::vector<std::uint8_t>> encodeJpeg(const Image& image, int quality);
// An image file (PNG, JPEG, BMP, ...) as RGBA.
Result<Image> readImageFile(const std::filesystem::path& path);
// Writes the image as a PNG file (RGBA); an error when it cannot be written.
Result<void> writePngFile(const std::filesystem::path& path, const Image& image);

// Where the capture reads its picture on systems without a game window (the tests' fixture image);
// empty: no game window. Any thread.
void setCaptureFile(std::filesystem::path path);

}  // namespace corvane::platform
