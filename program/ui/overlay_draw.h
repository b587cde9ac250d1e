#pragma once
// The overlay's compositor: the draw list drawn in software into a surface of premultiplied 0xAARRGGBB
// pixels, with integer arithmetic throughout, the system's font engine drawing only glyph masks.
// Roleplay runs are drawn italic and pink (dark texts such as shadows keep their colour), stars vanish,
// emoji and symbols take the emoji face, pictures are scaled by nearest neighbour.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/capture.h"
#include "platform/overlay.h"
#include "program/ui/overlay.h"

namespace corvane::ui {

// The pictures of I lines by path, decoded once (a part of the program). A failure is remembered with
// the file's size and time, so a file that is written or changed after a failed read is tried again.
struct OverlayImages {
  struct Entry {
    std::shared_ptr<const platform::Image> picture;  // null: the read failed
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written{};
    bool existed = false;
  };
  std::mutex mutex;  // ovImagesLock: guards entries
  std::map<std::string, Entry, std::less<>> entries;
};
OverlayImages& overlayImages();
// The picture at path (straight RGBA), or null when it cannot be read. Any task.
std::shared_ptr<const platform::Image> ovImage(const std::string& path);

// Whether the code point is drawn with the emoji face.
bool isEmojiRune(char32_t c);

// The premultiplied source-over composite of straight (r, g, b) at alpha a × k / 255 onto pixel i.
void blend(std::uint32_t* pixels, std::size_t i, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a,
           std::uint32_t k);

// Draws the commands with the anchor report onto the surface, which is cleared first.
void renderOverlay(platform::OverlaySurface& surface, const std::vector<OvCmd>& cmds,
                   const std::vector<AnchorEntry>& anchors);

}  // namespace corvane::ui
