#pragma once
// The two mailboxes through which the plug-in reaches its Luau scripts: plain static blocks whose
// addresses and offsets are written into the scripts, so their layouts are an interface. Every block
// with a sequence is written text first (with its zero), then its length, then the sequence raised by
// one; a script that sees the sequence change while it reads throws the read away. Game thread only.
#include <cstddef>
#include <cstdint>

namespace corvane::plugin {

inline constexpr int kVoiceSlots = 4;
inline constexpr int kHeadAnchors = 32;
inline constexpr std::size_t kAppTextSize = 16'384;
inline constexpr std::size_t kHudBlockSize = 49'152;
inline constexpr std::size_t kUiTextSize = 4'080;

struct VoiceSlot {
  std::uint32_t playSequence;
  std::uint32_t stopSequence;
  float x, y, z;
  float nearDistance, farDistance, volume;
  char path[192];  // at most 191 bytes and a zero
};
static_assert(sizeof(VoiceSlot) == 224);
static_assert(offsetof(VoiceSlot, x) == 8 && offsetof(VoiceSlot, volume) == 28 && offsetof(VoiceSlot, path) == 32);

struct HeadAnchor {
  float visible;  // above 0.5: on screen
  float x, y;     // fractions of the screen
  float alpha;
};
static_assert(sizeof(HeadAnchor) == 16);

// Read by corvane_apps.luau.
struct AppsMailbox {
  char magic[8];  // "CVAPPS1"
  std::uint32_t settingsSequence;
  std::uint32_t settingsLength;
  std::uint32_t phoneSequence;
  std::uint32_t phoneLength;
  std::uint32_t openCounter;  // raised for every request to open or close the settings page
  std::uint32_t reserved;
  char settingsText[kAppTextSize];
  char phoneText[kAppTextSize];
  std::uint32_t hudSequence;
  std::uint32_t hudLength;
  std::uint32_t anchorSequence;
  std::uint32_t anchorCount;
  HeadAnchor anchors[kHeadAnchors];
  char hudText[kHudBlockSize];
  VoiceSlot voices[kVoiceSlots];
};
static_assert(sizeof(AppsMailbox) == 83'376);
static_assert(offsetof(AppsMailbox, settingsSequence) == 8 && offsetof(AppsMailbox, settingsLength) == 12);
static_assert(offsetof(AppsMailbox, phoneSequence) == 16 && offsetof(AppsMailbox, phoneLength) == 20);
static_assert(offsetof(AppsMailbox, openCounter) == 24 && offsetof(AppsMailbox, settingsText) == 32);
static_assert(offsetof(AppsMailbox, phoneText) == 16'416 && offsetof(AppsMailbox, hudSequence) == 32'800);
static_assert(offsetof(AppsMailbox, hudLength) == 32'804 && offsetof(AppsMailbox, anchorSequence) == 32'808);
static_assert(offsetof(AppsMailbox, anchorCount) == 32'812 && offsetof(AppsMailbox, anchors) == 32'816);
static_assert(offsetof(AppsMailbox, hudText) == 33'328 && offsetof(AppsMailbox, voices) == 82'480);

// Read by corvane_ui.luau.
struct UiMailbox {
  char magic[8];  // "CVUIMB1"
  std::uint32_t sequence;
  std::uint32_t reserved;
  char text[kUiTextSize];  // entries separated by line feeds
};
static_assert(sizeof(UiMailbox) == 4'096);
static_assert(offsetof(UiMailbox, sequence) == 8 && offsetof(UiMailbox, text) == 16);

AppsMailbox& appsMailbox();
UiMailbox& uiMailbox();

// Raises a mailbox sequence by one, after every store before it.
void raiseSequence(std::uint32_t& sequence);
// Writes a mailbox sequence, after every store before it.
void publishSequence(std::uint32_t& sequence, std::uint32_t value);

// Whether the UI script last reported the game's UI ready (cleared at load); set by the UI poll.
bool gameUiReady();
void setGameUiReady(bool ready);

}  // namespace corvane::plugin
