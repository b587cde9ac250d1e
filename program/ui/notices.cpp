/*
 * Turns a notice into either a card of the game's UI, a native message or a card of the overlay's
 * own feed. Feed cards wait in the shared UI state: adding one takes the UI lock for the push
 * alone, while drawing runs with that lock already held by the caller. Titles and texts are
 * cleaned when a card is added, but wrapped and measured each time it is drawn. Pictures travel as
 * file paths, so the painters run only when a file is absent or a portrait is newer than its crop.
 */
#include "program/ui/notices.h"

#include <cmath>
#include <map>
#include <mutex>

#include "program/base/program.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/npcs/npcstore.h"
#include "program/ui/frame.h"
#include "program/ui/game_ui.h"
#include "program/ui/state.h"

namespace corvane::ui {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto kCardLife = 7s;

bool paint(const fs::path& path, const Picture& picture) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::string png = encodePng(picture);
  return !png.empty() && writeFileAtomically(path, png);
}

// A person's key as a file name: the separators of keys and paths become "_".
std::string fileKey(std::string_view key) {
  std::string out(key);
  for (char& c : out)
    if (c == ':' || c == '/' || c == '\\') c = '_';
  return out;
}

// The snapshot is tried first; an empty Key in it counts as not found, and then the newest stored
// NPC with exactly this key is taken.
std::optional<npcs::NPC> personaByKey(const std::string& key) {
  npcs::NPC npc = npcs::npcSnapshot(key);
  if (!npc.Key.empty()) return npc;
  return npcs::newestNPCWhere([&](const npcs::NPC& n) { return n.Key == key; });
}

void addCard(FeedNote note) {
  note.title = plainText(note.title);
  note.text = plainText(note.text);
  // The lifetime starts here, when the card is added, and not when it is first drawn.
  note.until = clock().now() + kCardLife;
  UiState& state = uiState();
  {
    std::lock_guard lock(state.mutex);
    state.feedNotes.push_back(std::move(note));
    // Trims from the front, where the oldest cards are: one card over the limit drops exactly the
    // first.
    if (state.feedNotes.size() > kFeedNotes)
      state.feedNotes.erase(state.feedNotes.begin(), state.feedNotes.end() - kFeedNotes);
  }
  uiDirty();
}

}  // namespace

fs::path uiDir() { return programFolder() / "ui"; }

std::string uiImage(const std::string& name, const std::function<Picture()>& painter) {
  fs::path path = uiDir() / name;
  std::error_code ec;
  // Existence alone decides, so a changed painter has no effect on a picture already on disk. The
  // path is returned even when painting fails, and the next call then tries again.
  if (!fs::exists(fs::status(path, ec)) || ec) paint(path, painter());
  return path.string();
}

std::string uiIcon(std::string_view name) {
  struct Icon {
    int r, g, b;
    const char* glyph;
  };
  static const std::map<std::string, Icon, std::less<>> kIcons = {
      {"info", {59, 130, 246, "i"}},      {"pin", {225, 29, 116, "pin"}},       {"heart", {229, 62, 107, "heart"}},
      {"alert", {220, 38, 38, "!"}},      {"people", {16, 163, 127, "people"}}, {"car", {245, 158, 11, "car"}},
      {"clock", {139, 92, 246, "clock"}},
  };
  std::string file = "icon_" + std::string(name) + ".png";
  if (name == "sms") return uiImage(file, makeSMSBadge);
  if (name == "money") return uiImage(file, makeBuckBadge);
  auto it = kIcons.find(name);
  if (it == kIcons.end()) return "";
  Icon icon = it->second;
  return uiImage(file, [icon] { return makeIcon(icon.r, icon.g, icon.b, 255, icon.glyph); });
}

// The crop is stored under the found person's own key and made again when the portrait is newer.
// Without a readable portrait time stamp the silhouette is used, even if an older crop exists.
std::string avatarFor(const std::string& key) {
  std::optional<npcs::NPC> person = personaByKey(key);
  if (person && !person->Appearance.Portrait.empty()) {
    // Only a file of the chain's own portraits folder: a name with folders in it is cut to its base.
    fs::path name = fs::path(person->Appearance.Portrait.view()).filename();
    if (!name.empty() && name != "." && name != "..") {
      fs::path src = chainDir() / "portraits" / name;
      fs::path dst = uiDir() / "avatars" / (fileKey(person->Key) + ".png");
      std::error_code e1, e2;
      auto srcTime = fs::last_write_time(src, e1);
      auto dstTime = fs::last_write_time(dst, e2);
      // Equal times count as fresh: a portrait from 10:00 with a crop from 10:00 is reused, one
      // from 10:05 is cropped again.
      if (!e1 && !e2 && srcTime <= dstTime) return dst.string();
      if (!e1) {
        if (auto image = platform::readImageFile(src); image && image->Width > 0 && image->Height > 0)
          if (paint(dst, circleCrop(*image, 128))) return dst.string();
      }
    }
  }
  // An unknown person gets the same silhouette as a male one.
  if (!person || person->Male) return uiImage("avatar_m.png", [] { return makeSilhouette(true); });
  return uiImage("avatar_f.png", [] { return makeSilhouette(false); });
}

void feedNotice(const std::string& key, const std::string& title, const std::string& text, const std::string& kind) {
  // Only "sms" leaves the game UI route here. With the link up but no game UI, a native message is
  // tried and the feed takes over if that returns false; with the link down, or with an empty
  // text, nothing is shown.
  if (kind == "sms" && (!isConnected() || !guiOK())) {
    std::string t = uiText(title), x = uiText(text);
    if (!x.empty() && isConnected() && !nativeNotice("card", t, x, 6)) feedNoticeOverlay(key, title, text, kind);
    return;
  }
  gameUI("card", title, text, {}, 6, avatarFor(key));
}

void feedNoticeOverlay(const std::string& key, const std::string& title, const std::string& text,
                       const std::string& kind) {
  FeedNote note{title, text, avatarFor(key), "", {}};
  if (kind == "sms") note.badge = uiImage("badge_sms.png", makeSMSBadge);
  addCard(std::move(note));
}

void feedNoticeOverlayPic(const std::string& title, const std::string& text, const std::string& picture) {
  addCard(FeedNote{title, text, picture, "", {}});
}

void pill(Frame& frame, double x, double y, double w, double h) {
  if (!(h > 0)) return;
  // Picks a card picture of nearly the right shape, so that stretching hardly distorts its
  // corners. Width and height are screen fractions, hence the 16:9 factor: 0.3 by 0.1 gives 5.33,
  // so card5.png. The clamp limits the set to eleven files.
  long n = std::lround(w / h * 16.0 / 9.0);
  n = std::clamp(n, 2L, 12L);
  int cards = static_cast<int>(n);
  std::string path = uiImage("card" + std::to_string(cards) + ".png", [cards] { return roundCard(cards); });
  frame.image(x, y, w, h, 0xFF, path);
}

void drawNotices(Frame& frame, SystemTime now) {
  UiState& state = uiState();
  std::erase_if(state.feedNotes, [&](const FeedNote& n) { return !(n.until > now); });
  double top = C()->FeedY;
  if (top == 0) top = 0.3;
  for (const FeedNote& note : state.feedNotes) {
    std::vector<std::string> lines = wrap(note.text, 40);
    if (lines.size() > 3) lines.resize(3);
    // Three lines give 0.136 and one gives 0.076; the minimum of 0.075 equals the avatar's height
    // on a 16:9 screen.
    double bodyH = std::max(0.075, static_cast<double>(lines.size()) * 0.03 + 0.046);
    double tw = textW(note.title, 0.024);
    for (const auto& line : lines) tw = std::max(tw, textW(line, 0.022));
    pill(frame, 0.012, top, 0.0421875 + tw + 0.05, 0.012 + bodyH);
    // Height 0 asks for the height that follows from the picture's own proportions.
    if (!note.avatar.empty()) frame.image(0.018, top + 0.006, 0.0421875, 0, 0xFF, note.avatar);
    if (!note.badge.empty()) frame.image(0.0468984375, top + 0.006 + bodyH - 0.023625, 0.01771875, 0, 0xFF, note.badge);
    frame.textB(0xCFCFCFFF, 0, note.title, 0.0741875, top + 0.013, 0.024);
    for (std::size_t j = 0; j < lines.size(); ++j)
      frame.text(0xC2C2C2FF, 0, lines[j], 0.0741875, top + 0.046 + static_cast<double>(j) * 0.03, 0.022);
    // The card is bodyH + 0.012 high, so this step leaves a gap of 0.010 before the next one.
    top += bodyH + 0.022;
  }
}

}  // namespace corvane::ui
