#pragma once
// Notices that cannot go through the game's own UI land in the feed: at most three cards on the left
// of the HUD, each with a picture (a person's round avatar or a notice icon) and a badge. Every picture
// is painted once into the program folder's ui/ and then only looked up, so both receivers of the draw
// list load them by path.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "program/base/clock.h"
#include "program/ui/painter.h"

namespace corvane::ui {

class Frame;

std::filesystem::path uiDir();
// The path of ui/<name>, painted first when it is absent.
std::string uiImage(const std::string& name, const std::function<Picture()>& paint);
// The notice icon of that name ("sms", "money", "info", "pin", "heart", "alert", "people", "car",
// "clock"), or empty.
std::string uiIcon(std::string_view name);
// A person's round avatar from their portrait, else a silhouette.
std::string avatarFor(const std::string& key);

// The phone's and the money's notices: through the game UI, else a native message, else the feed.
void feedNotice(const std::string& key, const std::string& title, const std::string& text, const std::string& kind);
void feedNoticeOverlay(const std::string& key, const std::string& title, const std::string& text,
                       const std::string& kind);
void feedNoticeOverlayPic(const std::string& title, const std::string& text, const std::string& picture);

// Drops the cards whose time is up and draws the rest. The caller holds the UI lock.
void drawNotices(Frame& frame, SystemTime now);
// A rounded dark card stretched over the box.
void pill(Frame& frame, double x, double y, double w, double h);

}  // namespace corvane::ui
